// The link view and its grid: status tabs, re-reading, sorting, column layout, row events,
// deletion and the highlighting that the runs ask for.
#include "mainwindow/frmMain.h"
#include "mainwindow/LinkGridModel.h"

#include "core/LongWork.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "core/modReferenceData.h"
#include "platform/jet/Database.h"
#include "platform/jet/JetErrors.h"
#include "platform/shell/SettingsStore.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"
#include "records/frmCustomizeGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <utility>

namespace {
const QString kLinkGrid = QStringLiteral("LinkGrid");
// The settings store gives a section's values back sorted by name; the order in which the
// layout was written is kept beside them under this name.
const QString kOrderValue = QStringLiteral("DisplayOrder");

const int kDefaultColumns[8] = {0, 1, 2, 4, 9, 10, 11, 14};
const int kDefaultWidths[8] = {540, 540, 1904, 1800, 585, 585, 675, 480};

bool isDefaultKey(const QString& key)
{
    for (int c : kDefaultColumns)
        if (LinkGridModel::ColumnKey(c) == key)
            return true;
    return false;
}
}

// ---- the link view ---------------------------------------------------------------------

qint16 frmMain::statusLow() const
{
    return gStatusFilter < 0 ? qint16(-1) : qint16(gStatusFilter - 1);
}

qint16 frmMain::statusHigh() const
{
    if (gStatusFilter < 0)
        return HideInactiveDeclined->isChecked() ? qint16(4) : qint16(99);
    return qint16(gStatusFilter + 1);
}

void frmMain::bindStatusBounds(const std::shared_ptr<QueryDef>& q)
{
    q->setParameter(QStringLiteral("StatusLow"), statusLow());
    q->setParameter(QStringLiteral("StatusHigh"), statusHigh());
}

void frmMain::writeCountLabel()
{
    long count = 0;
    ignoreErrors([&] { count = mLinkList ? mLinkList->RecordCount() : 0; });
    lblLinksInView->setText(QStringLiteral("[ ") + QString::number(count) + QStringLiteral(" link(s) in current view ]"));
}

// The view is walked to its end and back, so that its record count is exact.
void frmMain::completeLinkCount()
{
    if (mLinkList && mLinkList->RecordCount() > 0) {
        mLinkList->MoveLast();
        mLinkList->MoveFirst();
    }
}

// The view of a site under the shown tab, opened anew in the query's order.
void frmMain::openLinkView(const QString& site)
{
    // Reading the keys of a site of a million links takes a second or more: show the hourglass.
    LongWork busy;
    mOpenedSort.clear();
    mLinkListQuery->setParameter(QStringLiteral("Site"), site);
    bindStatusBounds(mLinkListQuery);
    mLinkList = mLinkListQuery->OpenRecordset(dbOpenDynaset);
    completeLinkCount();
}

void frmMain::openSortedLinkView(const QString& site)
{
    // A code without a sort field opens the query's order; the sort then reports the code.
    const QString field = GetSortField();
    if (field.isEmpty()) {
        openLinkView(site);
        return;
    }
    const QString sort = field + QStringLiteral(" Asc");
    LongWork busy;
    mLinkListQuery->setParameter(QStringLiteral("Site"), site);
    bindStatusBounds(mLinkListQuery);
    mOpenedSort.clear();
    mLinkList = mLinkListQuery->OpenRecordset(dbOpenDynaset, sort);
    mOpenedSort = sort;
    completeLinkCount();
}

void frmMain::ReReadLinkView()
{
    openLinkView(gCurrentSite);
    mGridModel->ReBind(mLinkList);
    writeCountLabel();
}

void frmMain::ReBindLinkGrid()
{
    mGridModel->ReBind(mLinkList);
}

void frmMain::RefreshLinkGrid()
{
    mGridModel->Refresh();
}

int frmMain::gridRows() const
{
    return mGridModel->rowCount();
}

qint32 frmMain::linkIdOfCurrentRow(bool* empty, bool readOn) const
{
    const QModelIndex cur = gridLinkList->currentIndex();
    const QString text = cur.isValid() ? mGridModel->cell(cur.row(), 13, readOn).toString() : QString();
    if (empty)
        *empty = text.isEmpty();
    return text.isEmpty() ? 0 : text.toInt();
}

