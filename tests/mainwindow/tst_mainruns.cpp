// The main window's runs against local servers: the busy state while a run works, the kept run
// object used again, a stopped run followed by a full one, the run guard over the other
// commands, and closing the window in the middle of each kind of run.
#include "MainParts.h"
#include "../linktest/LinkTestServers.h"
#include "ModalAnswers.h"
#include "Seed.h"
#include "TestEnv.h"
#include "jet/JetFixture.h"
#include "mainwindow/frmMain.h"

#include "core/clsStatusLog.h"
#include "core/globals.h"
#include "core/modHarbinvale.h"
#include "mail/frmPreview.h"
#include "platform/jet/Database.h"
#include "platform/shell/SettingsStore.h"
#include "platform/shell/Shell.h"
#include "platform/ui/MsgBox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTableView>
#include <QTreeWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

namespace {
// A mail server served by the test's own event loop, which the program's waits keep running.
// It takes every message it is given; onConnection runs as each connection arrives.
class MailDesk : public QObject
{
public:
    std::function<void(int)> onConnection;   // with the connection's number, from 1
    int accepted = 0;                        // messages taken since reset()

    bool start()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                serve(s);
        });
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    quint16 port() const { return m_server.serverPort(); }
    void reset()
    {
        m_connections = accepted = 0;
        onConnection = nullptr;
    }

private:
    void serve(QTcpSocket* s)
    {
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        s->write("220 desk ready\r\n");
        if (onConnection)
            onConnection(++m_connections);
        auto inData = std::make_shared<bool>(false);
        auto pending = std::make_shared<QByteArray>();
        connect(s, &QTcpSocket::readyRead, s, [this, s, inData, pending] {
            pending->append(s->readAll());
            for (qsizetype end; (end = pending->indexOf("\r\n")) >= 0;) {
                const QByteArray line = pending->left(end);
                pending->remove(0, end + 2);
                if (*inData) {
                    if (line == ".") {
                        *inData = false;
                        ++accepted;
                        s->write("250 Queued\r\n");
                    }
                } else if (line.toUpper().startsWith("DATA")) {
                    *inData = true;
                    s->write("354 Go on\r\n");
                } else if (line.toUpper().startsWith("QUIT")) {
                    s->write("221 Bye\r\n");
                    s->disconnectFromHost();
                } else {
                    s->write("250 OK\r\n");
                }
            }
        });
    }

    QTcpServer m_server;
    int m_connections = 0;
};

QWidget* previewWithMessage()
{
    if (!frmPreview::isLoaded())
        return nullptr;
    frmPreview* p = frmPreview::instance();
    return p->isVisible() && p->txtReply->text() == "0" ? p : nullptr;
}

