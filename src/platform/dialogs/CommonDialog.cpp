/*
 * Shows the file, print, print set-up and help dialogs of a CommonDialog object: its fields fill a
 * dialog before it opens and take the user's choices back when it is accepted. File names and
 * filter numbers travel through showFileDialog, copies and orientation through ShowPrinter, and a
 * cancel ends in cancelled(), which returns or throws as m_cancelError says. The printing
 * functions work on one QPrinter, made at first use by SharedPrinter. While that printer writes
 * PDF, g_printFile holds the path the user chose, and NewPrintDocument settles the file name of a
 * printout before it starts.
 */
#include "platform/dialogs/CommonDialog.h"

#include "platform/ErrObject.h"
#include "platform/dialogs/HelpWindow.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>

namespace {

// A file dialog that refuses the choices the caller's flags rule out, as the user picks them,
// so that the user can choose again.
class FileDialog : public QFileDialog
{
public:
    FileDialog(QWidget* parent, qint32 flags) : QFileDialog(parent), m_flags(flags) {}

    // A refusal returns without calling the base class, so the dialog stays open with the user's
    // entry in it. A folder skips both checks and goes straight to the base class. Only the first
    // selected file is tested.
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QFileInfo fi(files.first());
            if (!fi.isDir()) {
                const QString title = windowTitle();
                // The folder is what must exist, not the file: for "/a/b/new.txt" the test is on
                // "/a/b".
                if ((m_flags & CommonDialog::cdlOFNPathMustExist) && !QFileInfo(fi.absolutePath()).isDir()) {
                    MsgBox(QStringLiteral("%1\r\nPath does not exist.\r\nCheck the path and try again.")
                               .arg(QDir::toNativeSeparators(fi.absoluteFilePath())),
                           vbExclamation, title);
                    return;
                }
                // A file that exists is judged by its own write permission, a new one by that of
                // the folder it would be made in.
                if ((m_flags & CommonDialog::cdlOFNNoReadOnlyReturn)
                    && (fi.exists() ? !fi.isWritable() : !QFileInfo(fi.absolutePath()).isWritable())) {
                    MsgBox(QStringLiteral("%1 is write-protected.\r\nChoose another file name.")
                               .arg(fi.fileName()),
                           vbExclamation, title);
                    return;
                }
            }
        }
        QFileDialog::accept();
    }

private:
    qint32 m_flags;
};

// The parent for a new dialog. A modal window comes first, so that a dialog opened from another
// dialog stacks on top of it. The result is null when the program has no active window, and the
// dialog then opens without a parent.
QWidget* dialogParent()
{
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}

// File dialogs open wide enough to show the size, type and date of the files.
void sizeFileDialog(QFileDialog& dlg)
{
    // The size hint is a lower bound as well: a hint 700 wide gives 760, one 900 wide stays 900.
    dlg.resize(qMax(dlg.sizeHint().width(), 760), qMax(dlg.sizeHint().height(), 440));
}

