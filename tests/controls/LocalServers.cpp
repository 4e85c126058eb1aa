#include "LocalServers.h"

#include "common/TestEnv.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool waitForPort(quint16 port, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        if (s.waitForConnected(500)) return true;
        QThread::msleep(50);
    }
    return false;
}

LocalServer::~LocalServer()
{
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

bool LocalServer::launch(const QString& program, const QStringList& args, bool portOnStdout)
{
    m_process = std::make_unique<QProcess>();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("PYTHONPATH", TestEnv::fixture("controls/fixtures"));
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(program, args);
    if (!m_process->waitForStarted(5000)) {
        m_error = program + ": " + m_process->errorString();
        return false;
    }
    if (portOnStdout) {
        if (!m_process->waitForReadyRead(10000)) {
            m_error = QString::fromLocal8Bit(m_process->readAllStandardError());
            return false;
        }
        m_port = quint16(m_process->readLine().trimmed().toUInt());
    }
    if (m_port == 0 || !waitForPort(m_port, 10000)) {
        m_error = program + " did not listen: " + QString::fromLocal8Bit(m_process->readAllStandardError());
        return false;
    }
    return true;
}

bool LocalServer::startWeb()
{
    return launch("/usr/bin/python3",
                  {TestEnv::fixture("controls/fixtures/httpserver.py"), TestEnv::fixture("controls/fixtures/www"),
                   recordDir()},
                  true);
}

bool LocalServer::startProxy()
{
    m_port = freePort();
    const QString conf = recordDir() + "/tinyproxy.conf";
    QFile f(conf);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\nAllow 127.0.0.1\n"
                           "LogLevel Info\nLogFile \"%2/tinyproxy.log\"\nPidFile \"%2/tinyproxy.pid\"\n"
                           "DisableViaHeader No\n")
                .arg(m_port)
                .arg(recordDir())
                .toUtf8());
    f.close();
    return launch("/usr/bin/tinyproxy", {"-d", "-c", conf}, false);
}

bool LocalServer::startSmtp()
{
    m_port = freePort();
    return launch("/usr/bin/python3",
                  {"-m", "aiosmtpd", "-n", "-l", QStringLiteral("127.0.0.1:%1").arg(m_port), "-c", "smtpsink.Store",
                   recordDir()},
                  false);
}
