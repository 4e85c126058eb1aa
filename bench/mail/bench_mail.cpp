// A whole send run of 500 queued links through the real mail run (merge, SMTP, write-back,
// results log), against Python's smtplib sending the same messages, one connection per
// message, to the same counting sink in the same run. Prints both rates, their ratio and the
// run's CPU time per message; and the run's rate with no results log box, which shows what
// the log's own cost is, and the cost of the durable write-back of one link alone.
// Usage: [HV_BENCH_ONLY=standin,unlogged,shown,python] [HV_BENCH_EVENTS=1] bench_mail
// HV_BENCH_ONLY runs only the runs it names (to profile one); the others then print as 0.
// HV_BENCH_EVENTS counts the events each window run delivers, per message, by kind and receiver,
// and the time spent handling each kind.
#include "MainWindowStandIn.h"
#include "../mainwindow/BenchWindow.h"
#include "mainwindow/frmMain.h"
#include "core/clsDAO.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "core/modHarbinvale.h"
#include "mail/clsMail.h"
#include "platform/jet/Jet.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMap>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
constexpr int kMessages = 500;
constexpr int kRounds = 3;

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void queueLinks(quint16 port)
{
    gDB->Execute(QStringLiteral("DELETE FROM tblLinkList"));
    // The site's row stays from one run to the next: the main window keeps it open.
    if (gDB->OpenRecordset(QStringLiteral("SELECT Count(*) FROM tblSites WHERE SiteID='Bench'"))->Fields(0).Value().toInt() == 0)
        gDB->Execute(QStringLiteral("INSERT INTO tblSites (SiteID, SiteName, Email, Sender, HostName, MailPort, EMessage3) "
                                    "SELECT 'Bench', 'Bench Pages', 'desk@bench.example', 'Link Desk', '127.0.0.1', %1, "
                                    "Max(MessageID) FROM tblMailMessages")
                         .arg(port));
    for (int i = 0; i < kMessages; ++i)
        gDB->Execute(QStringLiteral("INSERT INTO tblLinkList (SiteName, Title, Email, Message, EmailQueue) "
                                    "VALUES ('Bench', 'Partner %1', 'partner%2@partner.example', 3, 1)")
                         .arg(i, 6, 10, QLatin1Char('0'))
                         .arg(i));
}

// Counts every event the application delivers, by kind and by the receiver's class and name.
class EventCounter : public QObject
{
public:
    QMap<QString, int> counts;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        QString where = QString::fromLatin1(o->metaObject()->className());
        for (QObject* p = o; p; p = p->parent())
            if (!p->objectName().isEmpty() && !p->objectName().startsWith(QLatin1String("qt_"))) {
                where += QLatin1Char(' ') + o->objectName() + QLatin1Char(' ') + p->objectName();
                break;
            }
        ++counts[QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(e->type())) + QLatin1Char(' ') + where];
        return false;
    }
    void print(const char* run)
    {
        std::printf("events per message, %s:\n", run);
        std::vector<std::pair<int, QString>> rows;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            rows.emplace_back(it.value(), it.key());
        std::sort(rows.rbegin(), rows.rend());
        for (const auto& [n, key] : rows)
            if (n >= kMessages / 10)
                std::printf("  %7.2f  %s\n", double(n) / kMessages, qPrintable(key));
        counts.clear();
    }
};
}

