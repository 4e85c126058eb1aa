#pragma once
// The program's main window: the site tree, the link grid of the current site under its status
// tabs, the results log, and the menus and toolbar that start every command. Its procedures are
// split over several files by concern (loading, layout, sites, grid, commands).
#include "core/MainWindowInterface.h"
#include "core/clsDAO.h"
#include "mainwindow/LinkGridView.h"
#include "platform/jet/JetTypes.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QVector>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class Database;
class LinkGridModel;
class clsHTTP;
class QPrinter;
class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTabBar;
class QTableView;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class QueryDef;
class Recordset;
class Trap;

// For the window's procedures whose "leave" shuts the program down: true once they must stop.
bool leftShuttingDown(const Trap& t);

class frmMain : public QMainWindow, public IMainWindow
{
    Q_OBJECT
public:
    frmMain();
    ~frmMain() override;

    // Loads the window; its load handler finishes the program's start-up.
    static frmMain* load();
    // Restores the window when minimised, raises and activates it.
    void raiseWindow();

    // IMainWindow
    QWidget* widget() override { return this; }
    std::shared_ptr<Recordset> LinkList() override { return mLinkList; }
    void RefreshLinkGrid() override;
    void ReBindLinkGrid() override;
    void HighLightLink(const QString& sSiteID, qint32 lLinkID) override;
    void SelectSite(const QString& siteName) override;
    void SetShowTipsChecked(bool checked) override;
    void SiteReport(const QString& sSite = QString(), const QString& sLinkOrder = QString()) override;

    // Called by the column chooser by name.
    Q_INVOKABLE void SetDefault(bool Save = false);
    void ClearSortMenuChecks();

    // The link view of the current site and status tab.
    std::shared_ptr<Recordset> mLinkList;

    // Procedures of the window (public so that the commands can be driven directly).
    void Form_Load();
    void LoadSites(std::shared_ptr<Recordset>& rs);
    void NewSite();
    void SortLinkGrid(qint16& iColumn);
    void LoadGridLayout();
    void SaveGridLayout(bool bFromChooser);
    void CustomizeLinkGrid();
    void ArrangePanes();
    void ReReadLinkView();
    void LoadCategories();

    // The items of each menu and of the toolbar, by their place in the command arrays below
    // (separators hold a place too). The handlers take these indexes.
    enum ServicesItem : int {
        FilePreviewEmail = 0, FileSendEmail = 1, FileTestLinks = 2, FileImportLinks = 4, FileExportLinks = 5,
        FileSiteReport = 7, FilePrintSetup = 8, FileExit = 10
    };
    enum SitesItem : int {
        SiteNew = 0, SiteEdit = 1, SiteCopy = 2, SiteRename = 3, SiteDelete = 5, SiteCancelSeparator = 6, SiteCancel = 7
    };
    enum LinkItem : int {
        LinkNew = 0, LinkEdit = 1, LinkDelete = 2, LinkSelectAll = 4, LinkSetEmail = 6, LinkSetForTest = 7,
        LinkSetMultipleTests = 8, LinkChangeStatus = 9, LinkSortLinks = 11, LinkCustomizeList = 13,
        LinkCancelSeparator = 14, LinkCancel = 15
    };
    enum LinkSortItem : int {
        SortByEmailQueue = 0, SortByTestQueue = 1, SortByTitle = 2, SortByDescription = 3, SortByHomePage = 4,
        SortByLinkPage = 5, SortByImageFile = 6, SortByWebmaster = 7, SortByEmailAddress = 8, SortByOffers = 9,
        SortByStatus = 10, SortByResults = 11, SortByCategory = 12, SortNatural = 14
    };
    enum ToolsItem : int {
        ToolsEmailTemplates = 0, ToolsBackupRestore = 2, ToolsRepair = 3, ToolsCompact = 4, ToolsLinkCategories = 6,
        ToolsWebUpdates = 8, ToolsOptions = 10
    };
    enum HelpItem : int { HelpContents = 0, HelpSearch = 1, HelpHowToUse = 2, HelpShowTips = 4, HelpOnline = 6, HelpAbout = 8 };
    enum OnlineItem : int { OnlineHomePage = 0, OnlineSupport = 1, OnlineUpdates = 2 };
    enum ToolbarButton : int {
        ToolbarPreview = 1, ToolbarSend = 2, ToolbarTest = 4, ToolbarStop = 6, ToolbarTemplates = 8, ToolbarOptions = 9,
        ToolbarHelp = 11
    };
    // The push buttons under the site tree and the link grid, by their place.
    enum SiteButtonItem : int { SiteButtonNew = 0, SiteButtonEdit = 1, SiteButtonCopy = 2, SiteButtonDelete = 3 };
    enum LinkButtonItem : int {
        LinkButtonNew = 0, LinkButtonEdit = 1, LinkButtonDelete = 2, LinkButtonSetEmail = 3, LinkButtonSetForTest = 4,
        LinkButtonChangeStatus = 5, LinkButtonSetMultipleTests = 6, LinkButtonLegend = 7
    };
    enum ResultButtonItem : int { ResultSave = 0, ResultPrint = 1, ResultClear = 2 };

