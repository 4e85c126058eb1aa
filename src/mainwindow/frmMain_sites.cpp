// The site tree and the current site.
#include "mainwindow/frmMain.h"
#include "mainwindow/LinkGridModel.h"
#include "mainwindow/ModalDialog.h"

#include "core/frmSplash.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "platform/jet/Database.h"
#include "platform/jet/JetText.h"
#include "platform/jet/Recordset.h"
#include "platform/ui/MsgBox.h"
#include "records/frmSites.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTableView>
#include <QTreeWidget>

#include <optional>

namespace {
QTreeWidgetItem* makeNode(const QString& siteId)
{
    auto* node = new QTreeWidgetItem(QStringList{siteId});
    node->setData(0, Qt::UserRole, siteId);   // the node's key
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    QIcon icon(QStringLiteral(":/images/tree/site.svg"));
    icon.addFile(QStringLiteral(":/images/tree/site_selected.svg"), QSize(), QIcon::Selected);
    node->setIcon(0, icon);
    return node;
}
}

namespace {
// The node whose key is a site's name; none when the tree has no such node.
QTreeWidgetItem* siteNode(const QTreeWidget* tree, const QString& key)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->data(0, Qt::UserRole).toString() == key)
            return tree->topLevelItem(i);
    return nullptr;
}

// The highlighted node is always the current site, which the Sites menu's commands act on, so a
// right-button press (which only opens that menu on release) must not move the highlight.
class RightButtonKeepsSelection : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() != QEvent::MouseButtonPress && e->type() != QEvent::MouseButtonDblClick)
            return false;
        return static_cast<QMouseEvent*>(e)->button() == Qt::RightButton;
    }
};

// The writes of one rename or delete of a site: stored together, or none of them when any fails,
// so that no link is ever left under a name no site has.
class SiteChange
{
public:
    SiteChange() { gDB->BeginTrans(); }
    ~SiteChange()
    {
        if (!mCommitted)
            ignoreErrors([] { gDB->Rollback(); });
    }
    SiteChange(const SiteChange&) = delete;
    SiteChange& operator=(const SiteChange&) = delete;
    void commit()
    {
        gDB->CommitTrans();
        mCommitted = true;
    }

private:
    bool mCommitted = false;
};

// Runs an action on the links of one site, whatever their status. NewSite is ignored when the
// statement does not name it.
void runOnSiteLinks(const QString& jetSql, const QString& site, const QString& newSite = QString())
{
    std::shared_ptr<QueryDef> q = gDB->CreateQueryDef(QString(), jetSql);
    q->setParameter(QStringLiteral("Site"), site);
    if (!newSite.isNull())
        q->setParameter(QStringLiteral("NewSite"), newSite);
    q->Execute();
    q->Close();
}
}

namespace {
// The in-place edit of a site node's name: the window checks the new name when the edit ends and
// the node keeps its old name when the name is refused.
class SiteNameEditor : public QStyledItemDelegate
{
public:
    SiteNameEditor(frmMain* owner) : QStyledItemDelegate(owner), mOwner(owner) {}
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        // A message box taking the focus from the editor must not end the edit a second time.
        if (!line || mBusy)
            return;
        // Only the current site's node is ever renamed: the rename moves gCurrentSite's rows.
        if (index.data(Qt::UserRole).toString() != gCurrentSite)
            return;
        mBusy = true;
        const QString text = line->text();
        bool refused = true;
        ignoreErrors([&] { refused = mOwner->SiteList_AfterLabelEdit(text); });
        // The node shows the name as stored, which the rename has made its key.
        if (!refused)
            model->setData(index, index.data(Qt::UserRole), Qt::EditRole);
        mBusy = false;
    }

private:
    frmMain* mOwner;
    mutable bool mBusy = false;
};
}

void frmMain::installSiteEditor()
{
    // Only the Rename and Copy commands start an edit; a double-click opens the site window.
    SiteList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SiteList->setItemDelegate(new SiteNameEditor(this));
    SiteList->viewport()->installEventFilter(new RightButtonKeepsSelection(SiteList));
}

