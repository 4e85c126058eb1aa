// The main window's controls and menus, the arrangement of its panes, and the toolbar's icon size.
#include "mainwindow/frmMain.h"
#include "mainwindow/LinkGridModel.h"
#include "mainwindow/LinkGridView.h"

#include "core/globals.h"
#include "core/modErrorHandler.h"
#include "platform/jet/Recordset.h"
#include "platform/ui/BandedScrollBar.h"
#include "platform/ui/UiHelpers.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
template <typename W>
W* place(W* w, int left, int top, int width, int height)
{
    w->setGeometry(twipsToPixelsX(left), twipsToPixelsY(top), twipsToPixelsX(width), twipsToPixelsY(height));
    return w;
}

QLabel* label(QWidget* parent, const QString& text, int left, int top)
{
    auto* l = new QLabel(text, parent);
    l->adjustSize();
    l->move(twipsToPixelsX(left), twipsToPixelsY(top));
    return l;
}

// One menu's item array: captions in index order, "-" a separator.
QVector<QAction*> addItems(QMenu* menu, const QString& arrayName, const QStringList& captions)
{
    QVector<QAction*> items;
    for (int i = 0; i < captions.size(); ++i) {
        QAction* a = captions[i] == QLatin1String("-") ? menu->addSeparator() : menu->addAction(captions[i]);
        a->setObjectName(arrayName + QLatin1Char('_') + QString::number(i));
        items.append(a);
    }
    return items;
}

// Whether a view of the grid has its paint held by HighLightLink: a selection change then needs
// no repaint region worked out, as the whole area is repainted when it shows again. Assistive
// tools still hear of every change.
bool paintHeld(const QAbstractItemView* view)
{
    return !view->viewport()->updatesEnabled() && !QAccessible::isActive();
}

// The grid's record selectors: a column of fixed width and rows of fixed height, so its size
// never comes from its contents. The stock header measures the selectors of up to two hundred
// rows each time the grid is re-bound, a good part of selecting a small site.
class RowSelectorHeader : public QHeaderView
{
public:
    explicit RowSelectorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent)
    {
        // as the grid's own row header
        setSectionsClickable(true);
        setHighlightSections(true);
    }
    QSize sizeHint() const override { return QSize(minimumWidth(), defaultSectionSize()); }

protected:
    // As the grid's rows (LinkGridView): no repaint region while HighLightLink holds the paint.
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override
    {
        if (!paintHeld(this))
            QHeaderView::selectionChanged(selected, deselected);
    }
};

// The grid's column headings. The stock header measures every heading's text again for its size
// at each re-bind of the grid; the headings' texts are the same for every view, so their size is
// measured once and again only when what it depends on changes: the columns shown, the sort
// indicator, the headings' texts, the font or the style.
class ColumnHeadingHeader : public QHeaderView
{
public:
    explicit ColumnHeadingHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
    void setModel(QAbstractItemModel* model) override
    {
        if (this->model())
            disconnect(this->model(), &QAbstractItemModel::headerDataChanged, this, nullptr);
        QHeaderView::setModel(model);
        if (model)
            connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { m_hint = QSize(); });
        m_hint = QSize();
    }
    QSize sizeHint() const override
    {
        QVector<bool> key;
        key.reserve(count() + 2);
        for (int i = 0; i < count(); ++i)
            key << isSectionHidden(i);
        key << isSortIndicatorShown() << (sortIndicatorOrder() == Qt::AscendingOrder);
        if (!m_hint.isValid() || key != m_key || sortIndicatorSection() != m_sortSection) {
            m_hint = QHeaderView::sizeHint();
            m_key = key;
            m_sortSection = sortIndicatorSection();
        }
        return m_hint;
    }

protected:
    void changeEvent(QEvent* e) override
    {
        if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange)
            m_hint = QSize();
        QHeaderView::changeEvent(e);
    }
    // As the grid's rows (LinkGridView): no repaint region while HighLightLink holds the paint.
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override
    {
        if (!paintHeld(this))
            QHeaderView::selectionChanged(selected, deselected);
    }

private:
    mutable QSize m_hint;
    mutable QVector<bool> m_key;
    mutable int m_sortSection = -1;
};

// Draws the grid's current row in the active-row style, as the selected rows are drawn.
class ActiveRowDelegate : public QStyledItemDelegate
{
public:
    explicit ActiveRowDelegate(QTableView* view) : QStyledItemDelegate(view), m_view(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Runs repaint the grid many times a minute, and the style lays out every visible cell's
        // text anew each time: text that needs no shaping (Latin addresses, titles and dates)
        // is laid out without it, at a fraction of the cost. Scripts that need shaping keep it.
        option->font.setStyleStrategy(QFont::PreferNoShaping);
        if (index.row() == m_view->currentIndex().row())
            option->state |= QStyle::State_Selected;
        option->state &= ~QStyle::State_HasFocus;
    }

private:
    QTableView* m_view;
};

