#pragma once
// An SMTP server inside the test process, on 127.0.0.1 (port 0), that answers like a proper
// server until a chosen point of the conversation and then misbehaves in a chosen way: it
// falls silent, resets the connection, refuses, hangs up, or floods the client with a reply
// that never ends. It runs while the code under test yields to events.
#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

class ScriptedSmtpServer : public QObject
{
    Q_OBJECT
public:
    // Where the fault strikes: before the greeting, or in reply to a command
    // ("HELO", "MAIL", "RCPT", "DATA", "." for the end of the message, "QUIT").
    enum Fault {
        None,
        Silent,           // says nothing more
        Reset,            // drops the connection with a TCP reset
        HangUp,           // closes the connection in order
        Refuse,           // answers "554 Transaction failed"
        EndlessLines,     // continuation lines of the reply, for ever
        NoLineEnd,        // a reply line that never ends
        LongLine,         // one reply line a little over the limit
    };

    explicit ScriptedSmtpServer(Fault fault = None, const QByteArray& at = "GREETING");
    ~ScriptedSmtpServer() override;

    quint16 port() const { return m_server.serverPort(); }
    // The command lines received, in order (the message text is left out).
    QStringList commands;
    // Messages taken with 250 after their final ".".
    int accepted = 0;
    // Bytes written by the flooding faults.
    qint64 flooded = 0;
    // How many conversations the fault has struck (each connection is struck once).
    int strikes = 0;
    // True once a client hung up or was dropped.
    bool clientGone = false;

private:
    void onConnection(QTcpSocket* s);
    void onReadable(QTcpSocket* s);
    void answer(QTcpSocket* s, const QByteArray& command, const QByteArray& reply);
    void flood(QTcpSocket* s);

    QTcpServer m_server;
    Fault m_fault;
    QByteArray m_at;
    QByteArray m_buffer;
    QByteArray m_code;   // the reply code a flood repeats
    bool m_inData = false;
};
