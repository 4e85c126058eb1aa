// The column chooser: filling its lists from a grid, the move buttons, and what its owner reads.
#include "TestEnv.h"
#include "records/frmCustomizeGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QtTest>

namespace {
// The link grid's columns as the chooser sees them: caption, key, shown at start.
struct Col { const char* caption; const char* key; bool shown; };
// The position in this table is the column index used throughout, so 4 is Home Page. The first
// character of the key, not of the caption, decides how a column is treated: "SiteName" is
// internal because its key is "~SiteName".
const Col kCols[] = {
    {"E-mail Queue", "*EmailQueue", true}, {"Test Queue", "*TestQueue", true}, {"Website", "Title", true},
    {"Description", "Description", false}, {"Home Page", "HomePage", true}, {"Link Page", "LinkPage", false},
    {"Image", "ImageFile", false}, {"Webmaster", "FullName", false}, {"E-mail Address", "Email", false},
    {"Offers", "*Offers", true}, {"Status", "*Status", true}, {"Results", "*TestResults", true},
    {"SiteName", "~SiteName", false}, {"~LinkID", "~LinkID", false}, {"Note", "Notes", true},
    {"EmailQueueValue", "~EmailQueueValue", false}, {"*TestQueueValue", "~TestQueueValue", false},
    {"*StatusValue", "~StatusValue", false}, {"*ResultsValue", "~ResultsValue", false},
    {"*CommentsValue", "~CommentsValue", false}, {"Category", "Category", false}};

QStringList texts(const QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

// Walks the rows from the top so that the result is in list order, which selectedItems() does not
// promise.
QStringList selected(const QListWidget* l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->isSelected())
            out << l->item(i)->text();
    return out;
}

// These eight and the six below make up the 14 columns a user can choose from; the other seven of
// the 21 have "~" keys.
const QStringList kDefaultCurrent = {"E-mail Queue", "Test Queue", "Website", "Home Page", "Offers", "Status", "Results", "Note"};
const QStringList kDefaultAvailable = {"Description", "Link Page", "Image", "Webmaster", "E-mail Address", "Category"};

// The owner the chooser calls back by name.
class Owner : public QObject
{
    Q_OBJECT
public:
    QList<bool> calls;
    frmCustomizeGrid* chooser = nullptr;
    // Reached through the meta-object, so the name and the bool argument have to match what the
    // chooser calls. False refills both lists, while true is only recorded here.
    Q_INVOKABLE void SetDefault(bool Save = false)
    {
        calls << Save;
        if (!Save) {
            chooser->Current->clear();
            chooser->Current->addItems(kDefaultCurrent);
            chooser->Available->clear();
            chooser->Available->addItems(kDefaultAvailable);
        }
    }
};
}

// One chooser, grid and owner serve all the tests, because load() hands back the same window each
// time. Each test therefore sets the hidden columns and reloads the lists itself before it looks
// at them.
class TestCustomizeGrid : public QObject
{
    Q_OBJECT
    TestEnv* env = nullptr;
    // No rows are needed, since the chooser is tested on the header data and the hidden state of
    // the columns alone.
    QStandardItemModel model{0, 21};
    QTableView grid;
    Owner owner;
    frmCustomizeGrid* dlg = nullptr;

    void showColumns(const QList<int>& shown)
    {
        for (int c = 0; c < 21; ++c)
            grid.setColumnHidden(c, !shown.contains(c));
    }
    void resetChooser()
    {
        // The indexes of the kDefaultCurrent columns, in the same order.
        showColumns({0, 1, 2, 4, 9, 10, 11, 14});
        dlg->LoadList(&grid, &owner);
        // Forgets earlier calls, so that a test sees only those its own steps cause.
        owner.calls.clear();
    }
    // Shows the chooser modally as the main window does and runs the given steps inside it.
    void runModal(const std::function<void()>& steps)
    {
        bool appeared = false;
        // exec() blocks until the chooser closes, so the steps are queued first and run inside its
        // event loop.
        QTimer::singleShot(0, [&] {
            appeared = QApplication::activeModalWidget() == dlg;
            steps();
            // Steps that leave the chooser open would keep exec() from returning, so it is
            // cancelled for them. Button 0 is Default, 1 is Apply and 2 is Cancel.
            if (dlg->isVisible())
                dlg->CustomizeButtons_Click(2);
        });
        dlg->exec();
        QVERIFY(appeared);
    }

private slots:
    void initTestCase()
    {
        env = new TestEnv;
        for (int c = 0; c < 21; ++c) {
            model.setHeaderData(c, Qt::Horizontal, QString::fromLatin1(kCols[c].caption));
            // The key goes under its own role beside the caption, which stays the text that the
            // lists show.
            model.setHeaderData(c, Qt::Horizontal, QString::fromLatin1(kCols[c].key), frmCustomizeGrid::ColumnKeyRole);
        }
        grid.setModel(&model);
        dlg = frmCustomizeGrid::load();
        owner.chooser = dlg;
        QCOMPARE(frmCustomizeGrid::load(), dlg);   // loaded once
    }

