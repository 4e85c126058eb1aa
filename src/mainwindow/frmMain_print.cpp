// Printing and saving: the results log (or any text box) printed or appended to a file, and the
// site report with its printing helpers.
#include "mainwindow/frmMain.h"

#include "core/clsDAO.h"
#include "core/clsStatusLog.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/jet/Database.h"
#include "platform/shell/ProgramFolder.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QDate>
#include <QFile>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <cmath>

// One document on the printer, with a current position in twips from the top left corner of the
// printable area. Printing a text puts its top left corner at the position and moves the position
// to the start of the next line; a text that no longer fits goes on a new sheet.
struct frmMain::PrintJob
{
    // The job borrows the printer and never deletes it; the painter is the job's own and ends its
    // painting when the job is destroyed.
    QPrinter* printer;
    QPainter painter;
    QFont font;
    double x = 0;
    double y = 0;

    // A null printer or a painter that cannot begin throws, so no half-made job exists: the
    // caller's pointer stays empty, and PrintTextbox tests for that. The font is set here so that
    // every later measurement has one to work with.
    explicit PrintJob(QPrinter* p) : printer(p)
    {
        if (!printer || !painter.begin(printer))
            throw RuntimeError(482, QStringLiteral("Printer error"), QStringLiteral("Printer"));
        setFont(QStringLiteral("Arial"), 10);
    }
    // There are 1440 twips to the inch. At 600 dots per inch, 1008 twips become 1008 * 600 / 1440
    // = 420 dots; twips() is the reverse.
    double dots(double twips) const { return twips * printer->resolution() / 1440.0; }
    double twips(double dots) const { return dots * 1440.0 / printer->resolution(); }
    // The family change builds a whole new font, so bold and italic are read from the old one
    // first and carried over.
    void setFont(const QString& family, double size)
    {
        const bool bold = font.bold();
        const bool italic = font.italic();
        font = LayoutFont(family, size, bold);
        font.setItalic(italic);
        painter.setFont(font);
    }
    void setSize(double size)
    {
        font.setPointSizeF(size);
        painter.setFont(font);
    }
    void setBold(bool on)
    {
        font.setBold(on);
        painter.setFont(font);
    }
    void setItalic(bool on)
    {
        font.setItalic(on);
        painter.setFont(font);
    }
    // Measured against the printer rather than the screen, so the results are in printer dots and
    // twips() can convert them.
    QFontMetricsF metrics() const { return QFontMetricsF(font, printer); }
    double lineHeight() const { return twips(metrics().height()); }
    double textWidth(const QString& s) const { return twips(metrics().horizontalAdvance(s)); }
    double thirdOfLine() const { return twips(metrics().boundingRect(QStringLiteral("X")).height()) / 3.0; }
    double pageHeight() const { return twips(printer->pageLayout().paintRectPixels(printer->resolution()).height()); }
    double pageWidth() const { return twips(printer->pageLayout().paintRectPixels(printer->resolution()).width()); }
    // Position returns to the corner, but the font carries on, because the same painter stays
    // active across sheets.
    void newPage()
    {
        printer->newPage();
        x = 0;
        y = 0;
    }
    // Starts a new sheet when the next line does not fit on this one.
    void makeRoom()
    {
        // A line that ends exactly at the bottom still fits: with a page of 14400 and a line of
        // 230, y = 14170 stays and y = 14171 breaks. The test for y > 0 keeps a line taller than
        // the sheet from throwing out an empty one first.
        if (y > 0 && y + lineHeight() > pageHeight())
            newPage();
    }
    // Pass false for mayBreak when several texts share one line or the place is fixed, as in table
    // cells and the footer; a break between them would tear the line apart.
    void print(const QString& text, bool mayBreak = true)
    {
        if (mayBreak)
            makeRoom();
        // The painter places text by its baseline, so the ascent is added to make y the top of the
        // line. An empty text draws nothing but still moves down, which is how blank lines are
        // made.
        if (!text.isEmpty())
            painter.drawText(QPointF(dots(x), dots(y) + metrics().ascent()), text);
        // The indent does not survive a print: whoever wants one sets x again before the next
        // text.
        x = 0;
        y += lineHeight();
    }
    // Leaves x and y alone. A pen of width 0 draws one dot wide at any resolution, and save and
    // restore keep that pen from affecting later text.
    void line(double fromX, double fromY, double toX, double toY)
    {
        painter.save();
        painter.setPen(QPen(Qt::black, 0));
        painter.drawLine(QPointF(dots(fromX), dots(fromY)), QPointF(dots(toX), dots(toY)));
        painter.restore();
    }
};

