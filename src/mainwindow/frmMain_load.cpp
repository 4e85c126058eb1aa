// The main window's make-up, its loading (which finishes the program's start-up), its resizing
// and its closing (which starts the shutdown).
#include "mainwindow/frmMain.h"
#include "mainwindow/LinkGridModel.h"

#include "core/Conversions.h"
#include "core/Services.h"
#include "core/frmResources.h"
#include "core/frmSplash.h"
#include "core/frmTips.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modDBFunctions.h"
#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "core/modReferenceData.h"
#include "platform/controls/YieldUntil.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/dialogs/SpellChecker.h"
#include "platform/jet/Database.h"
#include "platform/shell/ProgramFolder.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"
#include "linktest/clsHTTP.h"
#include "records/frmCustomizeGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QListWidget>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <utility>

frmMain* frmMain::load()
{
    if (auto* w = qobject_cast<frmMain*>(Forms::find(QStringLiteral("frmMain"))))
        return w;
    auto* w = new frmMain();
    w->Form_Load();
    return w;
}

frmMain::frmMain()
{
    setObjectName(QStringLiteral("frmMain"));
    setAttribute(Qt::WA_DeleteOnClose);
    Forms::add(this);
    setFont(LayoutFont(QStringLiteral("MS Sans Serif"), 8.25));
    // Design client area 9330 x 5505 twips, plus the menu bar.
    resize(twipsToPixelsX(9480 - 150), twipsToPixelsY(6735 - 600));
    buildMenus();
    buildToolbar();
    buildPanes();
    installKeyPreview();
    installSiteEditor();
    mBuilt = true;
    SetMainWindow(this);
}

frmMain::~frmMain()
{
    if (MainWindow() == this)
        SetMainWindow(nullptr);
    if (mPacePaints)
        SetPeerWaitHook({});
}

void frmMain::raiseWindow()
{
    ignoreErrors([&] {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
    });
}

void frmMain::setCaption(const QString& site)
{
    QString caption = ProgramTitle() + QStringLiteral(" v") + VersionText() + QStringLiteral(" Build ") + BuildText();
    if (!site.isNull())
        caption += QStringLiteral("    [Site: ") + site + QLatin1Char(']');
    setWindowTitle(caption);
}

bool leftShuttingDown(const Trap& t)
{
    if (!t.left())
        return false;
    if (t.lastAction() == ErrorActionLeave)
        ShutDown(true);
    return true;
}

