#include "io/modIO.h"

#include "core/LongWork.h"
#include "core/MainWindowInterface.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "io/frmExportOption.h"
#include "io/frmImportWizard.h"
#include "platform/ErrObject.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/jet/Database.h"
#include "platform/jet/QueryDef.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QPointer>

namespace {
const QString kModule = QStringLiteral("modFileIO");
constexpr qint32 kPathFileAccessError = 75;
const QString kMiscellaneous = QStringLiteral("Miscellaneous");
const QString kRule = QStringLiteral("<hr width=\"450\" align=\"left\">");
const QString kLinkCell = QStringLiteral("      <td><font face=\"Arial\" size=\"2\">");

QWidget* mainWidget()
{
    IMainWindow* main = MainWindow();
    return main ? main->widget() : nullptr;
}

// Values from the records go into the page as text, never as markup: a title, a category or an
// address holding "<", "&" or a quotation mark cannot break the page or add script to it.
QString Html(const QVariant& value)
{
    return value.toString().toHtmlEscaped();
}

// An address that would run script when clicked is not made a link.
bool IsScriptAddress(const QString& address)
{
    QString compact;
    for (const QChar c : address)
        if (c.unicode() > 0x20)
            compact += c.toLower();
    for (const QLatin1String scheme : {QLatin1String("javascript:"), QLatin1String("vbscript:"), QLatin1String("data:")})
        if (compact.startsWith(scheme))
            return true;
    return false;
}

QString CategoryOf(const QVariant& linkCategory)
{
    return linkCategory.isNull() ? kMiscellaneous : linkCategory.toString();
}

// Rows of the links view are read this many at a time, each batch in a few statements.
constexpr int kRowsPerRead = 512;

// A record of the view that another connection deleted since the view was opened fails as it
// would when visited: the export and the table of contents end with that error.
void FailOnDeletedRow(const RecordsetPtr& rs, const Recordset::RecordValues& row)
{
    rs->setBookmark(row.bookmark);
    rs->Value(QStringLiteral("LinkCategory"));
}

QString HeaderBlock(const QString& site)
{
    return QStringList{
        QStringLiteral("<!-- This document was created by Harbinvale Zel -->"),
        QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2 Final//EN\" >"),
        QString(),
        QStringLiteral("<HTML>"),
        QStringLiteral("<HEAD>"),
        QStringLiteral("    <TITLE>") + Html(site) + QStringLiteral(" Links Page</TITLE>"),
        QStringLiteral("</HEAD>"),
        QString(),
        QStringLiteral("<BODY>"),
        QString(),
        QStringLiteral("<p><font size=\"5\" face=\"Arial\"><a name=\"Top\">") + Html(site) + QStringLiteral(" Links Page</font></p>"),
    }.join(kCrLf) + kCrLf;
}

QString TableStartBlock()
{
    return QStringLiteral("<div align=\"left\">") + kCrLf
         + QStringLiteral("      <table border=\"0\" width=\"450\" cellpadding=\"3\">") + kCrLf;
}

QString CategoryBlock(const QString& category)
{
    return QStringLiteral("    <tr>      <td colspan=\"2\"><font face=\"Arial\" size=\"3\"><b><a name=\"") + Html(category)
         + QStringLiteral("\">") + Html(category) + QStringLiteral("</a></b></font></td>      </tr>") + kCrLf;
}

QString LinkBlock(const QString& home, const QVariant& titleValue, const QVariant& description, bool newWindow)
{
    const QString title = Html(titleValue);
    QString titleLine;
    if (!home.isEmpty() && !IsScriptAddress(home))
        titleLine = kLinkCell + QStringLiteral("<a href=\"") + Html(home)
                  + (newWindow ? QStringLiteral("\" target=\"_blank\">") : QStringLiteral("\">")) + title + QStringLiteral("</a><br>");
    else
        titleLine = kLinkCell + title + QStringLiteral("<br>");
    return QStringLiteral("    <tr>") + kCrLf
         + QStringLiteral("      <td><font face=\"Arial\" size=\"2\">&nbsp;</font></td>") + kCrLf
         + titleLine + kCrLf
         + QStringLiteral("        ") + Html(description) + QStringLiteral("</font></td>") + kCrLf
         + QStringLiteral("    </tr>") + kCrLf;
}

QString ReturnToTopBlock()
{
    return QStringLiteral("    <tr>      <td colspan=\"2\"><font face=\"Arial\" size=\"1\"><a href=\"#Top\">Return to top</a></font></td>      </tr>")
         + kCrLf;
}

// The footer's last line has no line end of its own: the write's closing CR LF ends the file.
QString FooterBlock()
{
    return QStringList{
        QStringLiteral("      </table>"),
        QStringLiteral("</div>"),
        QStringLiteral("<p><font face=\"Arial\"><br>"),
        QStringLiteral("</font></p>"),
        QString(),
        QString(),
        QStringLiteral("</BODY>"),
        QStringLiteral("</HTML>"),
    }.join(kCrLf);
}

// A file that cannot be written ends the export (a path/file access error), so that no link is
// stamped for a page that was not written.
[[noreturn]] void FileAccessError(const QFileDevice& file)
{
    throw RuntimeError(kPathFileAccessError, QStringLiteral("Path/File access error: ") + file.errorString());
}

// The page's bytes: its header declares no character set, so every character outside ASCII is
// written as a numeric character reference, which reads the same whatever the browser assumes.
QByteArray PageBytes(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            bytes.append(char(c));
            continue;
        }
        char32_t code = c;
        if (QChar::isSurrogate(c)) {
            // A pair is one character; a half without its other half is no character at all.
            if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode()))
                code = QChar::surrogateToUcs4(c, text.at(++i).unicode());
            else
                code = QChar::ReplacementCharacter;
        }
        bytes.append("&#");
        bytes.append(QByteArray::number(quint32(code)));
        bytes.append(';');
    }
    return bytes;
}

