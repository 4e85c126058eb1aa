// The site properties window on a real database: the new-site prompt, showing a stored site,
// validation, saving with the template rule, moving between sites and closing.
#include "jet/JetFixture.h"
#include "EventOrder.h"
#include "ModalAnswers.h"
#include "ShippedDatabase.h"
#include "TestEnv.h"
#include "core/clsDAO.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "core/modHarbinvale.h"
#include "core/modReferenceData.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/jet/Database.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "records/frmSites.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {
// These texts are compared whole, so the double blanks between the sentences count.
const QString kLast = QStringLiteral("This is the last record.");
const QString kFirst = QStringLiteral("This is the first record.");
const QString kSave = QStringLiteral("You have made changes without saving.  Do you wish to save them now?");

// Reads one field through a new recordset, so a test sees what is stored and not what the window
// holds. A missing site gives the text "<no row>", which keeps it apart from a field that is Null.
QVariant siteValue(const QString& site, const QString& field)
{
    RecordsetPtr rs = gDB->OpenRecordset(QStringLiteral("SELECT %1 FROM tblSites WHERE SiteID = \"%2\"").arg(field, site));
    return rs->Eof() ? QVariant(QStringLiteral("<no row>")) : rs->Value(field);
}

// Goes through Edit and Update instead of SQL text, so a value with line breaks needs no quoting.
// The site has to exist already.
void setSiteValue(const QString& site, const QString& field, const QVariant& value)
{
    RecordsetPtr rs = gDB->OpenRecordset(QStringLiteral("SELECT * FROM tblSites WHERE SiteID = \"%1\"").arg(site));
    rs->Edit();
    rs->setValue(field, value);
    rs->Update();
}

// Returns a long, which is why the callers compare with 1L or 2L: QCOMPARE wants both sides of the
// same type.
long siteCount()
{
    return gDB->OpenRecordset(QStringLiteral("SELECT SiteID FROM tblSites"))->RecordCount();
}

// The type is part of the search because a name such as DEFAULT occurs under several types. The
// template has to exist.
qint32 templateId(int type, const QString& name)
{
    RecordsetPtr rs = gDB->OpenRecordset(
        QStringLiteral("SELECT MessageID FROM tblMailMessages WHERE Type = %1 AND Template = \"%2\"").arg(type).arg(name));
    return rs->Value(QStringLiteral("MessageID")).toInt();
}

// Inserts the row and then looks its number up by type and name, so the name has to be new within
// its type. Subject and body are mere fillers.
qint32 addTemplate(int type, const QString& name)
{
    gDB->Execute(QStringLiteral("INSERT INTO tblMailMessages (Type, Template, Subject, Body) VALUES (%1, \"%2\", \"s\", \"b\")")
                     .arg(type)
                     .arg(name));
    return templateId(type, name);
}

// A complete, valid site with both link rules and a link page.
void addFullSite(const QString& id)
{
    // The base row has to be there before the UPDATE can complete it. The link page matters
    // because the rule for the recipient's link, with an empty link page, makes a save ask a
    // question.
    addSite(gDB, id);
    gDB->Execute(QStringLiteral("UPDATE tblSites SET LinkPage = \"http://example.com/links.html\", TestForMyLinkAtRecipSite = True, "
                                "TestForRecipLinkAtMySite = True WHERE SiteID = \"%1\"")
                     .arg(id));
}

// Closes every error window the handler shows while it runs; the windows it answered are in seen.
ModalWatcher errorWindowCloser()
{
    // Matches by object name, so other modal windows are left open for the test to deal with.
    return ModalWatcher([](QWidget* m) {
        if (m->objectName() == QLatin1String("frmErrorMessage"))
            m->close();
    });
}
}

