// make_scale_db: a copy of the shipped database with one large site beside a small one, for the
// benchmarks at scale.
//   make_scale_db OUT.mdb LINKS [SMALL]
// OUT.mdb gets the sites "Big" (LINKS links) and "Small" (SMALL links, 100 when not given). The
// small site's links are spread evenly among the large site's, as links added over the years to
// two sites would be, so that nothing finds them by their place in the table. Fields have the
// lengths real entries have: titles, addresses, e-mail, descriptions, comments, category, the date
// of the last successful test and the export stamp in the forms the program stores them. The
// same arguments always give the same rows. The file is written through a work copy beside it
// and left with a rollback journal, as the shipped file is.
#include "platform/jet/Database.h"
#include "platform/jet/JetText.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <cstdint>
#include <sqlite3.h>
#include <stdexcept>

namespace {

const char* const kWords[] = {
    "garden", "travel", "music", "photo", "design", "health", "recipe", "family", "sports", "finance",
    "review", "online", "studio", "world", "market", "guide", "club", "kitchen", "home", "software",
    "vintage", "outdoor", "fitness", "craft", "books", "coffee", "wedding", "pet", "auto", "local",
    "Zürich", "Ärzte", "café", "Øresund", "naïve", "Ångström", "résumé", "señor", "Ölmühle", "élan",
};
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));
const char* const kFirst[] = {"Anna", "Ben", "Carla", "David", "Eva", "Frank", "Greta", "Hugo", "Ines", "Jonas",
                              "Kim", "Lena", "Marco", "Nora", "Oskar", "Paula", "Quinn", "Rosa", "Sven", "Tanja"};
const char* const kLast[] = {"Anderson", "Becker", "Costa", "Dubois", "Engel", "Fischer", "García", "Hansen",
                             "Ivanova", "Jansen", "Keller", "Larsen", "Müller", "Nowak", "Olsen", "Petersen"};
const char* const kTlds[] = {".com", ".net", ".org", ".de", ".co.uk", ".info"};

// A small fixed generator, so that the rows are the same on every machine and every run.
struct Rng
{
    std::uint64_t s;
    std::uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return std::uint32_t(s >> 11);
    }
    int below(int n) { return int(next() % std::uint32_t(n)); }
};

QString words(Rng& r, int count, bool capital)
{
    QString out;
    for (int i = 0; i < count; ++i) {
        QString w = QString::fromUtf8(kWords[r.below(kWordCount)]);
        if (capital || i == 0)
            w[0] = w[0].toUpper();
        if (i) out += QLatin1Char(' ');
        out += w;
    }
    return out;
}

// Words up to about `length` characters, for descriptions and comments.
QString prose(Rng& r, int length)
{
    QString out = words(r, 1, false);
    while (out.size() < length - 10)
        out += QLatin1Char(' ') + QString::fromUtf8(kWords[r.below(kWordCount)]);
    return out + QLatin1Char('.');
}

void check(sqlite3* db, int rc, const char* what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void exec(sqlite3* db, const char* sql)
{
    check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql);
}

