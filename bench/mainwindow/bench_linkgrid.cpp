// The link grid over one site with 100,000 links: opening the view, binding the grid, the
// first screen, a jump to the end, and a sort by title.
#include "BenchSeed.h"
#include "mainwindow/LinkGridModel.h"
#include "platform/jet/Database.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// Prints the time since the timer last started and restarts it after printing, so each figure
// covers only the work since the previous report.
void report(const char* what, QElapsedTimer& t)
{
    std::printf("%-42s %8.1f ms\n", what, t.nsecsElapsed() / 1e6);
    t.restart();
}

// Fetches text and decoration for up to 30 rows from `first`, stopping at the model's last row;
// nothing is painted.
void readScreen(const LinkGridModel& m, int first)
{
    for (int r = first; r < first + 30 && r < m.rowCount(); ++r)
        for (int c = 0; c < LinkGridModel::ColumnCount; ++c) {
            m.index(r, c).data();
            m.index(r, c).data(Qt::DecorationRole);
        }
}
}

int main(int argc, char* argv[])
{
    // Must be set before the QApplication below, which picks its platform plugin on construction.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int links = 100000;
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/Harbdat.mdb");
    QFile::copy(QStringLiteral(HV_PROGRAM_DIR "/Data/Harbdat.mdb"), path);
    // QFile::copy carries over the source's permissions, so a read-only original would otherwise
    // block the seeding.
    QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    SeedBigSite(path, links);

    DatabasePtr db = OpenDatabase(path);
    QElapsedTimer t;
    t.start();
    QueryDefPtr q = db->QueryDefs(QStringLiteral("qryLinkList"));
    q->setParameter(QStringLiteral("Site"), QStringLiteral("Big"));
    // Seeded statuses run from 0 to 3, so these bounds keep every link.
    q->setParameter(QStringLiteral("StatusLow"), -1);
    q->setParameter(QStringLiteral("StatusHigh"), 99);
    RecordsetPtr view = q->OpenRecordset(dbOpenDynaset);
    view->MoveLast();
    view->MoveFirst();
    report("open the view of 100,000 links", t);

    LinkGridModel model;
    model.ReBind(view);
    report("re-bind the grid", t);
    readScreen(model, 0);
    report("first screen (30 rows, 21 columns)", t);
    // Starts at row 99970, so the 30 rows end exactly on the last one, 99999.
    readScreen(model, links - 30);
    report("jump to the last screen", t);
    readScreen(model, links / 2);
    report("jump to the middle", t);

    RecordsetPtr clone = view->Clone();
    // As in DAO, a sort shows only in a recordset opened from this one, hence the second open.
    // Seeded titles are scattered (the second link is Partner 007919), so ID order doesn't help.
    clone->setSort(QStringLiteral("Title Asc"));
    RecordsetPtr sorted = clone->OpenRecordset(dbOpenDynaset);
    sorted->MoveLast();
    sorted->MoveFirst();
    model.ReBind(sorted);
    readScreen(model, 0);
    report("sort by title, re-bind, first screen", t);
    std::printf("rows read from the views: %d of %d\n", model.rowsRead(), links);
    return 0;
}