// Print set-up when the printer writes PDF files: the file, the paper and the orientation.
class PdfSetupDialog : public QDialog
{
public:
    // Fills the controls from the printer's present page layout and from PrintFile(). The printer
    // is written to in accept() alone, so Cancel leaves it as it was.
    PdfSetupDialog(QPrinter* printer, QWidget* parent)
        : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                              | Qt::CustomizeWindowHint),
          m_printer(printer)
    {
        setWindowTitle(QObject::tr("Print Setup"));
        auto* grid = new QGridLayout(this);
        auto* fileLabel = new QLabel(QObject::tr("&Save the printout as:"), this);
        m_file = new QLineEdit(QDir::toNativeSeparators(PrintFile()), this);
        m_file->setObjectName(QStringLiteral("txtPrintFile"));
        m_file->setMinimumWidth(320);
        fileLabel->setBuddy(m_file);
        auto* browse = new QPushButton(QObject::tr("&Browse..."), this);
        browse->setObjectName(QStringLiteral("cmdBrowse"));
        // Push buttons in a QDialog are auto-default unless told otherwise; without this, Enter
        // could press Browse instead of OK.
        browse->setAutoDefault(false);
        QObject::connect(browse, &QPushButton::clicked, this, [this] { chooseFile(); });
        grid->addWidget(fileLabel, 0, 0, 1, 2);
        grid->addWidget(m_file, 1, 0);
        grid->addWidget(browse, 1, 1);

        auto* paperLabel = new QLabel(QObject::tr("&Paper:"), this);
        m_paper = new QComboBox(this);
        m_paper->setObjectName(QStringLiteral("cboPaper"));
        paperLabel->setBuddy(m_paper);
        for (QPageSize::PageSizeId id : {QPageSize::A4, QPageSize::Letter, QPageSize::Legal, QPageSize::A3,
                                         QPageSize::A5, QPageSize::B5, QPageSize::Executive}) {
            // The page size id travels as the item's data, so accept() reads it back without
            // depending on the shown name or the order of the list.
            m_paper->addItem(QPageSize::name(id), int(id));
        }
        // findData gives -1 for a paper that is not in the list, A6 for one; qMax turns that into
        // 0 and A4 is shown.
        const int current = m_paper->findData(int(printer->pageLayout().pageSize().id()));
        m_paper->setCurrentIndex(qMax(0, current));
        grid->addWidget(paperLabel, 2, 0, 1, 2);
        grid->addWidget(m_paper, 3, 0);

        auto* orientation = new QGroupBox(QObject::tr("Orientation"), this);
        auto* row = new QHBoxLayout(orientation);
        m_portrait = new QRadioButton(QObject::tr("P&ortrait"), orientation);
        m_portrait->setObjectName(QStringLiteral("optPortrait"));
        m_landscape = new QRadioButton(QObject::tr("&Landscape"), orientation);
        m_landscape->setObjectName(QStringLiteral("optLandscape"));
        row->addWidget(m_portrait);
        row->addWidget(m_landscape);
        (printer->pageLayout().orientation() == QPageLayout::Landscape ? m_landscape : m_portrait)->setChecked(true);
        grid->addWidget(orientation, 4, 0, 1, 2);

        auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        box->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
        box->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
        QObject::connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
        QObject::connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
        grid->addWidget(box, 5, 0, 1, 2);
        // Must come after the last widget is in the layout, because the size hint is worked out
        // from them.
        setFixedSize(sizeHint());
    }

    // Checks the file name first and changes the stored path and the printer only once it passes;
    // a refused name puts the focus back in its field and keeps the dialog open.
    void accept() override
    {
        // "report" becomes "report.pdf", while "report.v2" already has a suffix and stays as
        // typed. A relative name is later made absolute against the current directory.
        QString file = QDir::fromNativeSeparators(m_file->text().trimmed());
        if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty())
            file += QStringLiteral(".pdf");
        const QFileInfo fi(file);
        const QFileInfo folder(fi.absolutePath());
        if (file.isEmpty() || fi.isDir() || !folder.isDir() || !folder.isWritable() || (fi.exists() && !fi.isWritable())) {
            MsgBox(QObject::tr("Choose a file for the printout in a folder that exists and that you may write to."),
                   vbExclamation, windowTitle());
            m_file->setFocus();
            return;
        }
        SetPrintFile(fi.absoluteFilePath());
        m_printer->setPageSize(QPageSize(QPageSize::PageSizeId(m_paper->currentData().toInt())));
        m_printer->setPageOrientation(m_landscape->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
        QDialog::accept();
    }

private:
    // Only fills the text field: the chosen name counts once accept() has checked it, like one
    // typed by hand.
    void chooseFile()
    {
        QFileDialog dlg(this, QObject::tr("Save the Printout As"));
        dlg.setObjectName(QStringLiteral("CommonDialogFile"));
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setNameFilter(QObject::tr("PDF File (*.pdf)"));
        dlg.setDefaultSuffix(QStringLiteral("pdf"));
        // A file that exists is not replaced by choosing it here: printing asks first.
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
        const QFileInfo current(QDir::fromNativeSeparators(m_file->text().trimmed()));
        dlg.setDirectory(current.absolutePath());
        dlg.selectFile(current.fileName());
        sizeFileDialog(dlg);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            m_file->setText(QDir::toNativeSeparators(dlg.selectedFiles().first()));
    }

    // Not owned: the caller's printer has to outlive the dialog.
    QPrinter* m_printer;
    QLineEdit* m_file;
    QComboBox* m_paper;
    QRadioButton* m_portrait;
    QRadioButton* m_landscape;
};

