#pragma once
// Sends one e-mail per SendMessage over one SMTP connection of its own, optionally with one
// file attached as a MIME multipart message. The SMTP and MIME components sit on a private,
// never shown control host, which writes this object's notification members by name.
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>

class clsMail;
class clsStatusLog;
class SmtpControl;
class Trap;
#include "core/frmResources.h"

class clsMailEngine : public QObject
{
    Q_OBJECT
    // Written by the control host, by name.
    Q_PROPERTY(qint32 ErrNumber MEMBER ErrNumber)
    Q_PROPERTY(bool SocketOpen MEMBER SocketOpen)
    Q_PROPERTY(bool EncodeComplete MEMBER EncodeComplete)
    Q_PROPERTY(QString PacketReceived MEMBER PacketReceived)

public:
    clsMailEngine();
    ~clsMailEngine() override;

    QString DomainName;
    QString EmailAddress;
    QString HostName;
    QString Sender;
    QString XMailer;
    QString Recipient;
    QString Title;
    QString MessageSubject;
    QString MessageBody;
    QString AttachedFile;   // emptied once a message was built from it
    qint16 MailPort = 0;
    qint32 ErrNumber = 0;
    bool SocketOpen = false;
    bool EncodeComplete = false;
    QString PacketReceived;
    // True after a SendMessage that gave up on this message alone (its attachment file is
    // missing, or the server's replies broke the limits): the run leaves the link queued and
    // goes on with the next one instead of ending.
    bool MessageSkipped = false;

    void setStatusLog(QPlainTextEdit* box);
    QPlainTextEdit* StatusLog() const { return mLogBox; }
    // The owning run; kept only so that it can be asked for.
    void SetParent(clsMail* parent) { mParent = parent; }
    clsMail* Parent() const { return mParent; }

    // 0 when every connection setting is there, else the number of the first one missing.
    qint16 InitSMTP();
    // True once the server has accepted the message at the end of DATA, whatever the
    // goodbye that follows; a goodbye that fails is logged.
    bool SendMessage();
    bool EncodeAttachment(const QString& sFileName);

    // The control host carrying the SMTP and MIME components.
    frmResources* Host() const { return mHost.data(); }
    // How long the wait for an attachment's encoding may last (tests shorten it).
    void setEncodeTimeout(std::chrono::milliseconds limit) { mEncodeTimeout = limit; }

private:
    // What a group of SendMessage's steps leaves the message to: the next group, the goodbye
    // without sending (Unsent), an end with the connection dropped by the handler's answer
    // (Abandon), or an end already taken care of (End).
    enum class Flow { Go, Unsent, Abandon, End };
    Flow plainText(Trap& t);
    Flow attachmentText(Trap& t);
    Flow openConnection(Trap& t);
    Flow converse(Trap& t);
    SmtpControl& smtpControl() const;
    bool abandon(const Trap& t);
    [[noreturn]] void raiseSocketError() const;
    bool endsQuietly();
    bool ReadTempFile(const QString& sPath);
    QString AddMimeHeader(QString& sBoundary);
    void log(const QString& item, int level, bool bullet = true);

    QPointer<frmResources> mHost;
    std::unique_ptr<clsStatusLog> mStatusLog;
    QPointer<QPlainTextEdit> mLogBox;
    clsMail* mParent = nullptr;
    QString mTempFile;
    QString mAttachmentText;
    std::chrono::milliseconds mEncodeTimeout{std::chrono::seconds(60)};
};
