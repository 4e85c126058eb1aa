#pragma once
// A private program folder, settings folder and home folder (HOME) for one test executable.
// Create it first thing in initTestCase(), before anything reads settings.
// From then on a question without a scripted answer, a record written to Error.log and a failure
// that ignoreErrors passes over each fail the test function, unless it expects them: with
// ExpectErrorLogRecord, ExpectIgnoredException or QTest::ignoreMessage.
#include <QString>
#include <QTemporaryDir>

// Whether a message is one of those that fail the test function that did not expect it.
bool IsUnexpectedMessage(const QString& message);
// The running test function expects one Error.log record of the error number.
void ExpectErrorLogRecord(int number);
// The running test function expects one failure of the error number passed over by ignoreErrors.
void ExpectIgnoredException(int number);

// While one lives, no file of this process may grow past `bytes`: a write beyond fails as on a
// full disk (EFBIG), without the signal that would end the process.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    long long m_saved = -1;
    void (*m_savedHandler)(int) = nullptr;
};

class TestEnv
{
public:
    TestEnv();
    QString home() const;            // the program folder (HARBINVALE_HOME), no trailing slash
    QString configDir() const;       // XDG_CONFIG_HOME
    QString userHome() const;        // HOME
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
    QTemporaryDir m_userHome;
};
