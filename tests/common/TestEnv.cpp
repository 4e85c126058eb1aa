#include "TestEnv.h"

#include <QDir>
#include <QFile>
#include <QSettings>

TestEnv::TestEnv()
{
    qputenv("HARBINVALE_HOME", m_home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    QDir(m_home.path()).mkpath("Data");
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
}

QString TestEnv::home() const { return m_home.path(); }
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
