/*
 * Opens database files and recordsets, finds records in them, and adds or rewrites the fields and
 * stored queries that a schema upgrade needs. Apart from the password branch of OpenDB, the
 * methods run their engine calls as numbered steps of a Trap and ask left() whether to give up, so
 * a trapped failure comes back as false, 0 or a null pointer. No state is kept between calls: the
 * connection from OpenDB is handed to the other methods, and a recordset from OpenTable can go on
 * to Search.
 */
#include "core/clsDAO.h"

#include "core/Configuration.h"
#include "core/modErrorHandler.h"
#include "platform/jet/Jet.h"

namespace {
const QString kModule = QStringLiteral("clsDAO");
}

QString QuoteCriteria(const QString& text)
{
    // The inner marks are doubled before the outer pair goes on, because the outer ones must stay
    // single: say "hi" becomes "say ""hi""".
    QString v = text;
    v.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

// A field that is already there gives true with nothing changed, not even its default. False can
// also come from a step after the append, when the field already exists in the table.
bool clsDAO::AddField(const std::shared_ptr<Database>& db, const QString& table, const QString& field,
                      qint32 type, qint16 size, const QVariant& defaultValue)
{
    Trap t(kModule, QStringLiteral("AddField"));
    TableDefPtr def;
    t.step(2, [&] { def = required(db).TableDefs(table); });
    if (t.left()) return false;
    bool exists = false;
    t.step(3, [&] {
        for (const FieldDefPtr& f : required(def).Fields())
            if (f->Name() == field) exists = true;
    });
    if (t.left()) return false;
    if (!exists) {
        FieldDefPtr f;
        if (type == dbText) {
            t.step(4, [&] { f = required(def).CreateField(field, type, size); });
            if (t.left()) return false;
            t.step(5, [&] { required(def).AppendField(f); });
            if (t.left()) return false;
            // In DAO a new text field refuses an empty string unless this is set.
            t.step(6, [&] { required(f).setAllowZeroLength(true); });
            if (t.left()) return false;
        } else {
            t.step(7, [&] { f = required(def).CreateField(field, type); });
            if (t.left()) return false;
            t.step(8, [&] { required(def).AppendField(f); });
            if (t.left()) return false;
        }
        // An invalid QVariant, which is what an omitted argument gives, means that no default is
        // set.
        if (defaultValue.isValid()) {
            t.step(9, [&] { required(f).setDefaultValue(defaultValue); });
            if (t.left()) return false;
        }
    }
    return true;
}

// The marker tells a current query from an outdated one: SQL that contains it is kept, any other
// is replaced whole. The new text has to contain the marker itself, or every run writes it again.
bool clsDAO::UpdateQuery(const std::shared_ptr<Database>& db, const QString& name, const QString& marker, const QString& sql)
{
    Trap t(kModule, QStringLiteral("UpdateQuery"));
    QueryDefPtr qd;
    t.step(1, [&] { qd = required(db).QueryDefs(name); });
    if (t.left()) return false;
    t.step(2, [&] {
        if (!required(qd).SQL().contains(marker))
            qd->setSQL(sql);
    });
    if (t.left()) return false;
    return true;
}

qint16 clsDAO::AppendQuery(const std::shared_ptr<Database>& db, const QString& name, const QString& sql)
{
    Trap t(kModule, QStringLiteral("AppendQuery"));
    qint16 result = 0;
    bool found = false;
    t.step(1, [&] {
        for (const QueryDefPtr& q : required(db).QueryDefs())
            if (q->Name().compare(name, Qt::CaseInsensitive) == 0) found = true;
    });
    if (t.left()) return 0;
    if (found)
        return 2;
    t.step(2, [&] {
        // The result becomes 1 only once the query has been created, so a failure here still
        // returns 0.
        required(db).CreateQueryDef(name, sql);
        result = 1;
    });
    return t.left() ? 0 : result;
}

std::shared_ptr<Database> clsDAO::OpenDB(QString path)
{
    Trap t(kModule, QStringLiteral("OpenDB"));
    DatabasePtr db;
    bool protectedFile = false;
    t.step(1, [&] {
        try {
            db = OpenDatabase(path, false, false);
        } catch (const RuntimeError& e) {
            // Only this error leads to the second open; any other is thrown on to the Trap.
            if (e.number() != ErrNo::NotValidPassword)
                throw;
            protectedFile = true;
        }
    });
    if (protectedFile) {
        // A file saved with the legacy password is opened once exclusively and unprotected.
        // Failures here are the caller's to handle.
        const QString password = ConfigValue(QStringLiteral("LegacyDatabasePassword"));
        db = OpenDatabase(path, true, false, QStringLiteral(";pwd=") + password);
        // Jet changes a database password only over an exclusive connection. The empty new
        // password removes it, so the next plain open needs none.
        db->NewPassword(password, QString());
    }
    return db;
}

std::shared_ptr<Recordset> clsDAO::OpenTable(const std::shared_ptr<Database>& db, QString table)
{
    Trap t(kModule, QStringLiteral("OpenTable"));
    RecordsetPtr rs;
    // A dynaset, because FindFirst in Search is not available on DAO's table-type recordsets.
    t.step(1, [&] { rs = required(db).OpenRecordset(table, dbOpenDynaset); });
    return rs;
}

bool clsDAO::Search(const std::shared_ptr<Recordset>& rs, const QString& criteria, bool returnToRecord)
{
    if (criteria.isEmpty())
        return false;
    Trap t(kModule, QStringLiteral("Search"));
    bool result = false;
    bool empty = false;
    t.step(2, [&] { empty = required(rs).RecordCount() == 0; });
    if (t.left() || empty) return false;
    QByteArray bookmark;
    bool remembered = false;
    t.step(3, [&] {
        // Before the first or after the last record there is no current record to bookmark, so
        // there is also nothing to return to later.
        if (!rs->Bof() && !rs->Eof()) {
            bookmark = rs->Bookmark();
            remembered = true;
        }
    });
    if (t.left()) return false;
    t.step(4, [&] { rs->MoveLast(); });
    if (t.left()) return false;
    t.step(5, [&] { rs->FindFirst(criteria); });
    if (t.left()) return false;
    bool matched = false;
    t.step(6, [&] { matched = !rs->NoMatch(); });
    if (t.left()) return false;
    // A match stays current unless the caller asked to return; a failure to return does not turn
    // the found result into false.
    if (matched) {
        result = true;
        if (returnToRecord && remembered)
            t.step(7, [&] { rs->setBookmark(bookmark); });
    } else if (remembered) {
        t.step(8, [&] { rs->setBookmark(bookmark); });
    }
    return result;
}
