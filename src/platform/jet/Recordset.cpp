#include "platform/jet/Recordset.h"

#include "platform/jet/Connection.h"
#include "platform/jet/Internal.h"
#include "platform/jet/JetErrors.h"
#include "platform/jet/JetText.h"

#include <QHash>
#include <sqlite3.h>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

const QString kSource = QStringLiteral("DAO.Recordset");

RuntimeError rsError(qint32 number, const QString& arg = QString())
{
    return jetError(number, arg, kSource);
}

// The keys of a recordset's rows in its order; shared by a recordset and its clones.
struct Keyset
{
    std::vector<qint64> keys;
    std::vector<char> deleted;
    int deletedCount = 0;

    int size() const { return int(keys.size()); }
    int live() const { return size() - deletedCount; }
    // The index of a key, -1 when the keyset lacks it, by a binary search: of the keys themselves
    // when they ascend (a view in its table's order), else of their indexes in key order, made
    // when first needed. Four bytes a row at most, where a hash of the keys took ten times that.
    int find(qint64 key)
    {
        if (order == Order::Unknown) {
            if (std::is_sorted(keys.begin(), keys.end())) {
                order = Order::Ascending;
            } else {
                byKey.resize(keys.size());
                std::iota(byKey.begin(), byKey.end(), 0);
                std::sort(byKey.begin(), byKey.end(), [this](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
                order = Order::ByKey;
            }
        }
        if (order == Order::Ascending) {
            const auto it = std::lower_bound(keys.begin(), keys.end(), key);
            return it != keys.end() && *it == key ? int(it - keys.begin()) : -1;
        }
        const auto it = std::lower_bound(byKey.begin(), byKey.end(), key,
                                         [this](int i, qint64 k) { return keys[size_t(i)] < k; });
        return it != byKey.end() && keys[size_t(*it)] == key ? *it : -1;
    }
    void append(qint64 key)
    {
        keys.push_back(key);
        deleted.push_back(0);
        const int added = size() - 1;
        if (order == Order::Ascending && added > 0 && keys[size_t(added) - 1] >= key) {
            order = Order::Unknown;
        } else if (order == Order::ByKey) {
            const auto at = std::lower_bound(byKey.begin(), byKey.end(), key,
                                             [this](int i, qint64 k) { return keys[size_t(i)] < k; });
            byKey.insert(at, added);
        }
        deletedTree.clear();
    }
    void markDeleted(int i)
    {
        if (!deleted[size_t(i)]) {
            deleted[size_t(i)] = 1;
            ++deletedCount;
            if (!deletedTree.empty())
                for (size_t j = size_t(i) + 1; j < deletedTree.size(); j += j & (~j + 1))
                    ++deletedTree[j];
        }
    }

    // Positions among the live rows and indexes into the keys, both ways in O(log n) once rows
    // have been deleted (and in O(1) until then), so that a large view is never walked row by row.
    long livePosition(int index)
    {
        if (deletedCount == 0)
            return index;
        tree();
        int before = 0;
        for (size_t j = size_t(index); j > 0; j -= j & (~j + 1))
            before += deletedTree[j];
        return index - before;
    }
    // The index of the live row at `position` (0-based); -1 when there is none.
    int liveIndex(long position)
    {
        if (position < 0 || position >= live())
            return -1;
        if (deletedCount == 0)
            return int(position);
        tree();
        // The largest prefix [0, i) that holds no more than `position` live rows.
        size_t i = 0;
        long left = position;
        size_t step = 1;
        while (step * 2 < deletedTree.size())
            step *= 2;
        for (; step > 0; step /= 2) {
            const size_t next = i + step;
            if (next < deletedTree.size() && long(step) - deletedTree[next] <= left) {
                i = next;
                left -= long(step) - deletedTree[next];
            }
        }
        // Rows [0, i) hold `position - left` live rows; the live row wanted is the first live row
        // at or after index i once `left` more live rows have been passed.
        int j = int(i);
        while (deleted[size_t(j)] || left > 0) {
            left -= deleted[size_t(j)] ? 0 : 1;
            ++j;
        }
        return j;
    }

private:
    enum class Order { Unknown, Ascending, ByKey };
    Order order = Order::Unknown;
    std::vector<int> byKey;
    // A Fenwick tree over the deleted flags (1-based), built when first needed.
    std::vector<int> deletedTree;
    void tree()
    {
        if (!deletedTree.empty())
            return;
        deletedTree.assign(keys.size() + 1, 0);
        for (size_t j = 1; j < deletedTree.size(); ++j) {
            deletedTree[j] += deleted[j - 1];
            const size_t up = j + (j & (~j + 1));
            if (up < deletedTree.size())
                deletedTree[up] += deletedTree[j];
        }
    }
};

QByteArray bookmarkOf(qint64 key)
{
    QByteArray b(8, Qt::Uninitialized);
    qToLittleEndian(key, b.data());
    return b;
}

} // namespace

struct Recordset::Impl
{
    std::shared_ptr<Connection> conn;
    std::shared_ptr<const Translation> query;
    QVector<QVariant> params;
    QString order;                      // ORDER BY terms in effect
    bool readOnly = false;
    std::shared_ptr<const TableInfo> base;
    QVector<int> baseIndex;             // per field: its column in the base table, or -1
    std::shared_ptr<Keyset> keyset;
    std::shared_ptr<const QVector<QVector<QVariant>>> rows;   // the rows of a query without a base table
    QString fetchSql;
    std::shared_ptr<RecordsetTexts> texts;   // the query's texts, ReadRows' among them

