// The mail run over the e-mail queue: send runs against aiosmtpd on 127.0.0.1 (merged bytes,
// queue and offer write-back, log lines), skipped links, the ways a run ends early, and
// preview runs answered through the preview window's buttons.
#include "MailFixture.h"
#include "controls/ScriptedSmtpServer.h"
#include "ModalAnswers.h"
#include "core/clsStatusLog.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "mail/clsMail.h"
#include "mail/frmPreview.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <QScopeGuard>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>
#include "core/clsDAO.h"

using MailFixture::addLink;
using MailFixture::addSite;
using MailFixture::addTemplate;
using MailFixture::exec;
using MailFixture::value;

namespace {
// Bullet prefix of the log lines. The expected logs put two spaces before it for lines about the
// run or the site and four for lines about a message; skip reasons have eight spaces and no
// bullet.
const QString B = QString(QChar(0x2022)) + " ";

// Searches the open top-level widgets by object name instead of asking frmPreview for its
// instance, so looking cannot bring a window into being. The timers in the tests can therefore
// call it at any moment of a run.
QWidget* previewWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frmPreview" && Forms::isLoaded(w)) return w;
    return nullptr;
}

// The preview window while its message waits for an answer, or none.
QWidget* previewAwaitingAnswer()
{
    // A reply text of "0" means no button has counted yet. Once a click is taken the text differs,
    // so a polling timer gets nullptr until the next message is put up.
    QWidget* w = previewWindow();
    return w && w->isVisible() && w->findChild<QLineEdit*>("txtReply")->text() == "0" ? w : nullptr;
}
}

