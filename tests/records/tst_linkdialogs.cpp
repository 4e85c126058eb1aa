// The link categories window on a real database, and the two small dialogs around link testing.
#include "LinkWindowsFixture.h"
#include "ModalAnswers.h"
#include "jet/JetFixture.h"

#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/dialogs/HelpWindow.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "records/frmCategories.h"
#include "records/frmCheckTestRules.h"
#include "records/frmSetTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace LinkWindowsFixture;

namespace {
// The quotes belong to the name, and the word between them is also the name of another site that
// init() adds. A lookup that trips over the quotes therefore shows up as wrong or missing
// categories.
const QString kSite = QStringLiteral("My \"Best\" Site");

// Reads the table itself, not the grid, so a test can tell what was stored from what is merely
// displayed. Sorting by ID gives a fixed order that can be compared as a whole list.
QStringList categoriesOf(const QString& site)
{
    QStringList out;
    // An apostrophe in the name is doubled to stay inside the SQL literal. replace() changes the
    // string it is called on, hence the copy of the const argument.
    RecordsetPtr rs = gDB->OpenRecordset("SELECT Category FROM tblCategory WHERE SiteID = '" + QString(site).replace("'", "''")
                                         + "' ORDER BY ID");
    for (; !rs->Eof(); rs->MoveNext())
        out << rs->Value("Category").toString();
    return out;
}

// Gives the texts of the first column without the last row, which is the empty line for a new
// entry. With two categories the model has three rows, and the loop reads rows 0 and 1.
QStringList column(const QTableView* grid)
{
    QStringList out;
    for (int r = 0; r < grid->model()->rowCount() - 1; ++r)
        out << grid->model()->index(r, 0).data().toString();
    return out;
}
}

// Runs each test against one shared database whose sites, categories and links are set up anew by
// init(). Message boxes are recorded by MsgBoxScript between init() and cleanup(). The
// set-for-test dialog is a shared instance that cleanup() leaves loaded, so its check boxes carry
// over from test to test: the test of its starting state has to stay ahead of those that change
// it.
class TestLinkDialogs : public QObject
{
    Q_OBJECT
    TestEnv* env = nullptr;


    // The QPointer turns null once the window is deleted, which lets a test wait for that.
    // QTest::qVerify is called directly because QVERIFY returns without a value, which does not
    // compile in a function that returns something. A failure is recorded, but the window is still
    // handed back.
    QPointer<frmCategories> openCategories()
    {
        QPointer<frmCategories> f = new frmCategories;
        QTest::qVerify(showAndActivate(f), "showAndActivate(f)", "the activation ran", __FILE__, __LINE__);
        return f;
    }

private slots:
    void initTestCase()
    {
        env = openDatabase();
    }

    void cleanupTestCase()
    {
        // The list is taken before unloading, while the windows can still be found. The database
        // is closed only after they are gone.
        const auto windows = loadedWindows();
        UnloadOtherForms();
        QVERIFY(waitUnloadedDeleted(windows));
        closeDatabase(env);
    }

    void init()
    {
        gDB->Execute("DELETE FROM tblLinkList");
        gDB->Execute("DELETE FROM tblCategory");
        gDB->Execute("DELETE FROM tblSites");
        // Gardening is added before Cooking, so the order of entry differs from the alphabetical
        // one and the tests can tell them apart. The current site is neither the first nor the
        // last added, and each site has a category of its own that must not turn up under another.
        addSite(gDB, "Alpha");
        addSite(gDB, kSite);
        addSite(gDB, "Best");
        addCategory(gDB, kSite, "Gardening");
        addCategory(gDB, kSite, "Cooking");
        addCategory(gDB, "Best", "Best only");
        addCategory(gDB, "Alpha", "Alpha things");
        gCurrentSite = kSite;
        MsgBoxScript::begin();
    }

    void cleanup()
    {
        // Only category windows are unloaded here. The set-for-test dialog stays, and
        // cleanupTestCase() removes what is left.
        const auto windows = loadedWindows();
        for (QWidget* w : windows)
            if (qobject_cast<frmCategories*>(w))
                Forms::unload(w);
        QVERIFY(waitUnloadedDeleted(windows));
        MsgBoxScript::end();
    }

    // ---- categories window ------------------------------------------------------------------

