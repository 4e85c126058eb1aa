/*
 * Lets the user move column captions between a list of hidden and a list of shown columns, and
 * order the shown ones. LoadList fills both lists from the grid's header and has to run before the
 * window is shown, because Activate then copies them as the state that Cancel goes back to. The
 * move buttons work on the two lists, while Default and Apply can call SetDefault on the owner.
 * Apply and Cancel set Action and hide the window, which stays loaded with its lists for the owner
 * to read.
 */
#include "records/frmCustomizeGrid.h"

#include "core/frmResources.h"
#include "core/modErrorHandler.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiHelpers.h"

#include <QAbstractItemModel>
#include <QCloseEvent>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>

namespace {
template <typename W>
W* place(W* w, int left, int top, int width, int height)
{
    w->setGeometry(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height));
    return w;
}

// Copies the selected entries of one list into the other (at insertAt, or appended when it is
// negative; each one selected there), removes them from the first, and selects the entry above
// the topmost removed one. Returns whether the first list still has entries.
bool moveSelected(QListWidget* from, QListWidget* to, int insertAt)
{
    for (int i = 0; i < from->count(); ++i) {
        if (!from->item(i)->isSelected())
            continue;
        // A list item belongs to one list, so a new one with the same text goes over and the old
        // one is deleted below.
        auto* item = new QListWidgetItem(from->item(i)->text());
        if (insertAt < 0)
            to->addItem(item);
        else
            to->insertItem(insertAt, item);
        // The selection is kept by the list's view, so an item can be selected only after it was
        // inserted.
        item->setSelected(true);
    }
    int topmost = -1;
    // Backwards, so that taking a row out does not shift the rows still to be looked at; topmost
    // ends as the smallest removed index. With rows 1 and 3 removed it becomes 3, then 1, and row
    // 0 is selected.
    for (int i = from->count() - 1; i >= 0; --i) {
        if (from->item(i)->isSelected()) {
            delete from->takeItem(i);
            topmost = i;
        }
    }
    if (from->count() == 0)
        return false;
    from->setCurrentRow(topmost > 0 ? topmost - 1 : 0);
    return true;
}

void copyList(const QListWidget* from, QListWidget* to)
{
    to->clear();
    for (int i = 0; i < from->count(); ++i)
        to->addItem(from->item(i)->text());
}
}

// Callers that come through here share one chooser: the constructor registers the window under the
// name searched for.
frmCustomizeGrid* frmCustomizeGrid::load(QWidget* mainWindow)
{
    if (auto* w = qobject_cast<frmCustomizeGrid*>(Forms::find(QStringLiteral("frmCustomizeGrid"))))
        return w;
    return new frmCustomizeGrid(mainWindow);
}

