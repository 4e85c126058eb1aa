/*
 * Sends one e-mail at a time through the SMTP component of a hidden host. InitSMTP() checks the
 * account settings and hands them to the component, so it has to run before SendMessage(), which
 * builds the text, connects, issues the SMTP commands and says goodbye. The helpers report through
 * Flow whether to go on, and a statement that fails inside a Trap step ends in abandon(). The
 * component's outcome is read from ErrNumber and PacketReceived, and the program-wide stop flag
 * ends the encoding wait and keeps a failed command from raising an error.
 */
#include "mail/clsMailEngine.h"

#include "core/clsStatusLog.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "platform/controls/MimeControl.h"
#include "platform/controls/SmtpControl.h"
#include "platform/controls/SocketErrorMapping.h"
#include "platform/controls/YieldUntil.h"
#include "platform/shell/ProgramFolder.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {
const QString kModule = QStringLiteral("clsMailEngine");
constexpr qint64 kChunk = 32767;

// The number the SMTP component reported, from the member that carries it with the
// object-error base added.
qint16 ComponentError(qint32 errNumber)
{
    // The subtraction runs in 64 bits so that it cannot overflow before the result is narrowed. A
    // member value of base + 60 gives 60, the form that openConnection() compares.
    return qint16(qint64(errNumber) - qint64(ErrNo::ObjectDefinedBase));
}

QString RTrim(QString s)
{
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}
}

clsMailEngine::clsMailEngine()
{
    mHost = new frmResources();
    mHost->setParentObject(this);
}

clsMailEngine::~clsMailEngine()
{
    // Quit() needs the host, so it comes before the deletion, and its own guard keeps a failed
    // goodbye from skipping that deletion.
    ignoreErrors([&] {
        if (SocketOpen && mHost)
            mHost->smtp->Quit();
    });
    ignoreErrors([&] {
        if (mHost) {
            Forms::unload(mHost);
            delete mHost.data();
        }
    });
    mStatusLog.reset();
    mLogBox = nullptr;
    mParent = nullptr;
}

void clsMailEngine::setStatusLog(QPlainTextEdit* box)
{
    ignoreErrors([&] {
        mLogBox = box;
        if (!mStatusLog)
            mStatusLog = std::make_unique<clsStatusLog>();
        mStatusLog->setStatusLog(box);
    });
}

void clsMailEngine::log(const QString& item, int level, bool bullet)
{
    // Until setStatusLog() has been called there is no log object, and items are dropped silently.
    if (mStatusLog)
        mStatusLog->LogItem(item, level, bullet);
}

// Returns 0, or the code of the first missing setting. With both the domain name and the port
// missing, only the domain name is logged and 2 comes back.
qint16 clsMailEngine::InitSMTP()
{
    static const struct
    {
        qint16 code;
        const char* line;
    } missing[] = {
        {1, "Missing sender's e-mail address."}, {2, "Missing domain name."}, {3, "Missing email address."},
        {4, "Missing host name."},               {5, "Missing mail port setting."},
    };
    // The order must match the table above, because the index alone ties a test to its code and
    // text.
    const bool absent[] = {Sender.isEmpty(), DomainName.isEmpty(), EmailAddress.isEmpty(), HostName.isEmpty(),
                           MailPort == 0};
    for (int i = 0; i < 5; ++i) {
        if (absent[i]) {
            ignoreErrors([&] { log(QString::fromLatin1(missing[i].line), 1); });
            return missing[i].code;
        }
    }
    SmtpControl* smtp = mHost ? mHost->smtp : nullptr;
    if (!smtp)
        return 0;
    // Each setting has its own guard, so one that fails does not keep the following ones from
    // being set. Trailing blanks are cut from both parts, or they would end up inside the angle
    // brackets of the address.
    ignoreErrors([&] { smtp->setSender(RTrim(Sender) + QStringLiteral(" <") + RTrim(EmailAddress) + QLatin1Char('>')); });
    ignoreErrors([&] { smtp->setDomain(DomainName); });
    ignoreErrors([&] { smtp->setServer(HostName); });
    ignoreErrors([&] { smtp->setPort(MailPort); });
    ignoreErrors([&] { smtp->setMailer(XMailer); });
    return 0;
}

// Raises the "object not set" error when the host or its control is gone, so calls belong inside a
// Trap step or ignoreErrors().
SmtpControl& clsMailEngine::smtpControl() const
{
    if (!mHost || !mHost->smtp)
        ObjectNotSet();
    return *mHost->smtp;
}

