// Times the link view over 100,000 links of one site (plus 1,000 of another): opening it, counting,
// reading a screenful, jumping by bookmark, finding, sorting, requerying, and the mail queue.
#include "platform/jet/Jet.h"
#include "platform/jet/JetText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <malloc.h>
#include <sqlite3.h>

namespace {

// Fills the copied database with raw SQLite: one recursive counter i from 1 to 101,000 makes all
// the links, the first 100,000 for Big and the last 1,000 for Small. Every column is worked out
// from i, so each run measures the same rows.
void seed(const QString& path)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    registerJetFunctions(db);   // files of an earlier version order their indexes by the program's text order
    // Multiplying by 7919 modulo 100003 scatters the titles, so row order is not title order: i =
    // 1 gives 7919, i = 13 gives 2944. No title repeats within Big, because 100003 is prime and
    // larger than 100,000. EmailQueue is 1 for every tenth row, which makes the 10,100 queued
    // mails.
    const char* sql =
        "INSERT INTO tblSites (SiteID, SiteName) VALUES ('Big', 'Big site'), ('Small', 'Small site');"
        "INSERT INTO tblCategory (SiteID, Category) VALUES ('Big', 'News'), ('Big', 'Blogs'), ('Big', 'Shops');"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 101000) "
        "INSERT INTO tblLinkList (SiteName, Title, Description, HomePage, Email, Status, CategoryID, EmailQueue, "
        "Message, TestQueue) SELECT CASE WHEN i <= 100000 THEN 'Big' ELSE 'Small' END, "
        "'Partner site ' || ((i * 7919) % 100003), 'A site about things number ' || i, "
        "'http://partner' || i || '.example.com/', 'webmaster@partner' || i || '.example.com', i % 6, i % 4, "
        "CASE WHEN i % 10 = 0 THEN 1 ELSE 0 END, 1 + i % 8, CASE WHEN i % 3 = 0 THEN -1 ELSE 0 END FROM n;";
    char* err = nullptr;
    // sqlite3_exec stops at the first statement that fails, and qFatal then ends the program, so
    // nothing is timed on a half-filled database.
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK)
        qFatal("seed: %s", err);
    sqlite3_close(db);
}

