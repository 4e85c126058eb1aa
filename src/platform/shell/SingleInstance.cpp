#include "platform/shell/SingleInstance.h"

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <unistd.h>

SingleInstance& SingleInstance::instance()
{
    static SingleInstance s;
    return s;
}

QString SingleInstance::serverName() const
{
    // Per user and per settings folder, so that separate test homes do not see each other.
    const QByteArray cfg = qgetenv("XDG_CONFIG_HOME");
    return QStringLiteral("harbinvale-zel-%1-%2").arg(::getuid()).arg(qHash(cfg), 0, 16);
}

bool SingleInstance::claim()
{
    if (m_server)
        return true;   // a restart inside the running copy
    {
        QLocalSocket probe;
        probe.connectToServer(serverName());
        if (probe.waitForConnected(1000))
            return false;
    }
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(serverName())) {
        // Nobody answered: what is left is a stale socket of a copy that did not end cleanly.
        QLocalServer::removeServer(serverName());
        if (!server->listen(serverName())) {
            delete server;
            return true;   // run without the guard rather than not at all
        }
    }
    m_server = server;
    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (s->readAll().contains("raise")) {
                    s->write("ok\n");
                    s->flush();
                    emit raiseRequested();
                }
            });
        }
    });
    return true;
}

bool SingleInstance::requestRaise()
{
    QLocalSocket s;
    s.connectToServer(serverName());
    if (!s.waitForConnected(1000))
        return false;
    s.write("raise\n");
    s.flush();
    if (!s.waitForBytesWritten(1000))
        return false;
    const bool answered = s.waitForReadyRead(2000) && s.readAll().contains("ok");
    s.disconnectFromServer();
    return answered;
}
