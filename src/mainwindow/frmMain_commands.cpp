// The commands of the menus, the toolbar and the buttons; the busy state of runs; the window's
// own mouse and key handling.
#include "mainwindow/frmMain.h"
#include "mainwindow/LinkGridModel.h"
#include "mainwindow/ModalDialog.h"

#include "core/Configuration.h"
#include "core/Services.h"
#include "core/clsStatusLog.h"
#include "core/frmAbout.h"
#include "core/frmOptions.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modDBFunctions.h"
#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "core/modReferenceData.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/jet/Database.h"
#include "platform/controls/YieldUntil.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"
#include "io/modIO.h"
#include "linktest/clsHTTP.h"
#include "mail/clsMail.h"
#include "mail/frmMailEditor.h"
#include "records/frmCategories.h"
#include "records/frmCheckTestRules.h"
#include "records/frmCustomizeGrid.h"
#include "records/frmSiteReport.h"
#include "version.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

namespace {
CommonDialog* commonDialog()
{
    return frmResources::shared()->Dialogs;
}

void showHelp(qint32 context, qint16 command)
{
    ignoreErrors([&] {
        CommonDialog* dlg = commonDialog();
        if (context >= 0)
            dlg->setHelpContext(context);
        dlg->setHelpCommand(command);
        dlg->ShowHelp();
    });
}

// The maker's page for this release: major, minor and revision as plain numbers, run together.
QString updatePageAddress()
{
    return ConfigValue(QStringLiteral("ProductWebAddress")) + QStringLiteral("/updates/rel") + QString::number(HV_VERSION_MAJOR)
        + QString::number(HV_VERSION_MINOR) + QString::number(HV_VERSION_REVISION) + QStringLiteral(".htm");
}
}

namespace {
// Sees every key of the window before the control that has the focus, as the hidden import
// command needs.
class KeyPreview : public QObject
{
public:
    KeyPreview(frmMain* owner) : QObject(owner), mOwner(owner) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress || !o->isWidgetType() || static_cast<QWidget*>(o)->window() != mOwner)
            return false;
        auto* ke = static_cast<QKeyEvent*>(e);
        const Qt::KeyboardModifiers mods = ke->modifiers();
        if (ke->key() != Qt::Key_I || !(mods & Qt::ControlModifier) || !(mods & Qt::ShiftModifier))
            return false;
        mOwner->HiddenImport();
        return true;
    }

private:
    frmMain* mOwner;
};
}

void frmMain::installKeyPreview()
{
    mKeyPreview = new KeyPreview(this);
    qApp->installEventFilter(mKeyPreview);
}

void frmMain::HiddenImport()
{
    // An import is held back during a run, as the menu's Import item is.
    if (mRun != Run::None)
        return;
    if (!hasSites()) {
        showNoSites();
        return;
    }
    // The access code is typed masked.
    QString entry;
    ignoreErrors([&] {
        QInputDialog prompt(this);
        prompt.setObjectName(QStringLiteral("PasswordPrompt"));
        prompt.setWindowTitle(QStringLiteral("Password"));
        prompt.setLabelText(QStringLiteral("Enter password:"));
        prompt.setTextEchoMode(QLineEdit::Password);
        if (prompt.exec() == QDialog::Accepted)
            entry = prompt.textValue();
    });
    // The code matches whatever letter case the user typed or the installation stored.
    const QString code = ConfigValue(QStringLiteral("ImportAccessCode")).toLower();
    if (code.isEmpty() || entry.toLower() != code) {
        MsgBox(QStringLiteral("Invalid password."), vbCritical | vbOKOnly, ProgramTitle());
        return;
    }
    gStopRequested = false;
    ignoreErrors([&] {
        if (ImportLinks(2))
            SelectSite(gCurrentSite);
    });
}

bool frmMain::runnable(QAction* a) const
{
    return a && a->isEnabled() && !a->isSeparator();
}

bool frmMain::hasSites()
{
    bool any = false;
    ignoreErrors([&] { any = mSites && mSites->RecordCount() > 0; });
    return any;
}

void frmMain::showNoSites()
{
    MsgBox(QStringLiteral("There are no sites available."), vbInformation | vbOKOnly, ProgramTitle());
}

void frmMain::SetShowTipsChecked(bool checked)
{
    ignoreErrors([&] { HelpMenuElement[HelpShowTips]->setChecked(checked); });
}