void frmMain::LoadSites(std::shared_ptr<Recordset>& rs)
{
    Trap t(QStringLiteral("frmMain"), QStringLiteral("LoadSites"));
    mFillingTree = true;
    bool empty = true;
    t.step(1, [&] { empty = !rs || (rs->Bof() && rs->Eof()) || rs->RecordCount() == 0; });
    if (!t.left() && !empty) {
        t.step(2, [&] { rs->MoveFirst(); });
        while (!t.left()) {
            bool eof = true;
            t.step(3, [&] { eof = rs->Eof(); });
            if (t.left() || eof)
                break;
            t.step(4, [&] { SiteList->addTopLevelItem(makeNode(rs->Value(QStringLiteral("SiteID")).toString())); });
            if (!t.ok(5, [&] { rs->MoveNext(); }))
                break;
        }
    }
    mFillingTree = false;
}

QTreeWidgetItem* frmMain::selectedNode() const
{
    // The first of the tree's selected items, found without building their list (and the set
    // that list is made unique with): runs ask for it at every link. The selection is gathered
    // anew only when it or the items have changed since the last time; the item found then is
    // checked again, as hiding it or resetting the selection tells nobody.
    const auto takes = [](const QModelIndex& index) {
        const Qt::ItemFlags flags = index.flags();
        return (flags & Qt::ItemIsSelectable) && (flags & Qt::ItemIsEnabled);
    };
    QTreeWidgetItem*& found = *mSelectedNode;
    if (found) {
        const QModelIndex index = SiteList->indexFromItem(found);
        if (index.isValid() && SiteList->selectionModel()->isSelected(index) && takes(index) && !found->isHidden())
            return found;
        found = nullptr;
    }
    const QItemSelection selection = SiteList->selectionModel()->selection();
    bool first = true;
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            for (int column = range.left(); column <= range.right(); ++column) {
                const QModelIndex index = range.model()->index(row, column, range.parent());
                QTreeWidgetItem* item = takes(index) ? SiteList->itemFromIndex(index) : nullptr;
                if (item && !item->isHidden()) {
                    // Kept only when nothing was passed over before it: what decides it then is
                    // the selection's order and this item alone.
                    if (first)
                        found = item;
                    return item;
                }
                first = false;
            }
        }
    }
    return nullptr;
}

void frmMain::selectNodeByKey(const QString& key)
{
    // A key that no node has leaves the selection as it was.
    if (QTreeWidgetItem* node = siteNode(SiteList, key)) {
        mFillingTree = true;
        SiteList->setCurrentItem(node);
        node->setSelected(true);
        mFillingTree = false;
    }
}

bool frmMain::findSiteRow(const QString& name)
{
    // Sites are few and selected again and again: their names and bookmarks are read in one
    // statement and kept, and a kept row is taken once the view shows it there still, holding
    // the same site; anything else (a site added, renamed or deleted since) is searched for in
    // the view as before. The names compare as the view's search compares them.
    const long count = mSites->RecordCount();
    const int field = mSites->FieldIndex(QStringLiteral("SiteID"));
    if (mSiteRowsOf != mSites.get() || mSiteRowsCount != count) {
        mSiteRows.clear();
        // A row another program deleted keeps its place, without a name.
        for (const Recordset::RecordValues& r : mSites->ReadRows(0, int(count), {field}))
            mSiteRows.append({r.deleted ? QString() : r.values.value(0).toString(), r.bookmark});
        mSiteRowsOf = mSites.get();
        mSiteRowsCount = count;
    }
    for (qsizetype i = 0; i < mSiteRows.size(); ++i) {
        if (mSiteRows[i].first.isNull() || jetCompareText(mSiteRows[i].first, name) != 0)
            continue;
        const QVector<Recordset::RecordValues> now = mSites->ReadRows(long(i), 1, {field});
        if (now.size() == 1 && !now[0].deleted && now[0].bookmark == mSiteRows[i].second
            && jetCompareText(now[0].values.value(0).toString(), name) == 0) {
            mSites->setBookmark(now[0].bookmark);
            return true;
        }
        break;
    }
    mSiteRowsOf = nullptr;   // read again at the next selection
    mSites->FindFirst(QStringLiteral("SiteID = ") + QuoteCriteria(name));
    return !mSites->NoMatch();
}

