// The Links commands that open the link window or change links: New, Edit, the e-mail and test
// queues, the status, and the test queue of whole statuses.
#include "mainwindow/frmMain.h"
#include "mainwindow/LinkGridModel.h"
#include "mainwindow/ModalDialog.h"

#include "core/clsDAO.h"
#include "core/globals.h"
#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "platform/jet/Database.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"
#include "records/clsSelectionDialog.h"
#include "records/frmSelectionDialog.h"
#include "records/frmLinks.h"
#include "records/frmSetTest.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>

namespace {
void noLinks()
{
    MsgBox(QStringLiteral("There are no links available."), vbInformation | vbOKOnly, ProgramTitle());
}

// The position chosen in a selection dialog, or -1 when the user cancelled.
int choose(QWidget* owner, const QString& caption, const QStringList& entries, qint32 defaultItem)
{
    // An empty answer becomes -1, so callers treat a negative result as cancelled. Otherwise the
    // answer is the zero-based position as text: "2" gives 2.
    clsSelectionDialog dialog;
    dialog.setParent(owner);
    dialog.setCaption(caption);
    const QString answer = dialog.GetSelection(entries, defaultItem).toString();
    return answer.isEmpty() ? -1 : answer.toInt();
}
}

// The link window reports back through gCurrentLinkID, so the code after the modal call decides by
// that global whether there is a new row to show.
void frmMain::newLink(Trap& t)
{
    if (gCurrentSite.isEmpty()) {
        MsgBox(QStringLiteral("You must create a site before adding a new link."), vbInformation | vbOKOnly, ProgramTitle());
        return;
    }
    const qint32 kept = gCurrentLinkID;
    // -1 marks that no link was made. If it is still there once the window closes, the former ID
    // is put back.
    gCurrentLinkID = -1;
    t.step(12, [&] { ShowModal(new frmLinks(this)); });
    if (t.left())
        return;
    if (gCurrentLinkID == -1) {
        gCurrentLinkID = kept;
    } else {
        // The order matters from here: the view is reopened, sorted, bound to the grid, and only
        // then searched, because the row number found must match the order the grid shows.
        t.step(14, [&] { openSortedLinkView(gCurrentSite); });
        if (t.left())
            return;
        t.step(15, [&] {
            if (mLinkList->RecordCount() > 0) {
                mLastSortColumn = -1;
                mSortOrder = QStringLiteral("Asc");
                // SortLinkGrid gets a local copy, so gSortColumn cannot be changed through the
                // argument.
                qint16 column = gSortColumn;
                SortLinkGrid(column);
            }
        });
        mOpenedSort.clear();
        if (t.left())
            return;
        t.step(16, [&] {
            gridLinkList->setUpdatesEnabled(false);
            mGridModel->ReBind(mLinkList);
            writeCountLabel();
        });
        if (t.left())
            return;
        t.step(17, [&] {
            // The recordset position is used directly as the grid row. NoUpdate moves the current
            // cell without touching the selection.
            if (mDAO->Search(mLinkList, QStringLiteral("ID = ") + QString::number(gCurrentLinkID)))
                gridLinkList->selectionModel()->setCurrentIndex(mGridModel->index(int(mLinkList->AbsolutePosition()), 0),
                                                                QItemSelectionModel::NoUpdate);
            gridLinkList->setUpdatesEnabled(true);
        });
        // Repeated outside the step, so painting resumes even when the search ends before its own
        // call.
        gridLinkList->setUpdatesEnabled(true);
        if (t.left())
            return;
    }
    t.step(18, [&] {
        gridLinkList->setFocus();
        DoEvents();
    });
}

void frmMain::editLink(Trap& t)
{
    if (gridRows() > 0)
        t.step(21, [&] { ShowModal(new frmLinks(this)); });
    else
        noLinks();
    if (t.left())
        return;
    t.step(22, [&] { gridLinkList->setFocus(); });
}