struct Insert
{
    sqlite3* db;
    sqlite3_stmt* st = nullptr;
    Insert(sqlite3* d, const char* sql) : db(d) { check(db, sqlite3_prepare_v2(db, sql, -1, &st, nullptr), sql); }
    ~Insert() { sqlite3_finalize(st); }
    void text(int i, const QString& v)
    {
        const QByteArray b = v.toUtf8();
        sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    void integer(int i, qint64 v) { sqlite3_bind_int64(st, i, v); }
    void null(int i) { sqlite3_bind_null(st, i); }
    void run()
    {
        check(db, sqlite3_step(st), "insert");
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
};

constexpr int kCategories = 12;

void addSite(sqlite3* db, const char* id, int number)
{
    Insert s(db, "INSERT INTO tblSites (SiteID, SiteName, SiteDescription, HomePage, LinkPage, ImageFile, FullName, "
                 "Email, Sender, SignatureBlock, HostName, LinkHTML, GraphicHTML, SpecialText, EMessage1, EMessage2, "
                 "EMessage3, EMessage4, EMessage5, EMessage6) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'Site Owner', ?7, 'Site Owner', ?8, '127.0.0.1', ?9, ?10, ?11, "
                 "1, 2, 3, 4, 5, 6)");
    const QString host = QStringLiteral("www.mysite%1.example").arg(number);
    s.text(1, QString::fromLatin1(id));
    s.text(2, QStringLiteral("My Site %1 - links and resources").arg(number));
    s.text(3, QStringLiteral("Everything about gardens, travel and music, collected and reviewed since 2004."));
    s.text(4, QStringLiteral("http://%1/").arg(host));
    s.text(5, QStringLiteral("http://%1/links/index.html").arg(host));
    s.text(6, QStringLiteral("http://%1/images/banner468x60.gif").arg(host));
    s.text(7, QStringLiteral("webmaster@mysite%1.example").arg(number));
    s.text(8, QStringLiteral("Best regards,\r\nSite Owner\r\nhttp://%1/").arg(host));
    s.text(9, QStringLiteral("<a href=\"http://%1/\">My Site %2</a>").arg(host).arg(number));
    s.text(10, QStringLiteral("<a href=\"http://%1/\"><img src=\"http://%1/images/banner468x60.gif\"></a>").arg(host));
    s.text(11, QStringLiteral("Please place the link on a page reachable from your home page."));
    s.run();
    Insert c(db, "INSERT INTO tblCategory (SiteID, Category) VALUES (?1, ?2)");
    Rng r{0x9E3779B97F4A7C15ull + std::uint64_t(number)};
    for (int i = 0; i < kCategories; ++i) {
        c.text(1, QString::fromLatin1(id));
        c.text(2, words(r, 2, true));
        c.run();
    }
}

void addLinks(sqlite3* db, int big, int small)
{
    // The category IDs of each site, in the order they were added.
    auto categoryIds = [&](const char* site) {
        QVector<qint64> ids;
        sqlite3_stmt* st = nullptr;
        check(db, sqlite3_prepare_v2(db, "SELECT ID FROM tblCategory WHERE SiteID = ?1 ORDER BY ID", -1, &st, nullptr),
              "categories");
        sqlite3_bind_text(st, 1, site, -1, SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW)
            ids << sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return ids;
    };
    const QVector<qint64> bigCats = categoryIds("Big"), smallCats = categoryIds("Small");

    Insert in(db, "INSERT INTO tblLinkList (SiteName, Title, Description, HomePage, LinkPage, ImageFile, IPAddress, "
                  "FullName, Email, Comments, CategoryID, Message, Status, EmailQueue, TestQueue, Results, Offers, "
                  "LastSuccessfulTest, Exported, TemplateID) "
                  "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, 0, 0, ?14, ?15, ?16, ?17, NULL)");
    Rng r{0x2545F4914F6CDD1Dull};
    const QDateTime base(QDate(2026, 1, 1), QTime(0, 0));
    const qint64 total = qint64(big) + small;
    qint64 smallDone = 0;
    for (qint64 i = 0; i < total; ++i) {
        // Small's k-th link goes where k/small of the table has been written.
        const bool isSmall = smallDone < small && (i + 1) * small >= (smallDone + 1) * total;
        if (isSmall) ++smallDone;
        const QString tld = QString::fromLatin1(kTlds[r.below(6)]);
        const QString domain = QString::fromUtf8(kWords[r.below(30)]) + QString::fromUtf8(kWords[r.below(30)])
                               + QString::number(i) + tld;
        const QString first = QString::fromUtf8(kFirst[r.below(20)]);
        const QString last = QString::fromUtf8(kLast[r.below(16)]);
        in.text(1, QString::fromLatin1(isSmall ? "Small" : "Big"));
        in.text(2, words(r, 2 + r.below(5), true));                                        // 10-60 characters
        in.text(3, prose(r, 60 + r.below(180)));                                           // up to 250
        in.text(4, QStringLiteral("http://www.%1/").arg(domain));
        in.text(5, QStringLiteral("http://www.%1/%2/links%3.html").arg(domain, QString::fromUtf8(kWords[r.below(20)]))
                       .arg(r.below(9) + 1));
        if (r.below(3) == 0)
            in.text(6, QStringLiteral("http://www.%1/images/banner%2.gif").arg(domain).arg(r.below(100)));
        in.text(7, QStringLiteral("192.0.%1.%2").arg(r.below(256)).arg(r.below(254) + 1));
        in.text(8, first + QLatin1Char(' ') + last);
        in.text(9, QStringLiteral("%1.%2@%3").arg(first.toLower(), QString::fromUtf8(kWords[r.below(20)]), domain));
        if (r.below(2) == 0)
            in.text(10, prose(r, 20 + r.below(200)) + QStringLiteral("\r\n") + prose(r, 20 + r.below(200)));
        const QVector<qint64>& cats = isSmall ? smallCats : bigCats;
        if (r.below(10) != 0)
            in.integer(11, cats[r.below(int(cats.size()))]);
        in.integer(12, 1 + r.below(6));
        in.integer(13, r.below(4));
        in.integer(14, r.below(400));
        in.integer(15, r.below(3));
        if (r.below(4) != 0)
            in.text(16, storeJetDate(base.addSecs(qint64(r.below(300 * 24)) * 3600 + r.below(3600))));
        if (r.below(5) == 0)
            in.text(17, base.date().addDays(r.below(300)).toString(QStringLiteral("MM/dd/yyyy")));
        in.run();
    }
}

void build(const QString& out, int big, int small)
{
    const QString work = out + QStringLiteral(".new");
    QFile::remove(work);
    if (!QFile::copy(QStringLiteral(HV_PROGRAM_DIR "/Data/Harbdat.mdb"), work))
        throw std::runtime_error("cannot copy the shipped database (build the target shipped_databases)");
    QFile(work).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(work.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open the work copy");
    }
    try {
        // The file's indexes may order text as the program does: its comparison must be there.
        registerJetFunctions(db);
        exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; PRAGMA cache_size = -262144; BEGIN;");
        addSite(db, "Big", 1);
        addSite(db, "Small", 2);
        addLinks(db, big, small);
        exec(db, "COMMIT; PRAGMA journal_mode = DELETE;");
    } catch (...) {
        sqlite3_close(db);
        QFile::remove(work);
        throw;
    }
    sqlite3_close(db);
    QFile::remove(out);
    ReplaceDatabaseFile(work, out);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool okBig = false, okSmall = true;
    const int big = args.size() >= 3 ? args[2].toInt(&okBig) : 0;
    const int small = args.size() >= 4 ? args[3].toInt(&okSmall) : 100;
    if (args.size() < 3 || args.size() > 4 || !okBig || !okSmall || big < 0 || small < 0) {
        QTextStream(stderr) << "usage: make_scale_db OUT.mdb LINKS [SMALL]\n"
                               "  a copy of the shipped database with the site \"Big\" of LINKS links\n"
                               "  beside the site \"Small\" of SMALL links (100 when not given)\n";
        return 2;
    }
    try {
        build(QFileInfo(args[1]).absoluteFilePath(), big, small);
    } catch (const std::exception& e) {   // the engine's errors too: their text is the description
        QTextStream(stderr) << "make_scale_db: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
