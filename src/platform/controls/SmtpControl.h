#pragma once
// One SMTP conversation, step by step, over a QTcpSocket. Every call waits (yielding) for the
// server's reply and has delivered PacketReceived and any Error before it returns.
#include <QObject>
#include <QString>
#include <functional>

class QTcpSocket;

class SmtpControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Sender READ Sender WRITE setSender)
    Q_PROPERTY(QString Domain READ Domain WRITE setDomain)
    Q_PROPERTY(QString Server READ Server WRITE setServer)
    Q_PROPERTY(qint16 Port READ Port WRITE setPort)
    Q_PROPERTY(QString Mailer READ Mailer WRITE setMailer)
    Q_PROPERTY(QString MessageText READ MessageText WRITE setMessageText)
    Q_PROPERTY(QString Recipient READ Recipient WRITE setRecipient)
    Q_PROPERTY(QString Subject READ Subject WRITE setSubject)
    Q_PROPERTY(int ReplyTimeout READ ReplyTimeout WRITE setReplyTimeout)

public:
    explicit SmtpControl(QObject* parent = nullptr);
    ~SmtpControl() override;

    // "Name <address>", or a bare address.
    QString Sender() const { return m_sender; }
    void setSender(const QString& v) { m_sender = v; }
    // The domain announced by HELO.
    QString Domain() const { return m_domain; }
    void setDomain(const QString& v) { m_domain = v; }
    QString Server() const { return m_server; }
    void setServer(const QString& v) { m_server = v; }
    qint16 Port() const { return m_port; }
    void setPort(qint16 v) { m_port = v; }
    // The X-Mailer text; further lines (CR LF separated) become headers of their own.
    QString Mailer() const { return m_mailer; }
    void setMailer(const QString& v) { m_mailer = v; }
    QString MessageText() const { return m_text; }
    void setMessageText(const QString& v) { m_text = v; }
    QString Recipient() const { return m_recipient; }
    void setRecipient(const QString& v) { m_recipient = v; }
    QString Subject() const { return m_subject; }
    void setSubject(const QString& v) { m_subject = v; }
    // Seconds to wait for the server's reply to each call.
    int ReplyTimeout() const { return m_timeoutSeconds; }
    void setReplyTimeout(int seconds) { m_timeoutSeconds = seconds; }
    // Asked throughout every wait: once it answers true the call gives up at once, drops the
    // connection and reports Aborted, whatever the server does.
    void setStopCheck(std::function<bool()> check) { m_stopCheck = std::move(check); }

    // The longest reply line, and the longest whole reply, taken from a server; a server that
    // sends more is faulty: the call drops the connection and reports MessageTooLong.
    static constexpr int MaxReplyLine = 2048;
    static constexpr int MaxReply = 64 * 1024;

    // Opens the connection and reads the greeting: 0 (after Error) when that failed.
    qint16 Connect();
    // The transaction's steps: 0 when the server accepted, its reply code when it refused,
    // 0 after Error when the conversation failed.
    qint16 Helo();
    qint16 Mail();
    qint16 Rcpt();
    qint16 Data();
    // 0 when the server acknowledged the end of the conversation.
    qint16 Quit();
    // Drops the connection at once.
    void Abort();

    // The message as DATA sends it, before dot-stuffing: headers, a blank line, the body,
    // every line ended by CR LF.
    QByteArray ComposeMessage() const;

    // Whether a body goes out as it is (ASCII, every line short enough to send); any other body
    // needs a charset and a transfer encoding. NUL characters never go out and do not count.
    static bool IsPlainText(const QString& body);
    // A body as UTF-8 quoted-printable lines, each ended by CR LF, without its NUL characters.
    static QByteArray QuotedPrintable(const QString& body);

signals:
    void Error(qint16 number);
    void PacketReceived(const QString& reply);
    void SocketClosed();

private:
    qint16 step(const QByteArray& command, int acceptedClass);
    qint16 envelopeStep(const QString& mailbox, const QByteArray& command, const QString& role);
    qint16 await(const std::function<bool()>& done);
    qint16 readReply();
    qint16 refuse(const QString& reply);
    qint16 fail(qint16 number);
    bool sendLine(const QByteArray& bytes);
    void onDisconnected();

    QTcpSocket* m_socket;
    QByteArray m_buffer;
    bool m_open = false;
    qint16 m_socketError = 0;
    qint16 m_failure = 0;   // the last error this control reported
    QString m_sender, m_domain, m_server, m_mailer, m_text, m_recipient, m_subject;
    qint16 m_port = 25;
    int m_timeoutSeconds = 60;
    std::function<bool()> m_stopCheck;
};