void frmMain::LinksTab_Click()
{
    if (gSuppressEvents)
        return;
    const int filter = LinksTab->currentIndex() - 1;
    if (filter == gStatusFilter)
        return;
    gStatusFilter = qint16(filter);
    Trap t(QStringLiteral("frmMain"), QStringLiteral("LinksTab_Click"));
    t.step(1, [&] {
        if (mLinkListQuery && !gCurrentSite.isEmpty())
            ReReadLinkView();
    });
}

void frmMain::HideInactiveDeclined_Click()
{
    Trap t(QStringLiteral("frmMain"), QStringLiteral("HideInactiveDeclined_Click"));
    const bool checked = HideInactiveDeclined->isChecked();
    // Changing the tabs moves the selection; the tab handler must not re-read the view for that.
    const bool suppressed = gSuppressEvents;
    t.step(1, [&] {
        gSuppressEvents = true;
        const int n = LinksTab->count();
        if (!checked) {
            const int a = LinksTab->addTab(QIcon(QStringLiteral(":/images/grid/status_inactive.svg")), QStringLiteral("Inactive"));
            LinksTab->setTabToolTip(a, QStringLiteral("Show links in Inactive status"));
            const int b = LinksTab->addTab(QIcon(QStringLiteral(":/images/grid/status_declined.svg")), QStringLiteral("Declined"));
            LinksTab->setTabToolTip(b, QStringLiteral("Show links in Declined status"));
        } else if (n >= 7) {
            LinksTab->removeTab(n - 1);
            LinksTab->removeTab(n - 2);
        }
        gSuppressEvents = suppressed;
    });
    gSuppressEvents = suppressed;
    if (t.left() || gSuppressEvents)
        return;
    t.step(4, [&] {
        gStatusFilter = qint16(LinksTab->currentIndex() - 1);
        if (mLinkListQuery && !gCurrentSite.isEmpty())
            ReReadLinkView();
    });
    if (t.left())
        return;
    gHideInactiveDeclined = checked ? 1 : 0;
}

void frmMain::LoadCategories()
{
    // A failure leaves this procedure only: the list is read by nothing, and the program goes on
    // with its database open.
    Trap t(QStringLiteral("frmMain"), QStringLiteral("LoadCategories"));
    auto left = [&] { return t.left(); };
    // A site's list read before is used again while nothing could have changed it: no commit by
    // anyone, no write of this program's own, the file not opened again (see ChangeStamp). The
    // stamp is taken before the list is read, so a list is never kept under a stamp newer than
    // what it was read from.
    const QString site = gCurrentSite;
    const QVector<QPair<QString, QVariant>>* kept = nullptr;
    std::shared_ptr<QueryDef> q;
    RecordsetPtr rs;
    t.step(1, [&] {
        const ChangeStamp stamp = gDB->Stamp();
        if (!(stamp == mCategoriesStamp)) {
            mCategoriesBySite.clear();
            mCategoriesShown.reset();
            mCategoriesStamp = stamp;
        }
        if (const auto found = mCategoriesBySite.constFind(site); found != mCategoriesBySite.constEnd())
            kept = &found.value();
        else
            q = gDB->QueryDefs(QStringLiteral("qryCategories"));
    });
    if (left()) return;
    if (kept && mCategoriesShown == site)
        return;
    if (!kept) {
        t.step(2, [&] { q->setParameter(QStringLiteral("Site"), site); });
        if (left()) return;
        // The list is read once, front to back: its rows come in one statement.
        t.step(3, [&] { rs = q->OpenRecordset(dbOpenForwardOnly); });
        if (left()) return;
    }
    mCategoriesShown.reset();
    // The list's items are written over in place, the next site's list taking the items of the
    // last one (sites usually have lists of like length); only what is left over is removed.
    int filled = 0;
    const auto add = [&](const QPair<QString, QVariant>& row) {
        if (QListWidgetItem* item = lstCategory->item(filled)) {
            item->setText(row.first);
            item->setData(Qt::UserRole, row.second);
        } else {
            item = new QListWidgetItem(row.first);
            item->setData(Qt::UserRole, row.second);
            lstCategory->addItem(item);
        }
        ++filled;
    };
    // However the filling ends, even by a failure half-way, the list holds only what it filled.
    const auto trim = qScopeGuard([&] {
        while (lstCategory->count() > filled)
            delete lstCategory->takeItem(lstCategory->count() - 1);
    });
    if (kept) {
        for (const auto& row : *kept) {
            t.step(6, [&] { add(row); });
            if (left()) return;
        }
        if (!t.failed())
            mCategoriesShown = site;
        return;
    }
    QVector<QPair<QString, QVariant>> rows;
    while (rs && !t.left()) {
        bool eof = true;
        t.step(5, [&] { eof = rs->Eof(); });
        if (eof || t.left())
            break;
        t.step(6, [&] {
            const QVariant category = rs->Value(QStringLiteral("Category"));
            rows.append({category.isNull() ? QString() : category.toString(), rs->Value(QStringLiteral("id"))});
            add(rows.constLast());
        });
        if (!t.ok(7, [&] { rs->MoveNext(); }))
            break;
    }
    if (left()) return;
    t.step(8, [&] { if (rs) rs->Close(); });
    t.step(9, [&] { if (q) q->Close(); });
    // A list a failure may have left short is read again next time.
    if (left() || t.failed()) return;
    // A user has a handful of sites; a list made up of many stays bounded all the same.
    if (mCategoriesBySite.size() >= 64)
        mCategoriesBySite.clear();
    mCategoriesBySite.insert(site, std::move(rows));
    mCategoriesShown = site;
}

