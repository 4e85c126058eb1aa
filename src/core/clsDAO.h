#pragma once
// The small class through which the program opens database files and tables, finds records,
// and through which the schema upgrade adds fields and stored queries. Holds no state.
#include <QString>
#include <QVariant>
#include <memory>

class Database;
class Recordset;

class clsDAO
{
public:
    bool AddField(const std::shared_ptr<Database>& db, const QString& table, const QString& field,
                  qint32 type, qint16 size, const QVariant& defaultValue = QVariant());
    bool UpdateQuery(const std::shared_ptr<Database>& db, const QString& name, const QString& marker, const QString& sql);
    // 2: a query of that name exists (left unchanged), 1: created, 0: failure.
    qint16 AppendQuery(const std::shared_ptr<Database>& db, const QString& name, const QString& sql);
    // An open shared connection, or none after a failure. A file still protected by the legacy
    // password is opened exclusively once and unprotected.
    std::shared_ptr<Database> OpenDB(QString path);
    // An updatable dynaset on a table or stored query, or none after a failure.
    std::shared_ptr<Recordset> OpenTable(const std::shared_ptr<Database>& db, QString table);
    // Finds the first record matching the criteria. With returnToRecord, a match leaves the
    // record that was current before; no match always goes back to it.
    bool Search(const std::shared_ptr<Recordset>& rs, const QString& criteria, bool returnToRecord = false);
};

// Encloses a text in quotation marks for a criteria expression, doubling those inside it.
QString QuoteCriteria(const QString& text);