const char* const kToolbarPictures[7] = {"preview", "send", "test", "stop", "templates", "options", "help"};
const int kIconPixels[3] = {16, 24, 32};
}

// The grid's cells are never edited in place, yet the stock view asks its delegate at every move
// of the current row whether the move starts an edit, which lays out a whole set of item options
// first; runs move the current row at every link. With no edit trigger set, the move starts
// nothing and the question is not asked.
bool LinkGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (trigger == CurrentChanged && !event && !(editTriggers() & CurrentChanged))
        return false;
    return QTableView::edit(index, trigger, event);
}

// The stock view works out the region of the rows selected and left to repaint them. While
// HighLightLink holds the rows' paint that repaint would be dropped, and the whole area is
// repainted when it shows again: the region is not worked out.
void LinkGridView::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (!paintHeld(this))
        QTableView::selectionChanged(selected, deselected);
}

// At a move of the current row the stock view repaints the rows left and reached (dropped while
// the paint is held), closes an editor (the grid has none) and scrolls to the new row: the
// scroll bar's move, the headers' offsets and the scroll bar's own timer, at every link of a run.
// While the scroll is held the rows are scrolled once, when the hold ends.
void LinkGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (m_scrollHeld && current.isValid() && isVisible() && paintHeld(this)) {
        m_scrollPending = true;
        return;
    }
    QTableView::currentChanged(current, previous);
}

void LinkGridView::holdScroll(bool on)
{
    m_scrollHeld = on;
    if (on || !m_scrollPending)
        return;
    m_scrollPending = false;
    const QModelIndex current = currentIndex();
    if (current.isValid() && hasAutoScroll())
        scrollTo(current);
}

