/*
 * Checks how the settings globals and the stored keys follow each other through
 * LoadProgramSettings and SaveProgramSettings. Each test starts from an emptied store and no
 * Error.log, puts texts in with SaveSetting, loads, and looks at the globals, the log and the
 * windows shown. The globals outlive a test, so a test that depends on their starting values loads
 * the empty store or sets them first. The print file is kept in the same store but is reached
 * through PrintFile and SetPrintFile.
 */
#include "ModalAnswers.h"
#include "TestEnv.h"
#include "core/frmErrorMessage.h"
#include "core/globals.h"
#include "core/modHarbinvale.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/shell/SettingsStore.h"
#include "platform/ui/MsgBox.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

class TestSettings : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Counts records by the CR CR LF sequence in the log. A file that cannot be opened counts as
    // 0, so a test that logs nothing needs no file.
    int logRecords() const
    {
        QFile f(env->home() + "/Error.log");
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count("\r\r\n")) : 0;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        SetAppTitle("Harbinvale Zel");
    }
    void init()
    {
        env->clearSettings();
        QFile::remove(env->home() + "/Error.log");
        MsgBoxScript::begin();
    }

    void emptyStoreGivesDefaults()
    {
        LoadProgramSettings();
        const QString home = env->home();
        QCOMPARE(gDataPath, home + "/Data/");
        QCOMPARE(gCurrentSite, QString());
        QCOMPARE(gSortColumn, qint16(14));
        QCOMPARE(gHideInactiveDeclined, qint16(1));
        QCOMPARE(gClearResultsLog, QString("Yes"));
        QCOMPARE(gShowURL, qint16(0));
        QCOMPARE(gLastEntry, QString());
        QCOMPARE(gShowTips, QString("Yes"));
        QCOMPARE(gConfirmDelete, QString("Yes"));
        QCOMPARE(gPlaySoundComplete, QString("Yes"));
        QCOMPARE(gSoundComplete, home + "/Musfall.wav");
        QCOMPARE(gAutoBackup, QString("Yes"));
        QCOMPARE(gLastBackup, QString());
        QCOMPARE(gDaysToReminder, qint16(7));
        QCOMPARE(gIncludeAd, QString("No"));
        QCOMPARE(gDefaultMailPort, qint16(25));
        QCOMPARE(gDefaultHTTPPort, QString("80"));
        QCOMPARE(gBCC, qint16(0));
        QCOMPARE(gPaneTop, QString("2984"));
        QCOMPARE(gPaneLeft, QString("1690"));
        QCOMPARE(gWindowWidth, QString("9480"));
        QCOMPARE(gWindowHeight, QString("6735"));
        QCOMPARE(gWindowTop, QString("-1"));
        QCOMPARE(gWindowLeft, QString("-1"));
        QCOMPARE(gIconSize, qint16(1));
        // A key that is absent is no error: the default is taken and nothing is logged.
        QCOMPARE(logRecords(), 0);
    }

    void notANumberIsLoggedQuietly_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("letters") << "abc";
        // A key stored with empty text is not the same as an absent key: absent gives 14 for Sort,
        // empty text is logged as error 13.
        QTest::newRow("empty") << "";
    }
    void notANumberIsLoggedQuietly()
    {
        ExpectErrorLogRecord(13);
        QFETCH(QString, stored);
        // 0 is neither the default 14 nor a stored value, so finding 0 after the load shows that a
        // failed read leaves the variable alone.
        gSortColumn = 0;
        SaveSetting("Harbinvale", "General", "Sort", stored);
        SaveSetting("Harbinvale", "General", "ShowTips", "No");
        int windows = 0;
        // The watcher only counts windows, because this kind of error must go to the log without
        // asking the user anything.
        ModalWatcher watcher([&](QWidget*) { ++windows; });
        LoadProgramSettings();
        QCOMPARE(gSortColumn, qint16(0));
        QCOMPARE(gShowTips, QString("No"));   // later keys load normally
        QCOMPARE(logRecords(), 1);
        QCOMPARE(windows, 0);
        QCOMPARE(MsgBoxScript::count(), 0);
    }

    void overflowLosesNothing()
    {
        ExpectErrorLogRecord(6);
        LoadProgramSettings();
        // 5 differs from the default 7, so the check below can tell a kept value from a reset one.
        gDaysToReminder = 5;   // the value from before a restart
        // 40000 is a number but is above 32767, the largest qint16, so it fails as error 6 and,
        // unlike text that is no number, shows a window.
        SaveSetting("Harbinvale", "General", "DaysToReminder", "40000");
        // These three values differ from their defaults (No, 1 and 2984), which proves that
        // loading goes on past the failed key and into the next section.
        SaveSetting("Harbinvale", "General", "IncludeAd", "Yes");
        SaveSetting("Harbinvale", "Interface", "IconSize", "2");
        SaveSetting("Harbinvale", "Interface", "PaneTop", "3100");
        int windows = 0;
        ModalWatcher watcher([&](QWidget* w) {
            ++windows;
            QTest::mouseClick(w->findChild<QPushButton*>("errorButton_0"), Qt::LeftButton);
        });
        LoadProgramSettings();
        QCOMPARE(windows, 1);
        QCOMPARE(gDaysToReminder, qint16(5));
        QCOMPARE(gIncludeAd, QString("Yes"));
        QCOMPARE(gIconSize, qint16(2));
        QCOMPARE(gPaneTop, QString("3100"));
        // saving does not turn the stored text into something else
        SaveProgramSettings();
        // The save writes the variable, so the 5 it kept replaces the 40000 in the store.
        QCOMPARE(GetSetting("Harbinvale", "General", "DaysToReminder"), QString("5"));
    }

    // The thirty program settings, and the printout file beside them.
    void saveWritesThirtyKeysAndThePrintFile()
    {
        LoadProgramSettings();
        // The port is held as text, so a word passes through the save unchanged.
        gDefaultHTTPPort = "eighty";
        gSortColumn = -3;
        SaveProgramSettings();
        QSettings s(env->settingsFile(), QSettings::IniFormat);
        // Thirty settings plus General/PrintFile make 31. IncludeAd is loaded but not saved, so it
        // is not among them.
        QCOMPARE(s.allKeys().size(), 31);
        QCOMPARE(s.value("General/PrintFile").toString(), PrintFile());
        QVERIFY(!s.contains("General/IncludeAd"));
        QCOMPARE(GetSetting("Harbinvale", "General", "DefaultHTTPPort"), QString("eighty"));
        QCOMPARE(GetSetting("Harbinvale", "General", "Sort"), QString("-3"));
        QCOMPARE(GetSetting("Harbinvale", "Interface", "WindowLeft"), QString("-1"));
        // IncludeAd put there from outside stays in force and untouched
        SaveSetting("Harbinvale", "General", "IncludeAd", "Yes");
        LoadProgramSettings();
        // Memory now says No and the store Yes; a save that wrote this key would show up as No
        // below.
        gIncludeAd = "No";
        SaveProgramSettings();
        QCOMPARE(GetSetting("Harbinvale", "General", "IncludeAd"), QString("Yes"));
    }

    // The file Print Setup chose comes back after a restart; one in a folder that has gone
    // since gives way to the default.
    void printFileIsKept()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString chosen = folder.path() + "/Reports/site report.pdf";
        QVERIFY(QDir().mkpath(folder.path() + "/Reports"));
        LoadProgramSettings();
        const QString fallback = PrintFile();
        QCOMPARE(QFileInfo(fallback).fileName(), QString("Printout.pdf"));
        SetPrintFile(chosen);
        SaveProgramSettings();
        // An empty name brings back the default, so the chosen path can only return from the store
        // at the next load.
        SetPrintFile(QString());
        QCOMPARE(PrintFile(), fallback);
        LoadProgramSettings();
        QCOMPARE(PrintFile(), chosen);
        // Only the folder matters here: the PDF itself is never created, yet its path was accepted
        // while the folder stood.
        QVERIFY(QDir(folder.path() + "/Reports").removeRecursively());
        LoadProgramSettings();
        QCOMPARE(PrintFile(), fallback);
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