// Writes text of whole blocks, each already followed by its line end.
void WriteText(QSaveFile& file, const QString& text)
{
    const QByteArray bytes = PageBytes(text);
    if (file.write(bytes) != bytes.size())
        FileAccessError(file);
}

// Writes one block and the line end that follows every block.
void WriteBlock(QSaveFile& file, const QString& block)
{
    WriteText(file, block + kCrLf);
}

bool IsCancel(const RuntimeError& e)
{
    return e.number() == ErrNo::DialogCancelled;
}
}

QString ExportStamp()
{
    return QDate::currentDate().toString(QStringLiteral("MM/dd/yyyy"));
}

QString BuildTOC(const RecordsetPtr& rsLinks)
{
    Trap t(kModule, QStringLiteral("BuildTOC"));
    QString text;
    QString last;
    t.step(1, [&] {
        text = kRule + kCrLf + QStringLiteral("<p><font face=\"Arial\">The following categories are available:</font></p>") + kCrLf;
    });
    if (t.left()) return QString();
    t.step(2, [&] {
        const long count = rsLinks->RecordCount();
        if (count == 0)
            return;
        text += QStringLiteral("<p>");
        const QVector<int> fields{rsLinks->FieldIndex(QStringLiteral("LinkCategory"))};
        for (long at = 0; at < count; at += kRowsPerRead) {
            for (const Recordset::RecordValues& row : rsLinks->ReadRows(at, kRowsPerRead, fields)) {
                if (row.deleted)
                    FailOnDeletedRow(rsLinks, row);
                const QString category = CategoryOf(row.values[0]);
                if (category != last) {
                    last = category;
                    text += QStringLiteral("<font face=\"Arial\" size=\"3\"><a href=\"#") + Html(category) + QStringLiteral("\">")
                          + Html(category) + QStringLiteral("</a><br>") + kCrLf;
                }
            }
        }
        text += QStringLiteral("</p>") + kCrLf;
        rsLinks->MoveLast();
        rsLinks->MoveNext();
    });
    if (t.left()) return QString();
    t.step(3, [&] { text += kRule + kCrLf; });
    if (t.left()) return QString();
    return text;
}

namespace {
// One export: the options asked for, the page written beside the old one and put in its place,
// and what it holds let go however it ends. Its groups of steps run under ExportLinks' trap.
class LinkExport
{
public:
    explicit LinkExport(QString site) : sSite(std::move(site)) {}
    ~LinkExport() { release(); }
    LinkExport(const LinkExport&) = delete;
    LinkExport& operator=(const LinkExport&) = delete;

    bool chooseOptions(Trap& t);
    bool openLinks(Trap& t);
    bool writePage(Trap& t);
    bool closeAndPreview(Trap& t);
    bool empty = false;   // the site has no link to export: no page is written

private:
    void release();