void frmMain::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MenuBar"));

    ServicesMenu = bar->addMenu(QStringLiteral("&File"));
    ServicesMenu->setObjectName(QStringLiteral("ServicesMenu"));
    ServicesMenuElement = addItems(ServicesMenu, QStringLiteral("ServicesMenuElement"),
                                   {QStringLiteral("&Preview E-mail"), QStringLiteral("&Send E-mail"), QStringLiteral("&Test Links"),
                                    QStringLiteral("-"), QStringLiteral("Import Links..."), QStringLiteral("Export Links..."),
                                    QStringLiteral("-"), QStringLiteral("Site &Report"), QStringLiteral("Print Set&up..."),
                                    QStringLiteral("-"), QStringLiteral("E&xit")});

    SitesMenu = bar->addMenu(QStringLiteral("&Sites"));
    SitesMenu->setObjectName(QStringLiteral("SitesMenu"));
    SitesMenuElement = addItems(SitesMenu, QStringLiteral("SitesMenuElement"),
                                {QStringLiteral("&New..."), QStringLiteral("&Edit..."), QStringLiteral("&Copy..."), QStringLiteral("&Rename"),
                                 QStringLiteral("-"), QStringLiteral("&Delete"), QStringLiteral("-"), QStringLiteral("<Ca&ncel>")});
    SitesMenuElement[SiteCancelSeparator]->setVisible(false);
    SitesMenuElement[SiteCancel]->setVisible(false);

    LinkMenu = bar->addMenu(QStringLiteral("&Links"));
    LinkMenu->setObjectName(QStringLiteral("LinkMenu"));
    const QStringList linkCaptions = {
        QStringLiteral("&New..."), QStringLiteral("&Edit..."), QStringLiteral("&Delete"), QStringLiteral("-"),
        QStringLiteral("Select &All"), QStringLiteral("-"), QStringLiteral("Set E&mail"), QStringLiteral("Set for &Test"),
        QStringLiteral("Set M&ultiple Tests"), QStringLiteral("&Change Status"), QStringLiteral("-"), QStringLiteral("&Sort Links"),
        QStringLiteral("-"), QStringLiteral("Customize Link &List..."), QStringLiteral("-"), QStringLiteral("<Ca&ncel>")};
    for (int i = 0; i < linkCaptions.size(); ++i) {
        QAction* a;
        if (i == LinkSortLinks) {
            LinkMenuSort = LinkMenu->addMenu(linkCaptions[i]);
            LinkMenuSort->setObjectName(QStringLiteral("LinkMenuSort"));
            a = LinkMenuSort->menuAction();
        } else {
            a = linkCaptions[i] == QLatin1String("-") ? LinkMenu->addSeparator() : LinkMenu->addAction(linkCaptions[i]);
        }
        a->setObjectName(QStringLiteral("LinkMenuElement_%1").arg(i));
        LinkMenuElement.append(a);
    }
    LinkMenuElement[LinkCancelSeparator]->setVisible(false);
    LinkMenuElement[LinkCancel]->setVisible(false);
    LinkMenuElementSub = addItems(LinkMenuSort, QStringLiteral("LinkMenuElementSub"),
                                  {QStringLiteral("by Email Queue"), QStringLiteral("by Test Queue"), QStringLiteral("by Website Title"),
                                   QStringLiteral("by Website Description"), QStringLiteral("by Home Page"), QStringLiteral("by Link Page"),
                                   QStringLiteral("by Image File"), QStringLiteral("by Webmaster"), QStringLiteral("by E-mail Address"),
                                   QStringLiteral("by Offers"), QStringLiteral("by Status"), QStringLiteral("by Results"),
                                   QStringLiteral("by Category"), QStringLiteral("-"), QStringLiteral("Natural Order [No Sort]")});
    for (QAction* a : LinkMenuElementSub)
        if (!a->isSeparator())
            a->setCheckable(true);

    ToolsMenu = bar->addMenu(QStringLiteral("&Tools"));
    ToolsMenu->setObjectName(QStringLiteral("ToolsMenu"));
    ToolsMenuElement = addItems(ToolsMenu, QStringLiteral("ToolsMenuElement"),
                                {QStringLiteral("&E-mail Templates..."), QStringLiteral("-"), QStringLiteral("&Backup/Restore Database..."),
                                 QStringLiteral("&Repair Database..."), QStringLiteral("&Compact Database..."), QStringLiteral("-"),
                                 QStringLiteral("Modifiy &Link Categories"), QStringLiteral("-"),
                                 QStringLiteral("Check the &Web for Current Updates"), QStringLiteral("-"),
                                 QStringLiteral("&Set Program Options...")});

    HelpMenu = bar->addMenu(QStringLiteral("&Help"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    for (int i = 0; i < 9; ++i) {
        static const char* const captions[9] = {"&Contents", "&Search For Help On...", "&How To Use Help", "-",
                                                "Show &Tip of the Day at Statup", "-", "Harbinvale Online", "-",
                                                "&About Harbinvale"};
        QAction* a;
        if (i == HelpOnline) {
            HVXOnlineMenu = HelpMenu->addMenu(QString::fromLatin1(captions[i]));
            HVXOnlineMenu->setObjectName(QStringLiteral("HVXOnlineMenu"));
            a = HVXOnlineMenu->menuAction();
        } else if (QLatin1String(captions[i]) == QLatin1String("-")) {
            a = HelpMenu->addSeparator();
        } else {
            a = HelpMenu->addAction(QString::fromLatin1(captions[i]));
        }
        a->setObjectName(QStringLiteral("HelpMenuElement_%1").arg(i));
        HelpMenuElement.append(a);
    }
    // F1 belongs to the main window alone: the other windows open their own topics with it.
    HelpMenuElement[HelpContents]->setShortcut(QKeySequence(Qt::Key_F1));
    HelpMenuElement[HelpContents]->setShortcutContext(Qt::WindowShortcut);
    HelpMenuElement[HelpShowTips]->setCheckable(true);
    HVXOnline = addItems(HVXOnlineMenu, QStringLiteral("HVXOnline"),
                         {QStringLiteral("Harbinvale &Home Page"), QStringLiteral("Product &Support Page"), QStringLiteral("Check for &Updates")});

    ToolbarPopupMenu = new QMenu(QStringLiteral("Toolbar Menu"), this);
    ToolbarPopupMenu->setObjectName(QStringLiteral("ToolbarPopupMenu"));
    ToolbarPopupMenuSub = addItems(ToolbarPopupMenu, QStringLiteral("ToolbarPopupMenuSub"),
                                   {QStringLiteral("Display &Small Icons in Toolbar"), QStringLiteral("Display &Medium Icons in Toolbar"),
                                    QStringLiteral("Display &Large Icons in Toolbar")});
    for (QAction* a : ToolbarPopupMenuSub)
        a->setCheckable(true);
    ToolbarPopupMenuSub[1]->setChecked(true);

    auto wire = [this](const QVector<QAction*>& items, void (frmMain::*handler)(int)) {
        for (int i = 0; i < items.size(); ++i)
            connect(items[i], &QAction::triggered, this, [this, handler, i] { (this->*handler)(i); });
    };
    wire(ServicesMenuElement, &frmMain::ServicesMenuElement_Click);
    wire(SitesMenuElement, &frmMain::SitesMenuElement_Click);
    wire(LinkMenuElement, &frmMain::LinkMenuElement_Click);
    wire(LinkMenuElementSub, &frmMain::LinkMenuElementSub_Click);
    wire(ToolsMenuElement, &frmMain::ToolsMenuElement_Click);
    wire(HelpMenuElement, &frmMain::HelpMenuElement_Click);
    wire(HVXOnline, &frmMain::HVXOnline_Click);
    wire(ToolbarPopupMenuSub, &frmMain::ToolbarPopupMenuSub_Click);
}

void frmMain::buildToolbar()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("CentralArea"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setCentralWidget(central);

    TopToolbar = new QWidget(central);
    TopToolbar->setObjectName(QStringLiteral("TopToolbar"));
    TopToolbar->setFixedHeight(twipsToPixelsY(555));
    TopToolbar->installEventFilter(this);
    layout->addWidget(TopToolbar);

    TopToolbarFrame = new QFrame(TopToolbar);
    TopToolbarFrame->setObjectName(QStringLiteral("TopToolbarFrame"));
    TopToolbarFrame->setFrameShape(QFrame::StyledPanel);
    TopToolbarFrame->setFrameShadow(QFrame::Sunken);
    place(TopToolbarFrame, 15, -90, 9285, 600);
    TopToolbarFrame->installEventFilter(this);

    BigToolBar = new QToolBar(TopToolbarFrame);
    BigToolBar->setObjectName(QStringLiteral("BigToolBar"));
    BigToolBar->setMovable(false);
    BigToolBar->setFloatable(false);
    BigToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    BigToolBar->installEventFilter(this);
    BigToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    static const char* const tips[12] = {nullptr, "Preview E-Mail", "Send E-mail", nullptr, "Test Links", nullptr,
                                         "Stop sending e-mails or testing links", nullptr, "E-mail Templates",
                                         "Program Options", nullptr, "Help for main screen"};
    BigToolBarButtons.append(nullptr);
    for (int i = 1; i <= 11; ++i) {
        QAction* a = tips[i] ? BigToolBar->addAction(QString::fromLatin1(tips[i])) : BigToolBar->addSeparator();
        a->setObjectName(QStringLiteral("BigToolBar_%1").arg(i));
        if (tips[i]) {
            a->setToolTip(QString::fromLatin1(tips[i]));
            connect(a, &QAction::triggered, this, [this, i] { BigToolBar_ButtonClick(i); });
        }
        BigToolBarButtons.append(a);
    }
    // Idle: Stop is off; the templates and options buttons follow their menu items.
    BigToolBarButtons[ToolbarStop]->setEnabled(false);
    BigToolBarButtons[ToolbarTemplates]->setEnabled(ToolsMenuElement[ToolsEmailTemplates]->isEnabled());
    BigToolBarButtons[ToolbarOptions]->setEnabled(ToolsMenuElement[ToolsOptions]->isEnabled());
    BigToolBar->move(twipsToPixelsX(90), twipsToPixelsY(120));

    Logo = new QLabel(TopToolbarFrame);
    Logo->setObjectName(QStringLiteral("Logo"));
    Logo->setFrameShape(QFrame::Box);
    Logo->setScaledContents(true);
    Logo->setCursor(Qt::PointingHandCursor);
    Logo->setToolTip(QStringLiteral("Harbinvale Home Page"));
    place(Logo, 8745, 120, 495, 450);
    Logo->installEventFilter(this);
    setLogoPicture(1);

    LogoTimer = new QTimer(this);
    LogoTimer->setObjectName(QStringLiteral("LogoTimer"));
    LogoTimer->setInterval(75);
    connect(LogoTimer, &QTimer::timeout, this, &frmMain::LogoTimer_Timer);

    lstCategory = new QListWidget(this);
    lstCategory->setObjectName(QStringLiteral("lstCategory"));
    lstCategory->hide();

    SSSplitter = new QSplitter(Qt::Vertical, central);
    SSSplitter->setObjectName(QStringLiteral("SSSplitter"));
    SSSplitter->setChildrenCollapsible(false);
    layout->addWidget(SSSplitter, 1);
    TopSplitter = new QSplitter(Qt::Horizontal, SSSplitter);
    TopSplitter->setObjectName(QStringLiteral("TopSplitter"));
    TopSplitter->setChildrenCollapsible(false);
    connect(SSSplitter, &QSplitter::splitterMoved, this, [this] { splitterMoved(); });
    connect(TopSplitter, &QSplitter::splitterMoved, this, [this] { splitterMoved(); });
}

void frmMain::buildPanes()
{
    TopLeftPane = new QWidget(TopSplitter);
    TopLeftPane->setObjectName(QStringLiteral("TopLeftPane"));
    TopRightPane = new QWidget(TopSplitter);
    TopRightPane->setObjectName(QStringLiteral("TopRightPane"));
    BottomPane = new QWidget(SSSplitter);
    BottomPane->setObjectName(QStringLiteral("BottomPane"));
    for (QWidget* p : {TopLeftPane, TopRightPane, BottomPane}) {
        p->setMinimumSize(1, 1);
        p->installEventFilter(this);
    }
    SSSplitter->setSizes({twipsToPixelsY(2985), twipsToPixelsY(1815)});
    TopSplitter->setSizes({twipsToPixelsX(1665), twipsToPixelsX(7515)});

    buildSitePane();
    buildLinkTabs();
    buildLinkGrid();
    buildLinkButtons();
    buildResultsPane();
    ArrangePanes();
}

// My Sites: the site tree and the buttons under it.
void frmMain::buildSitePane()
{
    label(TopLeftPane, QStringLiteral("My Sites"), 45, 45)->setObjectName(QStringLiteral("lblMySites"));
    SiteList = place(new QTreeWidget(TopLeftPane), 45, 315, 1545, 2250);
    SiteList->setObjectName(QStringLiteral("SiteList"));
    SiteList->setHeaderHidden(true);
    SiteList->setRootIsDecorated(false);
    SiteList->setIconSize(QSize(16, 16));
    SiteList->setSelectionMode(QAbstractItemView::SingleSelection);
    // The node selectedNode found stands until the tree's selection or its items change. (The
    // tree's items go while the window is taken down: what is forgotten then is not the window's.)
    const auto forgetSelectedNode = [found = mSelectedNode] { *found = nullptr; };
    connect(SiteList->selectionModel(), &QItemSelectionModel::selectionChanged, SiteList, forgetSelectedNode);
    QAbstractItemModel* sites = SiteList->model();
    connect(sites, &QAbstractItemModel::dataChanged, SiteList, forgetSelectedNode);
    connect(sites, &QAbstractItemModel::rowsAboutToBeInserted, SiteList, forgetSelectedNode);
    connect(sites, &QAbstractItemModel::rowsAboutToBeRemoved, SiteList, forgetSelectedNode);
    connect(sites, &QAbstractItemModel::rowsAboutToBeMoved, SiteList, forgetSelectedNode);
    connect(sites, &QAbstractItemModel::layoutAboutToBeChanged, SiteList, forgetSelectedNode);
    connect(sites, &QAbstractItemModel::modelAboutToBeReset, SiteList, forgetSelectedNode);
    SiteList->installEventFilter(this);
    SiteList->viewport()->installEventFilter(this);
    connect(SiteList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { nodeClick(item); });
    connect(SiteList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Moving through the tree with the keyboard selects the site like a click.
        if (!mFillingTree && item && SiteList->hasFocus() && QApplication::mouseButtons() == Qt::NoButton)
            nodeClick(item);
    });
    connect(SiteList, &QTreeWidget::itemDoubleClicked, this, [this] { ignoreErrors([&] { SitesMenuElement_Click(SiteEdit); }); });

    SiteButtonContainer = place(new QWidget(TopLeftPane), 45, 2610, 1545, 375);
    SiteButtonContainer->setObjectName(QStringLiteral("SiteButtonContainer"));
    static const char* const siteTips[4] = {"New Site", "Edit Site", "Copy Site", "Delete Site"};
    static const char* const siteIcons[4] = {"site_new", "site_edit", "site_copy", "site_delete"};
    static const int siteItems[4] = {SiteNew, SiteEdit, SiteCopy, SiteDelete};
    for (int i = 0; i < 4; ++i) {
        auto* b = place(new QPushButton(SiteButtonContainer), i * 390, 0, 375, 345);
        b->setObjectName(QStringLiteral("SiteButtons_%1").arg(i));
        b->setToolTip(QString::fromLatin1(siteTips[i]));
        b->setIcon(QIcon(QStringLiteral(":/images/buttons/%1.svg").arg(QLatin1String(siteIcons[i]))));
        b->setFocusPolicy(Qt::TabFocus);
        b->setEnabled(SitesMenuElement[siteItems[i]]->isEnabled());
        connect(b, &QPushButton::clicked, this, [this, i] { SiteButtons_Click(i); });
        SiteButtons.append(b);
    }
}

