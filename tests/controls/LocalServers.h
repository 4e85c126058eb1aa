#pragma once
// Real servers for the network tests on 127.0.0.1, started from the Debian packages (python3,
// python3-aiosmtpd, tinyproxy) and stopped with the test. Each server listens before its port is
// known to the test, and the port is the one the server's own process listens on: tests run in
// parallel, and a port chosen first and started on later can be taken in between.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// The TCP port on 127.0.0.1 that process pid listens on; 0 while it listens on none.
quint16 listeningPort(qint64 pid);

// A port of 127.0.0.1 that refuses connections for as long as the object lives: it is bound and
// never listens, so no other server can take it meanwhile.
class ClosedPort
{
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    quint16 port() const { return m_port; }

private:
    int m_fd = -1;
    quint16 m_port = 0;
};

class LocalServer
{
public:
    ~LocalServer();
    // The test web server over root (the pages under tests/controls/fixtures/www by default);
    // records requests in recordDir().
    bool startWeb(const QString& root = QString());
    // tinyproxy, allowing 127.0.0.1 only.
    bool startProxy();
    // aiosmtpd storing each message as N.eml and N.json in recordDir(). handler is the aiosmtpd
    // handler class; handlerDir, a folder under tests/ to find its module in besides the
    // controls' fixtures.
    bool startSmtp(const QString& handler = QStringLiteral("smtpsink.Store"), const QString& handlerDir = QString());

    quint16 port() const { return m_port; }
    QString recordDir() const { return m_dir.path(); }
    QString lastError() const { return m_error; }

private:
    // Starts program and waits until it listens; with a nonzero port, on that port only.
    bool launch(const QString& program, const QStringList& args, quint16 port = 0,
                const QString& pythonPath = QString());
    void stop();

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
};