// ---- File menu and toolbar ------------------------------------------------------------------

void frmMain::ServicesMenuElement_Click(int index)
{
    if (index < 0 || index >= ServicesMenuElement.size() || !runnable(ServicesMenuElement[index]))
        return;
    switch (index) {
    case FilePreviewEmail:
    case FileSendEmail:
        gStopRequested = false;
        runMail(index == FilePreviewEmail);
        break;
    case FileTestLinks:
        gStopRequested = false;
        runTest();
        break;
    case FileImportLinks:
        if (!hasSites()) {
            showNoSites();
            break;
        }
        gStopRequested = false;
        ignoreErrors([&] {
            if (ImportLinks(1))
                SelectSite(gCurrentSite);
        });
        break;
    case FileExportLinks:
        if (!hasSites()) {
            showNoSites();
            break;
        }
        ignoreErrors([&] { ExportLinks(gCurrentSite); });
        break;
    case FileSiteReport:
        if (!hasSites()) {
            showNoSites();
            break;
        }
        ignoreErrors([&] { ShowModal(new frmSiteReport(this)); });
        break;
    case FilePrintSetup:
        ignoreErrors([&] {
            CommonDialog* dlg = commonDialog();
            dlg->setFlags(CommonDialog::cdlPDPrintSetup | CommonDialog::cdlPDHelpButton);
            dlg->setHelpCommand(1);
            dlg->setHelpContext(113);
            dlg->ShowPrinter();
        });
        break;
    case FileExit:
        ignoreErrors([&] { close(); });
        break;
    default:
        break;
    }
}

// ---- runs and the run guard -----------------------------------------------------------------

QList<QObject*> frmMain::RunGuardedCommands() const
{
    QList<QObject*> held;
    const auto add = [&held](const auto& items, std::initializer_list<int> indexes) {
        for (int i : indexes)
            if (i < items.size() && items[i])
                held << items[i];
    };
    // The runs, import and export.
    add(ServicesMenuElement, {FilePreviewEmail, FileSendEmail, FileTestLinks, FileImportLinks, FileExportLinks});
    add(BigToolBarButtons, {ToolbarPreview, ToolbarSend, ToolbarTest});
    // Every Sites command.
    add(SitesMenuElement, {SiteNew, SiteEdit, SiteCopy, SiteRename, SiteDelete});
    add(SiteButtons, {SiteButtonNew, SiteButtonEdit, SiteButtonCopy, SiteButtonDelete});
    // The Links commands that add, change or delete links.
    add(LinkMenuElement, {LinkNew, LinkEdit, LinkDelete, LinkSetEmail, LinkSetForTest, LinkSetMultipleTests, LinkChangeStatus});
    add(LinkButtons, {LinkButtonNew, LinkButtonEdit, LinkButtonDelete, LinkButtonSetEmail, LinkButtonSetForTest,
                      LinkButtonChangeStatus, LinkButtonSetMultipleTests});
    // Backup and restore, repair, compact.
    add(ToolsMenuElement, {ToolsBackupRestore, ToolsRepair, ToolsCompact});
    return held;
}

// The runs rely on the database, the current site and the links they walk staying as they
// were until they return, so what could change them is held back for the run's length.
void frmMain::beginRun(Run kind)
{
    // A site name being edited in the tree would rename the site under the run: the edit ends
    // unsaved, as Esc ends it.
    ignoreErrors([&] {
        for (int i = 0; i < SiteList->topLevelItemCount(); ++i) {
            const QModelIndex node = SiteList->model()->index(i, 0);
            if (QWidget* editor = SiteList->indexWidget(node))
                emit SiteList->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        }
    });
    mRun = kind;
    mHeldByRun.clear();
    for (QObject* command : RunGuardedCommands()) {
        if (!command->property("enabled").toBool())
            continue;   // off for a reason of its own: it stays off after the run too
        command->setProperty("enabled", false);
        mHeldByRun << command;
    }
}

void frmMain::endRun()
{
    for (const QPointer<QObject>& command : std::as_const(mHeldByRun))
        if (command)
            command->setProperty("enabled", true);
    mHeldByRun.clear();
    mRun = Run::None;
    if (mCloseAfterRun) {
        // The window was closed while the run worked; the run has ended and written back what
        // it had, so the close goes ahead now.
        mCloseAfterRun = false;
        close();
    }
}

