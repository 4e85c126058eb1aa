// The main window's test runs against a local web server: the busy state while a run works, the
// kept run object used again, and a stopped run followed by a full one.
#include "../linktest/LinkTestServers.h"
#include "Seed.h"
#include "TestEnv.h"
#include "mainwindow/frmMain.h"

#include "core/clsStatusLog.h"
#include "core/globals.h"
#include "core/modHarbinvale.h"
#include "platform/jet/Database.h"
#include "platform/shell/SettingsStore.h"
#include "platform/ui/MsgBox.h"

#include <QAction>
#include <QTableView>
#include <QTimer>
#include <QtTest>

class TestMainRuns : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    PageServer web;
    frmMain* w = nullptr;

    // What the window looked like while the run worked, seen between its waits.
    struct Seen
    {
        bool busy = false;
        bool idleDuringRun = false;
    };

    void runTest(Seen& seen, const std::function<void()>& whileBusy = {})
    {
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!StatusLogText(w->txtResults).contains("BEGIN LINK TEST SESSION"))
                return;
            const bool busy = !w->TopRightPane->isEnabled() && !w->ServicesMenuElement[2]->isEnabled()
                && w->LogoTimer->isActive() && w->gridLinkList->selectionMode() == QAbstractItemView::SingleSelection;
            if (busy) {
                seen.busy = true;
                if (whileBusy)
                    whileBusy();
            } else if (w->TopRightPane->isEnabled()) {
                seen.idleDuringRun = true;
            }
        });
        probe.start(1);
        w->ServicesMenuElement_Click(2);
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        QVERIFY(web.start());
        web.writePage("partner/full.html", "<html><body><a href='http://www.mysite.test/'>me</a></body></html>");
        web.writePage("mine/full.html", "<html><body><a href='http://www.partner.test/'>p</a></body></html>");
        QVERIFY(env->installShippedDatabases());
        {
            DatabasePtr db = OpenDatabase(env->dataDir() + "/Harbdat.mdb");
            db->Execute("INSERT INTO tblSites (SiteID, HomePage, LinkPage, TestForMyLinkAtRecipSite, TestForRecipLinkAtMySite) "
                        "VALUES ('MySite', 'http://www.mysite.test', " + Seed::q(web.url("mine/full.html")) + ", True, True)");
            for (const char* title : {"One", "Two"})
                db->Execute(QString("INSERT INTO tblLinkList (SiteName, Title, HomePage, LinkPage, Status, TestQueue) VALUES "
                                    "('MySite', '%1', 'http://www.partner.test', %2, 1, True)")
                                .arg(title, Seed::q(web.url("partner/full.html"))));
            db->Close();
        }
        env->clearSettings();
        for (const auto& kv : QList<QPair<QString, QString>>{{"LastEntry", "1/1/2024"}, {"ShowTips", "No"}, {"AutoBackup", "No"},
                                                             {"Site", "MySite"}, {"ClearResultsLog", "No"}})
            SaveSetting(kProductName, "General", kv.first, kv.second);
        MsgBoxScript::begin();
        LoadProgramSettings();
        w = frmMain::load();
    }

    void cleanupTestCase()
    {
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void stoppedRunThenFullRuns()
    {
        // Stop pressed while the first link is worked on ends the session early.
        Seen first;
        runTest(first, [this] {
            if (!gStopRequested)
                w->BigToolBar_ButtonClick(6);
        });
        QVERIFY(first.busy);
        QVERIFY(!first.idleDuringRun);
        QVERIFY(StatusLogText(w->txtResults).contains("Stop button was pressed.  Process aborted."));
        QVERIFY(w->TopRightPane->isEnabled());
        QVERIFY(!w->BigToolBarButtons[6]->isEnabled());
        QVERIFY(w->BigToolBarButtons[4]->isEnabled());

        // The next run starts with the stop request cleared and tests every queued link, with the
        // run object kept from the first run; so does the one after it.
        for (int run = 0; run < 2; ++run) {
            gDB->Execute("UPDATE tblLinkList SET TestQueue = True");
            SetStatusLogText(w->txtResults, QString());
            const int before = web.requestCount();
            Seen seen;
            runTest(seen);
            QVERIFY(seen.busy);
            const QString log = StatusLogText(w->txtResults);
            QVERIFY2(log.contains("END LINK TEST SESSION - "), qPrintable(log));
            QVERIFY(!log.contains("Process aborted"));
            QCOMPARE(web.requestCount() - before, 4);   // each link's page and the site's own page, twice
            RecordsetPtr rs = gDB->OpenRecordset("SELECT ID FROM tblLinkList WHERE TestQueue = True");
            QCOMPARE(rs->RecordCount(), 0L);
        }
        QCOMPARE(MsgBoxScript::count(), 0);
    }
};

QTEST_MAIN(TestMainRuns)
#include "tst_mainruns.moc"