// The name of the printout file until the user names another. A printout never replaces a
// file of this name: each takes the next free number.
const QString kPrintoutName = QStringLiteral("Printout.pdf");

// Where a printout goes when there is no printer to send it to.
QString defaultPrintFile()
{
    // The home folder stands in when the system names no documents folder or the one it names does
    // not exist.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    return folder + QLatin1Char('/') + kPrintoutName;
}

QString g_printFile;   // as Print Setup chose it; empty until it has

// "Name (2).pdf", "Name (3).pdf", ...: the first that does not exist.
QString nextFreeName(const QFileInfo& taken)
{
    // completeBaseName drops the last suffix alone, so "a.b.pdf" leads to "a.b (2).pdf".
    const QString stem = taken.absolutePath() + QLatin1Char('/') + taken.completeBaseName() + QStringLiteral(" (%1)");
    const QString suffix = taken.suffix().isEmpty() ? QString() : QLatin1Char('.') + taken.suffix();
    // Counting starts at 2 because the taken file counts as the first. There is no upper limit;
    // the first free name ends the loop.
    for (int n = 2;; ++n) {
        const QString candidate = stem.arg(n) + suffix;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

}

// The user's choice holds only while its folder exists. It is not forgotten otherwise: if the
// folder comes back, on a drive plugged in again for instance, the choice applies again. The
// result is never empty.
QString PrintFile()
{
    if (!g_printFile.isEmpty() && QFileInfo(QFileInfo(g_printFile).absolutePath()).isDir())
        return g_printFile;
    return defaultPrintFile();
}

// The path is stored before SharedPrinter() is called, since making the printer reads PrintFile().
// The printer is then given PrintFile() rather than path, so an empty path or a missing folder
// ends in the default file.
void SetPrintFile(const QString& path)
{
    g_printFile = path;
    QPrinter* printer = SharedPrinter();
    // A file name given to a system printer would turn it into a PDF printer.
    if (printer->outputFormat() == QPrinter::PdfFormat)
        printer->setOutputFileName(PrintFile());
}

// Call this before each printout to get the printer with its output file settled; a system printer
// comes back untouched. The new name goes to the printer and not to g_printFile, so the next
// printout starts again from the chosen name.
QPrinter* NewPrintDocument(const QString& title)
{
    QPrinter* printer = SharedPrinter();
    if (printer->outputFormat() != QPrinter::PdfFormat)
        return printer;
    const QFileInfo chosen(PrintFile());
    QString file = chosen.absoluteFilePath();
    if (chosen.exists()) {
        // Worked out before the question because the message shows it.
        const QString next = nextFreeName(chosen);
        // With the default name taken, "Printout (2).pdf" is used and the || skips the question.
        // With "Report.pdf" taken the user is asked: Yes keeps the name and replaces the file, any
        // other answer takes "Report (2).pdf". No is the default button, so a hasty Enter replaces
        // nothing.
        if (chosen.fileName() == kPrintoutName
            || MsgBox(QObject::tr("%1 already exists.\r\nDo you want to replace it?\r\n\r\nNo saves this printout as %2.")
                          .arg(QDir::toNativeSeparators(file), QFileInfo(next).fileName()),
                      vbYesNo | vbExclamation | vbDefaultButton2, title)
                   != vbYes)
            file = next;
    }
    printer->setOutputFileName(file);
    return printer;
}

namespace {
// The shared printer is a child's of the application object: deleted with the application, never
// after it, and a later application object (a test's) makes a printer of its own.
struct PrinterOwner : QObject {
    using QObject::QObject;
    QPrinter printer{QPrinter::HighResolution};
};
}

QPrinter* SharedPrinter()
{
    // QPointer turns null by itself when the application object deletes its child, which is what
    // makes the next call build a new printer. An application object must exist when this is
    // called.
    static QPointer<PrinterOwner> owner;
    if (!owner) {
        owner = new PrinterOwner(QCoreApplication::instance());
        QPrinter& p = owner->printer;
        // Without a printer on the system the printer writes a PDF file.
        if (p.outputFormat() == QPrinter::PdfFormat && p.outputFileName().isEmpty())
            p.setOutputFileName(PrintFile());
    }
    return &owner->printer;
}

bool PrintsToFile()
{
    return SharedPrinter()->outputFormat() == QPrinter::PdfFormat && !SharedPrinter()->outputFileName().isEmpty();
}

// Names the file set on the printer, not PrintFile(), because NewPrintDocument may have picked a
// numbered name. Says nothing for a system printer.
void ReportPrintFile(const QString& title)
{
    if (PrintsToFile())
        MsgBox(QObject::tr("The printout was saved in %1.").arg(QDir::toNativeSeparators(SharedPrinter()->outputFileName())),
               vbInformation, title);
}

CommonDialog::CommonDialog(QObject* parent) : QObject(parent) {}

QString CommonDialog::FileTitle() const
{
    return QFileInfo(m_fileName).fileName();
}

// "Text|*.txt;*.log|All|*.*" gives "Text (*.txt *.log)" and "All (*)". A last description without
// a pattern part is dropped, and an empty filter gives an empty list. Result i always comes from
// parts 2i and 2i+1; showFileDialog relies on that to find the chosen filter again.
QStringList CommonDialog::qtNameFilters(const QString& filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        for (QString p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            p = p.trimmed();
            // "*.*" means every file, with or without an extension.
            patterns << (p == QLatin1String("*.*") ? QStringLiteral("*") : p);
        }
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        out << QStringLiteral("%1 (%2)").arg(parts[i].trimmed(), patterns.join(QLatin1Char(' ')));
    }
    return out;
}