    int pos = -1;
    bool bof = true;
    bool eof = true;

    // The current row as last read, and this connection's data version it was read under. A row
    // is read again at every positioning (so a revisited row shows what others committed since)
    // and after any write of this connection (so it never shows what the program itself replaced).
    mutable int cachedPos = -1;
    mutable Connection::DataVersion cachedVersion;
    mutable unsigned cachedFileVersion = 0;   // the file's version (anyone's commits) it was read under
    mutable bool cachedMissing = false;
    mutable std::shared_ptr<const StoredRow> cached;

    // The row at keyset position p as the file holds it now; null when it is gone.
    std::shared_ptr<const StoredRow> readRow(int p) const
    {
        Statement s(*conn, fetchSql);
        s.bindAll(params);
        s.bind(params.size() + 1, keyset->keys[size_t(p)]);
        return s.step() ? s.keepRow(texts->fieldTypes) : nullptr;
    }

    int editMode = dbEditNone;
    // The row an Edit started from; the fields not written since read from it. Unconfirmed while
    // only this connection's writes are known not to have changed it: before a value of it is
    // read, the file is asked whether anyone else committed since it was read.
    std::shared_ptr<const StoredRow> editRow;
    bool editRowConfirmed = true;
    QVector<QVariant> defaults;         // a new row's values, once AddNew has needed them
    QVector<int> insertColumns;         // the base columns of the last row added, and its statement
    QString insertSql;
    QVector<int> updateColumns;         // the base columns of the last row updated, and its statement
    QString updateSql;
    // Each spelling of a field's name asked for, and the field it names: callers name the same few
    // fields row after row.
    mutable QHash<QString, int> nameIndex;
    // The table's rules as Update last read them, and per base column its place among them (-1:
    // gone), found by name once for each reading of the rules instead of at every row.
    std::shared_ptr<const TableInfo> rules;
    QVector<int> ruleOf;
    QVector<QVariant> buffer;
    QVector<bool> changed;
    bool noMatch = false;
    QByteArray lastModified;
    QString sort;
    bool closed = false;

    bool keyed() const { return query->keyed; }

    QString keysetSql() const
    {
        const Translation& q = *query;
        QString sql = QStringLiteral("SELECT %1.rowid FROM %2").arg(q.baseRef, q.from);
        if (!q.where.isEmpty())
            sql += QStringLiteral(" WHERE ") + q.where;
        // Rows that the order leaves tied keep the order of the base table's key.
        sql += QStringLiteral(" ORDER BY ");
        if (!order.isEmpty())
            sql += order + QStringLiteral(", ");
        if (base) {
            for (const ColumnInfo& c : base->columns)
                if (c.primaryKey && !c.autoIncrement)
                    sql += QStringLiteral("%1.%2 COLLATE %3, ").arg(q.baseRef, quoteIdent(c.name), QLatin1String(kJetCollation));
        }
        sql += q.baseRef + QStringLiteral(".rowid");
        if (q.top >= 0)
            sql += QStringLiteral(" LIMIT %1").arg(q.top);
        return sql;
    }

    void load()
    {
        auto ks = std::make_shared<Keyset>();
        if (keyed()) {
            Statement s(*conn, keysetSql());
            s.bindAll(params);
            while (s.step())
                ks->keys.push_back(s.columnInt64(0));
        } else {
            auto table = std::make_shared<QVector<QVector<QVariant>>>();
            Statement s(*conn, query->sql);
            s.bindAll(params);
            while (s.step()) {
                QVector<QVariant> row;
                row.reserve(query->fields.size());
                for (int i = 0; i < query->fields.size(); ++i)
                    row << s.columnAs(i, query->fields[i].type);
                table->push_back(std::move(row));
                ks->keys.push_back(ks->size());
            }
            rows = table;
        }
        ks->deleted.assign(ks->keys.size(), 0);
        keyset = ks;
        cachedPos = -1;
        const bool any = ks->live() > 0;
        pos = any ? 0 : -1;
        bof = eof = !any;
    }