// ---- sorting -----------------------------------------------------------------------------

void frmMain::ClearSortMenuChecks()
{
    for (QAction* a : LinkMenuElementSub)
        ignoreErrors([&] { if (a->isCheckable()) a->setChecked(false); });
}

void frmMain::SortLinkGrid(qint16& iColumn)
{
    Trap t(QStringLiteral("frmMain"), QStringLiteral("SortLinkGrid"));
    bool none = true;
    t.step(1, [&] { none = !mLinkList || mLinkList->RecordCount() == 0; });
    if (t.left())
        return;
    if (none) {
        MsgBox(QStringLiteral("There are no links available."), vbInformation | vbOKOnly, ProgramTitle());
        return;
    }
    const QString openedSort = std::exchange(mOpenedSort, QString());
    if (iColumn == mLastSortColumn)
        mSortOrder = mSortOrder == QLatin1String("Asc") ? QStringLiteral("Desc") : QStringLiteral("Asc");
    ClearSortMenuChecks();
    RecordsetPtr clone;
    t.step(4, [&] { clone = mLinkList->Clone(); });
    if (t.left())
        return;
    if (iColumn == 13)
        iColumn = 14;
    gSortColumn = iColumn;
    const qint16 column = iColumn;
    // A view just opened in this order is already what a sorted copy would be.
    const bool sortedAlready = !openedSort.isEmpty() && openedSort == GetSortField() + QLatin1Char(' ') + mSortOrder;
    // A code without a sort field (a damaged setting) is reported once; the natural order takes
    // its place so that the next site selection does not report it again.
    auto leftOnBadCode = [&] {
        if (t.failed() && GetSortField().isEmpty()) {
            gSortColumn = 14;
            // The view stays in its order; the grid still shows it.
            ignoreErrors([&] { mGridModel->ReBind(mLinkList); });
            ignoreErrors([&] { writeCountLabel(); });
        }
        return t.left();
    };
    t.step(6, [&] { clone->setSort(GetSortField() + QLatin1Char(' ') + mSortOrder); });
    if (leftOnBadCode())
        return;
    mLastSortColumn = column;
    if (!sortedAlready) {
        t.step(8, [&] {
            RecordsetPtr sorted = clone->OpenRecordset(dbOpenDynaset);
            mLinkList = sorted;
        });
        if (leftOnBadCode())
            return;
    }
    t.step(9, [&] { completeLinkCount(); });
    if (t.left())
        return;
    t.step(10, [&] { mGridModel->ReBind(mLinkList); });
    if (t.left())
        return;
    t.step(11, [&] { writeCountLabel(); });
    if (t.left())
        return;
    t.step(12, [&] {
        const int item = column == 20 ? 12 : column;
        if (item >= 0 && item < LinkMenuElementSub.size() && LinkMenuElementSub[item]->isCheckable())
            LinkMenuElementSub[item]->setChecked(true);
    });
    if (t.left())
        return;
    t.step(13, [&] { clone->Close(); });
}

// ---- column layout -----------------------------------------------------------------------

