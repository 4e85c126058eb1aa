#include "io/frmBackupRestore.h"

#include "core/Conversions.h"
#include "core/LongWork.h"
#include "core/SchemaSql.h"
#include "core/clsDAO.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modDBFunctions.h"
#include "core/modErrorHandler.h"
#include "platform/ErrObject.h"
#include "platform/jet/Database.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QTreeView>
#include <memory>

namespace {
const QString kDatabaseFile = QStringLiteral("Harbdat.mdb");


// The folder tree lists folders only. What it learns of a file that changes in a listed folder
// is never shown, so the file's kind is not worked out from its first bytes, as Qt's provider
// does: that read every file written beside a chosen folder (the data file's work copy and logs
// among them) while a long command kept the window painted.
class FolderIconProvider : public QFileIconProvider
{
public:
    QString type(const QFileInfo& info) const override
    {
        return info.isDir() ? QFileIconProvider::type(info) : QString();
    }
};

// A date and time as the confirmations show them: the long date, two blanks, the time on the
// 12-hour clock.
QString Stamp(const QDateTime& t)
{
    return LongDate(t.date()) + QStringLiteral("  ") + MediumTime(t.time());
}

QString DropTrailingSlash(QString path)
{
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// The database file in a folder, whatever the letter case of its name; hidden files do not count.
QString FindDatabaseFile(const QString& folder)
{
    const QDir dir(folder.isEmpty() ? QStringLiteral("/") : folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo& f : files)
        if (f.fileName().compare(kDatabaseFile, Qt::CaseInsensitive) == 0)
            return f.absoluteFilePath();
    return QString();
}

// Copies a file over another in one step: the copy is made beside the target under another
// name and then takes the target's place, so the target is never half written. For the data
// file (a restore) the copy is also on the disk before it takes the target's place, so that not
// even a power failure leaves a half-written data file.
void CopyFileOver(const QString& source, const QString& target, bool dataFile)
{
    // A write-ahead log beside the source holds committed changes the file alone may lack. It is
    // folded in where the source can be written (the data file, for a backup), so that the copy
    // is a file with a rollback journal that opens anywhere; else it travels with the copy, which
    // folds it in before taking the target's place.
    try {
        SettleDatabaseFile(source);
    } catch (const RuntimeError&) {
        // a source on a medium that cannot be written
    }
    const QString work = CopyWorkPath(target);
    const QStringList logs{QStringLiteral("-wal"), QStringLiteral("-shm")};
    const auto removeWork = [&] {
        QFile::remove(work);
        for (const QString& log : logs)
            QFile::remove(work + log);
    };
    removeWork();
    for (const QString& part : {QString(), logs.front()}) {
        if (!part.isEmpty() && !QFileInfo::exists(source + part))
            continue;
        try {
            CopyFileWhole(source + part, work + part, dataFile);
        } catch (...) {
            removeWork();
            throw;
        }
    }
    try {
        // The data file logs its commits ahead: its copy is made ready for that before it is
        // synced, so that reopening it writes (and syncs) nothing.
        if (dataFile)
            PrepareForWriteAheadLog(work);
        ReplaceDatabaseFile(work, target, dataFile);
    } catch (...) {
        removeWork();
        throw;
    }
}

// The schema upgrade opens the shared connection itself.
void ReopenSharedDatabase()
{
    clsDAO dao;
    UpdateDatabaseSchema(dao);
}
}

frmBackupRestore::frmBackupRestore(QWidget* owner)
    : UnloadingDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("frmBackupRestore"));
    Forms::add(this);
    setModal(true);
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    setFixedSize(twipsToPixelsX(5610), twipsToPixelsY(4590));

    auto* SSPanel1 = placeTwips(new QFrame(this), QStringLiteral("SSPanel1"), 0, 0, 5610, 870);
    SSPanel1->setFrameShape(QFrame::Panel);
    SSPanel1->setFrameShadow(QFrame::Raised);
    auto* group = new QButtonGroup(this);
    const char* captions[2] = {"Backup", "Restore"};
    const char* tips[2] = {"Backup Database", "Restore Database"};
    const char* icons[2] = {":/images/buttons/backup.svg", ":/images/buttons/restore.svg"};
    for (int i = 0; i < 2; ++i) {
        SSRibbon1[i] = placeTwips(new QToolButton(SSPanel1), QStringLiteral("SSRibbon1_%1").arg(i), 45 + i * 855, 45, 870, 780);
        SSRibbon1[i]->setText(QString::fromLatin1(captions[i]));
        SSRibbon1[i]->setToolTip(QString::fromLatin1(tips[i]));
        SSRibbon1[i]->setIcon(QIcon(QString::fromLatin1(icons[i])));
        SSRibbon1[i]->setIconSize(QSize(32, 32));
        SSRibbon1[i]->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        SSRibbon1[i]->setCheckable(true);
        group->addButton(SSRibbon1[i], i);
        connect(SSRibbon1[i], &QToolButton::toggled, this, [this, i](bool on) { SSRibbon1_Click(i, on); });
    }
    group->setExclusive(true);
    TypeCaption = placeTwips(new QLabel(SSPanel1), QStringLiteral("TypeCaption"), 1890, 315, 3570, 285);
    TypeCaption->setAlignment(Qt::AlignCenter);
    TypeCaption->setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 9.75, true));

    FileNameFrame = placeTwips(new QGroupBox(this), QStringLiteral("FileNameFrame"), 45, 945, 5505, 645);
    QFont bold = font();
    bold.setBold(true);
    FileNameFrame->setFont(bold);
    ToPath = placeTwips(new QLabel(FileNameFrame), QStringLiteral("ToPath"), 135, 255, 5235, 300);
    ToPath->setFont(font());
    QPalette red = ToPath->palette();
    red.setColor(QPalette::WindowText, QColor(192, 0, 0));
    ToPath->setPalette(red);

    // The folder tree stands where the drive and folder lists stood.
    auto* frame = placeTwips(new QGroupBox(this), QStringLiteral("Frame1"), 45, 1680, 5505, 2310);
    auto* Label1 = placeTwips(new QLabel(QStringLiteral("&Folders:"), frame), QStringLiteral("Label1"), 135, 150, 1590, 240);
    mFolders = new QFileSystemModel(this);
    static FolderIconProvider folderIcons;
    mFolders->setIconProvider(&folderIcons);
    mFolders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    mFolders->setRootPath(QStringLiteral("/"));
    Dir1 = placeTwips(new QTreeView(frame), QStringLiteral("Dir1"), 135, 420, 5235, 1800);
    Dir1->setModel(mFolders);
    Dir1->setHeaderHidden(true);
    for (int c = 1; c < mFolders->columnCount(); ++c)
        Dir1->hideColumn(c);
    Label1->setBuddy(Dir1);
    connect(Dir1->selectionModel(), &QItemSelectionModel::currentChanged, this, &frmBackupRestore::Dir1_Change);
    // The folders are read in the background: keep the chosen one in view as they arrive
    // (sorted after loading) until it is in view.
    auto keepInView = std::make_shared<QMetaObject::Connection>();
    *keepInView = connect(mFolders, &QAbstractItemModel::layoutChanged, Dir1, [this, keepInView] {
        Dir1->scrollTo(Dir1->currentIndex(), QAbstractItemView::PositionAtCenter);
        if (Dir1->viewport()->rect().intersects(Dir1->visualRect(Dir1->currentIndex())))
            disconnect(*keepInView);
    });

    const auto button = [this](int index, const QString& caption, int left, int width) {
        buttonBR[index] = placeTwips(new QPushButton(caption, this), QStringLiteral("buttonBR_%1").arg(index), left, 4140, width, 330);
        buttonBR[index]->setAutoDefault(false);
        connect(buttonBR[index], &QPushButton::clicked, this, [this, index] { buttonBR_Click(index); });
    };
    button(2, QStringLiteral("&Help"), 90, 900);
    buttonBR[2]->setIcon(QIcon(QStringLiteral(":/images/toolbar/help.svg")));
    button(0, QStringLiteral("&Backup"), 1395, 1335);
    button(1, QStringLiteral("&Close"), 2835, 1335);
    FromPath = placeTwips(new QLabel(this), QStringLiteral("FromPath"), 405, 4950, 3885, 240);
    FromPath->setVisible(false);

    // Load: the Documents folder (else the home folder), in backup mode.
    ignoreErrors([&] { setWindowTitle(QStringLiteral("Backup/Restore Database")); });
    ignoreErrors([&] {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        setFolder(!documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath());
    });
    ignoreErrors([&] { SSRibbon1[0]->setChecked(true); });
    ignoreErrors([&] {
        if (owner) {
            const QRect o = owner->frameGeometry();
            move(o.left() + (o.width() - width()) / 2, o.top() + (o.height() - height()) / 2);
        }
    });
}