void frmMain::Form_Load()
{
    Trap t(QStringLiteral("frmMain"), QStringLiteral("Form_Load"));
    auto left = [&] { return leftShuttingDown(t); };

    t.step(1, [&] { setCaption(); });
    if (left()) return;

    // Position and size from the settings; a negative left or top centres the window.
    QRect screen(0, 0, 1024, 768);
    if (QScreen* s = QGuiApplication::primaryScreen())
        screen = s->geometry();
    const int screenW = pixelsToTwipsX(screen.width());
    const int screenH = pixelsToTwipsY(screen.height());
    t.step(2, [&] {
        if (!(gWindowTop.toDouble() >= 0))
            gWindowTop = QString::number(qint64((screenH - gWindowHeight.toDouble()) / 2));
    });
    if (left()) return;
    t.step(3, [&] {
        if (!(gWindowLeft.toDouble() >= 0))
            gWindowLeft = QString::number(qint64((screenW - gWindowWidth.toDouble()) / 2));
    });
    if (left()) return;
    // A stored size larger than the screen falls back to the design size; that axis is centred
    // again, since a position worked out for the larger size could leave the window off screen.
    t.step(4, [&] {
        if (gWindowWidth.toDouble() > screenW) {
            gWindowWidth = QString::number(pixelsToTwipsX(frameGeometry().width()));
            gWindowLeft = QString::number(qint64((screenW - gWindowWidth.toDouble()) / 2));
        }
    });
    if (left()) return;
    t.step(5, [&] {
        if (gWindowHeight.toDouble() > screenH) {
            gWindowHeight = QString::number(pixelsToTwipsY(frameGeometry().height()));
            gWindowTop = QString::number(qint64((screenH - gWindowHeight.toDouble()) / 2));
        }
    });
    if (left()) return;
    t.step(6, [&] {
        gSuppressEvents = true;
        // The stored rectangle is the window's outer one; one that would open beyond the
        // screens comes back onto the nearest.
        const QRect stored(screen.left() + twipsToPixelsX(int(gWindowLeft.toDouble())), screen.top() + twipsToPixelsY(int(gWindowTop.toDouble())),
                           twipsToPixelsX(int(gWindowWidth.toDouble())), twipsToPixelsY(int(gWindowHeight.toDouble())));
        mPlacedFrame = OnNearestScreen(stored);
        if (mPlacedFrame.topLeft() != stored.topLeft()) {
            gWindowLeft = QString::number(pixelsToTwipsX(mPlacedFrame.left() - screen.left()));
            gWindowTop = QString::number(pixelsToTwipsY(mPlacedFrame.top() - screen.top()));
        }
        placeFrame(mPlacedFrame);
        HideInactiveDeclined->setChecked(gHideInactiveDeclined != 0);
        gSuppressEvents = false;
    });
    gSuppressEvents = false;
    if (left()) return;

    t.step(7, [&] { chkShowURL->setChecked(gShowURL != 0); });
    if (left()) return;
    t.step(8, [&] { ToolbarPopupMenuSub_Click(gIconSize); });
    if (left()) return;

    // The column chooser is loaded hidden and learns the grid once the stored layout is applied.
    t.step(9, [&] { frmCustomizeGrid::load(this); });
    if (left()) return;
    t.step(10, [&] { LoadGridLayout(); });
    if (left()) return;
    t.step(11, [&] { frmCustomizeGrid::load(this)->LoadList(gridLinkList, this); });
    if (left()) return;
    t.step(12, [&] {
        for (QAction* a : LinkMenuElementSub)
            a->setEnabled(true);
    });
    if (left()) return;

    t.step(13, [&] {
        gSuppressEvents = true;
        show();
        // Shown, the window learns its frame (at once, or when the window manager has put it
        // around the window): the outer rectangle then becomes the stored one exactly. A window
        // manager that draws no frame leaves nothing to wait for.
        DoEvents();
        fitPlacedFrame();
        QTimer::singleShot(2000, this, [this] { mPlacedFrame = QRect(); });
        // The second pane takes what the first and the split bar leave: sizes that add up to
        // more than there is would be scaled down, and the stored split would come back smaller.
        const int top = twipsToPixelsY(int(gPaneTop.toDouble()));
        const int leftWidth = twipsToPixelsX(int(gPaneLeft.toDouble()));
        SSSplitter->setSizes({top, qMax(1, SSSplitter->height() - SSSplitter->handleWidth() - top)});
        TopSplitter->setSizes({leftWidth, qMax(1, TopSplitter->width() - TopSplitter->handleWidth() - leftWidth)});
        ArrangePanes();
        gSuppressEvents = false;
        DoEvents();
    });
    gSuppressEvents = false;
    if (left()) return;

    if (!mDAO)
        mDAO = std::make_unique<clsDAO>();
    // The upgrade that follows puts the file's commits in the log ahead once it is up to date.
    t.step(14, [&] { gDB = OpenSharedDatabase(*mDAO, false); });
    if (left()) return;
    if (!gDB) {
        // The open has reported why the file cannot be used; going on would only add errors
        // about the missing connection. Leave as the handler's own leave action does.
        ShutDown(true);
        return;
    }
    t.step(15, [&] { UpdateDatabaseSchema(*mDAO); });
    if (left()) return;
    t.step(16, [&] { LoadMessageTypes(); });
    if (left()) return;
    t.step(17, [&] { LoadStatusNames(); });
    if (left()) return;

    t.step(18, [&] {
        frmResources* host = frmResources::shared();
        const QString folder = AppPath();
        host->Dialogs->setHelpFile(folder + QStringLiteral("/Harbdat.hlp"));
        host->WSpell->setMainLexicons(folder + QStringLiteral("/ssceam.tlx,") + folder + QStringLiteral("/ssceam2.clx"));
        host->WSpell->setUserLexicons(folder + QStringLiteral("/harbdat.tlx,") + folder + QStringLiteral("/correct.tlx"));
    });
    if (left()) return;
    ToolsMenuElement[ToolsBackupRestore]->setEnabled(bool(Services().showBackupRestore));
    t.step(19, [&] { HelpMenuElement[HelpShowTips]->setChecked(gShowTips == QLatin1String("Yes")); });
    if (left()) return;
    gStatusFilter = -1;
    t.step(20, [&] { mSites = mDAO->OpenTable(gDB, QStringLiteral("tblSites")); });
    if (left()) return;
    t.step(21, [&] { mLinkListQuery = gDB->QueryDefs(QStringLiteral("qryLinkList")); });
    if (left()) return;
    t.step(22, [&] { LoadSites(mSites); });
    if (left()) return;

    t.step(23, [&] { selectRememberedSite(); });
    if (left()) return;

    t.step(24, [&] {
        if (gLastEntry.isEmpty())
            ShowHelpContext(202);
    });
    if (left()) return;
    t.step(25, [&] { gLastEntry = GeneralDate(QDateTime::currentDateTime()); });
    if (left()) return;
    t.step(26, [&] { LoadCategories(); });
    if (left()) return;
    t.step(27, [&] {
        if (QWidget* splash = Forms::find(QStringLiteral("frmSplash")))
            Forms::unload(splash);
    });
    if (left()) return;
    t.step(28, [&] {
        if (gShowTips == QLatin1String("Yes"))
            frmTips::ShowTipOfTheDay(this);
    });
    if (left()) return;
}

