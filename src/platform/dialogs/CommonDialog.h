#pragma once
// The open, save, printer set-up and help dialogs the program's windows share. Settings stay on
// the object from one use to the next, so every caller sets what it relies on.
#include <QObject>
#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

// The one printer the program prints to; the printer dialogs set it up. On a system without a
// printer it writes a PDF file, which Print Setup chooses.
QPrinter* SharedPrinter();
// True when the shared printer writes a file rather than a printer.
bool PrintsToFile();
// The file Print Setup chose for printouts (a folder and a name); until it has, or when its
// folder is gone, "Printout.pdf" in the user's documents. The settings keep it.
QString PrintFile();
void SetPrintFile(const QString& path);
// The shared printer, ready for a new document. Printing to a file, the document never
// replaces a file silently: "Printout.pdf" takes the next free number ("Printout (2).pdf"),
// and a file the user named is replaced only when the user says so (title: the question's).
QPrinter* NewPrintDocument(const QString& title = QString());
// After a document has been printed: tells the user which file holds it, when printing to a file.
void ReportPrintFile(const QString& title = QString());

class CommonDialog : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool CancelError READ CancelError WRITE setCancelError)
    Q_PROPERTY(QString DialogTitle READ DialogTitle WRITE setDialogTitle)
    Q_PROPERTY(QString Filter READ Filter WRITE setFilter)
    Q_PROPERTY(int FilterIndex READ FilterIndex WRITE setFilterIndex)
    Q_PROPERTY(QString FileName READ FileName WRITE setFileName)
    Q_PROPERTY(QString FileTitle READ FileTitle)
    Q_PROPERTY(QString InitDir READ InitDir WRITE setInitDir)
    Q_PROPERTY(QString DefaultExt READ DefaultExt WRITE setDefaultExt)
    Q_PROPERTY(qint32 Flags READ Flags WRITE setFlags)
    Q_PROPERTY(int Copies READ Copies WRITE setCopies)
    Q_PROPERTY(int Orientation READ Orientation WRITE setOrientation)
    Q_PROPERTY(int Action READ Action WRITE setAction)
    Q_PROPERTY(QString HelpFile READ HelpFile WRITE setHelpFile)
    Q_PROPERTY(qint32 HelpContext READ HelpContext WRITE setHelpContext)
    Q_PROPERTY(qint16 HelpCommand READ HelpCommand WRITE setHelpCommand)

public:
    // Flags of the open and save dialogs.
    enum FileOpenConstants : qint32 {
        cdlOFNReadOnly = 0x1,
        cdlOFNOverwritePrompt = 0x2,
        cdlOFNHideReadOnly = 0x4,
        cdlOFNNoChangeDir = 0x8,
        cdlOFNPathMustExist = 0x800,
        cdlOFNFileMustExist = 0x1000,
        cdlOFNNoReadOnlyReturn = 0x8000,
    };
    // Flags of the printer dialog.
    enum PrinterConstants : qint32 {
        cdlPDPrintSetup = 0x40,
        cdlPDHelpButton = 0x800,
    };
    // Help commands.
    enum HelpConstants : qint16 {
        cdlHelpContext = 1,
        cdlHelpContents = 3,
        cdlHelpHelpOnHelp = 4,
        cdlHelpPartialKey = 261,
    };
    // Orientation of the printer dialog.
    enum OrientationConstants : int { cdlPortrait = 1, cdlLandscape = 2 };

    explicit CommonDialog(QObject* parent = nullptr);

    // Cancelling an open, save or printer dialog throws RuntimeError 32755 "Cancel was selected."
    // when CancelError is set; otherwise the dialog returns with an empty FileName.
    void ShowOpen();
    void ShowSave();
    // The print set-up form (Flags with cdlPDPrintSetup) or the print dialog, over SharedPrinter().
    void ShowPrinter();
    // Opens the help window as HelpCommand says: the topic HelpContext, the contents, or the
    // page on using help.
    void ShowHelp();

    bool CancelError() const { return m_cancelError; }
    void setCancelError(bool v) { m_cancelError = v; }
    QString DialogTitle() const { return m_dialogTitle; }
    void setDialogTitle(const QString& v) { m_dialogTitle = v; }
    // "Description|pattern;pattern|Description|pattern" pairs.
    QString Filter() const { return m_filter; }
    void setFilter(const QString& v) { m_filter = v; }
    // 1-based index of the filter shown first, and the one the user ended with.
    int FilterIndex() const { return m_filterIndex; }
    void setFilterIndex(int v) { m_filterIndex = v; }
    QString FileName() const { return m_fileName; }
    void setFileName(const QString& v) { m_fileName = v; }
    // The file name without its folder.
    QString FileTitle() const;
    QString InitDir() const { return m_initDir; }
    void setInitDir(const QString& v) { m_initDir = v; }
    QString DefaultExt() const { return m_defaultExt; }
    void setDefaultExt(const QString& v) { m_defaultExt = v; }
    qint32 Flags() const { return m_flags; }
    void setFlags(qint32 v) { m_flags = v; }
    int Copies() const { return m_copies; }
    void setCopies(int v) { m_copies = v; }
    int Orientation() const { return m_orientation; }
    void setOrientation(int v) { m_orientation = v; }
    // Writing 1 shows the open dialog, 2 the save dialog, 5 the printer dialog, 6 help.
    int Action() const { return m_action; }
    void setAction(int v);
    // The help file's topics are the folder "help" beside it.
    QString HelpFile() const { return m_helpFile; }
    void setHelpFile(const QString& v) { m_helpFile = v; }
    qint32 HelpContext() const { return m_helpContext; }
    void setHelpContext(qint32 v) { m_helpContext = v; }
    qint16 HelpCommand() const { return m_helpCommand; }
    void setHelpCommand(qint16 v) { m_helpCommand = v; }

    // The folder of the help topics for HelpFile.
    QString helpFolder() const;
    // Windows filter text as Qt name filters, one per description/pattern pair.
    static QStringList qtNameFilters(const QString& filter);

private:
    void showFileDialog(bool save);
    void cancelled();
    void addHelpButton(QWidget* dialog);

    bool m_cancelError = false;
    QString m_dialogTitle;
    QString m_filter;
    int m_filterIndex = 0;
    QString m_fileName;
    QString m_initDir;
    QString m_defaultExt;
    qint32 m_flags = 0;
    int m_copies = 1;
    int m_orientation = cdlPortrait;
    int m_action = 0;
    QString m_helpFile;
    qint32 m_helpContext = 0;
    qint16 m_helpCommand = 0;
};