void frmMain::setColumnTwips(int column, double twips)
{
    if (mColumnTwips.size() != LinkGridModel::ColumnCount) {
        mColumnTwips.resize(LinkGridModel::ColumnCount);
        for (int c = 0; c < LinkGridModel::ColumnCount; ++c)
            mColumnTwips[c] = LinkGridModel::kColumns[c].width;
    }
    mColumnTwips[column] = twips;
    mSizingColumns = true;
    gridLinkList->setColumnWidth(column, qMax(1, twipsToPixelsX(int(twips + 0.5))));
    mSizingColumns = false;
}

void frmMain::LoadGridLayout()
{
    QHeaderView* header = gridLinkList->horizontalHeader();
    if (mColumnTwips.size() != LinkGridModel::ColumnCount) {
        setColumnTwips(0, LinkGridModel::kColumns[0].width);
        connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
            // Only the user's sizing counts; hiding and showing a column resize it too.
            if (!mSizingColumns && size > 0 && column >= 0 && column < mColumnTwips.size())
                mColumnTwips[column] = pixelsToTwipsX(size);
        });
    }
    QList<QPair<QString, QString>> pairs;
    ignoreErrors([&] {
        const QList<QPair<QString, QString>> all = GetAllSettings(kProductName, kLinkGrid);
        QStringList order;
        for (const auto& p : all)
            if (p.first == kOrderValue)
                order = p.second.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& key : order)
            for (const auto& p : all)
                if (p.first == key)
                    pairs.append(p);
        for (const auto& p : all)
            if (p.first != kOrderValue && !order.contains(p.first))
                pairs.append(p);
    });

    // The display order: the shown columns at their places, the hidden ones after them.
    QVector<int> slot(LinkGridModel::ColumnCount, -1);
    QVector<bool> shown(LinkGridModel::ColumnCount, false);
    if (pairs.isEmpty()) {
        for (int k = 0; k < 8; ++k) {
            const int c = kDefaultColumns[k];
            slot[k] = c;
            shown[c] = true;
            ignoreErrors([&] { setColumnTwips(c, kDefaultWidths[k]); });
        }
    } else {
        for (int k = 0; k < pairs.size(); ++k) {
            const int c = LinkGridModel::ColumnOfKey(pairs[k].first);
            bool numeric = false;
            const double width = pairs[k].second.toDouble(&numeric);
            if (c < 0 || shown[c] || (numeric && width <= 0))
                continue;
            shown[c] = true;
            if (k < LinkGridModel::ColumnCount)
                slot[k] = c;
            if (numeric)
                ignoreErrors([&] { setColumnTwips(c, width); });
        }
        // Shown columns placed beyond the slots (more pairs than columns) keep their order.
        for (int c = 0; c < LinkGridModel::ColumnCount; ++c)
            if (shown[c] && !slot.contains(c))
                *std::find(slot.begin(), slot.end(), -1) = c;
    }
    for (int c = 0; c < LinkGridModel::ColumnCount; ++c)
        if (!slot.contains(c))
            *std::find(slot.begin(), slot.end(), -1) = c;
    ignoreErrors([&] {
        for (int v = 0; v < LinkGridModel::ColumnCount; ++v) {
            const int from = header->visualIndex(slot[v]);
            if (from != v)
                header->moveSection(from, v);
        }
    });
    mSizingColumns = true;
    for (int c = 0; c < LinkGridModel::ColumnCount; ++c)
        ignoreErrors([&] { gridLinkList->setColumnHidden(c, !shown[c]); });
    mSizingColumns = false;
}

void frmMain::writeLayout(const QList<QPair<QString, QString>>& values)
{
    QStringList order;
    for (const auto& v : values) {
        ignoreErrors([&] { SaveSetting(kProductName, kLinkGrid, v.first, v.second); });
        order.append(v.first);
    }
    if (!order.isEmpty())
        ignoreErrors([&] { SaveSetting(kProductName, kLinkGrid, kOrderValue, order.join(QLatin1Char(','))); });
}

