// The link properties window against a real database: what it shows, what it writes, how it moves
// through the main window's link view and how it closes.
#include "LinkWindowsFixture.h"
#include "jet/JetFixture.h"

#include "MainWindowStandIn.h"
#include "core/globals.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "records/frmLinks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

using namespace LinkWindowsFixture;

namespace {
// The double quotes in the name take part in each test that filters by site or stores a site name.
const QString kSite = QStringLiteral("My \"Best\" Site");
const QString kSaveQuestion = QStringLiteral("You have made changes without saving.  Do you wish to save them now?");

// The main window's link view of the current site, as the link window reads it.
RecordsetPtr linkView()
{
    // All parameters are set before the query is opened. The links made in init() have status 0, 2
    // or 3, well between the two limits, so the range leaves none of them out.
    QueryDefPtr q = gDB->QueryDefs("qryLinkList");
    q->setParameter("Site", gCurrentSite);
    q->setParameter("StatusLow", -1);
    q->setParameter("StatusHigh", 6);
    return q->OpenRecordset();
}

// Reads one column straight from the table, past the window. A missing row gives an empty
// QVariant, which is null just like an empty field and turns into 0 or an empty string when
// converted. A test for null therefore needs an id that is known to exist.
QVariant field(int id, const QString& name)
{
    RecordsetPtr rs = gDB->OpenRecordset("SELECT " + name + " FROM tblLinkList WHERE ID = " + QString::number(id));
    return rs->Eof() ? QVariant() : rs->Fields(0).Value();
}

// Writes through the recordset, so the value needs no quoting and may contain line breaks. The row
// must exist, since Edit() works on the current record.
void setField(int id, const QString& name, const QVariant& value)
{
    RecordsetPtr rs = gDB->OpenRecordset("SELECT * FROM tblLinkList WHERE ID = " + QString::number(id));
    rs->Edit();
    rs->setValue(name, value);
    rs->Update();
}

// Counts the links of every site, including the foreign one from init(), so the tests compare it
// with an earlier count and not with a fixed number.
int linkCount()
{
    return gDB->OpenRecordset("SELECT Count(*) AS N FROM tblLinkList")->Value("N").toInt();
}

// Lists the message texts in the order they appeared. Comparing the whole list also proves that no
// further message came up.
QStringList prompts()
{
    QStringList out;
    for (const auto& r : MsgBoxScript::records())
        out << r.prompt;
    return out;
}
}

class TestLinks : public QObject
{
    Q_OBJECT
    TestEnv* env = nullptr;
    // Registered by address for the whole run, so it has to outlive all link windows. Its counters
    // keep their values between tests unless init() resets them.
    MainWindowStandIn main;
    int mCat = 0, mOtherCat = 0;
    // IDs of the current site's three links in the order the view steps through them: Alpha, Beta,
    // Gamma.
    int mFirst = 0, mSecond = 0, mThird = 0;

    // The numbers, as the tests use them: 0 is OK, 1 next, 2 previous, 3 Cancel and 4 saves
    // without closing. Button 4 is enabled only while there is something to save, so the tests
    // also read it as the sign of unsaved changes.
    QPushButton* button(QWidget* w, int i) { return ctl<QPushButton>(w, QStringLiteral("buttonLinks_%1").arg(i)); }

    // An id of -1 opens a blank new link. The view is opened afresh on each call, so rows that a
    // test changes beforehand are in it. The check uses QTest::qVerify because QVERIFY cannot be
    // used in a function with a return value.
    QPointer<frmLinks> open(qint32 id)
    {
        gCurrentLinkID = id;
        main.linkList = linkView();
        QPointer<frmLinks> f = new frmLinks;
        QTest::qVerify(showAndActivate(f), "showAndActivate(f)", "the activation ran", __FILE__, __LINE__);
        return f;
    }

private slots:
    void initTestCase()
    {
        env = openDatabase();
        SetMainWindow(&main);
    }

