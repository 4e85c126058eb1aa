// Start-up on database files that cannot serve: each start runs the real program's Main in a child
// process (the program ends there), which reports every error window it met on its output.
#include "TestEnv.h"
#include "ModalAnswers.h"
#include "core/globals.h"
#include "core/modHarbinvale.h"
#include "mainwindow/Registration.h"
#include "platform/shell/SettingsStore.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <sqlite3.h>

namespace {

// What a damaged start finds in the data folder.
void writeDataFile(const TestEnv& env, const QByteArray& kind)
{
    const QString path = env.dataDir() + "/Harbdat.mdb";
    if (kind == "deep query") {
        // A sound file whose stored category query (which start-up runs) nests far deeper than
        // any real query.
        QVERIFY(env.installShippedDatabases());
        const QString deep = "PARAMETERS [Site] Text; SELECT tblCategory.ID, tblCategory.Category FROM tblCategory WHERE "
                             + QString(20000, '(') + "1=1" + QString(20000, ')');
        sqlite3* db = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "UPDATE MSysQueries SET SQL = ?1 WHERE Name = 'qryCategories'", -1, &st, nullptr), SQLITE_OK);
        const QByteArray utf8 = deep.toUtf8();
        sqlite3_bind_text(st, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        QCOMPARE(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        sqlite3_close(db);
        return;
    }
    if (kind == "truncated") {
        // The shipped file cut after its first pages: the header reads, the tables do not.
        QVERIFY(env.installShippedDatabases());
        QVERIFY(QFile::resize(path, 8192));
        return;
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (kind == "random bytes") {
        QByteArray noise(64 * 1024, Qt::Uninitialized);
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 251);
        f.write(noise);
    }
}

int childStart(const QByteArray& kind)
{
    TestEnv env;
    writeDataFile(env, kind);
    SaveSetting("Harbinvale", "General", "ShowTips", "No");
    SaveSetting("Harbinvale", "General", "AutoBackup", "No");
    SaveSetting("Harbinvale", "General", "LastEntry", "1/1/2024 10:00:00 AM");
    MsgBoxScript::begin();
    RegisterWindows();
    ModalWatcher errors([](QWidget* m) {
        QString details;
        if (const auto* t = m->findChild<QTextEdit*>("txtDetails"))
            details = t->toPlainText();
        else if (const auto* p = m->findChild<QPlainTextEdit*>("txtDetails"))
            details = p->toPlainText();
        // The splash stays on top of everything: under it the window could not be read.
        const QWidget* splash = Forms::find(QStringLiteral("frmSplash"));
        printf("error-window-under-splash: %d\n", splash && splash->isVisible() ? 1 : 0);
        printf("error-window: %s\n", qPrintable(details.simplified()));
        fflush(stdout);
        if (auto* ok = m->findChild<QPushButton*>("errorButton_0"))
            ok->click();
    });
    printf("data=%s\n", qPrintable(env.dataDir() + "/Harbdat.mdb"));
    fflush(stdout);
    Main();
    printf("returned forms=%d ending=%d\n", Forms::count(), gEnding ? 1 : 0);
    fflush(stdout);
    UnloadAllForms(false);
    return 0;
}

} // namespace

class TestStartupFiles : public QObject
{
    Q_OBJECT

private slots:
    void damagedFileStartsCleanly_data()
    {
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<int>("errorWindows");
        QTest::addColumn<QString>("mentions");   // in the error window; %1 the data file
        QTest::addColumn<bool>("ends");          // the program ends at start-up
        QTest::newRow("random bytes") << QByteArray("random bytes") << 1 << "Unrecognized database format '%1'." << true;
        QTest::newRow("0 bytes") << QByteArray("empty") << 1 << "Unrecognized database format '%1'." << true;
        QTest::newRow("truncated") << QByteArray("truncated") << 1 << "%1" << true;
        QTest::newRow("stored query nested too deep") << QByteArray("deep query") << 1 << "Query is too complex.%1" << false;
    }
    void damagedFileStartsCleanly()
    {
        QFETCH(QByteArray, kind);
        QFETCH(int, errorWindows);
        QFETCH(QString, mentions);
        QFETCH(bool, ends);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--start-child", QString::fromLatin1(kind)});
        QVERIFY(child.waitForFinished(60000));
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit, qPrintable(out + child.readAllStandardError()));
        QCOMPARE(child.exitCode(), 0);
        const QString data = out.section("data=", 1).section('\n', 0, 0);
        QVERIFY(!data.isEmpty());
        QStringList shown;
        for (const QString& line : out.split('\n'))
            if (line.startsWith("error-window: "))
                shown << line.mid(14);
        QCOMPARE(shown.size(), errorWindows);
        QVERIFY2(out.contains("error-window-under-splash: 0") && !out.contains("error-window-under-splash: 1"), qPrintable(out));
        QVERIFY2(shown.first().contains(mentions.arg(kind == "deep query" ? QString() : data)), qPrintable(shown.first()));
        if (ends)
            QVERIFY2(!out.contains("returned") || out.contains("returned forms=0 ending=1"), qPrintable(out));
        else
            QVERIFY2(out.contains("returned forms=") && !out.contains("forms=0") && out.contains("ending=0"), qPrintable(out));
    }
};

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc > 2 && QByteArray(argv[1]) == "--start-child")
        return childStart(argv[2]);
    TestStartupFiles t;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&t, argc, argv);
}
#include "tst_startupfiles.moc"