// With HV_BENCH_EVENTS, also the time the program spends handling each kind of event, counted at
// the outermost delivery only (a window's repaint includes the paints of its widgets).
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool timing = false;
    QMap<QString, qint64> nanoseconds;
    QMap<QString, int> deliveries;
    bool notify(QObject* o, QEvent* e) override
    {
        if (!timing || m_depth > 0)
            return QApplication::notify(o, e);
        ++m_depth;
        // Named before the delivery, which may delete the receiver or the event.
        const QString key = QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(e->type())) + QLatin1Char(' ')
            + QString::fromLatin1(o->metaObject()->className());
        QElapsedTimer clock;
        clock.start();
        const bool handled = QApplication::notify(o, e);
        nanoseconds[key] += clock.nsecsElapsed();
        ++deliveries[key];
        --m_depth;
        return handled;
    }
    void print(const char* run)
    {
        std::printf("time handling events per message, %s (ms; deliveries per message; us each):\n", run);
        std::vector<std::pair<qint64, QString>> rows;
        for (auto it = nanoseconds.cbegin(); it != nanoseconds.cend(); ++it)
            rows.emplace_back(it.value(), it.key());
        std::sort(rows.rbegin(), rows.rend());
        for (const auto& [ns, key] : rows)
            if (ns >= 1000000)
                std::printf("  %7.4f  %6.2f  %7.1f  %s\n", ns / 1e6 / kMessages, double(deliveries[key]) / kMessages,
                            ns / 1e3 / deliveries[key], qPrintable(key));
        nanoseconds.clear();
        deliveries.clear();
    }