void frmBackupRestore::setFolder(const QString& path)
{
    const QModelIndex index = mFolders->index(QDir::cleanPath(path));
    if (!index.isValid())
        return;
    Dir1->setCurrentIndex(index);
    Dir1->scrollTo(index);
    Dir1_Change();
}

void frmBackupRestore::Dir1_Change()
{
    const QModelIndex index = Dir1->currentIndex();
    ignoreErrors([&] { ToPath->setText(index.isValid() ? mFolders->filePath(index) : QString()); });
    ignoreErrors([&] { mLastDirPath = ToPath->text(); });
}

void frmBackupRestore::SSRibbon1_Click(int index, bool pressed)
{
    if (!pressed)
        return;
    const bool backup = index == 0;
    ignoreErrors([&] { TypeCaption->setText(backup ? QStringLiteral("Backup Database") : QStringLiteral("Restore Database")); });
    ignoreErrors([&] { buttonBR[0]->setText(backup ? QStringLiteral("&Backup") : QStringLiteral("&Restore")); });
    ignoreErrors([&] { FileNameFrame->setTitle(backup ? QStringLiteral("Backup to") : QStringLiteral("Restore from")); });
    ignoreErrors([&] { mMode = backup ? QStringLiteral("Backup") : QStringLiteral("Restore"); });
    ignoreErrors([&] { FromPath->setText(gDataPath); });
    ignoreErrors([&] { Dir1_Change(); });
}