// A preview run does not enter the busy state: the preview window is modeless and waits for
// the user. It is a run all the same, held by the run guard until it returns.
void frmMain::runMail(bool preview)
{
    beginRun(preview ? Run::Preview : Run::Send);
    if (!preview)
        EnterBusyState(false);
    ignoreErrors([&] {
        clsMail mail;
        mail.setStatusLog(txtResults);
        mail.setParent(this);
        if (preview)
            mail.SendMail(true);
        else
            mail.SendMail();
    });
    if (preview) {
        ignoreErrors([&] { mGridModel->ReBind(mLinkList); });
        ignoreErrors([&] { writeCountLabel(); });
    } else {
        LeaveBusyState();
    }
    endRun();
}

void frmMain::runTest()
{
    int cancelled = 0;
    ignoreErrors([&] { CheckTestRules(); });
    ignoreErrors([&] {
        if (auto* check = qobject_cast<frmCheckTestRules*>(Forms::find(QStringLiteral("frmCheckTestRules"))))
            cancelled = check->chkCancelValue();
    });
    ignoreErrors([&] {
        if (QWidget* check = Forms::find(QStringLiteral("frmCheckTestRules")))
            Forms::unload(check);
    });
    if (cancelled == 1)
        return;
    beginRun(Run::Test);
    EnterBusyState(true);
    ignoreErrors([&] {
        if (!mHTTP)
            mHTTP = std::make_unique<clsHTTP>();
        mHTTP->setStatusLog(txtResults);
        mHTTP->setParent(this);
        mHTTP->CheckLinks();
    });
    LeaveBusyState();
    endRun();
}

QString frmMain::FormatLinkCaption(const QVariant& Title, const QVariant& HomePage)
{
    QString result;
    ignoreErrors([&] {
        if (!HomePage.isNull() && !HomePage.toString().isEmpty())
            result = HomePage.toString();
    });
    ignoreErrors([&] {
        if (Title.isNull() || Title.toString().isEmpty())
            return;
        if (result.isEmpty())
            result = Title.toString();
        else if (Title.toString() != HomePage.toString())
            result = HomePage.toString() + QStringLiteral("  (") + Title.toString() + QLatin1Char(')');
    });
    return result;
}

void frmMain::CheckTestRules()
{
    Trap t(QStringLiteral("frmMain"), QStringLiteral("CheckTestRules"));
    frmCheckTestRules* check = nullptr;
    t.step(1, [&] {
        check = qobject_cast<frmCheckTestRules*>(Forms::find(QStringLiteral("frmCheckTestRules")));
        if (!check)
            check = new frmCheckTestRules(this);
    });
    if (t.left() || !check)
        return;
    RecordsetPtr sorted;
    t.step(2, [&] {
        std::shared_ptr<QueryDef> q = gDB->QueryDefs(QStringLiteral("qryTestLinks"));
        q->setParameter(QStringLiteral("Site"), gCurrentSite);
        RecordsetPtr rs = q->OpenRecordset(dbOpenDynaset);
        // The order of the test run: the grid's column, always ascending.
        RecordsetPtr clone = rs->Clone();
        clone->setSort(GetSortField());
        sorted = clone->OpenRecordset(dbOpenDynaset);
        clone->Close();
        rs->Close();
        q->Close();
    });
    if (t.left() || !sorted)
        return;
    bool any = false;
    t.step(4, [&] { any = sorted->RecordCount() > 0; });
    if (any) {
        t.step(5, [&] { sorted->MoveFirst(); });
        while (!t.left() && !gStopRequested) {
            bool eof = true;
            t.step(6, [&] { eof = sorted->Eof(); });
            if (eof || t.left())
                break;
            t.step(7, [&] {
                const QVariant linkPage = sorted->Value(QStringLiteral("LinkPage"));
                if ((linkPage.isNull() || linkPage.toString().isEmpty()) && gSiteTestMyLink)
                    check->LinkList->addItem(FormatLinkCaption(sorted->Value(QStringLiteral("Title")), sorted->Value(QStringLiteral("HomePage"))));
            });
            if (!t.ok(8, [&] { sorted->MoveNext(); }))
                break;
        }
    }
    if (t.left())
        return;
    t.step(9, [&] { sorted->Close(); });
    t.step(10, [&] {
        if (check->LinkList->count() > 0)
            check->exec();
    });
}

