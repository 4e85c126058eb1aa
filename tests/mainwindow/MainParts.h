/*
 * Gives tests typed access to the main window's controls without touching its private members.
 * Each accessor passes a fixed objectName to mainPart(), which searches the object tree below the
 * given window; the item arrays go through mainItem(), which first builds the element's name. A
 * control that cannot be found ends the test program at once, so callers use the returned pointer
 * without checking it.
 */
#pragma once
// The main window's controls as a test reaches them: by the objectNames they carry, the item
// arrays' elements as <array>_<index>.
#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QWidget>

// Searches children at every depth, but not w itself. Both name and type must fit, so a control
// whose class has changed is reported as missing just like a renamed one. The pointer still
// belongs to the window.
template <class T>
T* mainPart(const QObject* w, const QString& name)
{
    T* part = w->findChild<T*>(name);
    // qFatal ends the whole program, not just the running test function, and names the missing
    // part instead of leaving a null pointer to crash later.
    if (!part)
        qFatal("the main window has no %s", qPrintable(name));
    return part;
}

inline QTableView* gridLinkList(const QObject* w) { return mainPart<QTableView>(w, QStringLiteral("gridLinkList")); }
inline QTreeWidget* SiteList(const QObject* w) { return mainPart<QTreeWidget>(w, QStringLiteral("SiteList")); }
inline QPlainTextEdit* txtResults(const QObject* w) { return mainPart<QPlainTextEdit>(w, QStringLiteral("txtResults")); }
inline QTabBar* LinksTab(const QObject* w) { return mainPart<QTabBar>(w, QStringLiteral("LinksTab")); }
inline QCheckBox* HideInactiveDeclined(const QObject* w) { return mainPart<QCheckBox>(w, QStringLiteral("HideInactiveDeclined")); }
inline QLabel* lblLinksInView(const QObject* w) { return mainPart<QLabel>(w, QStringLiteral("lblLinksInView")); }
inline QSplitter* SSSplitter(const QObject* w) { return mainPart<QSplitter>(w, QStringLiteral("SSSplitter")); }
inline QSplitter* TopSplitter(const QObject* w) { return mainPart<QSplitter>(w, QStringLiteral("TopSplitter")); }
// Asked for as plain QWidget, which matches a pane of any widget class, so these accessors survive
// a change of the pane's type.
inline QWidget* TopLeftPane(const QObject* w) { return mainPart<QWidget>(w, QStringLiteral("TopLeftPane")); }
inline QWidget* TopRightPane(const QObject* w) { return mainPart<QWidget>(w, QStringLiteral("TopRightPane")); }
inline QWidget* BottomPane(const QObject* w) { return mainPart<QWidget>(w, QStringLiteral("BottomPane")); }
inline QWidget* TopToolbar(const QObject* w) { return mainPart<QWidget>(w, QStringLiteral("TopToolbar")); }
inline QFrame* TopToolbarFrame(const QObject* w) { return mainPart<QFrame>(w, QStringLiteral("TopToolbarFrame")); }
inline QToolBar* BigToolBar(const QObject* w) { return mainPart<QToolBar>(w, QStringLiteral("BigToolBar")); }
inline QLabel* Logo(const QObject* w) { return mainPart<QLabel>(w, QStringLiteral("Logo")); }
// A timer is no widget, but it is found the same way as long as its parent chain leads up to w.
inline QTimer* LogoTimer(const QObject* w) { return mainPart<QTimer>(w, QStringLiteral("LogoTimer")); }
inline QWidget* SiteButtonContainer(const QObject* w) { return mainPart<QWidget>(w, QStringLiteral("SiteButtonContainer")); }
inline QWidget* LinkButtonContainer(const QObject* w) { return mainPart<QWidget>(w, QStringLiteral("LinkButtonContainer")); }

// Joins array and index with an underscore: "SitesMenuElement" and 2 give "SitesMenuElement_2".
// The index is not checked here; one without an action ends in mainPart()'s qFatal.
inline QAction* mainItem(const QObject* w, const char* array, int index)
{
    return mainPart<QAction>(w, QStringLiteral("%1_%2").arg(QLatin1String(array)).arg(index));
}
// The buttons carry the toolbar's own name plus an index, not the name of this function. The
// toolbar itself has no suffix, so the two lookups do not collide.
inline QAction* BigToolBarButtons(const QObject* w, int i) { return mainItem(w, "BigToolBar", i); }
inline QAction* ServicesMenuElement(const QObject* w, int i) { return mainItem(w, "ServicesMenuElement", i); }
inline QAction* SitesMenuElement(const QObject* w, int i) { return mainItem(w, "SitesMenuElement", i); }
inline QAction* LinkMenuElementSub(const QObject* w, int i) { return mainItem(w, "LinkMenuElementSub", i); }
inline QAction* HelpMenuElement(const QObject* w, int i) { return mainItem(w, "HelpMenuElement", i); }
inline QAction* ToolbarPopupMenuSub(const QObject* w, int i) { return mainItem(w, "ToolbarPopupMenuSub", i); }