// Every command of the window: whether the run guard holds it back, and whether it can be used
// while each kind of run works. A command the guard holds back is usable in no run.
struct GuardRow
{
    const char* what;
    const char* command;
    bool held;
    bool test, send, preview;
};
QList<GuardRow> guardTable()
{
    const auto held = [](const char* what, const char* command) { return GuardRow{what, command, true, false, false, false}; };
    const auto allowed = [](const char* what, const char* command, bool test = true, bool send = true, bool preview = true) {
        return GuardRow{what, command, false, test, send, preview};
    };
    return {
        // Another run, and import and export.
        held("Preview E-mail", "ServicesMenuElement_0"),
        held("Send E-mail", "ServicesMenuElement_1"),
        held("Test Links", "ServicesMenuElement_2"),
        held("Import Links", "ServicesMenuElement_4"),
        held("Export Links", "ServicesMenuElement_5"),
        held("toolbar Preview", "BigToolBar_1"),
        held("toolbar Send", "BigToolBar_2"),
        held("toolbar Test", "BigToolBar_4"),
        // The database closed or replaced.
        held("Backup/Restore", "ToolsMenuElement_2"),
        held("Repair Database", "ToolsMenuElement_3"),
        held("Compact Database", "ToolsMenuElement_4"),
        // Sites and links changed.
        held("Sites New", "SitesMenuElement_0"),
        held("Sites Edit", "SitesMenuElement_1"),
        held("Sites Copy", "SitesMenuElement_2"),
        held("Sites Rename", "SitesMenuElement_3"),
        held("Sites Delete", "SitesMenuElement_5"),
        held("New Site button", "SiteButtons_0"),
        held("Edit Site button", "SiteButtons_1"),
        held("Copy Site button", "SiteButtons_2"),
        held("Delete Site button", "SiteButtons_3"),
        held("Links New", "LinkMenuElement_0"),
        held("Links Edit", "LinkMenuElement_1"),
        held("Links Delete", "LinkMenuElement_2"),
        held("Set E-mail", "LinkMenuElement_6"),
        held("Set for Test", "LinkMenuElement_7"),
        held("Set Multiple Tests", "LinkMenuElement_8"),
        held("Change Status", "LinkMenuElement_9"),
        held("New Link button", "LinkButtons_0"),
        held("Edit Link button", "LinkButtons_1"),
        held("Delete Link button", "LinkButtons_2"),
        held("Set E-mail button", "LinkButtons_3"),
        held("Set for Test button", "LinkButtons_4"),
        held("Change Status button", "LinkButtons_5"),
        held("Set Multiple Tests button", "LinkButtons_6"),
        // What stays: Stop (a preview is ended in its own window), the results log, leaving,
        // reading and the windows that change neither. The link pane as a whole is off while
        // a test or send run works, its legend with it.
        allowed("Stop", "BigToolBar_6", true, true, false),
        allowed("toolbar Templates", "BigToolBar_8"),
        allowed("toolbar Options", "BigToolBar_9"),
        allowed("toolbar Help", "BigToolBar_11"),
        allowed("Save log", "ResultButtons_0"),
        allowed("Print log", "ResultButtons_1"),
        allowed("Clear log", "ResultButtons_2"),
        allowed("Site Report", "ServicesMenuElement_7"),
        allowed("Print Setup", "ServicesMenuElement_8"),
        allowed("Exit", "ServicesMenuElement_10"),
        allowed("Sites Cancel (hidden, off)", "SitesMenuElement_7", false, false, false),
        allowed("Links Select All", "LinkMenuElement_4"),
        allowed("Sort Links", "LinkMenuElement_11"),
        allowed("Customize Link List", "LinkMenuElement_13"),
        allowed("Links Cancel (hidden, off)", "LinkMenuElement_15", false, false, false),
        allowed("Legend button", "LinkButtons_7", false, false, true),
        allowed("E-mail Templates", "ToolsMenuElement_0"),
        allowed("Link Categories", "ToolsMenuElement_6"),
        allowed("Web Updates", "ToolsMenuElement_8"),
        allowed("Program Options", "ToolsMenuElement_10"),
        allowed("Help Contents", "HelpMenuElement_0"),
        allowed("Help Search", "HelpMenuElement_1"),
        allowed("How To Use Help", "HelpMenuElement_2"),
        allowed("Show Tips", "HelpMenuElement_4"),
        allowed("Harbinvale Online", "HelpMenuElement_6"),
        allowed("About", "HelpMenuElement_8"),
        allowed("Online Home Page", "HVXOnline_0"),
        allowed("Online Support", "HVXOnline_1"),
        allowed("Online Updates", "HVXOnline_2"),
        allowed("Small Icons", "ToolbarPopupMenuSub_0"),
        allowed("Medium Icons", "ToolbarPopupMenuSub_1"),
        allowed("Large Icons", "ToolbarPopupMenuSub_2"),
        allowed("Sort by Email Queue", "LinkMenuElementSub_0"),
        allowed("Sort by Test Queue", "LinkMenuElementSub_1"),
        allowed("Sort by Title", "LinkMenuElementSub_2"),
        allowed("Sort by Description", "LinkMenuElementSub_3"),
        allowed("Sort by Home Page", "LinkMenuElementSub_4"),
        allowed("Sort by Link Page", "LinkMenuElementSub_5"),
        allowed("Sort by Image File", "LinkMenuElementSub_6"),
        allowed("Sort by Webmaster", "LinkMenuElementSub_7"),
        allowed("Sort by E-mail Address", "LinkMenuElementSub_8"),
        allowed("Sort by Offers", "LinkMenuElementSub_9"),
        allowed("Sort by Status", "LinkMenuElementSub_10"),
        allowed("Sort by Results", "LinkMenuElementSub_11"),
        allowed("Sort by Category", "LinkMenuElementSub_12"),
        allowed("Natural Order", "LinkMenuElementSub_14"),
    };
}
}

