// SmtpControl (and MimeControl's part inside a multipart message) against aiosmtpd on 127.0.0.1.
#include "LocalServers.h"
#include "ScriptedSmtpServer.h"
#include "common/TestEnv.h"
#include "platform/controls/MimeControl.h"
#include "platform/controls/SmtpControl.h"
#include "platform/controls/StopRequest.h"
#include "platform/controls/YieldUntil.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

namespace {
// What one full run by converse() leaves behind. That run goes on after a failed call, so results
// holds six entries whatever happens, in the order given below.
struct Conversation
{
    QList<qint16> results;       // Connect, Helo, Mail, Rcpt, Data, Quit
    QStringList replies;         // PacketReceived, in order
    QList<qint16> errors;
    // Turns false for good as soon as one call returns without a new PacketReceived having been
    // emitted during it.
    bool repliedBeforeReturn = true;
    QByteArray raw;              // the DATA bytes as the server stored them
    QJsonObject parsed;          // what Python's mail parser made of them
};
}

// Each test builds its own SmtpControl. Tests of message content talk to the shared sink, while
// tests of broken servers use a ScriptedSmtpServer or a bare QTcpServer.
class TestSmtpControl : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Started once in initTestCase and shared by the tests, so its record directory keeps growing
    // and converse() has to work out which record is its own. It is declared after env and
    // therefore destroyed before it.
    LocalServer sink;

    // Sets a complete, valid message. Tests call this first and then override single fields,
    // because a later setter call would be lost if configure ran after it.
    void configure(SmtpControl& smtp, quint16 port)
    {
        smtp.setSender("Link Desk <desk@mysite.example>");
        smtp.setDomain("mysite.example");
        smtp.setServer("127.0.0.1");
        smtp.setPort(qint16(port));
        smtp.setMailer("Harbinvale Zel 1.0");
        smtp.setRecipient("partner@partner.example");
        smtp.setSubject("Link exchange");
        smtp.setMessageText("Hello");
    }

    // Makes all six calls without stopping at an error, then reads back what the server recorded
    // for the message. Use converseUntilError() when a failure is expected.
    Conversation converse(SmtpControl& smtp)
    {
        Conversation c;
        connect(&smtp, &SmtpControl::PacketReceived, this, [&](const QString& r) { c.replies << r; });
        connect(&smtp, &SmtpControl::Error, this, [&](qint16 n) { c.errors << n; });
        // Must be counted before the calls, since the message sent below adds a record of its own.
        const int before = QDir(sink.recordDir()).entryList({"*.json"}).size();
        using Call = qint16 (SmtpControl::*)();
        for (Call call : {&SmtpControl::Connect, &SmtpControl::Helo, &SmtpControl::Mail, &SmtpControl::Rcpt,
                          &SmtpControl::Data, &SmtpControl::Quit}) {
            // Remembered per call, so that a reply left from an earlier call cannot count for this
            // one.
            const qsizetype replies = c.replies.size();
            c.results << (smtp.*call)();
            c.repliedBeforeReturn = c.repliedBeforeReturn && c.replies.size() > replies;
        }
        // Records are numbered from 1: with three .json files present beforehand, this message is
        // read from 4.eml and 4.json.
        const QString n = QString::number(before + 1);
        QFile raw(sink.recordDir() + "/" + n + ".eml"), json(sink.recordDir() + "/" + n + ".json");
        // A record that cannot be opened leaves raw and parsed empty. The callers' checks on the
        // content then fail, so nothing is reported here.
        if (raw.open(QIODevice::ReadOnly)) c.raw = raw.readAll();
        if (json.open(QIODevice::ReadOnly)) c.parsed = QJsonDocument::fromJson(json.readAll()).object();
        return c;
    }

    // The conversation's calls in order until one fails; the errors it reported.
    static QList<qint16> converseUntilError(SmtpControl& smtp)
    {
        QList<qint16> errors;
        // Only the Error signal decides when to stop. The calls' return values are ignored,
        // because success is 1 for Connect and 0 for the others.
        auto c = QObject::connect(&smtp, &SmtpControl::Error, &smtp, [&](qint16 n) { errors << n; });
        using Call = qint16 (SmtpControl::*)();
        for (Call call : {&SmtpControl::Connect, &SmtpControl::Helo, &SmtpControl::Mail, &SmtpControl::Rcpt,
                          &SmtpControl::Data, &SmtpControl::Quit}) {
            (smtp.*call)();
            if (!errors.isEmpty()) break;
        }
        // The lambda refers to the local list, while smtp lives on in the caller and may signal
        // again, so the connection has to go before returning.
        QObject::disconnect(c);
        return errors;
    }

    // Cuts before the first blank line. The last header therefore comes without its CR LF.
    static QByteArray headerBlock(const QByteArray& raw) { return raw.left(raw.indexOf("\r\n\r\n")); }

    // Names in message order, duplicates included. A line starting with a space continues the
    // header above and is skipped; cutting at the first colon turns "Subject: Re: x" into
    // "Subject".
    static QStringList headerNames(const QByteArray& raw)
    {
        QStringList names;
        for (const QByteArray& line : headerBlock(raw).split('\n'))
            if (!line.startsWith(' ') && line.contains(':')) names << QString::fromLatin1(line.left(line.indexOf(':')));
        return names;
    }

    // A failing QVERIFY in here marks the test as failed but returns only from this helper, so the
    // caller's next statements still run.
    static void verifyWellFormed(const QByteArray& raw)
    {
        QVERIFY(!raw.isEmpty());
        // The pattern is a line end followed by two empty lines, and it is searched for in the
        // whole message. Test bodies must therefore not contain two blank lines in a row
        // themselves.
        QVERIFY2(!raw.contains("\n\r\n\r\n"), "more than one blank line after the headers");
        for (qsizetype i = 0; i < raw.size(); ++i)
            if (raw.at(i) == '\n') QVERIFY2(i > 0 && raw.at(i - 1) == '\r', "a line end without CR");
        for (const QByteArray& line : raw.split('\n')) QVERIFY(line.size() <= 999);   // 998 and the CR
    }