namespace {
CommonDialog* commonDialog()
{
    return frmResources::shared()->Dialogs;
}

// The text of a box wrapped at a width, as lines without their ends.
QStringList wrappedLines(const QString& text, qint16 width)
{
    QString source = text;
    QString wrapped = WrapText(source, width);
    QStringList lines;
    // Cuts at each line feed and drops a carriage return before it. "a\r\n\r\nb" gives "a", an
    // empty line and "b"; "a\r\n" gives just "a", with no empty line after it; an empty text gives
    // no lines at all.
    while (!wrapped.isEmpty()) {
        const int lf = wrapped.indexOf(QLatin1Char('\n'));
        QString line = lf < 0 ? wrapped : wrapped.left(lf);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines << line;
        wrapped = lf < 0 ? QString() : wrapped.mid(lf + 1);
    }
    return lines;
}
}

// ---- results log ------------------------------------------------------------------------------

void frmMain::PrintTextbox(const QString& sTitle, QPlainTextEdit* txtBox)
{
    Trap t(QStringLiteral("frmMain"), QStringLiteral("PrintTextbox"));
    // Owned here, so each early return below destroys the job, and the painter's destructor then
    // ends the document.
    std::unique_ptr<PrintJob> job;
    t.step(1, [&] {
        job = std::make_unique<PrintJob>(NewPrintDocument());
        job->setFont(QStringLiteral("Arial"), 12);
        // 1008 twips is 0.7 inch, used for both the left and the top margin.
        job->x = 1008;
        job->y = 1008;
    });
    if (t.left() || !job)
        return;
    t.step(2, [&] {
        job->setBold(true);
        job->print(sTitle);
        job->print(QString());
    });
    if (t.left())
        return;
    t.step(3, [&] {
        job->setBold(false);
        job->setSize(10);
    });
    if (t.left())
        return;
    QStringList lines;
    t.step(4, [&] { lines = wrappedLines(StatusLogText(txtBox), 110); });
    // The trap is asked before each line: if an error led to leaving, the remaining lines are
    // dropped; otherwise the next line is tried.
    for (const QString& line : lines) {
        if (t.left())
            return;
        t.step(5, [&] {
            job->x = 1008;
            job->print(line);
        });
    }
    if (t.left())
        return;
    // The document is finished only when the painter ends, so this has to come before
    // ReportPrintFile.
    t.step(6, [&] { job->painter.end(); });
    if (!t.left())
        ignoreErrors([&] { ReportPrintFile(); });
}

// Writes the log with the same wrapping as PrintTextbox, so the saved lines break where the
// printed ones do.
void frmMain::SaveTextbox(const QString& sTitle, QPlainTextEdit* txtBox)
{
    Q_UNUSED(sTitle);   // the file holds the log alone
    Trap t(QStringLiteral("frmMain"), QStringLiteral("SaveTextbox"));
    QString fileName;
    t.step(1, [&] {
        CommonDialog* dlg = commonDialog();
        // The dialog is shared through frmResources, so the settings this save relies on are made
        // here before it is shown.
        dlg->setCancelError(false);
        dlg->setDialogTitle(QStringLiteral("Save To"));
        dlg->setFilter(QStringLiteral("Log File (*.log)|*.log"));
        dlg->setFileName(QStringLiteral("Results.log"));
        dlg->setInitDir(AppPath());
        dlg->setFlags(CommonDialog::cdlOFNHideReadOnly | CommonDialog::cdlOFNPathMustExist | CommonDialog::cdlOFNNoReadOnlyReturn);
        dlg->ShowSave();
        fileName = dlg->FileName();
    });
    if (t.left() || fileName.isEmpty())
        return;
    QFile file(fileName);
    t.step(3, [&] {
        // Append keeps what the file already holds and puts this log after it; a file that does
        // not exist is created. Text mode is left out because the lines below bring their own
        // "\r\n".
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            throw RuntimeError(75, QStringLiteral("Path/File access error"), QStringLiteral("frmMain"));
    });
    if (!t.left()) {
        QStringList lines;
        t.step(4, [&] { lines = wrappedLines(StatusLogText(txtBox), 110); });
        for (const QString& line : lines) {
            // Leaves the loop rather than the method, so that the file is still closed below.
            if (t.left())
                break;
            t.step(5, [&] {
                if (file.write((line + QStringLiteral("\r\n")).toLocal8Bit()) < 0)
                    throw RuntimeError(61, QStringLiteral("Disk full"), QStringLiteral("frmMain"));
            });
        }
    }
    // Reached after a failed open too, where closing does nothing.
    file.close();
}