    void cleanupTestCase() { delete env; }

    void loadList_data()
    {
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<QStringList>("available");
        QTest::newRow("default") << QList<int>{0, 1, 2, 4, 9, 10, 11, 14} << kDefaultCurrent << kDefaultAvailable;
        // Hidden "*" columns are offered nowhere; "~" columns are never listed, even when shown.
        QTest::newRow("starred hidden, internal shown")
            << QList<int>{2, 3, 13} << QStringList{"Website", "Description"}
            << QStringList{"Home Page", "Link Page", "Image", "Webmaster", "E-mail Address", "Note", "Category"};
    }
    void loadList()
    {
        QFETCH(QList<int>, shown);
        QFETCH(QStringList, current);
        QFETCH(QStringList, available);
        showColumns(shown);
        dlg->LoadList(&grid, &owner);
        QCOMPARE(texts(dlg->Current), current);
        QCOMPARE(texts(dlg->Available), available);
        QCOMPARE(dlg->Current->currentRow(), 0);
        QCOMPARE(dlg->Available->currentRow(), 0);
    }

    void currentListsIndexOrderNotDisplayOrder()
    {
        resetChooser();
        showColumns({0, 2});
        // Puts Website in front on screen while its column index stays 2. Display order would list
        // it before E-mail Queue; index order lists it after.
        grid.horizontalHeader()->moveSection(grid.horizontalHeader()->visualIndex(2), 0);
        dlg->LoadList();   // keeps the grid given before
        QCOMPARE(texts(dlg->Current), (QStringList{"E-mail Queue", "Website"}));
        // Moves the section back, because the grid is shared with the tests that follow.
        grid.horizontalHeader()->moveSection(grid.horizontalHeader()->visualIndex(2), 2);
    }

    void addInsertsAfterCurrentInReverseOrder()
    {
        resetChooser();
        runModal([&] {
            dlg->Current->setCurrentRow(2);   // Website
            // LoadList() leaves row 0 current, so the selection is cleared to make sure that
            // exactly the two rows picked next are moved.
            dlg->Available->clearSelection();
            dlg->Available->item(0)->setSelected(true);
            dlg->Available->item(1)->setSelected(true);
            // Apply is disabled until something has been moved.
            QVERIFY(!dlg->CustomizeButtons[1]->isEnabled());
            dlg->MoveButton_Click(0);
            // Each column goes in directly below Website. Description lands there first, then Link
            // Page takes that place and pushes it down, which reverses the two.
            QCOMPARE(texts(dlg->Current), (QStringList{"E-mail Queue", "Test Queue", "Website", "Link Page", "Description",
                                                       "Home Page", "Offers", "Status", "Results", "Note"}));
            QCOMPARE(selected(dlg->Current), (QStringList{"Link Page", "Description"}));
            QCOMPARE(texts(dlg->Available), (QStringList{"Image", "Webmaster", "E-mail Address", "Category"}));
            // With its selected rows gone, the list selects the first one left.
            QCOMPARE(selected(dlg->Available), QStringList{"Image"});
            QVERIFY(dlg->CustomizeButtons[1]->isEnabled());
            dlg->CustomizeButtons_Click(1);
        });
        QCOMPARE(dlg->Action, 1);
        QVERIFY(!dlg->Default);
        // Applying without Default leaves the owner alone; it reads the lists itself.
        QVERIFY(owner.calls.isEmpty());
    }