void frmMain::SaveGridLayout(bool bFromChooser)
{
    ignoreErrors([&] { DeleteSetting(kProductName, kLinkGrid); });
    if (mColumnTwips.size() != LinkGridModel::ColumnCount)
        return;
    auto width = [&](int c) { return QString::number(mColumnTwips[c], 'g', 9); };
    QList<QPair<QString, QString>> values;
    if (bFromChooser) {
        frmCustomizeGrid* chooser = qobject_cast<frmCustomizeGrid*>(Forms::find(QStringLiteral("frmCustomizeGrid")));
        if (!chooser)
            return;
        for (int i = 0; i < chooser->Current->count(); ++i) {
            const QString caption = chooser->Current->item(i)->text();
            for (int c = 0; c < LinkGridModel::ColumnCount; ++c) {
                if (caption == QLatin1String(LinkGridModel::kColumns[c].caption)) {
                    values.append({LinkGridModel::ColumnKey(c), width(c)});
                    break;
                }
            }
        }
    } else {
        const QHeaderView* header = gridLinkList->horizontalHeader();
        for (int v = 0; v < LinkGridModel::ColumnCount; ++v) {
            const int c = header->logicalIndex(v);
            if (c >= 0 && !gridLinkList->isColumnHidden(c))
                values.append({LinkGridModel::ColumnKey(c), width(c)});
        }
    }
    writeLayout(values);
}

void frmMain::CustomizeLinkGrid()
{
    frmCustomizeGrid* chooser = nullptr;
    ignoreErrors([&] { chooser = frmCustomizeGrid::load(this); });
    if (!chooser)
        return;
    ignoreErrors([&] { chooser->exec(); });
    if (chooser->Action != 1)
        return;
    if (!chooser->Default)
        ignoreErrors([&] { SaveGridLayout(true); });
    ignoreErrors([&] { LoadGridLayout(); });
}

void frmMain::SetDefault(bool Save)
{
    try {
        if (Save) {
            DeleteSetting(kProductName, kLinkGrid);
            return;
        }
        frmCustomizeGrid* chooser = frmCustomizeGrid::load(this);
        chooser->Current->clear();
        chooser->Available->clear();
        for (int c = 0; c < LinkGridModel::ColumnCount; ++c) {
            const QString key = LinkGridModel::ColumnKey(c);
            if (key.startsWith(QLatin1Char('~')))
                continue;
            (isDefaultKey(key) ? chooser->Current : chooser->Available)->addItem(QString::fromLatin1(LinkGridModel::kColumns[c].caption));
        }
        if (chooser->Current->count() > 0)
            chooser->Current->setCurrentRow(0);
        if (chooser->Available->count() > 0)
            chooser->Available->setCurrentRow(0);
    } catch (...) {
        // A missing section (error 5) ends it quietly; anything else is reported quietly and the
        // stored layout dropped, so that the next start shows the built-in default.
        const ErrObject err = CurrentError(std::current_exception());
        if (err.Number == ErrNo::InvalidProcedureCall)
            return;
        HandleError(QStringLiteral("frmMain"), QStringLiteral("SetDefault"), err, 0, true);
        ignoreErrors([&] { DeleteSetting(kProductName, kLinkGrid); });
    }
}

// ---- grid events ---------------------------------------------------------------------------

QList<int> frmMain::SelectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& i : gridLinkList->selectionModel()->selectedRows())
        rows.append(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void frmMain::applyActiveRowStyle(const QString& style)
{
    mActiveRowStyle = style;
    QPalette pal = gridLinkList->palette();
    if (style == QLatin1String("ActiveRow")) {
        pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    } else {
        pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xC0, 0xC0, 0xC0));
        pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    }
    gridLinkList->setPalette(pal);
}

void frmMain::gridFocusChanged(bool in)
{
    if (in) {
        ignoreErrors([&] {
            gridLinkList->setUpdatesEnabled(false);
            applyActiveRowStyle(QStringLiteral("ActiveRow"));
            gridLinkList->selectionModel()->clearSelection();
            gridLinkList->setUpdatesEnabled(true);
        });
    } else if (SelectedRows().size() <= 1) {
        ignoreErrors([&] {
            gridLinkList->setUpdatesEnabled(false);
            applyActiveRowStyle(QStringLiteral("ActiveRowWithoutFocus"));
            gridLinkList->setUpdatesEnabled(true);
        });
    }
}

void frmMain::gridCurrentRowChanged(bool walkingDown)
{
    // After a jump only the new row is read: the grid reads the rows it shows when it paints them.
    // A row HighLightLink jumps to is the link it was given: its link is known without a read.
    // Walking down, the rows after it are read with it, where the next links will be looked for.
    ignoreErrors([&] {
        if (gridRows() <= 0)
            return;
        if (!walkingDown && mHighlightedRow >= 0 && gridLinkList->currentIndex().row() == mHighlightedRow)
            gCurrentLinkID = mHighlightedId;
        else
            gCurrentLinkID = linkIdOfCurrentRow(nullptr, walkingDown);
    });
}