// ---- site report ------------------------------------------------------------------------------

void frmMain::PrintTitle(const QString& sTitle, double fontSize)
{
    // mPrint must already point at the running job; printSiteHeading sets it just before calling
    // here.
    PrintJob& p = *mPrint;
    // Each statement has its own guard, so a failure in one does not stop the rest, and the bold
    // and size are still put back at the end.
    ignoreErrors([&] { p.setSize(fontSize); });
    ignoreErrors([&] { p.y = 1080; });
    // Half the page width less half the title's width: on a page 11520 wide, a title of 2000
    // starts at 5760 - 1000 = 4760. The size must be set before this, since the width depends on
    // it.
    ignoreErrors([&] { p.x = std::round(p.pageWidth() / 2) - std::round(p.textWidth(sTitle) / 2); });
    ignoreErrors([&] { p.setBold(true); });
    ignoreErrors([&] { p.print(sTitle); });
    ignoreErrors([&] { p.print(QString()); });
    ignoreErrors([&] { p.print(QString()); });
    ignoreErrors([&] { p.setBold(false); });
    ignoreErrors([&] { p.setSize(10); });
}

// Sets x from the left edge of the printable area, not from the current x: 0.5 inch gives 720
// twips.
void frmMain::PrintIndent(double inches)
{
    ignoreErrors([&] { mPrint->x = std::round(inches * 1440); });
}

void frmMain::PrintLabel(const QString& sLabel)
{
    PrintJob& p = *mPrint;
    double y = 0;
    ignoreErrors([&] { p.setBold(true); });
    ignoreErrors([&] { y = std::round(p.y); });
    // Right-aligns the label so that it ends at 3600 twips, where printSiteFields starts the
    // values: a label 1400 wide starts at 2200. Bold is switched on first because it changes the
    // measured width.
    ignoreErrors([&] { p.x = 3600 - p.textWidth(sLabel); });
    ignoreErrors([&] { p.print(sLabel); });
    ignoreErrors([&] { p.y = y; });
    ignoreErrors([&] { p.setBold(false); });
}

void frmMain::PrintLinkHeader(const QString& sCaption)
{
    struct Column { const char* heading; double inches; double underline; };
    // The inches must match columnX in printLinkTable: 0.5, 2, 4.1 and 6.25 inches are 720, 2880,
    // 5904 and 9000 twips. Each underline stops short of the next column: the first ends at 720 +
    // 1944 = 2664, before 2880.
    static const Column columns[4] = {{"Title", 0.5, 1944}, {"Home Page URL", 2, 2880}, {"Link Page URL", 4.1, 2880}, {"Email", 6.25, 1800}};
    PrintJob& p = *mPrint;
    ignoreErrors([&] { p.setBold(true); });
    PrintIndent(0.5);
    ignoreErrors([&] { p.print(sCaption); });
    ignoreErrors([&] { p.print(QString()); });
    double y = 0;
    ignoreErrors([&] {
        // Any break has to happen before y is remembered, since the four headings share that y and
        // are printed without breaking.
        p.makeRoom();
        y = std::round(p.y);
    });
    for (int i = 0; i < 4; ++i) {
        PrintIndent(columns[i].inches);
        ignoreErrors([&] { p.print(QString::fromLatin1(columns[i].heading), false); });
        // Printing the heading set x to 0 and moved y to the next line, so the indent is set again
        // and the underline falls just beneath the heading.
        PrintIndent(columns[i].inches);
        ignoreErrors([&] { p.line(p.x, p.y, p.x + columns[i].underline, p.y); });
        // The first three headings go back up for their neighbour; after the last, y stays below
        // the line, ready for the rows.
        if (i < 3)
            ignoreErrors([&] { p.y = y; });
    }
    ignoreErrors([&] { p.setBold(false); });
    ignoreErrors([&] { p.y += p.thirdOfLine(); });
}