private slots:
    // Qt Test runs this once before the tests, and skips them all if the server does not start.
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        QVERIFY2(sink.startSmtp(), qPrintable(sink.lastError()));
    }

    void message_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expectedSubject");
        QTest::addColumn<bool>("quotedPrintable");
        // A line with a single dot ends the message in SMTP, so the sender has to double leading
        // dots and the server removes the extra one. Both dot lines must arrive as written.
        QTest::newRow("plain, with a lone dot line")
            << "Link exchange" << "Hello,\r\n.\r\n..two dots\r\n\r\nBye" << "Link exchange" << false;
        QTest::newRow("non-ASCII subject and body")
            << QString::fromUtf8("Échange de liens ✓ — 日本語") << QString::fromUtf8("Grüße,\r\n.\r\nZoë 😀")
            << QString::fromUtf8("Échange de liens ✓ — 日本語") << true;
        // The first line has 6 + 1500 + 4 = 1510 characters, above the limit of 998. Pure ASCII
        // text thus still needs quoted-printable, whose soft breaks keep the lines short.
        QTest::newRow("line longer than the standard allows")
            << "Long" << "start " + QString(1500, 'x') + " end\r\nnext" << "Long" << true;
        // Each run of line breaks in the subject is expected as one space, the double one before
        // "Injected" included, so the text stays inside the Subject header.
        QTest::newRow("subject carrying CR LF")
            << "Hi\r\nBcc: victim@elsewhere.example\r\n\r\nInjected body" << "Hello"
            << "Hi Bcc: victim@elsewhere.example Injected body" << false;
    }

    void message()
    {
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(QString, expectedSubject);
        QFETCH(bool, quotedPrintable);
        SmtpControl smtp;
        configure(smtp, sink.port());
        smtp.setSubject(subject);
        smtp.setMessageText(body);
        QStringList closed;
        connect(&smtp, &SmtpControl::SocketClosed, this, [&] { closed << "closed"; });
        const Conversation c = converse(smtp);

        // Connect answers 1 for success; the other five answer 0.
        QCOMPARE(c.results, QList<qint16>({1, 0, 0, 0, 0, 0}));
        QVERIFY(c.errors.isEmpty());
        QVERIFY(c.repliedBeforeReturn);
        QVERIFY(c.replies.last().startsWith("221"));
        // The close may be signalled only after Quit has returned, so it is waited for.
        QVERIFY(YieldUntil([&] { return !closed.isEmpty(); }, 5s));

        verifyWellFormed(c.raw);
        QCOMPARE(headerNames(c.raw).mid(0, 5), QStringList({"From", "To", "Subject", "Date", "Message-ID"}));
        // X-Mailer has to stay last: multipartAttachment() appends further headers and the closing
        // blank line to the mailer text, and anything after it would land in the body.
        QCOMPARE(headerNames(c.raw).last(), QString("X-Mailer"));
        // The leading CR LF makes this match only a header line of its own; "Bcc:" within the
        // subject's text is fine.
        QVERIFY(!headerBlock(c.raw).contains("\r\nBcc:"));
        QCOMPARE(headerBlock(c.raw).contains("Content-Transfer-Encoding: quoted-printable"), quotedPrintable);
        if (!quotedPrintable)   // a plain ASCII body goes unchanged
            QCOMPARE(c.raw.mid(c.raw.indexOf("\r\n\r\n") + 4), body.toUtf8() + "\r\n");

        // The envelope carries the bare address taken out of the sender, while the From header
        // keeps the display name as well.
        QCOMPARE(c.parsed.value("mail_from").toString(), QString("desk@mysite.example"));
        QCOMPARE(c.parsed.value("rcpt_tos").toArray().first().toString(), QString("partner@partner.example"));
        QCOMPARE(c.parsed.value("from").toString(), QString("Link Desk <desk@mysite.example>"));
        QCOMPARE(c.parsed.value("subject").toString(), expectedSubject);
        QVERIFY2(c.parsed.value("defects").toArray().isEmpty(), c.raw.constData());
        const QString text = c.parsed.value("parts").toArray().first().toObject().value("text").toString();
        // Holds for the encoded rows too, since the parser has undone quoted-printable. The added
        // CR LF is the message's final line end.
        QCOMPARE(text, body + "\r\n");
    }

    void multipartAttachment()
    {
        // The attachment as the mail engine sends one: MimeControl's part inside its multipart text.
        QByteArray bytes(70000, Qt::Uninitialized);
        // The first 256 bytes run through every byte value once, so none is left to chance; the
        // rest is random.
        for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i < 256 ? i : QRandomGenerator::global()->bounded(256));
        // Dots in the folder and non-ASCII letters in the name: the part's filename must be the
        // last path component only, with its letters intact.
        const QString source = env->home() + "/dir.with.dots/Banner Ünïcode.bin";
        QVERIFY(QDir().mkpath(env->home() + "/dir.with.dots"));
        QFile src(source);
        QVERIFY(src.open(QIODevice::WriteOnly) && src.write(bytes) == bytes.size());
        src.close();

        MimeControl mime;
        // Stays negative until EncodingFinished delivers a status, which is what the wait below
        // tests for.
        qint16 status = -1;
        connect(&mime, &MimeControl::EncodingFinished, this, [&](qint16 s) { status = s; });
        mime.setSourceFilename(source);
        mime.setDestinationFilename(env->home() + "/$$$mime.tmp");
        mime.MIMEEncode();
        QVERIFY(YieldUntil([&] { return status >= 0; }, 10s));
        QCOMPARE(status, qint16(MimeControl::MIME_ENCODE_SUCCESS));
        QFile part(env->home() + "/$$$mime.tmp");
        QVERIFY(part.open(QIODevice::ReadOnly));
        // Latin-1 maps each byte to one character, so the part's bytes pass through QString
        // unchanged.
        const QString attachment = QString::fromLatin1(part.readAll());

        const QString b = "PART_BOUNDARY_ABCDEFGHIJ";
        SmtpControl smtp;
        configure(smtp, sink.port());
        // The mailer text ends the header block itself with a blank line. A second one from the
        // control would be caught by verifyWellFormed().
        smtp.setMailer(smtp.Mailer() + "\r\nMime-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"" + b
                       + "\"\r\n\r\n");
        // The CR LF right before a boundary line belongs to the boundary, so the text part ends
        // after ".\r\n", as compared below.
        smtp.setMessageText("--" + b + "\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nSee the banner.\r\n.\r\n\r\n--"
                            + b + "\r\n" + attachment + "\r\n--" + b + "--\r\n");
        const Conversation c = converse(smtp);
        QCOMPARE(c.results, QList<qint16>({1, 0, 0, 0, 0, 0}));

        verifyWellFormed(c.raw);
        const QByteArray head = headerBlock(c.raw).toLower();
        // The headers given through the mailer must be the only ones; a second set from the
        // control would make the message ambiguous.
        QCOMPARE(head.count("mime-version:"), 1);
        QCOMPARE(head.count("content-type:"), 1);
        QVERIFY(!head.contains("quoted-printable"));
        const QJsonArray parts = c.parsed.value("parts").toArray();
        QCOMPARE(parts.size(), 2);
        QCOMPARE(parts.at(0).toObject().value("text").toString(), QString("See the banner.\r\n.\r\n"));
        const QJsonObject file = parts.at(1).toObject();
        QCOMPARE(file.value("type").toString(), QString("application/octet-stream"));
        QCOMPARE(file.value("filename").toString(), QString::fromUtf8("Banner Ünïcode.bin"));
        QCOMPARE(QByteArray::fromBase64(file.value("data").toString().toLatin1()), bytes);
        QVERIFY2(c.parsed.value("defects").toArray().isEmpty(), c.raw.left(2000).constData());
    }

    // Each command and the message go out before the control waits for the reply, and the
    // program is told it now waits on the server; a command refused before sending tells nothing.
    void eachRequestIsOnTheWireBeforeTheWait()
    {
        SmtpControl smtp;
        configure(smtp, sink.port());
        QList<qint64> unsent;
        // Runs at the start of each wait for the peer. 0 means the socket has handed everything to
        // the system; -1, for no socket, would fail the comparison.
        SetPeerWaitHook([&] {
            const QTcpSocket* socket = smtp.findChild<QTcpSocket*>();
            unsent << (socket ? socket->bytesToWrite() : -1);
        });
        // The hook refers to locals of this test, so it must be cleared on every way out,
        // including the early return of a failed check.
        const auto unhook = qScopeGuard([] { SetPeerWaitHook({}); });
        const Conversation c = converse(smtp);
        QCOMPARE(c.results, QList<qint16>({1, 0, 0, 0, 0, 0}));
        QVERIFY(c.repliedBeforeReturn);
        // HELO, MAIL, RCPT, DATA, the message, QUIT
        QCOMPARE(unsent, QList<qint64>(6, 0));

        unsent.clear();
        smtp.setRecipient("partner@partner.example>\r\nRCPT TO:<victim@elsewhere.example");
        QCOMPARE(smtp.Connect(), qint16(1));
        QCOMPARE(smtp.Helo(), qint16(0));
        QCOMPARE(smtp.Mail(), qint16(0));
        QCOMPARE(smtp.Rcpt(), qint16(501));
        // Only HELO and MAIL waited; the refused RCPT added no entry.
        QCOMPARE(unsent, QList<qint64>(2, 0));
        smtp.Abort();
    }

    // Sent as it stands, this recipient would be two commands and draw two replies, leaving later
    // calls one reply behind. The good address being accepted afterwards shows that this did not
    // happen.
    void addressWithLineBreakRefused()
    {
        SmtpControl smtp;
        configure(smtp, sink.port());
        smtp.setRecipient("partner@partner.example>\r\nRCPT TO:<victim@elsewhere.example");
        QStringList replies;
        connect(&smtp, &SmtpControl::PacketReceived, this, [&](const QString& r) { replies << r; });
        QCOMPARE(smtp.Connect(), qint16(1));
        QCOMPARE(smtp.Helo(), qint16(0));
        QCOMPARE(smtp.Mail(), qint16(0));
        QCOMPARE(smtp.Rcpt(), qint16(501));   // refused before anything is sent
        // The refusal is also passed on through PacketReceived, in the form of a server reply.
        QVERIFY(replies.last().startsWith("501"));
        smtp.setRecipient("partner@partner.example");
        QCOMPARE(smtp.Rcpt(), qint16(0));     // the conversation is still in step
        smtp.Abort();
    }

    void nulCharactersNeverGoOut_data()
    {
        QTest::addColumn<QString>("body");
        // The NUL is added as a QChar because a C string literal would end at it. The two rows
        // cover the unencoded and the quoted-printable body.
        QTest::newRow("ASCII") << QString("Hello") + QChar(0) + "world\r\nbye";
        QTest::newRow("non-ASCII") << QString::fromUtf8("Grüße") + QChar(0) + "\r\nbye";
    }
    void nulCharactersNeverGoOut()
    {
        QFETCH(QString, body);
        SmtpControl smtp;
        configure(smtp, sink.port());
        smtp.setMessageText(body);
        const QByteArray composed = smtp.ComposeMessage();
        QVERIFY(!composed.contains('\0'));
        // "=00" is a NUL in quoted-printable, which the check for the raw byte would miss.
        QVERIFY(!composed.contains("=00"));
        const Conversation c = converse(smtp);
        QCOMPARE(c.results, QList<qint16>({1, 0, 0, 0, 0, 0}));
        QVERIFY(!c.raw.contains('\0'));
        const QString text = c.parsed.value("parts").toArray().first().toObject().value("text").toString();
        // The NUL is dropped without a replacement, and the text around it closes up.
        QCOMPARE(text, QString(body).remove(QChar(0)) + "\r\n");
    }

    // A server that floods the client with one reply: the control takes a bounded amount, then
    // drops the connection and reports the server as faulty.
    void repliesAreBounded_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("at");
        QTest::newRow("greeting without a line end") << int(ScriptedSmtpServer::NoLineEnd) << QByteArray("GREETING");
        QTest::newRow("endless continuation lines") << int(ScriptedSmtpServer::EndlessLines) << QByteArray("HELO");
        QTest::newRow("one overlong line") << int(ScriptedSmtpServer::LongLine) << QByteArray("MAIL");
    }
    void repliesAreBounded()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, at);
        ScriptedSmtpServer server(ScriptedSmtpServer::Fault(fault), at);
        SmtpControl smtp;
        configure(smtp, server.port());
        // Exactly one error, 40, wherever in the conversation the flood comes.
        QCOMPARE(converseUntilError(smtp), QList<qint16>({40}));
        QCOMPARE(server.strikes, 1);
        // It hung up instead of reading on.
        QVERIFY(YieldUntil([&] { return server.clientGone; }, 10s));
        // ... though the server offered more than the bound.
        if (fault == ScriptedSmtpServer::NoLineEnd) QVERIFY(server.flooded > SmtpControl::MaxReplyLine);
        // A reply of many short lines never reaches the bound for one line, so it has a bound of
        // its own for the whole reply.
        if (fault == ScriptedSmtpServer::EndlessLines) QVERIFY(server.flooded > SmtpControl::MaxReply);
    }

    // A server that hangs or drops the connection ends the call long before the 60-second reply
    // timeout: Stop ends any wait, a reset or hang-up is reported as soon as it arrives.
    void hungOrDroppedServer_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("at");
        QTest::addColumn<bool>("stop");
        QTest::addColumn<qint16>("error");
        const int silent = ScriptedSmtpServer::Silent, reset = ScriptedSmtpServer::Reset;
        // Error 53 stands for a wait ended by Stop and 54 for a connection the server gave up, by
        // reset or by hang-up.
        QTest::newRow("no greeting, Stop") << silent << QByteArray("GREETING") << true << qint16(53);
        QTest::newRow("no reply to HELO, Stop") << silent << QByteArray("HELO") << true << qint16(53);
        QTest::newRow("no reply to the message, Stop") << silent << QByteArray(".") << true << qint16(53);
        QTest::newRow("reset at HELO") << reset << QByteArray("HELO") << false << qint16(54);
        QTest::newRow("reset at the end of the message") << reset << QByteArray(".") << false << qint16(54);
        QTest::newRow("hang-up at RCPT") << int(ScriptedSmtpServer::HangUp) << QByteArray("RCPT") << false << qint16(54);
    }
    void hungOrDroppedServer()
    {
        QFETCH(int, fault);
        QFETCH(QByteArray, at);
        QFETCH(bool, stop);
        QFETCH(qint16, error);
        ScriptedSmtpServer server(ScriptedSmtpServer::Fault(fault), at);
        SmtpControl smtp;
        configure(smtp, server.port());
        // The 30-second check below proves something only while the default timeout is well above
        // it.
        QCOMPARE(smtp.ReplyTimeout(), 60);
        bool stopRequested = false;
        SetStopRequestFlag(&stopRequested);
        // The flag is a local variable, so the pointer to it is taken back before it goes out of
        // scope.
        const auto handBack = qScopeGuard([] { SetStopRequestFlag(nullptr); });
        QTimer stopper;   // the user presses Stop once the server has gone quiet
        // Runs from within the control's wait, which handles events. Waiting for a strike keeps
        // Stop from ending an earlier wait than the one the row is about.
        connect(&stopper, &QTimer::timeout, this, [&] { stopRequested = stop && server.strikes > 0; });
        stopper.start(20);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(converseUntilError(smtp), QList<qint16>({error}));
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        // No row lets the server take the message, not even those that fail at its end.
        QCOMPARE(server.accepted, 0);
        QVERIFY(YieldUntil([&] { return server.clientGone; }, 10s));
    }

    void connectFailures_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<qint16>("error");
        QTest::newRow("refused") << false << qint16(61);
        QTest::newRow("silent server times out") << true << qint16(60);
    }

    void connectFailures()
    {
        QFETCH(bool, silent);
        QFETCH(qint16, error);
        QTcpServer quiet;   // accepts and never says a word
        const ClosedPort closed;
        quint16 port = closed.port();
        if (silent) {
            QVERIFY(quiet.listen(QHostAddress::LocalHost, 0));
            port = quiet.serverPort();
        }
        SmtpControl smtp;
        configure(smtp, port);
        // Shortened from the default of 60 seconds to keep the silent row quick.
        smtp.setReplyTimeout(2);
        QList<qint16> errors;
        connect(&smtp, &SmtpControl::Error, this, [&](qint16 n) { errors << n; });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(smtp.Connect(), qint16(0));
        QCOMPARE(errors, QList<qint16>({error}));
        // The timeout is 2000 ms; the 100 ms of slack allow for a timer that fires slightly early.
        if (silent) QVERIFY(clock.elapsed() >= 1900);
    }
};

// The class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// after it.
QTEST_MAIN(TestSmtpControl)
#include "tst_smtpcontrol.moc"