// A failed statement ends the message: the connection is dropped.
bool clsMailEngine::abandon(const Trap& t)
{
    // When the handler has chosen to end the program, the component is left alone. The result is
    // false in either case, so that callers can return it directly.
    if (t.lastAction() != ErrorActionEndProgram)
        ignoreErrors([&] { smtpControl().Abort(); });
    return false;
}

void clsMailEngine::raiseSocketError() const
{
    // Thrown from within a step, this turns a number the component merely noted into an error that
    // the Trap handles like any failed statement.
    throw RuntimeError(ErrObject{ErrNumber, GetWinsockErrorText(ComponentError(ErrNumber)), kProductName, 0});
}

// Failures that end the message without the error window: the user's Stop, and a server whose
// replies broke the limits (logged; the run goes on with its next link).
bool clsMailEngine::endsQuietly()
{
    if (gStopRequested)
        return true;
    if (ComponentError(ErrNumber) != SocketErr::MessageTooLong)
        return false;
    log(QStringLiteral("The mail server sent an overlong reply; the message was not sent."), 2);
    // Set for the overlong reply but not for Stop, so the two quiet endings can be told apart.
    MessageSkipped = true;
    return true;
}

bool clsMailEngine::SendMessage()
{
    Trap t(kModule, QStringLiteral("SendMessage"));
    if (!t.ok(1, [&] {
            // Both describe one message only; a number left from the previous one would be taken
            // for a failure of this one's connection or commands.
            ErrNumber = 0;
            MessageSkipped = false;
        }))
        return abandon(t);

    Flow f = AttachedFile.isEmpty() ? plainText(t) : attachmentText(t);
    if (f == Flow::Go)
        f = openConnection(t);
    if (f == Flow::Go)
        f = converse(t);
    // Abandon drops the connection through abandon(), and End returns at once because the helper
    // has already done what was needed. Unsent goes on to the goodbye like Go, but with a false
    // result.
    if (f == Flow::Abandon)
        return abandon(t);
    if (f == Flow::End)
        return false;

    // Every step went through: the server has taken the message with its reply to DATA, so it
    // counts as sent however the goodbye goes (else the next run mails the partner again).
    const bool result = f == Flow::Go;
    if (result)
        log(QStringLiteral("Done"), -1);
    if (!t.ok(16, [&] {
            // DoEvents() lets pending events be handled before ErrNumber and PacketReceived are
            // read. A goodbye that fails is at most logged or aborted; the result is already
            // fixed.
            const qint16 q = smtpControl().Quit();
            DoEvents();
            if (result && q != 0 && !gStopRequested)
                log(ErrNumber != 0 ? GetWinsockErrorText(ComponentError(ErrNumber)) : PacketReceived, 2);
        }))
        abandon(t);
    return result;
}

// Step 8: the body alone is the message's text.
clsMailEngine::Flow clsMailEngine::plainText(Trap& t)
{
    if (!t.ok(8, [&] { smtpControl().setMessageText(MessageBody); }))
        return Flow::Abandon;
    return Flow::Go;
}

