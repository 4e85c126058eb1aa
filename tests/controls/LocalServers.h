#pragma once
// Real servers for the network tests, each on a free port of 127.0.0.1, started from the
// Debian packages (python3, python3-aiosmtpd, tinyproxy) and stopped with the test.
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

quint16 freePort();
bool waitForPort(quint16 port, int ms);

class LocalServer
{
public:
    ~LocalServer();
    // The test web server over tests/controls/fixtures/www; records requests in recordDir().
    bool startWeb();
    // tinyproxy, allowing 127.0.0.1 only.
    bool startProxy();
    // aiosmtpd storing each message as N.eml and N.json in recordDir().
    bool startSmtp();

    quint16 port() const { return m_port; }
    QString recordDir() const { return m_dir.path(); }
    QString lastError() const { return m_error; }

private:
    bool launch(const QString& program, const QStringList& args, bool portOnStdout);

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
};