    void init()
    {
        gDB->Execute("DELETE FROM tblLinkList");
        gDB->Execute("DELETE FROM tblCategory");
        gDB->Execute("DELETE FROM tblSites");
        addSite(gDB, kSite);
        addSite(gDB, "Other");
        gCurrentSite = kSite;
        mOtherCat = addCategory(gDB, "Other", "Elsewhere");
        mCat = addCategory(gDB, kSite, "Gardening");
        addCategory(gDB, kSite, "Cooking");
        // Alpha has nearly every field filled, and the values follow the column list in the same
        // order. Beta is almost bare, and Gamma carries failed results and a category that belongs
        // to another site.
        mFirst = addLink(gDB, kSite, "Alpha", 2, "Description, Email, LinkPage, ImageFile, FullName, IPAddress, Comments, CategoryID, "
                         "Message, EmailQueue, TestQueue, Results, Offers, LastSuccessfulTest",
                         "\"Line one\", \"a@alpha.example\", \"http://alpha.example/links\", "
                         "\"alpha.gif\", \"Al Pha\", \"10.0.0.1\", \"Old note\", " + QString::number(mCat) + ", 3, 2, True, 1, 4, #2024-03-05 14:30:00#");
        // The two-line text is stored as a value here, which keeps the line break out of the SQL
        // statement above.
        setField(mFirst, "Description", "Line one\r\nLine two");
        mSecond = addLink(gDB, kSite, "Beta", 0);
        mThird = addLink(gDB, kSite, "Gamma", 3, "Results, Message, CategoryID", "20, -1, " + QString::number(mOtherCat));
        // This link belongs to another site and must never be reached: moving on from Gamma has to
        // report the last record.
        addLink(gDB, "Other", "Foreign", 0);
        main.refreshes = 0;
        main.highlights.clear();
        MsgBoxScript::begin();
    }

    void cleanup()
    {
        const auto windows = loadedWindows();
        for (QWidget* w : windows)
            if (qobject_cast<frmLinks*>(w)) {
                // A test that stopped early can leave edits behind, and unloading would then ask
                // about saving. The queued No lets the window go without writing anything.
                MsgBoxScript::answer(vbNo);
                Forms::unload(w);
            }
        QVERIFY(waitUnloadedDeleted(windows));
        MsgBoxScript::end();
    }

    void cleanupTestCase()
    {
        // The view is a recordset of this database, so it is released before the database is
        // closed.
        main.linkList.reset();
        SetMainWindow(nullptr);
        closeDatabase(env);
    }