void frmMain::gridDoubleClick()
{
    ignoreErrors([&] {
        if (gridRows() > 0) {
            bool empty = true;
            const qint32 id = linkIdOfCurrentRow(&empty);
            if (!empty)
                gCurrentLinkID = id;
        }
    });
    ignoreErrors([&] { LinkMenuElement_Click(LinkEdit); });
}

void frmMain::gridKeyDown(int key)
{
    switch (key) {
    case Qt::Key_Insert:
        ignoreErrors([&] { LinkMenuElement_Click(LinkNew); });
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ignoreErrors([&] { LinkMenuElement_Click(LinkEdit); });
        break;
    case Qt::Key_Delete:
        ignoreErrors([&] { LinkMenuElement_Click(LinkDelete); });
        break;
    default:
        break;
    }
}

void frmMain::popupLinkMenu(const QPoint& globalPos)
{
    popupWithCancel(LinkMenu, LinkMenuElement[14], LinkMenuElement[15], globalPos);
}

bool frmMain::confirmDelete()
{
    if (gConfirmDelete != QLatin1String("Yes"))
        return true;
    QString title;
    ignoreErrors([&] {
        const QModelIndex cur = gridLinkList->currentIndex();
        if (cur.isValid())
            title = mGridModel->index(cur.row(), 2).data().toString();
    });
    const int answer = MsgBox(QStringLiteral("This will permanently remove all selected reciprocal links.\r\n")
                                  + QStringLiteral("(Alternately, you may wish to change its status to inactive.)\r\n\r\n")
                                  + QStringLiteral("Do you wish to continue?"),
                              vbQuestion | vbYesNo, QStringLiteral("Delete Link \"") + title + QLatin1Char('"'));
    return answer != vbNo;
}

void frmMain::deleteSelectedRows()
{
    if (!confirmDelete())
        return;
    Trap t(QStringLiteral("frmMain"), QStringLiteral("gridLinkList_UnboundDeleteRow"));
    // The bookmarks are taken first: every deletion moves the later rows up one place.
    const QList<int> rows = SelectedRows();
    QList<QByteArray> bookmarks;
    for (int r : rows)
        bookmarks.append(mGridModel->bookmark(r));
    // The hourglass only: a repaint before the grid has let go of the deleted rows would read
    // rows from a view that has already lost them.
    LongWork busy;
    // The deletions are stored together, committed when the deleting ends, instead of one commit
    // (a disk sync) each. A failure first commits the links deleted before it, so that they stay
    // deleted whatever the error handler then decides; the deleting goes on in a new transaction.
    // Inside a transaction of someone else's the deletions simply join it.
    bool own = ignoreErrors([] { gDB->BeginTrans(); });
    const auto commit = [&] {
        if (!own)
            return true;
        own = false;
        if (ignoreErrors([] { gDB->CommitTrans(); }))
            return true;
        ignoreErrors([] { gDB->Rollback(); });
        return false;
    };
    QList<int> deleted;
    bool stored = true;
    for (int i = 0; i < rows.size() && !t.left(); ++i) {
        bool gone = false;
        if (t.ok(1, [&] {
                try {
                    mLinkList->setBookmark(bookmarks[i]);
                    mLinkList->Delete();
                } catch (...) {
                    // A link that was deleted elsewhere meanwhile has left the view as well.
                    gone = CurrentError(std::current_exception()).Number == JetErr::RecordDeleted;
                    stored = commit() && stored;
                    own = ignoreErrors([] { gDB->BeginTrans(); });
                    throw;
                }
            })
            || gone)
            deleted.append(rows[i]);
    }
    stored = commit() && stored;
    ignoreErrors([&] { gridLinkList->selectionModel()->clearSelection(); });
    if (stored) {
        ignoreErrors([&] { mGridModel->RemoveRows(deleted); });
    } else {
        // The file took the deletions back: the view is read again so that the grid shows what
        // the file holds.
        ignoreErrors([&] {
            mLinkList->Requery();
            mGridModel->ReBind(mLinkList);
        });
    }
    if (t.left() && t.lastAction() == ErrorActionEndProgram)
        return;
    ignoreErrors([&] { writeCountLabel(); });
}

