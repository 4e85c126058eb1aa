/*
 * Exercises the program's start and end: the file checks in Main, the backup reminder in ShutDown,
 * the immediate exit of EndProgram, and the splash and about windows. Message boxes are answered
 * from MsgBoxScript, which also records their text and buttons for the checks. The test
 * environment and the globals are shared by all tests, so init puts them back before each test and
 * each data row. EndProgram would end the test run itself, so it runs in a second process of this
 * same executable, which main recognises by its argument.
 */
#include "TestEnv.h"
#include "core/Conversions.h"
#include "core/Services.h"
#include "core/frmAbout.h"
#include "core/frmSplash.h"
#include "core/globals.h"
#include "core/modHarbinvale.h"
#include "platform/shell/SettingsStore.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "version.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

class TestStartup : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

    // Objects given to deleteLater go only when their DeferredDelete event is delivered. No event
    // loop runs between tests, so the events are sent by hand; otherwise old forms could live on
    // into the next test.
    static void unloadAll()
    {
        UnloadAllForms(false);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        // The reminder rows write dates month first, so the default locale is fixed instead of
        // being taken from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    // The store is cleared before the load, so that the globals come back as defaults and not as
    // what the previous test saved.
    void init()
    {
        env->clearSettings();
        MsgBoxScript::begin();
        unloadAll();
        LoadProgramSettings();
        gEnding = false;
        gBackupFromPrompt = false;
    }

    void reminder_data()
    {
        QTest::addColumn<QString>("autoBackup");
        QTest::addColumn<QString>("lastBackup");
        QTest::addColumn<int>("daysToReminder");
        QTest::addColumn<QString>("prompt");   // empty: no reminder
        // The time is 23:59 on the given day, so that calendar days are told apart from spans of
        // 24 hours. At 10:00 today, yesterday's backup is only ten hours and a minute old, yet it
        // must count as 1 day.
        const auto daysAgo = [](int d) {
            return QLocale().toString(QDateTime(QDate::currentDate().addDays(-d), QTime(23, 59, 0)), QStringLiteral("M/d/yyyy h:mm:ss AP"));
        };
        const QString q = "Do you wish to backup at this time?";
        QTest::newRow("never backed up") << "Yes" << "" << 7 << "There have been no backups made of your database.\r\n\r\n" + q;
        QTest::newRow("3 of 7") << "Yes" << daysAgo(3) << 7 << "";
        // The limit itself already reminds: 7 days with a setting of 7 asks, 3 days does not.
        QTest::newRow("7 of 7") << "Yes" << daysAgo(7) << 7 << "It has been 7 day(s) since your last backup.\r\n\r\n" + q;
        QTest::newRow("10 of 7") << "Yes" << daysAgo(10) << 7 << "It has been 10 day(s) since your last backup.\r\n\r\n" + q;
        QTest::newRow("yesterday late counts 1") << "Yes" << daysAgo(1) << 1 << "It has been 1 day(s) since your last backup.\r\n\r\n" + q;
        // With an unreadable date no number of days can be given, so the bare question is asked.
        QTest::newRow("not a date") << "Yes" << "someday" << 7 << q;
        // The setting is compared with its case: only "Yes" turns the reminder on.
        QTest::newRow("lower-case yes") << "yes" << "" << 7 << "";
        QTest::newRow("No") << "No" << "" << 7 << "";
    }
    void reminder()
    {
        // The exception is announced for this row alone, since the other rows hold a readable date
        // or none.
        if (QTest::currentDataTag() == QByteArray("not a date"))
            ExpectIgnoredException(13);   // the stored date is unreadable
        QFETCH(QString, autoBackup);
        QFETCH(QString, lastBackup);
        QFETCH(int, daysToReminder);
        QFETCH(QString, prompt);
        gAutoBackup = autoBackup;
        gLastBackup = lastBackup;
        gDaysToReminder = qint16(daysToReminder);
        int backupShown = 0;
        bool fromPrompt = false;
        // Takes the place of the backup window. It copies gBackupFromPrompt at the moment of the
        // call, which shows that ShutDown sets the flag before it opens the window, and then
        // clears it.
        Services().showBackupRestore = [&] { ++backupShown; fromPrompt = gBackupFromPrompt; gBackupFromPrompt = false; };
        MsgBoxScript::answer(vbYes);
        ShutDown(false);
        // The function refers to local variables of this test, so it must not stay registered
        // after they are gone.
        Services().showBackupRestore = nullptr;
        if (prompt.isEmpty()) {
            QCOMPARE(MsgBoxScript::count(), 0);
            QCOMPARE(backupShown, 0);
        } else {
            QCOMPARE(MsgBoxScript::count(), 1);
            QCOMPARE(MsgBoxScript::last().prompt, prompt);
            QCOMPARE(MsgBoxScript::last().buttons, int(vbYesNo | vbQuestion));
            QCOMPARE(MsgBoxScript::last().title, QString("Harbinvale Zel"));
            QCOMPARE(backupShown, 1);
            QVERIFY(fromPrompt);
        }
        // a normal exit saves the settings
        QCOMPARE(GetSetting("Harbinvale", "General", "AutoBackup"), autoBackup);
    }

    void reminderReadsTheBackupTime_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<QString>("prompt");   // empty: no reminder
        // These locales write dates in different ways: month first, day first, and day first with
        // dots.
        for (const char* name : {"en_US", "en_GB", "de_DE"}) {
            QTest::newRow(QByteArray(name).append(" just now").constData()) << name << 0 << "";
            QTest::newRow(QByteArray(name).append(" 3 days").constData())
                << name << 3 << "It has been 3 day(s) since your last backup.\r\n\r\nDo you wish to backup at this time?";
        }
    }
    void reminderReadsTheBackupTime()
    {
        // The time is written as the backup window writes it, in the user's own date form.
        QFETCH(QString, locale);
        QFETCH(int, daysAgo);
        QFETCH(QString, prompt);
        // A default-constructed QLocale holds the current default. It is put back before the
        // comparison, because a failing QCOMPARE returns at once and would leave the wrong locale
        // to later tests.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        gAutoBackup = "Yes";
        gDaysToReminder = 3;
        // Written and read under the same locale. With a setting of 3, a backup 3 days old just
        // reaches the limit and one from just now does not.
        gLastBackup = GeneralDate(QDateTime::currentDateTime().addDays(-daysAgo));
        const QString text = BackupReminderText();
        QLocale::setDefault(before);
        QCOMPARE(text, prompt);
    }

    void staleWorkCopiesClearedAtStart()
    {
        // A start with no main window to load: the file checks alone.
        const QString data = env->dataDir() + "/";
        // Besides compact's and repair's work copies, the copy a backup or restore was writing
        // when the program was killed, with its log; files of other names stay.
        QVERIFY(env->installShippedDatabases());
        // The first six names must go. The last two are near misses that must stay: one has
        // another base name, the other a longer ending than ".part".
        for (const char* name : {"_Harbdat.mdb.aB12cD", "_Harbdat.mdb.aB12cD-journal", "_Harbdat.mdb",
                                 "Harbdat.mdb.part", "Harbdat.mdb.part-wal", "Harbdat.mdb.part-shm", "Notes.mdb.part",
                                 "Harbdat.mdb.partial"}) {
            QFile f(data + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        }
        Main();
        unloadAll();
        // QDir sorts by name by default, so the expected list is in that order. Comparing the
        // whole list also shows that the database itself was left in place.
        QCOMPARE(QDir(data).entryList(QDir::Files), (QStringList{"Harbdat.mdb", "Harbdat.mdb.partial", "Notes.mdb.part"}));
        QVERIFY(MsgBoxScript::records().isEmpty());
        for (const char* name : {"Harbdat.mdb.partial", "Notes.mdb.part"})
            QFile::remove(data + name);
    }

    void missingDatabaseEnds()
    {
        QFile::remove(env->dataDir() + "/Harbdat.mdb");
        // Removed first, so that its absence at the end shows that Main wrote no settings on this
        // path.
        QFile::remove(env->settingsFile());
        MsgBoxScript::answer(vbOK);
        Main();
        QCOMPARE(MsgBoxScript::count(), 1);
        QCOMPARE(MsgBoxScript::last().prompt, "Harbinvale Zel could not locate the database file " + env->home() + "/Data/Harbdat.mdb.");
        QCOMPARE(MsgBoxScript::last().buttons, int(vbCritical | vbOKOnly));
        QCOMPARE(Forms::count(), 0);
        QVERIFY(!QFile::exists(env->settingsFile()));
    }

    void endProgramWithoutWindowSavesNothing()
    {
        // In a child process: EndProgram there ends that process at once.
        QProcess child;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        child.setProcessEnvironment(e);
        // Starts this same executable again; the argument sends main into its child branch instead
        // of the tests.
        child.start(QCoreApplication::applicationFilePath(), {"--end-program-child"});
        QVERIFY(child.waitForFinished(20000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        // The child returns 3 if EndProgram comes back, so 0 means that the process ended inside
        // it.
        QCOMPARE(child.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        QVERIFY2(out.contains("before-end"), "the child did not run");
        QVERIFY(!out.contains("still-running"));
        // Takes what follows "settings=" up to the end of that line, which is the path of the
        // child's own settings file.
        const QString childSettings = out.section("settings=", 1).section('\n', 0, 0);
        QVERIFY(!childSettings.isEmpty());
        QVERIFY(!QFile::exists(childSettings));
    }

    void splashAndAbout()
    {
        frmSplash* splash = frmSplash::load();
        QCOMPARE(splash->findChild<QLabel*>("lblVersion")->text(), QString("%1.%2").arg(HV_VERSION_MAJOR).arg(HV_VERSION_MINOR));
        // The revision is padded to three digits, so 7 shows as "007"; the about window's build
        // label is therefore checked for length 3.
        QCOMPARE(splash->findChild<QLabel*>("lblBuild")->text(), QString("%1").arg(HV_VERSION_REVISION, 3, 10, QChar('0')));
        QVERIFY(!splash->findChild<QLabel*>("imgZel")->isHidden());
        Forms::unload(splash);

        SetAppTitle("Harbinvale Zel");
        // A bare widget named frmMain and added to Forms stands for the main window, which gives
        // the about window something to centre on.
        QWidget main;
        main.setObjectName("frmMain");
        Forms::add(&main);
        main.setGeometry(500, 300, 800, 600);
        frmAbout about;
        QCOMPARE(about.windowTitle(), QString("About Harbinvale Zel"));
        QCOMPARE(about.findChild<QLabel*>("lblTitle")->text(), QString("Harbinvale Zel\u2122"));
        QCOMPARE(about.findChild<QLabel*>("lblBuild")->text().size(), 3);
        QCOMPARE(about.findChild<QLabel*>("lblDescription")->text(),
                 QString("Harbinvale Zel is designed to assist you in managing reciprocal website links from your initial offering "
                         "to the testing of each implemented link.  We expect you to follow proper Internet etiquette in its use."));
        const QPoint mainCentre = main.frameGeometry().center();
        const QPoint aboutCentre = about.frameGeometry().center();
        // Centres are whole pixels: a width from 500 to 1299 has its centre at 899, not 899.5, so
        // a difference of one is allowed.
        QVERIFY(qAbs(mainCentre.x() - aboutCentre.x()) <= 1 && qAbs(mainCentre.y() - aboutCentre.y()) <= 1);

        // with none of the known programs on the PATH, the message and nothing started
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/nonexistent");
        MsgBoxScript::answer(vbOK);
        QTest::mouseClick(about.findChild<QPushButton*>("cmdSysInfo"), Qt::LeftButton);
        // Restored before the checks, since a failing check leaves the function early.
        qputenv("PATH", path);
        QCOMPARE(MsgBoxScript::count(), 1);
        QCOMPARE(MsgBoxScript::last().prompt, QString("System Information Is Unavailable At This Time"));
        QCOMPARE(MsgBoxScript::last().buttons, int(vbOKOnly));
    }
};

int main(int argc, char* argv[])
{
    // Handled before QTest sees the arguments, because it would not know this one.
    if (argc > 1 && QByteArray(argv[1]) == "--end-program-child") {
        QApplication app(argc, argv);
        TestEnv env;   // a fresh, empty settings folder of its own
        LoadProgramSettings();
        printf("before-end\nsettings=%s\n", qPrintable(env.settingsFile()));
        // Output to a pipe is buffered, and a process that ends abruptly can lose it, so the lines
        // are pushed out before EndProgram.
        fflush(stdout);
        EndProgram();
        printf("still-running\n");
        return 3;
    }
    QApplication app(argc, argv);
    TestStartup t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_startup.moc"