void frmMain::BigToolBar_ButtonClick(int index)
{
    // A close waiting for the run to end keeps the run's stop request.
    if (!mCloseAfterRun)
        gStopRequested = false;
    switch (index) {
    case ToolbarPreview:
        ignoreErrors([&] { ServicesMenuElement_Click(FilePreviewEmail); });
        break;
    case ToolbarSend:
        ignoreErrors([&] { ServicesMenuElement_Click(FileSendEmail); });
        break;
    case ToolbarTest:
        ignoreErrors([&] { ServicesMenuElement_Click(FileTestLinks); });
        break;
    case ToolbarStop:
        gStopRequested = true;
        ignoreErrors([&] { SetMousePointer(vbDefault); });
        ignoreErrors([&] { BigToolBarButtons[ToolbarStop]->setEnabled(false); });
        break;
    case ToolbarTemplates:
        ignoreErrors([&] { ToolsMenuElement_Click(ToolsEmailTemplates); });
        break;
    case ToolbarOptions:
        ignoreErrors([&] { ToolsMenuElement_Click(ToolsOptions); });
        break;
    case ToolbarHelp:
        showHelp(108, 1);
        break;
    default:
        break;
    }
}

void frmMain::EnterBusyState(bool testRun)
{
    auto runCommands = [&] {
        for (int i : {ToolbarPreview, ToolbarSend, ToolbarTest})
            ignoreErrors([&] { BigToolBarButtons[i]->setEnabled(false); });
    };
    if (testRun)
        runCommands();
    ignoreErrors([&] { BigToolBarButtons[ToolbarStop]->setEnabled(true); });
    if (!testRun)
        runCommands();
    for (int i : {FilePreviewEmail, FileSendEmail, FileTestLinks})
        ignoreErrors([&] { ServicesMenuElement[i]->setEnabled(false); });
    ignoreErrors([&] { SetMousePointer(vbArrowHourglass); });
    ignoreErrors([&] { TopRightPane->setEnabled(false); });
    ignoreErrors([&] { gridLinkList->setSelectionMode(QAbstractItemView::SingleSelection); });
    ignoreErrors([&] { LogoTimer->start(); });
    pacePaints(true);
}

void frmMain::LeaveBusyState()
{
    pacePaints(false);
    ignoreErrors([&] { LogoTimer->stop(); });
    setLogoPicture(1);
    ignoreErrors([&] { gridLinkList->setSelectionMode(QAbstractItemView::ExtendedSelection); });
    ignoreErrors([&] { mGridModel->ReBind(mLinkList); });
    ignoreErrors([&] { writeCountLabel(); });
    ignoreErrors([&] { TopRightPane->setEnabled(true); });
    ignoreErrors([&] { SetMousePointer(vbDefault); });
    ignoreErrors([&] { BigToolBarButtons[ToolbarStop]->setEnabled(false); });
    for (int i : {ToolbarPreview, ToolbarSend, ToolbarTest})
        ignoreErrors([&] { BigToolBarButtons[i]->setEnabled(true); });
    for (int i : {FilePreviewEmail, FileSendEmail, FileTestLinks})
        ignoreErrors([&] { ServicesMenuElement[i]->setEnabled(true); });
    // A copy of the data file made now must hold the whole run.
    FoldSharedDatabaseLog();
}

void frmMain::LogoTimer_Timer()
{
    ++mLogoFrame;
    if (mLogoFrame >= 17) {
        // Frame 16 stays for a while before the turn starts again.
        if (mLogoFrame > 16 + 7)
            mLogoFrame = 1;
        return;
    }
    setLogoPicture(mLogoFrame);
}

void frmMain::ResultButtons_Click(int index)
{
    if (index < 0 || index >= ResultButtons.size() || !ResultButtons[index]->isEnabled())
        return;
    bool empty = true;
    ignoreErrors([&] { empty = StatusLogText(txtResults).isEmpty(); });
    if (empty) {
        MsgBox(QStringLiteral("The results log is empty."), vbInformation | vbOKOnly, ProgramTitle());
        return;
    }
    switch (index) {
    case ResultSave:
        ignoreErrors([&] { SaveTextbox(QStringLiteral("Results Log"), txtResults); });
        break;
    case ResultPrint:
        ignoreErrors([&] { PrintTextbox(QStringLiteral("Results Log"), txtResults); });
        break;
    case ResultClear:
        ignoreErrors([&] { SetStatusLogText(txtResults, QString()); });
        break;
    default:
        break;
    }
}