namespace {
// The frame the window manager last put around the main window: a new window has none until it
// is shown, and is given this one meanwhile.
QMargins g_knownFrame;

QMargins frameOf(const QWidget* w)
{
    const QRect f = w->frameGeometry();
    const QRect g = w->geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}
}

void frmMain::placeFrame(const QRect& frame)
{
    QMargins m = frameOf(this);
    if (m.isNull())
        m = g_knownFrame;
    // move() places the outer corner of a window.
    move(frame.topLeft());
    resize(qMax(1, frame.width() - m.left() - m.right()), qMax(1, frame.height() - m.top() - m.bottom()));
}

bool frmMain::fitPlacedFrame()
{
    if (mPlacedFrame.isNull())
        return true;
    if (!isVisible() || frameOf(this).isNull())
        return false;
    const QRect target = std::exchange(mPlacedFrame, QRect());
    if (frameGeometry() != target) {
        const bool suppressed = std::exchange(gSuppressEvents, true);
        placeFrame(target);
        gSuppressEvents = suppressed;
    }
    return true;
}

void frmMain::moveEvent(QMoveEvent* e)
{
    QMainWindow::moveEvent(e);
    bool framed = true;
    ignoreErrors([&] { framed = fitPlacedFrame(); });
    // A window moved without being resized reopens where the user left it: a move stores the
    // place as a resize does.
    if (framed && !gSuppressEvents && !mClosing)
        ignoreErrors([&] { storeNormalGeometry(); });
}

void frmMain::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    if (gSuppressEvents || mClosing)
        return;
    // Until the window is framed, its outer rectangle is not known: what was stored stands.
    bool framed = true;
    ignoreErrors([&] { framed = fitPlacedFrame(); });
    if (!framed) {
        ignoreErrors([&] { ArrangePanes(); });
        return;
    }
    if (isMinimized())
        return;
    ignoreErrors([&] { storeNormalGeometry(); });
    ignoreErrors([&] { ArrangePanes(); });
}

