#include "LocalServers.h"

#include "common/TestEnv.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QSet>
#include <QTcpServer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

quint16 listeningPort(qint64 pid)
{
    // The process's sockets are its fds that link to "socket:[inode]"; the kernel's table of
    // TCP sockets gives each inode's state and local address.
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    QSet<QByteArray> inodes;
    const QDir fds(proc + "/fd");
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        char target[64];
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), target, sizeof target);
        const QByteArray link(target, n > 0 ? int(n) : 0);
        if (link.startsWith("socket:[")) inodes.insert(link.mid(8, link.size() - 9));
    }
    QFile table(proc + "/net/tcp");
    if (inodes.isEmpty() || !table.open(QIODevice::ReadOnly)) return 0;
    table.readLine();   // the column heads
    while (!table.atEnd()) {
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
        const QList<QByteArray> f = table.readLine().simplified().split(' ');
        if (f.size() < 10 || f[3] != "0A" || !f[1].startsWith("0100007F:") || !inodes.contains(f[9])) continue;
        return quint16(f[1].mid(9).toUInt(nullptr, 16));
    }
    return 0;
}

ClosedPort::ClosedPort()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), len) == 0
        && ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        m_port = ntohs(addr.sin_port);
}

ClosedPort::~ClosedPort()
{
    if (m_fd >= 0) ::close(m_fd);
}

LocalServer::~LocalServer()
{
    stop();
}

void LocalServer::stop()
{
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
    }
}

bool LocalServer::launch(const QString& program, const QStringList& args, quint16 port, const QString& pythonPath)
{
    m_process = std::make_unique<QProcess>();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("PYTHONPATH", TestEnv::fixture("controls/fixtures") + (pythonPath.isEmpty() ? QString() : ":" + pythonPath));
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->start(program, args);
    // Generous limits: on a loaded machine an interpreter can take many seconds to come up, and
    // the wait ends as soon as the server listens.
    if (!m_process->waitForStarted(30000)) {
        m_error = program + ": " + m_process->errorString();
        return false;
    }
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && m_process->state() == QProcess::Running) {
        const quint16 got = listeningPort(m_process->processId());
        if (got != 0 && (port == 0 || got == port)) {
            m_port = got;
            return true;
        }
        m_process->waitForFinished(20);
    }
    m_error = program + " did not listen: " + QString::fromLocal8Bit(m_process->readAllStandardError());
    stop();
    return false;
}

bool LocalServer::startWeb(const QString& root)
{
    return launch("/usr/bin/python3",
                  {TestEnv::fixture("controls/fixtures/httpserver.py"),
                   root.isEmpty() ? TestEnv::fixture("controls/fixtures/www") : root, recordDir()});
}

bool LocalServer::startProxy()
{
    // tinyproxy will not listen on port 0, so it gets a port that was free a moment ago; when
    // another server has taken it since, tinyproxy exits at once and the next one is tried.
    for (int attempt = 0; attempt < 20; ++attempt) {
        quint16 candidate = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            candidate = probe.serverPort();
        }
        const QString conf = recordDir() + "/tinyproxy.conf";
        QFile f(conf);
        if (!f.open(QIODevice::WriteOnly)) return false;
        f.write(QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\nAllow 127.0.0.1\n"
                               "LogLevel Info\nLogFile \"%2/tinyproxy.log\"\nPidFile \"%2/tinyproxy.pid\"\n"
                               "DisableViaHeader No\n")
                    .arg(candidate)
                    .arg(recordDir())
                    .toUtf8());
        f.close();
        if (launch("/usr/bin/tinyproxy", {"-d", "-c", conf}, candidate)) return true;
    }
    return false;
}

bool LocalServer::startSmtp(const QString& handler, const QString& handlerDir)
{
    return launch("/usr/bin/python3", {"-m", "aiosmtpd", "-n", "-l", "127.0.0.1:0", "-c", handler, recordDir()}, 0,
                  handlerDir.isEmpty() ? QString() : TestEnv::fixture(handlerDir));
}