    int nextLive(int from, int step) const
    {
        int j = from + step;
        while (j >= 0 && j < keyset->size() && keyset->deleted[size_t(j)])
            j += step;
        return (j >= 0 && j < keyset->size()) ? j : -1;
    }
};

RecordsetPtr makeRecordset(const std::shared_ptr<Connection>& conn, std::shared_ptr<const Translation> query,
                           QVector<QVariant> params, bool readOnly, const QString& order)
{
    auto d = std::make_unique<Recordset::Impl>();
    d->conn = conn;
    d->query = std::move(query);
    d->params = std::move(params);
    d->order = order.isEmpty() ? d->query->orderBy : order;
    d->readOnly = readOnly || conn->readOnly() || !d->query->keyed;
    if (d->query->keyed) {
        d->base = conn->table(d->query->baseTable);
        // The texts are written by the first view over the query and the places of its fields
        // found once for each reading of the base table, not at every opening.
        const Translation& q = *d->query;
        if (!q.texts || q.texts->paramCount != d->params.size()) {
            auto texts = std::make_shared<RecordsetTexts>();
            texts->paramCount = int(d->params.size());
            QStringList items;
            for (const OutputField& f : q.fields) {
                items << f.sql;
                texts->fieldTypes << f.type;
            }
            texts->fetch = QStringLiteral("SELECT %1 FROM %2 WHERE %3.rowid = ?%4 LIMIT 1")
                               .arg(items.join(QStringLiteral(", ")), q.from, q.baseRef)
                               .arg(d->params.size() + 1);
            q.texts = std::move(texts);
        }
        RecordsetTexts& texts = *q.texts;
        if (texts.baseIndex.size() != q.fields.size() || texts.base != d->base) {
            QVector<int> places;
            for (const OutputField& f : q.fields)
                places << (d->base && !f.baseColumn.isEmpty() ? d->base->indexOf(f.baseColumn) : -1);
            texts.base = d->base;
            texts.baseIndex = places;
        }
        d->texts = q.texts;
        d->baseIndex = texts.baseIndex;
        d->fetchSql = texts.fetch;
        Statement(*conn, d->fetchSql);   // a field the file lacks fails the open, not the first read
    } else {
        d->baseIndex.fill(-1, d->query->fields.size());
    }
    d->load();
    return RecordsetPtr(new Recordset(std::move(d)));
}

Recordset::Recordset(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

Recordset::~Recordset() = default;

void Recordset::check() const
{
    if (d->closed)
        throw rsError(JetErr::ObjectInvalid);
    d->conn->check();
}

bool Recordset::Bof() const
{
    check();
    return d->bof;
}

bool Recordset::Eof() const
{
    check();
    return d->eof;
}

long Recordset::RecordCount() const
{
    check();
    return d->keyset->live();
}

long Recordset::AbsolutePosition() const
{
    check();
    if (d->bof || d->eof)
        return -1;
    return d->keyset->livePosition(d->pos);
}

void Recordset::setAbsolutePosition(long position)
{
    check();
    const int i = d->keyset->liveIndex(position);
    if (i < 0)
        throw rsError(JetErr::InvalidArgument);
    this->position(i);
}

QByteArray Recordset::Bookmark() const
{
    check();
    if (d->bof || d->eof)
        throw rsError(JetErr::NoCurrentRecord);
    return bookmarkOf(d->keyset->keys[size_t(d->pos)]);
}

void Recordset::setBookmark(const QByteArray& bookmark)
{
    check();
    if (bookmark.size() != 8)
        throw rsError(JetErr::NotValidBookmark);
    const int i = d->keyset->find(qFromLittleEndian<qint64>(bookmark.constData()));
    if (i < 0)
        throw rsError(JetErr::NotValidBookmark);
    if (d->keyset->deleted[size_t(i)])
        throw rsError(JetErr::RecordDeleted);
    position(i);
}

void Recordset::position(int index)
{
    cancelEdit();
    d->cachedPos = -1;
    d->pos = index;
    d->bof = d->eof = false;
}

void Recordset::cancelEdit()
{
    d->editMode = dbEditNone;
    d->editRow.reset();
    d->editRowConfirmed = true;
    d->buffer.clear();
    d->changed.clear();
}

void Recordset::MoveFirst()
{
    check();
    const int i = d->nextLive(-1, 1);
    if (i < 0)
        throw rsError(JetErr::NoCurrentRecord);
    position(i);
}

void Recordset::MoveLast()
{
    check();
    const int i = d->nextLive(d->keyset->size(), -1);
    if (i < 0)
        throw rsError(JetErr::NoCurrentRecord);
    position(i);
}

void Recordset::MoveNext()
{
    check();
    if (d->eof)
        throw rsError(JetErr::NoCurrentRecord);
    cancelEdit();
    d->cachedPos = -1;
    const int i = d->nextLive(d->pos, 1);
    if (i < 0) {
        d->pos = d->keyset->size();
        d->eof = true;
        d->bof = d->keyset->live() == 0;
    } else {
        d->pos = i;
        d->bof = false;
    }
}

void Recordset::MovePrevious()
{
    check();
    if (d->bof)
        throw rsError(JetErr::NoCurrentRecord);
    cancelEdit();
    d->cachedPos = -1;
    const int i = d->nextLive(d->pos, -1);
    if (i < 0) {
        d->pos = -1;
        d->bof = true;
        d->eof = d->keyset->live() == 0;
    } else {
        d->pos = i;
        d->eof = false;
    }
}

void Recordset::FindFirst(const QString& criteria)
{
    check();
    if (!d->keyed())
        throw rsError(JetErr::OperationNotSupported);
    const QString condition = translateCriteria(criteria, *d->query);
    Statement s(*d->conn,
                QStringLiteral("SELECT %1.rowid FROM %2 WHERE %3").arg(d->query->baseRef, d->query->from, condition),
                SqlContext::Criteria, false);
    s.bindAll(d->params);
    int best = -1;
    while (s.step()) {
        const int i = d->keyset->find(s.columnInt64(0));
        if (i >= 0 && !d->keyset->deleted[size_t(i)] && (best < 0 || i < best))
            best = i;
    }
    d->noMatch = best < 0;
    if (best >= 0)
        position(best);
}

bool Recordset::NoMatch() const
{
    check();
    return d->noMatch;
}

const StoredRow& Recordset::currentRow() const
{
    if (d->bof || d->eof)
        throw rsError(JetErr::NoCurrentRecord);
    if (d->keyset->deleted[size_t(d->pos)])
        throw rsError(JetErr::RecordDeleted);
    const auto version = d->conn->dataVersion();
    if (d->cachedPos != d->pos || d->cachedVersion != version) {
        d->cached.reset();
        d->cached = d->readRow(d->pos);
        d->cachedMissing = !d->cached;
        d->cachedPos = d->pos;
        d->cachedVersion = version;
        d->cachedFileVersion = d->conn->fileVersion();
    }
    if (d->cachedMissing)
        throw rsError(JetErr::RecordDeleted);
    return *d->cached;
}

QVariant Recordset::currentValue(int index) const
{
    if (!d->keyed()) {
        if (d->bof || d->eof)
            throw rsError(JetErr::NoCurrentRecord);
        if (d->keyset->deleted[size_t(d->pos)])
            throw rsError(JetErr::RecordDeleted);
        return (*d->rows)[int(d->keyset->keys[size_t(d->pos)])][index];
    }
    return currentRow().value(index);
}

void Recordset::Edit()
{
    check();
    if (d->readOnly)
        throw rsError(JetErr::ReadOnly);
    // Edit the row as it is now. currentRow() keeps the row last read while this connection wrote
    // nothing to the file since: a row edited right after it was read is not read a second time.
    // Whether another connection or program committed meanwhile is asked of the file only when a
    // value of the row is read during the edit: Update writes only the fields set, so an edit that
    // reads nothing (a result written back) needs no answer, and a row deleted meanwhile fails its
    // Update with the same error. A row found gone is looked for again.
    const std::shared_ptr<const StoredRow> before = d->cached;
    if (d->cachedMissing)
        d->cachedPos = -1;
    currentRow();
    d->editRow = d->cached;
    d->editRowConfirmed = d->cached != before;   // read just now
    d->buffer.fill(QVariant(), d->editRow->size());
    d->changed.fill(false, d->editRow->size());
    d->editMode = dbEditInProgress;
}

// The value of a field not written during the edit: the row's as the edit found it, once the
// file says nobody else committed since the row was read (else the row as it is now).
QVariant Recordset::editRowValue(int index) const
{
    if (!d->editRowConfirmed) {
        d->conn->othersVersion();   // the file's version below is current after it
        if (d->conn->fileVersion() != d->cachedFileVersion || d->cached != d->editRow) {
            d->cachedPos = -1;
            currentRow();
            d->editRow = d->cached;
        }
        d->editRowConfirmed = true;
    }
    return d->editRow->value(index);
}

void Recordset::AddNew()
{
    check();
    if (d->readOnly)
        throw rsError(JetErr::ReadOnly);
    // The values a new row starts with come from the table as it was opened: worked out once.
    if (d->defaults.isEmpty()) {
        for (int i = 0; i < d->query->fields.size(); ++i) {
            const int c = d->baseIndex[i];
            d->defaults << (c >= 0 ? defaultValueOf(d->base->columns[c].defaultSql, d->base->columns[c].type) : QVariant());
        }
    }
    d->buffer = d->defaults;
    d->changed.fill(false, d->buffer.size());
    d->editMode = dbEditAdd;
}

void Recordset::CancelUpdate()
{
    check();
    if (d->editMode == dbEditNone)
        throw rsError(JetErr::UpdateWithoutEdit);
    cancelEdit();
}

void Recordset::Update()
{
    check();
    if (d->editMode == dbEditNone)
        throw rsError(JetErr::UpdateWithoutEdit);
    // One value per base column, the last field written wins.
    QVector<int> columns;
    QVector<QVariant> values;
    for (int i = 0; i < d->buffer.size(); ++i) {
        const int c = d->baseIndex[i];
        if (c < 0 || !d->changed[i])
            continue;
        const int at = int(columns.indexOf(c));
        if (at >= 0) {
            values[at] = d->buffer[i];
        } else {
            columns << c;
            values << d->buffer[i];
        }
    }
    // The table's rules as they are now: a field's properties may have changed since the open.
    // The only rule checked here refuses a zero-length text: without one among the values (numbers,
    // dates, Yes/No and Nulls alone) there is nothing to ask.
    const bool anyEmptyText = std::any_of(values.cbegin(), values.cend(), [](const QVariant& v) {
        switch (v.typeId()) {
        case QMetaType::UnknownType:   // Null: the rule is for texts of no characters
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
            return false;
        case QMetaType::QString:
            return static_cast<const QString*>(v.constData())->isEmpty();
        case QMetaType::QDateTime:
            return !static_cast<const QDateTime*>(v.constData())->isValid();
        default:
            return v.toString().isEmpty();
        }
    });
    const auto rules = anyEmptyText ? d->conn->table(d->base->name) : nullptr;
    if (rules && rules != d->rules) {
        d->rules = rules;
        d->ruleOf.clear();
        for (const ColumnInfo& c : d->base->columns)
            d->ruleOf << rules->indexOf(c.name);
    }
    for (int k = 0; rules && k < columns.size(); ++k) {
        const int now = d->ruleOf[columns[k]];
        if (now < 0)
            continue;
        const ColumnInfo& col = rules->columns[now];
        const bool text = col.type == dbText || col.type == dbMemo;
        if (text && !col.allowZeroLength && values[k].isValid() && values[k].toString().isEmpty())
            throw rsError(JetErr::ZeroLengthField, col.name);
    }
    const auto table = [&] { return quoteIdent(d->base->name); };
    if (d->editMode == dbEditAdd) {
        // Rows added one after another set the same fields: the statement's text is made once.
        if (d->insertSql.isEmpty() || d->insertColumns != columns) {
            QStringList names, marks;
            for (int k = 0; k < columns.size(); ++k) {
                names << quoteIdent(d->base->columns[columns[k]].name);
                marks << QStringLiteral("?%1").arg(k + 1);
            }
            d->insertColumns = columns;
            d->insertSql = columns.isEmpty()
                ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table())
                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table(), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        }
        d->conn->execute(d->insertSql, values);
        const qint64 key = d->conn->lastInsertRowid();
        d->keyset->append(key);
        d->lastModified = bookmarkOf(key);
        if (d->bof && d->eof) {
            // The first record of an empty recordset: nothing was current, nothing is.
            d->pos = -1;
            d->eof = false;
        }
    } else {
        const qint64 key = d->keyset->keys[size_t(d->pos)];
        if (!columns.isEmpty()) {
            // Rows updated one after another mostly set the same fields: the text is made once.
            if (d->updateSql.isEmpty() || d->updateColumns != columns) {
                QStringList sets;
                for (int k = 0; k < columns.size(); ++k)
                    sets << QStringLiteral("%1 = ?%2").arg(quoteIdent(d->base->columns[columns[k]].name)).arg(k + 1);
                d->updateColumns = columns;
                d->updateSql = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?%3")
                                   .arg(table(), sets.join(QStringLiteral(", ")))
                                   .arg(columns.size() + 1);
            }
            values << key;
            d->conn->execute(d->updateSql, values);
            if (d->conn->changes() == 0)
                throw rsError(JetErr::RecordDeleted);
        }
        d->lastModified = bookmarkOf(key);
    }
    d->cachedPos = -1;
    cancelEdit();
}

void Recordset::Delete()
{
    check();
    if (d->readOnly)
        throw rsError(JetErr::ReadOnly);
    if (d->bof || d->eof)
        throw rsError(JetErr::NoCurrentRecord);
    if (d->keyset->deleted[size_t(d->pos)])
        throw rsError(JetErr::RecordDeleted);
    cancelEdit();
    d->conn->execute(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(quoteIdent(d->base->name)),
                     {d->keyset->keys[size_t(d->pos)]});
    const bool gone = d->conn->changes() == 0;
    d->keyset->markDeleted(d->pos);
    d->cachedPos = -1;
    if (gone)
        throw rsError(JetErr::RecordDeleted);
}

int Recordset::EditMode() const
{
    check();
    return d->editMode;
}

QByteArray Recordset::LastModified() const
{
    check();
    if (d->lastModified.isEmpty())
        throw rsError(JetErr::NoCurrentRecord);
    return d->lastModified;
}

void Recordset::Requery()
{
    check();
    cancelEdit();
    d->load();
}

RecordsetPtr Recordset::Clone()
{
    check();
    auto c = std::make_unique<Impl>();
    c->conn = d->conn;
    c->query = d->query;
    c->params = d->params;
    c->order = d->order;
    c->readOnly = d->readOnly;
    c->base = d->base;
    c->baseIndex = d->baseIndex;
    c->keyset = d->keyset;
    c->rows = d->rows;
    c->fetchSql = d->fetchSql;
    c->texts = d->texts;
    c->pos = -1;
    c->bof = true;
    c->eof = d->keyset->live() == 0;
    return RecordsetPtr(new Recordset(std::move(c)));
}

QString Recordset::Sort() const
{
    check();
    return d->sort;
}

void Recordset::setSort(const QString& sort)
{
    check();
    d->sort = sort;
}

RecordsetPtr Recordset::OpenRecordset(int type)
{
    check();
    if (!d->keyed())
        throw rsError(JetErr::OperationNotSupported);
    const QString order = d->sort.trimmed().isEmpty() ? d->order : translateSort(d->sort, *d->query);
    return makeRecordset(d->conn, d->query, d->params, d->readOnly || type == dbOpenSnapshot, order);
}

bool Recordset::Updatable() const
{
    check();
    return !d->readOnly;
}

int Recordset::FieldCount() const
{
    check();
    return int(d->query->fields.size());
}

int Recordset::FieldIndex(const QString& name) const
{
    check();
    return fieldIndex(name);
}

QVector<Recordset::RecordValues> Recordset::ReadRows(long position, int count, const QVector<int>& fields)
{
    check();
    for (int f : fields)
        if (f < 0 || f >= d->query->fields.size())
            throw rsError(JetErr::ItemNotFound);
    QVector<RecordValues> out;
    int i = d->keyset->liveIndex(position);
    if (i < 0 || count <= 0)
        return out;
    QVector<int> indexes;
    for (; i >= 0 && indexes.size() < count; i = d->nextLive(i, 1))
        indexes << i;
    out.resize(indexes.size());
    for (int k = 0; k < indexes.size(); ++k)
        out[k].bookmark = bookmarkOf(d->keyset->keys[size_t(indexes[k])]);
    if (!d->keyed()) {
        for (int k = 0; k < indexes.size(); ++k) {
            const QVector<QVariant>& row = (*d->rows)[int(d->keyset->keys[size_t(indexes[k])])];
            out[k].values.reserve(fields.size());
            for (int f : fields)
                out[k].values << row[f];
        }
        return out;
    }
    // The keys go to the statement in lists of a few widths only, so that the connection keeps
    // a handful of prepared texts however many records are asked for; places left over hold Null.
    constexpr int kMostSlots = 64;
    QVector<RecordsetTexts::Reads>& kept = d->texts->reads;
    auto reads = std::find_if(kept.begin(), kept.end(), [&](const RecordsetTexts::Reads& r) { return r.fields == fields; });
    if (reads == kept.end()) {
        // A view reads one list of fields or two; a caller naming ever new ones keeps a few.
        if (kept.size() >= 4)
            kept.removeFirst();
        kept.append(RecordsetTexts::Reads{fields, {}});
        reads = kept.end() - 1;
    }
    for (RecordValues& r : out)
        r.deleted = true;   // until the file yields it
    for (int done = 0; done < indexes.size();) {
        const int n = std::min(int(indexes.size()) - done, kMostSlots);
        int width = 1;
        while (width < n)
            width *= 2;
        QString& sql = reads->byWidth[width];
        if (sql.isEmpty()) {
            QStringList items{d->query->baseRef + QStringLiteral(".rowid")};
            for (int f : fields)
                items << d->query->fields[f].sql;
            // Each new view writes these texts once; the places are written without arg(),
            // which costs ten times as much for so short a text.
            QString marks;
            marks.reserve(width * 6);
            for (int k = 0; k < width; ++k) {
                if (k > 0)
                    marks += QLatin1String(", ");
                marks += QLatin1Char('?');
                marks += QString::number(d->params.size() + 1 + k);
            }
            sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3.rowid IN (%4)")
                      .arg(items.join(QStringLiteral(", ")), d->query->from, d->query->baseRef, marks);
        }
        Statement s(*d->conn, sql);
        s.bindAll(d->params);
        QHash<qint64, int> slotOf;
        slotOf.reserve(n);
        for (int k = 0; k < width; ++k) {
            const int at = done + k;
            if (k < n) {
                const qint64 key = d->keyset->keys[size_t(indexes[at])];
                slotOf.insert(key, at);
                s.bind(d->params.size() + 1 + k, key);
            } else {
                s.bind(d->params.size() + 1 + k, QVariant());
            }
        }
        // A join may yield a record more than once; the first row of it is the record, as when
        // the record is read alone.
        while (s.step()) {
            const auto it = slotOf.constFind(s.columnInt64(0));
            if (it == slotOf.constEnd() || !out[*it].deleted)
                continue;
            out[*it].deleted = false;
            QVector<QVariant>& values = out[*it].values;
            values.reserve(fields.size());
            for (int c = 0; c < fields.size(); ++c)
                values << s.columnAs(c + 1, d->query->fields[fields[c]].type);
        }
        done += n;
    }
    return out;
}

long Recordset::WriteRows(const QVector<QByteArray>& bookmarks, int field, const QVariant& value)
{
    check();
    if (field < 0 || field >= d->query->fields.size())
        throw rsError(JetErr::ItemNotFound);
    const OutputField& f = d->query->fields[field];
    const int c = d->baseIndex[field];
    if (d->readOnly)
        throw rsError(JetErr::ReadOnly);
    if (c < 0)
        throw rsError(JetErr::FieldNotUpdatable, f.name);
    const ColumnInfo& col = d->base->columns[c];
    const QVariant v = convertForColumn(value, col.type, col.type == dbText ? col.size : 0, f.name);
    // The table's rules as they are now, as Update reads them.
    if (const auto rules = d->conn->table(d->base->name)) {
        const int now = rules->indexOf(col.name);
        if (now >= 0) {
            const ColumnInfo& rule = rules->columns[now];
            if ((rule.type == dbText || rule.type == dbMemo) && !rule.allowZeroLength && v.isValid() && v.toString().isEmpty())
                throw rsError(JetErr::ZeroLengthField, rule.name);
        }
    }
    QVector<qint64> keys;
    keys.reserve(bookmarks.size());
    for (const QByteArray& b : bookmarks) {
        if (b.size() != 8)
            throw rsError(JetErr::NotValidBookmark);
        keys << qFromLittleEndian<qint64>(b.constData());
    }
    // As in ReadRows, lists of a few widths only, so that a handful of prepared texts serve.
    constexpr int kMostSlots = 64;
    long written = 0;
    for (int done = 0; done < keys.size();) {
        const int n = std::min(int(keys.size()) - done, kMostSlots);
        int width = 1;
        while (width < n)
            width *= 2;
        QStringList marks;
        QVector<QVariant> values{v};
        for (int k = 0; k < width; ++k) {
            marks << QStringLiteral("?%1").arg(k + 2);
            values << (k < n ? QVariant(keys[done + k]) : QVariant());
        }
        d->conn->execute(QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE rowid IN (%3)")
                             .arg(quoteIdent(d->base->name), quoteIdent(col.name), marks.join(QStringLiteral(", "))),
                         values);
        written += d->conn->changes();
        done += n;
    }
    d->cachedPos = -1;
    return written;
}

int Recordset::fieldIndex(const QString& name) const
{
    const auto known = d->nameIndex.constFind(name);
    if (known != d->nameIndex.constEnd())
        return *known;
    for (int i = 0; i < d->query->fields.size(); ++i) {
        if (d->query->fields[i].name.compare(name, Qt::CaseInsensitive) == 0) {
            if (d->nameIndex.size() < 256)   // names made up on the fly do not pile up
                d->nameIndex.insert(name, i);
            return i;
        }
    }
    throw rsError(JetErr::ItemNotFound);
}

Field Recordset::Fields(int index)
{
    check();
    if (index < 0 || index >= d->query->fields.size())
        throw rsError(JetErr::ItemNotFound);
    return Field(shared_from_this(), index);
}

Field Recordset::Fields(const QString& name)
{
    check();
    return Field(shared_from_this(), fieldIndex(name));
}

QVariant Recordset::Value(const QString& name)
{
    check();
    return fieldValue(fieldIndex(name));
}

void Recordset::setValue(const QString& name, const QVariant& value)
{
    check();
    setFieldValue(fieldIndex(name), value);
}

QVariant Recordset::fieldValue(int index) const
{
    check();
    if (d->editMode != dbEditNone)
        return d->changed[index] || !d->editRow ? d->buffer[index] : editRowValue(index);
    return currentValue(index);
}

void Recordset::setFieldValue(int index, const QVariant& value)
{
    check();
    const OutputField& f = d->query->fields[index];
    if (d->editMode == dbEditNone)
        throw rsError(JetErr::UpdateWithoutEdit);
    const int c = d->baseIndex[index];
    if (c < 0 || d->readOnly)
        throw rsError(JetErr::FieldNotUpdatable, f.name);
    const ColumnInfo& col = d->base->columns[c];
    const QVariant v = convertForColumn(value, col.type, col.type == dbText ? col.size : 0, f.name);
    for (int i = 0; i < d->buffer.size(); ++i) {
        if (d->baseIndex[i] == c) {
            d->buffer[i] = v;
            d->changed[i] = true;
        }
    }
}

void Recordset::Close()
{
    if (d->closed)
        return;
    d->closed = true;
    d->keyset.reset();
    d->rows.reset();
    d->cached.reset();
    d->editRow.reset();
    d->buffer.clear();
}

// --- Field --------------------------------------------------------------------------------------

QString Field::Name() const
{
    m_rs->check();
    return m_rs->d->query->fields[m_index].name;
}

int Field::Type() const
{
    m_rs->check();
    return m_rs->d->query->fields[m_index].type;
}

int Field::Size() const
{
    m_rs->check();
    const OutputField& f = m_rs->d->query->fields[m_index];
    return reportedFieldSize(f.type, f.size);
}

QVariant Field::Value() const
{
    return m_rs->fieldValue(m_index);
}

void Field::setValue(const QVariant& value) const
{
    m_rs->setFieldValue(m_index, value);
}

// --- Conversions --------------------------------------------------------------------------------

namespace {

// A number from a value, as the engine converts it; 3421 when there is none.
double numberOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? -1 : 0;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        bool ok = false;
        const double n = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            throw rsError(JetErr::ConversionError);
        return n;
    }
    bool ok = false;
    const double n = value.toDouble(&ok);
    if (!ok)
        throw rsError(JetErr::ConversionError);
    return n;
}

