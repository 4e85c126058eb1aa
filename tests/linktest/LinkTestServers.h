#pragma once
// Local servers for the link test's tests, on 127.0.0.1.
#include "controls/LocalServers.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <functional>

// The test web server script of the controls' tests over a folder of pages that the test
// writes; every request head is recorded.
class PageServer
{
public:
    bool start() { return m_server.startWeb(m_root.path()); }
    void writePage(const QString& path, const QByteArray& html) const;
    quint16 port() const { return m_server.port(); }
    QString url(const QString& path) const;
    int requestCount() const;
    QByteArray request(int n) const;   // 1-based, in arrival order

private:
    QTemporaryDir m_root;
    LocalServer m_server;
};

// Accepts, answers a request with a header that promises a page, and then sends nothing more;
// or, with answer set, with what answer gives when the request is in (a test acts there while
// the program waits for the page). Served by the test's own event loop, which the program's
// waits keep running.
class StallServer : public QObject
{
public:
    std::function<QByteArray()> answer;
    bool start();
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path) const;
    int connections() const { return m_connections; }
    int openConnections() const;

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    int m_connections = 0;
};
