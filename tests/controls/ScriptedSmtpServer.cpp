/*
 * Plays an SMTP server on a free loopback port from the test's event loop, and misbehaves at one
 * chosen command. Received bytes gather in m_buffer, onReadable cuts them into lines, and answer
 * sends the normal reply or strikes with the fault. A strike marks the socket "struck", after
 * which no more of its lines are handled. Buffer and data state are shared, so clients have to
 * connect one at a time.
 */
#include "ScriptedSmtpServer.h"

#include <QTcpSocket>
#include <sys/socket.h>

namespace {
// Enough to get past any sane bound several times over; the flood stops there.
constexpr qint64 kFloodCap = 64 * 1024 * 1024;
}

// at is compared exactly: a verb's first four letters in upper case (MAIL), "GREETING", or "." for
// the end of a message.
ScriptedSmtpServer::ScriptedSmtpServer(Fault fault, const QByteArray& at) : m_fault(fault), m_at(at)
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_server.nextPendingConnection()) onConnection(s);
    });
}

ScriptedSmtpServer::~ScriptedSmtpServer() = default;

void ScriptedSmtpServer::onConnection(QTcpSocket* s)
{
    m_buffer.clear();
    m_inData = false;
    connect(s, &QTcpSocket::readyRead, this, [this, s] { onReadable(s); });
    connect(s, &QTcpSocket::disconnected, this, [this] { clientGone = true; });
    answer(s, "GREETING", "220 scripted.example ESMTP\r\n");
}

void ScriptedSmtpServer::onReadable(QTcpSocket* s)
{
    m_buffer += s->readAll();
    qsizetype eol;
    // A read may hold half a line or several; a partial line waits in the buffer for its CRLF.
    while (!s->property("struck").toBool() && (eol = m_buffer.indexOf("\r\n")) >= 0) {
        const QByteArray line = m_buffer.left(eol);
        m_buffer.remove(0, eol + 2);
        if (m_inData) {
            if (line != ".") continue;
            m_inData = false;
            answer(s, ".", "250 OK queued\r\n");
            if (!s->property("struck").toBool()) ++accepted;
            continue;
        }
        commands << QString::fromUtf8(line);
        const QByteArray verb = line.left(4).toUpper();
        if (verb == "DATA") {
            answer(s, verb, "354 End data with <CR><LF>.<CR><LF>\r\n");
            // Message lines follow only if the 354 went out.
            m_inData = !s->property("struck").toBool();
        } else if (verb == "QUIT") {
            answer(s, verb, "221 Bye\r\n");
            if (!s->property("struck").toBool()) s->disconnectFromHost();
        } else {
            answer(s, verb, "250 OK\r\n");
        }
    }
}

void ScriptedSmtpServer::answer(QTcpSocket* s, const QByteArray& command, const QByteArray& reply)
{
    if (command != m_at || m_fault == None) {
        s->write(reply);
        return;
    }
    ++strikes;
    s->setProperty("struck", true);
    m_code = reply.left(3);
    switch (m_fault) {
    case None:
    case Silent:
        break;
    case Reset: {
        // Lingering for zero seconds makes the close send a reset instead of an orderly end, so it
        // is set before abort().
        const linger hard{1, 0};
        ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        s->abort();
        clientGone = true;
        break;
    }
    case HangUp:
        s->disconnectFromHost();
        break;
    case Refuse:
        s->write("554 Transaction failed\r\n");
        break;
    case EndlessLines:
    case NoLineEnd:
        // Refilling only once the last chunk has left keeps at most one chunk queued, however
        // slowly the client reads.
        connect(s, &QTcpSocket::bytesWritten, this, [this, s] {
            if (s->bytesToWrite() == 0) flood(s);
        });
        if (m_fault == NoLineEnd) s->write(m_code + " ");
        flood(s);
        break;
    case LongLine:
        s->write(reply.left(4) + QByteArray(3000, 'x') + "\r\n");
        break;
    }
}

void ScriptedSmtpServer::flood(QTcpSocket* s)
{
    // Checked before writing, so the total can pass the cap by less than one chunk; an
    // EndlessLines chunk is 256 lines of 76 bytes, 19456 in all.
    if (flooded >= kFloodCap || s->state() != QAbstractSocket::ConnectedState) return;
    const QByteArray line = m_fault == EndlessLines ? m_code + "-" + QByteArray(70, 'y') + "\r\n" : QByteArray(74, 'y');
    const QByteArray chunk = line.repeated(256);
    flooded += s->write(chunk);
}