// The text a value takes when it is stored in a text column or bound as a text parameter.
QString columnText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return value.toDateTime().toString(value.toDateTime().time() == QTime(0, 0)
                                               ? QStringLiteral("M/d/yyyy")
                                               : QStringLiteral("M/d/yyyy h:mm:ss AP"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("M/d/yyyy"));
    default:
        return value.toString();
    }
}

} // namespace

QVariant convertForColumn(const QVariant& value, int type, int size, const QString& fieldName)
{
    if (!value.isValid())
        return type == dbBoolean ? QVariant(false) : QVariant();
    switch (type) {
    case dbText:
    case dbMemo: {
        const QString s = columnText(value);
        // A text never has more characters than UTF-16 units: only a long one is counted.
        if (size > 0 && s.size() > size && s.toUcs4().size() > size)
            throw rsError(JetErr::FieldTooSmall, fieldName);
        return QVariant(s);
    }
    case dbBoolean: {
        if (value.typeId() == QMetaType::QString) {
            const QString t = value.toString().trimmed().toLower();
            if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("on"))
                return QVariant(true);
            if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("off"))
                return QVariant(false);
        }
        return QVariant(numberOf(value) != 0.0);
    }
    case dbByte:
    case dbInteger:
    case dbLong: {
        const double n = std::nearbyint(numberOf(value));
        const double lo = type == dbByte ? 0 : type == dbInteger ? -32768 : -2147483648.0;
        const double hi = type == dbByte ? 255 : type == dbInteger ? 32767 : 2147483647.0;
        if (n < lo || n > hi)
            throw rsError(JetErr::NumericOverflow);
        return QVariant(int(n));
    }
    case dbSingle:
    case dbDouble:
    case dbCurrency:
        return QVariant(numberOf(value));
    case dbDate: {
        if (value.typeId() == QMetaType::QDateTime)
            return value;
        if (value.typeId() == QMetaType::QDate)
            return QVariant(QDateTime(value.toDate(), QTime(0, 0)));
        if (value.typeId() == QMetaType::QString) {
            const QDateTime d = parseJetDate(value.toString());
            if (!d.isValid())
                throw rsError(JetErr::ConversionError);
            return QVariant(d);
        }
        const double serial = numberOf(value);
        return QVariant(QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(qint64(std::llround(serial * 86400000.0))));
    }
    case dbLongBinary:
        return QVariant(value.toByteArray());
    default:
        return value;
    }
}