void CommonDialog::ShowOpen()
{
    showFileDialog(false);
}

void CommonDialog::ShowSave()
{
    showFileDialog(true);
}

// m_fileName is both the proposal and the answer: it is offered on opening, replaced by the chosen
// path on acceptance and emptied on cancel.
void CommonDialog::showFileDialog(bool save)
{
    FileDialog dlg(dialogParent(), m_flags);
    dlg.setObjectName(QStringLiteral("CommonDialogFile"));
    // The same widget-based dialog for users and tests, whatever the desktop offers.
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    // Show each filter by its description alone, as the caller wrote it.
    dlg.setOption(QFileDialog::HideNameFilterDetails);
    dlg.setWindowTitle(!m_dialogTitle.isEmpty() ? m_dialogTitle : save ? tr("Save As") : tr("Open"));
    if (save) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        // Qt asks before overwriting unless told not to, the reverse of the flag, hence the
        // negation.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, !(m_flags & cdlOFNOverwritePrompt));
    } else {
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        dlg.setFileMode((m_flags & cdlOFNFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    }
    if (!m_defaultExt.isEmpty())
        dlg.setDefaultSuffix(m_defaultExt);

    const QStringList filters = qtNameFilters(m_filter);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        // m_filterIndex counts from 1. With three filters, 0 selects the first and 9 the third.
        // The check for an empty list above keeps the bounds of qBound in order.
        dlg.selectNameFilter(filters.value(qBound(1, m_filterIndex, int(filters.size())) - 1));
    }

    const QFileInfo proposed(m_fileName);
    // An absolute proposed name brings its own folder and overrides m_initDir; a bare name is
    // offered inside m_initDir when that is set.
    if (!m_fileName.isEmpty() && proposed.isAbsolute()) {
        dlg.setDirectory(proposed.absolutePath());
        dlg.selectFile(proposed.fileName());
    } else {
        if (!m_initDir.isEmpty())
            dlg.setDirectory(m_initDir);
        if (!m_fileName.isEmpty())
            dlg.selectFile(m_fileName);
    }

    sizeFileDialog(dlg);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
        // Cleared before cancelled(), which may throw and so skip whatever follows it.
        m_fileName.clear();
        cancelled();
        return;
    }
    m_fileName = dlg.selectedFiles().first();
    if (!filters.isEmpty()) {
        // With the details hidden the dialog may name the filter by its description alone.
        const QString chosen = dlg.selectedNameFilter();
        const QStringList parts = m_filter.split(QLatin1Char('|'));
        // The third filter has i = 2, its description in parts[4], and gives index 3. Of two
        // filters with the same description the first may win; without a match the index stays as
        // it was.
        for (int i = 0; i < filters.size(); ++i) {
            if (chosen == filters[i] || chosen == parts.value(2 * i).trimmed()) {
                m_filterIndex = i + 1;
                break;
            }
        }
    }
}