frmCustomizeGrid::frmCustomizeGrid(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                              | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmCustomizeGrid"));
    Forms::add(this);
    setWindowTitle(QStringLiteral("Customize"));
    setModal(true);
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    resize(twipsToPixelsX(5805), twipsToPixelsY(3030));

    // The places below are written as measured from the window. The frame stands at 45, -45, so
    // its children take 45 off the left and add 45 to the top: Available, at 90, 420 in the
    // window, is at 45, 465 in the frame.
    auto* frame = place(new QGroupBox(this), 45, -45, 5730, 2490);
    auto* label1 = place(new QLabel(QStringLiteral("Available Fields"), frame), 120 - 45, 180 + 45, 1800, 210);
    label1->setObjectName(QStringLiteral("Label1"));
    auto* label2 = place(new QLabel(QStringLiteral("Current Fields"), frame), 3225 - 45, 180 + 45, 1800, 210);
    label2->setObjectName(QStringLiteral("Label2"));

    Available = place(new QListWidget(frame), 90 - 45, 420 + 45, 2400, 1620);
    Available->setObjectName(QStringLiteral("Available"));
    Available->setSelectionMode(QAbstractItemView::ExtendedSelection);
    Current = place(new QListWidget(frame), 3225 - 45, 420 + 45, 2400, 1620);
    Current->setObjectName(QStringLiteral("Current"));
    Current->setSelectionMode(QAbstractItemView::ExtendedSelection);

    const struct { const char* caption; int left, top, width, height; } moves[4] = {
        {">", 2565, 660, 600, 315}, {"<", 2565, 1020, 600, 315}, {"&Up", 4365, 2115, 600, 285}, {"&Down", 5025, 2115, 600, 285}};
    for (int i = 0; i < 4; ++i) {
        auto* b = place(new QPushButton(QString::fromLatin1(moves[i].caption), frame), moves[i].left - 45, moves[i].top + 45,
                        moves[i].width, moves[i].height);
        b->setObjectName(QStringLiteral("MoveButton_%1").arg(i));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { MoveButton_Click(i); });
        MoveButton[i] = b;
    }

    const struct { const char* caption; int left, width; } buttons[4] = {
        {"&Default", 990, 1155}, {"&Apply", 2385, 1155}, {"&Cancel", 3600, 1155}, {"&Help", 45, 705}};
    for (int i = 0; i < 4; ++i) {
        auto* b = place(new QPushButton(QString::fromLatin1(buttons[i].caption), this), buttons[i].left, 2610, buttons[i].width, 330);
        b->setObjectName(QStringLiteral("CustomizeButtons_%1").arg(i));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, i] { CustomizeButtons_Click(i); });
        CustomizeButtons[i] = b;
    }
    CustomizeButtons[3]->setIcon(QIcon(QStringLiteral(":/images/toolbar/help.svg")));
    CustomizeButtons[1]->setEnabled(false);

    // Copies of the lists taken when the window becomes active, for Cancel; never shown.
    Backup_Available = new QListWidget(this);
    Backup_Available->setObjectName(QStringLiteral("Backup_Available"));
    Backup_Available->hide();
    Backup_Current = new QListWidget(this);
    Backup_Current->setObjectName(QStringLiteral("Backup_Current"));
    Backup_Current->hide();

    // Centred over the main window once, when loaded.
    if (mainWindow) {
        const QRect m = mainWindow->frameGeometry();
        move(m.left() + (m.width() - width()) / 2, m.top() + (m.height() - height()) / 2);
    }
}

// Grid and owner are held by QPointer, which turns null when the object is destroyed. Without a
// grid or a model both lists end empty; without arguments the grid kept earlier is read again.
void frmCustomizeGrid::LoadList(QTableView* Grid, QObject* Owner)
{
    if (Grid)
        mGrid = Grid;
    if (Owner)
        mOwner = Owner;
    ignoreErrors([&] { Current->clear(); });
    ignoreErrors([&] { Available->clear(); });
    if (!mGrid || !mGrid->model())
        return;
    const QAbstractItemModel* model = mGrid->model();
    for (int i = 0; i < model->columnCount(); ++i) {
        const QString key = model->headerData(i, Qt::Horizontal, ColumnKeyRole).toString();
        // A key starting with ~ keeps the column out of both lists. One starting with * is left
        // out only while the column is hidden, so it is listed here when shown but not offered
        // when hidden.
        if (key.startsWith(QLatin1Char('~')))
            continue;
        const QString caption = model->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
        if (mGrid->isColumnHidden(i)) {
            if (!key.startsWith(QLatin1Char('*')))
                Available->addItem(caption);
        } else {
            Current->addItem(caption);
        }
    }
    if (Current->count() > 0)
        Current->setCurrentRow(0);
    if (Available->count() > 0)
        Available->setCurrentRow(0);
}

void frmCustomizeGrid::showEvent(QShowEvent* e)
{
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, for instance on restoring a minimized
    // window. Taking the copies again then would lose the state that Cancel goes back to.
    if (!e->spontaneous())
        Activate();
}

void frmCustomizeGrid::Activate()
{
    Action = 0;
    Default = false;
    copyList(Available, Backup_Available);
    copyList(Current, Backup_Current);
}

void frmCustomizeGrid::RestoreLists()
{
    copyList(Backup_Available, Available);
    copyList(Backup_Current, Current);
}

