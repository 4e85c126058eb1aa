// A link test run of 200 partner pages of about 50 KB served on 127.0.0.1, through the run object
// clsHTTP writing into a shown results box, against a bare loop of libcurl (a new connection per
// page) and the program's page parser over the same pages in the same run.
#include "../common/BareFetch.h"
#include "core/MainWindowInterface.h"
#include "core/clsDAO.h"
#include "core/clsStatusLog.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "linktest/clsHTTP.h"
#include "platform/controls/PageLinks.h"
#include "platform/jet/Jet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// Both timed loops fetch pages 0 to 199, and the printed rates divide by this same count.
constexpr int kLinks = 200;

// The main window as the run sees it: only the calls a run makes.
class RunHost : public QWidget, public IMainWindow
{
public:
    QWidget* widget() override { return this; }
    // The run gets a null recordset here, and the grid calls below do nothing, so the measured
    // time holds no grid work.
    std::shared_ptr<Recordset> LinkList() override { return {}; }
    void RefreshLinkGrid() override {}
    void ReBindLinkGrid() override {}
    void HighLightLink(const QString&, qint32) override {}
    void SelectSite(const QString&) override {}
    void SetShowTipsChecked(bool) override {}
    void SiteReport(const QString&, const QString&) override {}
};

// Needs gDB open and a root ending in a slash: each LinkPage is the root, the index and ".html",
// the same address the bare loop builds later.
void seed(const QString& root)
{
    RecordsetPtr site = gDB->OpenRecordset(QStringLiteral("tblSites"));
    site->AddNew();
    site->setValue(QStringLiteral("SiteID"), QStringLiteral("MySite"));
    site->setValue(QStringLiteral("HomePage"), QStringLiteral("http://www.mysite.example/"));
    site->setValue(QStringLiteral("ImageFile"), QStringLiteral("mybanner.gif"));
    site->Update();
    RecordsetPtr rs = gDB->OpenRecordset(QStringLiteral("tblLinkList"));
    for (int i = 0; i < kLinks; ++i) {
        rs->AddNew();
        rs->setValue(QStringLiteral("SiteName"), QStringLiteral("MySite"));
        // The number is padded to three digits ("Partner 007"), so text order matches numeric
        // order for these 200 rows.
        rs->setValue(QStringLiteral("Title"), QStringLiteral("Partner %1").arg(i, 3, 10, QLatin1Char('0')));
        rs->setValue(QStringLiteral("HomePage"), QStringLiteral("http://partner%1.example/").arg(i));
        rs->setValue(QStringLiteral("LinkPage"), root + QString::number(i) + QStringLiteral(".html"));
        rs->setValue(QStringLiteral("ImageFile"), QStringLiteral("partner.gif"));
        rs->setValue(QStringLiteral("Status"), 2);
        rs->setValue(QStringLiteral("TestQueue"), true);
        rs->Update();
    }
}
}

int main(int argc, char* argv[])
{
    // The platform must be chosen before QApplication is constructed, since Qt loads its platform
    // plugin there. A display or an explicit choice is left alone.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // These folders are deleted when main returns, so the user's own data and settings stay out of
    // the run.
    QTemporaryDir home, config, www;
    qputenv("HARBINVALE_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    QDir(home.path()).mkpath(QStringLiteral("Data"));
    const QString db = home.path() + QStringLiteral("/Data/Harbdat.mdb");
    QFile::copy(QStringLiteral(HV_PROGRAM_DIR "/Data/Harbdat.mdb"), db);
    // QFile::copy carries the source's permissions over, so a read-only original would give a copy
    // that cannot be written.
    QFile(db).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    gDataPath = home.path() + QStringLiteral("/Data/");
    clsDAO dao;
    UpdateDatabaseSchema(dao);

    QProcess server;
    server.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(HV_SOURCE_DIR "/tests/controls/fixtures/httpserver.py"),
                                                     QStringLiteral(HV_SOURCE_DIR "/tests/controls/fixtures/www"), www.path()});
    // The port is known only from the server's first output line, so nothing can be seeded before
    // it arrives; the wait ends after 10 seconds.
    if (!server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "web server did not start\n");
        return 1;
    }
    const QString root = QStringLiteral("http://127.0.0.1:%1/bench/").arg(server.readLine().trimmed().toInt());
    seed(root);

    RunHost host;
    SetMainWindow(&host);
    QPlainTextEdit box;
    box.setReadOnly(true);
    box.setLineWrapMode(QPlainTextEdit::NoWrap);
    box.resize(640, 160);
    box.show();
    gCurrentSite = QStringLiteral("MySite");
    gSortColumn = 14;
    gShowURL = 0;
    gClearResultsLog = QStringLiteral("Yes");
    gPlaySoundComplete = QStringLiteral("No");
    gSiteTestMyLink = gSiteTestMyImage = gSiteTestRecipLink = gSiteTestRecipImage = true;

    QElapsedTimer clock;
    clock.start();
    {
        // The block ends before the clock is read, so the run's time includes building and
        // destroying the object.
        clsHTTP test;
        test.setStatusLog(&box);
        test.setParent(&host);
        test.CheckLinks();
    }
    const double run = clock.nsecsElapsed() / 1e9;
    // Counts separators plus one: two line breaks make three lines, and an empty log still counts
    // as one. It is done after the time is taken.
    const int lines = int(StatusLogText(&box).count(QStringLiteral("\r\n"))) + 1;

    clock.restart();
    qint64 links = 0;
    for (int i = 0; i < kLinks; ++i) {
        const QByteArray page = BareFetch((root + QString::number(i) + QStringLiteral(".html")).toUtf8());
        // The callback fires once per link or image and drops the text, so only the total is kept.
        ScanPageLinks(page.constData(), size_t(page.size()), [&](bool, std::string&&) { ++links; });
    }
    const double bare = clock.nsecsElapsed() / 1e9;
    server.kill();
    // Waiting lets the killed process end before its QProcess is destroyed.
    server.waitForFinished();
    // The global pointer is cleared while host, a local, still exists, and the database is closed
    // before its folder is removed.
    SetMainWindow(nullptr);
    gDB->Close();
    gDB.reset();

    std::printf("link test run of %d links (%d log lines)   %7.2f s  %6.1f pages/s\n", kLinks, lines, run, kLinks / run);
    std::printf("bare libcurl + page parser, same pages     %7.2f s  %6.1f pages/s (%lld links and images)\n", bare,
                kLinks / bare, links);
    // Above 1 the run is slower than the bare loop: 3.0 s against 2.0 s prints 1.50.
    std::printf("ratio run / bare loop                     %7.2f\n", run / bare);
    return 0;
}