    const QString sSite;
    QPointer<frmExportOption> dlg;
    bool includeAll = false;
    bool statusFlags[6] = {};
    bool newWindow = false;
    QString path;
    QueryDefPtr query;
    RecordsetPtr rsFirst;
    RecordsetPtr rs;
    // The new page is written beside the old one and takes its place only once it is complete:
    // an export that writes nothing or fails part-way leaves the old page as it was.
    QSaveFile file;
    bool pageWritten = false;
};

// Whatever ends the export, the file, the pointer and the cursors are let go.
void LinkExport::release()
{
    ignoreErrors([&] { if (file.isOpen()) file.cancelWriting(); });
    // Stamps are kept only for links that went into a page now in place.
    ignoreErrors([&] { gDB->Rollback(); });
    ignoreErrors([&] { if (pageWritten) SetMousePointer(vbDefault); });
    ignoreErrors([&] { if (rsFirst) rsFirst->Close(); });
    ignoreErrors([&] { if (rs) rs->Close(); });
    ignoreErrors([&] { if (query) query->Close(); });
    ignoreErrors([&] { if (dlg) Forms::unload(dlg); });
}

// Steps 1 to 3: the options, and the file to write. False when the user cancelled or the
// handler said to leave.
bool LinkExport::chooseOptions(Trap& t)
{
    bool cancelled = false;
    t.step(1, [&] {
        dlg = new frmExportOption(mainWidget());
        dlg->exec();
        cancelled = dlg && dlg->Cancelled();
    });
    if (t.left()) return false;
    if (cancelled) return false;

    t.step(2, [&] {
        includeAll = dlg->IncludeAll();
        for (int k = 0; k < 6; ++k)
            statusFlags[k] = dlg->StatusChecked(k);
        newWindow = dlg->NewWindow();
        Forms::unload(dlg);
    });
    if (t.left()) return false;

    t.step(3, [&] { path = ExportLink(1); });
    return !t.left() && !path.isEmpty();
}

// Steps 4 and 5: the site's links as the options ask for them.
bool LinkExport::openLinks(Trap& t)
{
    t.step(4, [&] {
        // Opening the view of a large site takes a while.
        LongWork busy;
        query = gDB->QueryDefs(QStringLiteral("qryLinkListView"));
        query->setParameter(QStringLiteral("Site"), sSite);
        query->setParameter(QStringLiteral("IncludeAll"), includeAll);
        rsFirst = query->OpenRecordset(dbOpenDynaset);
        rs = rsFirst->Clone();
    });
    if (t.left()) return false;

    t.step(5, [&] {
        empty = rs->RecordCount() == 0;
        if (empty)
            MsgBox(QStringLiteral("There no links to export."), vbOKOnly | vbInformation);
    });
    return !t.left();
}

// Steps 6 to 10: the page written and put in place, and the links it holds stamped.
bool LinkExport::writePage(Trap& t)
{
    t.step(6, [&] {
        SetMousePointer(vbHourglass);
        pageWritten = true;
        file.setFileName(path);
        if (!file.open(QIODevice::WriteOnly))
            FileAccessError(file);
        WriteBlock(file, HeaderBlock(sSite));
    });
    if (t.left()) return false;
    t.step(7, [&] { WriteBlock(file, BuildTOC(rs)); });
    if (t.left()) return false;
    // One transaction for every stamp: a commit per link would cost a disk sync each.
    t.step(8, [&] {
        WriteBlock(file, TableStartBlock());
        gDB->BeginTrans();
    });
    if (t.left()) return false;

    QString current;
    bool groupOpen = false;   // a category heading was written and its return-to-top is due
    t.step(9, [&] {
        QVector<int> fields;
        for (const char* name : {"Status", "HomePage", "LinkCategory", "Title", "Description"})
            fields << rs->FieldIndex(QString::fromLatin1(name));
        const int exported = rs->FieldIndex(QStringLiteral("Exported"));
        const QString stamp = ExportStamp();
        const long count = rs->RecordCount();
        // The rows are read, written and stamped a batch at a time: the page text of a batch
        // goes to the file in one write, and its links are stamped in a few statements.
        QString text;
        QVector<QByteArray> written;
        for (long at = 0; at < count; at += kRowsPerRead) {
            for (const Recordset::RecordValues& row : rs->ReadRows(at, kRowsPerRead, fields)) {
                if (row.deleted)
                    FailOnDeletedRow(rs, row);
                const QVariant& status = row.values[0];
                bool known = false;
                const int s = status.isNull() ? -1 : status.toInt(&known);
                if (!known || s < 0 || s > 5 || !statusFlags[s])
                    continue;
                const QString category = CategoryOf(row.values[2]);
                if (category != current) {
                    // The group before ends at its last included link.
                    if (groupOpen)
                        text += ReturnToTopBlock() + kCrLf;
                    current = category;
                    text += CategoryBlock(current) + kCrLf;
                    groupOpen = true;
                }
                text += LinkBlock(row.values[1].toString(), row.values[3], row.values[4], newWindow) + kCrLf;
                written << row.bookmark;
            }
            WriteText(file, text);
            text.clear();
            rs->WriteRows(written, exported, stamp);
            written.clear();
            LongWork::Tick();
        }
        if (groupOpen)
            WriteBlock(file, ReturnToTopBlock());
    });
    if (t.left()) return false;

    t.step(10, [&] {
        WriteBlock(file, FooterBlock());
        if (!file.commit())
            FileAccessError(file);
        gDB->CommitTrans();
        SetMousePointer(vbDefault);
    });
    return !t.left();
}

// Steps 11 and 12: the cursors closed, and the page offered for preview.
bool LinkExport::closeAndPreview(Trap& t)
{
    t.step(11, [&] {
        rsFirst->Close();
        rs->Close();
        query->Close();
    });
    if (t.left()) return false;

    if (pageWritten) {
        t.step(12, [&] {
            const QString prompt = QStringLiteral("The HTML Document \"") + path + QStringLiteral("\" was created.") + kCrLf
                                 + QStringLiteral("Do you wish to preview this document now?") + kCrLf + kCrLf
                                 + QStringLiteral("Note: AOL 5.0 may not open this local HTML file.");
            if (MsgBox(prompt, vbYesNo | vbQuestion) == vbYes)
                OpenWebBrowser(mainWidget(), path);
        });
    }
    return !t.left();
}
}

