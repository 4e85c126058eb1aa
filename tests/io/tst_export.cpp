// The links-page export over a real database file: the page's bytes, the choices of the options
// dialog, the export stamp and the file chooser, with every dialog answered headless.
#include "ModalAnswers.h"
#include "ShippedDatabase.h"
#include "TestEnv.h"

#include "core/clsDAO.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "io/frmExportOption.h"
#include "io/modIO.h"
#include "platform/jet/Database.h"
#include "platform/shell/Shell.h"
#include "platform/ui/MsgBox.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>
#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {
// Most tests export this site. addCategory files its categories here too, so tests that need a
// different set of links insert a site of their own.
const QString kSite = QStringLiteral("Shop");

// Expects text with bare LF line ends. Text that already had CR LF would come out as CR CR LF.
QString crlf(QString text)
{
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// A file that can't be opened reads as empty, so a missing page fails the comparison with expected
// bytes instead of stopping the test.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}

// All tests share the one database opened in initTestCase. Before each test init puts the export
// stamps back and removes the page, but rows that a test inserts stay. A test that adds links
// therefore puts them under its own site, which keeps them out of the Shop page the others check.
class tst_Export : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Filled by addLink and read by exported. Titles must be unique across all sites, because a
    // second link with the same title would replace the first one's ID.
    QMap<QString, int> ids;   // link IDs by title
    QList<QUrl> opened;

    QString pagePath() const { return env->home() + QStringLiteral("/MyLinks.htm"); }

    // Pass an invalid QVariant to leave a field Null; an omitted exported value means the link was
    // never exported.
    int addLink(const QString& site, const QString& title, int status, const QVariant& category, const QVariant& home,
                const QVariant& description, const QVariant& exported = QVariant())
    {
        RecordsetPtr rs = gDB->OpenRecordset(QStringLiteral("tblLinkList"));
        rs->AddNew();
        rs->setValue("SiteName", site);
        rs->setValue("Title", title);
        rs->setValue("Status", status);
        rs->setValue("CategoryID", category);
        rs->setValue("HomePage", home);
        rs->setValue("Description", description);
        rs->setValue("Exported", exported);
        rs->Update();
        // Update does not leave the recordset on the added row, so it has to be moved there before
        // the new ID can be read.
        rs->setBookmark(rs->LastModified());
        ids[title] = rs->Value("ID").toInt();
        return ids[title];
    }
    // Returns the new row's ID, which addLink takes as its category.
    int addCategory(const QString& name)
    {
        RecordsetPtr rs = gDB->OpenRecordset(QStringLiteral("tblCategory"));
        rs->AddNew();
        rs->setValue("SiteID", kSite);
        rs->setValue("Category", name);
        rs->Update();
        rs->setBookmark(rs->LastModified());
        return rs->Value("ID").toInt();
    }
    // Opens a new recordset on each call, so the value is what the table holds after the export. A
    // link without a stamp gives a null QVariant.
    QVariant exported(const QString& title)
    {
        RecordsetPtr rs = gDB->OpenRecordset(QStringLiteral("SELECT Exported FROM tblLinkList WHERE ID = %1").arg(ids[title]));
        return rs->Value("Exported");
    }
    void resetStamps()
    {
        // Order matters: this clears the stamps of every site, Aardvark's included, and the next
        // statement gives Aardvark its old date back.
        gDB->Execute(QStringLiteral("UPDATE tblLinkList SET Exported = Null"));
        gDB->Execute(QStringLiteral("UPDATE tblLinkList SET Exported = \"01/02/2020\" WHERE Title = \"Aardvark\""));
    }

    using Choice = std::function<void(QWidget*)>;
    // Runs an export: the options dialog gets the choice and Export (or Cancel), the save
    // dialog the path (an empty path cancels it). Returns the result and what was answered.
    // `more` expects the windows that come after the save dialog.
    bool runExport(const Choice& choose, bool exportPressed, const QString& path, QStringList* seen = nullptr,
                   bool confirmReplace = false, const QString& site = kSite,
                   const std::function<void(ModalAnswerer&)>& more = {})
    {
        ModalAnswerer a;
        // Expectations are queued in the order the windows appear. The choice is applied before
        // the button is clicked, because the click ends the dialog; with an empty choice the
        // dialog's defaults are exported.
        a.expect("frmExportOption", [choose, exportPressed](QWidget* w) {
            if (choose)
                choose(w);
            QTest::mouseClick(w->findChild<QPushButton*>(exportPressed ? "Command1_1" : "Command1_0"), Qt::LeftButton);
        });
        a.expect("CommonDialogFile", [path](QWidget* w) {
            auto* dlg = qobject_cast<QFileDialog*>(w);
            if (path.isEmpty()) {
                dlg->reject();
                return;
            }
            dlg->selectFile(path);
            // QFileDialog declares accept as protected, so the call goes through the QDialog base.
            // It is virtual, so the file dialog's own accept still runs, including its question
            // about replacing an existing file.
            static_cast<QDialog*>(dlg)->accept();
        });
        // Needed only when the chosen file already exists, since the replace question is not asked
        // otherwise.
        if (confirmReplace)
            a.expect("QMessageBox", [](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
        if (more)
            more(a);
        const bool result = ExportLinks(site);
        // Copied out here because the answerer and its record end with this function.
        if (seen)
            *seen = a.seen;
        return result;
    }
    // Sets the state outright rather than clicking, so the result does not depend on the dialog's
    // default. The name must belong to a button in the dialog.
    static void check(QWidget* w, const char* name, bool on)
    {
        w->findChild<QAbstractButton*>(name)->setChecked(on);
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void defaultPage();
    void choices_data();
    void choices();
    void secondExportFindsNothing();
    void noStatusChecked();
    void cancelled_data();
    void cancelled();
    void previewOpensThePage();
    void failurePartWayKeepsTheOldPage_data();
    void failurePartWayKeepsTheOldPage();
    void nonAsciiAsCharacterReferences();
    void optionsDialogLooks();
};

void tst_Export::initTestCase()
{
    env = std::make_unique<TestEnv>();
    QVERIFY(OpenShippedDatabase(*env));
    // Replaces the real browser: the address is recorded and reported as opened. The lambda holds
    // this, so cleanupTestCase takes it out again.
    SetBrowserOpener([this](const QUrl& url) {
        opened << url;
        return BrowserStart::Opened;
    });

    gDB->Execute(QStringLiteral("INSERT INTO tblSites ( SiteID ) VALUES ( \"Shop\" )"));
    const int books = addCategory(QStringLiteral("Books"));
    const int tools = addCategory(QStringLiteral("Tools"));
    // The ampersand and angle brackets have a meaning in HTML, so this name shows whether category
    // names are escaped.
    const int zoo = addCategory(QStringLiteral("Zoo & <Co>"));
    const int misc = addCategory(QStringLiteral("Miscellaneous"));
    // The statuses are spread on purpose: the dialog starts with 0 to 2 checked, so Alpha, Beta,
    // Delta, Epsilon and Zebra go out by default, while Gamma (3) and Hammer (4) stay behind.
    addLink(kSite, "Alpha", 0, books, "http://alpha.test/", "First");
    // Already stamped, so only an export of all links picks it up.
    addLink(kSite, "Aardvark", 0, books, "http://aardvark.test/", "Old one", "01/02/2020");
    // The quote and bracket in the address would end the href attribute early if written as they
    // are, and the description would become a live script.
    addLink(kSite, "Beta & <b>Co</b>", 2, books, "http://beta.test/?a=1&b=\"><script>", "Say \"hi\" <script>alert(1)</script>");
    addLink(kSite, "Gamma", 3, books, "http://gamma.test/", "Broken one");
    // Covers a link with category 0, no address and no description.
    addLink(kSite, "Delta", 1, 0, QVariant(), QVariant());
    addLink(kSite, "Epsilon", 0, misc, "http://eps.test/", "Named Miscellaneous");
    addLink(kSite, "Hammer", 4, tools, "http://hammer.test/", "Inactive one");
    // The leading blank and mixed case test that a script address is recognised in that form too;
    // choices expects the title as plain text, not as a link.
    addLink(kSite, "Zebra", 0, zoo, " JavaScript:alert(1)", "Script address");
    // Belongs to another site, so a Shop export must neither write nor stamp it.
    addLink(QStringLiteral("Elsewhere"), "Other", 0, 0, "http://other.test/", "Another site");
}

void tst_Export::cleanupTestCase()
{
    SetBrowserOpener(nullptr);
    CloseSharedDatabase();
}

void tst_Export::init()
{
    resetStamps();
    QFile::remove(pagePath());
    opened.clear();
    // Starts the message box script anew, so each test gives its answers after this point and
    // counts only its own boxes.
    MsgBoxScript::begin();
}

void tst_Export::cleanup()
{
    MsgBoxScript::end();
}

void tst_Export::defaultPage()
{
    // The preview question comes up inside ExportLinks, so its answer must be set before the run.
    MsgBoxScript::answer(vbNo);
    QStringList seen;
    QVERIFY(runExport({}, true, pagePath(), &seen));
    // No replace question is listed, because init removed the page.
    QCOMPARE(seen, QStringList({"frmExportOption", "CommonDialogFile"}));

    // The expected page is kept with LF line ends; the program writes CR LF.
    QCOMPARE(readAll(pagePath()), crlf(QString::fromUtf8(readAll(TestEnv::fixture("io/fixtures/default_page.html")))).toLocal8Bit());

    const QString today = QDate::currentDate().toString("MM/dd/yyyy");
    for (const char* title : {"Alpha", "Beta & <b>Co</b>", "Delta", "Epsilon", "Zebra"})
        QCOMPARE(exported(title).toString(), today);
    // Gamma and Hammer have statuses that are unchecked by default, and Other is on another site.
    for (const char* title : {"Gamma", "Hammer", "Other"})
        QVERIFY2(exported(title).isNull(), title);
    // An export of new links only must leave an older stamp at its own date.
    QCOMPARE(exported("Aardvark").toString(), QStringLiteral("01/02/2020"));

    QCOMPARE(MsgBoxScript::count(), 1);
    QCOMPARE(MsgBoxScript::last().prompt,
             QStringLiteral("The HTML Document \"") + pagePath() + QStringLiteral("\" was created.\r\nDo you wish to preview this document now?\r\n\r\n"
                                                                        "Note: AOL 5.0 may not open this local HTML file."));
    QCOMPARE(MsgBoxScript::last().buttons, vbYesNo | vbQuestion);
    QVERIFY(opened.isEmpty());
}

void tst_Export::choices_data()
{
    QTest::addColumn<bool>("all");
    QTest::addColumn<bool>("broken");
    QTest::addColumn<bool>("newWindow");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<QStringList>("left");

    // Aardvark is left out for its stamp and Hammer for its status 4, while checking status 3 lets
    // Gamma in. In the next row the choice of all links brings Aardvark back, and Gamma drops out
    // because status 3 is unchecked.
    QTest::newRow("new only, broken too") << false << true << false << QStringList{"Alpha", "Gamma"} << QStringList{"Aardvark", "Hammer"};
    QTest::newRow("all, new window") << true << false << true << QStringList{"Aardvark", "Alpha"} << QStringList{"Gamma", "Hammer"};
}

void tst_Export::choices()
{
    QFETCH(bool, all);
    QFETCH(bool, broken);
    QFETCH(bool, newWindow);
    QFETCH(QStringList, written);
    QFETCH(QStringList, left);

    MsgBoxScript::answer(vbNo);
    QVERIFY(runExport(
        [&](QWidget* w) {
            // Clicks near the left edge, because a radio button reacts only on its indicator and
            // text, and the centre of a wide one can lie beyond both.
            if (all)
                QTest::mouseClick(w->findChild<QRadioButton*>("optExport_1"), Qt::LeftButton, {}, QPoint(5, 5));
            check(w, "chkboxStatus_3", broken);
            check(w, "chkboxNewWindow", newWindow);
        },
        true, pagePath()));

    const QString page = QString::fromLocal8Bit(readAll(pagePath()));
    const QString today = QDate::currentDate().toString("MM/dd/yyyy");
    for (const QString& title : written) {
        // The leading quote and bracket end the anchor tag with or without a target attribute, so
        // one pattern serves both rows.
        QVERIFY2(page.contains(QStringLiteral("\">") + title + QStringLiteral("</a><br>")), qPrintable(title));
        QCOMPARE(exported(title).toString(), today);
    }
    for (const QString& title : left) {
        QVERIFY2(!page.contains(title + QStringLiteral("</a><br>")), qPrintable(title));
        // Compared with today rather than with null, since Aardvark keeps its 2020 stamp while
        // Gamma and Hammer have none.
        QVERIFY(exported(title).toString() != today);
    }
    // Only linked titles open a new window; the script address stays plain text.
    QCOMPARE(page.count(QStringLiteral("\" target=\"_blank\">")), newWindow ? page.count(QStringLiteral("<a href=\"http")) : 0);
    QVERIFY(page.contains(QStringLiteral("size=\"2\">Zebra<br>")));
    // Books ends with its last included link, whether or not an excluded one follows.
    QVERIFY(page.contains((broken ? QStringLiteral("Broken one") : QStringLiteral("alert(1)&lt;/script&gt;"))
                          + QStringLiteral("</font></td>\r\n    </tr>\r\n\r\n    <tr>      <td colspan=\"2\"><font face=\"Arial\" size=\"1\">")));
}

void tst_Export::secondExportFindsNothing()
{
    // With all six statuses checked, the first run stamps each Shop link that had no stamp.
    // Aardvark has one already, so the second run finds nothing new.
    const auto everyStatus = [](QWidget* w) {
        for (int k = 0; k < 6; ++k)
            check(w, qPrintable(QStringLiteral("chkboxStatus_%1").arg(k)), true);
    };
    MsgBoxScript::answer(vbNo);
    QVERIFY(runExport(everyStatus, true, pagePath()));
    QVERIFY(QFile::exists(pagePath()));

    const QByteArray firstPage = readAll(pagePath());

    // The same choices again: every link was stamped, so nothing is left to export; the page
    // the user agreed to replace stays as it was, since no new one took its place.
    MsgBoxScript::clearRecords();
    QStringList seen;
    // Having nothing to export still returns true; false is for a cancelled or failed export. The
    // page exists now, so the replace question has to be confirmed.
    QVERIFY(runExport(everyStatus, true, pagePath(), &seen, true));
    QCOMPARE(seen, QStringList({"frmExportOption", "CommonDialogFile", "QMessageBox"}));
    QCOMPARE(readAll(pagePath()), firstPage);
    // The pattern also catches a work file left beside the page under a name that begins the same
    // way.
    QCOMPARE(QDir(env->home()).entryList({"MyLinks*"}, QDir::Files), QStringList{"MyLinks.htm"});
    QCOMPARE(MsgBoxScript::count(), 1);
    QCOMPARE(MsgBoxScript::last().prompt, QStringLiteral("There no links to export."));
    QCOMPARE(MsgBoxScript::last().buttons, vbOKOnly | vbInformation);
}

void tst_Export::noStatusChecked()
{
    MsgBoxScript::answer(vbNo);
    QVERIFY(runExport(
        [](QWidget* w) {
            // With no status checked the export still writes a page: the category index is there,
            // but the tables hold no links and nothing is stamped.
            for (int k = 0; k < 6; ++k)
                check(w, qPrintable(QStringLiteral("chkboxStatus_%1").arg(k)), false);
        },
        true, pagePath()));
    const QString page = QString::fromLocal8Bit(readAll(pagePath()));
    QVERIFY(page.contains(QStringLiteral("<a href=\"#Tools\">Tools</a><br>")));
    QVERIFY(page.contains(QStringLiteral("cellpadding=\"3\">\r\n\r\n      </table>\r\n")));
    QVERIFY(exported("Alpha").isNull());
    QCOMPARE(MsgBoxScript::count(), 1);   // the preview question
}

void tst_Export::cancelled_data()
{
    QTest::addColumn<bool>("inOptions");
    QTest::newRow("options dialog") << true;
    QTest::newRow("save dialog") << false;
}

void tst_Export::cancelled()
{
    QFETCH(bool, inOptions);
    QStringList seen;
    // The flag picks the dialog that is cancelled. If true, Cancel is pressed in the options and
    // one window is seen; if false, Export is pressed and the empty path rejects the save dialog,
    // which makes two.
    QVERIFY(!runExport({}, !inOptions, QString(), &seen));
    QCOMPARE(seen.size(), inOptions ? 1 : 2);
    QVERIFY(!QFile::exists(pagePath()));
    QVERIFY(exported("Alpha").isNull());
    QCOMPARE(MsgBoxScript::count(), 0);
}

void tst_Export::previewOpensThePage()
{
    MsgBoxScript::answer(vbYes);
    QVERIFY(runExport({}, true, pagePath()));
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(pagePath())});
}

// An export that fails part-way, whether the database refuses a link's stamp or the disk
// refuses the page: the old page stays whole, no half-written page or work file is left beside
// it, and no link keeps a stamp.
void tst_Export::failurePartWayKeepsTheOldPage_data()
{
    QTest::addColumn<bool>("diskRefuses");
    QTest::newRow("stamp refused") << false;
    QTest::newRow("page refused by the disk") << true;
}

void tst_Export::failurePartWayKeepsTheOldPage()
{
    // The expected log record is announced before the failure happens: 3000 when the database
    // refuses the stamp, 75 when the page can't be written.
    ExpectErrorLogRecord(QTest::currentDataTag() == QByteArray("stamp refused") ? 3000 : 75);
    QFETCH(bool, diskRefuses);
    const QByteArray oldPage = "<HTML>the page published last week</HTML>\r\n";
    {
        // The old page makes the save dialog ask about replacing it. The inner block closes the
        // file, so its bytes are on disk before the export starts.
        QFile f(pagePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(oldPage);
    }
    // Uses a separate SQLite connection to the same file, so the trigger statements reach SQLite
    // without passing through gDB. A failed check in here returns from the lambda only, not from
    // the test.
    const auto raw = [&](const char* sql) {
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(gDB->Name()).constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    };
    // The disk's refusal: a file-size limit below the page of a site with many long
    // descriptions; the database's: a trigger that refuses one link's stamp.
    const QString site = diskRefuses ? QStringLiteral("Long") : kSite;
    if (diskRefuses) {
        gDB->Execute(QStringLiteral("INSERT INTO tblSites ( SiteID ) VALUES ( \"Long\" )"));
        // The descriptions alone come to 500 x 250 = 125000 characters, above the 100000 byte
        // limit set below. Numbers are padded to three digits, from Verbose 000 to Verbose 499.
        for (int i = 0; i < 500; ++i)
            addLink(site, QStringLiteral("Verbose %1").arg(i, 3, 10, QLatin1Char('0')), 0, 0, "http://verbose.test/",
                    QString(250, QLatin1Char('v')));
    } else {
        // Refuses Delta's stamp only, so links stamped before it, such as Alpha, have to be rolled
        // back.
        raw("CREATE TRIGGER refuse_stamp BEFORE UPDATE OF Exported ON tblLinkList WHEN NEW.Title = 'Delta' "
            "BEGIN SELECT RAISE(ABORT, 'disk refused the row'); END");
    }
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Going over the file-size limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with an error that the export can report.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    QStringList seen;
    QString report;
    // In the disk case runExport must not answer the replace question itself, because the answer
    // queued below also lowers the limit.
    const bool result = runExport({}, true, pagePath(), &seen, !diskRefuses, site, [&](ModalAnswerer& a) {
        if (diskRefuses) {
            // Only once the page is chosen: the dialogs before it may write files of their own.
            a.expect("QMessageBox", [&](QWidget* w) {
                rlimit limit = saved;
                // Only the soft limit is lowered; with the hard limit unchanged, the process may
                // raise it again.
                limit.rlim_cur = 100000;
                setrlimit(RLIMIT_FSIZE, &limit);
                static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click();
            });
        }
        a.expect("frmErrorMessage", [&](QWidget* e) {
            // Lifted as soon as the error window shows, so that the limit hits the page and not
            // files written afterwards.
            setrlimit(RLIMIT_FSIZE, &saved);
            report = e->findChild<QLabel*>("lblMessage")->text() + e->findChild<QPlainTextEdit*>("txtDetails")->toPlainText();
            e->findChild<QPushButton*>("errorButton_0")->click();
        });
    });
    // Repeated in case the error window never came. Limit, signal handler and trigger are all put
    // back before the first check, since a failing check leaves the test at once; a trigger left
    // behind would also refuse the stamp reset in init.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldSignal);
    if (!diskRefuses)
        raw("DROP TRIGGER refuse_stamp");

    QVERIFY(!result);
    QCOMPARE(seen, QStringList({"frmExportOption", "CommonDialogFile", "QMessageBox", "frmErrorMessage"}));
    QVERIFY2(report.contains(diskRefuses ? "Path/File access error" : "disk refused the row"), qPrintable(report));
    QCOMPARE(readAll(pagePath()), oldPage);
    QCOMPARE(QDir(env->home()).entryList({"MyLinks*"}, QDir::Files), QStringList{"MyLinks.htm"});
    // The first link was written and stamped before the failure; its stamp went with the page.
    QVERIFY(exported(diskRefuses ? "Verbose 000" : "Alpha").isNull());
    // Undoing the failed export must not touch stamps from earlier ones.
    QCOMPARE(exported("Aardvark").toString(), QStringLiteral("01/02/2020"));
    QCOMPARE(MsgBoxScript::count(), 0);   // no preview question
}

// The header names no character set, so text outside ASCII goes into the page as character
// references: the page reads the same whatever character set the browser assumes.
void tst_Export::nonAsciiAsCharacterReferences()
{
    // Covers letters within Latin-1, the euro sign beyond it, and a character that takes two
    // UTF-16 units. That pair must become the single reference &#128512; (hex 1F600), not one for
    // each half.
    const QString site = QStringLiteral("Caf\u00e9 \u00c4rger \u20ac \U0001F600");
    gDB->Execute(QStringLiteral("INSERT INTO tblSites ( SiteID ) VALUES ( \"%1\" )").arg(site));
    // The plain ampersand must become &amp;, while those that begin the character references must
    // not be escaped a second time.
    addLink(site, QStringLiteral("M\u00fcller & S\u00f6hne"), 0, 0, "http://mueller.test/", QStringLiteral("\u201cGr\u00fc\u00dfe\u201d"));
    MsgBoxScript::answer(vbNo);
    QVERIFY(runExport({}, true, pagePath(), nullptr, false, site));

    const QByteArray page = readAll(pagePath());
    // The cast matters where char is signed: a byte such as 0xE9 would be negative there and pass
    // the comparison.
    for (const char c : page)
        QVERIFY2(uchar(c) < 0x80, "a byte outside ASCII");
    QVERIFY(page.startsWith("<!-- This document was created by Harbinvale Zel -->\r\n"
                            "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\" >\r\n\r\n<HTML>\r\n<HEAD>\r\n"
                            "    <TITLE>Caf&#233; &#196;rger &#8364; &#128512; Links Page</TITLE>\r\n</HEAD>\r\n"));
    QVERIFY(page.contains(">M&#252;ller &amp; S&#246;hne</a><br>"));
    QVERIFY(page.contains("        &#8220;Gr&#252;&#223;e&#8221;</font></td>"));
}

void tst_Export::optionsDialogLooks()
{
    // Uses the dialog directly, without ExportLinks. The defaults checked here are the ones the
    // other tests rely on when they pass an empty choice.
    frmExportOption dlg;
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Export Links"));
    QVERIFY(!dlg.Cancelled());
    QVERIFY(!dlg.IncludeAll());
    for (int k = 0; k < 6; ++k)
        QCOMPARE(dlg.StatusChecked(k), k < 3);
    QVERIFY(!dlg.NewWindow());
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    // The cancel marker lies below the visible area.
    QVERIFY(dlg.findChild<QRadioButton*>("optExport_2")->geometry().top() >= dlg.height());
    // Saves a picture of the dialog only when the variable names a folder; a normal run writes
    // nothing.
    if (!qEnvironmentVariableIsEmpty("HV_GRAB_DIR"))
        dlg.grab().save(qEnvironmentVariable("HV_GRAB_DIR") + "/frmExportOption.png");
    // Escape must count as Cancel and also close the window.
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QVERIFY(dlg.Cancelled());
    QVERIFY(!dlg.isVisible());
}

QTEST_MAIN(tst_Export)
#include "tst_export.moc"