void frmMain::SelectSite(const QString& siteName)
{
    const QString name = siteName;   // callers may pass gCurrentSite itself
    Trap t(QStringLiteral("frmMain"), QStringLiteral("SelectSite"));
    bool found = false;
    t.step(2, [&] {
        found = findSiteRow(name);
    });
    if (t.left())
        return;
    if (!found) {
        MsgBox(QStringLiteral("Settings for site \"") + name + QStringLiteral("\" could not be retrieved.")
                   + QStringLiteral("\r\n\r\n")
                   + QStringLiteral("If this problem persists, exit Harbinvale and restart \r\n")
                   + QStringLiteral("the program.  If it still persists, try repairing the \r\n")
                   + QStringLiteral("database by selecting the Repair Database option in \r\n")
                   + QStringLiteral("the Tools menu."),
               vbExclamation | vbOKOnly, ProgramTitle());
        // The site that was current stays current, so that later commands never act on a
        // site that does not exist.
        return;
    }
    gCurrentSite = name;
    t.step(4, [&] { gSiteTestMyLink = mSites->Value(QStringLiteral("TestForMyLinkAtRecipSite")).toBool(); });
    t.step(5, [&] { gSiteTestMyImage = mSites->Value(QStringLiteral("TestForMyImageAtRecipSite")).toBool(); });
    t.step(6, [&] { gSiteTestRecipLink = mSites->Value(QStringLiteral("TestForRecipLinkAtMySite")).toBool(); });
    t.step(7, [&] { gSiteTestRecipImage = mSites->Value(QStringLiteral("TestForRecipImageAtMySite")).toBool(); });
    if (t.left())
        return;
    t.step(8, [&] { setCaption(name); });
    if (t.left())
        return;
    t.step(9, [&] { openSortedLinkView(gCurrentSite); });
    if (t.left())
        return;
    t.step(10, [&] { LoadCategories(); });
    if (t.left())
        return;
    mLastSortColumn = -1;
    mSortOrder = QStringLiteral("Asc");
    t.step(11, [&] {
        if (mLinkList && mLinkList->RecordCount() > 0) {
            qint16 column = gSortColumn;
            SortLinkGrid(column);
        } else {
            mGridModel->ReBind(mLinkList);
            writeCountLabel();
        }
    });
    mOpenedSort.clear();
    if (t.left())
        return;
    t.step(12, [&] {
        if (gridRows() > 0)
            gCurrentLinkID = linkIdOfCurrentRow();
    });
}

void frmMain::NewSite()
{
    Trap t(QStringLiteral("frmMain"), QStringLiteral("NewSite"));
    t.step(1, [&] {
        if (mSites)
            mSites->Close();
        mSites = mDAO->OpenTable(gDB, QStringLiteral("tblSites"));
    });
    if (t.left())
        return;
    t.step(2, [&] {
        if (siteNode(SiteList, gCurrentSite))
            throw RuntimeError(ErrObject{35602, QStringLiteral("Key is not unique in collection"), QStringLiteral("SiteList")});
        SiteList->addTopLevelItem(makeNode(gCurrentSite));
    });
    if (t.left())
        return;
    t.step(3, [&] {
        if (SiteList->topLevelItemCount() > 0) {
            selectNodeByKey(gCurrentSite);
            if (QTreeWidgetItem* node = selectedNode())
                SelectSite(node->text(0));
        }
    });
    if (t.left())
        return;
    t.step(4, [&] { mSiteCount = SiteList->topLevelItemCount(); });
    if (t.left())
        return;
    t.step(5, [&] { setCaption(gCurrentSite); });
}

