#pragma once
// What the layers below the main window need of it. frmMain implements this and registers
// itself while it is loaded, so that record windows and runs never include frmMain.h.
#include <QString>
#include <memory>

class QWidget;
class Recordset;

class IMainWindow
{
public:
    virtual ~IMainWindow() = default;
    virtual QWidget* widget() = 0;
    // mLinkList: the link view of the current site and status tab (may be empty).
    virtual std::shared_ptr<Recordset> LinkList() = 0;
    // gridLinkList.Refresh: the grid reads its rows again.
    virtual void RefreshLinkGrid() = 0;
    // gridLinkList.ReBind: the grid is bound anew to the link view.
    virtual void ReBindLinkGrid() = 0;
    // Moves the site tree and the grid to a link (the runs call it before each link).
    virtual void HighLightLink(const QString& siteKey, qint32 linkId) = 0;
    virtual void SelectSite(const QString& siteName) = 0;
    // The check mark of the Help menu's "Show &Tip of the Day at Statup" (HelpMenuElement(4)).
    virtual void SetShowTipsChecked(bool checked) = 0;
    // Prints the site report: one site, or every site when sSite is absent (a null QString);
    // the links in the order the text names (empty: the report's default order).
    virtual void SiteReport(const QString& sSite = QString(), const QString& sLinkOrder = QString()) = 0;
};

// The loaded main window, or none.
IMainWindow* MainWindow();
// The loaded main window as the owner of the windows it waits on, or none.
QWidget* MainWidget();
void SetMainWindow(IMainWindow* w);
