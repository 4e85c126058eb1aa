#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {
QtMessageHandler g_testLogHandler = nullptr;

// Messages that fail the test function that caused them, unless it expected them with
// QTest::ignoreMessage: a question nobody answered, a record written to Error.log, a failure
// passed over. Each one is made a fail-on-warning of the running function just before Qt Test's
// own handler sees it, which honours the function's ignored messages first.
void failUnexpected(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && IsUnexpectedMessage(message))
        QTest::failOnWarning(QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(message))));
    g_testLogHandler(type, context, message);
}
}

bool IsUnexpectedMessage(const QString& message)
{
    for (const char* prefix : {"Unanswered question: ", "Error.log record: ", "Exception ignored: "})
        if (message.startsWith(QLatin1String(prefix)))
            return true;
    return false;
}

void ExpectErrorLogRecord(int number)
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Error\\.log record: error %1 ").arg(number)));
}

void ExpectIgnoredException(int number)
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Exception ignored: error %1: ").arg(number)));
}

FileSizeLimit::FileSizeLimit(long long bytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_saved = static_cast<long long>(limit.rlim_cur);
    m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(m_saved);
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_savedHandler);
}

TestEnv::TestEnv()
{
    qputenv("HARBINVALE_HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    // Prints, file dialogs and anything else that defaults to the user's folders write into a
    // home of the test's own.
    const QString userHome = m_userHome.path();
    qputenv("HOME", userHome.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (userHome + "/.local/share").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (userHome + "/.cache").toLocal8Bit());
    qputenv("XDG_STATE_HOME", (userHome + "/.local/state").toLocal8Bit());
    QDir(m_home.path()).mkpath("Data");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
    QLoggingCategory::setFilterRules(QStringLiteral("harbinvale.errors.warning=true"));
    // Qt Test installs its handler when the run starts, before initTestCase makes this object.
    if (!g_testLogHandler)
        g_testLogHandler = qInstallMessageHandler(failUnexpected);
}

QString TestEnv::home() const { return m_home.path(); }
QString TestEnv::userHome() const { return m_userHome.path(); }
QString TestEnv::configDir() const { return m_config.path(); }
QString TestEnv::dataDir() const { return m_home.path() + "/Data"; }
QString TestEnv::settingsFile() const { return m_config.path() + "/Harbinvale/Harbinvale.ini"; }

bool TestEnv::installShippedDatabases() const
{
    const QString src = builtProgramDir();
    bool ok = true;
    for (const QString& rel : {QStringLiteral("Data/Harbdat.mdb"), QStringLiteral("Tips.mdb")}) {
        // A log left by the file before would be read into the fresh one.
        for (const char* part : {"", "-wal", "-shm"})
            QFile::remove(m_home.path() + "/" + rel + part);
        if (QFile::exists(src + "/" + rel))
            ok = QFile::copy(src + "/" + rel, m_home.path() + "/" + rel) && ok;
        else
            ok = false;
        QFile(m_home.path() + "/" + rel).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    return ok;
}

void TestEnv::clearSettings() const
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, "Harbinvale", "Harbinvale");
    s.clear();
    s.sync();
}

QString TestEnv::fixture(const QString& rel)
{
    return qEnvironmentVariable("HV_SOURCE_DIR") + "/tests/" + rel;
}

QString TestEnv::builtProgramDir()
{
    return qEnvironmentVariable("HV_PROGRAM_DIR");
}
