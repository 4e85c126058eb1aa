// The main window over a site of 100,000 links: selecting the site until the grid shows its
// first rows, against the bare keyset open of the same view in the same run; and the runs'
// HighLightLink over 10,000 links of that view.
#include "BenchSeed.h"
#include "BenchWindow.h"
#include "mainwindow/frmMain.h"

#include "core/globals.h"
#include "core/modHarbinvale.h"
#include "platform/jet/Database.h"
#include "platform/shell/SettingsStore.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// The grid's first screen read and painted.
void showFirstScreen(QTableView* grid)
{
    readFirstScreen(grid);
    QCoreApplication::processEvents();
}
}

int main(int argc, char* argv[])
{
    BenchHome home;
    QApplication app(argc, argv);
    const int links = 100000;
    SeedBigSite(home.installDatabase(), links, 10);

    PrepareBenchSettings(QStringLiteral("Small"));
    frmMain* w = frmMain::load();
    auto* grid = w->findChild<QTableView*>(QStringLiteral("gridLinkList"));

    const int rounds = 5;
    double bare = 0, select = 0;
    QElapsedTimer t;
    for (int i = 0; i < rounds; ++i) {
        t.start();
        QueryDefPtr q = gDB->QueryDefs(QStringLiteral("qryLinkList"));
        q->setParameter(QStringLiteral("Site"), QStringLiteral("Big"));
        q->setParameter(QStringLiteral("StatusLow"), -1);
        q->setParameter(QStringLiteral("StatusHigh"), 99);
        RecordsetPtr view = q->OpenRecordset(dbOpenDynaset);
        bare += t.nsecsElapsed() / 1e6;
        view->Close();

        w->SelectSite(QStringLiteral("Small"));
        t.start();
        w->SelectSite(QStringLiteral("Big"));
        showFirstScreen(grid);
        select += t.nsecsElapsed() / 1e6;
    }
    bare /= rounds;
    select /= rounds;
    std::printf("bare keyset open of the view (100,000 links)  %8.1f ms\n", bare);
    std::printf("SelectSite until the first rows are shown     %8.1f ms  (%.2fx)\n", select, select / bare);

    // The runs call HighLightLink before every link, on the site already selected, in the grid's
    // order; the same links in an order unrelated to the grid's show the cost of a jump.
    QVector<qint32> inOrder, scattered;
    {
        RecordsetPtr rs = w->LinkList()->Clone();
        rs->MoveFirst();
        for (int i = 0; i < 10000 && !rs->Eof(); ++i, rs->MoveNext())
            inOrder << rs->Value(QStringLiteral("ID")).toInt();
        RecordsetPtr byTitle = gDB->OpenRecordset(QStringLiteral("SELECT ID FROM tblLinkList WHERE SiteName = 'Big' ORDER BY Title"));
        for (int i = 0; i < 10000 && !byTitle->Eof(); ++i, byTitle->MoveNext())
            scattered << byTitle->Value(QStringLiteral("ID")).toInt();
    }
    // Inside the busy state of a test or send run, as the runs call it.
    w->EnterBusyState(true);
    const auto highlight = [&](const QVector<qint32>& ids, const char* order) {
        t.start();
        for (qint32 id : ids)
            w->HighLightLink(QStringLiteral("Big"), id);
        const double total = t.nsecsElapsed() / 1e6;
        std::printf("HighLightLink over %lld links, %-12s %8.1f ms  (%.3f ms per call)\n", qlonglong(ids.size()), order,
                    total, total / ids.size());
    };
    highlight(inOrder, "grid order");
    highlight(scattered, "scattered");
    // For reference: jumps as a run meets them, events handled after each, so the grid is painted
    // (and reads the rows it shows) between calls; from a fresh selection of the site, so that no
    // row is read yet, and over links the calls above did not visit.
    {
        w->SelectSite(QStringLiteral("Small"));
        w->SelectSite(QStringLiteral("Big"));
        QCoreApplication::processEvents();
        QVector<qint32> some;
        {
            RecordsetPtr byHomePage = gDB->OpenRecordset(QStringLiteral("SELECT ID FROM tblLinkList WHERE SiteName = 'Big' ORDER BY HomePage DESC"));
            for (int i = 0; i < 1000 && !byHomePage->Eof(); ++i, byHomePage->MoveNext())
                some << byHomePage->Value(QStringLiteral("ID")).toInt();
        }
        t.start();
        for (qint32 id : some) {
            w->HighLightLink(QStringLiteral("Big"), id);
            QCoreApplication::processEvents();
        }
        const double total = t.nsecsElapsed() / 1e6;
        std::printf("for reference: %lld scattered, each painted  %8.1f ms  (%.3f ms per call)\n", qlonglong(some.size()),
                    total, total / some.size());
    }
    std::printf("last highlighted row %d, rows selected %lld\n", grid->currentIndex().row(),
                qlonglong(w->SelectedRows().size()));
    w->LeaveBusyState();
    gEnding = true;
    w->close();
    return 0;
}