private:
    int m_depth = 0;
};

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home, config;
    qputenv("HARBINVALE_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    TimedApplication app(argc, argv);
    SetAppTitle(QStringLiteral("Harbinvale Zel"));
    MsgBoxScript::begin();

    QProcess sink;
    sink.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(HV_BENCH_DIR "/sink.py")});
    if (!sink.waitForReadyRead(10000)) {
        std::fprintf(stderr, "sink did not start\n");
        return 1;
    }
    const quint16 port = quint16(sink.readLine().trimmed().toUInt());

    QDir(home.path()).mkpath(QStringLiteral("Data"));
    const QString path = home.path() + QStringLiteral("/Data/Harbdat.mdb");
    QFile::copy(QStringLiteral(HV_PROGRAM_DIR "/Data/Harbdat.mdb"), path);
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    gDataPath = home.path() + QStringLiteral("/Data/");
    clsDAO dao;
    UpdateDatabaseSchema(dao);
    gClearResultsLog = QStringLiteral("Yes");
    gPlaySoundComplete = QStringLiteral("No");
    gIncludeAd = QStringLiteral("No");
    gSortColumn = 2;
    gDB->Execute(QStringLiteral("INSERT INTO tblMailMessages (Type, Template, Subject, Body) VALUES (3, 'Bench', "
                                "'Links for <<RecipSiteTitle>>', 'Dear Webmaster of <<RecipSiteTitle>>,\r\n\r\n"
                                "Shall we exchange links?\r\n\r\nRegards')"));

    // The real main window, shown (offscreen when there is no display), with the run's site
    // selected: its grid follows the run and its results log is the run's.
    queueLinks(port);
    PrepareBenchSettings(QStringLiteral("Bench"));
    frmMain* window = frmMain::load();
    window->show();
    QCoreApplication::processEvents();
    auto* windowLog = window->findChild<QPlainTextEdit*>(QStringLiteral("txtResults"));

    QPlainTextEdit log;
    MainWindowStandIn follower;
    const QStringList only = qEnvironmentVariable("HV_BENCH_ONLY").split(QLatin1Char(','), Qt::SkipEmptyParts);
    const auto wanted = [&](const char* run) { return only.isEmpty() || only.contains(QLatin1String(run)); };
    const bool countEvents = qEnvironmentVariableIsSet("HV_BENCH_EVENTS");
    EventCounter counter;
    std::vector<double> ours, unlogged, peers, cpu, shown, shownCpu;
    const auto sendRun = [&](QPlainTextEdit* box) {
        queueLinks(port);
        QElapsedTimer clock;
        clock.start();
        {
            clsMail mail;
            if (box)
                mail.setStatusLog(box);
            mail.setParent(&follower);
            mail.SendMail(false);
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        const int left = gDB->OpenRecordset(QStringLiteral("SELECT Count(*) FROM tblLinkList WHERE EmailQueue=1"))
                             ->Fields(0).Value().toInt();
        if (left != 0) {
            std::fprintf(stderr, "%d messages were not sent\n", left);
            std::exit(1);
        }
        return seconds;
    };
    for (int round = 0; round < kRounds; ++round) {
        // Hidden while the other runs replace the links its view holds; shown again over a view
        // opened afresh before its own run.
        window->hide();
        QCoreApplication::processEvents();
        if (wanted("standin")) {
            if (countEvents && round == 0) {
                app.installEventFilter(&counter);
                app.timing = true;
            }
            const double cpuBefore = cpuSeconds();
            ours.push_back(sendRun(&log));
            cpu.push_back(cpuSeconds() - cpuBefore);
            if (countEvents && round == 0) {
                app.removeEventFilter(&counter);
                counter.print("stand-in window");
                app.timing = false;
                app.print("stand-in window");
            }
        }
        if (wanted("unlogged"))
            unlogged.push_back(sendRun(nullptr));

        if (wanted("shown")) {
            queueLinks(port);
            window->SelectSite(QStringLiteral("Bench"));
            window->show();
            QCoreApplication::processEvents();
            window->EnterBusyState(false);
            if (countEvents && round == 0) {
                app.installEventFilter(&counter);
                app.timing = true;
            }
            const double shownCpuBefore = cpuSeconds();
            QElapsedTimer shownClock;
            shownClock.start();
            {
                clsMail mail;
                mail.setStatusLog(windowLog);
                mail.setParent(window);
                mail.SendMail(false);
            }
            shown.push_back(shownClock.nsecsElapsed() / 1e9);
            shownCpu.push_back(cpuSeconds() - shownCpuBefore);
            if (countEvents && round == 0) {
                app.removeEventFilter(&counter);
                counter.print("main window shown");
                app.timing = false;
                app.print("main window shown");
            }
            window->LeaveBusyState();
            QCoreApplication::processEvents();
        }

        if (!wanted("python"))
            continue;
        QProcess peer;
        peer.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(HV_BENCH_DIR "/smtplib_peer.py"),
                                                        QString::number(port), QString::number(kMessages)});
        if (!peer.waitForFinished(300000) || peer.exitCode() != 0) {
            std::fprintf(stderr, "smtplib peer failed: %s\n", peer.readAllStandardError().constData());
            return 1;
        }
        peers.push_back(peer.readAllStandardOutput().trimmed().toDouble());
    }
    sink.kill();
    sink.waitForFinished();

    // The write-back the run does after each message, alone: one committed update per link.
    window->hide();
    QCoreApplication::processEvents();
    queueLinks(port);
    QElapsedTimer clock;
    clock.start();
    {
        RecordsetPtr queue = gDB->OpenRecordset(QStringLiteral("tblLinkList"), dbOpenDynaset);
        for (; !queue->Eof(); queue->MoveNext()) {
            queue->Edit();
            queue->setValue(QStringLiteral("EmailQueue"), 0);
            queue->Update();
        }
    }
    const double writeBack = clock.nsecsElapsed() / 1e6 / kMessages;
    gEnding = true;
    window->close();
    CloseSharedDatabase();

    const auto best = [](std::vector<double> v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); };
    const auto rate = [&](const std::vector<double>& v) { return v.empty() ? 0.0 : kMessages / best(v); };
    const double ourRate = rate(ours), peerRate = rate(peers);
    std::printf("mail run, %d messages (best of %d)       %8.1f messages/s\n", kMessages, kRounds, ourRate);
    std::printf("smtplib, one connection per message    %8.1f messages/s\n", peerRate);
    std::printf("ratio mail run / smtplib               %8.2f (goal >= 0.80)\n", ourRate / peerRate);
    std::printf("mail run with no results log box       %8.1f messages/s (ratio %.2f)\n",
                rate(unlogged), rate(unlogged) / peerRate);
    std::printf("durable write-back of one link         %8.2f ms (smtplib's whole message: %.2f ms)\n", writeBack,
                1000.0 / peerRate);
    std::printf("CPU time of the run per message        %8.2f ms\n", best(cpu) * 1000.0 / kMessages);
    std::printf("mail run, main window shown            %8.1f messages/s (ratio %.2f, goal >= 1.0)\n",
                rate(shown), rate(shown) / peerRate);
    std::printf("CPU time per message, window shown     %8.2f ms\n", best(shownCpu) * 1000.0 / kMessages);
    return 0;
}