    void ServicesMenuElement_Click(int index);
    void SitesMenuElement_Click(int index);
    void LinkMenuElement_Click(int index);
    void LinkMenuElementSub_Click(int index);
    void ToolsMenuElement_Click(int index);
    void HelpMenuElement_Click(int index);
    void HVXOnline_Click(int index);
    void ToolbarPopupMenuSub_Click(int index);
    void BigToolBar_ButtonClick(int index);
    void ResultButtons_Click(int index);
    void LinkButtons_Click(int index);
    void SiteButtons_Click(int index);
    void LinksTab_Click();
    void HideInactiveDeclined_Click();

    // Sites menu: copy, rename and delete of the current site.
    bool CopySite();
    void CopyLinks(const QString& sSiteName, const QString& sNewSiteName);
    // The end of a label edit on a site node; true when the edit is refused (the node keeps its name).
    bool SiteList_AfterLabelEdit(const QString& newName);
    // True when the site was renamed; a failure leaves every row as it was.
    bool RenameSite(const QString& sNewName);
    void DeleteSite();

    // Queue and status commands of the Links menu.
    void SetMultipleTests();

    // The queued links that the site's rules cannot test, shown in the warning window before a
    // test run; the line one link gets there.
    void CheckTestRules();
    static QString FormatLinkCaption(const QVariant& Title, const QVariant& HomePage);

    // The results log (or any text box) printed, or appended to a file the user picks.
    void PrintTextbox(const QString& sTitle, QPlainTextEdit* txtBox);
    void SaveTextbox(const QString& sTitle, QPlainTextEdit* txtBox);

    // The hidden import command: Ctrl+Shift+I (Alt may be held too), then the access code.
    void HiddenImport();

    // The run in progress. While one is active (a preview waiting for its answer included), the
    // run guard holds back every command that would close or replace the database, change sites
    // or links, start another run, import or export; Stop and the results log stay usable.
    enum class Run { None, Test, Send, Preview };
    Run activeRun() const { return mRun; }
    // The commands the run guard holds back, menu items, toolbar buttons and push buttons alike.
    QList<QObject*> RunGuardedCommands() const;

    // The busy state of send and test runs, and one tick of the logo animation.
    void EnterBusyState(bool testRun);
    void LeaveBusyState();
    void LogoTimer_Timer();

