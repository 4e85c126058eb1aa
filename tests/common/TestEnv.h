#pragma once
// A private program folder and settings folder for one test executable.
// Create it first thing in initTestCase(), before anything reads settings.
#include <QString>
#include <QTemporaryDir>

class TestEnv
{
public:
    TestEnv();
    QString home() const;            // the program folder (HARBINVALE_HOME), no trailing slash
    QString configDir() const;       // XDG_CONFIG_HOME
    QString dataDir() const;         // home() + "/Data"
    QString settingsFile() const;    // the INI file the settings store writes
    // Copies the shipped database files from the built program folder into home().
    bool installShippedDatabases() const;
    // Empties the settings store file.
    void clearSettings() const;
    // Path of a file beside the tests' sources: tests/<rel>
    static QString fixture(const QString& rel);
    // The built program folder (build/HVXR).
    static QString builtProgramDir();

private:
    QTemporaryDir m_home;
    QTemporaryDir m_config;
};