// The rows a queue or status command writes: the current row alone while fewer than two rows are
// selected, else every selected row in the order of the selection.
QList<QByteArray> frmMain::targetBookmarks() const
{
    QList<QByteArray> out;
    const QModelIndexList selected = gridLinkList->selectionModel()->selectedRows();
    // A single selected row does not count by itself: with row 7 selected and row 4 current, row 4
    // is written. With no current row either, the list stays empty and nothing is written.
    if (selected.size() < 2) {
        const QModelIndex cur = gridLinkList->currentIndex();
        if (cur.isValid())
            out << mGridModel->bookmark(cur.row());
    } else {
        for (const QModelIndex& i : selected)
            out << mGridModel->bookmark(i.row());
    }
    return out;
}

// Each record gets its own step, and the first one that makes the trap leave ends the run; rows
// updated before it keep their new values. setFields must write to mLinkList, which has been moved
// to the target and put in edit mode by then.
void frmMain::writeTargets(Trap& t, int line, const QList<QByteArray>& targets, const std::function<void()>& setFields)
{
    for (const QByteArray& bookmark : targets) {
        t.step(line, [&] {
            mLinkList->setBookmark(bookmark);
            mLinkList->Edit();
            setFields();
            mLinkList->Update();
        });
        if (t.left())
            return;
    }
}

void frmMain::setEmail(Trap& t)
{
    if (gridRows() == 0) {
        noLinks();
        return;
    }
    const int row = gridLinkList->currentIndex().row();
    // Collected before the dialog opens and before mLinkList is moved, so the rows written are
    // those chosen when the command began.
    const QList<QByteArray> targets = targetBookmarks();
    // The current row decides for all targets. If it is not queued, every target is queued with
    // the same message, even those already on the queue.
    const bool queued = mGridModel->index(row, 15).data().toInt() != 0;
    if (!queued) {
        qint32 defaultItem = -1;
        t.step(31, [&] {
            mLinkList->setBookmark(mGridModel->bookmark(row));
            // Message is stored from 1 while list positions start at 0: a stored 3 preselects
            // position 2, and choosing position 0 stores 1. A null Message reads as 0 and gives
            // -1.
            defaultItem = mLinkList->Value(QStringLiteral("Message")).toInt() - 1;
        });
        if (t.left())
            return;
        int k = -1;
        t.step(32, [&] { k = choose(this, QStringLiteral("Select E-mail"), gMessageTypeNames, defaultItem); });
        if (t.left() || k < 0)
            return;
        writeTargets(t, 33, targets, [&] {
            mLinkList->setValue(QStringLiteral("Message"), k + 1);
            mLinkList->setValue(QStringLiteral("EmailQueue"), 1);
        });
    } else {
        // Only the flag is cleared. Message stays, and is proposed again when the link is next
        // queued.
        writeTargets(t, 34, targets, [&] { mLinkList->setValue(QStringLiteral("EmailQueue"), 0); });
    }
    if (t.left())
        return;
    t.step(35, [&] { RefreshLinkGrid(); });
}

void frmMain::setForTest(Trap& t)
{
    if (gridRows() == 0) {
        noLinks();
        return;
    }
    const int row = gridLinkList->currentIndex().row();
    // The new value is the opposite of the current row's flag and goes to all targets alike, so a
    // mixed selection ends up uniform.
    const bool onQueue = mGridModel->index(row, 16).data().toBool();
    writeTargets(t, 43, targetBookmarks(), [&] { mLinkList->setValue(QStringLiteral("TestQueue"), !onQueue); });
    if (t.left())
        return;
    t.step(44, [&] { RefreshLinkGrid(); });
}