// Reciprocal Links: the count of links in view, the tab filter and the status tabs.
void frmMain::buildLinkTabs()
{
    label(TopRightPane, QStringLiteral("Reciprocal Links"), 90, 45)->setObjectName(QStringLiteral("lblReciprocalLinks"));
    lblLinksInView = label(TopRightPane, QString(), 1770, 45);
    lblLinksInView->setObjectName(QStringLiteral("lblLinksInView"));
    lblLinksInView->setStyleSheet(QStringLiteral("color: #800000;"));
    lblLinksInView->resize(twipsToPixelsX(3000), lblLinksInView->height());
    HideInactiveDeclined = new QCheckBox(QStringLiteral("Hide Inactive && Declined Tabs"), TopRightPane);
    HideInactiveDeclined->setObjectName(QStringLiteral("HideInactiveDeclined"));
    HideInactiveDeclined->adjustSize();
    HideInactiveDeclined->move(twipsToPixelsX(4995), twipsToPixelsY(60));
    connect(HideInactiveDeclined, &QCheckBox::toggled, this, [this] { HideInactiveDeclined_Click(); });

    LinksTabBody = new QFrame(TopRightPane);
    LinksTabBody->setObjectName(QStringLiteral("LinksTabBody"));
    LinksTabBody->setFrameShape(QFrame::StyledPanel);
    LinksTab = new QTabBar(TopRightPane);
    LinksTab->setObjectName(QStringLiteral("LinksTab"));
    LinksTab->setIconSize(QSize(16, 16));
    LinksTab->setExpanding(false);
    LinksTab->setDrawBase(false);
    static const char* const tabCaptions[7] = {"", "Offer", "In-Process", "Active", "Broken", "Inactive", "Declined"};
    static const char* const tabTips[7] = {"Show all links for selected site", "Show links in Offer status",
                                           "Show links in Pending status", "Show links in Active status",
                                           "Show links in Broken status", "Show links in Inactive status",
                                           "Show links in Declined status"};
    static const char* const tabIcons[7] = {"tabs/all", "grid/status_offer", "grid/status_pending", "grid/status_active",
                                            "grid/status_broken", "grid/status_inactive", "grid/status_declined"};
    for (int i = 0; i < 7; ++i) {
        const int t = LinksTab->addTab(QIcon(QStringLiteral(":/images/%1.svg").arg(QLatin1String(tabIcons[i]))),
                                       QString::fromLatin1(tabCaptions[i]));
        LinksTab->setTabToolTip(t, QString::fromLatin1(tabTips[i]));
    }
    mTabStripHeight = 2265;
    connect(LinksTab, &QTabBar::currentChanged, this, [this] { LinksTab_Click(); });
}