// Steps 2 to 7: the attachment encoded and the message's text built as a MIME multipart around
// it. An attachment that could not be encoded leaves the message unsent, with its goodbye.
clsMailEngine::Flow clsMailEngine::attachmentText(Trap& t)
{
    QString text = MessageBody;
    // Has to be set before step 4: EncodeAttachment() writes to this path and step 5 reads it
    // back.
    if (!t.ok(2, [&] { mTempFile = AppPath() + QStringLiteral("/$$$mime.tmp"); }))
        return Flow::Abandon;
    bool exists = false;
    // isFile() is also false for a folder, so a path that names one counts as missing.
    if (!t.ok(3, [&] { exists = QFileInfo(AttachedFile).isFile(); }))
        return Flow::Abandon;
    if (!exists) {
        // A message that speaks of a file it does not carry is not sent.
        log(QStringLiteral("Could not send mail to ") + Title + QStringLiteral(" because the attached file ")
                + AttachedFile + QStringLiteral(" could not be found."),
            4, false);
        MessageSkipped = true;
        return Flow::End;
    }
    bool encoded = false;
    if (!t.ok(4, [&] { encoded = EncodeAttachment(AttachedFile); }))
        return Flow::Abandon;
    // Stop also makes EncodeAttachment() return false, but then the user gets no failure box.
    if (!encoded && gStopRequested)
        return Flow::End;
    if (!encoded) {
        const QString failure = QStringLiteral("An error occurred writing the encoded attachment.");
        log(failure, 1);
        MsgBox(failure, vbExclamation, QStringLiteral("Send Attachment"));
        return Flow::Unsent;
    }
    bool read = false;
    if (!t.ok(5, [&] { read = ReadTempFile(mTempFile); }))
        return Flow::Abandon;
    if (read) {
        QString boundary;
        if (!t.ok(6, [&] {
                // AddMimeHeader() fills boundary as well as returning the header, so it must run
                // before the text below is put together. The header travels at the end of the
                // mailer text and stays there until InitSMTP() sets XMailer again.
                const QString mimeHeader = AddMimeHeader(boundary);
                smtpControl().setMailer(smtpControl().Mailer() + QStringLiteral("\r\n") + mimeHeader);
            }))
            return Flow::Abandon;
        const QString crlf = QStringLiteral("\r\n");
        // Text that is not plain ASCII says how it is written, or it arrives garbled.
        const bool plain = SmtpControl::IsPlainText(MessageBody);
        const QString part =
            plain ? QStringLiteral("Content-Type: text/plain; charset=us-ascii") + crlf + crlf + MessageBody + crlf
                  : QStringLiteral("Content-Type: text/plain; charset=UTF-8") + crlf
                        + QStringLiteral("Content-Transfer-Encoding: quoted-printable") + crlf + crlf
                        + QString::fromLatin1(SmtpControl::QuotedPrintable(MessageBody));
        // Two parts, each opened by "--" and the boundary; the "--" after the last boundary closes
        // the multipart. The encoder's output goes in unchanged right after its delimiter line,
        // where MIME expects a part's headers.
        text = QStringLiteral("--") + boundary + crlf + part + crlf
               + QStringLiteral("--") + boundary + crlf
               + mAttachmentText + crlf + crlf
               + QStringLiteral("--") + boundary + QStringLiteral("--") + crlf;
    }
    if (!t.ok(7, [&] {
            smtpControl().setMessageText(text);
            // Cleared once its content is in the message, so that the next message does not carry
            // the same file.
            AttachedFile.clear();
        }))
        return Flow::Abandon;
    return Flow::Go;
}

// Steps 9 to 11: the envelope, and the connection to the server. A refused, stopped or faulty
// connection is dropped quietly.
clsMailEngine::Flow clsMailEngine::openConnection(Trap& t)
{
    if (!t.ok(9, [&] {
            log(QStringLiteral("Sending mail to ") + Title + QStringLiteral("  [") + Recipient + QLatin1Char(']'), 2);
            smtpControl().setRecipient(Recipient);
            smtpControl().setSubject(MessageSubject);
        }))
        return Flow::Abandon;

    // The lambda can only return from itself, so this flag carries its decision to end the message
    // out of the step.
    bool ended = false;
    if (!t.ok(10, [&] {
            const qint16 r = smtpControl().Connect();
            // Connecting counts as failed only if Connect() returns 0 and an error number is set;
            // every other combination goes on to step 11.
            if (r != 0 || ErrNumber == 0)
                return;
            if (endsQuietly()) {
                ended = true;
                return;
            }
            const qint16 code = ComponentError(ErrNumber);
            // These codes are logged and shown here and end the message through End. Any other
            // code is raised below, so that the Trap handles it and the message ends through
            // Abandon.
            if (code == 38 || code == 60 || code == 61) {
                log(GetWinsockErrorText(code), 1);
                MsgBox(GetWinsockErrorText(code, nullptr, true), vbCritical, ProgramTitle());
                ended = true;
                return;
            }
            raiseSocketError();
        }))
        return Flow::Abandon;
    if (ended) {
        ignoreErrors([&] { smtpControl().Abort(); });
        return Flow::End;
    }
    if (!t.ok(11, [&] {
            log(QStringLiteral("."), -1);
            // The destructor looks at this flag to decide whether a last Quit() is due.
            SocketOpen = true;
        }))
        return Flow::Abandon;
    return Flow::Go;
}