QVariant convertForParameter(const QVariant& value, ParamKind kind)
{
    switch (kind) {
    case ParamKind::Text:
        return value.isValid() ? QVariant(columnText(value)) : QVariant();
    case ParamKind::Integer:
        if (!value.isValid())
            return QVariant();
        return QVariant(qint64(std::nearbyint(numberOf(value))));
    case ParamKind::Boolean:
        return convertForColumn(value, dbBoolean, 0, QString());
    case ParamKind::Number:
        return value.isValid() ? QVariant(numberOf(value)) : QVariant();
    case ParamKind::Date:
        return convertForColumn(value, dbDate, 0, QString());
    case ParamKind::Value:
        return value;
    }
    return value;
}

QVariant defaultValueOf(const QString& defaultSql, int type)
{
    QString s = defaultSql.trimmed();
    while (s.startsWith(QLatin1Char('(')) && s.endsWith(QLatin1Char(')')))
        s = s.mid(1, s.size() - 2).trimmed();
    if (s.isEmpty() || s.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return QVariant();
    QVariant raw;
    if (s.size() >= 2 && s.startsWith(QLatin1Char('\'')) && s.endsWith(QLatin1Char('\''))) {
        raw = s.mid(1, s.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    } else if (s.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) {
        raw = -1;
    } else if (s.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) {
        raw = 0;
    } else {
        bool ok = false;
        const double n = s.toDouble(&ok);
        if (!ok)
            return QVariant();
        raw = (n == std::floor(n) && std::fabs(n) < 9e15) ? QVariant(qint64(n)) : QVariant(n);
    }
    try {
        return convertForColumn(raw, type, 0, QString());
    } catch (const RuntimeError&) {
        return raw;
    }
}