    // The grid's rows selected by the user or by HighLightLink, as row numbers.
    QList<int> SelectedRows() const;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // Unloads the program's other windows; false when one of them stays (its save question was cancelled).
    bool otherWindowsUnloaded();
    void buildMenus();
    void buildToolbar();
    void buildPanes();
    void buildSitePane();
    void buildLinkTabs();
    void buildLinkGrid();
    void buildLinkButtons();
    void buildResultsPane();
    void setCaption(const QString& site = QString());
    void writeCountLabel();
    void bindStatusBounds(const std::shared_ptr<QueryDef>& q);
    qint16 statusLow() const;
    qint16 statusHigh() const;
    int gridRows() const;
    // readOn: a row not read yet is read with the rows after it, as for a screen of them.
    qint32 linkIdOfCurrentRow(bool* empty = nullptr, bool readOn = true) const;
    void showNoSites();
    void selectRememberedSite();
    void popupWithCancel(QMenu* menu, QAction* separator, QAction* cancel, const QPoint& globalPos);
    bool hasSites();
    void reopenAfterMaintenance();
    void deleteSelectedRows();
    bool confirmDelete();
    void gridFocusChanged(bool in);
    void gridCurrentRowChanged(bool walkingDown);
    void gridDoubleClick();
    void gridKeyDown(int key);
    void popupLinkMenu(const QPoint& globalPos);
    void popupSitesMenu(const QPoint& globalPos);
    void siteListKeyDown(int key);
    void nodeClick(QTreeWidgetItem* item);
    void selectNodeByKey(const QString& key);
    // Makes the sites view's row of the named site current; false when it has none.
    bool findSiteRow(const QString& name);
    QTreeWidgetItem* selectedNode() const;
    void splitterMoved();
    void TopToolbar_Resize();
    void setLogoPicture(int frame);
    bool runnable(QAction* a) const;
    void applyActiveRowStyle(const QString& style);
    void installKeyPreview();
    void installSiteEditor();
    // Gives the window this outer rectangle, as far as its frame is known.
    void placeFrame(const QRect& frame);
    // The window's outer rectangle into the geometry settings, in the normal state only.
    void storeNormalGeometry();
    // Once the window manager has framed the window, gives it the outer rectangle it opened at;
    // false while that is still to come.
    bool fitPlacedFrame();
    void runMail(bool preview);
    void runTest();
    void beginRun(Run kind);
    void endRun();
    void newLink(Trap& t);
    void editLink(Trap& t);
    void setEmail(Trap& t);
    void setForTest(Trap& t);
    void changeStatus(Trap& t);
    QList<QByteArray> targetBookmarks() const;
    void writeTargets(Trap& t, int line, const QList<QByteArray>& targets, const std::function<void()>& setFields);
    void openLinkView(const QString& site);
    // The view of a site as a re-read and the sort after it leave it: in the order of the
    // remembered sort column, ascending, read once. SortLinkGrid then finds it in that order.
    void openSortedLinkView(const QString& site);
    void completeLinkCount();
    // Shows the grid and its row selectors again after HighLightLink held their paint.
    void showHeldGrid();
    std::array<QWidget*, 4> heldGridAreas() const;
    void holdGridAreas(bool on);
    // During runs the window paints at most once per interval; these start and end that pace
    // (a paint held back when it ends is made at once).
    void pacePaints(bool on);
    void paintHeldWindow();
    void paintWhileWaiting();
    // The least time between two paints of the window while a run paces them.
    static constexpr qint64 kPaintIntervalMs = 40;
    void clearCurrentSite();
    void undoSiteChange(const QString& site);
    // Site report printing on the shared printer.
    void PrintTitle(const QString& sTitle, double fontSize = 12);
    void PrintIndent(double inches = 1.0);
    void PrintLabel(const QString& sLabel);
    void PrintLinkHeader(const QString& sCaption);
    void setColumnTwips(int column, double twips);
    void writeLayout(const QList<QPair<QString, QString>>& values);

private:
    // Controls; each carries its name as objectName (an array's items <array>_<index>, the
    // toolbar's BigToolBar_<index>).
    QWidget* TopToolbar = nullptr;
    QFrame* TopToolbarFrame = nullptr;
    QToolBar* BigToolBar = nullptr;
    QVector<QAction*> BigToolBarButtons;   // index 1 to 11 (0 unused)
    QLabel* Logo = nullptr;
    QTimer* LogoTimer = nullptr;
    QListWidget* lstCategory = nullptr;
    QSplitter* SSSplitter = nullptr;
    QSplitter* TopSplitter = nullptr;
    QWidget* TopLeftPane = nullptr;
    QWidget* TopRightPane = nullptr;
    QWidget* BottomPane = nullptr;
    QTreeWidget* SiteList = nullptr;
    QWidget* SiteButtonContainer = nullptr;
    QVector<QPushButton*> SiteButtons;
    QLabel* lblLinksInView = nullptr;
    QCheckBox* HideInactiveDeclined = nullptr;
    QTabBar* LinksTab = nullptr;
    QFrame* LinksTabBody = nullptr;
    LinkGridView* gridLinkList = nullptr;
    LinkGridModel* mGridModel = nullptr;
    QWidget* LinkButtonContainer = nullptr;
    QVector<QPushButton*> LinkButtons;
    QCheckBox* chkShowURL = nullptr;
    QPlainTextEdit* txtResults = nullptr;
    QVector<QPushButton*> ResultButtons;