    void removeEverythingDisablesApplyAndRemove()
    {
        resetChooser();
        runModal([&] {
            dlg->Current->selectAll();
            dlg->MoveButton_Click(1);
            QCOMPARE(dlg->Current->count(), 0);
            // All 8 shown columns join the 6 available ones.
            QCOMPARE(dlg->Available->count(), 14);
            QVERIFY(!dlg->CustomizeButtons[1]->isEnabled());
            QVERIFY(!dlg->MoveButton[1]->isEnabled());
            // Any move re-enables Apply, even one that moves nothing.
            dlg->MoveButton_Click(2);
            QVERIFY(dlg->CustomizeButtons[1]->isEnabled());
            dlg->CustomizeButtons_Click(2);
        });
        // Cancel brings back the lists of the moment the window was shown.
        QCOMPARE(dlg->Action, 0);
        QCOMPARE(texts(dlg->Current), kDefaultCurrent);
        QCOMPARE(texts(dlg->Available), kDefaultAvailable);
        // Remove was disabled above and the chooser is shared, so it is enabled by hand for the
        // following tests.
        dlg->MoveButton[1]->setEnabled(true);
    }

    void upAndDownStopAtTheEnds()
    {
        resetChooser();
        dlg->Current->setCurrentRow(0);
        // Button 2 moves up and button 3 moves down. The first row cannot go higher, so nothing
        // changes.
        dlg->MoveButton_Click(2);
        QCOMPARE(texts(dlg->Current), kDefaultCurrent);
        dlg->MoveButton_Click(3);
        QCOMPARE(dlg->Current->item(1)->text(), QString("E-mail Queue"));
        // The moved row stays current, so repeated clicks carry the same column further.
        QCOMPARE(dlg->Current->currentRow(), 1);
        dlg->Current->setCurrentRow(dlg->Current->count() - 1);
        dlg->MoveButton_Click(3);
        QCOMPARE(dlg->Current->item(dlg->Current->count() - 1)->text(), QString("Note"));
        // With no current row there is nothing to move, and the list has to stay as it is.
        dlg->Current->setCurrentRow(-1);
        const QStringList before = texts(dlg->Current);
        dlg->MoveButton_Click(3);
        QCOMPARE(texts(dlg->Current), before);
    }

    void defaultThenApplyAndDefaultThenCancel()
    {
        // Showing Website alone makes the lists differ from the default ones, so the refill and
        // the later restore can both be seen.
        showColumns({2});
        dlg->LoadList(&grid, &owner);
        owner.calls.clear();
        runModal([&] {
            dlg->CustomizeButtons_Click(0);
            QVERIFY(dlg->Default);
            QCOMPARE(texts(dlg->Current), kDefaultCurrent);
            dlg->CustomizeButtons_Click(1);
        });
        QCOMPARE(dlg->Action, 1);
        QVERIFY(dlg->Default);
        QCOMPARE(owner.calls, (QList<bool>{false, true}));   // refill, then drop the stored layout

        showColumns({2});
        // Called without arguments, it keeps the grid and the owner given before.
        dlg->LoadList();
        owner.calls.clear();
        runModal([&] {
            dlg->CustomizeButtons_Click(0);
            dlg->CustomizeButtons_Click(2);
        });
        QCOMPARE(dlg->Action, 0);
        // Cancel undoes the refill as well, and the owner never gets the call with true, so a
        // stored layout would be kept.
        QCOMPARE(texts(dlg->Current), QStringList{"Website"});
        QCOMPARE(owner.calls, QList<bool>{false});
    }

    void defaultThenMoveAppliesTheLists()
    {
        resetChooser();
        runModal([&] {
            dlg->CustomizeButtons_Click(0);
            dlg->Current->setCurrentRow(1);
            dlg->MoveButton_Click(3);
            // A move after Default makes the lists the user's own again. Apply then leaves out the
            // call with true, and the owner goes by the lists.
            QVERIFY(!dlg->Default);
            dlg->CustomizeButtons_Click(1);
        });
        QCOMPARE(dlg->Action, 1);
        QVERIFY(!dlg->Default);
        QCOMPARE(owner.calls, QList<bool>{false});
    }

    void escapeAndCloseBoxCancel()
    {
        resetChooser();
        runModal([&] {
            dlg->Current->selectAll();
            dlg->MoveButton_Click(1);
            // Esc hides the chooser at once, so the fallback in runModal() has nothing left to
            // cancel and the result comes from the key alone.
            QTest::keyClick(dlg, Qt::Key_Escape);
        });
        QCOMPARE(dlg->Action, 0);
        QCOMPARE(texts(dlg->Current), kDefaultCurrent);
        QVERIFY(!dlg->isVisible());
    }
};

QTEST_MAIN(TestCustomizeGrid)
#include "tst_customizegrid.moc"
