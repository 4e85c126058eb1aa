#pragma once
// "Backup/Restore Database": copies Harbdat.mdb from the data folder into a folder the user
// picks, or back. Around the copy the shared connection is closed and opened again.
#include "platform/ui/UnloadingDialog.h"

#include <functional>

struct ErrObject;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QPushButton;
class QToolButton;
class QTreeView;

class frmBackupRestore : public UnloadingDialog
{
    Q_OBJECT
public:
    explicit frmBackupRestore(QWidget* owner = nullptr);

    bool BackupDatabase();
    bool RestoreDatabase();
    // Chooses a folder in the folder tree, as a click on it would.
    void setFolder(const QString& path);
    QString mode() const { return mMode; }

    // Whether a file can be restored: a database of this program that the engine finds whole,
    // with the program's tables, fields and stored queries. Reads no row of the tables, and leaves
    // the file and its folder byte for byte as they were: nothing is written or made beside it.
    static bool IsHarbinvaleDatabase(const QString& path);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void SSRibbon1_Click(int index, bool pressed);
    void Dir1_Change();
    void buttonBR_Click(int index);
    // Retry: true. Cancel: false; for any error but 68 the window closes too.
    bool ReportDriveError(const ErrObject& err);
    // Runs a file step, offering Retry on failure; false when the user cancelled.
    bool guarded(const std::function<void()>& statement);
    bool sameFolder() const;
    QString chosenFolder() const;
    // Refuses an empty choice or the data folder itself, with the mode's message.
    bool folderAccepted(const QString& sameFolderMessage);
    void beginWork();
    void endWork();
    // Closes the connection, copies, opens it again, and ends the run as its opener expects.
    // `toDataFile`: a restore, whose copy is on the disk before it takes the data file's place.
    bool runCopy(const QString& source, const QString& target, const QString& message, bool toDataFile);

    QString mMode;
    QString mLastDirPath;
    bool m_closeAfterRun = false;   // the error box was cancelled on an error that closes the window
    QToolButton* SSRibbon1[2] = {};
    QLabel* TypeCaption = nullptr;
    QGroupBox* FileNameFrame = nullptr;
    QLabel* ToPath = nullptr;
    QLabel* FromPath = nullptr;
    QTreeView* Dir1 = nullptr;
    QFileSystemModel* mFolders = nullptr;
    QPushButton* buttonBR[3] = {};
};