// ---- Links menu and buttons ------------------------------------------------------------------

void frmMain::LinkMenuElement_Click(int index)
{
    if (index < 0 || index >= LinkMenuElement.size() || !runnable(LinkMenuElement[index]))
        return;
    Trap t(QStringLiteral("frmMain"), QStringLiteral("LinkMenuElement_Click"));
    switch (index) {
    case LinkNew:
        newLink(t);
        break;
    case LinkEdit:
        editLink(t);
        break;
    case LinkSetEmail:
        setEmail(t);
        break;
    case LinkSetForTest:
        setForTest(t);
        break;
    case LinkSetMultipleTests:
        t.step(61, [&] { SetMultipleTests(); });
        break;
    case LinkChangeStatus:
        changeStatus(t);
        break;
    case LinkDelete: {   // the selected links, or the current one
        if (gridRows() == 0)
            return;
        t.step(71, [&] {
            if (SelectedRows().isEmpty()) {
                const QModelIndex cur = gridLinkList->currentIndex();
                if (cur.isValid())
                    gridLinkList->selectionModel()->select(cur, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            }
        });
        if (t.left())
            return;
        t.step(72, [&] { deleteSelectedRows(); });
        break;
    }
    case LinkSelectAll: {
        t.step(81, [&] {
            gridLinkList->setFocus();
            DoEvents();
        });
        if (t.left())
            return;
        t.step(82, [&] {
            const int rows = gridRows();
            if (rows == 0)
                return;
            gridLinkList->setUpdatesEnabled(false);
            QItemSelection all(mGridModel->index(0, 0), mGridModel->index(rows - 1, LinkGridModel::ColumnCount - 1));
            gridLinkList->selectionModel()->select(all, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            gridLinkList->selectionModel()->setCurrentIndex(mGridModel->index(0, 0), QItemSelectionModel::NoUpdate);
            gridLinkList->setUpdatesEnabled(true);
        });
        break;
    }
    case LinkCustomizeList:
        t.step(91, [&] { CustomizeLinkGrid(); });
        break;
    default:
        break;
    }
}

void frmMain::LinkMenuElementSub_Click(int index)
{
    if (index < 0 || index >= LinkMenuElementSub.size() || LinkMenuElementSub[index]->isSeparator())
        return;
    ignoreErrors([&] {
        // The category sorts on the grid's column 20; the other items sort on the column of their own number.
        qint16 column = qint16(index == SortByCategory ? 20 : index);
        if (!mLinkList || mLinkList->RecordCount() <= 0)
            return;
        SortLinkGrid(column);
    });
}

void frmMain::LinkButtons_Click(int index)
{
    // The buttons by their place, each with the Links menu item it stands for.
    static const int items[7] = {LinkNew, LinkEdit, LinkDelete, LinkSetEmail, LinkSetForTest, LinkChangeStatus, LinkSetMultipleTests};
    if (index == LinkButtonLegend) {
        ShowHelpContext(313);
        return;
    }
    if (index >= 0 && index < 7)
        ignoreErrors([&] { LinkMenuElement_Click(items[index]); });
}

// ---- Tools menu -----------------------------------------------------------------------------

void frmMain::reopenAfterMaintenance()
{
    ignoreErrors([&] { mSites = mDAO->OpenTable(gDB, QStringLiteral("tblSites")); });
    ignoreErrors([&] { mLinkListQuery = gDB->QueryDefs(QStringLiteral("qryLinkList")); });
    ignoreErrors([&] {
        mFillingTree = true;
        SiteList->clear();
        mFillingTree = false;
    });
    ignoreErrors([&] { LoadSites(mSites); });
    // The maintenance unloads the column chooser with the other windows; it learns the grid again.
    ignoreErrors([&] { frmCustomizeGrid::load(this)->LoadList(gridLinkList, this); });
    if (SiteList->topLevelItemCount() == 0) {
        // A restored or repaired file without sites: nothing of the old database stays in view.
        ignoreErrors([&] {
            mLinkList.reset();
            mGridModel->ReBind(nullptr);
            writeCountLabel();
        });
        gCurrentSite.clear();
        ignoreErrors([&] { setCaption(); });
        return;
    }
    ignoreErrors([&] { selectRememberedSite(); });
}

void frmMain::ToolsMenuElement_Click(int index)
{
    if (index < 0 || index >= ToolsMenuElement.size() || !runnable(ToolsMenuElement[index]))
        return;
    if (!mDAO)
        mDAO = std::make_unique<clsDAO>();
    switch (index) {
    case ToolsBackupRestore:
    case ToolsRepair:
    case ToolsCompact:
        // The view and the recordsets belong to the connection that the command closes; the
        // count goes with them, so the empty grid never shows an old count beside the question.
        ignoreErrors([&] {
            mGridModel->ReBind(nullptr);
            mLinkList.reset();
            lblLinksInView->clear();
        });
        if (index == ToolsBackupRestore)
            ignoreErrors([&] { if (Services().showBackupRestore) Services().showBackupRestore(); });
        else if (index == ToolsRepair)
            ignoreErrors([&] { Repairdatabase(); });
        else
            ignoreErrors([&] { Compactdatabase(); });
        reopenAfterMaintenance();
        break;
    case ToolsEmailTemplates:
        ignoreErrors([&] { frmMailEditor::ShowEditor(); });
        break;
    case ToolsLinkCategories: {
        bool changed = false;
        ignoreErrors([&] { ShowModal(new frmCategories(this), [&](frmCategories& c) { changed = c.CategoriesChanged(); }); });
        if (changed) {
            ignoreErrors([&] { LoadCategories(); });
            ignoreErrors([&] { mGridModel->ReBind(mLinkList); });
        }
        break;
    }
    case ToolsWebUpdates:
        ignoreErrors([&] { OpenWebBrowser(this, updatePageAddress()); });
        break;
    case ToolsOptions:
        ignoreErrors([&] {
            frmOptions options(this);
            options.exec();
        });
        break;
    default:
        break;
    }
}

// ---- Help menu ------------------------------------------------------------------------------

void frmMain::HelpMenuElement_Click(int index)
{
    switch (index) {
    case HelpContents:
        showHelp(1, CommonDialog::cdlHelpContents);
        break;
    case HelpSearch:
        showHelp(-1, CommonDialog::cdlHelpPartialKey);
        break;
    case HelpHowToUse:
        showHelp(-1, CommonDialog::cdlHelpHelpOnHelp);
        break;
    case HelpShowTips:
        ignoreErrors([&] {
            // The action has already toggled its own mark when the user chose it.
            const bool wasOn = gShowTips == QLatin1String("Yes");
            gShowTips = wasOn ? QStringLiteral("No") : QStringLiteral("Yes");
            HelpMenuElement[HelpShowTips]->setChecked(!wasOn);
        });
        break;
    case HelpAbout:
        ignoreErrors([&] {
            frmAbout about(this);
            about.exec();
        });
        break;
    default:
        break;
    }
}

void frmMain::HVXOnline_Click(int index)
{
    const QString base = ConfigValue(QStringLiteral("ProductWebAddress"));
    switch (index) {
    case OnlineHomePage:
        ignoreErrors([&] { OpenWebBrowser(this, base); });
        break;
    case OnlineSupport:
        ignoreErrors([&] { OpenWebBrowser(this, base + QStringLiteral("/support.htm")); });
        break;
    case OnlineUpdates:
        ignoreErrors([&] { OpenWebBrowser(this, updatePageAddress()); });
        break;
    default:
        break;
    }
}

// ---- mouse and keys -------------------------------------------------------------------------

// A run changes the grid, the results log, the logo and the counts many times a second, each
// change on its own moment: painted as they come, the window would paint several times per
// interval, each time with the panes behind the scroll bars. While a run paces the window, a
// paint asked for sooner than the interval after the last one waits until the interval is over
// and then paints everything changed meanwhile at once, so every change still shows within the
// interval.
void frmMain::pacePaints(bool on)
{
    if (!mWindowPaintTimer) {
        mWindowPaintTimer = new QTimer(this);
        mWindowPaintTimer->setSingleShot(true);
        mWindowPaintTimer->setTimerType(Qt::PreciseTimer);
        connect(mWindowPaintTimer, &QTimer::timeout, this, [this] { paintHeldWindow(); });
    }
    mPacePaints = on;
    // A paint held for the interval is made early, at a moment when the run has just sent a
    // request and waits for its peer anyway, once most of the interval is over: made when the
    // timer fires, it could come right after an answer arrived and hold that answer up.
    SetPeerWaitHook(on ? std::function<void()>([this] { paintWhileWaiting(); }) : std::function<void()>());
    if (!on)
        paintHeldWindow();
}

void frmMain::paintWhileWaiting()
{
    if (mWindowPainted.isValid() && mWindowPainted.elapsed() < kPaintIntervalMs)
        return;
    // The grid's rows held by HighLightLink are shown with the rest once their interval is over.
    if (mGridHeld && mGridShown.isValid() && mGridShown.elapsed() >= kPaintIntervalMs) {
        showHeldGrid();
        mWindowPaintHeld = true;
    }
    if (mWindowPaintHeld)
        paintHeldWindow();
}

void frmMain::paintHeldWindow()
{
    mWindowPaintTimer->stop();
    if (!mWindowPaintHeld)
        return;
    mWindowPaintHeld = false;
    mWindowPainted.invalidate();
    QEvent request(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(this, &request);
}

bool frmMain::event(QEvent* e)
{
    if (e->type() == QEvent::UpdateRequest && mPacePaints) {
        if (mWindowPaintHeld)
            return true;
        if (mWindowPainted.isValid() && mWindowPainted.elapsed() < kPaintIntervalMs) {
            // Painted at the latest when the first change held has waited the interval, and
            // sooner at a moment the run waits on its peer (paintWhileWaiting).
            mWindowPaintHeld = true;
            mWindowPaintTimer->start(int(kPaintIntervalMs));
            return true;
        }
        mWindowPainted.start();
    }
    return QMainWindow::event(e);
}

bool frmMain::eventFilter(QObject* o, QEvent* e)
{
    if (!mBuilt)
        return QMainWindow::eventFilter(o, e);
    const QEvent::Type type = e->type();
    if (type == QEvent::Resize) {
        if (o == TopToolbar)
            TopToolbar_Resize();
        else if (o == TopLeftPane || o == TopRightPane || o == BottomPane)
            ignoreErrors([&] { ArrangePanes(); });
        return false;
    }
    if (type == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        if ((o == TopToolbarFrame || o == BigToolBar) && me->button() == Qt::RightButton) {
            ignoreErrors([&] { ToolbarPopupMenu->exec(me->globalPosition().toPoint()); });
            return true;
        }
        if (o == Logo && me->button() == Qt::LeftButton) {
            ignoreErrors([&] { OpenWebBrowser(this, ConfigValue(QStringLiteral("ProductWebAddress"))); });
            return true;
        }
        if (o == SiteList->viewport() && me->button() == Qt::RightButton) {
            popupSitesMenu(me->globalPosition().toPoint());
            return true;
        }
        if (o == gridLinkList->viewport() && me->button() == Qt::RightButton) {
            popupLinkMenu(me->globalPosition().toPoint());
            return true;
        }
        return false;
    }
    if (o == gridLinkList->viewport()) {
        if (type == QEvent::MouseButtonPress) {
            const QPointF p = static_cast<QMouseEvent*>(e)->position();
            mMouseX = pixelsToTwipsX(int(p.x()));
            mMouseY = pixelsToTwipsY(int(p.y()));
        } else if (type == QEvent::MouseButtonDblClick) {
            // Only the data area reaches here: the column headings are a widget of their own.
            gridDoubleClick();
            return true;
        }
        return false;
    }
    if (o == gridLinkList) {
        if (type == QEvent::FocusIn)
            gridFocusChanged(true);
        else if (type == QEvent::FocusOut)
            gridFocusChanged(false);
        else if (type == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Insert || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Delete) {
                gridKeyDown(key);
                return true;
            }
        }
        return false;
    }
    if (o == SiteList && type == QEvent::KeyPress) {
        // The Enter that ends a name's edit comes on to the tree from its editor; it is not the
        // Edit command.
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus != SiteList && SiteList->isAncestorOf(focus))
            return false;
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Insert || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Delete) {
            siteListKeyDown(key);
            return true;
        }
        return false;
    }
    return QMainWindow::eventFilter(o, e);
}
