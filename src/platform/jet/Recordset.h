#pragma once
// A dynaset over a table or a query: a keyset cursor. Opening takes only the keys of the rows in the
// query's order; each row is read when it is visited, so a revisited row shows its current values.
// Rows of a query over several tables are rows of its base table (the first table of its FROM):
// Edit, AddNew and Delete act on that table by its key. Values are QVariant: Null is an invalid
// QVariant, distinct from the empty QString; Yes/No fields read as bool and are stored as -1/0.
// Every method throws RuntimeError with the engine's numbers (3021 no current record, 3167 record
// is deleted, 3420 after Close or after the database was closed, ...).
#include "platform/jet/JetTypes.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

class Connection;
class StoredRow;
struct Translation;
class Recordset;
using RecordsetPtr = std::shared_ptr<Recordset>;

// One column of a recordset, bound to its current record.
class Field
{
public:
    QString Name() const;
    int Type() const;            // DataTypeEnum
    int Size() const;            // characters of a text field, bytes of the others
    QVariant Value() const;
    void setValue(const QVariant& value) const;   // during Edit or AddNew

private:
    friend class Recordset;
    Field(std::shared_ptr<Recordset> rs, int index) : m_rs(std::move(rs)), m_index(index) {}
    std::shared_ptr<Recordset> m_rs;
    int m_index;
};

class Recordset : public std::enable_shared_from_this<Recordset>
{
public:
    ~Recordset();
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    bool Bof() const;
    bool Eof() const;
    long RecordCount() const;          // exact at all times
    long AbsolutePosition() const;     // 0-based; -1 without a current record
    void setAbsolutePosition(long position);
    QByteArray Bookmark() const;
    void setBookmark(const QByteArray& bookmark);

    void MoveFirst();
    void MoveLast();
    void MoveNext();
    void MovePrevious();

    // Makes the first record (in the recordset's order) that meets the criteria current; NoMatch()
    // tells whether none did, and the current record then stays where it was.
    void FindFirst(const QString& criteria);
    bool NoMatch() const;

    void Edit();
    void AddNew();          // the new record is added at the end; the current record stays
    void Update();
    void CancelUpdate();
    void Delete();          // the record stays current and reads as deleted until a move
    int EditMode() const;   // EditModeEnum
    QByteArray LastModified() const;

    void Requery();         // the query again, with the same parameters and order
    RecordsetPtr Clone();   // shares the records and bookmarks; has no current record yet
    QString Sort() const;
    void setSort(const QString& sort);                   // "Title Asc, ID"
    RecordsetPtr OpenRecordset(int type = dbOpenDynaset); // a new recordset in the Sort order

    bool Updatable() const;
    int FieldCount() const;
    Field Fields(int index);
    Field Fields(const QString& name);   // without regard to case; 3265 when there is none
    QVariant Value(const QString& name);
    void setValue(const QString& name, const QVariant& value);
    int FieldIndex(const QString& name) const;   // without regard to case; 3265 when there is none

    // Many records at once, for a screen of rows: the given fields (by index) of up to `count`
    // records from the 0-based `position` among the records not deleted, in the recordset's order,
    // each with its bookmark, as the file holds them now, through one statement. The current
    // record, and an edit in progress, stay as they are. A record that another connection deleted
    // comes back with `deleted` set and no values; past the end there are no records.
    struct RecordValues
    {
        QByteArray bookmark;
        QVector<QVariant> values;   // one per field asked for, Null as an invalid QVariant
        bool deleted = false;
    };
    QVector<RecordValues> ReadRows(long position, int count, const QVector<int>& fields);
    // One value written into a field (by index) of many records at once, by their bookmarks (as
    // ReadRows gives them), through a few statements instead of an edit and an update each. The
    // value is converted and checked as setValue and Update check it. Records that are gone are
    // passed over; returns how many were written. The current record and an edit in progress stay.
    long WriteRows(const QVector<QByteArray>& bookmarks, int field, const QVariant& value);

    void Close();

private:
    friend class Field;
    friend RecordsetPtr makeRecordset(const std::shared_ptr<Connection>& conn,
                                      std::shared_ptr<const Translation> query, QVector<QVariant> params,
                                      bool readOnly, const QString& order);
    struct Impl;
    explicit Recordset(std::unique_ptr<Impl> impl);
    void check() const;
    int fieldIndex(const QString& name) const;
    QVariant fieldValue(int index) const;
    void setFieldValue(int index, const QVariant& value);
    const StoredRow& currentRow() const;   // of a keyed recordset
    QVariant currentValue(int index) const;
    QVariant editRowValue(int index) const;
    void cancelEdit();
    void position(int index);

    std::unique_ptr<Impl> d;
};