class TestMailRun : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Started once and kept for the whole class, so its count keeps growing. Tests note the count
    // before a run and compare against that; message numbers start at 1, so the first new message
    // is raw(before + 1).
    MailSink sink;
    QPlainTextEdit box;
    MainWindowStandIn main;

    // Runs one complete session with a fresh clsMail and returns its log. SendMail comes back when
    // the session is over, so anything that has to happen during a run must be set up beforehand
    // as a timer, a highlight callback or a scripted message box answer.
    QStringList run(bool preview)
    {
        clsMail mail;
        mail.setStatusLog(&box);
        mail.setParent(&main);
        mail.SendMail(preview);
        QStringList lines = MailFixture::logLines(box);
        // The first and last lines carry the date and time of day.
        static const QRegularExpression stamp(" - .+ at \\d{1,2}:\\d\\d [AP]M$");
        for (QString& l : lines) {
            // Both the prefix and the time format must fit before a line is changed. "BEGIN MAIL
            // SESSION - " followed by a date and "at 9:05 AM" becomes "BEGIN MAIL SESSION -
            // <stamp>", while a stamp in another format stays as it is and makes the comparison
            // fail.
            if ((l.startsWith("BEGIN MAIL SESSION - ") || l.startsWith("END MAIL SESSION - ")) && l.contains(stamp))
                l.replace(stamp, " - <stamp>");
        }
        return lines;
    }
    // The field name goes into the SQL as it stands, so pass plain column names. A Null column
    // turns into 0 under toInt(), which means a comparison with 0 does not tell Null from a stored
    // zero.
    static QVariant linkField(int id, const QString& field)
    {
        return value("SELECT " + field + " FROM tblLinkList WHERE ID=" + QString::number(id));
    }
    // Gives the states in the order of the ids passed in. In these tests 1 is a link still queued,
    // 0 one whose message went out and was recorded, and 2 one turned down in the preview.
    static QList<int> emailQueue(const QList<int>& ids)
    {
        QList<int> states;
        for (int id : ids) states << linkField(id, "EmailQueue").toInt();
        return states;
    }
    // The first empty line ends the headers, and the 4 skips its two CR LF pairs. If there were
    // none, indexOf would give -1 and the result would start at byte 3, headers included, so a
    // comparison with a body would still fail.
    static QByteArray body(const QByteArray& raw) { return raw.mid(raw.indexOf("\r\n\r\n") + 4); }
    // The type number picks the column, so type 3 writes EMessage3, and it is the same number
    // addLink() takes for a link. The site row must exist first: an UPDATE that matches no row
    // changes nothing and reports no error.
    void assignTemplate(const QString& site, int type, int messageId)
    {
        exec("UPDATE tblSites SET EMessage" + QString::number(type) + "=" + QString::number(messageId)
             + " WHERE SiteID=" + MailFixture::lit(site));
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        // The title turns up in the window text that unrecordedSendStopsTheRun checks, so the two
        // must be changed together.
        SetAppTitle("Harbinvale Zel");
        // The web address written here comes back as the last line of the footer in
        // previewRunFollowsTheAnswers. The file is closed before any run so that its content has
        // left the write buffer.
        QFile cfg(env->home() + "/Harbinvale.cfg");
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write("[Configuration]\nProductWebAddress=https://www.harbinvale.example\n");
        cfg.close();
        QVERIFY(sink.start());
        SetConnectedStateOverride(true);   // the sink is on this machine; the runs need no network
    }
    // Runs before each test and each data row, which is why the tests can all add a site called
    // "Alpha".
    void init()
    {
        MailFixture::openDatabase(*env);
        // Leaves old text in the box on purpose. The expected logs do not contain it, so an exact
        // comparison fails if text from before the run gets into the returned lines.
        SetStatusLogText(&box, "earlier run");
        // The callbacks set by some tests capture that test's local variables by reference.
        // Dropping the callback here keeps a later run from calling into variables that no longer
        // exist.
        main.highlights.clear();
        main.onHighLight = nullptr;
    }
    // Qt Test calls this after a failed test too. The script is ended first because a failing
    // QVERIFY returns at once, and the check makes any test fail that leaves the preview window
    // loaded.
    void cleanup()
    {
        MsgBoxScript::end();
        QVERIFY(!frmPreview::isLoaded());
    }
    // The shared connection outlives the single tests, so it is closed here while env still
    // exists; env goes away with the test object.
    void cleanupTestCase() { CloseSharedDatabase(); }

    // Covers the merge from template to received bytes. The tags are written in mixed letter case,
    // names are Null, and one link has a category while the other has none, so one run shows both
    // replacement and fallback.
    void sendRunMergesSendsAndWritesBack()
    {
        addSite("Alpha", sink.port(), "LinkHTML", "'<a href=\"https://alpha.example/\">Alpha</a>'");
        const int offer = addTemplate(1, "Offer", "Links for <<RecipSiteTitle>>",
                                      "Dear <<recipwebmaster>>,\r\n<<RecipWebmaster>>/<<RECIPWEBMASTER>>\r\n"
                                      "<<MYWEBMASTER>> of <<MySiteTitle>> [<<RecipCategory>>]\r\n<<MyLinkHTML>>");
        const int thanks = addTemplate(6, "Thanks", "Thank you", "Thanks, <<RecipWebmaster>>. <<RecipCategory>>");
        assignTemplate("Alpha", 1, offer);
        assignTemplate("Alpha", 6, thanks);
        // With no name on the site, <<MYWEBMASTER>> has to fall back to the word "Webmaster",
        // which the expected body of the first message shows.
        exec("UPDATE tblSites SET FullName=Null WHERE SiteID='Alpha'");
        // Rows without a tag text match nothing (rather than everything, for ever).
        exec("INSERT INTO tblTagList (ID, FieldTag, TableMap, FieldMap) VALUES (90, '', 'tblSites', 'SiteID')");
        exec("INSERT INTO tblTagList (ID, FieldTag, TableMap, FieldMap) VALUES (91, Null, 'tblSites', 'SiteID')");
        exec("INSERT INTO tblCategory (SiteID, Category) VALUES ('Alpha', 'Travel')");
        // The highest ID belongs to the category just inserted. The second link stores it as
        // CategoryID, and its message must show the name "Travel" for it.
        const int cat = value("SELECT Max(ID) FROM tblCategory").toInt();
        // Added in reverse order: the run follows the grid's sort column (Title).
        const int second = addLink("Alpha", "Bravo Pages", "bravo@partner.example", 6, "FullName, Offers, CategoryID",
                                   "'Bea', 4, " + QString::number(cat));
        // The webmaster's name is itself a tag. Replaced text must not be searched again, or this
        // name would be replaced by itself without end.
        const int first = addLink("Alpha", "Alpha Pages", "alpha@partner.example", 1, "FullName, Offers",
                                  "'<<RecipWebmaster>>', Null");
        // Removes the name "Bea" given above, so that the thank-you message has to greet
        // "Webmaster" for a link whose FullName is Null.
        exec("UPDATE tblLinkList SET FullName=Null WHERE ID=" + QString::number(second));
        const int queuedBefore = sink.count();

        const QStringList log = run(false);
        QCOMPARE(log, (QStringList{
                          "BEGIN MAIL SESSION - <stamp>",
                          "  " + B + "Connecting to mail server",
                          "  " + B + "Current site: Alpha",
                          "    " + B + "Sending mail to Alpha Pages  [alpha@partner.example].....Done",
                          "    " + B + "Sending mail to Bravo Pages  [bravo@partner.example].....Done",
                          "END MAIL SESSION - <stamp>",
                      }));
        // The ids appear in title order, "Alpha Pages" before "Bravo Pages", although the second
        // of these was inserted first. That rules out a run in insertion order.
        QCOMPARE(main.highlights, (QList<QPair<QString, qint32>>{{"Alpha", first}, {"Alpha", second}}));
        QCOMPARE(sink.count(), queuedBefore + 2);

        const QByteArray one = sink.raw(queuedBefore + 1);
        QVERIFY(one.contains("\r\nSubject: Links for Alpha Pages\r\n"));
        // The template spells the tag in three letter cases, yet the result has one spelling, that
        // of the stored name, so all three were replaced. The empty brackets come from a link
        // without a category.
        QCOMPARE(body(one), QByteArray("Dear <<RecipWebmaster>>,\r\n<<RecipWebmaster>>/<<RecipWebmaster>>\r\n"
                                       "Webmaster of Alpha Pages []\r\n<a href=\"https://alpha.example/\">Alpha</a>\r\n"));
        QCOMPARE(body(sink.raw(queuedBefore + 2)), QByteArray("Thanks, Webmaster. Travel\r\n"));

        QCOMPARE(linkField(first, "EmailQueue").toInt(), 0);
        QCOMPARE(linkField(first, "Offers").toInt(), 1);     // an offer; no count before
        QCOMPARE(linkField(second, "EmailQueue").toInt(), 0);
        QCOMPARE(linkField(second, "Offers").toInt(), 4);    // not an offer
        QVERIFY(MsgBoxScript::records().isEmpty());
    }

    // The two kinds of run must give the same reasons with a different opening. The line for a
    // missing assignment has a third wording with the word "link", which the test puts together
    // itself.
    void skippedLinksStayQueued_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("send") << false << "Could not send mail to ";
        QTest::newRow("preview") << true << "Could not preview mail for ";
    }
    // Each link fails for a different reason: A has type 2, for which no template was assigned;
    // B's assignment points to a template that does not exist; C's template has no body; D has no
    // address. None of them may end the run, so all four lines must appear.
    void skippedLinksStayQueued()
    {
        QFETCH(bool, preview);
        QFETCH(QString, prefix);
        addSite("Alpha", sink.port());
        assignTemplate("Alpha", 4, 99999);   // deleted since
        assignTemplate("Alpha", 5, addTemplate(5, "Empty", "s", QString()));
        assignTemplate("Alpha", 6, addTemplate(6, "Thanks", "s", "Thanks"));
        const QList<int> ids{addLink("Alpha", "A", "a@p.example", 2), addLink("Alpha", "B", "b@p.example", 4),
                             addLink("Alpha", "C", "c@p.example", 5), addLink("Alpha", "D", QString(), 6)};
        const QString link = preview ? "Could not preview mail for link " : "Could not send mail to link ";
        QCOMPARE(run(preview),
                 (QStringList{
                     "BEGIN MAIL SESSION - <stamp>",
                     "  " + B + (preview ? "Previewing e-mail..." : "Connecting to mail server"),
                     "  " + B + "Current site: Alpha",
                     "        " + link + "A because the e-mail template assignment is missing in "
                         "the E-Mail Assignments Tab of the Site properties for Alpha.",
                     "        " + prefix + "B because the e-mail assingments for site Alpha could not be found.",
                     "        " + prefix + "C because the e-mail body is empty.",
                     "        " + prefix + "D because the e-mail address is missing.",
                     "END MAIL SESSION - <stamp>",
                 }));
        // A skipped link keeps state 1 in both kinds of run, so it is tried again next time once
        // the cause has been put right.
        for (int id : ids) QCOMPARE(linkField(id, "EmailQueue").toInt(), 1);
    }

    // Tells two failures apart. A site without a host name costs its own link and the run goes on,
    // while a recipient refused by the server ends the run, so D4 is neither logged nor sent.
    void failedSendEndsTheRun()
    {
        addSite("Alpha", sink.port());
        addSite("Beta", sink.port());
        // An empty host name is found before any message is started: the log has the reason but no
        // "Sending mail to B2" line.
        exec("UPDATE tblSites SET HostName='' WHERE SiteID='Beta'");
        const int t = addTemplate(3, "Online", "Your link", "It is online.");
        assignTemplate("Alpha", 3, t);
        assignTemplate("Beta", 3, t);
        const int a = addLink("Alpha", "A1", "a1@p.example", 3);
        const int b = addLink("Beta", "B2", "b2@p.example", 3);
        const int c = addLink("Alpha", "C3", "refuse@p.example", 3);
        const int d = addLink("Alpha", "D4", "d4@p.example", 3);
        // The site line is written again whenever the site changes, hence Alpha, Beta, Alpha. The
        // dots show how far a message got: five and "Done" for A1, but three for C3, as many as
        // when the server falls silent after RCPT in stopEndsTheRun.
        QCOMPARE(run(false), (QStringList{
                                 "BEGIN MAIL SESSION - <stamp>",
                                 "  " + B + "Connecting to mail server",
                                 "  " + B + "Current site: Alpha",
                                 "    " + B + "Sending mail to A1  [a1@p.example].....Done",
                                 "  " + B + "Current site: Beta",
                                 "  " + B + "Missing host name.",
                                 "  " + B + "Current site: Alpha",
                                 "    " + B + "Sending mail to C3  [refuse@p.example]...",
                                 "    " + B + "550 5.1.1 Mailbox unavailable",
                                 "END MAIL SESSION - <stamp>",
                             }));
        QCOMPARE(emailQueue({a, b, c, d}), QList<int>({0, 1, 1, 1}));
    }

    // The worst case for the queue: the partner has the message but the database does not say so.
    // The run must stop at once, tell the user and send nothing more, since later messages could
    // not be recorded either.
    void unrecordedSendStopsTheRun()
    {
        ScriptedSmtpServer server;
        addSite("Alpha", server.port());
        assignTemplate("Alpha", 3, addTemplate(3, "Online", "Your link", "It is online."));
        const int a = addLink("Alpha", "A1", "a1@p.example", 3);
        const int b = addLink("Alpha", "B2", "b2@p.example", 3);
        // Another program takes the file for writing while the first message goes out: the
        // server accepts it, and its record cannot be written.
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open((gDataPath + "Harbdat.mdb").toUtf8().constData(), &other), SQLITE_OK);
        // Closes the second connection even when a failing check leaves the function early, which
        // also gives up any lock it still holds.
        const auto release = qScopeGuard([&] { sqlite3_close(other); });
        // The highlight for A1 comes before its message goes out, which makes it the right moment
        // to take the lock. BEGIN IMMEDIATE reserves the file for writing, so the run's own write
        // then fails. The id test keeps it to the first link, as a second BEGIN on the same
        // connection would be an error.
        main.onHighLight = [&](const QString&, qint32 id) {
            if (id == a)
                QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        };
        // The answer has to be in place before the run starts, because the window opens in the
        // middle of it.
        MsgBoxScript::answer(vbOK);
        ExpectErrorLogRecord(3218);   // the other program holds the file
        const QStringList log = run(false);
        // Gives the write lock back before the checks, one of which may return early.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);

        QCOMPARE(server.accepted, 1);   // B2 never went out
        QCOMPARE(main.highlights.size(), 1);
        // A1 was accepted and still reads 1, because its write-back failed. This is what the
        // window means when it says the next run may send the message again.
        QCOMPARE(emailQueue({a, b}), QList<int>({1, 1}));
        QCOMPARE(MsgBoxScript::records().size(), 1);
        const MsgBoxScript::Record window = MsgBoxScript::records().first();
        // Start and end are checked separately because the text between the brackets is the
        // database's own error message, which the test leaves open.
        QVERIFY2(window.prompt.startsWith("The message to A1  [a1@p.example] was sent, but Harbinvale Zel could not record "
                                       "that in the database ("),
                 qPrintable(window.prompt));
        QVERIFY2(window.prompt.endsWith(").  The link is still in the E-mail queue, so the next run may send this message "
                                     "again.\r\n\r\nNo further messages were sent."),
                 qPrintable(window.prompt));
        QCOMPARE(window.buttons, int(vbExclamation));
        QVERIFY(log.contains("  " + B + "The message to A1  [a1@p.example] was sent but could not be recorded.  Process aborted."));
        QCOMPARE(log.last(), QString("END MAIL SESSION - <stamp>"));
        QVERIFY(!log.join('\n').contains("B2"));
    }

    // The same on a file system that really is full: the data folder on a small tmpfs that fills
    // up while the first message goes out.
    void unrecordedSendOnFullDisk()
    {
        QTemporaryDir mountPoint;
        const QByteArray dir = QFile::encodeName(mountPoint.path());
        // The order matters. Root rights come first, then a mount namespace of our own, then
        // private propagation so that the new mount does not spread to the rest of the system, and
        // last the 4 MB file system. The first step that fails skips the test.
        if (::geteuid() != 0 || ::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("tmpfs", dir.constData(), "tmpfs", 0, "size=4m") != 0)
            QSKIP("no file system can be mounted here; unrecordedSendStopsTheRun takes the same path");
        // Declared after mountPoint and so run before it is destroyed: the database is closed, the
        // file system is detached, and then the temporary folder can be removed.
        const auto unmount = qScopeGuard([&] {
            CloseSharedDatabase();
            ::umount2(dir.constData(), MNT_DETACH);
        });
        // The connection to the usual data folder must go before the copy is made, so that the
        // file is at rest and the next open follows the new gDataPath.
        CloseSharedDatabase();
        QVERIFY(QFile::copy(env->dataDir() + "/Harbdat.mdb", mountPoint.filePath("Harbdat.mdb")));
        // The trailing slash is needed because file names are simply appended to this path.
        gDataPath = mountPoint.path() + "/";
        {
            // Bringing the schema up to date opens the shared database at the new path; the check
            // of gDB that follows confirms it.
            clsDAO dao;
            UpdateDatabaseSchema(dao);
        }
        QVERIFY(gDB);
        ScriptedSmtpServer server;
        addSite("Alpha", server.port());
        assignTemplate("Alpha", 3, addTemplate(3, "Online", "Your link", "It is online."));
        const int a = addLink("Alpha", "A1", "a1@p.example", 3);
        const int b = addLink("Alpha", "B2", "b2@p.example", 3);
        // Opened afresh, the file's log starts empty: the write-back must find room for it.
        CloseSharedDatabase();
        {
            clsDAO dao;
            UpdateDatabaseSchema(dao);
        }
        QVERIFY(gDB);
        main.onHighLight = [&](const QString&, qint32 id) {
            if (id != a)
                return;
            // The file is closed when the callback returns but stays on the disk, so the space is
            // still taken when the run tries to record the message.
            QFile filler(mountPoint.filePath("filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(4096, 'f');
            // Writes blocks of 4096 bytes until one no longer fits, at most 1024 of them on 4 MB.
            // The flush belongs in the condition because QFile buffers, and a write into the
            // buffer can succeed on a full disk.
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        };
        MsgBoxScript::answer(vbOK);
        ExpectErrorLogRecord(3026);   // the disk is full: the record cannot be written
        const QStringList log = run(false);
        // Makes room again before the database is read for the checks.
        QFile::remove(mountPoint.filePath("filler"));

        QCOMPARE(server.accepted, 1);
        QCOMPARE(emailQueue({a, b}), QList<int>({1, 1}));
        // The user gets one window, as with the locked file, but the error number is another: 3026
        // here and 3218 there. The log must name it as well.
        QCOMPARE(MsgBoxScript::records().size(), 1);
        QVERIFY2(MsgBoxScript::records().first().prompt.startsWith("The message to A1  [a1@p.example] was sent, but "),
                 qPrintable(MsgBoxScript::records().first().prompt));
        QVERIFY(log.contains("  " + B + "The message to A1  [a1@p.example] was sent but could not be recorded.  Process aborted."));
        QVERIFY(log.contains("  " + B + "An error occurred while sending mail.  #3026"));
    }

    // A link whose template names a missing file, or whose site's server floods its replies, is
    // left queued with a line that says why, and the run goes on.
    void runGoesOnPastLinksItCannotSend()
    {
        // This server answers HELO with lines that never end, so the client itself has to give up
        // on the reply.
        ScriptedSmtpServer flooding(ScriptedSmtpServer::EndlessLines, "HELO");
        addSite("Alpha", sink.port());
        addSite("Beta", flooding.port());
        // The folder "gone" is never created here, so the attachment cannot be found.
        const QString missing = env->home() + "/gone/banner.gif";
        const int withFile = addTemplate(1, "Offer", "Our banner", "See the banner.", missing);
        const int online = addTemplate(3, "Online", "Your link", "It is online.");
        assignTemplate("Alpha", 1, withFile);
        assignTemplate("Alpha", 3, online);
        assignTemplate("Beta", 3, online);
        const int a = addLink("Alpha", "A1", "a1@p.example", 1);
        const int b = addLink("Beta", "B2", "b2@p.example", 3);
        const int c = addLink("Alpha", "C3", "c3@p.example", 3);
        const int before = sink.count();
        // Closes any modal window that comes up, so that an unexpected one cannot hold up the run.
        // The check of watcher.seen at the end then makes the test fail for it.
        ModalWatcher watcher([](QWidget* w) { w->close(); });

        // A1 fails before a "Sending mail" line is written, since the attachment is looked for
        // first. B2 gets a single dot because its server goes wrong at the greeting. C3 shows that
        // neither failure carries over to the next message.
        QCOMPARE(run(false), (QStringList{
                                 "BEGIN MAIL SESSION - <stamp>",
                                 "  " + B + "Connecting to mail server",
                                 "  " + B + "Current site: Alpha",
                                 "        Could not send mail to A1 because the attached file " + missing
                                     + " could not be found.",
                                 "  " + B + "Current site: Beta",
                                 "    " + B + "Sending mail to B2  [b2@p.example].",
                                 "    " + B + "The mail server sent an overlong reply; the message was not sent.",
                                 "  " + B + "Current site: Alpha",
                                 "    " + B + "Sending mail to C3  [c3@p.example].....Done",
                                 "END MAIL SESSION - <stamp>",
                             }));
        QCOMPARE(emailQueue({a, b, c}), QList<int>({1, 1, 0}));
        QCOMPARE(sink.count(), before + 1);
        QVERIFY(watcher.seen.isEmpty());
        QVERIFY(MsgBoxScript::records().isEmpty());
    }

    // The server took each message and then refused QUIT: each link is written back as sent,
    // so the next run does not mail the partner again.
    void acceptedMessagesStaySentWhenQuitIsRefused()
    {
        // The refusal comes after the message has been accepted, so the 554 line follows "Done"
        // and must not undo the write-back.
        ScriptedSmtpServer server(ScriptedSmtpServer::Refuse, "QUIT");
        addSite("Alpha", server.port());
        assignTemplate("Alpha", 1, addTemplate(1, "Offer", "Links", "Shall we swap links?"));
        const int a = addLink("Alpha", "A1", "a1@p.example", 1, "Offers", "2");
        const int b = addLink("Alpha", "B2", "b2@p.example", 1);
        QCOMPARE(run(false), (QStringList{
                                 "BEGIN MAIL SESSION - <stamp>",
                                 "  " + B + "Connecting to mail server",
                                 "  " + B + "Current site: Alpha",
                                 "    " + B + "Sending mail to A1  [a1@p.example].....Done",
                                 "    " + B + "554 Transaction failed",
                                 "    " + B + "Sending mail to B2  [b2@p.example].....Done",
                                 "    " + B + "554 Transaction failed",
                                 "END MAIL SESSION - <stamp>",
                             }));
        QCOMPARE(server.accepted, 2);
        QCOMPARE(emailQueue({a, b}), QList<int>({0, 0}));
        // The two links start from different counts: 2 goes up to 3, and a link added without a
        // count ends at 1.
        QCOMPARE(linkField(a, "Offers").toInt(), 3);
        QCOMPARE(linkField(b, "Offers").toInt(), 1);
    }

    // Stop while the server never answers, or while a preview waits for its answer: the run
    // ends at once with the stop line, and the link stays queued.
    void stopEndsTheRun_data()
    {
        QTest::addColumn<bool>("preview");
        QTest::newRow("send run, server silent after RCPT") << false;
        QTest::newRow("preview run, waiting for the answer") << true;
    }
    // The log ends the same way in both modes; what differs is what the run is waiting for when
    // the stop arrives.
    void stopEndsTheRun()
    {
        QFETCH(bool, preview);
        // The server takes part in the send case alone. In the preview case it is there so that
        // the accepted count can show that nothing was sent.
        ScriptedSmtpServer server(ScriptedSmtpServer::Silent, "RCPT");
        addSite("Alpha", server.port());
        assignTemplate("Alpha", 3, addTemplate(3, "Online", "Your link", "It is online."));
        const int a = addLink("Alpha", "A1", "a1@p.example", 3);
        const int b = addLink("Alpha", "B2", "b2@p.example", 3);
        ModalWatcher watcher([](QWidget* w) { w->close(); });
        QTimer stopper;
        // Looks every 20 ms whether the run has reached its waiting point, an unanswered RCPT or a
        // visible preview, and raises the flag then. It works because the run handles events while
        // it waits. Raising the flag earlier would test the stop between messages instead.
        connect(&stopper, &QTimer::timeout, this, [&] {
            const QWidget* w = previewWindow();
            gStopRequested = preview ? w && w->isVisible() : server.strikes > 0;
        });
        stopper.start(20);
        QElapsedTimer clock;
        clock.start();
        const QStringList log = run(preview);
        // The timer is stopped before the flag is cleared, or it could set it again. A flag left
        // on would end the next test's run before its first message, as the "stop" row of
        // earlyEnds shows.
        stopper.stop();
        gStopRequested = false;

        // A wide limit: it shows that the wait was cut short and did not go on without end.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(log, (QStringList{
                          "BEGIN MAIL SESSION - <stamp>",
                          "  " + B + (preview ? "Previewing e-mail..." : "Connecting to mail server"),
                          "  " + B + "Current site: Alpha",
                          "    " + B + (preview ? "Previewing mail for A1  [a1@p.example]"
                                                : "Sending mail to A1  [a1@p.example]..."),
                          "  " + B + "Stop button was pressed.  Process aborted.",
                          "END MAIL SESSION - <stamp>",
                      }));
        QCOMPARE(emailQueue({a, b}), QList<int>({1, 1}));
        QCOMPARE(server.accepted, 0);
        QVERIFY(watcher.seen.isEmpty());
        QVERIFY(MsgBoxScript::records().isEmpty());
        QVERIFY(!previewWindow());
    }

    void earlyEnds_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("empty queue") << "empty";
        QTest::newRow("stop already requested") << "stop";
        QTest::newRow("link of an unknown site") << "ghost";
        QTest::newRow("no Internet connection") << "offline";
    }
    // Four reasons for a run to end before its queue is worked through. Each branch below adds the
    // log lines of its own case between the common first and last line.
    void earlyEnds()
    {
        QFETCH(QString, situation);
        addSite("Alpha", sink.port());
        assignTemplate("Alpha", 3, addTemplate(3, "Online", "Your link", "It is online."));
        // Both stay 0 when the queue is empty; that branch does not use them.
        int known = 0, ghost = 0;
        if (situation != "empty") {
            known = addLink("Alpha", "A1", "a1@p.example", 3);
            // No such site is added to the database. The quotation marks in the name must survive
            // the lookup and appear unchanged in the message.
            ghost = addLink("Ghost \"site\"", "B2", "b2@p.example", 3);
        }
        gStopRequested = situation == "stop";
        SetConnectedStateOverride(situation != "offline");
        const int sentBefore = sink.count();
        // Scripted for every row, though the "stop" row must not open a window; there the count of
        // 0 checks that.
        MsgBoxScript::answer(vbOK);
        const QStringList log = run(false);
        // Both globals go back before the first check, since a failing check returns and would
        // leave them wrong for the tests that follow.
        gStopRequested = false;
        SetConnectedStateOverride(true);

        QStringList expected{"BEGIN MAIL SESSION - <stamp>"};
        if (situation == "empty") {
            expected << "  " + B + "There are no records in the E-mail queue. No messages not sent.";
            QCOMPARE(MsgBoxScript::last().prompt, QString("There are no records in the E-mail queue.  No messages were sent."));
            QCOMPARE(MsgBoxScript::last().buttons, int(vbInformation));
        } else if (situation == "stop") {
            // No "Current site" line is expected: the flag is looked at before the first link is
            // taken up.
            expected << "  " + B + "Connecting to mail server" << "  " + B + "Stop button was pressed.  Process aborted.";
            QCOMPARE(MsgBoxScript::count(), 0);
            QCOMPARE(linkField(known, "EmailQueue").toInt(), 1);
        } else if (situation == "offline") {
            // Nothing is sent and nothing is written; no stop line.
            expected << "  " + B + "Connecting to mail server" << "  " + B + "Current site: Alpha"
                     << "  " + B + "Could not establish a connection to the Internet.  Process aborted.";
            QCOMPARE(MsgBoxScript::last().prompt, QString("Could not establish a connected to the Internet."));
            QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation));
            QCOMPARE(linkField(known, "EmailQueue").toInt(), 1);
            QCOMPARE(linkField(ghost, "EmailQueue").toInt(), 1);
            QCOMPARE(sink.count(), sentBefore);
        } else {
            // A1 sorts first and has gone out by the time the unknown site is met, so its link
            // reads 0 while the other stays at 1. The site line is empty because no site was found
            // to name.
            const QString msg = "Could not locate information for site Ghost \"site\".  Process aborted.";
            expected << "  " + B + "Connecting to mail server" << "  " + B + "Current site: Alpha"
                     << "    " + B + "Sending mail to A1  [a1@p.example].....Done" << "  " + B + "Current site: "
                     << "  " + B + msg;
            QCOMPARE(MsgBoxScript::last().prompt, msg);
            QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation));
            QCOMPARE(linkField(known, "EmailQueue").toInt(), 0);
            QCOMPARE(linkField(ghost, "EmailQueue").toInt(), 1);
        }
        expected << "END MAIL SESSION - <stamp>";
        QCOMPARE(log, expected);
    }

    // Accepting, declining and cancelling in one run, with a fourth link that must never be shown.
    // A timer plays the user, because SendMail does not return until the preview is over.
    void previewRunFollowsTheAnswers()
    {
        // Switches on the footer that both expected texts end with. It is set back to "No" right
        // after the run, before any check can return.
        gIncludeAd = "Yes";
        addSite("Alpha", sink.port());
        addSite("Gamma", sink.port());
        // Without an address for the site, the From line has to show the name alone. Alpha's line,
        // with its address in brackets, is the counterpart.
        exec("UPDATE tblSites SET Email=Null WHERE SiteID='Gamma'");
        const int t = addTemplate(1, "Offer", "Hello <<RecipSiteTitle>>", "Hi <<RecipWebmaster>>,\r\nlet us swap links.");
        assignTemplate("Alpha", 1, t);
        assignTemplate("Gamma", 1, t);
        const int a = addLink("Gamma", "A Gamma link", "a@p.example", 1, "FullName", "'Ann'");
        const int b = addLink("Alpha", "B Alpha link", "b@p.example", 1);
        const int c = addLink("Alpha", "C Alpha link", "c@p.example", 1);
        const int d = addLink("Alpha", "D Alpha link", "d@p.example", 1);
        const int sentBefore = sink.count();

        struct Shown
        {
            QString caption, text;
        };
        QList<Shown> shown;
        // Button numbers in the order of the messages: 1 accepts, 2 declines, 3 cancels the whole
        // preview.
        const QList<int> answers{1, 2, 3};
        bool secondRunRefused = false;
        // A click sooner than a double-click interval after a message came up would not count.
        QElapsedTimer up;
        bool waiting = false;
        QTimer answerer;
        connect(&answerer, &QTimer::timeout, this, [&] {
            QWidget* w = previewAwaitingAnswer();
            if (!w) return;
            // First sight of a new message: its caption and text are recorded and the clock is
            // started, but it is not answered yet. The size check keeps the index into answers
            // within range.
            if (!waiting) {
                if (shown.size() >= answers.size()) return;
                waiting = true;
                up.start();
                shown.append({w->windowTitle(), w->findChild<QPlainTextEdit*>("txtPreview")->toPlainText()});
                // A second run is started while the first one waits for its answer. It must return
                // without writing anything to the log the two share.
                if (shown.size() == 1) {
                    const QString logBefore = StatusLogText(&box);
                    clsMail other;
                    other.setStatusLog(&box);
                    other.SendMail(true);
                    secondRunRefused = StatusLogText(&box) == logBefore;
                }
                return;
            }
            if (up.elapsed() <= QApplication::doubleClickInterval()) return;
            // Cleared before the click so that the next message counts as new. Until that message
            // appears the reply is no longer "0", and the ticks in between do nothing.
            waiting = false;
            QTest::mouseClick(w->findChild<QPushButton*>("Command1_" + QString::number(answers[shown.size() - 1])),
                              Qt::LeftButton);
        });
        answerer.start(10);
        const QStringList log = run(true);
        answerer.stop();
        gIncludeAd = "No";

        QCOMPARE(log, (QStringList{
                          "BEGIN MAIL SESSION - <stamp>",
                          "  " + B + "Previewing e-mail...",
                          "  " + B + "Current site: Gamma",
                          "    " + B + "Previewing mail for A Gamma link  [a@p.example]",
                          "        You have accepted the message for A Gamma link  [a@p.example]",
                          "  " + B + "Current site: Alpha",
                          "    " + B + "Previewing mail for B Alpha link  [b@p.example]",
                          "        You chose not to send the message for B Alpha link  [b@p.example]",
                          "    " + B + "Previewing mail for C Alpha link  [c@p.example]",
                          "    " + B + "You canceled the e-mail preview.",
                          "END MAIL SESSION - <stamp>",
                      }));
        QCOMPARE(shown.size(), 3);
        QVERIFY(secondRunRefused);
        // Line ends are "\n" here although the template has "\r\n", because toPlainText() returns
        // lines separated that way.
        const QString footer = "\n\n\n\n** Generated by Harbinvale, the Internet reciprocal link manager.\n"
                               "** https://www.harbinvale.example";
        QCOMPARE(shown[0].caption, QString("Preview E-mail [A Gamma link]"));
        QCOMPARE(shown[0].text, "From: Link Desk\nTo: a@p.example\nSubject: Hello A Gamma link\n\n\n"
                                "Hi Ann,\nlet us swap links." + footer);
        QCOMPARE(shown[1].caption, QString("Preview E-mail [B Alpha link]"));
        QCOMPARE(shown[1].text, "From: Link Desk [desk@alpha.example]\nTo: b@p.example\nSubject: Hello B Alpha link\n\n\n"
                                "Hi Webmaster,\nlet us swap links." + footer);
        // An accepted message stays queued with 1, ready for a send run; a declined one becomes 2.
        // The cancelled link and the one never reached keep their 1, and accepting does not count
        // as an offer made.
        QCOMPARE(linkField(a, "EmailQueue").toInt(), 1);
        QCOMPARE(linkField(b, "EmailQueue").toInt(), 2);
        QCOMPARE(linkField(c, "EmailQueue").toInt(), 1);
        QCOMPARE(linkField(d, "EmailQueue").toInt(), 1);
        QCOMPARE(linkField(a, "Offers").toInt(), 0);
        QCOMPARE(sink.count(), sentBefore);
        QVERIFY(!previewWindow());
    }

    // The second click of a double-click lands on the next message, which comes up within
    // milliseconds of the first: it does not answer that message.
    void previewIgnoresAClickRightAfterAMessageAppears()
    {
        addSite("Alpha", sink.port());
        assignTemplate("Alpha", 1, addTemplate(1, "Offer", "Hello", "Let us swap links."));
        const int a = addLink("Alpha", "A link", "a@p.example", 1);
        const int b = addLink("Alpha", "B link", "b@p.example", 1);
        QStringList captions;   // each message as it came up
        QString replyAfterQuickClick;
        QElapsedTimer up;
        QTimer answerer;
        connect(&answerer, &QTimer::timeout, this, [&] {
            QWidget* w = previewAwaitingAnswer();
            if (!w) return;
            // A new message is recognised by its window title, which contains the link's title, so
            // the two links need different names.
            if (captions.isEmpty() || captions.last() != w->windowTitle()) {
                captions << w->windowTitle();
                up.start();
                // Plays the stray second click: it lands on the second message at the moment it is
                // first seen. The reply is read straight afterwards and must still be "0".
                if (captions.size() == 2) {
                    QTest::mouseClick(w->findChild<QPushButton*>("Command1_2"), Qt::LeftButton);
                    replyAfterQuickClick = w->findChild<QLineEdit*>("txtReply")->text();
                }
                return;
            }
            // The first message is declined with button 2 and the second accepted with button 1.
            // The quick click used button 2, so had it counted, link B would end at 2 and not at
            // the expected 1.
            if (up.elapsed() > QApplication::doubleClickInterval())
                QTest::mouseClick(w->findChild<QPushButton*>(captions.size() == 1 ? "Command1_2" : "Command1_1"), Qt::LeftButton);
        });
        answerer.start(5);
        run(true);
        answerer.stop();
        QCOMPARE(captions, (QStringList{"Preview E-mail [A link]", "Preview E-mail [B link]"}));
        QCOMPARE(replyAfterQuickClick, QString("0"));
        QCOMPARE(linkField(a, "EmailQueue").toInt(), 2);
        QCOMPARE(linkField(b, "EmailQueue").toInt(), 1);
    }

    // Loads the window without a mail run, so the caption has no link title yet.
    void previewWindowLayout()
    {
        frmPreview* w = frmPreview::instance();
        QCOMPARE(w->windowTitle(), QString("Preview E-mail"));
        // The sizes are in twips. At 15 twips to the pixel, the usual 96 dpi, 7785 by 5805 gives
        // 519 by 387 pixels.
        QCOMPARE(w->size(), QSize(twipsToPixelsX(7785), twipsToPixelsY(5805)));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // One pixel of play allows for the rounding when an odd remainder is halved.
        QVERIFY(qAbs(w->x() - (screen.width() - w->width()) / 2) <= 1);
        QVERIFY(qAbs(w->y() - (screen.height() - w->height()) / 2) <= 1);
        w->show();
        // The answer field stays hidden even in a shown window; it merely carries the number of
        // the button pressed.
        QVERIFY(!w->findChild<QLineEdit*>("txtReply")->isVisible());

        // Compares the controls with the current window size, so it can be called again after each
        // resize. A failing QVERIFY in here leaves just the lambda; the test is still marked as
        // failed.
        const auto check = [w] {
            const QWidget* text = w->findChild<QWidget*>("txtPreview");
            const QWidget* holder = w->findChild<QWidget*>("ButtonHolder");
            const QWidget* help = w->findChild<QWidget*>("buttonHelp");
            QVERIFY(qAbs(text->width() - (w->width() - twipsToPixelsX(140))) <= 1);
            QVERIFY(qAbs(text->height() - (w->height() - twipsToPixelsY(975))) <= 1);
            QVERIFY(qAbs(holder->y() - (w->height() - twipsToPixelsY(810))) <= 1);
            QVERIFY(qAbs(help->y() - (w->height() - twipsToPixelsY(810))) <= 1);
            QVERIFY(qAbs(holder->x() - (w->width() / 2 - holder->width() / 2 - twipsToPixelsX(45))) <= 1);
            QCOMPARE(help->x(), twipsToPixelsX(90));
        };
        // Asks for less than the least height of 1500 twips and must get 1500. The text box then
        // keeps 1500 - 975 = 525 twips, and the buttons sit at 1500 - 810 = 690.
        w->resize(twipsToPixelsX(9000), twipsToPixelsY(1000));
        QCOMPARE(w->height(), twipsToPixelsY(1500));
        check();
        w->resize(twipsToPixelsX(12000), twipsToPixelsY(8000));
        check();

        // Needed because cleanup() fails a test that leaves the window loaded.
        frmPreview::unload();
        QVERIFY(!frmPreview::isLoaded());
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file has to be included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestMailRun)
#include "tst_mailrun.moc"
