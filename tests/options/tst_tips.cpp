/*
 * Opens the tips window on a small tips database with known IDs and help indexes, and checks the
 * starting tip, stepping, help, closing and an unusable file. makeTips() has to run before a
 * window is opened: it writes the database and fills idOfHeader, through which shown() turns the
 * header on screen back into an ID. The random start is controlled by seeding, so a test can
 * repeat a start or search for the seed that gives the tip it needs.
 */
#include "MainWindowStandIn.h"
#include "TestEnv.h"
#include "core/frmResources.h"
#include "core/frmTips.h"
#include "core/globals.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/dialogs/HelpWindow.h"
#include "platform/jet/Database.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

namespace {
}

class TestTips : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Works only while headers differ: of two tips with the same header, the one read last would
    // win.
    QHash<QString, int> idOfHeader;

    QString tipsFile() const { return env->home() + "/Tips.mdb"; }

    // The shipped tips cut down to known rows: IDs as given, help indexes 202, Null, 0, 105, 112.
    void makeTips(const QList<int>& ids)
    {
        // A fresh copy brings back rows that an earlier call deleted or changed.
        QVERIFY(env->installShippedDatabases());
        DatabasePtr db = OpenDatabase(tipsFile());
        db->Execute("DELETE FROM tblTips WHERE ID > 5");
        db->Execute("UPDATE tblTips SET HelpIndex = 202 WHERE ID = 1");
        db->Execute("UPDATE tblTips SET HelpIndex = Null WHERE ID = 2");
        db->Execute("UPDATE tblTips SET HelpIndex = 0 WHERE ID = 3");
        db->Execute("UPDATE tblTips SET HelpIndex = 105 WHERE ID = 4");
        db->Execute("UPDATE tblTips SET HelpIndex = 112 WHERE ID = 5");
        // For {1, 2, 4, 5, 9} this deletes row 3 and the next loop inserts row 9, leaving five
        // rows with a gap and one ID above the row count.
        for (int id = 1; id <= 5; ++id)
            if (!ids.contains(id))
                db->Execute(QString("DELETE FROM tblTips WHERE ID = %1").arg(id));
        for (int id : ids)
            if (id > 5)
                db->Execute(QString("INSERT INTO tblTips (ID, Header, Body, HelpIndex) VALUES (%1, 'Tip %1', 'Body %1', 0)").arg(id));
        idOfHeader.clear();
        // Read back from the table, because the headers of rows 1 to 5 are the shipped texts and
        // are not known here.
        RecordsetPtr rs = db->OpenRecordset("tblTips");
        while (!rs->Eof()) {
            idOfHeader.insert(rs->Value("Header").toString(), rs->Value("ID").toInt());
            rs->MoveNext();
        }
        db->Close();
    }

    // A header that is not in the table gives -1, which equals none of the IDs used.
    int shown(frmTips* w) { return idOfHeader.value(w->findChild<QLabel*>("Header")->text(), -1); }
    void next(frmTips* w) { QTest::mouseClick(w->findChild<QPushButton*>("buttonTips_0"), Qt::LeftButton); }
    bool moreInfo(frmTips* w) { return w->findChild<QPushButton*>("buttonTips_2")->isEnabled(); }

    frmTips* openSeeded(quint32 seed)
    {
        // The seed has to be set before the window is built, because the opening tip is drawn from
        // it.
        frmTips::SetRandomSeed(seed);
        auto* w = new frmTips;
        w->show();
        return w;
    }

    // The first seed whose window opens on the given tip.
    frmTips* openShowing(int id)
    {
        // The search has no upper limit, so the ID must be one the window can start on.
        for (quint32 seed = 0;; ++seed) {
            frmTips* w = openSeeded(seed);
            if (shown(w) == id)
                return w;
            Forms::unload(w);
        }
    }