void frmBackupRestore::buttonBR_Click(int index)
{
    switch (index) {
    case 0:
        if (mMode == QLatin1String("Backup")) {
            if (BackupDatabase())
                gLastBackup = GeneralDate(QDateTime::currentDateTime());
        } else {
            RestoreDatabase();
        }
        break;
    case 1:
        unloadMe();
        break;
    case 2:
        ShowHelpContext(109);
        break;
    default:
        break;
    }
}

QString frmBackupRestore::chosenFolder() const
{
    return DropTrailingSlash(ToPath->text());
}

bool frmBackupRestore::sameFolder() const
{
    // The same folder, also when reached by another spelling of its path; letter case counts.
    const auto canonical = [](const QString& path) {
        const QFileInfo info(path);
        const QString c = info.canonicalFilePath();
        return c.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : c;
    };
    return canonical(ToPath->text()) == canonical(FromPath->text());
}

bool frmBackupRestore::ReportDriveError(const ErrObject& err)
{
    SetMousePointer(vbDefault);
    QApplication::beep();
    if (err.Number == 68) {
        return MsgBox(QStringLiteral("A Drive Unavailable error has occurred.  Make sure a floppy diskette is placed securely in your drive."),
                      vbRetryCancel | vbCritical) == vbRetry;
    }
    if (MsgBox(err.Description + kCrLf + QStringLiteral("Number: ") + QString::number(err.Number), vbRetryCancel | vbCritical) == vbRetry)
        return true;
    m_closeAfterRun = true;
    return false;
}

bool frmBackupRestore::guarded(const std::function<void()>& statement)
{
    for (;;) {
        try {
            statement();
            return true;
        } catch (...) {
            if (!ReportDriveError(CurrentError(std::current_exception())))
                return false;
        }
    }
}

void frmBackupRestore::beginWork()
{
    setEnabled(false);
    UnloadOtherForms();
    SetMousePointer(vbHourglass);
    CloseSharedDatabase();
}

void frmBackupRestore::endWork()
{
    // The connection comes back whatever became of the copy.
    DoEvents();
    ReopenSharedDatabase();
    setEnabled(true);
    SetMousePointer(vbDefault);
}

bool frmBackupRestore::folderAccepted(const QString& sameFolderMessage)
{
    m_closeAfterRun = false;
    if (ToPath->text().isEmpty()) {
        MsgBox(QStringLiteral("A destination path must be specified!"));
        return false;
    }
    if (sameFolder()) {
        MsgBox(sameFolderMessage);
        return false;
    }
    return true;
}

bool frmBackupRestore::runCopy(const QString& source, const QString& target, const QString& message, bool toDataFile)
{
    beginWork();
    bool copied = false;
    {
        // Folding a log in and checking the copy read the whole file.
        LongWork busy;
        copied = guarded([&] { CopyFileOver(source, target, toDataFile); });
    }
    endWork();
    if (!copied) {
        if (m_closeAfterRun)
            unloadMe();
        return false;
    }
    if (gBackupFromPrompt) {
        gBackupFromPrompt = false;
        unloadMe();
    } else {
        MsgBox(message, vbInformation);
        buttonBR[1]->setFocus();
    }
    return true;
}

