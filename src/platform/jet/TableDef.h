#pragma once
// A table's definition and its fields. A field made by CreateField belongs to no table until
// AppendField adds it; its properties can be set before and after that.
#include "platform/jet/JetTypes.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class Connection;
class TableDef;
class FieldDef;
using TableDefPtr = std::shared_ptr<TableDef>;
using FieldDefPtr = std::shared_ptr<FieldDef>;

class FieldDef
{
public:
    QString Name() const;
    int Type() const;                     // DataTypeEnum
    int Size() const;
    bool Required() const;
    bool AllowZeroLength() const;         // a text field accepts the empty text
    void setAllowZeroLength(bool allow);
    QVariant DefaultValue() const;        // Null when there is none
    // The value new rows get; rows that exist keep theirs.
    void setDefaultValue(const QVariant& value);

private:
    friend class TableDef;
    FieldDef() = default;
    void checkAppended() const;

    std::shared_ptr<Connection> m_conn;   // set once the field belongs to a table
    QString m_table;
    QString m_name;
    int m_type = dbText;
    int m_size = 0;
    bool m_required = false;
    bool m_allowZeroLength = false;
    QVariant m_default;
};

class TableDef
{
public:
    QString Name() const;
    std::vector<FieldDefPtr> Fields();
    FieldDefPtr Fields(const QString& name);   // without regard to case; 3265 when there is none
    // A new field of that type; size counts for text fields only (1 to 255, 255 when 0).
    FieldDefPtr CreateField(const QString& name, int type, int size = 0);
    void AppendField(const FieldDefPtr& field);
    // Makes an index of that name on the fields (3265 when a field is missing); one of that name
    // in another form is made again in this one, in one transaction, and one in this form is left
    // as it is. A text field is ordered in it by its search key (searchIndexColumn), which only
    // SQLite's built-in functions and order make: any SQLite tool can check and write the table,
    // and the engine's searches for a text narrow their candidates through it.
    void EnsureIndex(const QString& name, const QStringList& fields);

private:
    friend class Database;
    TableDef(std::shared_ptr<Connection> conn, const QString& name) : m_conn(std::move(conn)), m_name(name) {}
    std::shared_ptr<Connection> m_conn;
    QString m_name;
};