// Returns the least time of the runs in milliseconds, which leaves out slow first runs and pauses
// from other work. Whatever f opens or releases inside itself counts towards its time.
double best(int runs, const std::function<void()>& f)
{
    double ms = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms = std::min(ms, t.nsecsElapsed() / 1e6);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Declared before the database and the recordsets, so it is destroyed after them and the
    // folder is removed last.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Harbdat.mdb"));
    QFile::copy(QStringLiteral(HV_PROGRAM_DIR "/Data/Harbdat.mdb"), path);
    // The copy takes over the permissions of its source, so a read-only shipped file would
    // otherwise make seed fail.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    seed(path);

    DatabasePtr db = OpenDatabase(path);
    QueryDefPtr q = db->QueryDefs(QStringLiteral("qryLinkList"));
    auto open = [&](const QString& site) {
        q->setParameter(QStringLiteral("Site"), site);
        // The seeded statuses are i % 6, that is 0 to 5, so the bounds -1 and 99 leave out none of
        // them.
        q->setParameter(QStringLiteral("StatusLow"), -1);
        q->setParameter(QStringLiteral("StatusHigh"), 99);
        return q->OpenRecordset();
    };
    QTextStream out(stdout);
    auto report = [&](const char* what, double ms) { out << QString::asprintf("%-58s %9.2f ms\n", what, ms); };

    // The yardstick: the bare keys of the same rows straight from SQLite, and the first 50 of them.
    const double bare = best(5, [&] {
        // Opening the connection and preparing the statement are part of each timed run.
        sqlite3* raw = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "SELECT ID FROM tblLinkList WHERE SiteName=? ORDER BY ID", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, "Big", -1, SQLITE_STATIC);
        long n = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            ++n;
        sqlite3_finalize(st);
        sqlite3_close(raw);
        // A yardstick that read fewer rows would make every ratio to it meaningless, so a wrong
        // count ends the run.
        if (n != 100000)
            qFatal("bare select saw %ld rows", n);
    });
    report("bare SELECT ID ... WHERE SiteName=? ORDER BY ID, all keys", bare);
    const double viewFirst50 = best(5, [&] {
        // The rows hold Big, so this name differs from them in case, while the bare select binds
        // the stored spelling.
        RecordsetPtr v = open(QStringLiteral("big"));
        for (int r = 0; r < 50 && !v->Eof(); ++r, v->MoveNext())
            for (int f = 0; f < v->FieldCount(); ++f)
                (void)v->Fields(f).Value();
    });
    report("open qryLinkList and read the first 50 rows", viewFirst50);
    out << QString::asprintf("  ratio to the bare select: %.2f (goal: at most 3)\n", viewFirst50 / bare);
    {
        malloc_trim(0);
        const size_t before = mallinfo2().uordblks;
        // No other recordset is open here, and this one goes at the end of the block, before the
        // next timings.
        RecordsetPtr held = open(QStringLiteral("big"));
        const size_t after = mallinfo2().uordblks;
        out << QString::asprintf("  heap held by the open view: %.1f bytes a row (goal: under 32)\n",
                                 double(after - before) / held->RecordCount());
    }

    // Kept outside the timed function: the recordset of the last run serves the steps below.
    RecordsetPtr view;
    report("open qryLinkList, 100,000 links of the site", best(5, [&] { view = open(QStringLiteral("big")); }));
    out << "  rows in view: " << view->RecordCount() << "\n";
    report("MoveLast, MoveFirst and RecordCount", best(5, [&] {
               view->MoveLast();
               view->MoveFirst();
               (void)view->RecordCount();
           }));
    report("read one screen: 40 rows, every field", best(5, [&] {
               view->MoveFirst();
               for (int r = 0; r < 40 && !view->Eof(); ++r, view->MoveNext())
                   for (int f = 0; f < view->FieldCount(); ++f)
                       (void)view->Fields(f).Value();
           }));
    QVector<QByteArray> marks;
    for (int i = 0; i < 1000; ++i) {
        // Steps of 97 rows spread the marks over the view, from row 0 to row 999 * 97 = 96,903.
        // They are gathered before the clock starts.
        view->setAbsolutePosition((i * 97) % view->RecordCount());
        marks << view->Bookmark();
    }
    report("1,000 bookmark jumps, reading the title", best(5, [&] {
               for (const QByteArray& b : marks) {
                   view->setBookmark(b);
                   (void)view->Value(QStringLiteral("Title"));
               }
           }));
    report("FindFirst \"ID = 99999\" from the last row", best(5, [&] {
               // Each run starts from the last row again, not from the row the run before it
               // found.
               view->MoveLast();
               view->FindFirst(QStringLiteral("ID = 99999"));
           }));
    report("FindFirst \"Title = ...\" (text, no index)", best(5, [&] {
               // Among the seeded links of Big only i = 36584 matches: 36584 * 7919 = 289,708,696,
               // which leaves 5 when divided by 100003. The stored title begins with a capital P.
               view->FindFirst(QStringLiteral("Title = \"partner site 5\""));
           }));
    RecordsetPtr sorted;
    report("Clone, Sort \"Title Asc\", OpenRecordset", best(3, [&] {
               // The sort is set on a clone, so view keeps its own order for the later steps.
               RecordsetPtr c = view->Clone();
               c->setSort(QStringLiteral("Title Asc"));
               sorted = c->OpenRecordset();
           }));
    report("Clone, Sort \"Category Desc\", OpenRecordset", best(3, [&] {
               // CategoryID has just four values over the 100,000 rows, so this sort meets long
               // runs of equal keys, where the titles above were all different.
               RecordsetPtr c = view->Clone();
               c->setSort(QStringLiteral("Category Desc"));
               (void)c->OpenRecordset();
           }));
    report("Requery of the sorted view", best(3, [&] { sorted->Requery(); }));
    report("open qryLinkList, 1,000 links of another site", best(5, [&] { (void)open(QStringLiteral("Small")); }));
    RecordsetPtr mail;
    report("open qrySendEmail (10,100 queued of 101,000)",
           best(5, [&] { mail = db->OpenRecordset(QStringLiteral("qrySendEmail")); }));
    out << "  rows in mail queue: " << mail->RecordCount() << "\n";
    report("edit and update one row through the view", best(5, [&] {
               // The one timed step that writes to the database. It comes last, so it cannot
               // affect the figures above, and each run stores the same value.
               view->MoveFirst();
               view->Edit();
               view->setValue(QStringLiteral("Status"), 2);
               view->Update();
           }));
    return 0;
}