// The link grid over the link view, its sorting by heading and its current row.
void frmMain::buildLinkGrid()
{
    gridLinkList = new LinkGridView(TopRightPane);
    gridLinkList->setObjectName(QStringLiteral("gridLinkList"));
    gridLinkList->setVerticalHeader(new RowSelectorHeader(gridLinkList));
    gridLinkList->setHorizontalHeader(new ColumnHeadingHeader(gridLinkList));
    // Runs move the grid at every link: its scroll bars paint at every repaint of the window.
    gridLinkList->setVerticalScrollBar(new BandedScrollBar(Qt::Vertical));
    gridLinkList->setHorizontalScrollBar(new BandedScrollBar(Qt::Horizontal));
    mGridModel = new LinkGridModel(gridLinkList);
    gridLinkList->setModel(mGridModel);
    mGridShowTimer = new QTimer(this);
    mGridShowTimer->setSingleShot(true);
    connect(mGridShowTimer, &QTimer::timeout, this, [this] { showHeldGrid(); });
    gridLinkList->setItemDelegate(new ActiveRowDelegate(gridLinkList));
    gridLinkList->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridLinkList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gridLinkList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridLinkList->setIconSize(QSize(16, 16));
    gridLinkList->setWordWrap(false);
    gridLinkList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    gridLinkList->verticalHeader()->setDefaultSectionSize(twipsToPixelsY(255) + 2);
    gridLinkList->verticalHeader()->setFixedWidth(twipsToPixelsX(210));
    gridLinkList->horizontalHeader()->setSectionsMovable(true);
    gridLinkList->horizontalHeader()->setSectionsClickable(true);
    gridLinkList->horizontalHeader()->setHighlightSections(false);
    gridLinkList->horizontalHeader()->setMinimumSectionSize(4);
    ElideHeadings(gridLinkList->horizontalHeader());
    gridLinkList->setTabKeyNavigation(false);
    for (int c = 0; c < LinkGridModel::ColumnCount; ++c) {
        gridLinkList->setColumnWidth(c, twipsToPixelsX(LinkGridModel::kColumns[c].width));
        gridLinkList->setColumnHidden(c, true);
    }
    gridLinkList->installEventFilter(this);
    gridLinkList->viewport()->installEventFilter(this);
    connect(gridLinkList->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        ignoreErrors([&] {
            if (mLinkList && mLinkList->RecordCount() > 0) {
                qint16 c = qint16(column);
                SortLinkGrid(c);
            }
        });
    });
    connect(gridLinkList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current, const QModelIndex& previous) {
                gridCurrentRowChanged(previous.isValid() && current.row() == previous.row() + 1);
                gridLinkList->viewport()->update();
            });
    connect(mGridModel, &QAbstractItemModel::modelReset, this, [this] {
        // A re-bound grid starts on its first row, as the grid does after a re-bind. The grid
        // shows its first screen next: its rows are read as one screen now, rather than the
        // current row alone first and the screen again for the paint.
        if (mGridModel->rowCount() > 0) {
            mGridModel->index(0, 0).data(LinkGridModel::BookmarkRole);
            gridLinkList->selectionModel()->setCurrentIndex(mGridModel->index(0, 0), QItemSelectionModel::NoUpdate);
        }
    });
    // The current row looks different with and without the focus: the palette's inactive
    // highlight is the "ActiveRowWithoutFocus" style.
    QPalette pal = gridLinkList->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0xC0, 0xC0, 0xC0));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    gridLinkList->setPalette(pal);
}