bool ExportLinks(const QString& sSite)
{
    Trap t(kModule, QStringLiteral("ExportLinks"));
    LinkExport job(sSite);
    if (!job.chooseOptions(t) || !job.openLinks(t))
        return false;
    if (!job.empty && !job.writePage(t))
        return false;
    return job.closeAndPreview(t);
}

QString ExportLink(qint16 iMode)
{
    Trap t(kModule, QStringLiteral("ExportLink"));
    QString path;
    bool cancelled = false;
    // Cancel ends the chooser at once, without a report.
    const auto unlessCancelled = [&](const std::function<void()>& statement) {
        return [&, statement] {
            try {
                statement();
            } catch (const RuntimeError& e) {
                if (!IsCancel(e))
                    throw;
                cancelled = true;
            }
        };
    };
    CommonDialog* cd = nullptr;
    t.step(1, [&] { cd = frmResources::shared()->Dialogs; });
    if (t.left()) return QString();

    if (iMode == 1) {
        t.step(2, unlessCancelled([&] {
            cd->setCancelError(true);
            cd->setDialogTitle(QStringLiteral("Save HTML Document"));
            cd->setFilter(QStringLiteral("HTML Documents|*.htm;*.html"));
            cd->setFileName(QStringLiteral("MyLinks.htm"));
            cd->setFlags(CommonDialog::cdlOFNOverwritePrompt | CommonDialog::cdlOFNHideReadOnly
                         | CommonDialog::cdlOFNPathMustExist | CommonDialog::cdlOFNNoReadOnlyReturn);
            cd->ShowSave();
            path = cd->FileName();
        }));
        // An existing page stays until the export has a complete new one to put in its place.
        if (t.left() || cancelled) return QString();
        return path;
    }
    if (iMode == 2) {
        do {
            t.step(3, unlessCancelled([&] {
                cd->setCancelError(true);
                cd->setDialogTitle(QStringLiteral("Open Ascii File"));
                cd->setFilter(QStringLiteral("Text Documents (*.txt,*.csv)|*.txt;*.csv|All Files (*.*)|*.*"));
                cd->setFileName(QString());
                cd->setFlags(CommonDialog::cdlOFNHideReadOnly | CommonDialog::cdlOFNFileMustExist);
                cd->ShowOpen();
                path = cd->FileName();
            }));
            if (t.left() || cancelled) return QString();
        } while (!QFileInfo(path).isFile());
        return path;
    }
    return QString();
}

bool ImportLinks(qint16 iMode)
{
    Trap t(kModule, QStringLiteral("ImportLinks"));
    gImportDone = false;
    gImportMode = iMode;
    t.step(3, [&] {
        QPointer<frmImportWizard> wizard = new frmImportWizard(mainWidget());
        wizard->exec();
        if (wizard)
            Forms::unload(wizard);
    });
    if (t.left()) return false;
    return gImportDone;
}
