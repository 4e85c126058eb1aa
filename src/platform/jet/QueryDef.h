#pragma once
// A stored query: a row of the file holding its name and its SQL text exactly as written, in the
// engine's dialect. Running it translates that text; its declared parameters are set by name.
// A query made by CreateQueryDef without a name lives only in memory.
#include "platform/jet/JetTypes.h"
#include "platform/jet/Recordset.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

class Connection;
class QueryDef;
using QueryDefPtr = std::shared_ptr<QueryDef>;

class QueryDef
{
public:
    QString Name() const;
    QString SQL() const;
    void setSQL(const QString& jetSql);        // checked, then stored at once

    QStringList Parameters() const;            // the declared names, in declaration order
    QVariant Parameter(const QString& name) const;
    // Names match without regard to case; Yes/No parameters take -1/0; 3265 for an unknown name.
    void setParameter(const QString& name, const QVariant& value);

    // Translates the text against the file's tables without running it: throws the error that
    // running the query would meet in its text (syntax, nesting too deep, unknown function).
    void CheckSQL() const;
    RecordsetPtr OpenRecordset(int type = dbOpenDynaset);
    // The recordset in the order of a Sort text ("Title Asc"), as opening it and then opening a
    // sorted copy would give, from one read of the query's rows.
    RecordsetPtr OpenRecordset(int type, const QString& sort);
    void Execute();                            // an action query
    long RecordsAffected() const;
    void Close();

private:
    friend class Database;
    QueryDef(std::shared_ptr<Connection> conn, const QString& name, const QString& sql);
    void check() const;
    QVector<QVariant> parameterValues(const QString& sql) const;

    std::shared_ptr<Connection> m_conn;
    QString m_name;          // as stored; empty for a query that lives in memory
    QString m_sql;           // the text of a query that lives in memory
    QHash<QString, QVariant> m_values;   // by lower-case name
    long m_recordsAffected = 0;
    bool m_closed = false;
};