// The buttons under the link grid, each standing for a Links menu item.
void frmMain::buildLinkButtons()
{
    LinkButtonContainer = place(new QWidget(TopRightPane), 45, 2610, 7395, 375);
    LinkButtonContainer->setObjectName(QStringLiteral("LinkButtonContainer"));
    struct LinkButton { const char* caption; const char* tip; const char* icon; int width; };
    static const LinkButton linkButtons[8] = {
        {"", "New Link", "link_new", 375},
        {"", "Edit Link", "link_edit", 375},
        {"", "Delete Link", "link_delete", 375},
        {"Set E-mail", "Select e-mail message to send", nullptr, 1050},
        {"Set for Test", "Test for the presence of each specified link and image", nullptr, 1110},
        {"Change Status", "Reassign status of link", nullptr, 1230},
        {"Set Multiple Tests", "Select or unselect for testing all links of specified status", nullptr, 1530},
        {"Le&gend", "Explain the pictures of the link list", nullptr, 870}};
    static const int order[8] = {0, 1, 2, 3, 4, 6, 5, 7};
    static const int linkItems[8] = {LinkNew, LinkEdit, LinkDelete, LinkSetEmail, LinkSetForTest, LinkChangeStatus, LinkSetMultipleTests, -1};
    LinkButtons.resize(8);
    int x = 0;
    for (int k = 0; k < 8; ++k) {
        const int i = order[k];
        const LinkButton& d = linkButtons[i];
        auto* b = place(new QPushButton(QString::fromLatin1(d.caption), LinkButtonContainer), x, 0, d.width, 345);
        x += d.width + (k == 2 ? 120 : 30);
        b->setObjectName(QStringLiteral("LinkButtons_%1").arg(i));
        b->setToolTip(QString::fromLatin1(d.tip));
        if (d.icon)
            b->setIcon(QIcon(QStringLiteral(":/images/buttons/%1.svg").arg(QLatin1String(d.icon))));
        b->setFocusPolicy(Qt::TabFocus);
        if (linkItems[i] >= 0)
            b->setEnabled(LinkMenuElement[linkItems[i]]->isEnabled());
        connect(b, &QPushButton::clicked, this, [this, i] { LinkButtons_Click(i); });
        LinkButtons[i] = b;
    }
}