class TestMainRuns : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    PageServer web;
    MailDesk desk;
    QPointer<frmMain> w;

    enum Kind { Test, Send, Preview };

    // The commands' states before, during and after one run of each kind.
    struct
    {
        QHash<QString, bool> before, during[3], after[3];
    } guardSeen;

    // What the window looked like while the run worked, seen between its waits.
    struct Seen
    {
        bool busy = false;
        bool idleDuringRun = false;
    };

    void open()
    {
        LoadProgramSettings();
        w = frmMain::load();
        QVERIFY(w);
    }

    // Starts a run from the File menu and calls during() at every pass of the event loop while
    // the run is under way (its session begun, or the preview showing a message); returns when
    // the run has returned. A probe on a clock could miss a moment: a link to a local server is
    // tested in well under a millisecond, between only a few passes.
    void run(Kind kind, const std::function<void()>& during)
    {
        SetStatusLogText(txtResults(w), QString());
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (!w)
                return;
            const QString log = StatusLogText(txtResults(w));
            const bool under = kind == Preview
                ? previewWithMessage() != nullptr
                : log.contains(kind == Test ? "BEGIN LINK TEST SESSION" : "BEGIN MAIL SESSION") && !log.contains("END ");
            if (under)
                during();
        });
        probe.start(0);
        w->ServicesMenuElement_Click(kind == Test ? frmMain::FileTestLinks : kind == Send ? frmMain::FileSendEmail : frmMain::FilePreviewEmail);
    }

    // The run's own way to end early: Stop, or the preview's Cancel once the message has been
    // up long enough for a click to count.
    void endEarly(Kind kind, QElapsedTimer& shown)
    {
        if (kind != Preview) {
            w->BigToolBar_ButtonClick(frmMain::ToolbarStop);
            return;
        }
        if (!shown.isValid())
            shown.start();
        else if (shown.elapsed() > QApplication::doubleClickInterval())
            QTest::mouseClick(frmPreview::instance()->Command1[3], Qt::LeftButton);
    }

    void runTest(Seen& seen, const std::function<void()>& whileBusy = {})
    {
        run(Test, [&] {
            const bool busy = !TopRightPane(w)->isEnabled() && !ServicesMenuElement(w, 2)->isEnabled()
                && LogoTimer(w)->isActive() && gridLinkList(w)->selectionMode() == QAbstractItemView::SingleSelection;
            if (busy) {
                seen.busy = true;
                if (whileBusy)
                    whileBusy();
            } else if (TopRightPane(w)->isEnabled()) {
                seen.idleDuringRun = true;
            }
        });
    }

    // Every command of the window by name (menu items, toolbar buttons and push buttons; no
    // separators), and whether it can be used now.
    // Dialogs the window owns (the column chooser, ...) have commands of their own.
    QHash<QString, bool> commands() const
    {
        const auto inDialog = [](const QObject* o) {
            for (o = o->parent(); o; o = o->parent())
                if (qobject_cast<const QDialog*>(o))
                    return true;
            return false;
        };
        QHash<QString, bool> out;
        for (QAction* a : w->findChildren<QAction*>())
            if (!a->objectName().isEmpty() && !a->isSeparator() && !inDialog(a))
                out[a->objectName()] = a->isEnabled();
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (!b->objectName().isEmpty() && !inDialog(b))
                out[b->objectName()] = b->isEnabled();
        return out;
    }
    QSet<QString> commandNames() const
    {
        const QList<QString> names = commands().keys();
        return QSet<QString>(names.begin(), names.end());
    }
    static QStringList sorted(const QSet<QString>& names)
    {
        QStringList out(names.begin(), names.end());
        out.sort();
        return out;
    }

    // The queues as every test here starts them: both test links queued with an old result,
    // both mail links queued for e-mail.
    void queueEverything()
    {
        gDB->Execute("UPDATE tblLinkList SET TestQueue = True, Results = 256, Status = 1 WHERE Title In ('One', 'Two')");
        gDB->Execute("UPDATE tblLinkList SET EmailQueue = 0 WHERE Title In ('One', 'Two')");
        gDB->Execute("UPDATE tblLinkList SET EmailQueue = 1 WHERE Title In ('Mail One', 'Mail Two')");
        desk.reset();
    }

    static QVariant stored(DatabasePtr& db, const QString& title, const QString& field)
    {
        RecordsetPtr rs = db->OpenRecordset("SELECT " + field + " FROM tblLinkList WHERE Title = " + Seed::q(title));
        return rs->Eof() ? QVariant() : rs->Value(field);
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        SetConnectedStateOverride(true);   // the servers are on this machine; the runs need no network
        QVERIFY(web.start());
        QVERIFY(desk.start());
        web.writePage("partner/full.html", "<html><body><a href='http://www.mysite.test/'>me</a></body></html>");
        web.writePage("mine/full.html", "<html><body><a href='http://www.partner.test/'>p</a></body></html>");
        QVERIFY(env->installShippedDatabases());
        {
            DatabasePtr db = OpenDatabase(env->dataDir() + "/Harbdat.mdb");
            db->Execute("INSERT INTO tblSites (SiteID, HomePage, LinkPage, TestForMyLinkAtRecipSite, TestForRecipLinkAtMySite, "
                        "Email, Sender, HostName, MailPort) VALUES ('MySite', 'http://www.mysite.test', "
                        + Seed::q(web.url("mine/full.html")) + ", True, True, 'desk@mysite.test', 'Link Desk', '127.0.0.1', "
                        + QString::number(desk.port()) + ")");
            for (const char* title : {"One", "Two"})
                db->Execute(QString("INSERT INTO tblLinkList (SiteName, Title, HomePage, LinkPage, Status, TestQueue) VALUES "
                                    "('MySite', '%1', 'http://www.partner.test', %2, 1, True)")
                                .arg(title, Seed::q(web.url("partner/full.html"))));
            db->Execute("INSERT INTO tblMailMessages (Type, Template, Subject, Body) VALUES (1, 'Offer', 'Links', 'Shall we swap?')");
            db->Execute("UPDATE tblSites SET EMessage1 = (SELECT Max(MessageID) FROM tblMailMessages)");
            for (const char* title : {"Mail One", "Mail Two"})
                db->Execute(QString("INSERT INTO tblLinkList (SiteName, Title, Email, Message, EmailQueue, Status) VALUES "
                                    "('MySite', '%1', 'someone@partner.test', 1, 1, 1)")
                                .arg(title));
            db->Close();
        }
        env->clearSettings();
        for (const auto& kv : QList<QPair<QString, QString>>{{"LastEntry", "1/1/2024"}, {"ShowTips", "No"}, {"AutoBackup", "No"},
                                                             {"Site", "MySite"}, {"ClearResultsLog", "No"}})
            SaveSetting(kProductName, "General", kv.first, kv.second);
        MsgBoxScript::begin();
    }

    void init()
    {
        if (!w)
            open();
        MsgBoxScript::begin();
        queueEverything();
    }

    void cleanupTestCase()
    {
        if (w)
            w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void stoppedRunThenFullRuns()
    {
        // Stop pressed while the first link is worked on ends the session early.
        Seen first;
        runTest(first, [this] {
            if (!gStopRequested)
                w->BigToolBar_ButtonClick(frmMain::ToolbarStop);
        });
        QVERIFY(first.busy);
        QVERIFY(!first.idleDuringRun);
        QVERIFY(StatusLogText(txtResults(w)).contains("Stop button was pressed.  Process aborted."));
        QVERIFY(TopRightPane(w)->isEnabled());
        QVERIFY(!BigToolBarButtons(w, 6)->isEnabled());
        QVERIFY(BigToolBarButtons(w, 4)->isEnabled());

        // The next run starts with the stop request cleared and tests every queued link, with the
        // run object kept from the first run; so does the one after it.
        for (int run = 0; run < 2; ++run) {
            gDB->Execute("UPDATE tblLinkList SET TestQueue = True WHERE Title In ('One', 'Two')");
            SetStatusLogText(txtResults(w), QString());
            const int before = web.requestCount();
            Seen seen;
            runTest(seen);
            QVERIFY(seen.busy);
            const QString log = StatusLogText(txtResults(w));
            QVERIFY2(log.contains("END LINK TEST SESSION - "), qPrintable(log));
            QVERIFY(!log.contains("Process aborted"));
            QCOMPARE(web.requestCount() - before, 4);   // each link's page and the site's own page, twice
            RecordsetPtr rs = gDB->OpenRecordset("SELECT ID FROM tblLinkList WHERE TestQueue = True");
            QCOMPARE(rs->RecordCount(), 0L);
            // As soon as the run has ended, a copy of the data file alone holds its results.
            QTemporaryDir copyDir;
            const QString copy = copyDir.filePath("Harbdat.mdb");
            QVERIFY(QFile::copy(gDataPath + "Harbdat.mdb", copy));
            DatabasePtr alone = OpenDatabase(copy, false, true);
            QCOMPARE(alone->OpenRecordset("SELECT ID FROM tblLinkList WHERE TestQueue = True")->RecordCount(), 0L);
            alone->Close();
        }
        QCOMPARE(MsgBoxScript::count(), 0);
    }

    // Before the run the warning window lists the queued link that has no link page; after "OK -
    // Continue with Test" that link fails, unfetched, each test its page would have had under the
    // site's rules, while the other link is fetched and tested as ever. With the rule for the
    // partner's page off nothing is listed and the link passes as before.
    void linkWithoutLinkPageFailsUnfetched_data()
    {
        QTest::addColumn<int>("rules");         // bits: my link, my image, recip link, recip image
        QTest::addColumn<QString>("myImage");   // the site's banner; empty: none
        QTest::addColumn<bool>("showURL");
        QTest::addColumn<int>("results");       // of the link without a link page
        QTest::addColumn<int>("requests");      // pages fetched for both links
        QTest::newRow("my link rule") << 0x8 << "mybanner.gif" << false << 4 << 1;
        QTest::newRow("my link and image rules") << 0xC << "mybanner.gif" << true << 12 << 1;
        QTest::newRow("image rule, no banner of mine") << 0xC << "" << false << 4 << 1;
        QTest::newRow("every rule, my page still fetched") << 0xF << "mybanner.gif" << true << 12 << 3;
        QTest::newRow("my link rule off") << 0x3 << "mybanner.gif" << false << 1 << 2;
        QTest::newRow("every rule off") << 0x0 << "mybanner.gif" << false << 1 << 0;
    }

    void linkWithoutLinkPageFailsUnfetched()
    {
        QFETCH(int, rules);
        QFETCH(QString, myImage);
        QFETCH(bool, showURL);
        QFETCH(int, results);
        QFETCH(int, requests);
        const bool warned = rules & 8;
        const QString file = gDataPath + "Harbdat.mdb";
        const auto raw = [&](const QString& title, const QString& field) {
            return rawValue(file, "SELECT " + field + " FROM tblLinkList WHERE Title = '" + title + "'");
        };
        const QString banner = web.url("partner/banner.html");
        web.writePage("partner/banner.html", "<html><body><a href='http://www.mysite.test/'>me</a><img src='/i/mybanner.gif'></body></html>");
        const auto on = [&](int bit) { return QString(rules & bit ? "True" : "False"); };
        gDB->Execute("UPDATE tblSites SET TestForMyLinkAtRecipSite = " + on(8) + ", TestForMyImageAtRecipSite = " + on(4)
                     + ", TestForRecipLinkAtMySite = " + on(2) + ", TestForRecipImageAtMySite = " + on(1)
                     + ", ImageFile = " + (myImage.isEmpty() ? QString("Null") : Seed::q(myImage)) + " WHERE SiteID = 'MySite'");
        gDB->Execute("UPDATE tblLinkList SET LinkPage = " + Seed::q(banner) + " WHERE Title = 'One'");
        gDB->Execute("UPDATE tblLinkList SET LinkPage = Null, Status = 2, LastSuccessfulTest = #1/2/2020 3:04:05 AM# "
                     "WHERE Title = 'Two'");
        const auto restore = qScopeGuard([this] {
            gDB->Execute("UPDATE tblSites SET TestForMyLinkAtRecipSite = True, TestForMyImageAtRecipSite = False, "
                         "TestForRecipLinkAtMySite = True, TestForRecipImageAtMySite = False, ImageFile = Null");
            gDB->Execute("UPDATE tblLinkList SET LinkPage = " + Seed::q(web.url("partner/full.html"))
                         + ", LastSuccessfulTest = Null WHERE Title In ('One', 'Two')");
            w->findChild<QCheckBox*>("chkShowURL")->setChecked(false);
            w->SelectSite("MySite");
        });
        w->SelectSite("MySite");   // the site's rules as the window holds them
        QCOMPARE(gSiteTestMyLink, warned);
        w->findChild<QCheckBox*>("chkShowURL")->setChecked(showURL);
        const QVariant lastTestOfTwo = raw("Two", "LastSuccessfulTest");
        QVERIFY(!lastTestOfTwo.isNull());
        const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
        const int before = web.requestCount();

        const auto seen = answerNextModal([](QWidget* m) {
            const auto* list = m->findChild<QListWidget*>("LinkList");
            QCOMPARE(list->count(), 1);
            QCOMPARE(list->item(0)->text(), QString("http://www.partner.test  (Two)"));
            m->findChild<QPushButton*>("Command1_0")->click();   // OK - Continue with Test
        });
        run(Test, [] {});

        QCOMPARE(seen->seen, warned);
        if (warned)
            QCOMPARE(seen->name, QString("frmCheckTestRules"));
        QCOMPARE(web.requestCount() - before, requests);
        // The link with a page: fetched, and passed.
        QCOMPARE(raw("One", "Results").toInt(), 1);
        QCOMPARE(raw("One", "Status").toInt(), 2);
        QCOMPARE(raw("One", "TestQueue").toInt(), 0);
        QVERIFY(!raw("One", "LastSuccessfulTest").isNull());
        // The link without: its result, the status rules of any result, and its last successful
        // test left alone unless it passed.
        QCOMPARE(raw("Two", "Results").toInt(), results);
        QCOMPARE(raw("Two", "Status").toInt(), results == 1 ? 2 : 3);
        QCOMPARE(raw("Two", "TestQueue").toInt(), 0);
        if (results == 1) {
            QVERIFY(raw("Two", "LastSuccessfulTest") != lastTestOfTwo);
            QVERIFY(gDB->OpenRecordset("SELECT LastSuccessfulTest FROM tblLinkList WHERE Title = 'Two'")
                        ->Value("LastSuccessfulTest").toDateTime() >= start);
        } else {
            QCOMPARE(raw("Two", "LastSuccessfulTest"), lastTestOfTwo);
        }
        const QStringList log = StatusLogText(txtResults(w)).split("\r\n");
        const QString notTested = QString("        Could not test %1: it has no link page address")
                                      .arg(showURL ? "http://www.partner.test" : "Two");
        QCOMPARE(log.filter("no link page address").size(), results == 1 ? 0 : 1);
        QCOMPARE(log.count(notTested), results == 1 ? 0 : 1);
        // Only One's page was searched for my link.
        QCOMPARE(log.filter(showURL ? " for a reference to http://www.mysite.test" : " for a reference to MySite").size(),
                 warned ? 1 : 0);
        if (warned) {
            const QString found = showURL ? "        Located link http://www.mysite.test at " + banner
                                          : QString("        Located a link to MySite on One");
            QCOMPARE(log.count(found), 1);
        }
        QCOMPARE(MsgBoxScript::count(), 0);
    }

    // The table above names every command of the window, and its held rows are exactly what the
    // guard holds back: a command added to the window, or taken out of the guard, fails here.
    void runGuardTableListsEveryCommand()
    {
        QSet<QString> inTable, heldInTable;
        for (const GuardRow& r : guardTable()) {
            QVERIFY2(!inTable.contains(r.command), r.command);
            inTable << r.command;
            if (r.held)
                heldInTable << r.command;
        }
        const QSet<QString> inWindow = commandNames();
        QCOMPARE(sorted(inWindow - inTable).join(", "), QString());   // commands of the window the table leaves out
        QCOMPARE(sorted(inTable - inWindow).join(", "), QString());   // rows naming no command of the window
        QSet<QString> guarded;
        for (QObject* command : w->RunGuardedCommands()) {
            QVERIFY(command);
            guarded << command->objectName();
        }
        QCOMPARE(sorted(guarded - heldInTable).join(", "), QString());   // held by the guard, listed as allowed
        QCOMPARE(sorted(heldInTable - guarded).join(", "), QString());   // listed as held, not in the guard
    }

    // What each kind of run leaves usable while it works; afterwards every command is as it was.
    void runGuardHoldsBackCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("usableInTest");
        QTest::addColumn<bool>("usableInSend");
        QTest::addColumn<bool>("usableInPreview");
        for (const GuardRow& r : guardTable())
            QTest::newRow(r.what) << QString::fromLatin1(r.command) << r.test << r.send << r.preview;
    }

    void runGuardHoldsBackCommands()
    {
        QFETCH(QString, command);
        QFETCH(bool, usableInTest);
        QFETCH(bool, usableInSend);
        QFETCH(bool, usableInPreview);
        // One run of each kind serves the whole table.
        if (guardSeen.before.isEmpty()) {
            guardSeen.before = commands();
            for (const Kind kind : {Test, Send, Preview}) {
                queueEverything();
                QElapsedTimer shown;
                run(kind, [&] {
                    if (guardSeen.during[kind].isEmpty())
                        guardSeen.during[kind] = commands();
                    endEarly(kind, shown);
                });
                guardSeen.after[kind] = commands();
            }
            QCOMPARE(MsgBoxScript::count(), 0);
        }
        QVERIFY2(guardSeen.before.contains(command), qPrintable(command));
        const bool usable[3] = {usableInTest, usableInSend, usableInPreview};
        for (const Kind kind : {Test, Send, Preview}) {
            QVERIFY2(!guardSeen.during[kind].isEmpty(), qPrintable(QString("run %1 never got under way").arg(kind)));
            QCOMPARE(guardSeen.during[kind].value(command), usable[kind]);
            QCOMPARE(guardSeen.after[kind].value(command), guardSeen.before.value(command));
        }
    }

    // The commands that broke a preview, asked for by key or code while it waits, are refused:
    // the previewed link stays, no test run mixes into the mail run, the database stays open.
    void previewRefusesWhatWouldBreakIt()
    {
        QElapsedTimer shown;
        bool asked = false;
        run(Preview, [&] {
            if (!asked) {
                asked = true;
                gridLinkList(w)->setFocus();
                w->LinkMenuElement_Click(frmMain::LinkDelete);    // Delete: the highlighted row is the previewed link
                w->ServicesMenuElement_Click(frmMain::FileTestLinks);  // Test Links
                w->ToolsMenuElement_Click(frmMain::ToolsCompact);     // Compact
                w->SitesMenuElement_Click(frmMain::SiteDelete);     // Delete the site
                w->HiddenImport();
            }
            endEarly(Preview, shown);
        });
        QVERIFY(asked);
        QCOMPARE(MsgBoxScript::count(), 0);
        const QString log = StatusLogText(txtResults(w));
        QVERIFY2(!log.contains("LINK TEST SESSION"), qPrintable(log));
        QVERIFY2(log.contains("You canceled the e-mail preview."), qPrintable(log));
        QVERIFY(gDB);
        RecordsetPtr rs = gDB->OpenRecordset("SELECT ID FROM tblLinkList WHERE Title = 'Mail One'");
        QCOMPARE(rs->RecordCount(), 1L);
        QCOMPARE(w->activeRun(), frmMain::Run::None);
    }

    // The preview belongs to the main window, which waits for its answer: it is kept above its
    // owner, and it has the keyboard when it opens.
    void previewBelongsToTheMainWindow()
    {
        QElapsedTimer shown;
        QElapsedTimer since;
        since.start();
        QWindow* owner = nullptr;
        bool active = false;
        run(Preview, [&] {
            frmPreview* p = frmPreview::instance();
            if (!owner && p->windowHandle())
                owner = p->windowHandle()->transientParent();
            active = active || QApplication::activeWindow() == p;
            // Activation may take a pass of the event loop; a preview never active still ends.
            if (active || since.elapsed() > 3000)
                endEarly(Preview, shown);
        });
        QVERIFY(owner);
        QCOMPARE(owner, w->windowHandle());
        QVERIFY(active);
        QVERIFY(frmPreview::instance()->windowFlags().testFlag(Qt::Tool));   // no task-bar entry of its own
    }

    // A site-name edit opened in the tree before a run ends unsaved as the run starts, and a
    // rename asked for during the run is refused: the run's site keeps its name throughout.
    void siteNameEditEndsWhenARunStarts()
    {
        w->SitesMenuElement_Click(frmMain::SiteRename);
        QLineEdit* editor = nullptr;
        QTRY_VERIFY((editor = SiteList(w)->viewport()->findChild<QLineEdit*>()) != nullptr);
        editor->setText("Renamed");
        const QPointer<QLineEdit> edit(editor);
        QElapsedTimer shown;
        bool editing = true;
        bool refused = false;
        run(Preview, [&] {
            if (!shown.isValid()) {
                editing = edit && edit->isVisible();
                // What the edit's commit would have asked for.
                refused = w->SiteList_AfterLabelEdit("Renamed");
            }
            endEarly(Preview, shown);
        });
        QVERIFY(!editing);
        QVERIFY(refused);
        QCOMPARE(gCurrentSite, QString("MySite"));
        QCOMPARE(SiteList(w)->topLevelItem(0)->text(0), QString("MySite"));
        const QString log = StatusLogText(txtResults(w));
        QVERIFY2(!log.contains("Renamed"), qPrintable(log));
        QCOMPARE(gDB->OpenRecordset("SELECT SiteID FROM tblSites WHERE SiteID = 'MySite'")->RecordCount(), 1L);
        QCOMPARE(MsgBoxScript::count(), 0);
    }

    // The close box or File > Exit in the middle of a run stops the run as Stop does; the run
    // writes back what it reached, and then the window closes as usual.
    void closingDuringARunStopsItFirst_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("exitItem");
        QTest::newRow("test run, close box") << int(Test) << false;
        QTest::newRow("test run, Exit") << int(Test) << true;
        QTest::newRow("send run, close box") << int(Send) << false;
        QTest::newRow("send run, Exit") << int(Send) << true;
        QTest::newRow("preview, close box") << int(Preview) << false;
        QTest::newRow("preview, Exit") << int(Preview) << true;
    }

    void closingDuringARunStopsItFirst()
    {
        QFETCH(int, kind);
        QFETCH(bool, exitItem);
        const auto closeNow = [this, exitItem] {
            if (exitItem)
                ServicesMenuElement(w, 10)->trigger();
            else
                w->windowHandle()->close();
        };
        bool asked = false;
        const auto closeOnce = [&] {
            if (!asked) {
                asked = true;
                closeNow();
                // A toolbar click while the close waits does not take back the stop request.
                w->BigToolBar_ButtonClick(frmMain::ToolbarHelp);
            }
        };
        // Each run is closed once the first of its links has been dealt with: the test run when
        // the first link's second page has been searched, the send run as it connects for the
        // second message, the preview at its first message.
        desk.onConnection = [&](int n) {
            if (n == 2)
                closeOnce();
        };
        run(Kind(kind), [&] {
            if (kind == Preview || (kind == Test && StatusLogText(txtResults(w)).count("Located ") >= 2))
                closeOnce();
        });
        QVERIFY(asked);
        QVERIFY(w);
        const QString log = StatusLogText(txtResults(w));
        QVERIFY2(log.contains("Stop button was pressed.  Process aborted."), qPrintable(log));
        QVERIFY2(log.contains(kind == Test ? "END LINK TEST SESSION" : "END MAIL SESSION"), qPrintable(log));
        QVERIFY(!w->isVisible());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!w);
        QVERIFY(!gDB);
        QVERIFY(!frmPreview::isLoaded());

        DatabasePtr db = OpenDatabase(env->dataDir() + "/Harbdat.mdb");
        if (kind == Test) {
            // The first link was written back in full; the second, never reached, keeps its
            // place in the queue with the result the run cleared at its start.
            QCOMPARE(stored(db, "One", "Status").toInt(), 2);
            QCOMPARE(stored(db, "One", "Results").toInt(), 1);
            QCOMPARE(stored(db, "One", "TestQueue").toBool(), false);
            QCOMPARE(stored(db, "Two", "TestQueue").toBool(), true);
            QCOMPARE(stored(db, "Two", "Results").toInt(), 0);
        } else {
            // A message the server took is out of the queue, one it did not take is still in it.
            QCOMPARE(stored(db, "Mail One", "EmailQueue").toInt(), kind == Send ? 0 : 1);
            QCOMPARE(stored(db, "Mail Two", "EmailQueue").toInt(), desk.accepted == 2 ? 0 : 1);
            QCOMPARE(desk.accepted >= 1, kind == Send);
        }
        db->Close();
        QCOMPARE(MsgBoxScript::count(), 0);
    }
};

QTEST_MAIN(TestMainRuns)
#include "tst_mainruns.moc"