// Steps 2 and 3: the sites in name order, on the one asked for or on the first; null when there
// is nothing to report (a site that cannot be found is said so).
RecordsetPtr frmMain::openReportSites(Trap& t, const QString& sSite)
{
    RecordsetPtr sites;
    t.step(2, [&] {
        // Works on a clone, so sorting and moving leave the window's own place in mSites alone. In
        // DAO a sort takes effect only in a recordset opened from the sorted one, hence the second
        // open.
        RecordsetPtr clone = mSites->Clone();
        clone->setSort(QStringLiteral("SiteID"));
        sites = clone->OpenRecordset(dbOpenDynaset);
        clone->Close();
    });
    if (t.left() || !sites)
        return nullptr;
    bool found = false;
    t.step(3, [&] {
        if (!sSite.isEmpty()) {
            sites->FindFirst(QStringLiteral("SiteID = ") + QuoteCriteria(sSite));
            found = !sites->NoMatch();
        } else if (sites->RecordCount() > 0) {
            // With no site asked for and no sites at all, found stays false and the method returns
            // null without a message.
            sites->MoveFirst();
            found = true;
        }
    });
    if (t.left())
        return nullptr;
    if (!found) {
        if (!sSite.isEmpty())
            MsgBox(QStringLiteral("An error occurred.  Could not find site ") + sSite, vbExclamation | vbOKOnly, ProgramTitle());
        return nullptr;
    }
    return sites;
}

// Step 11: the current site's links, every status, in the order the report was asked for.
bool frmMain::openReportLinks(Trap& t, Recordset& sites, const QString& sLinkOrder, RecordsetPtr& links)
{
    // Turns the order's display text into the field to sort by. A text that is not listed here
    // leaves the links in the query's own order.
    static const QHash<QString, QString> orderFields = {{QStringLiteral("Title"), QStringLiteral("Title")},
                                                        {QStringLiteral("Home Page URL"), QStringLiteral("HomePage")},
                                                        {QStringLiteral("Link Page URL"), QStringLiteral("LinkPage")},
                                                        {QStringLiteral("Email"), QStringLiteral("Email")}};
    t.step(11, [&] {
        // The caller keeps one links pointer for the whole report, so the previous site's links
        // are closed before it is reused.
        if (links)
            links->Close();
        mLinkListQuery->setParameter(QStringLiteral("Site"), sites.Value(QStringLiteral("SiteID")).toString());
        mLinkListQuery->setParameter(QStringLiteral("StatusLow"), -1);
        mLinkListQuery->setParameter(QStringLiteral("StatusHigh"), 99);
        links = mLinkListQuery->OpenRecordset(dbOpenDynaset);
        if (orderFields.contains(sLinkOrder)) {
            RecordsetPtr clone = links->Clone();
            clone->setSort(orderFields.value(sLinkOrder));
            RecordsetPtr sorted = clone->OpenRecordset(dbOpenDynaset);
            clone->Close();
            // The unsorted recordset is closed only after the sorted one has opened, so links
            // never points at a closed one if the sort fails.
            links->Close();
            links = sorted;
        }
    });
    return !t.left();
}