// Results Log: the log box, its URL option and its buttons.
void frmMain::buildResultsPane()
{
    label(BottomPane, QStringLiteral("Results Log"), 90, 135)->setObjectName(QStringLiteral("lblResultsLog"));
    chkShowURL = new QCheckBox(QStringLiteral("Include URL in results when testing links"), BottomPane);
    chkShowURL->setObjectName(QStringLiteral("chkShowURL"));
    chkShowURL->adjustSize();
    chkShowURL->move(twipsToPixelsX(2880), twipsToPixelsY(90));
    connect(chkShowURL, &QCheckBox::toggled, this, [this](bool on) { gShowURL = on ? 1 : 0; });
    txtResults = place(new QPlainTextEdit(BottomPane), 45, 405, 9150, 1305);
    // Runs add lines to the log many times a second: its scroll bars paint at each.
    txtResults->setVerticalScrollBar(new BandedScrollBar(Qt::Vertical));
    txtResults->setHorizontalScrollBar(new BandedScrollBar(Qt::Horizontal));
    txtResults->setObjectName(QStringLiteral("txtResults"));
    txtResults->setReadOnly(true);
    txtResults->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtResults->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    {
        // Runs write several lines a link: a fixed-pitch font has nothing for text shaping to
        // do (no kerning, no ligatures), and laying out each line without it costs a fraction.
        QFont f = LayoutFont(QStringLiteral("Courier New"), 8.25);
        f.setStyleStrategy(QFont::PreferNoShaping);
        txtResults->setFont(f);
    }
    {
        QPalette p = txtResults->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        txtResults->setPalette(p);
    }
    static const char* const resultCaptions[3] = {"Save", "Print", "Clear"};
    static const char* const resultTips[3] = {"Save log", "Print log", "Clear log"};
    for (int i = 0; i < 3; ++i) {
        auto* b = place(new QPushButton(QString::fromLatin1(resultCaptions[i]), BottomPane), 0, 45, 855, 315);
        b->setObjectName(QStringLiteral("ResultButtons_%1").arg(i));
        b->setToolTip(QString::fromLatin1(resultTips[i]));
        b->setFocusPolicy(Qt::TabFocus);
        connect(b, &QPushButton::clicked, this, [this, i] { ResultButtons_Click(i); });
        ResultButtons.append(b);
    }
}