void frmMain::nodeClick(QTreeWidgetItem* item)
{
    if (!item)
        return;
    ignoreErrors([&] { SelectSite(item->text(0)); });
}

void frmMain::siteListKeyDown(int key)
{
    switch (key) {
    case Qt::Key_Insert:
        ignoreErrors([&] { SitesMenuElement_Click(SiteNew); });
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ignoreErrors([&] { SitesMenuElement_Click(SiteEdit); });
        break;
    case Qt::Key_Delete:
        ignoreErrors([&] { SitesMenuElement_Click(SiteDelete); });
        break;
    default:
        break;
    }
}

// A menu of the menu bar popped up over a list, with its separator and "<Ca&ncel>" shown only there.
void frmMain::popupWithCancel(QMenu* menu, QAction* separator, QAction* cancel, const QPoint& globalPos)
{
    ignoreErrors([&] { separator->setVisible(true); });
    ignoreErrors([&] { cancel->setVisible(true); });
    ignoreErrors([&] { menu->exec(globalPos); });
    ignoreErrors([&] { separator->setVisible(false); });
    ignoreErrors([&] { cancel->setVisible(false); });
}

void frmMain::popupSitesMenu(const QPoint& globalPos)
{
    popupWithCancel(SitesMenu, SitesMenuElement[SiteCancelSeparator], SitesMenuElement[SiteCancel], globalPos);
}

