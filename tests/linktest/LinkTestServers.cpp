/*
 * Gives the link tests two servers on 127.0.0.1. One serves pages written below a temporary folder
 * and reads back the request files its server records; the other accepts sockets in the test's
 * event loop and either stalls partway through a page or sends what a callback returns. Addresses
 * are built from the port, so start() comes before url().
 */
#include "LinkTestServers.h"

#include "common/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

void PageServer::writePage(const QString& path, const QByteArray& html) const
{
    const QString full = m_root.path() + QLatin1Char('/') + path;
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly))
        f.write(html);
}

QString PageServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(port()).arg(path);
}

int PageServer::requestCount() const
{
    return int(QDir(m_server.recordDir()).entryList({QStringLiteral("request-*.bin")}, QDir::Files).size());
}

QByteArray PageServer::request(int n) const
{
    QFile f(m_server.recordDir() + QStringLiteral("/request-%1.bin").arg(n));
    // A number with no recorded file gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool StallServer::start()
{
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_server.nextPendingConnection()) {
            ++m_connections;
            m_sockets.append(s);
            connect(s, &QTcpSocket::readyRead, s, [this, s] {
                // peek leaves the bytes buffered, so a head that arrives in two pieces is seen
                // whole the second time.
                if (s->property("answered").toBool() || !s->peek(65536).contains("\r\n\r\n"))
                    return;
                s->setProperty("answered", true);
                if (answer) {
                    const QByteArray page = answer();
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\nContent-Length: "
                             + QByteArray::number(page.size()) + "\r\n\r\n" + page);
                    // Closes after the pending bytes are written.
                    s->disconnectFromHost();
                    return;
                }
                // Promises 100000 bytes and sends 12, so the client keeps waiting.
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n<html><body>");
            });
        }
    });
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString StallServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(port()).arg(path);
}

int StallServer::openConnections() const
{
    int n = 0;
    // A deleted socket leaves a null pointer.
    for (const auto& s : m_sockets)
        if (s && s->state() == QAbstractSocket::ConnectedState)
            ++n;
    return n;
}