// Steps 12 and 13: the site's page (the report's title on the first) and its name as heading.
bool frmMain::printSiteHeading(Trap& t, std::unique_ptr<PrintJob>& job, const QString& name)
{
    // Every site is a document of its own.
    t.step(12, [&] {
        // Into a file, all sites make one document, each on a page of its own: a document
        // per site would leave only the last in the file.
        if (job)
            job->newPage();
        else
            job = std::make_unique<PrintJob>(NewPrintDocument());
        // A borrowed pointer through which the printing helpers reach the job. SiteReport owns the
        // job and clears this whenever it lets the job go.
        mPrint = job.get();
        job->setFont(QStringLiteral("Arial"), job->font.pointSizeF());
        if (job->y > 14400)
            job->newPage();
        // A new job and a new page both start at y = 0, so the title heads every site's first
        // sheet, not just that of the first site.
        if (job->y == 0)
            PrintTitle(QStringLiteral("Site Report"), 14);
    });
    if (t.left())
        return false;
    t.step(13, [&] {
        job->setSize(12);
        job->setBold(true);
        job->setItalic(true);
        PrintIndent(1.5);
        job->print(name);
        // print has reset x, so the indent is set again for the rule, which runs 7200 twips (5
        // inches) under the name.
        PrintIndent(1.5);
        job->line(job->x, job->y, job->x + 7200, job->y);
        job->print(QString());
        job->setItalic(false);
        job->setBold(false);
        job->setSize(9);
    });
    return !t.left();
}

// Steps 14 and 15: the site's fields under their labels, the long ones wrapped, and a rule.
bool frmMain::printSiteFields(Trap& t, Recordset& sites)
{
    struct SiteField { const char* label; const char* field; bool wrapped; };
    static const SiteField fields[12] = {
        {"Site Title: ", "SiteName", false},        {"Site Description: ", "SiteDescription", false},
        {"Home Page URL: ", "HomePage", false},     {"Link Page URL: ", "LinkPage", false},
        {"Image File: ", "ImageFile", false},       {"Webmaster: ", "FullName", false},
        {"E-mail Address: ", "Email", false},       {"E-mail Sender: ", "Sender", false},
        {"E-mail Signature: ", "SignatureBlock", true}, {"Text Link HTML: ", "LinkHTML", true},
        {"Image Link HTML: ", "GraphicHTML", true}, {"Special Instructions: ", "SpecialText", true}};
    for (const SiteField& f : fields) {
        // Each field is a step of its own, so an error in one field that does not lead to leaving
        // still lets the others print.
        t.step(14, [&] {
            PrintJob* job = &required(mPrint);
            const QString value = TextOf(sites.Value(QString::fromLatin1(f.field)));
            PrintLabel(QString::fromLatin1(f.label));
            QStringList lines = f.wrapped ? wrappedLines(value, 60) : QStringList{value};
            // An empty wrapped value has no lines, and PrintLabel puts y back to the label's line.
            // Without this blank line the next label would print over this one.
            if (lines.isEmpty())
                lines << QString();
            for (const QString& line : lines) {
                job->x = 3600;
                job->print(line);
                job->y += job->thirdOfLine();
            }
        });
        if (t.left())
            return false;
    }
    t.step(15, [&] {
        PrintJob* job = &required(mPrint);
        job->print(QString());
        PrintIndent(0.5);
        // Starts at 720 and ends at 10800 twips, the same right edge as the link table's last
        // underline and the page number.
        job->line(job->x, job->y, job->x + 10080, job->y);
        job->print(QString());
        job->y += job->thirdOfLine();
    });
    return !t.left();
}

// Step 16: the site's links as a table of four columns, each cut to its width.
bool frmMain::printLinkTable(Trap& t, const RecordsetPtr& linkList, const QString& sLinkOrder)
{
    t.step(16, [&] {
        PrintJob* job = &required(mPrint);
        Recordset& links = required(linkList);
        // A site without links gets no table heading either; the step still succeeds, so the
        // footer follows.
        if (links.RecordCount() <= 0)
            return;
        job->setSize(8);
        PrintLinkHeader(QStringLiteral("* Reciprocal links sorted by \"") + sLinkOrder + QLatin1Char('"'));
        static const double columnX[4] = {720, 2880, 5904, 9000};
        // Limits in characters, not in printed width: a title of 40 characters shows its first 28.
        // Wider letters or a larger font call for smaller limits, as nothing else keeps a cell out
        // of the next column.
        static const int columnChars[4] = {28, 38, 38, 28};
        static const char* const columnField[4] = {"Title", "HomePage", "LinkPage", "Email"};
        for (links.MoveFirst(); !links.Eof(); links.MoveNext()) {
            // The row's four columns share one line, so the row goes on a new sheet as a whole.
            job->makeRoom();
            const double y = std::round(job->y);
            for (int c = 0; c < 4; ++c) {
                // Each cell's print moves down a line, so y is put back for every column. After
                // the fourth it stays on the next line, where the next row begins.
                job->y = y;
                job->x = columnX[c];
                job->print(TextOf(links.Value(QString::fromLatin1(columnField[c]))).left(columnChars[c]), false);
            }
        }
    });
    return !t.left();
}