// Selects the node whose text is gCurrentSite exactly, else the first node, and makes its site
// current; with no node nothing is selected.
void frmMain::selectRememberedSite()
{
    if (SiteList->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem* node = SiteList->topLevelItem(0);
    if (!gCurrentSite.isEmpty()) {
        for (int i = 0; i < SiteList->topLevelItemCount(); ++i) {
            if (SiteList->topLevelItem(i)->text(0) == gCurrentSite) {
                node = SiteList->topLevelItem(i);
                break;
            }
        }
    }
    selectNodeByKey(node->data(0, Qt::UserRole).toString());
    QTreeWidgetItem* sel = selectedNode();
    SelectSite(sel ? sel->text(0) : node->text(0));
}

void frmMain::SiteButtons_Click(int index)
{
    // The buttons by their place, each with the Sites menu item it stands for.
    static const int items[4] = {SiteNew, SiteEdit, SiteCopy, SiteDelete};
    if (index >= 0 && index < 4)
        ignoreErrors([&] { SitesMenuElement_Click(items[index]); });
}

void frmMain::SitesMenuElement_Click(int index)
{
    if (index < 0 || index >= SitesMenuElement.size() || !runnable(SitesMenuElement[index]))
        return;
    if ((index == SiteEdit || index == SiteCopy || index == SiteRename || index == SiteDelete) && !hasSites()) {
        showNoSites();
        return;
    }
    switch (index) {
    case SiteNew: {   // the site window creates the site under the name it hands back
        QString before;
        qint32 countBefore = 0;
        ignoreErrors([&] { mSiteCount = mSites->RecordCount(); });
        countBefore = mSiteCount;
        before = gCurrentSite;
        gCurrentSite = QStringLiteral("*New");
        ignoreErrors([&] { ShowModal(new frmSites(this)); });
        qint32 countAfter = countBefore;
        ignoreErrors([&] {
            mSites->Requery();
            if (mSites->RecordCount() > 0)
                mSites->MoveLast();
            countAfter = mSites->RecordCount();
        });
        if (countAfter <= countBefore) {
            gCurrentSite = before;
        } else if (gCurrentSite != QLatin1String("*New")) {
            ignoreErrors([&] { NewSite(); });
        } else {
            MsgBox(QStringLiteral("An error was encountered while adding a new site.  ") + kProductName
                       + QStringLiteral("\r\nwill restart in an attempt to resolve this problem."),
                   vbExclamation | vbOKOnly, ProgramTitle());
            ignoreErrors([&] { RestartProgram(kProductName); });
        }
        break;
    }
    case SiteEdit:   // the site shown last in the window becomes current
        ignoreErrors([&] { ShowModal(new frmSites(this)); });
        ignoreErrors([&] {
            if (SiteList->topLevelItemCount() > 0) {
                selectNodeByKey(gCurrentSite);
                if (QTreeWidgetItem* node = selectedNode())
                    SelectSite(node->text(0));
            }
        });
        break;
    case SiteCopy:   // then name the copy at once
        if (CopySite())
            ignoreErrors([&] {
                if (QTreeWidgetItem* node = siteNode(SiteList, gCurrentSite))
                    SiteList->editItem(node, 0);
            });
        break;
    case SiteRename:
        ignoreErrors([&] {
            if (QTreeWidgetItem* node = siteNode(SiteList, gCurrentSite))
                SiteList->editItem(node, 0);
        });
        break;
    case SiteDelete:
        ignoreErrors([&] { DeleteSite(); });
        break;
    default:
        break;
    }
}

// ---- rename ---------------------------------------------------------------------------------

bool frmMain::SiteList_AfterLabelEdit(const QString& newName)
{
    // An edit still open when the window closes ends with the window: its name is not taken.
    if (mClosing || !mSites)
        return true;
    // A run relies on its site keeping its name until it returns.
    if (mRun != Run::None)
        return true;
    Trap t(QStringLiteral("frmMain"), QStringLiteral("SiteList_AfterLabelEdit"));
    // Names are stored without trailing blanks; a name of blanks alone is no name.
    const QString trimmed = TrimSiteName(newName);
    if (trimmed.isEmpty())
        return true;
    if (newName.size() > 50) {
        MsgBox(QStringLiteral("The site name must be 50 characters or less."), vbExclamation | vbOKOnly, ProgramTitle());
        return true;
    }
    if (trimmed.toUpper() == QLatin1String("*NEW")) {
        MsgBox(QStringLiteral("This name is reserved for system use.  Please choose another name."), vbExclamation | vbOKOnly,
               ProgramTitle());
        return true;
    }
    bool inUse = false;
    t.step(4, [&] { inUse = mDAO->Search(mSites, QStringLiteral("SiteID = ") + QuoteCriteria(trimmed), true); });
    if (t.left())
        return true;
    if (inUse) {
        MsgBox(QStringLiteral("This site name is already in use."), vbExclamation | vbOKOnly, ProgramTitle());
        return true;
    }
    bool renamed = false;
    t.step(5, [&] { renamed = RenameSite(trimmed); });
    return !renamed;
}

void frmMain::undoSiteChange(const QString& site)
{
    // The site's rows are as they were before the change: the window reads them afresh.
    ignoreErrors([&] { mSites->CancelUpdate(); });
    ignoreErrors([&] {
        mSites->Close();
        mSites = mDAO->OpenTable(gDB, QStringLiteral("tblSites"));
    });
    ignoreErrors([&] {
        selectNodeByKey(site);
        SelectSite(site);
    });
}

bool frmMain::RenameSite(const QString& sNewName)
{
    Trap t(QStringLiteral("frmMain"), QStringLiteral("RenameSite"));
    const QString oldName = gCurrentSite;
    QTreeWidgetItem* node = siteNode(SiteList, oldName);
    // The links of every status, the categories and the site's row move in one transaction.
    std::optional<SiteChange> change;
    bool ok = t.ok(1, [&] {
        change.emplace();
        runOnSiteLinks(QStringLiteral("PARAMETERS [Site] Text, [NewSite] Text; "
                                      "UPDATE tblLinkList SET SiteName = [NewSite] WHERE SiteName = [Site];"),
                       oldName, sNewName);
    });
    ok = ok && t.ok(5, [&] {
        std::shared_ptr<QueryDef> q = gDB->QueryDefs(QStringLiteral("qryUpdateCat"));
        q->setParameter(QStringLiteral("Site"), oldName);
        q->setParameter(QStringLiteral("NewSite"), sNewName);
        q->Execute();
        q->Close();
    });
    bool rowFound = false;
    ok = ok && t.ok(6, [&] {
        if (mSites->Eof() || mSites->Bof() || mSites->Value(QStringLiteral("SiteID")).toString() != oldName)
            mDAO->Search(mSites, QStringLiteral("SiteID = ") + QuoteCriteria(oldName));
        rowFound = !mSites->Eof() && !mSites->Bof() && mSites->Value(QStringLiteral("SiteID")).toString() == oldName;
        if (rowFound) {
            mSites->Edit();
            mSites->setValue(QStringLiteral("SiteID"), sNewName);
            mSites->Update();
        }
    });
    // Without its row there is no site to rename: its links stay where they were.
    ok = ok && rowFound && t.ok(7, [&] { change->commit(); });
    if (!ok) {
        change.reset();
        undoSiteChange(oldName);
        return false;
    }
    gCurrentSite = sNewName;
    if (node)
        node->setData(0, Qt::UserRole, sNewName);
    t.step(2, [&] { openLinkView(sNewName); });
    if (t.left())
        return true;
    t.step(3, [&] {
        gridLinkList->setUpdatesEnabled(false);
        mGridModel->ReBind(mLinkList);
        writeCountLabel();
        gridLinkList->setUpdatesEnabled(true);
    });
    if (t.left())
        return true;
    t.step(4, [&] { setCaption(sNewName); });
    return true;
}

// ---- delete ---------------------------------------------------------------------------------

void frmMain::clearCurrentSite()
{
    // No site is left: none is current, and the settings remember none.
    gCurrentSite.clear();
    ignoreErrors([&] { setCaption(); });
    ignoreErrors([&] {
        if (mLinkList)
            mLinkList->Requery();
        completeLinkCount();
    });
    ignoreErrors([&] { mGridModel->ReBind(mLinkList); });
    ignoreErrors([&] { writeCountLabel(); });
}

void frmMain::DeleteSite()
{
    Trap t(QStringLiteral("frmMain"), QStringLiteral("DeleteSite"));
    const int answer = MsgBox(QStringLiteral("By deleting this site, all corresponding links in your ")
                                  + QStringLiteral("reciprocal link list will be removed.") + QStringLiteral("\r\n\r\n")
                                  + QStringLiteral("Do you wish to continue?"),
                              vbQuestion | vbYesNo, QStringLiteral("Delete Site \"") + gCurrentSite + QLatin1Char('"'));
    if (answer != vbYes)
        return;
    const QString site = gCurrentSite;
    // The links of every status and the site's row go in one transaction.
    std::optional<SiteChange> change;
    bool ok = t.ok(2, [&] {
        mGridModel->ReBind(nullptr);
        change.emplace();
    });
    ok = ok && t.ok(3, [&] {
        runOnSiteLinks(QStringLiteral("PARAMETERS [Site] Text; DELETE FROM tblLinkList WHERE SiteName = [Site];"), site);
    });
    ok = ok && t.ok(4, [&] {
        if (mSites->Eof() || mSites->Bof() || mSites->Value(QStringLiteral("SiteID")).toString() != site)
            mDAO->Search(mSites, QStringLiteral("SiteID = ") + QuoteCriteria(site));
        if (!mSites->Eof() && !mSites->Bof() && mSites->Value(QStringLiteral("SiteID")).toString() == site)
            mSites->Delete();
        change->commit();
    });
    if (!ok) {
        change.reset();
        undoSiteChange(site);
        return;
    }
    int position = 0;
    t.step(5, [&] {
        // The deleted site's own node, which is the selected one unless code chose the site.
        QTreeWidgetItem* node = siteNode(SiteList, site);
        if (!node)
            node = selectedNode();
        position = node ? SiteList->indexOfTopLevelItem(node) + 1 : 0;
        mFillingTree = true;
        delete node;
        mFillingTree = false;
    });
    if (t.left())
        return;
    t.step(6, [&] {
        QTreeWidgetItem* next = nullptr;
        if (position > 1)
            next = SiteList->topLevelItem(position - 2);
        else if (SiteList->topLevelItemCount() > 0)
            next = SiteList->topLevelItem(0);
        if (next) {
            selectNodeByKey(next->data(0, Qt::UserRole).toString());
            SelectSite(next->text(0));
        } else {
            clearCurrentSite();
        }
    });
}

// ---- copy -----------------------------------------------------------------------------------

bool frmMain::CopySite()
{
    Trap t(QStringLiteral("frmMain"), QStringLiteral("CopySite"));
    bool result = false;
    bool copyLinks = false;
    bool hasLinks = false;
    t.step(1, [&] {
        RecordsetPtr rs = gDB->OpenRecordset(QStringLiteral("SELECT ID FROM tblLinkList WHERE SiteName = ") + QuoteCriteria(gCurrentSite));
        hasLinks = rs->RecordCount() > 0;
        rs->Close();
    });
    if (t.left())
        return result;
    if (hasLinks) {
        const int answer = MsgBox(QStringLiteral("Do you wish to copy the reciprocal links for this site ")
                                      + QStringLiteral("as well as the site properties?"),
                                  vbQuestion | vbYesNoCancel, ProgramTitle());
        if (answer == vbCancel)
            return false;
        copyLinks = answer == vbYes;
    }
    const QString source = gCurrentSite;
    QString newName;
    t.step(2, [&] {
        newName = TrimSiteName(QStringLiteral("Copy of ") + source);
        for (int n = 2; mDAO->Search(mSites, QStringLiteral("SiteID = ") + QuoteCriteria(newName), true); ++n)
            newName = TrimSiteName(QStringLiteral("Copy (") + QString::number(n) + QStringLiteral(") of ") + source);
    });
    if (t.left())
        return result;
    // A name longer than a site name can be is no copy: nothing is written.
    if (newName.size() > 50) {
        MsgBox(QStringLiteral("Could not copy site."), vbOKOnly, ProgramTitle());
        return false;
    }
    t.step(3, [&] {
        std::shared_ptr<QueryDef> q = gDB->QueryDefs(QStringLiteral("qryCopySite"));
        q->setParameter(QStringLiteral("SiteID"), source);
        q->setParameter(QStringLiteral("NewSiteID"), newName);
        q->Execute();
        q->Close();
    });
    if (t.left())
        return result;
    t.step(4, [&] {
        mSites->Close();
        mSites = mDAO->OpenTable(gDB, QStringLiteral("tblSites"));
        if (mSites->RecordCount() > 0)
            mSites->MoveLast();
    });
    if (t.left())
        return result;
    bool found = false;
    t.step(5, [&] { found = mDAO->Search(mSites, QStringLiteral("SiteID = ") + QuoteCriteria(newName)); });
    if (t.left())
        return result;
    if (!found) {
        MsgBox(QStringLiteral("Could not copy site."), vbOKOnly, ProgramTitle());
        return false;
    }
    result = true;
    if (copyLinks)
        t.step(6, [&] { CopyLinks(source, newName); });
    if (t.left())
        return result;
    t.step(7, [&] { SiteList->addTopLevelItem(makeNode(newName)); });
    if (t.left())
        return result;
    t.step(8, [&] {
        selectNodeByKey(newName);
        if (QTreeWidgetItem* node = selectedNode())
            SelectSite(node->text(0));
    });
    return result;
}

void frmMain::CopyLinks(const QString& sSiteName, const QString& sNewSiteName)
{
    Trap t(QStringLiteral("frmMain"), QStringLiteral("CopyLinks"));
    t.step(1, [&] {
        std::shared_ptr<QueryDef> q = gDB->QueryDefs(QStringLiteral("qryCopyLinks"));
        q->setParameter(QStringLiteral("SiteName"), sSiteName);
        q->setParameter(QStringLiteral("NewSiteName"), sNewSiteName);
        q->Execute();
        q->Close();
    });
}