// Each test starts on a newly opened shipped database, adds its sites through gDB, queues answers
// in MsgBoxScript and opens the window with open(). It then drives the controls by object name and
// compares the stored rows, the globals and the recorded prompts. Answers have to be queued before
// the step that asks for them, since the message boxes are answered from the script. The helpers
// share the window in w.
class TestSites : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // The window the helpers work on. The pointer turns null when the window is deleted, which
    // waitGone() and cleanup() rely on.
    QPointer<frmSites> w;

    // The site name goes in through gCurrentSite, with "*New" asking for a new site. The
    // activation is deferred and its queued work is run here, so the answer to the name prompt has
    // to be queued before this call. The result is null if the window has already been deleted.
    frmSites* open(const QString& site)
    {
        gCurrentSite = site;
        w = new frmSites;
        w->show();
        // QVERIFY contains a plain return and does not compile in a function that returns a value,
        // so its underlying call is used directly.
        QTest::qVerify(runQueuedSoFar(), "runQueuedSoFar()", "the deferred activation ran", __FILE__, __LINE__);
        return w;
    }
    template <typename T>
    T* child(const QString& name)
    {
        T* c = w->findChild<T*>(name);
        // Stops the whole run with the control's name, instead of letting the callers work on a
        // null pointer.
        if (!c)
            qFatal("no control %s", qPrintable(name));
        return c;
    }
    QLineEdit* box(const char* name) { return child<QLineEdit>(QString::fromLatin1(name)); }
    QCheckBox* rule(const char* name) { return child<QCheckBox>(QString::fromLatin1(name)); }
    // Numbered from 1 to 8 like the message types, so list(n) goes with the field EMessage n.
    QComboBox* list(int n) { return child<QComboBox>(QStringLiteral("cbMailTemplate_%1").arg(n)); }
    // The tests use 0 for OK, 1 for the next site, 2 for the previous one, 3 for Cancel, 4 for
    // saving with the window left open and 5 for Help.
    void click(int index) { QTest::mouseClick(child<QPushButton>(QStringLiteral("buttonSites_%1").arg(index)), Qt::LeftButton); }
    bool applyEnabled() { return child<QPushButton>(QStringLiteral("buttonSites_4"))->isEnabled(); }
    // Waits for the window to unload.
    bool waitGone()
    {
        // Either sign will do, because a window can be off the loaded list before its object is
        // deleted. Events are processed while waiting, for at most five seconds.
        return QTest::qWaitFor([this] { return w.isNull() || !Forms::isLoaded(w); }, 5000);
    }
    // Whether the window is still up. A refused close is refused at once, while an accepted one
    // hides the window at once and a button's unload takes it off the loaded list at once.
    bool stays() { return w && w->isVisible() && Forms::isLoaded(w); }
    // A refused control is in sight: its tab at the front and the focus on it.
    bool inSight(const QString& name)
    {
        auto* tabs = child<QTabWidget>(QStringLiteral("SSTab1"));
        QWidget* c = child<QWidget>(name);
        // Asks the window for its focus widget and not the application, so the answer does not
        // depend on the window being the active one.
        return tabs->currentWidget()->isAncestorOf(c) && w->focusWidget() == c;
    }
    // The HTML tab, which holds none of the boxes the checks refuse, is the one showing.
    void showHtmlTab() { child<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(3); }
    // The prompts in the order shown, input boxes included.
    QStringList prompts()
    {
        QStringList out;
        for (const auto& r : MsgBoxScript::records())
            out << r.prompt;
        return out;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        SetAppTitle(ProgramTitle());
    }
    void cleanupTestCase() { CloseSharedDatabase(); }

    void init()
    {
        // cleanup() leaves the database open, so the one from the previous test is closed here
        // first. Every row needs a start without sites: newSitePrompt(), for one, adds a single
        // site and expects a count of 1.
        CloseSharedDatabase();
        QVERIFY(OpenShippedDatabase(*env));
        LoadMessageTypes();
        // Each default differs from the others, so a value that lands in the wrong box shows up.
        // The ports 587 and 8080 also differ from the 25 and 80 shown for a stored site without
        // ports.
        gDefaultWebMaster = "Pat Doe";
        gDefaultEmail = "pat@example.org";
        gDefaultSender = "Pat";
        gDefaultSignatureBlock = "Regards,\r\nPat";
        gDefaultHostName = "smtp.example.org";
        gDefaultMailPort = 587;
        gDefaultProxyServer = "proxy.example.org";
        gDefaultHTTPPort = "8080";
        // Cleared so that a true value after a test proves that a save has set it.
        gSiteTestMyLink = gSiteTestMyImage = gSiteTestRecipLink = gSiteTestRecipImage = false;
        MsgBoxScript::begin();
    }

    void cleanup()
    {
        MsgBoxScript::end();
        // Does nothing if the window has already deleted itself, as w is null then.
        delete w.data();
    }

    // ---- Opening -------------------------------------------------------------------------------

    void newSitePrompt_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<QStringList>("messages");      // prompts after the first input box
        QTest::addColumn<QStringList>("defaults");      // default text of each input box
        QTest::addColumn<QString>("prepared");          // the new site's name, empty when the window closed

        const QString inUse = QStringLiteral("This site name is already in use.  Please enter a new site name.");
        const QString reserved = QStringLiteral("This name is reserved for system use.  Please choose another name.");
        const QString prompt = QStringLiteral("Enter a name for your new site:");
        // An empty input answer stands for a cancelled prompt and closes the window.
        QTest::newRow("cancelled") << QStringList{""} << QStringList{prompt} << QStringList{""} << QString();
        // "mysite" collides with the stored "MySite", since case does not count. The refused name
        // comes back as the default of the second prompt, which the empty answer then cancels.
        QTest::newRow("name in use in other case")
            << QStringList{"mysite", ""} << QStringList{prompt, inUse, prompt} << QStringList{"", "mysite"} << QString();
        // The blanks are dropped before the name is compared with the reserved one, again without
        // regard to case. The second prompt therefore offers "*nEw" without them, and "Fresh" is
        // accepted.
        QTest::newRow("reserved, trailing blanks") << QStringList{"*nEw  ", "Fresh"} << QStringList{prompt, reserved, prompt}
                                                   << QStringList{"", "*nEw"} << QStringLiteral("Fresh");
        // Names are kept without trailing blanks, so that no two sites look the same.
        QTest::newRow("in use but for trailing blanks")
            << QStringList{"MySite  ", ""} << QStringList{prompt, inUse, prompt} << QStringList{"", "MySite"} << QString();
        QTest::newRow("trailing blanks dropped") << QStringList{"Fresh   "} << QStringList{prompt} << QStringList{""}
                                                 << QStringLiteral("Fresh");
        // Three blanks shrink to nothing, which counts as a cancelled prompt: one input box and no
        // message.
        QTest::newRow("blanks alone are no name") << QStringList{"   "} << QStringList{prompt} << QStringList{""} << QString();
        // A quote inside the name must not upset the search for an existing site, and it is kept
        // as typed.
        QTest::newRow("quote matches itself") << QStringList{"My\"Site"} << QStringList{prompt} << QStringList{""}
                                              << QStringLiteral("My\"Site");
        QTest::newRow("60 characters kept as 50") << QStringList{QString(60, 'x')} << QStringList{prompt} << QStringList{""}
                                                  << QString(50, 'x');
    }
    void newSitePrompt()
    {
        QFETCH(QStringList, answers);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, defaults);
        QFETCH(QString, prepared);
        addFullSite("MySite");
        for (const QString& a : answers)
            MsgBoxScript::answerInput(a);
        // For the message between two prompts. It is queued last although it is needed in the
        // middle, so inputs and buttons do not share one sequence. Rows without a message leave it
        // unused.
        MsgBoxScript::answer(vbOK);
        open("*New");

        QCOMPARE(prompts(), messages);
        QStringList shownDefaults;
        for (const auto& r : MsgBoxScript::records())
            if (r.isInput) {
                QCOMPARE(r.title, QStringLiteral("New Site"));
                shownDefaults << r.defaultText;
            }
        QCOMPARE(shownDefaults, defaults);
        // Without a name the window closes itself, the global still says "*New" and MySite remains
        // the sole row.
        if (prepared.isEmpty()) {
            QVERIFY(waitGone());
            QCOMPARE(gCurrentSite, QStringLiteral("*New"));
            QCOMPARE(siteCount(), 1L);
            return;
        }
        QVERIFY(stays());
        QCOMPARE(box("txtSiteID")->text(), prepared);
        QCOMPARE(w->windowTitle(), "Site Properties  [" + prepared + "]");
        // The name is accepted but no row exists yet; the first save adds it.
        QVERIFY(w->newRecord());
    }

    void newSiteStartsWithDefaults()
    {
        // A sort that minded case would put "Banana" before "apple", so this pair shows which kind
        // is used.
        const qint32 apple = addTemplate(1, "apple");
        addTemplate(1, "Banana");
        // Leaves type 4 without any template, to see what an empty list shows and what a save
        // stores for it.
        gDB->Execute("DELETE FROM tblMailMessages WHERE Type = 4");
        MsgBoxScript::answerInput("Fresh");
        open("*New");

        QCOMPARE(box("txtFullName")->text(), QStringLiteral("Pat Doe"));
        QCOMPARE(box("txtEmail")->text(), QStringLiteral("pat@example.org"));
        QCOMPARE(box("txtSender")->text(), QStringLiteral("Pat"));
        // The box hands out line breaks as LF alone, while the default has CR LF. The check after
        // the save makes sure that CR LF is what gets stored.
        QCOMPARE(child<QPlainTextEdit>("txtSignatureBlock")->toPlainText(), QStringLiteral("Regards,\nPat"));
        QCOMPARE(box("txtHostName")->text(), QStringLiteral("smtp.example.org"));
        QCOMPARE(box("txtMailPort")->text(), QStringLiteral("587"));
        QCOMPARE(box("txtProxyServer")->text(), QStringLiteral("proxy.example.org"));
        QCOMPARE(box("txtHTTPPort")->text(), QStringLiteral("8080"));
        QVERIFY(rule("chkTestRule_0")->isChecked() && rule("chkTestRule_1")->isChecked());
        QVERIFY(!rule("chkTestRule2_0")->isChecked() && !rule("chkTestRule2_1")->isChecked());
        // Sorted without regard to case, blank entry first; the first name is chosen.
        QCOMPARE(list(1)->itemText(0), QString());
        QCOMPARE(list(1)->currentText(), QStringLiteral("apple"));
        QCOMPARE(list(1)->itemText(2), QStringLiteral("Banana"));
        // The one entry is the blank one and it is not selected either, in contrast to list 8,
        // which starts on its blank entry.
        QCOMPARE(list(4)->count(), 1);
        QCOMPARE(list(4)->currentIndex(), -1);
        QCOMPARE(list(8)->currentIndex(), 0);
        // The labels count from 1 and the names from 0, so label 1 shows name 0.
        QCOMPARE(child<QLabel>("Label2_1")->text(), gMessageTypeNames.at(0));
        // A new site can be saved at once, before anything has been typed.
        QVERIFY(applyEnabled());

        // Saved with OK: the row, the template rule and the hand-back.
        box("txtSiteName")->setText("Fresh site");
        // Title and home page are required and have no default. The link page is filled in because
        // the default rules test it, and an empty one would bring up the question about that rule.
        box("txtHomePage")->setText("http://fresh.example.com/");
        box("txtLinkPage")->setText("http://fresh.example.com/links.html");
        click(0);
        QVERIFY(waitGone());
        QCOMPARE(MsgBoxScript::count(), 1);   // the name prompt only
        QCOMPARE(gCurrentSite, QStringLiteral("Fresh"));
        QCOMPARE(siteValue("Fresh", "EMessage1").toInt(), apple);
        QCOMPARE(siteValue("Fresh", "EMessage2").toInt(), templateId(2, "DEFAULT"));
        // Neither the empty list of type 4 nor the blank entry of type 8 names a template, so both
        // fields are Null.
        QVERIFY(siteValue("Fresh", "EMessage4").isNull());
        QVERIFY(siteValue("Fresh", "EMessage8").isNull());
        QCOMPARE(siteValue("Fresh", "MailPort").toInt(), 587);
        QCOMPARE(siteValue("Fresh", "SignatureBlock").toString(), QStringLiteral("Regards,\r\nPat"));
        QCOMPARE(siteValue("Fresh", "SiteDescription").toString(), QString());
        // The save also hands the four rules to the globals, which init() had cleared.
        QVERIFY(gSiteTestMyLink && !gSiteTestMyImage && gSiteTestRecipLink && !gSiteTestRecipImage);
    }

    void missingSiteCloses()
    {
        MsgBoxScript::answer(vbOK);
        open("Nowhere");
        QCOMPARE(MsgBoxScript::count(), 1);
        // Compares just the start, as the text goes on after these words.
        QVERIFY(MsgBoxScript::last().prompt.startsWith("Could not locate this record's properties.\r\n\r\nIf this problem persists"));
        QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation));
        QVERIFY(waitGone());
        // The name asked for stays in the global although no such site was found.
        QCOMPARE(gCurrentSite, QStringLiteral("Nowhere"));
    }

    void displayShowsStoredSite()
    {
        addFullSite("Shown");
        // Assigned to the site first and deleted afterwards, so EMessage3 points at a template
        // that no longer exists. List 3 then falls back to its blank entry.
        const qint32 gone3 = addTemplate(3, "Old");
        gDB->Execute(QStringLiteral("UPDATE tblSites SET MailPort = Null, HTTPPort = Null, "
                                    "TestForRecipLinkAtMySite = False, TestForRecipImageAtMySite = False, TestForMyImageAtRecipSite = True, "
                                    "EMessage2 = %1, EMessage3 = %2 WHERE SiteID = \"Shown\"")
                         .arg(templateId(2, "DEFAULT"))
                         .arg(gone3));
        gDB->Execute(QStringLiteral("DELETE FROM tblMailMessages WHERE MessageID = %1").arg(gone3));
        setSiteValue("Shown", "SiteDescription", "one\r\ntwo");
        open("Shown");

        QCOMPARE(w->windowTitle(), QStringLiteral("Site Properties  [Shown]"));
        // Unset ports show the ports the mail run and the link test use for them.
        QCOMPARE(box("txtMailPort")->text(), QStringLiteral("25"));
        QCOMPARE(box("txtHTTPPort")->text(), QStringLiteral("80"));
        QCOMPARE(child<QPlainTextEdit>("txtSiteDescription")->toPlainText(), QStringLiteral("one\ntwo"));
        QCOMPARE(list(2)->currentText(), QStringLiteral("DEFAULT"));
        QCOMPARE(list(3)->currentIndex(), 0);
        // Each image rule in chkTestRule2 hangs on the link rule with the same number. Rule 0 is
        // on, so its partner is enabled; rule 1 is off, so its partner is disabled.
        QVERIFY(rule("chkTestRule2_0")->isChecked() && rule("chkTestRule2_0")->isEnabled());
        QVERIFY(!rule("chkTestRule_1")->isChecked() && !rule("chkTestRule2_1")->isEnabled());
        // Filling the boxes from the row must not count as a change, or every site would ask about
        // saving when left.
        QVERIFY(!w->dirty());
        QVERIFY(!applyEnabled());
        QVERIFY(!w->newRecord());

        // Saving from there stores those ports, never 0, and the text with CR LF.
        box("txtSiteName")->setText("Renamed title");
        QVERIFY(applyEnabled());
        click(4);
        QVERIFY(stays());
        QVERIFY(!applyEnabled());
        QCOMPARE(siteValue("Shown", "MailPort").toInt(), 25);
        QCOMPARE(siteValue("Shown", "HTTPPort").toInt(), 80);
        QCOMPARE(siteValue("Shown", "SiteDescription").toString(), QStringLiteral("one\r\ntwo"));
        QCOMPARE(siteValue("Shown", "SiteName").toString(), QStringLiteral("Renamed title"));
        // The globals follow the rules of the saved site, including the image rule that the UPDATE
        // switched on.
        QVERIFY(gSiteTestMyLink && gSiteTestMyImage && !gSiteTestRecipLink);
    }

    // ---- Validation and saving -----------------------------------------------------------------

    void validation_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");   // first line, or the whole message when it has one

        // The message lists all six required items whichever one is missing, so the rows for the
        // port and the title expect the same text.
        const QString required = QStringList{"Required information, which is shown in red on the properties screen, is missing.",
                                             "Please ensure that this information is provided before saving:", "",
                                             "\u00B0 Site Title", "\u00B0 Home Page URL", "\u00B0 E-mail Address",
                                             "\u00B0 E-mail Server (SMTP)", "\u00B0 SMTP Port", "\u00B0 HTTP Port"}
                                     .join("\r\n");
        QTest::newRow("http port empty") << "txtHTTPPort" << "" << required;
        QTest::newRow("site title empty") << "txtSiteName" << "" << required;
        QTest::newRow("e-mail without dot") << "txtEmail" << "me@example" << "The e-mail address is improperly formatted.  (Example: webmaster@example.com)";
        QTest::newRow("home page without scheme") << "txtHomePage" << "www.example.com" << "The Home Page URL is improperly formatted.  (Example: http://www.example.com/)";
        // The scheme is compared with regard to case, so capitals are refused.
        QTest::newRow("home page scheme in capitals") << "txtHomePage" << "HTTP://example.com" << "The Home Page URL is improperly formatted.  (Example: http://www.example.com/)";
        QTest::newRow("link page without scheme") << "txtLinkPage" << "example.com/links" << "The Link Page URL is improperly formatted.  (Example: http://www.example.com/links.html)";
        QTest::newRow("mail server is an address") << "txtHostName" << "me@mail.example.com"
                                                  << "The E-mail Server (SMTP Server) must contain a valid domain name.\r\n"
                                                     "Presently it contains what appears to be an e-mail address.\r\n\r\n"
                                                     "The following are examples of valid domain names:\r\n    mail.example.com\r\n"
                                                     "    smtp.example.net\r\n    example.org";
        QTest::newRow("image with a slash") << "txtImageFile" << "img/banner.gif" << "The Image file appears to contain a path.  Specify only the file name.  (Example: mybanner.gif)";
        QTest::newRow("image with a backslash") << "txtImageFile" << "img\\banner.gif" << "The Image file appears to contain a path.  Specify only the file name.  (Example: mybanner.gif)";
        QTest::newRow("no link rule") << "" << "" << "You must select at least one test rule.";
        // Passing variants: stored.
        QTest::newRow("scheme behind other words passes") << "txtHomePage" << "see http://x" << "";
        // A dot and an at sign are enough, in any order. "me@example" above fails for want of the
        // dot.
        QTest::newRow("dot before at passes") << "txtEmail" << "a.b@c" << "";
    }
    void validation()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, message);
        addFullSite("V");
        open("V");
        // The row without a box name is the one about the rules: both link rules are switched off
        // instead of a text being changed.
        if (box.isEmpty()) {
            rule("chkTestRule_0")->setChecked(false);
            rule("chkTestRule_1")->setChecked(false);
        } else {
            child<QLineEdit>(box)->setText(text);
        }
        // Puts another tab in front, so that inSight() below proves that the window itself went
        // back to the refused box.
        showHtmlTab();
        MsgBoxScript::answer(vbOK);
        click(0);
        if (message.isEmpty()) {
            QCOMPARE(MsgBoxScript::count(), 0);
            MsgBoxScript::end();
            QVERIFY(waitGone());
            // Cutting off "txt" leaves the field name: txtHomePage becomes HomePage.
            QCOMPARE(siteValue("V", box.mid(3)).toString(), text);
            return;
        }
        QCOMPARE(prompts(), QStringList{message});
        QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation));
        QCOMPARE(MsgBoxScript::last().title, QStringLiteral("Harbinvale Zel"));
        QVERIFY(stays());
        QVERIFY(w->dirty() && applyEnabled());
        // The row still holds the title it was created with and the rule it had, so the refused
        // save wrote nothing.
        QCOMPARE(siteValue("V", "SiteName").toString(), QStringLiteral("Title of V"));
        QVERIFY(siteValue("V", "TestForMyLinkAtRecipSite").toBool());
        // The box the message names is shown, with the focus, whichever tab was in front.
        QVERIFY(inSight(box.isEmpty() ? QStringLiteral("chkTestRule_0") : box));
    }

    void ports_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stored");   // 0: refused with the port message
        for (const char* b : {"txtMailPort", "txtHTTPPort"}) {
            const QString name = QString::fromLatin1(b);
            // 32768 is one above the limit, and 70000 does not even fit in 16 bits. " 25" and
            // "+25" are texts that a lenient number conversion would take for 25; they are refused
            // as well.
            for (const char* bad : {"0", "-5", "2.5", "abc", "70000", "32768", " 25", "+25"})
                QTest::addRow("%s %s", b, bad) << name << QString::fromLatin1(bad) << 0;
            QTest::addRow("%s 1", b) << name << "1" << 1;
            QTest::addRow("%s 32767", b) << name << "32767" << 32767;
        }
    }
    void ports()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(int, stored);
        addFullSite("V");
        // Known ports to start from, so that a refused save can be recognised by 25 or 80 still
        // being stored.
        gDB->Execute("UPDATE tblSites SET MailPort = 25, HTTPPort = 80 WHERE SiteID = \"V\"");
        open("V");
        child<QLineEdit>(box)->setText(text);
        showHtmlTab();
        MsgBoxScript::answer(vbOK);
        // Has to exist before the click. A failed write would open a modal error window and block
        // the click; the watcher closes it, and the count of 0 shows that the port was dealt with
        // before any such failure.
        ModalWatcher closer = errorWindowCloser();
        click(4);
        QCOMPARE(closer.seen.count(QStringLiteral("frmErrorMessage")), 0);
        const int before = box == QLatin1String("txtMailPort") ? 25 : 80;
        if (stored) {
            QCOMPARE(MsgBoxScript::count(), 0);
            QCOMPARE(siteValue("V", box.mid(3)).toInt(), stored);
            // The passing rows end here, with the queued OK unused.
            return;
        }
        // The message names the port by its protocol, so the mail port appears as SMTP.
        const QString which = box == QLatin1String("txtMailPort") ? QStringLiteral("SMTP") : QStringLiteral("HTTP");
        QCOMPARE(prompts(), QStringList{"The " + which + " Port must be a whole number from 1 to 32767."});
        QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation));
        QVERIFY(w->dirty() && applyEnabled());
        QCOMPARE(siteValue("V", box.mid(3)).toInt(), before);
        QVERIFY(inSight(box));
    }

    // Two templates of the same name in different types: each list selects by MessageID, so a
    // save never swaps one assignment for the other's namesake.
    void templatesOfTheSameName()
    {
        addFullSite("T");
        const qint32 first = addTemplate(1, "Twin");
        const qint32 second = addTemplate(2, "Twin");
        // Both fields get the same number, as arg() replaces every %1. EMessage1 thus points at a
        // template of type 2, which list 1 does not offer.
        gDB->Execute(QStringLiteral("UPDATE tblSites SET EMessage1 = %1, EMessage2 = %1 WHERE SiteID = \"T\"").arg(second));
        open("T");
        QVERIFY(list(1)->findData(first) > 0);   // list 1 holds the namesake of type 1
        QCOMPARE(list(1)->currentIndex(), 0);    // but not the assigned template of type 2
        QCOMPARE(list(2)->currentData().toInt(), second);
        box("txtSiteName")->setText("Changed");
        click(4);
        // List 1 stood on its blank entry, and for types 1 to 7 a blank entry keeps the stored
        // number. Selecting by name would have stored the type 1 namesake here.
        QCOMPARE(siteValue("T", "EMessage1").toInt(), second);
        QCOMPARE(siteValue("T", "EMessage2").toInt(), second);
    }

    void emptyLinkPageQuestion_data()
    {
        QTest::addColumn<bool>("myLinkRule");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<bool>("ruleLeft");   // chkTestRule(1) afterwards
        // No leaves the rule and the empty page as they are, so nothing is saved.
        QTest::newRow("No keeps the rule") << false << int(vbNo) << false << true;
        // Yes switches off the link page rule. The other rule is already off, so none is left, and
        // a second message refuses the save.
        QTest::newRow("Yes leaves no rule") << false << int(vbYes) << false << false;
        QTest::newRow("Yes with the other rule saves") << true << int(vbYes) << true << false;
    }
    void emptyLinkPageQuestion()
    {
        QFETCH(bool, myLinkRule);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        QFETCH(bool, ruleLeft);
        addFullSite("Q");
        // Switches on the image rule that depends on the link page rule, to see that it goes off
        // together with it.
        gDB->Execute("UPDATE tblSites SET TestForRecipImageAtMySite = True WHERE SiteID = \"Q\"");
        open("Q");
        rule("chkTestRule_0")->setChecked(myLinkRule);
        // The link page rule is still on, so saving with an empty page raises the question.
        box("txtLinkPage")->clear();
        showHtmlTab();
        MsgBoxScript::answer(answer);
        MsgBoxScript::answer(vbOK);
        click(4);

        const auto records = MsgBoxScript::records();
        QVERIFY(records.first().prompt.endsWith("Do you wish to change the test rule so that no test will be made on your link page?"));
        // The second button, No, is the default, so pressing Enter does not drop a rule.
        QCOMPARE(records.first().buttons, int(vbYesNo | vbQuestion | vbDefaultButton2));
        // The second message appears for Yes without the other rule; in the other two rows the
        // question stands alone.
        QCOMPARE(records.size(), answer == vbYes && !myLinkRule ? 2 : 1);
        if (records.size() == 2)
            QCOMPARE(records.last().prompt, QStringLiteral("You must select at least one test rule."));
        // The empty link page is shown while the question is asked; a refusal that follows shows
        // the rules.
        if (!saved)
            QVERIFY(inSight(records.size() == 2 ? QStringLiteral("chkTestRule_0") : QStringLiteral("txtLinkPage")));
        child<QTabWidget>(QStringLiteral("SSTab1"))->setCurrentIndex(2);
        QCOMPARE(rule("chkTestRule_1")->isChecked(), ruleLeft);
        QCOMPARE(rule("chkTestRule2_1")->isChecked(), ruleLeft);
        QCOMPARE(rule("chkTestRule2_1")->isEnabled(), ruleLeft);
        // The stored link page is empty after a successful save and still the old address after a
        // refused one.
        QCOMPARE(siteValue("Q", "LinkPage").toString().isEmpty(), saved);
        if (saved) {
            QVERIFY(!siteValue("Q", "TestForRecipLinkAtMySite").toBool());
            QVERIFY(!siteValue("Q", "TestForRecipImageAtMySite").toBool());
        }
    }

    void templateRule()
    {
        addFullSite("T");
        const qint32 id3 = templateId(3, "DEFAULT");
        const qint32 id8 = templateId(8, "DEFAULT");
        const qint32 doomed = addTemplate(5, "Doomed");
        gDB->Execute(QStringLiteral("UPDATE tblSites SET EMessage3 = %1, EMessage8 = %2 WHERE SiteID = \"T\"").arg(id3).arg(id8));
        open("T");
        QCOMPARE(list(3)->currentText(), QStringLiteral("DEFAULT"));
        QCOMPARE(list(8)->currentText(), QStringLiteral("DEFAULT"));
        list(3)->setCurrentIndex(0);
        list(8)->setCurrentIndex(0);
        list(5)->setCurrentIndex(list(5)->findText("Doomed"));
        // The template disappears after it was chosen, while the window still lists it.
        gDB->Execute(QStringLiteral("DELETE FROM tblMailMessages WHERE MessageID = %1").arg(doomed));
        // Puts another number in the field behind the window's back. The Null found later must
        // then have been written by the save and cannot be the old content.
        gDB->Execute("UPDATE tblSites SET EMessage5 = 77 WHERE SiteID = \"T\"");
        click(4);
        QCOMPARE(siteValue("T", "EMessage3").toInt(), id3);   // blank entry of types 1-7: kept
        QVERIFY(siteValue("T", "EMessage8").isNull());        // blank entry of type 8: cleared
        QVERIFY(siteValue("T", "EMessage5").isNull());        // chosen, then deleted
    }

    void applyThenOkEditsTheAddedRow()
    {
        // A second site, so that an edit that hits the wrong row is noticed.
        addFullSite("Other");
        MsgBoxScript::answerInput("Added");
        open("*New");
        box("txtSiteName")->setText("First");
        box("txtHomePage")->setText("http://added.example.com/");
        box("txtLinkPage")->setText("http://added.example.com/l.html");
        click(4);
        // The first save has turned the new site into a stored one. From here a save has to edit
        // that row; a second insert would raise the count to 3.
        QVERIFY(!w->newRecord());
        QCOMPARE(siteCount(), 2L);
        box("txtSiteName")->setText("Second");
        click(0);
        QVERIFY(waitGone());
        QCOMPARE(siteCount(), 2L);
        QCOMPARE(siteValue("Added", "SiteName").toString(), QStringLiteral("Second"));
        QCOMPARE(siteValue("Other", "SiteName").toString(), QStringLiteral("Title of Other"));
    }

    void failedWriteStoresNothing()
    {
        // Announces the log entry that the failure below will cause, so it has to come before the
        // failure.
        ExpectErrorLogRecord(3000);   // the injected failure
        MsgBoxScript::answerInput("Port");
        open("*New");
        box("txtSiteName")->setText("Port site");
        box("txtHomePage")->setText("http://port.example.com/");
        box("txtLinkPage")->setText("http://port.example.com/l.html");
        // The database itself refuses the new row.
        rawExec(gDB->Name(), "CREATE TRIGGER injected_failure BEFORE INSERT ON tblSites "
                             "BEGIN SELECT RAISE(ABORT, 'injected failure'); END;");
        {
            // The error window is modal, so the click returns after the watcher has closed it. The
            // braces end the watcher before the next steps.
            ModalWatcher closer = errorWindowCloser();
            click(4);
            QCOMPARE(closer.seen.count(QStringLiteral("frmErrorMessage")), 1);
        }
        QCOMPARE(siteCount(), 0L);
        // The site still counts as new and changed, so the same window can try again. The globals
        // are handed over after a successful write, so they still have their old values here.
        QVERIFY(w->newRecord() && w->dirty() && applyEnabled());
        QVERIFY(!gSiteTestMyLink);
        QCOMPARE(gCurrentSite, QStringLiteral("*New"));
        rawExec(gDB->Name(), "DROP TRIGGER injected_failure");
        box("txtMailPort")->setText("25");
        // With the trigger gone the same click succeeds and adds exactly one row, which shows that
        // the failed attempt left nothing behind.
        click(4);
        QCOMPARE(siteCount(), 1L);
        QCOMPARE(siteValue("Port", "MailPort").toInt(), 25);
        QCOMPARE(gCurrentSite, QStringLiteral("Port"));
    }

    void pairingAndSetDefault()
    {
        addFullSite("P");
        // Both image rules are on, so the first press of the button has something to change.
        gDB->Execute("UPDATE tblSites SET TestForMyImageAtRecipSite = True, TestForRecipImageAtMySite = True WHERE SiteID = \"P\"");
        open("P");
        QPushButton* setDefault = child<QPushButton>("Command1");
        QTest::mouseClick(setDefault, Qt::LeftButton);
        QVERIFY(rule("chkTestRule_0")->isChecked() && rule("chkTestRule_1")->isChecked());
        QVERIFY(!rule("chkTestRule2_0")->isChecked() && !rule("chkTestRule2_1")->isChecked());
        QVERIFY(applyEnabled());
        click(4);
        QVERIFY(!applyEnabled());
        // The rules already match, so this press changes nothing and must not mark the site as
        // changed.
        QTest::mouseClick(setDefault, Qt::LeftButton);   // already the default rules
        QVERIFY(!applyEnabled());

        rule("chkTestRule2_0")->setChecked(true);
        // Switching the link rule off clears and disables its image rule. Switching it on again
        // enables the image rule but does not bring its tick back.
        rule("chkTestRule_0")->setChecked(false);
        QVERIFY(!rule("chkTestRule2_0")->isChecked() && !rule("chkTestRule2_0")->isEnabled());
        rule("chkTestRule_0")->setChecked(true);
        QVERIFY(!rule("chkTestRule2_0")->isChecked() && rule("chkTestRule2_0")->isEnabled());
    }

    // ---- Moving and closing --------------------------------------------------------------------

    void navigation()
    {
        for (const char* s : {"A", "B", "C"})
            addFullSite(s);
        open("B");
        click(1);
        QCOMPARE(box("txtSiteID")->text(), QStringLiteral("C"));
        QCOMPARE(gCurrentSite, QStringLiteral("C"));
        // C is the last of the three, so the next step shows a message and stays. Its OK is queued
        // before the click.
        MsgBoxScript::answer(vbOK);
        click(1);
        QCOMPARE(prompts(), QStringList{kLast});
        QCOMPARE(MsgBoxScript::last().buttons, int(vbInformation));
        QCOMPARE(box("txtSiteID")->text(), QStringLiteral("C"));
        // Two steps back, from C over B to A.
        click(2);
        click(2);
        QCOMPARE(gCurrentSite, QStringLiteral("A"));
        // Forgets the message from the other end, so that prompts() holds just the one from the
        // next click.
        MsgBoxScript::clearRecords();
        MsgBoxScript::answer(vbOK);
        click(2);
        QCOMPARE(prompts(), QStringList{kFirst});
        QCOMPARE(w->windowTitle(), QStringLiteral("Site Properties  [A]"));
    }

    void moveWithUnsavedChanges_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("storedTitle");   // of the site moved from
        QTest::addColumn<bool>("dirty");
        QTest::newRow("Cancel stays") << "A" << QList<int>{vbCancel} << "A" << "Title of A" << true;
        QTest::newRow("No drops the changes") << "A" << QList<int>{vbNo} << "B" << "Title of A" << false;
        QTest::newRow("Yes saves and moves") << "A" << QList<int>{vbYes} << "B" << "Changed" << false;
        // Two answers are used: No to the question, then OK to the message about the last record.
        // As there is nowhere to go, the window stays and the changes are kept.
        QTest::newRow("No on the last site keeps the changes") << "B" << QList<int>{vbNo, vbOK} << "B" << "Title of B" << true;
    }
    void moveWithUnsavedChanges()
    {
        QFETCH(QString, from);
        QFETCH(QList<int>, answers);
        QFETCH(QString, shown);
        QFETCH(QString, storedTitle);
        QFETCH(bool, dirty);
        addFullSite("A");
        addFullSite("B");
        open(from);
        box("txtSiteName")->setText("Changed");
        for (int a : answers)
            MsgBoxScript::answer(a);
        click(1);
        QCOMPARE(MsgBoxScript::records().first().prompt, kSave);
        QCOMPARE(MsgBoxScript::records().first().buttons, int(vbYesNoCancel | vbQuestion));
        // As many boxes appeared as answers were queued, so no row showed an extra message or
        // skipped one.
        QCOMPARE(MsgBoxScript::count(), answers.size());
        QCOMPARE(box("txtSiteID")->text(), shown);
        QCOMPARE(gCurrentSite, shown);
        QCOMPARE(siteValue(from, "SiteName").toString(), storedTitle);
        QCOMPARE(w->dirty(), dirty);
        // Compares two truth values: the typed title is still in the box exactly when the window
        // has not moved.
        QCOMPARE(box("txtSiteName")->text() == QLatin1String("Changed"), shown == from);
    }

    void saveThatFailsOnMoveStays()
    {
        addFullSite("A");
        addFullSite("B");
        open("A");
        // Has neither an at sign nor a dot. Yes starts the save, the address check refuses it with
        // a message, and the move is given up; hence two boxes.
        box("txtEmail")->setText("broken");
        MsgBoxScript::answer(vbYes);
        MsgBoxScript::answer(vbOK);
        click(1);
        QCOMPARE(MsgBoxScript::count(), 2);
        QCOMPARE(box("txtSiteID")->text(), QStringLiteral("A"));
        QVERIFY(w->dirty());
    }

    void newSiteDroppedByMove()
    {
        addFullSite("A");
        addFullSite("B");
        MsgBoxScript::answerInput("Dropped");
        // Answers the question about saving with No, as an unsaved new site counts as changed.
        MsgBoxScript::answer(vbNo);
        open("*New");
        click(1);
        // If the window still thought the site new, the save below would add a third row instead
        // of editing B.
        QVERIFY(!w->newRecord());
        QCOMPARE(box("txtSiteID")->text(), QStringLiteral("B"));
        box("txtSiteName")->setText("Edited B");
        click(4);
        QCOMPARE(siteCount(), 2L);
        QCOMPARE(siteValue("B", "SiteName").toString(), QStringLiteral("Edited B"));
        QCOMPARE(siteValue("Dropped", "SiteID").toString(), QStringLiteral("<no row>"));
    }

    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("change");
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("OK without changes") << "ok" << false << QList<int>{} << true << "Title of C";
        // The Cancel button throws the changes away without a question, whereas the close box and
        // Esc ask first.
        QTest::newRow("Cancel drops changes without asking") << "cancel" << true << QList<int>{} << true << "Title of C";
        QTest::newRow("close box, Cancel stays") << "closebox" << true << QList<int>{vbCancel} << false << "Title of C";
        QTest::newRow("close box, No closes") << "closebox" << true << QList<int>{vbNo} << true << "Title of C";
        QTest::newRow("close box, Yes saves") << "closebox" << true << QList<int>{vbYes} << true << "Changed";
        QTest::newRow("Esc asks as the close box does") << "esc" << true << QList<int>{vbCancel} << false << "Title of C";
        QTest::newRow("close box without changes") << "closebox" << false << QList<int>{} << true << "Title of C";
    }
    void closing()
    {
        QFETCH(QString, how);
        QFETCH(bool, change);
        QFETCH(QList<int>, answers);
        QFETCH(bool, closed);
        QFETCH(QString, stored);
        addFullSite("C");
        open("C");
        if (change)
            box("txtSiteName")->setText("Changed");
        for (int a : answers)
            MsgBoxScript::answer(a);
        if (how == "ok")
            click(0);
        else if (how == "cancel")
            click(3);
        else if (how == "esc")
            QTest::keyClick(w, Qt::Key_Escape);
        else
            w->close();
        // Rows without answers must not show any box at all.
        QCOMPARE(MsgBoxScript::count(), answers.size());
        if (!answers.isEmpty())
            QCOMPARE(MsgBoxScript::last().prompt, kSave);
        // For a row that closes, waitGone() has to be true. For one that stays, stays() has to be
        // true and its negation false. Either way the value equals closed.
        QCOMPARE(closed ? waitGone() : !stays(), closed);
        QCOMPARE(siteValue("C", "SiteName").toString(), stored);
    }

    // Shown modally as the Sites menu does: a new site saved, then left with Next, is still the
    // site handed back, so that the New command can add it to the site tree.
    void newSiteHandedBackAfterMoving()
    {
        addFullSite("A");
        MsgBoxScript::answerInput("Zed");
        // open() is not used here because the window is shown with exec(), which blocks. The
        // global and the name answer must both be in place before that.
        gCurrentSite = "*New";
        frmSites dlg;
        // Lets the helpers, which all go through w, work on this window.
        w = &dlg;
        bool appeared = false;
        QTimer::singleShot(0, [&] {
            appeared = QApplication::activeModalWidget() == &dlg;
            QTRY_VERIFY(dlg.newRecord());   // the activation took the name and prepared the new site
            box("txtSiteName")->setText("Zed");
            box("txtHomePage")->setText("http://zed.example.com/");
            box("txtLinkPage")->setText("http://zed.example.com/l.html");
            click(4);
            // Goes back to A, which changes the global. The OK that follows has nothing to save
            // and just closes the window.
            click(2);
            QCOMPARE(gCurrentSite, QStringLiteral("A"));
            click(0);
        });
        dlg.exec();
        QVERIFY(appeared);
        QVERIFY(!dlg.isVisible());
        QVERIFY(!Forms::isLoaded(&dlg));
        // The window ended on A but hands back the site that was added.
        QCOMPARE(gCurrentSite, QStringLiteral("Zed"));
        // cleanup() deletes what w points to, and that must not be a window on the stack.
        w = nullptr;
    }

    void helpAndPreview()
    {
        addFullSite("H");
        open("H");
        click(5);
        // The click passes the topic on through the shared dialogs object, where it can be read
        // back.
        QCOMPARE(frmResources::shared()->Dialogs->HelpContext(), 105);
        QCOMPARE(frmResources::shared()->Dialogs->HelpCommand(), qint16(1));
        // An empty link page is passed on unchecked; the browser helper refuses it.
        box("txtLinkPage")->clear();
        MsgBoxScript::answer(vbOK);
        QTest::mouseClick(child<QPushButton>("PreviewURL_1"), Qt::LeftButton);
        QCOMPARE(prompts(), QStringList{"There is no address to open."});
    }

    void multiLineBoxesKeepTheFieldWidth()
    {
        addFullSite("M");
        open("M");
        auto* text = child<QPlainTextEdit>("txtSpecialText");
        // The limit counts a line break as two characters. 250 letters and two breaks make 254;
        // the third break would make 256 and does not fit, so the text is cut there. The letters
        // behind it are dropped too and not moved up into the gap.
        text->setPlainText(QString(250, 'a') + "\n\n\nbcd");   // 250 + 3 CR LF = 256 stored
        QCOMPARE(text->toPlainText(), QString(250, 'a') + "\n\n");
        click(4);
        // The box holds 252 characters with LF alone, and 254 are stored with CR LF.
        QCOMPARE(siteValue("M", "SpecialText").toString().size(), 254);
    }
};

QTEST_MAIN(TestSites)
#include "tst_sites.moc"