// Step 17: the date and the page number at the foot of a site's page that has room for them.
bool frmMain::printPageFooter(Trap& t, qint16 siteCounter)
{
    t.step(17, [&] {
        PrintJob* job = &required(mPrint);
        // The footer sits at 14400 twips (10 inches). Content that reaches 13680 (9.5 inches) or
        // beyond gets no footer, which keeps the two from running together.
        if (job->y >= 13680)
            return;
        job->setBold(false);
        job->y = 14400;
        PrintIndent(0.5);
        job->print(QLocale::system().toString(QDate::currentDate(), QLocale::LongFormat), false);
        job->y = 14400;
        // Counts sites, not sheets: a site that fills two sheets has one number, printed on its
        // last.
        const QString page = QStringLiteral("Page No: ") + QString::number(siteCounter);
        // Right-aligned to 10800: a text 1100 wide starts at 9700.
        job->x = 10800 - job->textWidth(page);
        job->print(page, false);
    });
    return !t.left();
}

void frmMain::SiteReport(const QString& sSite, const QString& sLinkOrder)
{
    // Every step below runs through this one trap, under its own line number.
    Trap t(QStringLiteral("frmMain"), QStringLiteral("SiteReport"));
    const RecordsetPtr sites = openReportSites(t, sSite);
    if (!sites)
        return;

    ignoreErrors([&] { SetMousePointer(vbHourglass); });
    qint16 siteCounter = 0;
    RecordsetPtr links;
    std::unique_ptr<PrintJob> job;
    bool printed = false;
    // The painter ends first, then mPrint is cleared before the job is destroyed, so that it never
    // points at a job that is gone. The empty job also tells printSiteHeading to begin a new
    // document for the next site.
    const auto endDocument = [&] {
        job->painter.end();
        mPrint = nullptr;
        job.reset();
        printed = true;
    };
    for (;;) {
        QString name;
        t.step(10, [&] {
            name = sSite.isEmpty() ? sites->Value(QStringLiteral("SiteID")).toString() : sSite;
            ++siteCounter;
        });
        if (t.left())
            break;
        // Runs the stages in order and stops at the first that returns false. It breaks rather
        // than returns, so that the clean-up after the loop still runs.
        if (!openReportLinks(t, *sites, sLinkOrder, links) || !printSiteHeading(t, job, name) || !printSiteFields(t, *sites)
            || !printLinkTable(t, links, sLinkOrder) || !printPageFooter(t, siteCounter))
            break;
        t.step(18, [&] {
            // One site, or any report to a printer, ends its document here. For all sites into a
            // file the job stays open: three sites make three documents on a printer but one in a
            // file.
            if (!sSite.isEmpty() || !PrintsToFile())
                endDocument();
        });
        if (t.left() || !sSite.isEmpty())
            break;
        bool more = false;
        t.step(19, [&] {
            sites->MoveNext();
            more = !sites->Eof();
        });
        if (t.left())
            break;
        if (!more) {
            // A job still open after the last site is the single document of a report into a file.
            if (job)
                t.step(20, endDocument);
            break;
        }
    }
    // printed is set only once a document has ended, so a report that broke off before that
    // reports no file.
    if (printed && !t.left())
        ignoreErrors([&] { ReportPrintFile(); });
    // A report left on a failure still ends its document, so that the printer is free again.
    mPrint = nullptr;
    job.reset();
    ignoreErrors([&] { SetMousePointer(vbDefault); });
    ignoreErrors([&] { if (links) links->Close(); });
}