void frmMain::ArrangePanes()
{
    auto W = [](QWidget* w) { return pixelsToTwipsX(w->width()); };
    auto H = [](QWidget* w) { return pixelsToTwipsY(w->height()); };
    auto floor15 = [](int v) { return v > 0 ? v : 15; };
    auto setW = [](QWidget* w, int twips) { if (twips >= 0) w->resize(twipsToPixelsX(twips), w->height()); };
    auto setH = [](QWidget* w, int twips) { if (twips >= 0) w->resize(w->width(), twipsToPixelsY(twips)); };
    auto setLeft = [](QWidget* w, int twips) { w->move(twipsToPixelsX(twips), w->y()); };
    auto setTop = [](QWidget* w, int twips) { w->move(w->x(), twipsToPixelsY(twips)); };

    ignoreErrors([&] { setW(TopToolbarFrame, W(TopToolbar)); });
    ignoreErrors([&] { setLeft(Logo, W(TopToolbarFrame) - (W(Logo) + 45)); });
    // The pane boxes are the splitter's panes themselves, so their heights follow it.
    ignoreErrors([&] {
        const int w = W(BottomPane), h = H(BottomPane);
        setW(txtResults, w - 45);
        setH(txtResults, floor15(h - 445));
        setLeft(ResultButtons[0], w - (W(ResultButtons[0]) * 3 + 210));
        setLeft(ResultButtons[1], w - (W(ResultButtons[1]) * 2 + 165));
        setLeft(ResultButtons[2], w - (W(ResultButtons[2]) + 120));
    });
    ignoreErrors([&] {
        const int w = W(TopRightPane), h = H(TopRightPane);
        setW(LinksTab, w - 90);
        mTabStripHeight = floor15(h - 700);
        setLeft(HideInactiveDeclined, w - W(HideInactiveDeclined) - 90);
        setTop(LinkButtonContainer, floor15(h - 340));
    });
    ignoreErrors([&] {
        const int w = W(TopLeftPane), h = H(TopLeftPane);
        setW(SiteList, w - 60);
        setH(SiteList, floor15(h - 700));
        setTop(SiteButtonContainer, floor15(h - 340));
    });
    ignoreErrors([&] {
        // The tab strip: its tabs along the top, the grid over its body.
        const int w = W(LinksTab), h = mTabStripHeight;
        LinksTab->setGeometry(twipsToPixelsX(30), twipsToPixelsY(315), twipsToPixelsX(w), twipsToPixelsY(360));
        LinksTabBody->setGeometry(twipsToPixelsX(30), twipsToPixelsY(315 + 345), twipsToPixelsX(w),
                                  qMax(1, twipsToPixelsY(h - 345)));
        gridLinkList->setGeometry(twipsToPixelsX(75), twipsToPixelsY(675), qMax(0, twipsToPixelsX(w - 90)),
                                  twipsToPixelsY(floor15(h - 405)));
    });
}

void frmMain::splitterMoved()
{
    ignoreErrors([&] { gPaneTop = QString::number(pixelsToTwipsY(TopSplitter->height())); });
    ignoreErrors([&] { gPaneLeft = QString::number(pixelsToTwipsX(TopLeftPane->width())); });
    ignoreErrors([&] { ArrangePanes(); });
}

void frmMain::setLogoPicture(int frame)
{
    ignoreErrors([&] {
        const QSize size = gIconSize == 2 ? QSize(39, 34) : QSize(29, 26);
        // The logo turns many times a second during runs: each frame is drawn from its picture
        // once, not at every turn.
        const QString key = QStringLiteral("hvLogo/%1/%2x%3/%4")
                                .arg(frame)
                                .arg(size.width())
                                .arg(size.height())
                                .arg(Logo->devicePixelRatioF());
        QPixmap picture;
        if (!QPixmapCache::find(key, &picture)) {
            picture = QIcon(QStringLiteral(":/images/logo/frame_%1.svg").arg(frame, 2, 10, QLatin1Char('0'))).pixmap(size);
            QPixmapCache::insert(key, picture);
        }
        Logo->setPixmap(picture);
        Logo->setProperty("LogoFrame", frame);
        Logo->setProperty("LogoList", gIconSize == 2 ? QStringLiteral("ImageList8") : QStringLiteral("ImageList5"));
    });
}

void frmMain::ToolbarPopupMenuSub_Click(int index)
{
    gIconSize = qint16(index);
    if (index >= 0 && index <= 2) {
        for (int i = 0; i < 3; ++i)
            ignoreErrors([&] { ToolbarPopupMenuSub[i]->setChecked(i == index); });
        const int px = kIconPixels[index];
        ignoreErrors([&] { BigToolBar->setIconSize(QSize(px, px)); });
        ignoreErrors([&] { BigToolBar->setProperty("ImageList", QStringList{"ImageList7", "ImageList2", "ImageList6"}[index]); });
    }
    // The buttons' pictures are numbered anew over the plain buttons.
    ignoreErrors([&] {
        int picture = 0;
        for (int i = 1; i < BigToolBarButtons.size(); ++i) {
            QAction* a = BigToolBarButtons[i];
            if (a->isSeparator())
                continue;
            a->setIcon(QIcon(QStringLiteral(":/images/toolbar/%1.svg").arg(QLatin1String(kToolbarPictures[picture]))));
            ++picture;
        }
    });
    ignoreErrors([&] {
        BigToolBar->adjustSize();
        BigToolBar->resize(qMax(BigToolBar->sizeHint().width(), twipsToPixelsX(6000)), BigToolBar->sizeHint().height());
    });
    ignoreErrors([&] {
        const int height = BigToolBar->height() + twipsToPixelsY(95);
        if (TopToolbar->height() != height) {
            TopToolbar->setFixedHeight(height);
            TopToolbar_Resize();
        }
    });
    DoEvents();
}

void frmMain::TopToolbar_Resize()
{
    ignoreErrors([&] { TopToolbarFrame->resize(TopToolbarFrame->width(), TopToolbar->height() + twipsToPixelsY(60)); });
    ignoreErrors([&] {
        Logo->resize(int(BigToolBar->height() * 1.1), BigToolBar->height());
    });
    setLogoPicture(1);
    ignoreErrors([&] { ArrangePanes(); });
}