void frmMain::changeStatus(Trap& t)
{
    if (gridRows() == 0) {
        gridLinkList->setFocus();
        return;
    }
    const int row = gridLinkList->currentIndex().row();
    const QList<QByteArray> targets = targetBookmarks();
    int k = -1;
    // Status is stored as the list position itself, with no offset as for Message: choosing
    // position 2 writes 2.
    t.step(52, [&] { k = choose(this, QStringLiteral("Change Status"), gStatusNames, mGridModel->index(row, 17).data().toInt()); });
    if (t.left())
        return;
    if (k < 0) {
        gridLinkList->setFocus();
        return;
    }
    // Counted before writing, to tell later whether the change made rows drop out of the view.
    const int rowsBefore = gridRows();
    writeTargets(t, 55, targets, [&] { mLinkList->setValue(QStringLiteral("Status"), k); });
    if (t.left())
        return;
    // With the dormant tabs hidden the view is opened anew, in the query's order.
    t.step(56, [&] {
        if (HideInactiveDeclined->isChecked()) {
            openLinkView(gCurrentSite);
        } else {
            mLinkList->Requery();
            completeLinkCount();
        }
    });
    if (t.left())
        return;
    t.step(58, [&] {
        gridLinkList->setUpdatesEnabled(false);
        mGridModel->ReBind(mLinkList);
        writeCountLabel();
    });
    if (t.left()) {
        gridLinkList->setUpdatesEnabled(true);
        return;
    }
    t.step(59, [&] {
        // The old row number is reused only if the count is unchanged. If 10 rows became 9, that
        // number could point to another link, so no row is made current here.
        if (gridRows() == rowsBefore && row >= 0)
            gridLinkList->selectionModel()->setCurrentIndex(mGridModel->index(row, 0), QItemSelectionModel::NoUpdate);
    });
    gridLinkList->setUpdatesEnabled(true);
    t.step(60, [&] { gridLinkList->setFocus(); });
}

void frmMain::SetMultipleTests()
{
    Trap t(QStringLiteral("frmMain"), QStringLiteral("SetMultipleTests"));
    // The dialog stays loaded and keeps the user's choices; its close box unloads it.
    QPointer<frmSetTest> dialog;
    t.step(1, [&] {
        dialog = frmSetTest::instance();
        dialog->exec();
    });
    // A QPointer turns null when its object is deleted, so this test must come before the dialog
    // is asked for its choices.
    if (t.left() || !dialog)
        return;
    const QString choice = dialog->UserChoice();
    if (choice != QLatin1String("1") && choice != QLatin1String("2"))
        return;
    // "1" puts the matching links on the test queue and "2" takes them off.
    const bool queue = choice == QLatin1String("1");
    RecordsetPtr table;
    // The whole table is walked, not mLinkList, so links outside the grid's current view are
    // reached too.
    t.step(3, [&] { table = mDAO->OpenTable(gDB, QStringLiteral("tblLinkList")); });
    if (t.left() || !table)
        return;
    bool empty = true;
    t.step(4, [&] { empty = table->RecordCount() == 0; });
    if (t.left())
        return;
    if (empty) {
        noLinks();
    } else {
        const bool allSites = dialog->SelectAllSites();
        bool statuses[6];
        for (int s = 0; s < 6; ++s)
            statuses[s] = dialog->StatusToTest(s);
        t.step(5, [&] { table->MoveFirst(); });
        while (!t.left()) {
            // Starting from true ends the loop if Eof cannot be read.
            bool eof = true;
            t.step(6, [&] { eof = table->Eof(); });
            if (eof || t.left())
                break;
            // A return inside this lambda skips only the current row; MoveNext below still runs.
            t.step(7, [&] {
                if (!allSites && table->Value(QStringLiteral("SiteName")).toString() != gCurrentSite)
                    return;
                const QVariant status = table->Value(QStringLiteral("Status"));
                // Null becomes -1, and the range test then keeps any value outside 0 to 5 from
                // indexing the array.
                const int s = status.isNull() ? -1 : status.toInt();
                if (s < 0 || s > 5 || !statuses[s])
                    return;
                table->Edit();
                table->setValue(QStringLiteral("TestQueue"), queue);
                table->Update();
            });
            // Without this break, a failed move could leave the loop on the same row.
            if (!t.ok(8, [&] { table->MoveNext(); }))
                break;
        }
    }
    if (t.left())
        return;
    // The grid is bound to mLinkList rather than to the table just changed, so it is bound again
    // here.
    t.step(9, [&] {
        mGridModel->ReBind(mLinkList);
        writeCountLabel();
    });
    t.step(10, [&] { table->Close(); });
}