void frmMain::storeNormalGeometry()
{
    // A maximised window stores nothing: the settings keep the last normal place and size.
    if (isMinimized() || isMaximized() || isFullScreen())
        return;
    if (!frameOf(this).isNull())
        g_knownFrame = frameOf(this);
    const QRect f = frameGeometry();
    QRect screen;
    if (QScreen* s = QGuiApplication::primaryScreen())
        screen = s->geometry();
    gWindowLeft = QString::number(pixelsToTwipsX(f.left() - screen.left()));
    gWindowTop = QString::number(pixelsToTwipsY(f.top() - screen.top()));
    gWindowWidth = QString::number(pixelsToTwipsX(f.width()));
    gWindowHeight = QString::number(pixelsToTwipsY(f.height()));
}

bool frmMain::otherWindowsUnloaded()
{
    // Every question first: a Cancel must find every window as it was, the hidden ones too
    // (the column chooser's lists, the remembered choices of Set Multiple Tests).
    bool mayUnload = true;
    ignoreErrors([&] { mayUnload = OtherFormsMayUnload(); });
    if (!mayUnload)
        return false;
    ignoreErrors([&] { UnloadOtherForms(); });
    for (QWidget* f : Forms::loaded()) {
        const QString name = f->objectName();
        if (f != this && f->isVisible() && name != QLatin1String("frmResources")
            && name != QLatin1String("frmBackupRestore"))
            return false;
    }
    return true;
}

void frmMain::closeEvent(QCloseEvent* e)
{
    // A run still works on the database and on this window: it is stopped as Stop does, and
    // the window closes when the run has ended and written back what it had.
    if (mRun != Run::None && !mClosing) {
        mCloseAfterRun = true;
        ignoreErrors([&] { BigToolBar_ButtonClick(ToolbarStop); });
        e->ignore();
        return;
    }
    // A window with unsaved work asks its own question before anything is torn down; Cancel
    // there keeps the program running, that window and its work as they were.
    if (!mClosing && !gEnding && !otherWindowsUnloaded()) {
        e->ignore();
        return;
    }
    if (mClosing) {
        e->accept();
        return;
    }
    mClosing = true;
    if (!gEnding) {
        ignoreErrors([&] {
            if (gAutodialUsed && InternetGetConnectedState()) {
                // Dialling is not needed on this platform, so there is no connection of our own to end.
                MsgBox(QStringLiteral("Would you like to disconnect from the Internet now?"), vbQuestion | vbYesNo, ProgramTitle());
            }
        });
        ignoreErrors([&] { SetMousePointer(vbHourglass); });
        ignoreErrors([&] { SaveGridLayout(false); });
    }
    ignoreErrors([&] { SetMousePointer(vbHourglass); });
    ignoreErrors([&] { mGridModel->ReBind(nullptr); });
    ignoreErrors([&] { if (mLinkList) mLinkList->Close(); });
    ignoreErrors([&] { if (mSites) mSites->Close(); });
    ignoreErrors([&] { if (mLinkListQuery) mLinkListQuery->Close(); });
    mLinkList.reset();
    mSites.reset();
    mLinkListQuery.reset();
    mDAO.reset();
    if (MainWindow() == this)
        SetMainWindow(nullptr);
    ignoreErrors([&] { ShutDown(gEnding); });
    // Windows outside the program's own list (the help window) close too, and one that still
    // refuses (after a fatal error nothing is asked first) is hidden without being asked again:
    // the program ends when this window has closed, the database is closed by now, and a copy
    // left without a main window would hold off every later start.
    ignoreErrors([&] {
        for (QWidget* other : QApplication::topLevelWidgets()) {
            if (other == this || other->parentWidget() || !other->isVisible())
                continue;
            if (Forms::isLoaded(other) || !other->close())
                other->hide();
        }
    });
    e->accept();
    ignoreErrors([&] { SetMousePointer(vbDefault); });
}
