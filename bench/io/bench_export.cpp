// The links-page export of a site of 10,000 links, all links and every status, through the real
// export with its dialogs answered; beside it in the same run, the bare cost: the same rows read
// through the same view and the same page written, without stamps; and, for reference, the
// stamps written as they were before, one commit per link.
#include "../common/IoDrive.h"
#include "../mainwindow/BenchSeed.h"

#include "core/clsDAO.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "io/modIO.h"
#include "platform/jet/Database.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {
const int kLinks = 10000;
const int kRounds = 3;

RecordsetPtr openView()
{
    QueryDefPtr q = gDB->QueryDefs(QStringLiteral("qryLinkListView"));
    q->setParameter(QStringLiteral("Site"), QStringLiteral("Big"));
    q->setParameter(QStringLiteral("IncludeAll"), true);
    return q->OpenRecordset(dbOpenDynaset);
}

// The same rows read and a page of the same shape written, no stamp.
void bareExport(const QString& page)
{
    RecordsetPtr rs = openView();
    QFile f(page);
    f.open(QIODevice::WriteOnly);
    f.write(BuildTOC(rs).toLatin1());
    QString category;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
        const QString c = rs->Value(QStringLiteral("LinkCategory")).toString();
        QString block;
        if (c != category) {
            category = c;
            block += QStringLiteral("    <tr>      <td colspan=\"2\"><font face=\"Arial\" size=\"3\"><b><a name=\"") + c.toHtmlEscaped()
                   + QStringLiteral("\">") + c.toHtmlEscaped() + QStringLiteral("</a></b></font></td>      </tr>\r\n\r\n");
        }
        block += QStringLiteral("    <tr>\r\n      <td><font face=\"Arial\" size=\"2\">&nbsp;</font></td>\r\n"
                                "      <td><font face=\"Arial\" size=\"2\"><a href=\"")
               + rs->Value(QStringLiteral("HomePage")).toString().toHtmlEscaped() + QStringLiteral("\">")
               + rs->Value(QStringLiteral("Title")).toString().toHtmlEscaped() + QStringLiteral("</a><br>\r\n        ")
               + rs->Value(QStringLiteral("Description")).toString().toHtmlEscaped()
               + QStringLiteral("</font></td>\r\n    </tr>\r\n\r\n");
        (void)rs->Value(QStringLiteral("Status"));
        f.write(block.toLatin1());
    }
    rs->Close();
}

// Stamps written one commit per link, as the export did before it used one transaction.
void stampsOneByOne()
{
    RecordsetPtr rs = openView();
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) {
        rs->Edit();
        rs->setValue(QStringLiteral("Exported"), ExportStamp());
        rs->Update();
    }
    rs->Close();
}
}

int main(int argc, char* argv[])
{
    BenchHome bench;
    QApplication app(argc, argv);
    const QString path = bench.installDatabase();
    SeedBigSite(path, kLinks);
    SetAppTitle(QStringLiteral("Harbinvale Zel"));
    gDataPath = bench.home.path() + QStringLiteral("/Data/");
    clsDAO dao;
    UpdateDatabaseSchema(dao);

    const QString page = bench.home.path() + QStringLiteral("/MyLinks.htm");
    const QString barePage = bench.home.path() + QStringLiteral("/Bare.htm");
    double exportMs = 0, bareMs = 0, oneByOneMs = 0;
    QElapsedTimer t;
    for (int i = 0; i < kRounds; ++i) {
        QFile::remove(page);
        MsgBoxScript::begin();
        MsgBoxScript::answer(vbNo);   // no preview
        AnswerExportDialogs(page);
        t.start();
        ExportLinks(QStringLiteral("Big"));
        exportMs += t.nsecsElapsed() / 1e6;
        MsgBoxScript::end();

        t.start();
        bareExport(barePage);
        bareMs += t.nsecsElapsed() / 1e6;

        t.start();
        stampsOneByOne();
        oneByOneMs += t.nsecsElapsed() / 1e6;
    }
    exportMs /= kRounds;
    bareMs /= kRounds;
    oneByOneMs /= kRounds;
    std::printf("export of 10,000 links (dialogs answered, one transaction of stamps)  %8.1f ms\n", exportMs);
    std::printf("bare: same rows read, same page written, no stamps                    %8.1f ms\n", bareMs);
    std::printf("ratio export / bare (goal <= 3.0)                                     %8.2f\n", exportMs / bareMs);
    std::printf("for reference: the stamps alone, one commit per link                  %8.1f ms\n", oneByOneMs);
    std::printf("page size %lld bytes, bare page %lld bytes\n", QFileInfo(page).size(), QFileInfo(barePage).size());
    CloseSharedDatabase();
    return 0;
}
