// The main window's commands on a real database: the runs, the Sites menu (copy, rename, delete),
// the queue and status commands, the test-rule check, the results log's printing and saving,
// the site report and the hidden import command.
#include "MainParts.h"
#include "Seed.h"
#include "TestEnv.h"
#include "FaultVfs.h"
#include "ModalAnswers.h"
#include "jet/JetFixture.h"
#include "mainwindow/LinkGridModel.h"
#include "mainwindow/frmMain.h"

#include "core/clsStatusLog.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "core/modHarbinvale.h"
#include "mail/frmMailEditor.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/jet/Database.h"
#include "platform/shell/SettingsStore.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"

#include <QAction>
#include <QCryptographicHash>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <optional>
#include <sqlite3.h>

class TestMainCommands : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    frmMain* w = nullptr;
    QHash<QString, int> ids;
    QTemporaryDir out;

    void open()
    {
        LoadProgramSettings();
        w = frmMain::load();
        QVERIFY(w);
    }
    QString label() const { return lblLinksInView(w)->text(); }
    QStringList titles() const
    {
        QStringList list;
        for (int r = 0; r < gridLinkList(w)->model()->rowCount(); ++r)
            list << gridLinkList(w)->model()->index(r, 2).data().toString();
        return list;
    }
    QStringList nodes() const
    {
        QStringList list;
        for (int i = 0; i < SiteList(w)->topLevelItemCount(); ++i)
            list << SiteList(w)->topLevelItem(i)->text(0);
        return list;
    }
    QVariant linkValue(const QString& title, const QString& field) const
    {
        RecordsetPtr rs = gDB->OpenRecordset("SELECT " + field + " FROM tblLinkList WHERE Title = " + Seed::q(title));
        return rs->Eof() ? QVariant() : rs->Value(field);
    }
    int count(const QString& sql) const
    {
        RecordsetPtr rs = gDB->OpenRecordset(sql);
        return rs->RecordCount();
    }
    void selectRows(const QList<int>& rows, int current)
    {
        QItemSelectionModel* sel = gridLinkList(w)->selectionModel();
        sel->clearSelection();
        sel->setCurrentIndex(gridLinkList(w)->model()->index(current, 0), QItemSelectionModel::NoUpdate);
        for (int r : rows)
            sel->select(gridLinkList(w)->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    static void click(QWidget* m, const QString& button) { m->findChild<QPushButton*>(button)->click(); }
    QTreeWidgetItem* node(const QString& site) const
    {
        for (int i = 0; i < SiteList(w)->topLevelItemCount(); ++i)
            if (SiteList(w)->topLevelItem(i)->text(0) == site)
                return SiteList(w)->topLevelItem(i);
        return nullptr;
    }
    QString highlighted() const
    {
        const QList<QTreeWidgetItem*> sel = SiteList(w)->selectedItems();
        return sel.isEmpty() ? QString() : sel.first()->text(0);
    }
    // A right-click on a site's node through the real tree; the Sites menu pops up on the
    // release and is answered by choosing an item (-1: closed with Escape).
    void rightClick(const QString& site, int item)
    {
        QTreeWidgetItem* n = node(site);
        QVERIFY(n);
        bool popped = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu || popped)
                return;
            popped = true;
            if (item >= 0)
                menu->setActiveAction(SitesMenuElement(w, item));
            // Posted, so that the command runs outside this timer and may open windows of its own.
            QCoreApplication::postEvent(menu, new QKeyEvent(QEvent::KeyPress, item >= 0 ? Qt::Key_Return : Qt::Key_Escape,
                                                            Qt::NoModifier));
        });
        poll.start(5);
        QTest::mouseClick(SiteList(w)->viewport(), Qt::RightButton, Qt::NoModifier, SiteList(w)->visualItemRect(n).center());
        QVERIFY(popped);
    }
    // Makes every later write of the given kind on tblSites fail inside the database itself.
    void failSiteWrites(const QString& kind)
    {
        rawExec(gDB->Name(), "CREATE TRIGGER injected_failure BEFORE " + kind
                                 + " ON tblSites BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
    }
    QString pdfText(const QString& pdf)
    {
        QProcess p;
        p.start("pdftotext", {"-layout", pdf, "-"});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    QString printToPdf(const QString& name)
    {
        const QString pdf = out.path() + "/" + name;
        SharedPrinter()->setOutputFormat(QPrinter::PdfFormat);
        SetPrintFile(pdf);
        return pdf;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        QVERIFY(out.isValid());
        FaultVfs::install();
    }

    void init()
    {
        QVERIFY(env->installShippedDatabases());
        {
            DatabasePtr db = OpenDatabase(env->dataDir() + "/Harbdat.mdb");
            ids = Seed::standard(db);
            db->Execute("INSERT INTO tblCategory (SiteID, Category) VALUES (\"Alpha\", \"Friends\")");
            db->Close();
        }
        env->clearSettings();
        for (const auto& kv : QList<QPair<QString, QString>>{{"LastEntry", "1/1/2024 10:00:00 AM"}, {"ShowTips", "No"},
                                                             {"AutoBackup", "No"}, {"Site", "Alpha"},
                                                             {"HideInactiveDeclined", "0"}, {"ConfirmDelete", "Yes"}})
            SaveSetting(kProductName, "General", kv.first, kv.second);
        MsgBoxScript::begin();
        gStatusFilter = -1;
        gStopRequested = false;
    }

    void cleanup()
    {
        if (w)
            w->close();
        w = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!gDB);
    }

    // ---- runs ---------------------------------------------------------------------------------

    void testRunAsksFirstAboutLinksWithoutLinkPage()
    {
        open();
        // Alpha's rule tests for its link on the partner's link page; its queued link has none.
        auto seen = answerNextModal([](QWidget* m) {
            auto* list = m->findChild<QListWidget*>();
            QCOMPARE(list->count(), 1);
            QCOMPARE(list->item(0)->text(), QString("http://alpha.example/  (Alpha)"));
            click(m, "Command1_1");   // Cancel Test
        });
        gStopRequested = true;   // the command clears an old stop request first
        w->ServicesMenuElement_Click(frmMain::FileTestLinks);
        QCOMPARE(seen->name, QString("frmCheckTestRules"));
        QVERIFY(!Forms::find("frmCheckTestRules"));
        QCOMPARE(StatusLogText(txtResults(w)), QString());
        QVERIFY(!BigToolBarButtons(w, 6)->isEnabled());

        // Beta's queue is empty: no question, the session runs and the window is idle again.
        w->SelectSite("Beta \"Q\"");
        w->BigToolBar_ButtonClick(frmMain::ToolbarTest);
        QVERIFY(StatusLogText(txtResults(w)).contains("BEGIN LINK TEST SESSION - "));
        QVERIFY(StatusLogText(txtResults(w)).contains("END LINK TEST SESSION - "));
        QVERIFY(!Forms::find("frmCheckTestRules"));
        QVERIFY(TopRightPane(w)->isEnabled());
        QVERIFY(ServicesMenuElement(w, 2)->isEnabled());
        QVERIFY(!LogoTimer(w)->isActive());
    }

    void formatLinkCaption_data()
    {
        QTest::addColumn<QVariant>("home");
        QTest::addColumn<QVariant>("title");
        QTest::addColumn<QString>("line");
        QTest::newRow("neither") << QVariant() << QVariant(QString()) << "";
        QTest::newRow("home only") << QVariant("H") << QVariant() << "H";
        QTest::newRow("title only") << QVariant(QString()) << QVariant("T") << "T";
        QTest::newRow("both") << QVariant("H") << QVariant("T") << "H  (T)";
        QTest::newRow("case differs") << QVariant("h") << QVariant("H") << "h  (H)";
        QTest::newRow("equal") << QVariant("H") << QVariant("H") << "H";
    }
    void formatLinkCaption()
    {
        QFETCH(QVariant, home);
        QFETCH(QVariant, title);
        QFETCH(QString, line);
        QCOMPARE(frmMain::FormatLinkCaption(title, home), line);
    }

    void mailRunsOverAnEmptyQueue()
    {
        // No link of any site is queued for sending in this test's data but Alpha's: take it off.
        open();
        gDB->Execute("UPDATE tblLinkList SET EmailQueue = 0");
        w->ServicesMenuElement_Click(frmMain::FileSendEmail);
        QVERIFY(StatusLogText(txtResults(w)).contains("BEGIN MAIL SESSION - "));
        QVERIFY(StatusLogText(txtResults(w)).contains("END MAIL SESSION - "));
        QVERIFY(TopRightPane(w)->isEnabled());
        QVERIFY(!BigToolBarButtons(w, 6)->isEnabled());
        QVERIFY(BigToolBarButtons(w, 1)->isEnabled());
        QCOMPARE(label(), QString("[ 7 link(s) in current view ]"));
    }

    // ---- Sites menu -----------------------------------------------------------------------------

    void sitesMenuWithoutSites()
    {
        {
            DatabasePtr db = OpenDatabase(env->dataDir() + "/Harbdat.mdb");
            db->Execute("DELETE FROM tblSites");
            db->Close();
        }
        open();
        for (int i : {1, 2, 3, 5})
            w->SitesMenuElement_Click(i);
        QCOMPARE(MsgBoxScript::count(), 4);
        for (const auto& r : MsgBoxScript::records())
            QCOMPARE(r.prompt, QString("There are no sites available."));
        for (int i : {4, 5, 7})
            w->ServicesMenuElement_Click(i);
        QCOMPARE(MsgBoxScript::count(), 7);
    }

    void copyNamesTheCopyAndCopiesTheLinksOnRequest()
    {
        open();
        gDB->Execute("UPDATE tblLinkList SET Offers = 3 WHERE Title = 'Charlie'");
        MsgBoxScript::answer(vbYes);
        QVERIFY(w->CopySite());
        QCOMPARE(MsgBoxScript::last().prompt, QString("Do you wish to copy the reciprocal links for this site as well as the site properties?"));
        QCOMPARE(MsgBoxScript::last().buttons, vbQuestion | vbYesNoCancel);
        QCOMPARE(gCurrentSite, QString("Copy of Alpha"));
        QCOMPARE(SiteList(w)->selectedItems().value(0)->text(0), QString("Copy of Alpha"));
        QVERIFY(w->windowTitle().endsWith("[Site: Copy of Alpha]"));
        QCOMPARE(gridLinkList(w)->model()->rowCount(), 7);
        QCOMPARE(count("SELECT ID FROM tblLinkList WHERE SiteName = 'Copy of Alpha' AND EmailQueue = 0 AND Offers = 0 "
                       "AND TestQueue = False"), 8);

        // A name taken in another letter case counts as taken; the copy of a site without links
        // asks nothing.
        gDB->Execute("UPDATE tblSites SET SiteID = 'copy of gamma' WHERE SiteID = 'Copy of Alpha'");
        gDB->Execute("UPDATE tblLinkList SET SiteName = 'copy of gamma' WHERE SiteName = 'Copy of Alpha'");
        w->SelectSite("Gamma");
        MsgBoxScript::clearRecords();
        QVERIFY(w->CopySite());
        QCOMPARE(MsgBoxScript::count(), 0);
        QCOMPARE(gCurrentSite, QString("Copy (2) of Gamma"));

        // Cancel changes nothing; No copies the site alone. The menu then edits the copy's name.
        w->SelectSite("Alpha");
        MsgBoxScript::answer(vbCancel);
        QVERIFY(!w->CopySite());
        QCOMPARE(gCurrentSite, QString("Alpha"));
        MsgBoxScript::answer(vbNo);
        w->SitesMenuElement_Click(frmMain::SiteCopy);
        QCOMPARE(gCurrentSite, QString("Copy of Alpha"));   // free again: the first copy was renamed
        QCOMPARE(gridLinkList(w)->model()->rowCount(), 0);
        QVERIFY(SiteList(w)->findChild<QLineEdit*>());   // the name is being edited
    }

    void copyLongerThanASiteNameIsRefused()
    {
        const QString name42(42, 'n');
        {
            DatabasePtr db = OpenDatabase(env->dataDir() + "/Harbdat.mdb");
            Seed::site(db, name42);
            Seed::site(db, name42 + "x");
            db->Close();
        }
        open();
        // "Copy of " and 42 characters fill a site name exactly; one more cannot be stored.
        w->SelectSite(name42);
        QVERIFY(w->CopySite());
        QCOMPARE(gCurrentSite, "Copy of " + name42);
        w->SelectSite(name42 + "x");
        MsgBoxScript::clearRecords();
        QVERIFY(!w->CopySite());
        QCOMPARE(MsgBoxScript::count(), 1);
        QCOMPARE(MsgBoxScript::last().prompt, QString("Could not copy site."));
        QCOMPARE(MsgBoxScript::last().buttons, int(vbOKOnly));
        QCOMPARE(gCurrentSite, name42 + "x");
        QCOMPARE(count("SELECT SiteID FROM tblSites"), 6);
        QVERIFY(!Forms::find("frmErrorMessage"));
    }

    void renameChecksTheName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("51 characters") << QString(51, 'x') << "The site name must be 50 characters or less.";
        QTest::newRow("reserved") << "*new  " << "This name is reserved for system use.  Please choose another name.";
        QTest::newRow("unchanged") << "Alpha" << "This site name is already in use.";
        QTest::newRow("another site in other case") << "GAMMA " << "This site name is already in use.";
    }
    void renameChecksTheName()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        open();
        QVERIFY(w->SiteList_AfterLabelEdit(name));
        QCOMPARE(MsgBoxScript::count(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty())
            QCOMPARE(MsgBoxScript::last().prompt, message);
        QCOMPARE(gCurrentSite, QString("Alpha"));
        QCOMPARE(nodes(), (QStringList{"Alpha", "Beta \"Q\"", "Gamma"}));
    }

    void renameMovesLinksCategoriesAndNode()
    {
        open();
        LinksTab(w)->setCurrentIndex(3);   // one status shown: every status moves all the same
        w->SitesMenuElement_Click(frmMain::SiteRename);
        auto* editor = SiteList(w)->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText("Zeta  ");
        QTest::keyClick(editor, Qt::Key_Return);
        // Stored without its trailing blanks, so that no other site can look the same.
        QTRY_COMPARE(gCurrentSite, QString("Zeta"));
        QVERIFY(!Forms::find("frmSites"));   // Enter ended the edit and opened nothing
        QCOMPARE(nodes(), (QStringList{"Zeta", "Beta \"Q\"", "Gamma"}));
        QCOMPARE(SiteList(w)->topLevelItem(0)->data(0, Qt::UserRole).toString(), QString("Zeta"));
        QVERIFY(w->windowTitle().endsWith("[Site: Zeta]"));
        QCOMPARE(titles(), QStringList{"Charlie"});
        // Every status moves, the negative one too: no link stays under the old name.
        QCOMPARE(count("SELECT ID FROM tblLinkList WHERE SiteName = 'Zeta'"), 8);
        QCOMPARE(count("SELECT ID FROM tblLinkList WHERE SiteName = 'Alpha'"), 0);
        QCOMPARE(count("SELECT ID FROM tblCategory WHERE SiteID = 'Zeta'"), 1);
        QCOMPARE(count("SELECT SiteID FROM tblSites WHERE SiteID = 'Alpha'"), 0);
        QCOMPARE(gStatusFilter, qint16(2));

        // The same name with trailing blanks is the name in use; blanks alone are no name.
        QVERIFY(w->SiteList_AfterLabelEdit("zeta   "));
        QCOMPARE(MsgBoxScript::last().prompt, QString("This site name is already in use."));
        MsgBoxScript::clearRecords();
        QVERIFY(w->SiteList_AfterLabelEdit("   "));
        QCOMPARE(MsgBoxScript::count(), 0);
        QCOMPARE(count("SELECT SiteID FROM tblSites"), 3);
    }

    // The highlighted node and the current site never differ: a right-click opens the Sites menu
    // over the tree without moving the highlight, so each command acts on the site the user sees.
    void rightClickKeepsTheCurrentSite()
    {
        open();
        QCOMPARE(highlighted(), QString("Alpha"));

        rightClick("Gamma", -1);
        QCOMPARE(highlighted(), QString("Alpha"));
        QCOMPARE(gCurrentSite, QString("Alpha"));
        QVERIFY(w->windowTitle().endsWith("[Site: Alpha]"));
        MsgBoxScript::answer(vbNo);
        QTest::keyClick(SiteList(w), Qt::Key_Delete);
        QCOMPARE(MsgBoxScript::last().title, QString("Delete Site \"Alpha\""));

        // Rename edits the highlighted node, and that node is the site renamed.
        rightClick("Gamma", 3);
        auto* editor = SiteList(w)->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText("Omega");
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(gCurrentSite, QString("Omega"));
        QCOMPARE(nodes(), (QStringList{"Omega", "Beta \"Q\"", "Gamma"}));
        QCOMPARE(highlighted(), QString("Omega"));
        QCOMPARE(count("SELECT SiteID FROM tblSites WHERE SiteID = 'Gamma'"), 1);
        QCOMPARE(count("SELECT ID FROM tblLinkList WHERE SiteName = 'Omega'"), 8);

        // Edit from the pop-up menu opens the highlighted site.
        QString edited;
        {
            ModalWatcher siteWindow([&edited](QWidget* m) {
                edited = m->findChild<QLineEdit*>("txtSiteID")->text();
                static_cast<QDialog*>(m)->reject();
            });
            rightClick("Gamma", 1);
            QCOMPARE(siteWindow.seen, QStringList{"frmSites"});
        }
        QCOMPARE(edited, QString("Omega"));
        QCOMPARE(highlighted(), gCurrentSite);

        // Delete from the pop-up menu over another node deletes the highlighted site.
        MsgBoxScript::answer(vbYes);
        rightClick("Beta \"Q\"", 5);
        QCOMPARE(MsgBoxScript::last().title, QString("Delete Site \"Omega\""));
        QCOMPARE(nodes(), (QStringList{"Beta \"Q\"", "Gamma"}));
        QCOMPARE(count("SELECT ID FROM tblLinkList WHERE SiteName = 'Beta \"Q\"'"), 2);
        QCOMPARE(highlighted(), gCurrentSite);

        // A left click still selects the site.
        QTest::mouseClick(SiteList(w)->viewport(), Qt::LeftButton, Qt::NoModifier,
                          SiteList(w)->visualItemRect(node("Gamma")).center());
        QCOMPARE(gCurrentSite, QString("Gamma"));
        QCOMPARE(highlighted(), QString("Gamma"));
    }

    // A rename or delete that fails part-way (the site's row refused after its links have moved
    // or gone) leaves every row, the tree and the view as they were.
    void siteChangeFailingPartWayChangesNothing_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::newRow("rename") << "UPDATE";
        QTest::newRow("delete") << "DELETE";
    }
    void siteChangeFailingPartWayChangesNothing()
    {
        ExpectErrorLogRecord(3000);   // the injected failure
        if (QTest::currentDataTag() == QByteArray("delete"))
            ExpectIgnoredException(3020);   // the edit the failure broke off is not cancelled twice
        QFETCH(QString, refused);
        open();
        failSiteWrites(refused);
        ModalWatcher errors([](QWidget* m) {
            if (auto* ok = m->findChild<QPushButton*>("errorButton_0"))
                ok->click();
        });
        if (refused == "UPDATE") {
            w->SitesMenuElement_Click(frmMain::SiteRename);
            auto* editor = SiteList(w)->findChild<QLineEdit*>();
            QVERIFY(editor);
            editor->setText("Zeta");
            QTest::keyClick(editor, Qt::Key_Return);
        } else {
            MsgBoxScript::answer(vbYes);
            w->SitesMenuElement_Click(frmMain::SiteDelete);
        }
        QTRY_COMPARE(errors.seen, QStringList{"frmErrorMessage"});
        QCOMPARE(nodes(), (QStringList{"Alpha", "Beta \"Q\"", "Gamma"}));
        QCOMPARE(SiteList(w)->topLevelItem(0)->data(0, Qt::UserRole).toString(), QString("Alpha"));
        QCOMPARE(highlighted(), QString("Alpha"));
        QCOMPARE(gCurrentSite, QString("Alpha"));
        QVERIFY(w->windowTitle().endsWith("[Site: Alpha]"));
        QCOMPARE(count("SELECT ID FROM tblLinkList WHERE SiteName = 'Alpha'"), 8);
        QCOMPARE(count("SELECT ID FROM tblCategory WHERE SiteID = 'Alpha'"), 1);
        QCOMPARE(count("SELECT SiteID FROM tblSites WHERE SiteID = 'Alpha'"), 1);
        QCOMPARE(label(), QString("[ 7 link(s) in current view ]"));

        // Once the database takes the write again, the same command goes through.
        rawExec(gDB->Name(), "DROP TRIGGER injected_failure");
        MsgBoxScript::answer(vbYes);
        w->SitesMenuElement_Click(frmMain::SiteDelete);
        QCOMPARE(nodes(), (QStringList{"Beta \"Q\"", "Gamma"}));
        QCOMPARE(count("SELECT ID FROM tblLinkList WHERE SiteName = 'Alpha'"), 0);
        QCOMPARE(errors.seen.size(), 1);
    }

    // ---- what is kept between openings of a site follows every change of the file --------------

    QStringList categoriesShown() const
    {
        QStringList list;
        auto* l = w->findChild<QListWidget*>("lstCategory");
        for (int i = 0; l && i < l->count(); ++i)
            list << l->item(i)->text();
        return list;
    }
    // Runs a statement as the program's own SQL, as another program on the same file, or as
    // another program followed by the window's Compact command (the file opened again).
    void changeBy(const QString& by, const QString& sql)
    {
        if (by == "program") {
            gDB->Execute(sql);
        } else {
            rawExec(gDB->Name(), sql);
            if (by == "reopened") {
                const DatabasePtr before = gDB;
                MsgBoxScript::answer(vbNo);
                MsgBoxScript::answer(vbOK);
                w->ToolsMenuElement_Click(frmMain::ToolsCompact);
                QVERIFY(gDB && gDB != before && gDB->IsOpen());
            }
        }
    }

    void categoriesShownFollowEveryChange_data()
    {
        QTest::addColumn<QString>("by");
        QTest::addColumn<bool>("away");   // another site selected while the change is made
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("expected");
        const QString add = "INSERT INTO tblCategory (SiteID, Category) VALUES ('Alpha', 'Ärger')";
        const QString rename = "UPDATE tblCategory SET Category = 'Kin' WHERE Category = 'Friends'";
        const QString remove = "DELETE FROM tblCategory WHERE Category = 'Friends'";
        for (const QString by : {"program", "other", "reopened"}) {
            for (const bool away : {true, false}) {
                const QString where = away ? ", away" : ", shown";
                QTest::addRow("%s adds%s", qPrintable(by), qPrintable(where)) << by << away << add << QStringList{"Ärger", "Friends"};
                QTest::addRow("%s renames%s", qPrintable(by), qPrintable(where)) << by << away << rename << QStringList{"Kin"};
                QTest::addRow("%s deletes%s", qPrintable(by), qPrintable(where)) << by << away << remove << QStringList{};
            }
        }
    }
    void categoriesShownFollowEveryChange()
    {
        QFETCH(QString, by);
        QFETCH(bool, away);
        QFETCH(QString, sql);
        QFETCH(QStringList, expected);
        open();
        QCOMPARE(gCurrentSite, QString("Alpha"));
        QCOMPARE(categoriesShown(), QStringList{"Friends"});
        // Alpha's list is read once more and Beta's is read, so both are at hand unchanged.
        w->SelectSite("Beta \"Q\"");
        w->SelectSite("Alpha");
        QCOMPARE(categoriesShown(), QStringList{"Friends"});
        if (away)
            w->SelectSite("Beta \"Q\"");
        changeBy(by, sql);
        w->SelectSite("Alpha");
        QCOMPARE(categoriesShown(), expected);
        QCOMPARE(gridLinkList(w)->model()->rowCount(), 7);
    }

    // Sites with lists of different lengths, selected one after another in either direction: the
    // list holds exactly the selected site's categories, each with its own ID, whether it was read
    // from the file or kept from before.
    void categoriesOfListsOfOtherLengths_data()
    {
        QTest::addColumn<QStringList>("sites");
        QTest::newRow("longer then shorter") << QStringList{"Alpha", "Gamma", "Alpha", "Beta \"Q\"", "Gamma"};
        QTest::newRow("empty then longer") << QStringList{"Beta \"Q\"", "Gamma", "Beta \"Q\"", "Alpha", "Gamma"};
    }
    void categoriesOfListsOfOtherLengths()
    {
        QFETCH(QStringList, sites);
        open();
        gDB->Execute("INSERT INTO tblCategory (SiteID, Category) VALUES ('Gamma', 'Blogs')");
        gDB->Execute("INSERT INTO tblCategory (SiteID, Category) VALUES ('Gamma', 'Ärzte')");
        gDB->Execute("INSERT INTO tblCategory (SiteID, Category) VALUES ('Gamma', 'Zoos')");
        for (const QString& site : sites) {
            w->SelectSite(site);
            QCOMPARE(gCurrentSite, site);
            RecordsetPtr rs = gDB->OpenRecordset("SELECT ID, Category FROM tblCategory WHERE SiteID = "
                                                 + QString(site).replace("\"", "\"\"").prepend('"').append('"')
                                                 + " ORDER BY Category");
            QStringList texts;
            QVariantList expectedIds;
            for (; !rs->Eof(); rs->MoveNext()) {
                texts << rs->Value("Category").toString();
                expectedIds << rs->Value("ID");
            }
            QCOMPARE(categoriesShown(), texts);
            auto* l = w->findChild<QListWidget*>("lstCategory");
            for (int i = 0; i < l->count(); ++i)
                QCOMPARE(l->item(i)->data(Qt::UserRole).toInt(), expectedIds.at(i).toInt());
        }
    }

    void changedQueryTextIsUsedAtTheNextOpening_data()
    {
        QTest::addColumn<QString>("by");
        QTest::newRow("the program's query setter") << "setter";
        QTest::newRow("another program") << "other";
    }
    void changedQueryTextIsUsedAtTheNextOpening()
    {
        QFETCH(QString, by);
        open();
        const QString before = gDB->QueryDefs("qryCategories")->SQL();
        w->SelectSite("Beta \"Q\"");
        QCOMPARE(categoriesShown(), QStringList{});
        // The same list, every site's categories named in capitals.
        const QString changed = "PARAMETERS [Site] Text; SELECT tblCategory.ID, UCase(tblCategory.Category) AS Category "
                                "FROM tblCategory WHERE tblCategory.SiteID = [Site] ORDER BY tblCategory.Category";
        const auto store = [&](const QString& text) {
            if (by == "setter")
                gDB->QueryDefs("QRYCATEGORIES")->setSQL(text);
            else
                rawExec(gDB->Name(), "UPDATE MSysQueries SET SQL = '" + QString(text).replace("'", "''")
                                         + "' WHERE Name = 'qryCategories'");
        };
        store(changed);
        QCOMPARE(gDB->QueryDefs("qrycategories")->SQL(), changed);
        QCOMPARE(gDB->QueryDefs("qryCategories")->Name(), QString("qryCategories"));
        w->SelectSite("Alpha");
        QCOMPARE(categoriesShown(), QStringList{"FRIENDS"});
        // Put back the same way, the stored text is the one read again.
        store(before);
        w->SelectSite("Beta \"Q\"");
        w->SelectSite("Alpha");
        QCOMPARE(categoriesShown(), QStringList{"Friends"});
    }

    void deleteAsksAndSelectsTheNeighbour()
    {
        open();
        w->HighLightLink("Beta \"Q\"", ids["Hotel"]);   // its node selected, its site current
        MsgBoxScript::answer(vbNo);
        w->SitesMenuElement_Click(frmMain::SiteDelete);
        QCOMPARE(MsgBoxScript::last().title, QString("Delete Site \"Beta \"Q\"\""));
        QCOMPARE(MsgBoxScript::last().prompt, QString("By deleting this site, all corresponding links in your reciprocal link "
                                                      "list will be removed.\r\n\r\nDo you wish to continue?"));
        QCOMPARE(nodes().size(), 3);

        MsgBoxScript::answer(vbYes);
        w->SiteButtons_Click(frmMain::SiteButtonDelete);
        QCOMPARE(nodes(), (QStringList{"Alpha", "Gamma"}));
        QCOMPARE(gCurrentSite, QString("Alpha"));   // the node before the deleted one
        QCOMPARE(count("SELECT ID FROM tblLinkList WHERE SiteName = 'Beta \"Q\"'"), 0);

        // The first site gives way to the new first site; the last one leaves nothing.
        MsgBoxScript::answer(vbYes);
        w->SitesMenuElement_Click(frmMain::SiteDelete);
        QCOMPARE(gCurrentSite, QString("Gamma"));
        MsgBoxScript::answer(vbYes);
        w->SitesMenuElement_Click(frmMain::SiteDelete);
        QCOMPARE(SiteList(w)->topLevelItemCount(), 0);
        QCOMPARE(gridLinkList(w)->model()->rowCount(), 0);
        QCOMPARE(label(), QString("[ 0 link(s) in current view ]"));
        QVERIFY(!w->windowTitle().contains("[Site:"));
        QCOMPARE(count("SELECT ID FROM tblLinkList WHERE SiteName = 'Alpha'"), 0);   // the negative status too
        QCOMPARE(gCurrentSite, QString());   // no site is current, nor remembered
    }

    void newSiteCancelledChangesNothing()
    {
        open();
        const QString caption = w->windowTitle();
        MsgBoxScript::answerInput(QString());   // the new site's name prompt, cancelled
        auto seen = answerNextModal([](QWidget* m) { static_cast<QDialog*>(m)->reject(); });
        w->SitesMenuElement_Click(frmMain::SiteNew);
        QCOMPARE(seen->name, QString("frmSites"));
        QCOMPARE(MsgBoxScript::pendingAnswers(), 0);
        QCOMPARE(gCurrentSite, QString("Alpha"));
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(nodes().size(), 3);
    }

    void editedTestRulesAreTheOnesInForce()
    {
        // The site window stores the current site's rules on the shared connection; once it has
        // closed, the main window reselects the site and must hold the rules as stored now.
        open();
        QVERIFY(gSiteTestMyLink);
        const auto storeRules = [] {
            RecordsetPtr sites = gDB->OpenRecordset("tblSites");
            sites->FindFirst("SiteID = \"Alpha\"");
            sites->Edit();
            sites->setValue("TestForMyLinkAtRecipSite", false);
            sites->setValue("TestForMyImageAtRecipSite", true);
            sites->setValue("TestForRecipLinkAtMySite", true);
            sites->setValue("TestForRecipImageAtMySite", true);
            sites->Update();
        };
        auto seen = answerNextModal([&](QWidget* m) {
            // Closed once the window has finished its own opening.
            QTimer::singleShot(0, m, [m, storeRules] {
                storeRules();
                static_cast<QDialog*>(m)->reject();
            });
        });
        w->SitesMenuElement_Click(frmMain::SiteEdit);
        QCOMPARE(seen->name, QString("frmSites"));
        QCOMPARE(gCurrentSite, QString("Alpha"));
        QCOMPARE(gSiteTestMyLink, false);
        QCOMPARE(gSiteTestMyImage, true);
        QCOMPARE(gSiteTestRecipLink, true);
        QCOMPARE(gSiteTestRecipImage, true);
    }

    // ---- link commands ----------------------------------------------------------------------------

    void newLinkSavedIsShownInAscendingOrder()
    {
        open();
        w->LinkMenuElementSub_Click(frmMain::SortByTitle);
        w->LinkMenuElementSub_Click(frmMain::SortByTitle);   // by title, descending
        QCOMPARE(titles().first(), QString("Golf"));
        const qint32 before = gCurrentLinkID;

        // Cancelled: the current link is the one before, the view stays as it was.
        auto seen = answerNextModal([](QWidget* m) { static_cast<QDialog*>(m)->reject(); });
        w->LinkMenuElement_Click(frmMain::LinkNew);
        QCOMPARE(seen->name, QString("frmLinks"));
        QCOMPARE(gCurrentLinkID, before);
        QCOMPARE(titles().first(), QString("Golf"));

        seen = answerNextModal([](QWidget* m) {
            QTimer::singleShot(50, m, [m] {
                m->findChild<QLineEdit*>("txtTitle")->setText("Aardvark");
                m->findChild<QLineEdit*>("txtHomePage")->setText("http://aardvark.example/");
                click(m, "buttonLinks_0");
            });
        });
        w->LinkButtons_Click(frmMain::LinkButtonNew);
        QCOMPARE(seen->name, QString("frmLinks"));
        QVERIFY(gCurrentLinkID > 0 && gCurrentLinkID != before);
        QCOMPARE(linkValue("Aardvark", "ID").toInt(), gCurrentLinkID);
        QCOMPARE(titles().first(), QString("Aardvark"));   // sorted again, ascending
        QCOMPARE(gridLinkList(w)->currentIndex().row(), 0);
        QCOMPARE(label(), QString("[ 8 link(s) in current view ]"));
    }

    void linkWindowNextAndPrevLeaveOneRowSelected()
    {
        open();
        selectRows({0, 4}, 2);   // Delta and Echo selected, Charlie current
        auto seen = answerNextModal([](QWidget* m) {
            QTRY_COMPARE(m->findChild<QLineEdit*>("txtTitle")->text(), QString("Charlie"));
            click(m, "buttonLinks_1");
            click(m, "buttonLinks_1");
            click(m, "buttonLinks_2");
            click(m, "buttonLinks_3");
        });
        w->LinkMenuElement_Click(frmMain::LinkEdit);
        QCOMPARE(seen->name, QString("frmLinks"));
        QCOMPARE(gridLinkList(w)->currentIndex().row(), 3);
        QCOMPARE(w->SelectedRows(), QList<int>{3});

        // Delete then removes exactly the link its question names.
        MsgBoxScript::answer(vbYes);
        w->LinkMenuElement_Click(frmMain::LinkDelete);
        QCOMPARE(MsgBoxScript::last().title, QString("Delete Link \"Bravo\""));
        QCOMPARE(titles(), (QStringList{"Delta", "Alpha", "Charlie", "Echo", "Foxtrot", "Golf"}));
    }

    void deletingKeepsWhatWasDeletedBeforeAFailure_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("the file refuses a link") << true;
        QTest::newRow("a link was deleted elsewhere meanwhile") << false;
    }
    void deletingKeepsWhatWasDeletedBeforeAFailure()
    {
        QFETCH(bool, refused);
        SaveSetting(kProductName, "General", "ConfirmDelete", "No");
        open();
        const QString file = gDB->Name();
        // Rows: Delta, Alpha, Charlie, Bravo, Echo, Foxtrot, Golf; the third of the five selected fails.
        selectRows({0, 1, 2, 3, 4}, 0);
        // The grid has shown the rows before anything changes under it.
        QCOMPARE(titles().size(), 7);
        if (refused)
            rawExec(file, "CREATE TRIGGER injected_failure BEFORE DELETE ON tblLinkList WHEN old.Title = 'Charlie' "
                          "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
        else
            rawExec(file, "DELETE FROM tblLinkList WHERE Title = 'Charlie'");
        ExpectErrorLogRecord(refused ? 3000 : 3167);
        ModalWatcher errorWindow([](QWidget* m) { click(m, "errorButton_0"); });
        w->LinkMenuElement_Click(frmMain::LinkDelete);
        QCOMPARE(errorWindow.seen, QStringList{"frmErrorMessage"});
        // What another connection reads is what was committed: the two links before the failure
        // are gone, the failing one is as the failure left it, the rest were not touched.
        QStringList left;
        for (const char* title : {"Delta", "Alpha", "Charlie", "Bravo", "Echo", "Foxtrot", "Golf"})
            if (rawValue(file, "SELECT count(*) FROM tblLinkList WHERE Title = '" + QString(title) + "'").toInt() == 1)
                left << title;
        const QStringList kept = refused ? QStringList{"Charlie", "Bravo", "Echo", "Foxtrot", "Golf"}
                                         : QStringList{"Bravo", "Echo", "Foxtrot", "Golf"};
        QCOMPARE(left, kept);
        QCOMPARE(titles(), kept);
        QCOMPARE(label(), QString("[ %1 link(s) in current view ]").arg(kept.size()));
        // No transaction is left open: another connection can write at once.
        rawExec(file, "UPDATE tblLinkList SET Comments = 'written' WHERE Title = 'Golf'");
        QCOMPARE(linkValue("Golf", "Comments").toString(), QString("written"));
    }

    void newLinkNeedsASite()
    {
        open();
        gCurrentSite.clear();
        w->LinkMenuElement_Click(frmMain::LinkNew);
        QCOMPARE(MsgBoxScript::last().prompt, QString("You must create a site before adding a new link."));
        QVERIFY(!Forms::find("frmLinks"));
    }

    // ---- queue and status commands ----------------------------------------------------------------

    void setEmailQueuesWithTheChosenType()
    {
        open();
        // Rows: Delta, Alpha, Charlie, Bravo, Echo, Foxtrot, Golf. Delta is not queued and has no type.
        selectRows({0, 3, 4}, 0);
        auto seen = answerNextModal([](QWidget* m) {
            QCOMPARE(m->windowTitle(), QString("Select E-mail"));
            auto* list = m->findChild<QListWidget*>("lstSelections");
            QCOMPARE(list->count(), 8);
            QCOMPARE(list->currentRow(), 0);
            list->setCurrentRow(2);
            click(m, "buttonSelection_0");
        });
        w->LinkButtons_Click(frmMain::LinkButtonSetEmail);
        QCOMPARE(seen->name, QString("frmSelectionDialog"));
        for (const char* t : {"Delta", "Bravo", "Echo"}) {
            QCOMPARE(linkValue(t, "Message").toInt(), 3);
            QCOMPARE(linkValue(t, "EmailQueue").toInt(), 1);
        }
        QCOMPARE(gridLinkList(w)->model()->index(3, 0).data(LinkGridModel::StyleSetRole).toString(), QString("Checked"));

        // A link marked not to be sent leaves the queue without a question.
        selectRows({}, 2);
        w->LinkMenuElement_Click(frmMain::LinkSetEmail);
        QCOMPARE(linkValue("Charlie", "EmailQueue").toInt(), 0);
    }

    void setForTestFollowsTheCurrentRow()
    {
        open();
        selectRows({0, 2}, 1);   // Alpha, the current row, is on the test queue
        w->LinkMenuElement_Click(frmMain::LinkSetForTest);
        for (const char* t : {"Delta", "Charlie", "Alpha"})
            QCOMPARE(linkValue(t, "TestQueue").toBool(), QLatin1String(t) == QLatin1String("Alpha"));
        selectRows({}, 0);
        w->LinkButtons_Click(frmMain::LinkButtonSetForTest);
        QVERIFY(linkValue("Delta", "TestQueue").toBool());
    }

    void changeStatusRequeriesTheView()
    {
        open();
        HideInactiveDeclined(w)->setChecked(true);
        QCOMPARE(label(), QString("[ 4 link(s) in current view ]"));
        selectRows({}, 1);
        auto seen = answerNextModal([](QWidget* m) {
            QCOMPARE(m->windowTitle(), QString("Change Status"));
            auto* list = m->findChild<QListWidget*>("lstSelections");
            QCOMPARE(list->currentRow(), 1);   // the link's own status
            list->setCurrentRow(4);            // Inactive
            click(m, "buttonSelection_0");
        });
        w->LinkMenuElement_Click(frmMain::LinkChangeStatus);
        QCOMPARE(seen->name, QString("frmSelectionDialog"));
        QCOMPARE(linkValue("Alpha", "Status").toInt(), 4);
        QCOMPARE(label(), QString("[ 3 link(s) in current view ]"));
        QVERIFY(!titles().contains("Alpha"));
    }

    void setMultipleTestsByStatus()
    {
        open();
        gDB->Execute("UPDATE tblLinkList SET TestQueue = False");
        // The dialog starts with Active and Broken checked; Select queues them for this site only.
        auto seen = answerNextModal([](QWidget* m) { click(m, "buttonLinks_1"); });
        w->LinkButtons_Click(frmMain::LinkButtonSetMultipleTests);
        QCOMPARE(seen->name, QString("frmSetTest"));
        QCOMPARE(count("SELECT ID FROM tblLinkList WHERE TestQueue = True"), 2);
        QVERIFY(linkValue("Charlie", "TestQueue").toBool());
        QVERIFY(linkValue("Bravo", "TestQueue").toBool());
        QCOMPARE(gridLinkList(w)->model()->index(2, 1).data(LinkGridModel::StyleSetRole).toString(), QString("Checked"));

        // The dialog keeps its choices; "Include all sites." reaches Beta's links too.
        seen = answerNextModal([](QWidget* m) {
            QVERIFY(m->findChild<QCheckBox*>("StatusToTest_2")->isChecked());
            m->findChild<QCheckBox*>("SelectAllSites")->setChecked(true);
            click(m, "buttonLinks_1");
        });
        w->LinkMenuElement_Click(frmMain::LinkSetMultipleTests);
        QCOMPARE(count("SELECT ID FROM tblLinkList WHERE TestQueue = True"), 4);
    }

    // ---- results log ----------------------------------------------------------------------------

    void savingAppendsTheWrappedLog()
    {
        open();
        const QString longLine = QString("word ").repeated(30).trimmed();   // 149 characters
        SetStatusLogText(txtResults(w), "First line\r\n" + longLine + "\r\n");
        const QString file = out.path() + "/Results.log";
        for (int i = 0; i < 2; ++i) {
            auto seen = answerNextModal([file](QWidget* m) {
                auto* dlg = qobject_cast<QFileDialog*>(m);
                QCOMPARE(dlg->windowTitle(), QString("Save To"));
                dlg->selectFile(file);
                static_cast<QDialog*>(dlg)->accept();
            });
            w->ResultButtons_Click(frmMain::ResultSave);
            QVERIFY(seen->seen && !seen->name.isEmpty());
        }
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        // Both saves, one after the other, each line ended by CR LF and at most 110 characters,
        // the long line broken between its words.
        const QByteArray once = text.left(text.size() / 2);
        QCOMPARE(text, once + once);
        QVERIFY(once.startsWith("First line\r\nword "));
        QVERIFY(once.endsWith("\r\n"));
        QStringList words;
        for (const QByteArray& line : once.split('\n')) {
            QVERIFY(line.isEmpty() || line.endsWith('\r'));
            QVERIFY(line.size() <= 111);
            words << QString::fromUtf8(line).split(' ', Qt::SkipEmptyParts);
        }
        QCOMPARE(words.join(' ').simplified(), ("First line " + longLine).simplified());

        // Cancelled: nothing is written.
        auto seen = answerNextModal([](QWidget* m) { static_cast<QDialog*>(m)->reject(); });
        w->ResultButtons_Click(frmMain::ResultSave);
        QCOMPARE(QFileInfo(file).size(), qint64(text.size()));
    }

    void printingTheLogPrintsTitleAndLines()
    {
        open();
        SetStatusLogText(txtResults(w), "BEGIN LINK TEST SESSION - now\r\n  checked one link\r\n");
        const QString pdf = printToPdf("log.pdf");
        w->ResultButtons_Click(frmMain::ResultPrint);
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains("Results Log"), qPrintable(text));
        QVERIFY(text.indexOf("BEGIN LINK TEST SESSION - now") > text.indexOf("Results Log"));
        QVERIFY(text.contains("checked one link"));
        QCOMPARE(text.count('\f'), 1);   // one page, no blank one after it
    }

    // A print into a file never replaces a file silently: the default name takes the next free
    // number, and a file the user named is replaced only on Yes (No writes the next free name).
    void printingNeverReplacesAFileSilently_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("answer");   // 0: no question expected
        QTest::addColumn<QString>("written");
        QTest::newRow("default name") << "Printout.pdf" << 0 << "Printout (3).pdf";
        QTest::newRow("named, replaced") << "Report.pdf" << int(vbYes) << "Report.pdf";
        QTest::newRow("named, kept") << "Report.pdf" << int(vbNo) << "Report (3).pdf";
    }
    void printingNeverReplacesAFileSilently()
    {
        QFETCH(QString, chosen);
        QFETCH(int, answer);
        QFETCH(QString, written);
        open();
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString stem = QFileInfo(chosen).completeBaseName();
        // The chosen file and its second number are taken already.
        for (const QString& name : {chosen, stem + " (2).pdf"}) {
            QFile f(folder.path() + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("earlier printout");
        }
        SharedPrinter()->setOutputFormat(QPrinter::PdfFormat);
        SetPrintFile(folder.path() + "/" + chosen);
        SetStatusLogText(txtResults(w), "BEGIN LINK TEST SESSION - now\r\n");
        MsgBoxScript::clearRecords();
        if (answer)
            MsgBoxScript::answer(answer);
        MsgBoxScript::answer(vbOK);
        w->ResultButtons_Click(frmMain::ResultPrint);
        const auto asked = MsgBoxScript::records();
        QCOMPARE(asked.size(), answer ? 2 : 1);
        if (answer) {
            QCOMPARE(asked[0].prompt, QDir::toNativeSeparators(folder.path() + "/" + chosen)
                                          + " already exists.\r\nDo you want to replace it?\r\n\r\nNo saves this printout as "
                                          + stem + " (3).pdf.");
            QCOMPARE(asked[0].buttons, int(vbYesNo | vbExclamation | vbDefaultButton2));
        }
        const QString file = folder.path() + "/" + written;
        QCOMPARE(asked.last().prompt, "The printout was saved in " + QDir::toNativeSeparators(file) + ".");
        QVERIFY2(pdfText(file).contains("BEGIN LINK TEST SESSION"), qPrintable(file));
        // Every other file is as it was; the next print starts from the chosen file again.
        for (const QString& name : {chosen, stem + " (2).pdf"}) {
            if (name == written)
                continue;
            QFile f(folder.path() + "/" + name);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("earlier printout"));
        }
        QCOMPARE(PrintFile(), folder.path() + "/" + chosen);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), written == chosen ? 2 : 3);
    }

    // ---- site report ----------------------------------------------------------------------------

    void siteReportPrintsTheSiteAndAllItsLinks()
    {
        open();
        HideInactiveDeclined(w)->setChecked(true);
        gDB->Execute("UPDATE tblSites SET SiteName = 'Alpha Title', SignatureBlock = Null WHERE SiteID = 'Alpha'");
        gDB->Execute("UPDATE tblLinkList SET Title = 'A title of exactly thirty ch.' WHERE Title = 'Golf'");
        const QString pdf = printToPdf("report.pdf");
        w->SiteReport("Alpha", "Title");
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains("Site Report"), qPrintable(text));
        QVERIFY(text.contains("Site Title: Alpha Title") || text.contains("Site Title:  Alpha Title"));
        QVERIFY(text.contains("E-mail Signature:"));
        QVERIFY(text.contains("* Reciprocal links sorted by \"Title\""));
        QVERIFY(text.contains("Home Page URL"));
        // Every status is listed, in title order, titles cut to 28 characters.
        const QStringList order{"A title of exactly thirty c", "Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"};
        int at = -1;
        for (const QString& t : order) {
            const int i = text.indexOf(t, at + 1);
            QVERIFY2(i > at, qPrintable(t));
            at = i;
        }
        QVERIFY(!text.contains("A title of exactly thirty ch."));
        QVERIFY(text.contains("Page No: 1"));

        // An unknown site: the message, and nothing printed.
        QFile::remove(pdf);
        w->SiteReport("Nowhere", "Title");
        QCOMPARE(MsgBoxScript::last().prompt, QString("An error occurred.  Could not find site Nowhere"));
        QVERIFY(!QFile::exists(pdf));

        // All sites into a file: one document with a page per site, Gamma's last and without links.
        w->SiteReport(QString(), "Email");
        const QStringList pages = pdfText(pdf).split('\f', Qt::SkipEmptyParts);
        QCOMPARE(pages.size(), 3);
        QVERIFY(pages[0].contains("Alpha Title"));
        QVERIFY(pages[0].contains("Page No: 1"));
        QVERIFY(pages[2].contains("Gamma"));
        QVERIFY(pages[2].contains("Page No: 3"));
        QVERIFY(!pages[2].contains("* Reciprocal links"));
        QCOMPARE(MsgBoxScript::last().prompt, "The printout was saved in " + QDir::toNativeSeparators(pdf) + ".");
    }

    // Without a printer the printer writes a PDF file: Print Setup chooses it, the paper and the
    // orientation, and printing says where the printout went.
    void printingWithoutAPrinterWritesTheChosenFile()
    {
        open();
        SharedPrinter()->setOutputFormat(QPrinter::PdfFormat);
        const QString pdf = out.path() + "/chosen/setup";
        QVERIFY(QDir(out.path()).mkpath("chosen"));
        MsgBoxScript::clearRecords();
        // The shared dialog still holds the title of the last file dialog; Print Setup keeps its own.
        frmResources::shared()->Dialogs->setDialogTitle("Attach File");
        QString title;
        auto seen = answerNextModal([&](QWidget* m) {
            title = m->windowTitle();
            m->findChild<QLineEdit*>("txtPrintFile")->setText(out.path() + "/missing/x.pdf");
            click(m, "cmdOK");   // a folder that does not exist is refused, the window stays
            if (!m->isVisible())
                return;
            m->findChild<QLineEdit*>("txtPrintFile")->setText(pdf);
            m->findChild<QRadioButton*>("optLandscape")->setChecked(true);
            click(m, "cmdOK");
        });
        w->ServicesMenuElement_Click(frmMain::FilePrintSetup);
        QCOMPARE(seen->name, QString("CommonDialogPrintSetup"));
        QCOMPARE(title, QString("Print Setup"));
        QCOMPARE(MsgBoxScript::count(), 1);
        QVERIFY(MsgBoxScript::last().prompt.contains("a folder that exists"));
        QCOMPARE(SharedPrinter()->outputFileName(), pdf + ".pdf");
        QCOMPARE(SharedPrinter()->pageLayout().orientation(), QPageLayout::Landscape);

        SetStatusLogText(txtResults(w), "BEGIN LINK TEST SESSION - now\r\n");
        w->ResultButtons_Click(frmMain::ResultPrint);
        const QString text = pdfText(pdf + ".pdf");
        QVERIFY2(text.contains("Results Log") && text.contains("BEGIN LINK TEST SESSION"), qPrintable(text));
        QCOMPARE(MsgBoxScript::last().prompt, "The printout was saved in " + QDir::toNativeSeparators(pdf + ".pdf") + ".");
        QCOMPARE(MsgBoxScript::last().buttons, int(vbInformation));
        SharedPrinter()->setPageOrientation(QPageLayout::Portrait);
    }

    void templateEditorFromTheToolbar()
    {
        open();
        w->BigToolBar_ButtonClick(frmMain::ToolbarTemplates);
        QVERIFY(frmMailEditor::loaded());
        QVERIFY(frmMailEditor::loaded()->isVisible());
    }

    void siteReportCommandShowsItsDialog()
    {
        open();
        auto seen = answerNextModal([](QWidget* m) { click(m, "Command1_2"); });
        w->ServicesMenuElement_Click(frmMain::FileSiteReport);
        QCOMPARE(seen->name, QString("frmSiteReport"));
    }

    // ---- hidden import ----------------------------------------------------------------------------

    void hiddenImportNeedsTheAccessCode()
    {
        {
            QSettings cfg(env->home() + "/Harbinvale.cfg", QSettings::IniFormat);
            cfg.setValue("Configuration/ImportAccessCode", "letmein");
        }
        open();
        // Ctrl+I and Ctrl+Alt+I reach the control as usual.
        QTest::keyClick(gridLinkList(w), Qt::Key_I, Qt::ControlModifier);
        QTest::keyClick(gridLinkList(w), Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(MsgBoxScript::count(), 0);

        auto seen = answerNextModal([](QWidget* m) {
            auto* prompt = qobject_cast<QInputDialog*>(m);
            QCOMPARE(prompt->windowTitle(), QString("Password"));
            QCOMPARE(prompt->labelText(), QString("Enter password:"));
            QCOMPARE(prompt->textEchoMode(), QLineEdit::Password);
            prompt->setTextValue("wrong");
            prompt->accept();
        });
        QTest::keyClick(gridLinkList(w), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(seen->name, QString("PasswordPrompt"));
        QCOMPARE(MsgBoxScript::last().prompt, QString("Invalid password."));
        QCOMPARE(MsgBoxScript::last().buttons, vbCritical | vbOKOnly);

        // The code in capitals opens the import wizard; cancelled, it leaves the view alone.
        QString wizard;
        QTimer::singleShot(0, [&wizard] {
            auto* prompt = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            prompt->setTextValue("LETMEIN");
            QTimer::singleShot(0, [&wizard] {
                QWidget* m = QApplication::activeModalWidget();
                wizard = m ? m->objectName() : QString();
                if (m)
                    static_cast<QDialog*>(m)->reject();
            });
            prompt->accept();
        });
        gStopRequested = true;
        MsgBoxScript::answer(vbYes);   // the wizard's own question when it is cancelled
        QTest::keyClick(SiteList(w), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        QCOMPARE(wizard, QString("frmImportWizard"));
        QVERIFY(!gStopRequested);
        QCOMPARE(MsgBoxScript::count(), 2);
        QCOMPARE(gridLinkList(w)->model()->rowCount(), 7);
    }

    // Another program shortens the data file while the window is open: choosing the site whose
    // links lie past the new end is reported through the error window, the process and the
    // window go on, and nothing is written over the file.
    void fileShortenedUnderTheWindowIsReported()
    {
        const QString data = env->dataDir() + "/Harbdat.mdb";
        addBigSite(data, 3000);
        open();
        QVERIFY(QFile::resize(data, 65536));
        ExpectErrorLogRecord(3049);
        ModalWatcher errors([](QWidget* m) { click(m, "errorButton_0"); });
        w->SelectSite("Big");
        QTRY_VERIFY(!errors.seen.isEmpty());
        QCOMPARE(errors.seen.first(), QString("frmErrorMessage"));
        QVERIFY(w->isVisible());
        QCOMPARE(QFileInfo(data).size(), qint64(65536));
    }

    // The file can no longer be read under a grid of many rows, shortened by another program or
    // failing every read (a disk gone away): scrolling the grid to its end reports one error
    // window, not one per paint; the grid then asks for no rows until the user chooses another
    // site, which reports its own failure once; the window closes without further windows (by
    // its close box or File > Exit), and nothing is written to the file.
    void unreadableFileGivesOneErrorWindowPerAction_data()
    {
        QTest::addColumn<bool>("shortened");
        QTest::addColumn<bool>("exitCommand");
        QTest::newRow("shortened, close box") << true << false;
        QTest::newRow("read error, File > Exit") << false << true;
    }
    void unreadableFileGivesOneErrorWindowPerAction()
    {
        QFETCH(bool, shortened);
        QFETCH(bool, exitCommand);
        const QString data = env->dataDir() + "/Harbdat.mdb";
        // More rows than the page cache holds, so that the rows scrolled to are read from the file.
        const int links = 20000;
        {
            DatabasePtr db = OpenDatabase(data);
            addSite(db, "Big");
            db->Close();
        }
        rawExec(data, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + QString::number(links - 1)
                          + ") INSERT INTO tblLinkList (SiteName, Title, Description) "
                            "SELECT 'Big', 'Link ' || i, replace(printf('%250s', ''), ' ', char(97 + i % 26)) FROM n");
        SaveSetting(kProductName, "General", "Site", "Big");
        open();
        QTableView* grid = gridLinkList(w);
        QCOMPARE(grid->model()->rowCount(), links);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        grid->setFocus();
        grid->viewport()->repaint();
        QCOMPARE(grid->model()->index(0, 2).data().toString(), QString("Link 0"));
        // Whatever was committed is in the file itself now, so that the file's bytes are what the
        // program may not change from here on.
        FoldSharedDatabaseLog();
        if (shortened)
            QVERIFY(QFile::resize(data, 65536));
        const auto bytes = [&] {
            QFile f(data);
            return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                               : QByteArray();
        };
        const QByteArray before = bytes();
        std::optional<FaultVfs::Armed> readsFail;
        if (!shortened)
            readsFail.emplace(FaultVfs::Op::Read, SQLITE_IOERR_READ, "Harbdat.mdb");

        // Each record of Error.log is expected once: a second one fails the test.
        const QRegularExpression gridRecord("^Error\\.log record: error \\d+ in frmMain\\.gridLinkList_UnboundReadData ");
        QTest::ignoreMessage(QtWarningMsg, gridRecord);
        ModalWatcher errors([](QWidget* m) { click(m, "errorButton_0"); });
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(grid, Qt::Key_PageDown);
            grid->viewport()->repaint();
        }
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        grid->viewport()->repaint();
        QCOMPARE(grid->currentIndex().row(), links - 1);
        QCOMPARE(errors.seen, QStringList{"frmErrorMessage"});
        if (!shortened)
            QVERIFY(FaultVfs::faults() > 0);
        // Scrolling back shows the rows held, and reads and reports nothing more.
        for (int i = 0; i < 3; ++i) {
            QTest::keyClick(grid, Qt::Key_PageUp);
            grid->viewport()->repaint();
        }
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        grid->viewport()->repaint();
        QCOMPARE(grid->model()->index(0, 2).data().toString(), QString("Link 0"));
        QCOMPARE(errors.seen.size(), 1);
        QCOMPARE(MsgBoxScript::count(), 0);

        // Another site is a new request: its failure is reported once.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Error\\.log record: error \\d+ in frmMain\\."));
        w->SelectSite("Alpha");
        grid->viewport()->repaint();
        QCOMPARE(errors.seen.size(), 2);

        QPointer<frmMain> window(w);
        if (exitCommand)
            w->ServicesMenuElement_Click(frmMain::FileExit);
        else
            QVERIFY(w->close());
        QVERIFY(!window || !window->isVisible());
        w = nullptr;
        QCOMPARE(errors.seen.size(), 2);
        QCOMPARE(MsgBoxScript::count(), 0);
        QVERIFY(!gDB);
        readsFail.reset();
        QCOMPARE(bytes(), before);
    }
};

QTEST_MAIN(TestMainCommands)
#include "tst_maincommands.moc"
