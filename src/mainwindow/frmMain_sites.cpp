// The site tree and the current site.
#include "mainwindow/frmMain.h"
#include "mainwindow/LinkGridModel.h"

#include "core/frmSplash.h"
#include "core/globals.h"
#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "platform/jet/Database.h"
#include "platform/ui/MsgBox.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTableView>
#include <QTreeWidget>

namespace {
QTreeWidgetItem* makeNode(const QString& siteId)
{
    auto* node = new QTreeWidgetItem(QStringList{siteId});
    node->setData(0, Qt::UserRole, siteId);   // the node's key
    QIcon icon(QStringLiteral(":/images/tree/site.svg"));
    icon.addFile(QStringLiteral(":/images/tree/site_selected.svg"), QSize(), QIcon::Selected);
    node->setIcon(0, icon);
    return node;
}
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
            if (!t.step(5, [&] { rs->MoveNext(); }))
                break;
        }
    }
    mFillingTree = false;
}

QTreeWidgetItem* frmMain::selectedNode() const
{
    const QList<QTreeWidgetItem*> sel = SiteList->selectedItems();
    return sel.isEmpty() ? nullptr : sel.first();
}

void frmMain::selectNodeByKey(const QString& key)
{
    for (int i = 0; i < SiteList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = SiteList->topLevelItem(i);
        if (node->data(0, Qt::UserRole).toString() == key) {
            mFillingTree = true;
            SiteList->setCurrentItem(node);
            node->setSelected(true);
            mFillingTree = false;
            return;
        }
    }
    // A key that no node has leaves the selection as it was.
}

void frmMain::SelectSite(const QString& siteName)
{
    const QString name = siteName;   // callers may pass gCurrentSite itself
    Trap t(QStringLiteral("frmMain"), QStringLiteral("SelectSite"));
    bool found = false;
    t.step(2, [&] {
        mSites->FindFirst(QStringLiteral("SiteID = ") + QuoteCriteria(name));
        found = !mSites->NoMatch();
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
    t.step(4, [&] { gSiteTestMyImage = mSites->Value(QStringLiteral("TestForMyImageAtRecipSite")).toBool(); });
    t.step(4, [&] { gSiteTestRecipLink = mSites->Value(QStringLiteral("TestForRecipLinkAtMySite")).toBool(); });
    t.step(4, [&] { gSiteTestRecipImage = mSites->Value(QStringLiteral("TestForRecipImageAtMySite")).toBool(); });
    if (t.left())
        return;
    t.step(5, [&] { setCaption(name); });
    if (t.left())
        return;
    t.step(6, [&] {
        mLinkListQuery->setParameter(QStringLiteral("Site"), gCurrentSite);
        bindStatusBounds(mLinkListQuery);
    });
    if (t.left())
        return;
    t.step(7, [&] {
        mLinkList = mLinkListQuery->OpenRecordset(dbOpenDynaset);
        if (mLinkList->RecordCount() > 0) {
            mLinkList->MoveLast();
            mLinkList->MoveFirst();
        }
    });
    if (t.left())
        return;
    t.step(8, [&] { LoadCategories(); });
    if (t.left())
        return;
    mLastSortColumn = -1;
    mSortOrder = QStringLiteral("Asc");
    t.step(10, [&] {
        if (mLinkList && mLinkList->RecordCount() > 0) {
            qint16 column = gSortColumn;
            SortLinkGrid(column);
        } else {
            mGridModel->ReBind(mLinkList);
            writeCountLabel();
        }
    });
    if (t.left())
        return;
    t.step(11, [&] {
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
        for (int i = 0; i < SiteList->topLevelItemCount(); ++i)
            if (SiteList->topLevelItem(i)->data(0, Qt::UserRole).toString() == gCurrentSite)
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
        ignoreErrors([&] { SitesMenuElement_Click(0); });
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ignoreErrors([&] { SitesMenuElement_Click(1); });
        break;
    case Qt::Key_Delete:
        ignoreErrors([&] { SitesMenuElement_Click(5); });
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
    popupWithCancel(SitesMenu, SitesMenuElement[6], SitesMenuElement[7], globalPos);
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
    static const int items[4] = {0, 1, 2, 5};
    if (index >= 0 && index < 4)
        ignoreErrors([&] { SitesMenuElement_Click(items[index]); });
}

void frmMain::SitesMenuElement_Click(int index)
{
    // New, Edit, Copy, Rename and Delete come with the site window and site upkeep; until then
    // their items are disabled and every way to them (buttons, keys, double-click) does nothing.
    if (index < 0 || index >= SitesMenuElement.size() || !runnable(SitesMenuElement[index]))
        return;
}