    QMenu* ServicesMenu = nullptr;
    QMenu* SitesMenu = nullptr;
    QMenu* LinkMenu = nullptr;
    QMenu* LinkMenuSort = nullptr;
    QMenu* ToolsMenu = nullptr;
    QMenu* HelpMenu = nullptr;
    QMenu* HVXOnlineMenu = nullptr;
    QMenu* ToolbarPopupMenu = nullptr;
    QVector<QAction*> ServicesMenuElement;
    QVector<QAction*> SitesMenuElement;
    QVector<QAction*> LinkMenuElement;
    QVector<QAction*> LinkMenuElementSub;
    QVector<QAction*> ToolsMenuElement;
    QVector<QAction*> HelpMenuElement;
    QVector<QAction*> HVXOnline;
    QVector<QAction*> ToolbarPopupMenuSub;

private:
    std::unique_ptr<clsDAO> mDAO;
    std::unique_ptr<clsHTTP> mHTTP;   // the test run, kept from the first run until the window closes
    QObject* mKeyPreview = nullptr;
    struct PrintJob;
    PrintJob* mPrint = nullptr;       // the document being printed
    // The site report's steps; each returns false once the report is left.
    std::shared_ptr<Recordset> openReportSites(Trap& t, const QString& sSite);
    bool openReportLinks(Trap& t, Recordset& sites, const QString& sLinkOrder, std::shared_ptr<Recordset>& links);
    bool printSiteHeading(Trap& t, std::unique_ptr<PrintJob>& job, const QString& name);
    bool printSiteFields(Trap& t, Recordset& sites);
    bool printLinkTable(Trap& t, const std::shared_ptr<Recordset>& linkList, const QString& sLinkOrder);
    bool printPageFooter(Trap& t, qint16 siteCounter);
    std::shared_ptr<Recordset> mSites;
    // The node selectedNode last found, when it was the first index of the tree's selection; none
    // once the selection or the tree's items have changed since.
    std::shared_ptr<QTreeWidgetItem*> mSelectedNode = std::make_shared<QTreeWidgetItem*>(nullptr);
    // The sites view's site names and bookmarks in its order, as findSiteRow last read them, and
    // the view and its count of rows they were read from.
    QVector<QPair<QString, QByteArray>> mSiteRows;
    const Recordset* mSiteRowsOf = nullptr;
    long mSiteRowsCount = -1;
    std::shared_ptr<QueryDef> mLinkListQuery;
    // The categories lists read per site (name and id of each), kept while the file stays as it
    // was at mCategoriesStamp, and the site whose list lstCategory shows (none while not known).
    ChangeStamp mCategoriesStamp;
    QHash<QString, QVector<QPair<QString, QVariant>>> mCategoriesBySite;
    std::optional<QString> mCategoriesShown;
    qint16 mLogoFrame = 0;
    double mMouseX = 0;
    double mMouseY = 0;
    qint16 mLastSortColumn = -1;
    QString mSortOrder = QStringLiteral("Asc");
    // The Sort text the view was just opened in; the next SortLinkGrid asking for that order
    // takes the view as it is instead of reading it again. Empty once used.
    QString mOpenedSort;
    // Paint of the grid while runs highlight links: when a change was last shown, the timer that
    // shows the held changes, and whether HighLightLink holds the grid's updates.
    QElapsedTimer mGridShown;
    QTimer* mGridShowTimer = nullptr;
    bool mGridHeld = false;
    // The row HighLightLink is moving the grid to, and its link, while it moves there.
    int mHighlightedRow = -1;
    qint32 mHighlightedId = 0;
    // The window's paint during runs: whether it is paced, when it last painted, whether a paint
    // waits, and the timer that makes it.
    bool mPacePaints = false;
    QElapsedTimer mWindowPainted;
    bool mWindowPaintHeld = false;
    QTimer* mWindowPaintTimer = nullptr;
    qint32 mSiteCount = 0;
    int mTabStripHeight = 0;       // twips: the tab strip with the grid over it
    QVector<double> mColumnTwips;  // each column's width in twips, as stored and as the user sized it
    bool mSizingColumns = false;
    bool mFillingTree = false;
    bool mClosing = false;
    bool mBuilt = false;
    QRect mPlacedFrame;   // the outer rectangle the window opens at, until its frame is known
    Run mRun = Run::None;
    bool mCloseAfterRun = false;            // a close asked for during the run, done at its end
    QList<QPointer<QObject>> mHeldByRun;    // what the guard disabled, to be given back
};
