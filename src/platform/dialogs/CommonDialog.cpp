#include "platform/dialogs/CommonDialog.h"

#include "platform/ErrObject.h"
#include "platform/dialogs/HelpWindow.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace {

// A file dialog that refuses the choices the caller's flags rule out, as the user picks them,
// so that the user can choose again.
class FileDialog : public QFileDialog
{
public:
    FileDialog(QWidget* parent, qint32 flags) : QFileDialog(parent), m_flags(flags) {}

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (!files.isEmpty()) {
            const QFileInfo fi(files.first());
            if (!fi.isDir()) {
                const QString title = windowTitle();
                if ((m_flags & CommonDialog::cdlOFNPathMustExist) && !QFileInfo(fi.absolutePath()).isDir()) {
                    MsgBox(QStringLiteral("%1\r\nPath does not exist.\r\nCheck the path and try again.")
                               .arg(QDir::toNativeSeparators(fi.absoluteFilePath())),
                           vbExclamation, title);
                    return;
                }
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

QWidget* dialogParent()
{
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}

}

QPrinter* SharedPrinter()
{
    static QPrinter* printer = [] {
        auto* p = new QPrinter(QPrinter::HighResolution);
        qAddPostRoutine([] { delete SharedPrinter(); });
        return p;
    }();
    return printer;
}

CommonDialog::CommonDialog(QObject* parent) : QObject(parent) {}

QString CommonDialog::FileTitle() const
{
    return QFileInfo(m_fileName).fileName();
}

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
        dlg.selectNameFilter(filters.value(qBound(1, m_filterIndex, int(filters.size())) - 1));
    }

    const QFileInfo proposed(m_fileName);
    if (!m_fileName.isEmpty() && proposed.isAbsolute()) {
        dlg.setDirectory(proposed.absolutePath());
        dlg.selectFile(proposed.fileName());
    } else {
        if (!m_initDir.isEmpty())
            dlg.setDirectory(m_initDir);
        if (!m_fileName.isEmpty())
            dlg.selectFile(m_fileName);
    }

    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
        m_fileName.clear();
        cancelled();
        return;
    }
    m_fileName = dlg.selectedFiles().first();
    if (!filters.isEmpty()) {
        // With the details hidden the dialog may name the filter by its description alone.
        const QString chosen = dlg.selectedNameFilter();
        const QStringList parts = m_filter.split(QLatin1Char('|'));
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
    printer->setCopyCount(qMax(1, m_copies));
    printer->setPageOrientation(m_orientation == cdlLandscape ? QPageLayout::Landscape : QPageLayout::Portrait);

    auto run = [this](QDialog& dlg, const char* name) {
        dlg.setObjectName(QLatin1String(name));
        if (!m_dialogTitle.isEmpty())
            dlg.setWindowTitle(m_dialogTitle);
        if (m_flags & cdlPDHelpButton)
            addHelpButton(&dlg);
        return dlg.exec();
    };
    int result;
    if (m_flags & cdlPDPrintSetup) {
        QPageSetupDialog dlg(printer, dialogParent());
        result = run(dlg, "CommonDialogPrintSetup");
    } else {
        QPrintDialog dlg(printer, dialogParent());
        result = run(dlg, "CommonDialogPrint");
    }
    if (result != QDialog::Accepted) {
        cancelled();
        return;
    }
    m_copies = printer->copyCount();
    m_orientation = printer->pageLayout().orientation() == QPageLayout::Landscape ? cdlLandscape : cdlPortrait;
}

void CommonDialog::addHelpButton(QWidget* dialog)
{
    auto* box = dialog->findChild<QDialogButtonBox*>();
    if (!box)
        return;
    QPushButton* help = box->addButton(QDialogButtonBox::Help);
    help->setObjectName(QStringLiteral("cmdHelp"));
    const qint32 context = m_helpContext;
    const QString folder = helpFolder();
    connect(box, &QDialogButtonBox::helpRequested, dialog, [context, folder] { ShowHelpTopic(context, folder); });
}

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

void CommonDialog::cancelled()
{
    if (m_cancelError)
        throw RuntimeError(ErrNo::DialogCancelled, QStringLiteral("Cancel was selected."), QStringLiteral("CommonDialog"));
}