bool frmBackupRestore::BackupDatabase()
{
    if (!folderAccepted(QStringLiteral("You cannot backup from the same directory.  ") + QStringLiteral("Please select another destination path.")))
        return false;
    const QString folder = chosenFolder();
    const qint32 freeBytes = GetDiskFreeBytes(folder.isEmpty() ? QStringLiteral("/") : folder);
    // The query has said why it failed; a shortage it never measured is not reported.
    if (freeBytes < 0)
        return false;
    const QString live = FromPath->text() + kDatabaseFile;
    QString target = FindDatabaseFile(folder);
    if (!target.isEmpty()) {
        QFileInfo old(target);
        QFileInfo current(live);
        if (current.size() - old.size() > qint64(freeBytes)) {
            MsgBox(QStringList{QStringLiteral("There is not enough disk space to perform this backup."), QString(),
                               QStringLiteral("Below are some suggestions to help you overcome this problem:"),
                               QStringLiteral(" 1. Delete unnecessary files on your destination disk."),
                               QStringLiteral(" 2. Use the \"Compact Database\" service in the Tools Menu"),
                               QStringLiteral("     This may reduce the size of your database file."),
                               QStringLiteral(" 3. Select a different drive with more disk space.")}
                       .join(kCrLf),
                   vbCritical);
            return false;
        }
        const QString prompt = QStringLiteral("Replace last backup ") + target + QLatin1Char('\n') + Stamp(old.lastModified()) + QStringLiteral("\n\n")
                               + QStringLiteral("with current database ") + live + QLatin1Char('\n') + Stamp(QDateTime::currentDateTime())
                               + QLatin1Char('\n');
        if (MsgBox(prompt, vbYesNo | vbExclamation, QStringLiteral("Backup Database")) != vbYes)
            return false;
        DoEvents();
    } else {
        target = folder + QLatin1Char('/') + kDatabaseFile;
    }

    return runCopy(live, target, QStringLiteral("Backup complete."), false);
}

bool frmBackupRestore::IsHarbinvaleDatabase(const QString& path)
{
    // The file is looked at as it lies, whatever it turns out to be, and left byte for byte as it
    // was. Beside the engine's own check of the whole file, only what the program relies on is
    // checked, not a row: the tables with their fields, and the stored queries, each of which must
    // translate (one that cannot would fail at every start).
    return InspectDatabase(path, [](Database& db) {
        for (const QString& table : SchemaSql::Tables()) {
            const TableDefPtr def = db.TableDefs(table);
            for (const QString& field : SchemaSql::TableFields(table))
                def->Fields(field);
        }
        for (const QString& name : SchemaSql::Queries())
            db.QueryDefs(name);
        for (const QueryDefPtr& q : db.QueryDefs())
            q->CheckSQL();
    });
}

bool frmBackupRestore::RestoreDatabase()
{
    if (!folderAccepted(QStringLiteral("You cannot restore to the same directory.  Please select another source path.")))
        return false;
    const QString backup = FindDatabaseFile(chosenFolder());
    if (backup.isEmpty()) {
        MsgBox(QStringLiteral("Could not locate the Active database."), vbExclamation, QStringLiteral("Restore Database"));
        return false;
    }
    bool ours = false;
    {
        // The check reads the whole file: seconds for a large one.
        LongWork busy;
        ours = IsHarbinvaleDatabase(backup);
    }
    if (!ours) {
        MsgBox(QStringLiteral("The file ") + backup + QStringLiteral(" is not a ") + kProductName
                   + QStringLiteral(" database, or it is damaged.  Your current database has not been changed."),
               vbExclamation, QStringLiteral("Restore Database"));
        return false;
    }
    const QString live = FromPath->text() + kDatabaseFile;
    const QString prompt = QStringLiteral("Replace current database ") + live + QLatin1Char('\n') + Stamp(QDateTime::currentDateTime())
                           + QStringLiteral("\n\n") + QStringLiteral("with last backup ") + backup + QLatin1Char('\n')
                           + Stamp(QFileInfo(backup).lastModified()) + QLatin1Char('\n');
    if (MsgBox(prompt, vbYesNo | vbExclamation, QStringLiteral("Restore Database")) != vbYes)
        return false;
    DoEvents();

    return runCopy(backup, live, QStringLiteral("Restore complete."), true);
}

void frmBackupRestore::closeEvent(QCloseEvent* e)
{
    // A window opened from a prompt and closed without a run must not silence a later run.
    gBackupFromPrompt = false;
    UnloadingDialog::closeEvent(e);
}
