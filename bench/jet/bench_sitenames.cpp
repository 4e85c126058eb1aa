// Opening a site of 100 links beside many others, by a name in ASCII and by names with accented
// Latin, Cyrillic and Greek letters, half of each site's links stored with its name in capitals.
//   bench_sitenames make FILE OTHERS        a copy of the shipped database with OTHERS other links
//   bench_sitenames open FILE NAME [ROUNDS] opens the site NAME (ascii, latin, cyrillic, greek)
//                                           ROUNDS times (200 when not given)
// Each opening is the main window's: the site's link view (qryLinkList) with every link read, and
// the site's categories (qryCategories). It prints the median and the least time of one opening,
// and the median of the processor time the opening took (the thread's own: on a loaded machine
// the wall time of so short a task is mostly the time it waited for a processor), and fails when
// a view does not list the site's 100 links or 12 categories.
#include "platform/jet/Jet.h"
#include "platform/jet/JetText.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sqlite3.h>
#include <vector>

namespace {

struct Site
{
    const char* key;
    const char* name;
};
const Site kSites[] = {
    {"ascii", "Northwind Links"},
    {"latin", "Café Müller"},
    {"cyrillic", "Москва Линки"},
    {"greek", "Αθήνα Οδός"},
};
// The sites of the other links: ASCII names, names that only look like the measured ones, and
// names in the same scripts.
const char* const kOthers[] = {
    "Site 0", "Site 1", "Site 2", "Site 3", "Site 4", "Site 5", "Site 6", "Site 7", "Site 8", "Site 9",
    "Cafe Muller", "Moskva Linki", "Athina Odos", "Zürich Partner", "Санкт-Петербург Ссылки",
    "Θεσσαλονίκη Δρόμος", "Kraków Linki", "Ελλάδα Σύνδεσμοι", "Новосибирск Каталог", "Ølstue Bøger",
};
constexpr int kSiteLinks = 100;
constexpr int kCategories = 12;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

QString literal(const QString& text)
{
    QString t = text;
    return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

int make(const QString& file, int others)
{
    QFile::remove(file);
    if (!QFile::copy(QStringLiteral(HV_PROGRAM_DIR "/Data/Harbdat.mdb"), file))
        qFatal("cannot copy the shipped database to %s", qPrintable(file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    // The links of the measured sites spread evenly through the table, every other one with the
    // site's name in capitals; the other links go round the other sites.
    const int sites = int(std::size(kSites));
    const int total = others + sites * kSiteLinks;
    const int step = total / (sites * kSiteLinks);
    QStringList forms, otherNames, inserts;
    for (const Site& s : kSites) {
        const QString name = QString::fromUtf8(s.name);
        const QString upper = name.toUpper();
        if (jetCompareText(name, upper) != 0 || name == upper)
            qFatal("%s: its capitals are not another case of it", s.name);
        forms << literal(name) << literal(upper);
        inserts << QStringLiteral("INSERT INTO tblSites (SiteID, SiteName) VALUES (%1, %1);").arg(literal(name));
        for (int c = 0; c < kCategories; ++c)
            inserts << QStringLiteral("INSERT INTO tblCategory (SiteID, Category) VALUES (%1, 'Category %2');")
                           .arg(literal(c % 2 ? upper : name))
                           .arg(c);
    }
    for (const char* o : kOthers)
        otherNames << literal(QString::fromUtf8(o));
    // Row i is the measured sites' link k = i / step when i is a multiple of step (while there
    // are links of theirs left): site k % 4, in capitals when (k / 4) is odd.
    const QString sql =
        QStringLiteral(
            "BEGIN; %1 "
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %2 - 1), "
            "f(k, form) AS (VALUES %3), o(k, name) AS (VALUES %4) "
            "INSERT INTO tblLinkList (SiteName, Title, Description, HomePage, LinkPage, Email, Status, TestQueue) "
            "SELECT CASE WHEN i % %5 = 0 AND i / %5 < %6 "
            "THEN (SELECT form FROM f WHERE k = ((i / %5) % %7) * 2 + ((i / %5) / %7) % 2) "
            "ELSE (SELECT name FROM o WHERE k = i % %8) END, "
            "'Partner site ' || ((i * 7919) % 100003), "
            "substr('A site about gardens, travel, music and photography, with reviews, guides and a "
            "weekly letter from its editors; partners are listed by topic and by country of origin.', 1, 60 + i % 80), "
            "'http://partner' || i || '.example.com/', 'http://partner' || i || '.example.com/links.html', "
            "'webmaster@partner' || i || '.example.com', i % 6, 0 FROM n; COMMIT;")
            .arg(inserts.join(QLatin1Char(' ')))
            .arg(total)
            .arg([&] {
                QStringList v;
                for (int k = 0; k < forms.size(); ++k)
                    v << QStringLiteral("(%1, %2)").arg(k).arg(forms[k]);
                return v.join(QStringLiteral(", "));
            }())
            .arg([&] {
                QStringList v;
                for (int k = 0; k < otherNames.size(); ++k)
                    v << QStringLiteral("(%1, %2)").arg(k).arg(otherNames[k]);
                return v.join(QStringLiteral(", "));
            }())
            .arg(step)
            .arg(sites * kSiteLinks)
            .arg(sites)
            .arg(otherNames.size());
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK)
        qFatal("cannot open %s", qPrintable(file));
    char* err = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK)
        qFatal("make: %s", err);
    sqlite3_close(db);
    return 0;
}

int open(const QString& file, const QString& key, int rounds)
{
    QString name;
    for (const Site& s : kSites)
        if (key == QLatin1String(s.key))
            name = QString::fromUtf8(s.name);
    if (name.isEmpty())
        qFatal("no site %s (ascii, latin, cyrillic, greek)", qPrintable(key));
    DatabasePtr db = OpenDatabase(file);
    db->UseWriteAheadLog();   // as the program opens its file
    std::vector<double> times, cpu;
    for (int round = 0; round < rounds; ++round) {
        const double cpuStart = threadCpuMs();
        QElapsedTimer t;
        t.start();
        QueryDefPtr links = db->QueryDefs(QStringLiteral("qryLinkList"));
        links->setParameter(QStringLiteral("Site"), name);
        links->setParameter(QStringLiteral("StatusLow"), -1);
        links->setParameter(QStringLiteral("StatusHigh"), 99);
        RecordsetPtr rs = links->OpenRecordset(dbOpenDynaset);
        int listed = 0;
        for (; !rs->Eof(); rs->MoveNext()) {
            if (rs->Value(QStringLiteral("Title")).toString().isEmpty())
                qFatal("a link without its title");
            ++listed;
        }
        QueryDefPtr categories = db->QueryDefs(QStringLiteral("qryCategories"));
        categories->setParameter(QStringLiteral("Site"), name);
        RecordsetPtr cs = categories->OpenRecordset(dbOpenDynaset);
        int categoryCount = 0;
        for (; !cs->Eof(); cs->MoveNext())
            categoryCount += cs->Value(QStringLiteral("Category")).toString().isEmpty() ? 0 : 1;
        times.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(threadCpuMs() - cpuStart);
        if (listed != kSiteLinks || categoryCount != kCategories)
            qFatal("%s lists %d links and %d categories", qPrintable(name), listed, categoryCount);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());
    QTextStream(stdout) << key << " links " << kSiteLinks << " median_ms " << times[times.size() / 2] << " min_ms "
                        << times.front() << " cpu_median_ms " << cpu[cpu.size() / 2] << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("make"))
        return make(args[2], args[3].toInt());
    if (args.size() >= 4 && args[1] == QLatin1String("open"))
        return open(args[2], args[3], args.size() >= 5 ? std::max(1, args[4].toInt()) : 200);
    std::fprintf(stderr, "usage: bench_sitenames make FILE OTHERS | open FILE NAME [ROUNDS]\n");
    return 2;
}