    void categoriesWithoutSitesWarnAndClose()
    {
        gDB->Execute("DELETE FROM tblSites");
        QPointer<frmCategories> f = new frmCategories;
        bool shown = false;
        // exec() blocks until the window closes, so the look at it is queued beforehand and runs
        // from the event loop. The pointer is tested first because the window may already be gone
        // by then.
        QTimer::singleShot(0, [&] { shown = f && f->isVisible(); });
        f->exec();
        // Deletion may come after exec() returns, so the check keeps processing events until the
        // pointer is null.
        QTRY_VERIFY(!f);
        QVERIFY(shown);
        QCOMPARE(MsgBoxScript::count(), 1);
        QCOMPARE(MsgBoxScript::last().prompt,
                 QString("There are no sites available.  You must add a new site before setting link categories."));
        QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation));
    }

    void categoriesOpenOnTheCurrentSite()
    {
        auto f = openCategories();
        auto* sites = ctl<QComboBox>(f, "cboxSites");
        QCOMPARE(sites->count(), 3);
        QCOMPARE(sites->currentText(), kSite);
        auto* grid = ctl<QTableView>(f, "gridCategory");
        QVERIFY(grid->isVisible());
        QCOMPARE(column(grid), (QStringList{"Gardening", "Cooking"}));
        // The second column is part of the model but not shown. Selecting a single cell therefore
        // never covers a whole row, which deletingCategories() relies on.
        QVERIFY(grid->isColumnHidden(1));
        QVERIFY(ctl<QPushButton>(f, "cmdButton_1")->isEnabled());
        QVERIFY(!f->CategoriesChanged());
    }

    // The current site is matched exactly, case included: the lower-case spelling of an existing
    // name counts as unknown, just like a name that is not in the list.
    void categoriesWithoutTheCurrentSiteChooseNone_data()
    {
        QTest::addColumn<QString>("current");
        QTest::newRow("deleted site") << "Gone";
        QTest::newRow("differs in case") << kSite.toLower();
    }
    void categoriesWithoutTheCurrentSiteChooseNone()
    {
        QFETCH(QString, current);
        gCurrentSite = current;
        auto f = openCategories();
        auto* sites = ctl<QComboBox>(f, "cboxSites");
        auto* grid = ctl<QTableView>(f, "gridCategory");
        QCOMPARE(sites->count(), 3);
        // With no site chosen there is nothing to list, so the grid is hidden and both buttons are
        // off. The window stays open and recovers as soon as a site is picked.
        QCOMPARE(sites->currentIndex(), -1);
        QVERIFY(!grid->isVisible());
        QVERIFY(!ctl<QPushButton>(f, "cmdButton_1")->isEnabled());
        QVERIFY(!ctl<QPushButton>(f, "cmdButton_2")->isEnabled());

        sites->setCurrentIndex(sites->findText(kSite));   // a name with quotes matches only itself
        QVERIFY(grid->isVisible());
        QCOMPARE(column(grid), (QStringList{"Gardening", "Cooking"}));
        QVERIFY(ctl<QPushButton>(f, "cmdButton_2")->isEnabled());
    }

    // Edits go through the model's setData(), as the grid's own editor does, and the table is read
    // after each one. There is no separate save step.
    void categoriesAreStoredAtOnce()
    {
        auto f = openCategories();
        auto* grid = ctl<QTableView>(f, "gridCategory");
        QAbstractItemModel* model = grid->model();

        // Add puts the typing cursor into the new-row line.
        ctl<QPushButton>(f, "cmdButton_1")->click();
        // Rows 0 and 1 hold the two stored categories, so row 2 is the line for a new one.
        QCOMPARE(grid->currentIndex().row(), 2);
        QCOMPARE(grid->currentIndex().column(), 0);
        // The open editor is accepted in either form: as the widget set on the cell, or as the
        // line edit that has the focus.
        QVERIFY(grid->indexWidget(grid->currentIndex()) || qobject_cast<QLineEdit*>(QApplication::focusWidget()));
        QVERIFY(model->setData(model->index(2, 0), "Travel"));
        QCOMPARE(categoriesOf(kSite), (QStringList{"Gardening", "Cooking", "Travel"}));
        QCOMPARE(model->rowCount(), 4);   // a new new-row line
        QVERIFY(f->CategoriesChanged());

        QVERIFY(model->setData(model->index(0, 0), "Flowers"));
        QCOMPARE(categoriesOf(kSite), (QStringList{"Flowers", "Cooking", "Travel"}));
        // Nothing typed on the new-row line adds nothing.
        QVERIFY(!model->setData(model->index(3, 0), ""));
        QCOMPARE(categoriesOf(kSite).size(), 3);

        // A category that the table refuses is not stored, and the user is told.
        QVERIFY(!model->setData(model->index(3, 0), QString(101, 'x')));
        // The count covers the empty entry above as well: that one was turned down silently, and
        // only the overlong text raised a message.
        QCOMPARE(MsgBoxScript::count(), 1);
        QCOMPARE(categoriesOf(kSite).size(), 3);
    }

    void changesOfAnotherSiteDoNotFlagTheGrid()
    {
        auto f = openCategories();
        auto* sites = ctl<QComboBox>(f, "cboxSites");
        // Alpha has a single category, so row 1 is its new-row line. The flag reports changes to
        // the categories of gCurrentSite, which is still the other site, although the new category
        // is stored all the same.
        sites->setCurrentIndex(sites->findText("Alpha"));
        QAbstractItemModel* model = ctl<QTableView>(f, "gridCategory")->model();
        QVERIFY(model->setData(model->index(1, 0), "Beta things"));
        QCOMPARE(categoriesOf("Alpha"), (QStringList{"Alpha things", "Beta things"}));
        QVERIFY(!f->CategoriesChanged());
    }

    // Walks through three selections: nothing, one cell, and two whole rows. The first two only
    // bring up the hint; the third deletes at once without a question, as the unchanged message
    // count shows.
    void deletingCategories()
    {
        addCategory(gDB, kSite, "Travel");
        const int linkId = addLink(gDB, kSite, "Partner", 0, "CategoryID",
                                   gDB->OpenRecordset("SELECT Min(ID) AS C FROM tblCategory WHERE Category = 'Gardening'")->Value("C").toString());
        auto f = openCategories();
        auto* grid = ctl<QTableView>(f, "gridCategory");
        ctl<QPushButton>(f, "cmdButton_2")->click();
        QCOMPARE(MsgBoxScript::last().prompt,
                 QString("To delete a record, click on the button directly to the\r\nleft of the appropriate row to highlight the item."));
        QCOMPARE(MsgBoxScript::last().buttons, int(vbInformation));
        QCOMPARE(categoriesOf(kSite).size(), 3);

        // A cell alone is no row; the record selectors pick rows.
        grid->selectionModel()->select(grid->model()->index(1, 0), QItemSelectionModel::Select);
        ctl<QPushButton>(f, "cmdButton_2")->click();
        QCOMPARE(MsgBoxScript::count(), 2);
        // Rows 0 and 2 are not adjacent, so removing one must not shift the other out of reach.
        // The cell picked earlier in row 1 is still selected, yet Cooking survives because its row
        // is not selected as a whole.
        for (int r : {0, 2})
            grid->selectionModel()->select(grid->model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        ctl<QPushButton>(f, "cmdButton_2")->click();
        QCOMPARE(MsgBoxScript::count(), 2);
        QCOMPARE(categoriesOf(kSite), QStringList{"Cooking"});
        QCOMPARE(column(grid), QStringList{"Cooking"});
        QVERIFY(f->CategoriesChanged());
        // Deleting a category does not clear it from the links that used it. The link keeps an ID
        // that no longer has a row, so code that reads links must cope with that.
        QVERIFY(!gDB->OpenRecordset("SELECT CategoryID FROM tblLinkList WHERE ID = " + QString::number(linkId))->Value("CategoryID").isNull());
    }

    // ---- set-for-test dialog ----------------------------------------------------------------

    void setTestStartsWithActiveAndBroken()
    {
        frmSetTest* d = frmSetTest::instance();
        QCOMPARE(d->windowTitle(), QString("Set Links for Testing"));
        const QStringList names{"Offer", "In-Process", "Active", "Broken", "Inactive", "Declined"};
        for (int i = 0; i < 6; ++i) {
            QCOMPARE(ctl<QCheckBox>(d, QString("StatusToTest_%1").arg(i))->text(), names[i]);
            // Only positions 2 and 3, Active and Broken, are ticked when the dialog is first
            // created.
            QCOMPARE(d->StatusToTest(i), i == 2 || i == 3);
        }
        QVERIFY(!d->SelectAllSites());
        QCOMPARE(ctl<QCheckBox>(d, "SelectAllSites")->text(), QString("Include all sites."));
    }

    void setTestAnswersAndKeepsItsChoices()
    {
        frmSetTest* d = frmSetTest::instance();
        // The answer is arranged before exec(), which blocks until the dialog ends. Checks inside
        // the lambda leave only the lambda when they fail, so seen is tested afterwards to prove
        // that the dialog came up.
        auto seen = answerNextModal([&](QWidget* m) {
            QCOMPARE(static_cast<frmSetTest*>(m)->UserChoice(), QString("0"));
            ctl<QCheckBox>(m, "StatusToTest_0")->setChecked(true);
            ctl<QCheckBox>(m, "SelectAllSites")->setChecked(true);
            ctl<QPushButton>(m, "buttonLinks_1")->click();
        }, 5);
        d->exec();
        QVERIFY(seen->seen);
        QVERIFY(!d->isVisible());
        // The choice is the number of the button pressed, as text: buttonLinks_1 gives "1".
        QCOMPARE(d->UserChoice(), QString("1"));

        // Next use: the same loaded dialog, the boxes as left, the answer back to "0" while shown.
        QCOMPARE(frmSetTest::instance(), d);
        seen = answerNextModal([&](QWidget* m) {
            QCOMPARE(static_cast<frmSetTest*>(m)->UserChoice(), QString("0"));
            ctl<QPushButton>(m, "buttonLinks_2")->click();
        }, 5);
        d->exec();
        QVERIFY(seen->seen);
        QCOMPARE(d->UserChoice(), QString("2"));
        QVERIFY(d->StatusToTest(0) && d->StatusToTest(2) && d->SelectAllSites());

        // Esc is Cancel and leaves the dialog loaded.
        answerNextModal([&](QWidget* m) { QTest::keyClick(m, Qt::Key_Escape); }, 5);
        d->exec();
        QCOMPARE(d->UserChoice(), QString("0"));
        QCOMPARE(frmSetTest::instance(), d);
    }

    void setTestHelpLeavesItOpen()
    {
        // The topic page goes into a help folder next to the help file's path. Harbdat.hlp itself
        // is not created; its location is enough to find the page.
        QDir(env->home()).mkpath("help");
        QFile topic(env->home() + "/help/112.html");
        QVERIFY(topic.open(QIODevice::WriteOnly));
        topic.write("<html><body><h1>Setting links for testing</h1></body></html>");
        topic.close();
        frmResources::shared()->Dialogs->setHelpFile(env->home() + "/Harbdat.hlp");

        frmSetTest* d = frmSetTest::instance();
        bool openAfterHelp = false;
        auto seen = answerNextModal([&](QWidget* m) {
            ctl<QPushButton>(m, "buttonLinks_3")->click();
            // The state right after the help button has to be noted here, while the dialog is up.
            // Button 0 then ends it, since help alone does not.
            openAfterHelp = m->isVisible() && static_cast<frmSetTest*>(m)->UserChoice() == "0";
            ctl<QPushButton>(m, "buttonLinks_0")->click();
        }, 5);
        d->exec();
        QVERIFY(seen->seen);
        QVERIFY(openAfterHelp);
        QCOMPARE(d->UserChoice(), QString("0"));
        HelpWindow* help = HelpWindow::existing();
        QVERIFY(help);
        QVERIFY(help->findChild<QTextBrowser*>("helpBrowser")->toPlainText().contains("Setting links for testing"));
        help->close();
    }

    // Unlike Esc, the close box destroys the shared instance. The next instance() call builds a
    // new one with the starting choices, so box 5 is clear again and box 2 ticked.
    void setTestCloseBoxUnloadsIt()
    {
        QPointer<frmSetTest> d = frmSetTest::instance();
        ctl<QCheckBox>(d, "StatusToTest_5")->setChecked(true);
        auto seen = answerNextModal([&](QWidget* m) { m->close(); }, 5);   // the title bar's close box
        d->exec();
        QVERIFY(seen->seen);
        QTRY_VERIFY(!d);
        frmSetTest* fresh = frmSetTest::instance();
        QVERIFY(!fresh->StatusToTest(5));
        QVERIFY(fresh->StatusToTest(2));
    }

    // ---- test-rules warning -----------------------------------------------------------------

    void checkTestRulesAnswers_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("cancel");
        QTest::newRow("continue") << "Command1_0" << 0;
        QTest::newRow("cancel the test") << "Command1_1" << 1;
    }
    void checkTestRulesAnswers()
    {
        QFETCH(QString, button);
        QFETCH(int, cancel);
        // The dialog only hides when answered, so the caller can still read chkCancelValue() and
        // must unload it afterwards. The value starts at 0, the same as for continuing; only
        // Command1_1 makes it 1.
        QPointer<frmCheckTestRules> d = new frmCheckTestRules;
        QCOMPARE(d->LinkList->objectName(), QString("LinkList"));
        d->LinkList->addItem("http://partner.example/  (Partner)");
        QCOMPARE(d->chkCancelValue(), 0);
        bool stayedAfterEsc = false;
        auto seen = answerNextModal([&](QWidget* m) {
            QTest::keyClick(m, Qt::Key_Escape);   // only the buttons answer
            stayedAfterEsc = m->isVisible();
            ctl<QPushButton>(m, button)->click();
        }, 5);
        d->exec();
        QVERIFY(seen->seen);
        QVERIFY(stayedAfterEsc);
        QVERIFY(!d->isVisible());
        QCOMPARE(d->chkCancelValue(), cancel);
        QVERIFY(Forms::unload(d));
        QTRY_VERIFY(!d);
    }
};

// The moc include that follows has to stay, because a class with Q_OBJECT defined in a .cpp file
// needs its generated code compiled in with it.
QTEST_MAIN(TestLinkDialogs)
#include "tst_linkdialogs.moc"