// Steps 12 to 15: HELO, MAIL, RCPT and DATA, one step each. A command the server declines ends
// the message and drops the connection.
clsMailEngine::Flow clsMailEngine::converse(Trap& t)
{
    using Command = qint16 (SmtpControl::*)();
    int line = 12;
    // SMTP fixes this order: greeting, sender, recipient, then the content. The steps are numbered
    // 12 to 15.
    for (Command call : {&SmtpControl::Helo, &SmtpControl::Mail, &SmtpControl::Rcpt, &SmtpControl::Data}) {
        bool declined = false;
        if (!t.ok(line++, [&] {
                const qint16 r = (smtpControl().*call)();
                // A positive result is the server's refusal, and its reply is logged. Otherwise
                // ErrNumber decides: SendMessage() clears it once per message, not between these
                // commands.
                if (r > 0) {
                    log(PacketReceived, 2);
                    declined = true;
                } else if (ErrNumber != 0) {
                    if (!endsQuietly())
                        raiseSocketError();
                    declined = true;
                } else {
                    log(QStringLiteral("."), -1);
                }
            }))
            return Flow::Abandon;
        if (declined) {
            ignoreErrors([&] { smtpControl().Abort(); });
            return Flow::End;
        }
    }
    return Flow::Go;
}

bool clsMailEngine::EncodeAttachment(const QString& sFileName)
{
    Trap t(kModule, QStringLiteral("EncodeAttachment"));
    // Cleared before the encoder starts, or the completion of an earlier file would end the wait
    // in step 3 at once.
    t.step(1, [&] { EncodeComplete = false; });
    if (t.left()) return false;
    t.step(2, [&] {
        MimeControl* mime = mHost ? mHost->MimeEncoder : nullptr;
        if (!mime)
            ObjectNotSet();
        mime->setSourceFilename(sFileName);
        mime->setDestinationFilename(mTempFile);
        mime->MIMEEncode();
    });
    if (t.left()) return false;
    // A failed encoding lets this wait run out; Stop ends it at once.
    t.step(3, [&] { YieldUntil([this] { return EncodeComplete || gStopRequested; }, mEncodeTimeout); });
    if (t.left()) return false;
    return EncodeComplete;
}

bool clsMailEngine::ReadTempFile(const QString& sPath)
{
    Trap t(kModule, QStringLiteral("ReadTempFile"));
    // The destructor of QFile closes the file, so the early returns below do not leave it open.
    QFile file(sPath);
    t.step(1, [&] {
        mAttachmentText.clear();
        if (!QFileInfo::exists(sPath))
            throw RuntimeError(ErrNo::FileNotFound, QStringLiteral("File not found"));
        if (!file.open(QIODevice::ReadOnly))
            throw RuntimeError(75, QStringLiteral("Path/File access error"));
    });
    if (t.left()) return false;
    t.step(2, [&] {
        // Whole chunks first, then the rest: 70000 bytes are read as two chunks of 32767 and one
        // of 4466. Latin-1 turns each byte into one character, so a chunk border cannot split one.
        // An empty file skips both reads and still counts as read.
        const qint64 size = file.size();
        QByteArray chunk;
        for (qint64 i = 0; i < size / kChunk; ++i) {
            chunk = file.read(kChunk);
            mAttachmentText += QString::fromLatin1(chunk);
        }
        if (size % kChunk) {
            chunk = file.read(size % kChunk);
            mAttachmentText += QString::fromLatin1(chunk);
        }
    });
    if (t.left()) return false;
    t.step(3, [&] { file.close(); });
    if (t.left()) return false;
    return true;
}

QString clsMailEngine::AddMimeHeader(QString& sBoundary)
{
    Trap t(kModule, QStringLiteral("AddMimeHeader"));
    QRandomGenerator generator;
    t.step(1, [&] {
        // A default-constructed generator starts from a fixed seed and would give the same
        // boundary each time; the clock varies it.
        generator.seed(quint32(std::chrono::steady_clock::now().time_since_epoch().count()));
    });
    if (t.left()) return QString();
    t.step(2, [&] {
        sBoundary = QStringLiteral("PART_BOUNDARY_");
        // bounded(26) yields 0 to 25, so the codes run from 65 to 90, the letters A to Z.
        for (int i = 0; i < 10; ++i)
            sBoundary += QChar(64 + 1 + int(generator.bounded(26)));
    });
    if (t.left()) return QString();
    // The boundary stands here without the leading "--" that the delimiter lines in
    // attachmentText() put before it.
    return QStringLiteral("Mime-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"") + sBoundary
           + QStringLiteral("\"\r\n\r\n");
}
