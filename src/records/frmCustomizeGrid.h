#pragma once
// The column chooser of the main window's link grid: two lists of column captions, the columns
// that could be shown and the columns shown (top = leftmost). The window changes no grid itself;
// its owner reads Action, Default and Current once the window has hidden itself.
#include <QDialog>
#include <QPointer>

class QListWidget;
class QPushButton;
class QTableView;

class frmCustomizeGrid : public QDialog
{
    Q_OBJECT
public:
    // The role under which a grid's model gives each column's key in its horizontal header.
    static constexpr int ColumnKeyRole = Qt::UserRole + 100;

    // The loaded chooser, loading it hidden (centred over the owner window) when it is not.
    static frmCustomizeGrid* load(QWidget* mainWindow = nullptr);

    explicit frmCustomizeGrid(QWidget* mainWindow = nullptr);

    // Keeps each argument that is given, then fills both lists from the kept grid.
    void LoadList(QTableView* Grid = nullptr, QObject* Owner = nullptr);

    int Action = 0;        // 1 after Apply, 0 after Cancel and whenever the window becomes active
    bool Default = false;  // true after Default until a move button is pressed

    QListWidget* Available = nullptr;
    QListWidget* Current = nullptr;
    QListWidget* Backup_Available = nullptr;
    QListWidget* Backup_Current = nullptr;
    QPushButton* MoveButton[4] = {};
    QPushButton* CustomizeButtons[4] = {};

    void MoveButton_Click(int index);
    void CustomizeButtons_Click(int index);

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    void Activate();
    void RestoreLists();
    void callOwnerSetDefault(bool save);

    QPointer<QTableView> mGrid;
    QPointer<QObject> mOwner;
};
