// The results log as a run writes it: one line at a time into a shown box that looks like the
// main window's, each line yielding to events. Prints the mean cost of the 500 lines after line 100
// and after line 10,000 (processor time), their ratio, and how often the box was painted.
#include "core/clsStatusLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(o, e);
    }
};

// CPU time of the process: the machine may be shared, and waiting for a core is not the log's cost.
double cpuMicroseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// Writes lines until the log holds `upTo` of them; returns the mean cost of the last `timed`.
double writeLines(clsStatusLog& log, int& written, int upTo, int timed)
{
    double start = 0;
    for (; written < upTo; ++written) {
        if (written == upTo - timed)
            start = cpuMicroseconds();
        if (written % 3 == 0)
            log.LogItem(QStringLiteral("Testing link %1: http://partner%1.example/links/index.html").arg(written));
        else
            log.LogItem(QStringLiteral("Found reciprocal link to http://www.example.com/ (line %1)").arg(written), 2, false);
    }
    return (cpuMicroseconds() - start) / timed;
}

struct Round
{
    double early = 0, late = 0, seconds = 0;
    int paints = 0, lines = 0;
};

Round round()
{
    QPlainTextEdit box;
    box.setReadOnly(true);
    box.setLineWrapMode(QPlainTextEdit::NoWrap);
    box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box.setFont(QFont(QStringLiteral("Liberation Mono"), 8));
    box.resize(640, 120);
    box.show();
    PaintCounter counter;
    box.viewport()->installEventFilter(&counter);
    QCoreApplication::processEvents();

    clsStatusLog log;
    log.setStatusLog(&box);
    const int timed = 500;
    int written = 0;
    Round r;
    QElapsedTimer all;
    all.start();
    writeLines(log, written, 100, 1);
    r.early = writeLines(log, written, 100 + timed, timed);
    writeLines(log, written, 10000, 1);
    r.late = writeLines(log, written, 10000 + timed, timed);
    r.seconds = all.nsecsElapsed() / 1e9;
    r.paints = counter.paints;
    r.lines = written;
    return r;
}
}

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Five logs from empty; the middle figure of each, so that one busy moment does not decide.
    std::vector<Round> rounds;
    for (int i = 0; i < 5; ++i)
        rounds.push_back(round());
    const auto middle = [&](auto field) {
        std::vector<double> v;
        for (const Round& r : rounds)
            v.push_back(field(r));
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double early = middle([](const Round& r) { return r.early; });
    const double late = middle([](const Round& r) { return r.late; });
    const Round& last = rounds.back();

    std::printf("results log line at line 100       %8.1f us\n", early);
    std::printf("results log line at line 10,000    %8.1f us\n", late);
    std::printf("ratio line 10,000 / line 100       %8.2f\n", late / early);
    std::printf("paints of the box                  %8d for %d lines in %.2f s\n", last.paints, last.lines, last.seconds);
    return 0;
}