// The direct connection runs the owner's SetDefault before this returns. The false case calls it
// without arguments, so the owner has to offer SetDefault to the meta-object system both with and
// without the bool.
void frmCustomizeGrid::callOwnerSetDefault(bool save)
{
    if (!mOwner)
        return;
    // The owner is reached by the member's name, so that this window needs none of its headers.
    if (save)
        QMetaObject::invokeMethod(mOwner, "SetDefault", Qt::DirectConnection, Q_ARG(bool, true));
    else
        QMetaObject::invokeMethod(mOwner, "SetDefault", Qt::DirectConnection);
}

void frmCustomizeGrid::CustomizeButtons_Click(int index)
{
    ignoreErrors([&] { CustomizeButtons[1]->setEnabled(false); });
    switch (index) {
    case 0:   // Default
        ignoreErrors([&] { MoveButton[0]->setEnabled(true); });
        ignoreErrors([&] { MoveButton[1]->setEnabled(true); });
        ignoreErrors([&] { callOwnerSetDefault(false); });
        ignoreErrors([&] { CustomizeButtons[1]->setEnabled(true); });
        Default = true;
        break;
    case 1:   // Apply
        // Set before hide, which ends a modal run and hands control back to the caller.
        Action = 1;
        // Still true when no move button was pressed since Default; the owner is then called a
        // second time, now with true.
        if (Default)
            ignoreErrors([&] { callOwnerSetDefault(true); });
        ignoreErrors([&] { CustomizeButtons[1]->setEnabled(false); });
        hide();
        break;
    case 2:   // Cancel
        Action = 0;
        ignoreErrors([&] { CustomizeButtons[1]->setEnabled(false); });
        ignoreErrors([&] { RestoreLists(); });
        hide();
        break;
    case 3:
        ShowHelpContext(103);
        break;
    default:
        break;
    }
}

void frmCustomizeGrid::MoveButton_Click(int index)
{
    Default = false;
    CustomizeButtons[1]->setEnabled(true);
    switch (index) {
    case 0: {   // add the selected available columns after the current entry of Current
        // With row 2 current the entries go in at 3; with no current row they go to the end.
        const int insertAt = Current->currentRow() >= 0 ? Current->currentRow() + 1 : Current->count();
        if (QListWidgetItem* cur = Current->currentItem())
            cur->setSelected(false);
        if (moveSelected(Available, Current, insertAt)) {
            MoveButton[1]->setEnabled(true);
        } else {
            MoveButton[0]->setEnabled(false);
        }
        break;
    }
    case 1: {   // remove the selected shown columns to the end of Available
        if (QListWidgetItem* cur = Available->currentItem())
            cur->setSelected(false);
        if (moveSelected(Current, Available, -1)) {
            MoveButton[0]->setEnabled(true);
        } else {
            // No column is left to show, so Apply is withheld until one is added back or Default
            // is pressed.
            CustomizeButtons[1]->setEnabled(false);
            MoveButton[1]->setEnabled(false);
        }
        break;
    }
    case 2:
    case 3: {   // move the current entry of Current one place up or down
        const int row = Current->currentRow();
        const int to = index == 2 ? row - 1 : row + 1;
        // The first entry cannot go up (0 gives -1), nor the last one down; without a current
        // entry the row is -1.
        if (row < 0 || to < 0 || to >= Current->count())
            break;
        // takeItem releases the item without deleting it, and the target index fits the shortened
        // list: moving B down in A, B, C leaves A, C and inserts B at 2.
        QListWidgetItem* item = Current->takeItem(row);
        Current->insertItem(to, item);
        Current->setCurrentRow(to);
        break;
    }
    default:
        break;
    }
}

void frmCustomizeGrid::reject()
{
    // Esc is the Cancel button.
    CustomizeButtons_Click(2);
}

void frmCustomizeGrid::closeEvent(QCloseEvent* e)
{
    if (e->spontaneous()) {
        // The title bar's close box cancels like the Cancel button; the window stays loaded so
        // that its lists outlive this showing.
        e->ignore();
        CustomizeButtons_Click(2);
        return;
    }
    // On a visible window a close made by code ends up in reject, so it cancels too.
    QDialog::closeEvent(e);
}