    // The value is a sum of flags, and each known flag gives one numbered line. 3 is 1 + 2, and
    // neither has a text. 20 is 16 + 4: since 4 alone gives the line about my link, the other line
    // belongs to 16, and it comes first although its flag is larger. 768 is 512 + 256.
    void showResults_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("3 adds nothing") << 3 << "";
        QTest::newRow("4") << 4 << "1: My link was missing on the reciprocal site";
        QTest::newRow("20") << 20 << "1: Reciprocal link was missing on my site\r\n2: My link was missing on the reciprocal site";
        QTest::newRow("768") << 768
                             << "1: An undetermined error was encountered while accessing the my link page\r\n"
                                "2: An undetermined error was encountered while accessing the reciprocal link page";
    }
    void showResults()
    {
        QFETCH(int, value);
        QFETCH(QString, text);
        QCOMPARE(frmLinks::ShowResults(value), text);
    }

    // 1020 is the sum of the eight flags from 4 to 512. The numbers in front count the lines
    // printed, so they run from 1 to 8 without gaps.
    void showResultsEveryFlag()
    {
        const QStringList lines = frmLinks::ShowResults(1020).split("\r\n");
        QCOMPARE(lines.size(), 8);
        for (int i = 0; i < 8; ++i)
            QVERIFY(lines[i].startsWith(QString::number(i + 1) + ": "));
        QVERIFY(lines[2].endsWith("Link page on reciprocal site was not found"));
    }

    // Follows one stored link to the screen and back. Only the title is edited, so each other
    // field must survive the round trip unchanged.
    void displaysStoredLink()
    {
        auto f = open(mFirst);
        QVERIFY(f && f->isVisible());
        QCOMPARE(f->windowTitle(), QString("Link Properties  [Alpha]"));
        QCOMPARE(ctl<QLineEdit>(f, "txtLinkID")->text(), QString::number(mFirst));
        // The edit box holds a plain \n where the table has \r\n. Saving has to turn it back,
        // which the comparison after the save checks.
        QCOMPARE(ctl<QPlainTextEdit>(f, "txtDescription")->toPlainText(), QString("Line one\nLine two"));
        QCOMPARE(ctl<QLineEdit>(f, "txtIPAddress")->text(), QString("10.0.0.1"));
        QCOMPARE(ctl<QLineEdit>(f, "txtOffers")->text(), QString("4"));
        QCOMPARE(ctl<QPlainTextEdit>(f, "txtLastResults")->toPlainText(), QString("Last test successful"));
        // The stored value also has a time of day, but the label shows the date alone, in the long
        // format of the locale.
        QCOMPARE(ctl<QLabel>(f, "lblLastSuccessfulTest")->text(), QLocale().toString(QDate(2024, 3, 5), QLocale::LongFormat));
        QVERIFY(ctl<QCheckBox>(f, "Queue_0")->isChecked());
        QVERIFY(ctl<QCheckBox>(f, "Queue_1")->isChecked());
        QCOMPARE(ctl<QComboBox>(f, "comboStatus")->currentIndex(), 2);
        // The stored message number is used directly as the list position: 3 selects entry 3.
        QCOMPARE(ctl<QComboBox>(f, "comboNextEmail")->currentIndex(), 3);
        auto* cat = ctl<QComboBox>(f, "comboCategory");
        QCOMPARE(cat->count(), 3);   // the blank entry and this site's two categories only
        QCOMPARE(cat->itemText(0), QString());
        QCOMPARE(cat->currentText(), QString("Gardening"));
        // Filling the controls raised their change handlers, yet nothing is changed.
        QVERIFY(!button(f, 4)->isEnabled());

        // A title typed shows in the caption and marks the record as changed.
        ctl<QLineEdit>(f, "txtTitle")->setText("Alpha Two");
        QCOMPARE(f->windowTitle(), QString("Link Properties  [Alpha Two]"));
        QVERIFY(button(f, 4)->isEnabled());
        button(f, 4)->click();
        QCOMPARE(field(mFirst, "Title").toString(), QString("Alpha Two"));
        QCOMPARE(field(mFirst, "Description").toString(), QString("Line one\r\nLine two"));
        QCOMPARE(field(mFirst, "CategoryID").toInt(), mCat);
        QCOMPARE(field(mFirst, "Message").toInt(), 3);
        QCOMPARE(field(mFirst, "Status").toInt(), 2);
        // The hidden queue boxes write back what they showed; "not to be sent" stays so.
        QCOMPARE(field(mFirst, "EmailQueue").toInt(), 2);
        QCOMPARE(field(mFirst, "TestQueue").toBool(), true);
        QCOMPARE(field(mFirst, "Offers").toInt(), 4);
        QCOMPARE(gCurrentLinkID, mFirst);
    }

    // Two lists treat missing values differently. For the category, Null selects nothing and 0
    // selects the blank entry; for the message, Null selects the first entry and -1 selects
    // nothing. A category that is not in this site's list also selects nothing.
    void displaysLists_data()
    {
        QTest::addColumn<QString>("categoryId");   // "own", "foreign", "deleted", or a literal
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("categoryIndex");
        QTest::addColumn<int>("messageIndex");
        QTest::newRow("Null, Null") << "Null" << "Null" << -1 << 0;
        QTest::newRow("blank, none chosen") << "0" << "-1" << 0 << -1;
        QTest::newRow("other site's category") << "foreign" << "0" << -1 << 0;
        QTest::newRow("deleted category") << "deleted" << "8" << -1 << 8;
    }
    void displaysLists()
    {
        QFETCH(QString, categoryId);
        QFETCH(QString, message);
        QFETCH(int, categoryIndex);
        QFETCH(int, messageIndex);
        QString value = categoryId;
        if (categoryId == "foreign")
            value = QString::number(mOtherCat);
        else if (categoryId == "deleted")
            value = QString::number(mCat + 1000);
        gDB->Execute("UPDATE tblLinkList SET CategoryID = " + value + ", Message = " + message + " WHERE ID = " + QString::number(mSecond));
        // Starting on Alpha leaves Gardening selected in the list. If moving on did not reset the
        // selection, Beta would appear to have that category.
        auto f = open(mFirst);
        button(f, 1)->click();   // from a link with a category to this one
        QCOMPARE(ctl<QLineEdit>(f, "txtLinkID")->text(), QString::number(mSecond));
        QCOMPARE(ctl<QComboBox>(f, "comboCategory")->currentIndex(), categoryIndex);
        QCOMPARE(ctl<QComboBox>(f, "comboNextEmail")->currentIndex(), messageIndex);
        QVERIFY(!button(f, 4)->isEnabled());

        // Saved without choosing a category, the stored value stays.
        ctl<QLineEdit>(f, "txtFullName")->setText("Bea");
        button(f, 4)->click();
        QCOMPARE(field(mSecond, "FullName").toString(), QString("Bea"));
        // An index of -1 means that no choice was made, so the old value is left alone even when
        // it points to another site's category or a deleted one. The blank entry is a real choice
        // and writes 0.
        if (categoryIndex < 0)
            QCOMPARE(field(mSecond, "CategoryID").toString(), value == "Null" ? QString() : value);
        else
            QCOMPARE(field(mSecond, "CategoryID").toInt(), 0);
    }

    // Follows a new link through two saves. The first inserts a row and puts its ID into
    // gCurrentLinkID; the second must find the window already tied to that row.
    void newLinkIsBlankAndSavedOnce()
    {
        const int before = linkCount();
        auto f = open(-1);
        QCOMPARE(f->windowTitle(), QString("Link Properties"));
        QCOMPARE(ctl<QLineEdit>(f, "txtLinkID")->text(), QString("-1"));
        QCOMPARE(ctl<QComboBox>(f, "comboStatus")->currentIndex(), 0);
        QCOMPARE(ctl<QComboBox>(f, "comboCategory")->currentIndex(), -1);
        QCOMPARE(ctl<QComboBox>(f, "comboNextEmail")->currentIndex(), -1);
        // A new link can be saved from the start, although nothing has been typed yet.
        QVERIFY(button(f, 4)->isEnabled());

        ctl<QLineEdit>(f, "txtTitle")->setText("  Delta ");
        ctl<QLineEdit>(f, "txtHomePage")->setText("https://delta.example/");
        ctl<QPlainTextEdit>(f, "txtComments")->setPlainText("first\nsecond");
        button(f, 4)->click();
        QCOMPARE(MsgBoxScript::count(), 0);
        QCOMPARE(linkCount(), before + 1);
        const int id = gCurrentLinkID;
        // IDs grow with each insert, so the new one lies above those from init().
        QVERIFY(id > mThird);
        QCOMPARE(field(id, "SiteName").toString(), kSite);
        QCOMPARE(field(id, "Title").toString(), QString("  Delta "));   // untrimmed
        QCOMPARE(field(id, "Comments").toString(), QString("first\r\nsecond"));
        // Lists without a choice are stored in different ways: the message as -1, the category as
        // Null.
        QCOMPARE(field(id, "Message").toInt(), -1);
        QCOMPARE(field(id, "Status").toInt(), 0);
        QCOMPARE(field(id, "EmailQueue").toInt(), 0);
        QVERIFY(field(id, "CategoryID").isNull());
        QCOMPARE(field(id, "Description").toString(), QString());
        QCOMPARE(main.refreshes, 1);
        QVERIFY(!button(f, 4)->isEnabled());

        // The saved link is now a stored one: a second save changes it and adds none.
        auto* cat = ctl<QComboBox>(f, "comboCategory");
        cat->setCurrentIndex(2);
        // Entry 0 is blank and entry 2 is the site's second category. The list item carries the
        // category's ID as its data, and that is what gets stored, not the position.
        const int chosen = cat->itemData(2).toInt();
        button(f, 0)->click();
        QTRY_VERIFY(!f);
        QCOMPARE(linkCount(), before + 1);
        QCOMPARE(field(id, "CategoryID").toInt(), chosen);
    }

    void linkNotFoundWarnsAndCloses()
    {
        // No link has the ID 0. The window gives its warning and closes by itself, so it is run
        // with exec() here and not through open(), which expects a window that stays.
        gCurrentLinkID = 0;
        main.linkList = linkView();
        QPointer<frmLinks> f = new frmLinks;
        bool shown = false;
        // Queued before the blocking exec() call to note whether the window was on screen when the
        // event loop ran.
        QTimer::singleShot(0, [&] { shown = f && f->isVisible(); });
        f->exec();
        QTRY_VERIFY(!f);
        QVERIFY(shown);
        QCOMPARE(gCurrentLinkID, 0);
        QCOMPARE(MsgBoxScript::count(), 1);
        const auto r = MsgBoxScript::last();
        QCOMPARE(r.prompt, QString("Could not locate this record's properties.\r\n\r\nIf this problem persists, exit Harbinvale and restart \r\n"
                                   "the program.  If it still persists, try repairing the \r\ndatabase by selecting the Repair Database option in \r\n"
                                   "the Tools menu."));
        QCOMPARE(r.buttons, int(vbExclamation));
        QCOMPARE(r.title, QString("Harbinvale Zel"));
    }

    // Each row breaks at most one rule, so exactly one message is expected. The e-mail, link page
    // and image may be empty, while the title and the home page may not. A title of one space
    // passes because nothing is trimmed.
    void validation_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("linkPage");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("message");   // empty: saved
        // The text names both required fields even if only one is missing, so the first two rows
        // expect the same message.
        const QString required = QString("Required information, which is shown in red on the properties screen, is missing.\r\n"
                                         "Please ensure that this information is provided before saving:\r\n\r\n")
                                 + QChar(0xB0) + " Title\r\n" + QChar(0xB0) + " Home Page URL";
        QTest::newRow("no title") << "" << "http://x.example" << "" << "" << "" << required;
        QTest::newRow("no home page") << "T" << "" << "" << "" << "" << required;
        QTest::newRow("blank title passes") << " " << "http://x.example" << "" << "" << "" << "";
        QTest::newRow("bad e-mail") << "T" << "http://x.example" << "nobody" << "" << ""
                                    << "The e-mail address is improperly formatted.  (Example: webmaster@example.com)";
        QTest::newRow("home without scheme") << "T" << "www.x.example" << "a@b.c" << "" << ""
                                             << "The Home Page URL is improperly formatted.  (Example: http://www.example.com)";
        QTest::newRow("bad link page") << "T" << "http://x.example" << "" << "x.example/links" << ""
                                       << "The Link Page URL is improperly formatted.  (Example: http://www.example.com/links.htm)";
        QTest::newRow("image with slash") << "T" << "http://x.example" << "" << "" << "img/b.gif"
                                          << "The Image file appears to contain a path.  Specify only the file name.  (Example: mybanner.gif)";
        QTest::newRow("image with backslash") << "T" << "http://x.example" << "" << "" << "img\\b.gif"
                                              << "The Image file appears to contain a path.  Specify only the file name.  (Example: mybanner.gif)";
    }
    void validation()
    {
        QFETCH(QString, title);
        QFETCH(QString, home);
        QFETCH(QString, email);
        QFETCH(QString, linkPage);
        QFETCH(QString, image);
        QFETCH(QString, message);
        auto f = open(mSecond);
        ctl<QLineEdit>(f, "txtTitle")->setText(title);
        ctl<QLineEdit>(f, "txtHomePage")->setText(home);
        ctl<QLineEdit>(f, "txtEmail")->setText(email);
        ctl<QLineEdit>(f, "txtLinkPage")->setText(linkPage);
        ctl<QLineEdit>(f, "txtImageFile")->setText(image);
        button(f, 4)->click();
        // A refused save leaves the row in the table as it was and the edits still marked as
        // unsaved; an accepted one clears the mark.
        if (message.isEmpty()) {
            QCOMPARE(MsgBoxScript::count(), 0);
            QCOMPARE(field(mSecond, "Title").toString(), title);
            QVERIFY(!button(f, 4)->isEnabled());
        } else {
            QCOMPARE(prompts(), QStringList{message});
            QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation));
            QCOMPARE(field(mSecond, "Title").toString(), QString("Beta"));
            QVERIFY(button(f, 4)->isEnabled());
        }
    }

    // Walks from Beta to Gamma, tries to go past the end, then returns to Alpha and tries to go
    // past the start. Along the way the save question is answered with No, Yes and Cancel.
    void nextAndPrevStopAtTheEnds()
    {
        auto f = open(mSecond);
        button(f, 1)->click();
        QCOMPARE(ctl<QLineEdit>(f, "txtTitle")->text(), QString("Gamma"));
        QCOMPARE(gCurrentLinkID, mThird);
        // 20 is the value stored for Gamma. The box returns its text with plain \n, so the
        // expected \r\n is replaced first.
        QCOMPARE(ctl<QPlainTextEdit>(f, "txtLastResults")->toPlainText(),
                 QString("1: Reciprocal link was missing on my site\r\n2: My link was missing on the reciprocal site").replace("\r\n", "\n"));
        QCOMPARE(main.highlights.last().second, mThird);

        // Unsaved edits on the last link, answered No: the message, and the edits stay.
        ctl<QLineEdit>(f, "txtFullName")->setText("Gus");
        // Answers are used up in the order they are queued: No goes to the save question, OK to
        // the message about the last record. No does not discard the edits here, because they are
        // dropped only when another link is loaded.
        MsgBoxScript::answer(vbNo);
        MsgBoxScript::answer(vbOK);
        button(f, 1)->click();
        QCOMPARE(prompts(), (QStringList{kSaveQuestion, "This is the last record."}));
        QCOMPARE(MsgBoxScript::last().buttons, int(vbInformation));
        QCOMPARE(ctl<QLineEdit>(f, "txtFullName")->text(), QString("Gus"));
        QVERIFY(button(f, 4)->isEnabled());
        QCOMPARE(main.highlights.last().second, mThird);
        QCOMPARE(gCurrentLinkID, mThird);

        // Yes saves before moving.
        MsgBoxScript::clearRecords();
        MsgBoxScript::answer(vbYes);
        button(f, 2)->click();
        QCOMPARE(field(mThird, "FullName").toString(), QString("Gus"));
        QCOMPARE(ctl<QLineEdit>(f, "txtTitle")->text(), QString("Beta"));
        button(f, 2)->click();
        QCOMPARE(gCurrentLinkID, mFirst);
        // Nothing has been edited since the last move, so no save question comes first and a
        // single answer is enough.
        MsgBoxScript::answer(vbOK);
        button(f, 2)->click();
        QCOMPARE(MsgBoxScript::last().prompt, QString("This is the first record."));
        QCOMPARE(ctl<QLineEdit>(f, "txtTitle")->text(), QString("Alpha"));

        // Cancel at the question: nothing moves.
        ctl<QLineEdit>(f, "txtEmail")->setText("x@y.z");
        MsgBoxScript::answer(vbCancel);
        button(f, 1)->click();
        QCOMPARE(ctl<QLineEdit>(f, "txtTitle")->text(), QString("Alpha"));
        QCOMPARE(ctl<QLineEdit>(f, "txtEmail")->text(), QString("x@y.z"));
    }

    // With no link to move to, the click does nothing visible: there is no save question despite
    // the typed title, and no message about the last record.
    void emptyViewMovesNowhere()
    {
        gDB->Execute("DELETE FROM tblLinkList");
        auto f = open(-1);
        ctl<QLineEdit>(f, "txtTitle")->setText("Zed");
        // A value the window did not set itself. Finding -1 afterwards proves that the window
        // wrote its own ID back.
        gCurrentLinkID = 42;
        button(f, 1)->click();
        QCOMPARE(MsgBoxScript::count(), 0);
        QCOMPARE(gCurrentLinkID, -1);   // handed back from the window all the same
        QCOMPARE(ctl<QLineEdit>(f, "txtTitle")->text(), QString("Zed"));
    }

    // A new link has no place in the view, so next counts from the view's current row: from Alpha
    // it goes to Beta. From then on the window edits a stored link, and saving must change Beta
    // and not insert a row.
    void leavingAnUnsavedNewLinkEndsItsNewness()
    {
        const int before = linkCount();
        auto f = open(-1);
        main.linkList->MoveFirst();   // the grid's current row
        ctl<QLineEdit>(f, "txtTitle")->setText("Never saved");
        MsgBoxScript::answer(vbNo);
        button(f, 1)->click();
        QCOMPARE(ctl<QLineEdit>(f, "txtTitle")->text(), QString("Beta"));
        QCOMPARE(gCurrentLinkID, mSecond);
        ctl<QLineEdit>(f, "txtFullName")->setText("Changed");
        button(f, 4)->click();
        QCOMPARE(linkCount(), before);
        QCOMPARE(field(mSecond, "FullName").toString(), QString("Changed"));
    }

    // Saves twice from the same window. The first attempt fails in the database and must leave the
    // window as it was, still holding a new link; the second succeeds and inserts one row.
    void failedSaveKeepsTheNewLinkNew()
    {
        ExpectErrorLogRecord(3163);
        const int before = linkCount();
        gCurrentSite = QString(51, 'S');   // longer than a link's site field takes
        auto f = open(-1);
        ctl<QLineEdit>(f, "txtTitle")->setText("Epsilon");
        ctl<QLineEdit>(f, "txtHomePage")->setText("http://epsilon.example/");
        bool errorShown = false;
        // The error window is modal and keeps the click below from returning, so its closing is
        // queued first. The comparison with f makes sure that the link window itself is not the
        // one closed.
        QTimer::singleShot(0, [&] {
            if (QWidget* m = QApplication::activeModalWidget(); m && m != f) {
                errorShown = true;
                m->close();
            }
        });
        button(f, 4)->click();
        QVERIFY(errorShown);
        QCOMPARE(linkCount(), before);
        QVERIFY(button(f, 4)->isEnabled());
        QVERIFY(f->isVisible());
        QCOMPARE(gCurrentLinkID, -1);

        // The site name is taken when saving, not when opening, so correcting it here is enough
        // for the second attempt.
        gCurrentSite = kSite;
        button(f, 4)->click();
        QCOMPARE(linkCount(), before + 1);
        QCOMPARE(field(gCurrentLinkID, "Title").toString(), QString("Epsilon"));
        // The new row must not have been written over the last stored link.
        QCOMPARE(field(mThird, "Title").toString(), QString("Gamma"));
    }

    // Only the close box asks about unsaved edits. Cancel drops them and OK saves them, both
    // without a question. Where no question is expected, the answer column is 0 and goes unused.
    void closing_data()
    {
        QTest::addColumn<int>("how");        // 0 close box, 1 Cancel button, 2 OK button
        QTest::addColumn<bool>("edit");
        QTest::addColumn<int>("answer");     // to the save question, when asked
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("close box, Cancel") << 0 << true << int(vbCancel) << true << false << "Beta";
        QTest::newRow("close box, No") << 0 << true << int(vbNo) << true << true << "Beta";
        QTest::newRow("close box, Yes") << 0 << true << int(vbYes) << true << true << "Edited";
        QTest::newRow("close box unchanged") << 0 << false << 0 << false << true << "Beta";
        QTest::newRow("Cancel button") << 1 << true << 0 << false << true << "Beta";
        QTest::newRow("OK saves") << 2 << true << 0 << false << true << "Edited";
        QTest::newRow("OK unchanged") << 2 << false << 0 << false << true << "Beta";
    }
    void closing()
    {
        QFETCH(int, how);
        QFETCH(bool, edit);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, closed);
        QFETCH(QString, stored);
        auto f = open(mSecond);
        if (edit)
            ctl<QLineEdit>(f, "txtTitle")->setText("Edited");
        // An answer is queued only when a question should come, and the comparison of the prompts
        // below catches one that was not expected.
        if (asked)
            MsgBoxScript::answer(answer);
        if (how == 0)
            f->close();
        else
            button(f, how == 1 ? 3 : 0)->click();
        if (closed) {
            QTRY_VERIFY(f.isNull());
        } else {
            // A refused close is refused at once: an accepted one would have hidden the window.
            QVERIFY(f);
            QVERIFY(f->isVisible());
            QVERIFY(Forms::isLoaded(f));
        }
        QCOMPARE(prompts(), asked ? QStringList{kSaveQuestion} : QStringList{});
        // Checked again after the prompts, so a window that should stay has not gone in the
        // meantime.
        QCOMPARE(f.isNull(), closed);
        QCOMPARE(field(mSecond, "Title").toString(), stored);
    }

    void dateStampAndTabs()
    {
        auto f = open(mSecond);
        auto* comments = ctl<QPlainTextEdit>(f, "txtComments");
        ctl<QPushButton>(f, "DateTimeStamp")->click();
        // The date is escaped because its locale format may contain characters with a meaning in a
        // pattern. The time is checked only for its shape, as the exact minute is not known.
        const QRegularExpression stamp("^Entry;  " + QRegularExpression::escape(QLocale().toString(QDate::currentDate(), QLocale::LongFormat))
                                       + " - \\d\\d:\\d\\d [AP]M:  $");
        QVERIFY2(stamp.match(comments->toPlainText()).hasMatch(), qPrintable(comments->toPlainText()));
        QVERIFY(button(f, 4)->isEnabled());
        // The cursor ends up behind the stamp, so the user can type the note straight away.
        QCOMPARE(comments->textCursor().position(), comments->toPlainText().size());

        // After a text ending in a line break, still exactly one line break is added.
        comments->setPlainText("note\n");
        ctl<QPushButton>(f, "DateTimeStamp")->click();
        // One \n is from the note and the other was added by the stamp, which leaves an empty line
        // between them.
        QVERIFY(comments->toPlainText().startsWith("note\n\nEntry;  "));

        auto* tabs = ctl<QTabWidget>(f, "SSTab1");
        tabs->setCurrentIndex(1);
        // While the second page is in front, both frames are disabled. Going back to the first
        // page enables Frame1_0 again.
        QVERIFY(!ctl<QGroupBox>(f, "Frame1_0")->isEnabled());
        QVERIFY(!ctl<QGroupBox>(f, "Frame1_1")->isEnabled());
        tabs->setCurrentIndex(0);
        QVERIFY(ctl<QGroupBox>(f, "Frame1_0")->isEnabled());

        // Cancel discards the stamp.
        button(f, 3)->click();
        // Beta had no comments to begin with, so a null field shows that neither stamp was
        // written.
        QVERIFY(field(mSecond, "Comments").isNull());
    }

    // Tab leaves the multi-line boxes as it leaves every other box, forward and back: a
    // keyboard user gets past them, and no tab character reaches the link.
    void tabMovesOnFromTheMultiLineBoxes_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("next");   // the box Tab moves to
        QTest::newRow("Description") << 0 << "txtDescription" << "txtHomePage";
        QTest::newRow("Comments") << 1 << "txtComments" << "buttonLinks_0";
    }
    void tabMovesOnFromTheMultiLineBoxes()
    {
        QFETCH(int, tab);
        QFETCH(QString, box);
        QFETCH(QString, next);
        auto f = open(mFirst);
        // The page is brought to the front before the focus is set, since a box on a hidden page
        // would not get it.
        ctl<QTabWidget>(f, "SSTab1")->setCurrentIndex(tab);
        auto* text = ctl<QPlainTextEdit>(f, box);
        const QString before = text->toPlainText();
        text->setFocus();
        QCOMPARE(f->focusWidget(), text);
        QTest::keyClick(text, Qt::Key_Tab);
        QCOMPARE(f->focusWidget()->objectName(), next);
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier, so both are sent.
        QTest::keyClick(f->focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(f->focusWidget(), text);
        QCOMPARE(text->toPlainText(), before);
        // Had a key press changed the text even for a moment, the link would now be marked as
        // unsaved.
        QVERIFY(!button(f, 4)->isEnabled());
    }

    // The button does not check for an empty box itself without a word: the user gets a message,
    // and it is the only one.
    void previewWithEmptyBoxStillCallsTheBrowser()
    {
        auto f = open(mSecond);
        ctl<QPushButton>(f, "PreviewURL_1")->click();   // Beta has no link page
        QCOMPARE(prompts(), QStringList{"There is no address to open."});
    }
};

// As in each test file with its own Q_OBJECT class, the moc include below must remain for the
// program to link.
QTEST_MAIN(TestLinks)
#include "tst_links.moc"