void CommonDialog::ShowPrinter()
{
    QPrinter* printer = SharedPrinter();
    // The dialog opens with the object's values, and a count of 0 or less becomes 1. Both fields
    // are read back from the printer only after acceptance.
    printer->setCopyCount(qMax(1, m_copies));
    printer->setPageOrientation(m_orientation == cdlLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);

    // The printer dialogs keep their own titles: DialogTitle belongs to the file dialogs.
    auto run = [this](QDialog& dlg, const char* name, const QString& title) {
        dlg.setObjectName(QLatin1String(name));
        dlg.setWindowTitle(title);
        if (m_flags & cdlPDHelpButton)
            addHelpButton(&dlg);
        return dlg.exec();
    };
    int result;
    // A printer that writes PDF gets the set-up dialog above, which can also ask for the output
    // file; a system printer gets Qt's page set-up.
    if ((m_flags & cdlPDPrintSetup) && printer->outputFormat() == QPrinter::PdfFormat) {
        PdfSetupDialog dlg(printer, dialogParent());
        result = run(dlg, "CommonDialogPrintSetup", tr("Print Setup"));
    } else if (m_flags & cdlPDPrintSetup) {
        QPageSetupDialog dlg(printer, dialogParent());
        result = run(dlg, "CommonDialogPrintSetup", tr("Print Setup"));
    } else {
        QPrintDialog dlg(printer, dialogParent());
        result = run(dlg, "CommonDialogPrint", tr("Print"));
    }
    if (result != QDialog::Accepted) {
        cancelled();
        return;
    }
    m_copies = printer->copyCount();
    m_orientation = printer->pageLayout().orientation() == QPageLayout::Landscape ? cdlLandscape : cdlPortrait;
}

// Works only on a dialog that has a QDialogButtonBox among its children; otherwise no button is
// added.
void CommonDialog::addHelpButton(QWidget* dialog)
{
    auto* box = dialog->findChild<QDialogButtonBox*>();
    if (!box)
        return;
    QPushButton* help = box->addButton(QDialogButtonBox::Help);
    help->setObjectName(QStringLiteral("cmdHelp"));
    // Context and folder are copied into the handler, so the button shows the topic that was set
    // when the dialog opened.
    const qint32 context = m_helpContext;
    const QString folder = helpFolder();
    connect(box, &QDialogButtonBox::helpRequested, dialog, [context, folder] { ShowHelpTopic(context, folder); });
}

// Only the folder of m_helpFile matters: "/app/manual.hlp" leads to "/app/help".
QString CommonDialog::helpFolder() const
{
    if (m_helpFile.isEmpty())
        return HelpFolder();
    return QFileInfo(m_helpFile).absolutePath() + QStringLiteral("/help");
}

void CommonDialog::ShowHelp()
{
    switch (m_helpCommand) {
    case cdlHelpContext:
        ShowHelpTopic(m_helpContext, helpFolder());
        break;
    case cdlHelpHelpOnHelp:
        ShowHelpOnHelp();
        break;
    default:  // the contents, also in place of a keyword search
        ShowHelpContents(helpFolder());
        break;
    }
}

// Setting the value runs the matching dialog at once and returns when it is done. The value is
// stored first, so it stays set even when a cancel throws. Numbers without a case are only stored.
void CommonDialog::setAction(int v)
{
    m_action = v;
    switch (v) {
    case 1: ShowOpen(); break;
    case 2: ShowSave(); break;
    case 5: ShowPrinter(); break;
    case 6: ShowHelp(); break;
    default: break;
    }
}

// Callers bring their fields into their final state before calling this, and return straight after
// it for the case where it does not throw.
void CommonDialog::cancelled()
{
    if (m_cancelError)
        throw RuntimeError(ErrNo::DialogCancelled, QStringLiteral("Cancel was selected."), QStringLiteral("CommonDialog"));
}