// What a move of the grid's current row repaints: the rows, both headers (the current row's and
// column's sections are drawn apart) and the vertical scroll bar, whose repaint also repaints the
// window behind it, as it is not opaque.
std::array<QWidget*, 4> frmMain::heldGridAreas() const
{
    return {gridLinkList->viewport(), gridLinkList->verticalHeader()->viewport(),
            gridLinkList->horizontalHeader()->viewport(), gridLinkList->verticalScrollBar()};
}

// Holds the grid's areas unpainted, and the grid's scroll to its current row with them, or gives
// them back. The held scroll is made before the updates come back, so that it moves no pixels.
void frmMain::holdGridAreas(bool on)
{
    if (!on)
        gridLinkList->holdScroll(false);
    for (QWidget* a : heldGridAreas())
        a->setUpdatesEnabled(!on);
    if (on)
        gridLinkList->holdScroll(true);
}

void frmMain::showHeldGrid()
{
    mGridShowTimer->stop();
    if (mGridHeld) {
        mGridHeld = false;
        holdGridAreas(false);
    }
    mGridShown.start();
}

void frmMain::HighLightLink(const QString& sSiteID, qint32 lLinkID)
{
    // Runs highlight links faster than anyone can follow: the grid and its row selectors show the
    // highlighted link at most once per interval. A change that comes sooner after the last one
    // shown is made with their updates held, and shown whole when the interval is over.
    const auto areas = heldGridAreas();
    const bool soon = mGridHeld || (mGridShown.isValid() && mGridShown.elapsed() < kPaintIntervalMs);
    if (soon && !mGridHeld && std::all_of(areas.begin(), areas.end(), [](QWidget* a) { return a->updatesEnabled(); })) {
        holdGridAreas(true);
        mGridHeld = true;
        mGridShowTimer->start(int(std::max<qint64>(0, kPaintIntervalMs - mGridShown.elapsed())));
    }
    const auto shown = qScopeGuard([&] {
        if (!mGridHeld)
            mGridShown.start();
    });
    ignoreErrors([&] {
        QTreeWidgetItem* node = selectedNode();
        if ((!node || node->text(0) != sSiteID) && SiteList->topLevelItemCount() > 0) {
            selectNodeByKey(sSiteID);
            if (QTreeWidgetItem* sel = selectedNode())
                SelectSite(sel->text(0));
        }
    });
    ignoreErrors([&] {
        // The runs walk the links in the grid's order, so the link is most often on the row after
        // the current one: taking it from there spares a search of the view.
        // A row not read yet is left alone: reading it would cost a jump more than the look-up.
        int row = gridLinkList->currentIndex().row() + 1;
        const bool next = row > 0 && row < mGridModel->rowCount() && mGridModel->isRead(row)
            && mGridModel->cell(row, 13).toString() == QString::number(lLinkID);
        if (next) {
            mLinkList->setBookmark(mGridModel->bookmark(row));
        } else {
            mLinkList->FindFirst(QStringLiteral("ID = ") + QString::number(lLinkID));
            if (mLinkList->NoMatch())
                return;
            row = int(mLinkList->AbsolutePosition());
        }
        // A jump repaints the rows and their selectors whole: it is made with their updates held
        // and shown once, so that what waits to be repainted stays one area however many jumps
        // come before the next paint, instead of a region of scrolled pieces that every later
        // update must merge.
        const bool hold = !next && areas[0]->updatesEnabled() && areas[1]->updatesEnabled();
        if (hold)
            holdGridAreas(true);
        const auto show = qScopeGuard([&] {
            if (hold)
                holdGridAreas(false);
        });
        const QModelIndex idx = mGridModel->index(row, 0);
        const bool moved = gridLinkList->currentIndex() != idx;
        mHighlightedRow = row;
        mHighlightedId = lLinkID;
        const auto known = qScopeGuard([&] { mHighlightedRow = -1; });
        gridLinkList->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
        // The highlighted row is the only one selected: rows left selected from before would be
        // deleted with it by a Delete whose question names only this one.
        gridLinkList->selectionModel()->select(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // A shown grid scrolls to a new current row by itself; the same row again, or a hidden
        // grid, is brought into view here.
        if (!moved || !gridLinkList->isVisible() || !gridLinkList->hasAutoScroll())
            gridLinkList->scrollTo(idx);
    });
}