private slots:
    void initTestCase() { env = std::make_unique<TestEnv>(); }
    void init() { MsgBoxScript::begin(); }
    void cleanup()
    {
        MsgBoxScript::end();
        for (QWidget* w : Forms::loaded())
            if (w->objectName() == "frmTips")
                Forms::unload(w);
        // Deferred deletions normally wait for the event loop. Forcing them here keeps an unloaded
        // window from lingering into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void firstTipIsRandomAndStepsWrap()
    {
        makeTips({1, 2, 3, 4, 5});
        QSet<int> starts;
        // The seeds are fixed, so the set of starting tips is the same on every run.
        for (quint32 seed = 0; seed < 60; ++seed) {
            frmTips* w = openSeeded(seed);
            starts.insert(shown(w));
            Forms::unload(w);
        }
        QCOMPARE(starts, (QSet<int>{1, 2, 3, 4, 5}));

        frmTips* a = openSeeded(7);
        const int start = shown(a);
        // A second window with the same seed must open on the same tip, even while the first is
        // still up.
        frmTips* b = openSeeded(7);
        QCOMPARE(shown(b), start);
        Forms::unload(b);

        QCOMPARE(a->windowTitle(), QString("Harbinvale Tips"));
        QVERIFY(a->findChild<QCheckBox*>("TipOption")->isChecked());
        // Help indexes Null (tip 2) and 0 (tip 3) both mean that there is no topic, so the button
        // is disabled for them.
        const QHash<int, bool> hasHelp{{1, true}, {2, false}, {3, false}, {4, true}, {5, true}};
        int id = start;
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(moreInfo(a), hasHelp.value(id));
            next(a);
            // Steps with wrap: 3 gives 4, and 5 gives 5 % 5 + 1 = 1. Five steps therefore end on
            // the starting tip.
            id = id % 5 + 1;
            QCOMPARE(shown(a), id);
        }
        QCOMPARE(id, start);
    }

    void moreInfoOpensTheTipsTopic()
    {
        makeTips({1, 2, 3, 4, 5});
        frmTips* w = openShowing(4);
        CommonDialog* dlg = frmResources::shared()->Dialogs;
        // The dialog is shared, so its context is reset first; 105, the index of tip 4, can then
        // only come from the click.
        dlg->setHelpContext(0);
        QTest::mouseClick(w->findChild<QPushButton*>("buttonTips_2"), Qt::LeftButton);
        QCOMPARE(dlg->HelpContext(), 105);
        QCOMPARE(dlg->HelpCommand(), qint16(1));
        QVERIFY(HelpWindow::existing());
        HelpWindow::existing()->close();
    }

    void gapKeepsTipAndHighIdNeverShows()
    {
        makeTips({1, 2, 4, 5, 9});
        frmTips* w = openShowing(2);
        // From 2 the next ID is 3, which is missing, so tip 2 stays up for one click and the
        // following click shows 4. After 5 the walk wraps to 1 without reaching 9, and the second
        // pass stalls on 2 again.
        const QList<int> expected{2, 4, 5, 1, 2, 2, 4};
        for (int id : expected) {
            next(w);
            QCOMPARE(shown(w), id);
        }
    }

    // Every way of closing unloads the window and writes the check box back, as Close does.
    void closingSetsShowTips_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("checked");
        QTest::newRow("Close, checked") << "Close" << true;
        QTest::newRow("Close, cleared") << "Close" << false;
        QTest::newRow("Esc, checked") << "Esc" << true;
        QTest::newRow("Esc, cleared") << "Esc" << false;
        QTest::newRow("close box, cleared") << "close box" << false;
    }
    void closingSetsShowTips()
    {
        QFETCH(QString, how);
        QFETCH(bool, checked);
        makeTips({1, 2, 3, 4, 5});
        MainWindowStandIn main;
        SetMainWindow(&main);
        // Starts as the opposite of the expected result, so the test passes only if closing really
        // writes the setting.
        gShowTips = checked ? "No" : "Yes";
        QPointer<frmTips> w = openSeeded(1);
        w->findChild<QCheckBox*>("TipOption")->setChecked(checked);
        if (how == "Close")
            QTest::mouseClick(w->findChild<QPushButton*>("buttonTips_1"), Qt::LeftButton);
        else if (how == "Esc")
            QTest::keyClick(w, Qt::Key_Escape);
        else
            w->close();
        QTRY_VERIFY(!Forms::isLoaded(w));
        QTRY_VERIFY(w.isNull());
        SetMainWindow(nullptr);
        QCOMPARE(gShowTips, checked ? QString("Yes") : QString("No"));
        QCOMPARE(main.tipsTick, int(checked));
    }

    void unusableTipsFileWarnsOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("not a database") << "text";
        QTest::newRow("folder") << "folder";
    }
    void unusableTipsFileWarnsOnce()
    {
        QFETCH(QString, kind);
        // An earlier row may have left a file or a folder at this path, and each of these two
        // calls removes only its own kind.
        QFile::remove(tipsFile());
        QDir(tipsFile()).removeRecursively();
        if (kind == "text") {
            QFile f(tipsFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("these are not the tips you are looking for\n");
        } else if (kind == "folder") {
            QVERIFY(QDir().mkpath(tipsFile()));
        }
        MsgBoxScript::answer(vbOK);
        bool looked = false;
        bool modal = false;
        // If the tips window were shown modally, this would run inside its event loop and find it.
        // Otherwise it runs in the wait below, where looked proves that it ran at all.
        QTimer::singleShot(0, [&] {
            looked = true;
            modal = qobject_cast<frmTips*>(QApplication::activeModalWidget()) != nullptr;
        });
        frmTips::ShowTipOfTheDay(nullptr);
        QTRY_VERIFY(looked);
        QVERIFY(!modal);
        QCOMPARE(MsgBoxScript::count(), 1);
        QVERIFY(MsgBoxScript::last().prompt.contains(tipsFile()));
        QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation));
        QVERIFY(!Forms::find("frmTips"));
        // An unusable tips file must not bring the program to its end.
        QVERIFY(!gEnding);
        // Takes away the folder of the last kind, so that a database file can be installed at this
        // path again.
        QDir(tipsFile()).removeRecursively();
    }
};

QTEST_MAIN(TestTips)
#include "tst_tips.moc"
