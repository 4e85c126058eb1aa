// The main window on a real database: loading, the site tree, the status tabs, sorting, the
// column layout, deleting, highlighting and closing.
#include "MainParts.h"
#include "Seed.h"
#include "TestEnv.h"
#include "ModalAnswers.h"
#include "mainwindow/LinkGridModel.h"
#include "mainwindow/Registration.h"
#include "mainwindow/frmMain.h"

#include "core/Services.h"
#include "core/clsStatusLog.h"
#include "core/modCommonFunctions.h"
#include "core/globals.h"
#include "core/modHarbinvale.h"
#include "platform/dialogs/HelpWindow.h"
#include "platform/controls/YieldUntil.h"
#include "platform/jet/Database.h"
#include "platform/shell/SettingsStore.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"
#include "mail/clsMailTemplate.h"
#include "mail/frmMailEditor.h"
#include "mail/frmPreview.h"
#include "records/frmCustomizeGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QPaintEvent>
#include <QHash>
#include <QIcon>
#include <QScrollBar>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QTabBar>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>
#include <algorithm>
#include <functional>

// Counts the paints of the widgets it watches.
struct PaintCounter : QObject
{
    QHash<QObject*, int> paints;
    bool eventFilter(QObject* o, QEvent* e) override
    {
        paints[o] += e->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// Whether each area painted at most once per 40 ms (and twice more) in the time given.
bool paintedAtMostEvery40Ms(const PaintCounter& counter, const QList<QWidget*>& areas, qint64 elapsed, QString* which)
{
    for (QWidget* a : areas) {
        if (counter.paints.value(a) > elapsed / 40 + 2) {
            *which = QString("%1 (%2): %3 paints in %4 ms")
                         .arg(a->metaObject()->className(), a->objectName())
                         .arg(counter.paints.value(a))
                         .arg(elapsed);
            return false;
        }
    }
    return true;
}

class TestMainWindow : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    frmMain* w = nullptr;
    QHash<QString, int> ids;   // link title -> ID
    std::unique_ptr<ModalWatcher> errorWindows;   // answers the error window, counting it

    void watchErrorWindows()
    {
        errorWindows = std::make_unique<ModalWatcher>([](QWidget* m) {
            if (auto* ok = m->findChild<QPushButton*>("errorButton_0"))
                ok->click();
        });
    }
    QStringList shownColumnsInOrder() const
    {
        QMap<int, QString> byPosition;
        for (int c = 0; c < LinkGridModel::ColumnCount; ++c)
            if (!gridLinkList(w)->isColumnHidden(c))
                byPosition[gridLinkList(w)->horizontalHeader()->visualIndex(c)] = LinkGridModel::ColumnKey(c);
        return byPosition.values();
    }

    void setting(const QString& section, const QString& key, const QString& value)
    {
        SaveSetting(kProductName, section, key, value);
    }
    void open()
    {
        LoadProgramSettings();
        w = frmMain::load();
        QVERIFY(w);
    }
    QString label() const { return w->findChild<QLabel*>("lblLinksInView")->text(); }
    // The window shown on "Alpha", busy as during a run.
    bool showBusyOnAlpha()
    {
        open();
        if (!w)
            return false;
        w->show();
        if (!QTest::qWaitForWindowExposed(w))
            return false;
        w->SelectSite("Alpha");
        w->EnterBusyState(false);
        return true;
    }
    // Highlights the links of "Alpha" one after another, as a run does, for 400 ms, each step
    // followed by what else the run does; gives the number of steps and the time they took.
    int highlightFor400Ms(const QStringList& titles, const std::function<void(const QString&)>& alongside, qint64* elapsed)
    {
        QElapsedTimer t;
        t.start();
        int calls = 0;
        while (t.elapsed() < 400) {
            const QString title = titles.value(calls++ % titles.size());
            w->HighLightLink("Alpha", ids[title]);
            if (alongside)
                alongside(title);
            QCoreApplication::processEvents();   // as a run lets events in between links
        }
        *elapsed = t.elapsed();
        return calls;
    }
    QStringList column(int c) const
    {
        QStringList out;
        const QAbstractItemModel* m = gridLinkList(w)->model();
        for (int r = 0; r < m->rowCount(); ++r)
            out << m->index(r, c).data().toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        MsgBoxScript::begin();
    }

    void init()
    {
        QVERIFY(env->installShippedDatabases());
        {
            DatabasePtr db = OpenDatabase(env->dataDir() + "/Harbdat.mdb");
            ids = Seed::standard(db);
            db->Close();
        }
        env->clearSettings();
        setting("General", "LastEntry", "1/1/2024 10:00:00 AM");
        setting("General", "ShowTips", "No");
        setting("General", "AutoBackup", "No");
        setting("General", "Site", "Alpha");
        setting("General", "HideInactiveDeclined", "0");
        setting("General", "ConfirmDelete", "Yes");
        MsgBoxScript::begin();
        gStatusFilter = -1;
    }

    void cleanup()
    {
        errorWindows.reset();
        Services().showBackupRestore = nullptr;
        gEnding = false;
        if (w)
            w->close();
        w = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!gDB);
    }

    void loadingSelectsTheRememberedSite_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("rows");
        QTest::newRow("remembered") << "Beta \"Q\"" << "Beta \"Q\"" << 2;
        QTest::newRow("case differs: first node") << "beta \"q\"" << "Alpha" << 7;
        QTest::newRow("gone: first node") << "Omega" << "Alpha" << 7;
        QTest::newRow("none: first node") << "" << "Alpha" << 7;
    }
    void loadingSelectsTheRememberedSite()
    {
        QFETCH(QString, remembered);
        QFETCH(QString, current);
        QFETCH(int, rows);
        setting("General", "Site", remembered);
        open();
        QCOMPARE(SiteList(w)->topLevelItemCount(), 3);
        QCOMPARE(SiteList(w)->selectedItems().value(0)->text(0), current);
        QCOMPARE(gCurrentSite, current);
        QVERIFY(w->windowTitle().endsWith("    [Site: " + current + "]"));
        QVERIFY(w->windowTitle().startsWith("Harbinvale Zel v"));
        QCOMPARE(gridLinkList(w)->model()->rowCount(), rows);
        QCOMPARE(label(), QString("[ %1 link(s) in current view ]").arg(rows));
        QCOMPARE(gSiteTestMyLink, current == "Alpha");
        QVERIFY(MsgBoxScript::records().isEmpty());
        QVERIFY(!gLastEntry.isEmpty() && gLastEntry != "1/1/2024 10:00:00 AM");
        QVERIFY(!Forms::find("frmSplash"));
    }

    void emptyDatabaseShowsNoSite()
    {
        {
            DatabasePtr db = OpenDatabase(env->dataDir() + "/Harbdat.mdb");
            db->Execute("DELETE FROM tblSites");
            db->Close();
        }
        open();
        QCOMPARE(SiteList(w)->topLevelItemCount(), 0);
        QVERIFY(!w->mLinkList);
        QCOMPARE(gridLinkList(w)->model()->rowCount(), 0);
        QVERIFY(!w->windowTitle().contains("[Site:"));
    }

    void statusTabsFilterTheView()
    {
        open();
        QCOMPARE(LinksTab(w)->count(), 7);
        // A status s is read with the bounds s - 1 and s + 1; the all-links tab takes -1 and 99, so
        // status 7 shows there only and the negative status nowhere.
        const struct { int tab; int rows; } cases[] = {{4, 1}, {1, 1}, {2, 1}, {3, 1}, {5, 1}, {6, 1}, {0, 7}};
        for (const auto& c : cases) {
            LinksTab(w)->setCurrentIndex(c.tab);
            QCOMPARE(gStatusFilter, c.tab - 1);
            QCOMPARE(gridLinkList(w)->model()->rowCount(), c.rows);
            QCOMPARE(label(), QString("[ %1 link(s) in current view ]").arg(c.rows));
        }
        // Hiding the dormant tabs drops statuses 4 and up from the all-links view at once.
        HideInactiveDeclined(w)->setChecked(true);
        QCOMPARE(LinksTab(w)->count(), 5);
        QCOMPARE(gridLinkList(w)->model()->rowCount(), 4);
        QCOMPARE(gHideInactiveDeclined, 1);
        HideInactiveDeclined(w)->setChecked(false);
        QCOMPARE(LinksTab(w)->count(), 7);
        QCOMPARE(LinksTab(w)->tabText(6), QString("Declined"));
        QCOMPARE(LinksTab(w)->tabToolTip(5), QString("Show links in Inactive status"));
        QCOMPARE(gridLinkList(w)->model()->rowCount(), 7);

        // On the Declined tab the box takes the tab away; the view follows the tab then shown.
        LinksTab(w)->setCurrentIndex(6);
        HideInactiveDeclined(w)->setChecked(true);
        QCOMPARE(LinksTab(w)->count(), 5);
        QCOMPARE(gStatusFilter, qint16(LinksTab(w)->currentIndex() - 1));
        QVERIFY(gStatusFilter < 4);
    }

    void picturesFollowTheValues()
    {
        open();
        const QAbstractItemModel* m = gridLinkList(w)->model();
        const QStringList titles = column(2);   // natural order by ID after the default sort
        QCOMPARE(titles, (QStringList{"Delta", "Alpha", "Charlie", "Bravo", "Echo", "Foxtrot", "Golf"}));
        auto style = [&](int row, int col) { return m->index(row, col).data(LinkGridModel::StyleSetRole).toString(); };
        QCOMPARE(style(1, 0), QString("Checked"));
        QCOMPARE(style(2, 0), QString("YellowFlag"));
        QCOMPARE(style(1, 1), QString("Checked"));
        QCOMPARE(style(1, 14), QString("Notes"));    // a comment of one blank counts
        QCOMPARE(style(0, 14), QString());
        QCOMPARE(style(3, 10), QString("Broken"));
        QCOMPARE(style(6, 10), QString());           // status 7 has no picture
        QCOMPARE(style(3, 11), QString("YellowBall"));
        QCOMPARE(m->index(1, 13).data().toInt(), ids["Alpha"]);
    }

    void headerClicksToggleTheDirection()
    {
        open();
        QHeaderView* header = gridLinkList(w)->horizontalHeader();
        emit header->sectionClicked(2);
        QCOMPARE(column(2).first(), QString("Alpha"));
        QVERIFY(LinkMenuElementSub(w, 2)->isChecked());
        QVERIFY(!LinkMenuElementSub(w, 14)->isChecked());
        emit header->sectionClicked(2);
        QCOMPARE(column(2).first(), QString("Golf"));
        // A new column keeps the direction.
        w->LinkMenuElementSub_Click(frmMain::SortByCategory);
        QCOMPARE(gSortColumn, qint16(20));
        QVERIFY(LinkMenuElementSub(w, 12)->isChecked());
        QVERIFY(!LinkMenuElementSub(w, 2)->isChecked());
        qint16 linkId = 13;
        w->SortLinkGrid(linkId);
        QCOMPARE(gSortColumn, qint16(14));
        QVERIFY(LinkMenuElementSub(w, 14)->isChecked());
        QCOMPARE(column(2).first(), QString("Golf"));   // still descending: 14 is another column
        QCOMPARE(label(), QString("[ 7 link(s) in current view ]"));
        // Selecting a site again sorts ascending by the remembered column.
        w->SelectSite("Alpha");
        QCOMPARE(column(2).first(), QString("Delta"));
    }

    void emptyViewsAreNotSorted()
    {
        open();
        w->SelectSite("Gamma");
        QCOMPARE(label(), QString("[ 0 link(s) in current view ]"));
        w->LinkMenuElementSub_Click(frmMain::SortByTitle);
        emit gridLinkList(w)->horizontalHeader()->sectionClicked(2);
        QVERIFY(MsgBoxScript::records().isEmpty());
        qint16 c = 2;
        w->SortLinkGrid(c);
        QCOMPARE(MsgBoxScript::last().prompt, QString("There are no links available."));
    }

    void missingSiteWarnsAndKeepsTheView()
    {
        open();
        const QString caption = w->windowTitle();
        w->SelectSite("Nowhere");
        QCOMPARE(MsgBoxScript::last().prompt,
                 QString("Settings for site \"Nowhere\" could not be retrieved.\r\n\r\n"
                         "If this problem persists, exit Harbinvale and restart \r\n"
                         "the program.  If it still persists, try repairing the \r\n"
                         "database by selecting the Repair Database option in \r\n"
                         "the Tools menu."));
        QCOMPARE(MsgBoxScript::last().buttons, vbExclamation | vbOKOnly);
        QCOMPARE(gCurrentSite, QString("Alpha"));
        QCOMPARE(w->windowTitle(), caption);
        QCOMPARE(gridLinkList(w)->model()->rowCount(), 7);
        // A later re-reading of the view still shows the site that stayed current.
        LinksTab(w)->setCurrentIndex(3);
        QCOMPARE(column(2), QStringList{"Charlie"});
    }

    // Selecting a site finds the row that holds its name now, however the sites changed since the
    // window last looked for one: names compare without regard to case, a renamed or deleted site
    // is not found under its old name, and a row's settings are read as they are now.
    void selectingFindsTheSiteAsItIsNow_data()
    {
        QTest::addColumn<QStringList>("change");
        QTest::addColumn<QString>("site");
        QTest::addColumn<bool>("found");
        QTest::addColumn<bool>("testMyLink");
        QTest::addColumn<int>("rows");
        const QString rename = "UPDATE tblSites SET SiteID = '%2' WHERE SiteID = '%1'";
        QTest::newRow("other case") << QStringList() << "aLPHA" << true << true << 7;
        QTest::newRow("settings changed")
            << QStringList{"UPDATE tblSites SET TestForMyLinkAtRecipSite = 0 WHERE SiteID = 'Alpha'"} << "Alpha" << true
            << false << 7;
        QTest::newRow("renamed: old name") << QStringList{rename.arg("Alpha", "Zeta")} << "Alpha" << false << false << 0;
        QTest::newRow("renamed: new name") << QStringList{rename.arg("Alpha", "Zeta")} << "Zeta" << true << true << 0;
        QTest::newRow("names swapped")
            << QStringList{"UPDATE tblSites SET TestForMyLinkAtRecipSite = 0 WHERE SiteID = 'Gamma'",
                           rename.arg("Alpha", "Swap"), rename.arg("Gamma", "Alpha"), rename.arg("Swap", "Gamma")}
            << "Alpha" << true << false << 7;
        QTest::newRow("deleted") << QStringList{"DELETE FROM tblSites WHERE SiteID = 'Alpha'"} << "Alpha" << false
                                 << false << 0;
    }
    void selectingFindsTheSiteAsItIsNow()
    {
        QFETCH(QStringList, change);
        QFETCH(QString, site);
        QFETCH(bool, found);
        QFETCH(bool, testMyLink);
        QFETCH(int, rows);
        open();
        // Every site selected once, so that the window has looked for each of them.
        w->SelectSite("Gamma");
        w->SelectSite("Beta \"Q\"");
        for (const QString& statement : change)
            gDB->Execute(statement);
        if (!found)
            MsgBoxScript::answer(vbOK);
        w->SelectSite(site);
        if (found) {
            QVERIFY(MsgBoxScript::records().isEmpty());
            QCOMPARE(gCurrentSite, site);
            QCOMPARE(gSiteTestMyLink, testMyLink);
            QCOMPARE(gridLinkList(w)->model()->rowCount(), rows);
        } else {
            QCOMPARE(MsgBoxScript::last().prompt.section("\r\n", 0, 0),
                     QString("Settings for site \"%1\" could not be retrieved.").arg(site));
            QCOMPARE(gCurrentSite, QString("Beta \"Q\""));
        }
    }

    // Selecting a site reads the grid's first screen once, its first row (the current one) among
    // it, and the rest of the view only when shown. The headings keep the size their contents
    // ask for, measured again when the font changes.
    void selectingReadsTheFirstScreenOnce()
    {
        {
            DatabasePtr db = OpenDatabase(env->dataDir() + "/Harbdat.mdb");
            db->BeginTrans();
            for (int i = 0; i < 100; ++i)
                Seed::link(db, "Gamma", {QString("Many %1").arg(i, 3, 10, QChar('0'))});
            db->CommitTrans();
            db->Close();
        }
        open();
        auto* model = qobject_cast<LinkGridModel*>(gridLinkList(w)->model());
        QVERIFY(model);
        QHeaderView* headings = gridLinkList(w)->horizontalHeader();
        const int height = headings->sizeHint().height();
        const int before = model->rowsRead();
        w->SelectSite("Gamma");
        QCOMPARE(model->rowCount(), 100);
        QCOMPARE(model->rowsRead() - before, LinkGridModel::RowsPerScreen);
        QVERIFY(model->isRead(0) && !model->isRead(LinkGridModel::RowsPerScreen));
        QCOMPARE(gridLinkList(w)->currentIndex().row(), 0);
        QVERIFY(gCurrentLinkID != 0);
        QCOMPARE(gCurrentLinkID, model->cell(0, 13).toInt());
        QCOMPARE(headings->sizeHint().height(), height);
        QFont larger = headings->font();
        larger.setPointSizeF(larger.pointSizeF() * 2);
        headings->setFont(larger);
        QVERIFY(headings->sizeHint().height() > height);
    }

    void clickOnTheShownTabKeepsTheView()
    {
        open();
        LinksTab(w)->setCurrentIndex(3);
        const auto view = w->mLinkList;
        w->LinksTab_Click();
        QCOMPARE(w->mLinkList, view);
        LinksTab(w)->setCurrentIndex(0);
        QVERIFY(w->mLinkList != view);
    }

    void firstRunShowsTheStartTopicOnce()
    {
        setting("General", "LastEntry", "");
        open();
        HelpWindow* help = HelpWindow::existing();
        QVERIFY(help && help->isVisible());
        QCOMPARE(help->browser()->source().fileName(), QString("202.html"));
        w->close();   // the settings now hold this run's time
        w = nullptr;
        help->hide();
        open();
        QVERIFY(!help->isVisible());
    }

    void oversizedWindowIsCentredOnScreen_data()
    {
        QTest::addColumn<QString>("width");
        QTest::addColumn<QString>("height");
        QTest::newRow("too wide") << "200000" << "6735";
        QTest::newRow("too high") << "9480" << "200000";
    }
    void oversizedWindowIsCentredOnScreen()
    {
        QFETCH(QString, width);
        QFETCH(QString, height);
        // Centring the stored size first puts the window far to the left and above the screen.
        setting("Interface", "WindowWidth", width);
        setting("Interface", "WindowHeight", height);
        setting("Interface", "WindowLeft", "-1");
        setting("Interface", "WindowTop", "-1");
        open();
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY2(gWindowLeft.toInt() >= 0 && gWindowTop.toInt() >= 0, qPrintable(gWindowLeft + "," + gWindowTop));
        QVERIFY(screen.contains(w->frameGeometry().topLeft()));
        const int screenW = pixelsToTwipsX(screen.width());
        const int screenH = pixelsToTwipsY(screen.height());
        QCOMPARE(gWindowLeft.toInt(), (screenW - gWindowWidth.toInt()) / 2);
        QCOMPARE(gWindowTop.toInt(), (screenH - gWindowHeight.toInt()) / 2);
    }

    // The stored rectangle is the window's outer one: the window opens exactly there, a resize
    // stores its outer rectangle again, and the next start opens it exactly there once more, so
    // that restarts neither move nor grow it.
    void geometryRoundTrip()
    {
        const auto store = [&](int left, int top, int width, int height) {
            setting("Interface", "WindowLeft", QString::number(left));
            setting("Interface", "WindowTop", QString::number(top));
            setting("Interface", "WindowWidth", QString::number(width));
            setting("Interface", "WindowHeight", QString::number(height));
        };
        const auto pixels = [](int left, int top, int width, int height) {
            const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
            return QRect(origin.x() + twipsToPixelsX(left), origin.y() + twipsToPixelsY(top), twipsToPixelsX(width),
                         twipsToPixelsY(height));
        };
        store(1500, 600, 8100, 6600);
        open();
        QCOMPARE(w->frameGeometry(), pixels(1500, 600, 8100, 6600));
        // The user widens the window by 30 pixels: its outer rectangle is what is stored.
        w->resize(w->width() + 30, w->height());
        QTRY_COMPARE(w->frameGeometry().width(), twipsToPixelsX(8100) + 30);
        w->close();
        w = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const int width = 8100 + pixelsToTwipsX(30);
        QCOMPARE(GetSetting(kProductName, "Interface", "WindowLeft"), QString("1500"));
        QCOMPARE(GetSetting(kProductName, "Interface", "WindowTop"), QString("600"));
        QCOMPARE(GetSetting(kProductName, "Interface", "WindowWidth"), QString::number(width));
        QCOMPARE(GetSetting(kProductName, "Interface", "WindowHeight"), QString("6600"));
        for (int start = 0; start < 2; ++start) {
            open();
            QCOMPARE(w->frameGeometry(), pixels(1500, 600, width, 6600));
            w->close();
            w = nullptr;
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(GetSetting(kProductName, "Interface", "WindowLeft"), QString("1500"));
            QCOMPARE(GetSetting(kProductName, "Interface", "WindowWidth"), QString::number(width));
        }
    }

    // A move stores the window's place as a resize does, so that a window moved without being
    // resized reopens where it was left; a maximised window keeps the last normal rectangle.
    void geometryStoredOnMoveAndResize_data()
    {
        QTest::addColumn<QPoint>("moveBy");   // pixels
        QTest::addColumn<QSize>("growBy");
        QTest::addColumn<bool>("maximise");
        QTest::newRow("move alone") << QPoint(45, 30) << QSize() << false;
        QTest::newRow("resize alone") << QPoint() << QSize(30, 20) << false;
        QTest::newRow("move then maximise") << QPoint(45, 30) << QSize() << true;
        QTest::newRow("move and resize then maximise") << QPoint(-60, 15) << QSize(20, 10) << true;
    }
    void geometryStoredOnMoveAndResize()
    {
        QFETCH(QPoint, moveBy);
        QFETCH(QSize, growBy);
        QFETCH(bool, maximise);
        setting("Interface", "WindowLeft", "1500");
        setting("Interface", "WindowTop", "600");
        setting("Interface", "WindowWidth", "8100");
        setting("Interface", "WindowHeight", "6600");
        open();
        const QRect start = w->frameGeometry();
        if (!moveBy.isNull()) {
            w->move(w->pos() + moveBy);
            QTRY_COMPARE(w->frameGeometry().topLeft(), start.topLeft() + moveBy);
        }
        if (growBy.isValid()) {
            w->resize(w->size() + growBy);
            QTRY_COMPARE(w->frameGeometry().size(), start.size() + growBy);
        }
        const QRect normal = w->frameGeometry();
        if (maximise) {
            w->showMaximized();
            QTRY_VERIFY(w->isMaximized());
            QTRY_VERIFY(w->frameGeometry() != normal);
        }
        w->close();
        w = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
        QCOMPARE(GetSetting(kProductName, "Interface", "WindowLeft"), QString::number(pixelsToTwipsX(normal.x() - origin.x())));
        QCOMPARE(GetSetting(kProductName, "Interface", "WindowTop"), QString::number(pixelsToTwipsY(normal.y() - origin.y())));
        QCOMPARE(GetSetting(kProductName, "Interface", "WindowWidth"), QString::number(pixelsToTwipsX(normal.width())));
        QCOMPARE(GetSetting(kProductName, "Interface", "WindowHeight"), QString::number(pixelsToTwipsY(normal.height())));
        // The next start opens the window on that rectangle.
        open();
        QCOMPARE(w->frameGeometry(), normal);
    }

    // A stored place that would open the window beyond the screen brings it back: centred on
    // the axis that does not fit, the other axis as stored.
    void offScreenPlaceComesBack_data()
    {
        QTest::addColumn<int>("left");   // twips
        QTest::addColumn<int>("top");
        QTest::addColumn<bool>("centredX");
        QTest::addColumn<bool>("centredY");
        QTest::newRow("fits") << 1500 << 600 << false << false;
        QTest::newRow("partly past the right edge") << 6000 << 600 << true << false;
        QTest::newRow("right of the screen") << 60000 << 600 << true << false;
        QTest::newRow("below the screen") << 1500 << 60000 << false << true;
        QTest::newRow("beyond both edges") << 60000 << 45000 << true << true;
    }
    void offScreenPlaceComesBack()
    {
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(bool, centredX);
        QFETCH(bool, centredY);
        setting("Interface", "WindowLeft", QString::number(left));
        setting("Interface", "WindowTop", QString::number(top));
        setting("Interface", "WindowWidth", "8100");
        setting("Interface", "WindowHeight", "6600");
        open();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect f = w->frameGeometry();
        QVERIFY2(screen.contains(f), qPrintable(QString("%1,%2 %3x%4").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height())));
        QCOMPARE(f.size(), QSize(twipsToPixelsX(8100), twipsToPixelsY(6600)));
        QCOMPARE(f.x(), centredX ? screen.x() + (screen.width() - f.width()) / 2 : screen.x() + twipsToPixelsX(left));
        QCOMPARE(f.y(), centredY ? screen.y() + (screen.height() - f.height()) / 2 : screen.y() + twipsToPixelsY(top));
        // The place it came back to is the one kept.
        const QPoint origin = QGuiApplication::primaryScreen()->geometry().topLeft();
        QCOMPARE(gWindowLeft, QString::number(pixelsToTwipsX(f.x() - origin.x())));
        QCOMPARE(gWindowTop, QString::number(pixelsToTwipsY(f.y() - origin.y())));
    }

    // Every window the main window waits on belongs to it: the window manager keeps it above
    // its owner, so a click on the owner cannot bury it.
    void waitedOnWindowsBelongToTheMainWindow_data()
    {
        QTest::addColumn<int>("menu");   // 0 File, 1 Sites, 2 Links
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("answer");   // to the question the window asks as Esc closes it; 0: none
        QTest::newRow("Customize Link List") << 2 << int(frmMain::LinkCustomizeList) << "frmCustomizeGrid" << 0;
        QTest::newRow("Set Multiple Tests") << 2 << int(frmMain::LinkSetMultipleTests) << "frmSetTest" << 0;
        QTest::newRow("new link") << 2 << int(frmMain::LinkNew) << "frmLinks" << int(vbNo);
        QTest::newRow("site window") << 1 << int(frmMain::SiteEdit) << "frmSites" << 0;
        QTest::newRow("import wizard") << 0 << int(frmMain::FileImportLinks) << "frmImportWizard" << int(vbYes);
    }
    void waitedOnWindowsBelongToTheMainWindow()
    {
        QFETCH(int, menu);
        QFETCH(int, item);
        QFETCH(QString, window);
        QFETCH(int, answer);
        open();
        if (answer)
            MsgBoxScript::answer(answer);
        QString seen;
        QWindow* owner = nullptr;
        ModalWatcher escape([&](QWidget* m) {
            seen = m->objectName();
            owner = m->windowHandle() ? m->windowHandle()->transientParent() : nullptr;
            QTimer::singleShot(0, m, [m] { static_cast<QDialog*>(m)->reject(); });
        });
        if (menu == 0)
            w->ServicesMenuElement_Click(item);
        else if (menu == 1)
            w->SitesMenuElement_Click(item);
        else
            w->LinkMenuElement_Click(item);
        QCOMPARE(seen, window);
        QVERIFY(owner);
        QCOMPARE(owner, w->windowHandle());
        QCOMPARE(MsgBoxScript::count(), answer ? 1 : 0);
    }

    // Closing the program asks the template editor's question before any window goes: Cancel
    // there keeps every window as it was, the hidden column chooser and the remembered choices
    // of Set Multiple Tests too. The next close asks once and goes ahead.
    void closeRefusedAtTheEditorsQuestionKeepsEveryWindow()
    {
        open();
        answerNextModal([](QWidget* m) {
            m->findChild<QCheckBox*>("StatusToTest_0")->setChecked(true);
            m->findChild<QCheckBox*>("SelectAllSites")->setChecked(true);
            static_cast<QDialog*>(m)->reject();
        });
        w->LinkMenuElement_Click(frmMain::LinkSetMultipleTests);
        w->BigToolBar_ButtonClick(frmMain::ToolbarTemplates);
        frmMailEditor* editor = frmMailEditor::loaded();
        QVERIFY(editor);
        editor->tSubject->setFocus();
        QTest::keyClicks(editor->tSubject, "Unsaved");
        MsgBoxScript::clearRecords();

        MsgBoxScript::answer(vbCancel);
        QVERIFY(!w->close());
        QCOMPARE(MsgBoxScript::count(), 1);
        QCOMPARE(MsgBoxScript::last().prompt, QString("Changes have been made.  Do you wish to save them?"));
        QVERIFY(w->isVisible());
        QCOMPARE(frmMailEditor::loaded(), editor);
        QCOMPARE(editor->tSubject->text(), QString("Unsaved"));
        auto* chooser = qobject_cast<frmCustomizeGrid*>(Forms::find("frmCustomizeGrid"));
        QVERIFY(chooser);
        QCOMPARE(chooser->Current->count(), 8);
        QCOMPARE(chooser->Available->count(), 6);
        QWidget* setTest = Forms::find("frmSetTest");
        QVERIFY(setTest);
        QVERIFY(setTest->findChild<QCheckBox*>("StatusToTest_0")->isChecked());
        QVERIFY(setTest->findChild<QCheckBox*>("SelectAllSites")->isChecked());

        // Cancel once more, then from the Links menu the chooser still shows its lists.
        bool appeared = false;
        int current = 0;
        answerNextModal([&](QWidget* m) {
            appeared = m == chooser;
            current = chooser->Current->count();
            static_cast<QDialog*>(m)->reject();
        });
        w->LinkMenuElement_Click(frmMain::LinkCustomizeList);
        QVERIFY(appeared);
        QCOMPARE(current, 8);

        // No: the close goes ahead, and the editor is not asked a second time.
        MsgBoxScript::answer(vbNo);
        QVERIFY(w->close());
        w = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(MsgBoxScript::count(), 2);
        QVERIFY(!frmMailEditor::loaded());
    }

    void badStoredSortCodeIsReportedOnce_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("12") << "12";
        QTest::newRow("17") << "17";
        QTest::newRow("above 20") << "21";
    }
    void badStoredSortCodeIsReportedOnce()
    {
        ExpectErrorLogRecord(3075);
        QFETCH(QString, code);
        setting("General", "Sort", code);
        watchErrorWindows();
        open();
        QCOMPARE(errorWindows->seen.size(), 1);
        QCOMPARE(gSortColumn, qint16(14));
        QCOMPARE(column(2).size(), 7);
        w->SelectSite("Beta \"Q\"");
        w->SelectSite("Alpha");
        QCOMPARE(errorWindows->seen.size(), 1);
        QVERIFY(LinkMenuElementSub(w, 14)->isChecked());
    }

    void failingCategoriesLeaveOnlyThatProcedure()
    {
        ExpectErrorLogRecord(3265);
        open();
        watchErrorWindows();
        gDB->QueryDefs("qryCategories")->setSQL("SELECT Category, ID FROM tblNoSuchTable WHERE SiteID = [Site]");
        w->SelectSite("Beta \"Q\"");
        QCOMPARE(errorWindows->seen.size(), 1);
        QVERIFY(gDB);
        QVERIFY(w->isVisible());
        QCOMPARE(gCurrentSite, QString("Beta \"Q\""));
        QCOMPARE(gridLinkList(w)->model()->rowCount(), 2);
    }

    void deletingAsksWhenTheSettingIsYes_data()
    {
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("questions");
        QTest::newRow("asked, no") << "Yes" << int(vbNo) << 7 << 1;
        QTest::newRow("asked, yes") << "Yes" << int(vbYes) << 5 << 1;
        QTest::newRow("lower case yes: not asked") << "yes" << 0 << 5 << 0;
    }
    void deletingAsksWhenTheSettingIsYes()
    {
        QFETCH(QString, confirm);
        QFETCH(int, answer);
        QFETCH(int, left);
        QFETCH(int, questions);
        setting("General", "ConfirmDelete", confirm);
        open();
        QItemSelectionModel* sel = gridLinkList(w)->selectionModel();
        const QAbstractItemModel* m = gridLinkList(w)->model();
        sel->setCurrentIndex(m->index(1, 0), QItemSelectionModel::NoUpdate);
        sel->select(m->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        sel->select(m->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (answer)
            MsgBoxScript::answer(answer);
        w->LinkMenuElement_Click(frmMain::LinkDelete);
        QCOMPARE(MsgBoxScript::count(), questions);
        if (questions) {
            QCOMPARE(MsgBoxScript::last().title, QString("Delete Link \"Alpha\""));
            QCOMPARE(MsgBoxScript::last().prompt,
                     QString("This will permanently remove all selected reciprocal links.\r\n"
                             "(Alternately, you may wish to change its status to inactive.)\r\n\r\n"
                             "Do you wish to continue?"));
        }
        QCOMPARE(m->rowCount(), left);
        QCOMPARE(label(), QString("[ %1 link(s) in current view ]").arg(left));
        if (left == 5) {
            QCOMPARE(column(2), (QStringList{"Delta", "Charlie", "Echo", "Foxtrot", "Golf"}));
            QVERIFY(w->SelectedRows().isEmpty());
            w->SelectSite("Alpha");   // the records are gone from the table, not just from the view
            QCOMPARE(m->rowCount(), 5);
        } else {
            QCOMPARE(w->SelectedRows(), (QList<int>{1, 3}));
        }
    }

    void deleteWithoutSelectionTakesTheCurrentRow()
    {
        setting("General", "ConfirmDelete", "No");
        open();
        const QAbstractItemModel* m = gridLinkList(w)->model();
        gridLinkList(w)->selectionModel()->setCurrentIndex(m->index(2, 0), QItemSelectionModel::NoUpdate);
        QCOMPARE(gCurrentLinkID, ids["Charlie"]);
        w->LinkMenuElement_Click(frmMain::LinkDelete);
        QCOMPARE(m->rowCount(), 6);
        QVERIFY(!column(2).contains("Charlie"));
        w->SelectSite("Gamma");
        w->LinkMenuElement_Click(frmMain::LinkDelete);   // an empty grid: nothing, not even a message
        QCOMPARE(MsgBoxScript::count(), 0);
    }

    void selectAllSelectsEveryRow()
    {
        open();
        w->LinkMenuElement_Click(frmMain::LinkSelectAll);
        QCOMPARE(w->SelectedRows().size(), 7);
    }

    void highLightLinkFollowsTheRun()
    {
        open();
        w->HighLightLink("Beta \"Q\"", ids["India"]);
        QCOMPARE(gCurrentSite, QString("Beta \"Q\""));
        QCOMPARE(SiteList(w)->selectedItems().value(0)->text(0), QString("Beta \"Q\""));
        const int row = gridLinkList(w)->currentIndex().row();
        QCOMPARE(column(2).value(row), QString("India"));
        QCOMPARE(w->SelectedRows(), QList<int>{row});
        // A link the view does not hold leaves the grid where it is.
        w->HighLightLink("Beta \"Q\"", ids["Alpha"]);
        QCOMPARE(gridLinkList(w)->currentIndex().row(), row);
        // The links of a run follow one another: the view stands on each, the grid shows it alone.
        for (int r : {0, 1, 0, 1}) {
            const QString title = column(2).value(r);
            w->HighLightLink("Beta \"Q\"", ids[title]);
            QCOMPARE(gridLinkList(w)->currentIndex().row(), r);
            QCOMPARE(w->SelectedRows(), QList<int>{r});
            QCOMPARE(w->LinkList()->Value("Title").toString(), title);
            QCOMPARE(gCurrentLinkID, ids[title]);
        }
        // What came faster than the interval is shown when it is over: the grid's rows are not
        // left with their updates held.
        QTRY_VERIFY_WITH_TIMEOUT(gridLinkList(w)->viewport()->updatesEnabled()
                                     && gridLinkList(w)->verticalHeader()->viewport()->updatesEnabled(),
                                 10000);
    }

    // A run's highlight of a link of the site it tests brings that site back to the tree's
    // selection whatever changed the selection between two links, with or without telling.
    void highLightLinkSelectsItsSiteAgain_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("another site made current") << "current";
        QTest::newRow("selection cleared") << "clear";
        QTest::newRow("selection reset without a signal") << "reset";
    }
    void highLightLinkSelectsItsSiteAgain()
    {
        QFETCH(QString, change);
        open();
        w->HighLightLink("Alpha", ids["Alpha"]);
        QCOMPARE(gCurrentSite, QString("Alpha"));
        QTreeWidget* tree = SiteList(w);
        QTreeWidgetItem* alpha = tree->selectedItems().value(0);
        QVERIFY(alpha && alpha->text(0) == "Alpha");
        w->HighLightLink("Alpha", ids["Bravo"]);   // the same site: nothing to select again
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*>{alpha});
        QTreeWidgetItem* other = nullptr;
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i) != alpha)
                other = tree->topLevelItem(i);
        QVERIFY(other);
        if (change == "current")
            tree->setCurrentItem(other);
        else if (change == "clear")
            tree->clearSelection();
        else
            tree->selectionModel()->reset();
        QVERIFY(!tree->selectedItems().contains(alpha));
        w->HighLightLink("Alpha", ids["Charlie"]);
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem*>{alpha});
        QCOMPARE(gCurrentSite, QString("Alpha"));
        QCOMPARE(column(2).value(gridLinkList(w)->currentIndex().row()), QString("Charlie"));
        QCOMPARE(gCurrentLinkID, ids["Charlie"]);
    }

    // A highlight made while the grid's paint is held is painted whole when the hold ends: the
    // rows and the row selectors of the link left and of the link highlighted are repainted.
    void heldHighlightRepaintsBothRowsWhenShown()
    {
        QVERIFY(showBusyOnAlpha());
        struct Regions : QObject
        {
            QHash<QObject*, QRegion> painted;
            bool eventFilter(QObject* o, QEvent* e) override
            {
                if (e->type() == QEvent::Paint)
                    painted[o] += static_cast<QPaintEvent*>(e)->region();
                return false;
            }
        } regions;
        QTableView* grid = gridLinkList(w);
        QWidget* rows = grid->viewport();
        QWidget* selectors = grid->verticalHeader()->viewport();
        const QStringList titles = column(2);
        QVERIFY(titles.size() >= 3);
        w->HighLightLink("Alpha", ids[titles[0]]);
        // The next highlights come within the interval: the grid holds their paint.
        w->HighLightLink("Alpha", ids[titles[2]]);
        w->HighLightLink("Alpha", ids[titles[1]]);
        if (rows->updatesEnabled())
            QSKIP("the highlights came further apart than the interval: nothing was held");
        rows->installEventFilter(&regions);
        selectors->installEventFilter(&regions);
        QTRY_VERIFY_WITH_TIMEOUT(rows->updatesEnabled() && selectors->updatesEnabled(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!regions.painted.value(rows).isEmpty() && !regions.painted.value(selectors).isEmpty(), 10000);
        rows->removeEventFilter(&regions);
        selectors->removeEventFilter(&regions);
        for (int r : {0, 1, 2}) {
            const QRect cell = grid->visualRect(grid->model()->index(r, 2));
            QVERIFY2(regions.painted.value(rows).contains(cell), qPrintable(QString("row %1").arg(r)));
            const QRect selector(0, grid->verticalHeader()->sectionViewportPosition(r), selectors->width(),
                                 grid->verticalHeader()->sectionSize(r));
            QVERIFY2(regions.painted.value(selectors).contains(selector), qPrintable(QString("selector %1").arg(r)));
        }
        QCOMPARE(w->SelectedRows(), QList<int>{1});
        QCOMPARE(grid->currentIndex().row(), 1);
        QCOMPARE(gCurrentLinkID, ids[titles[1]]);
        w->LeaveBusyState();
    }

    // Rows highlighted while the grid's paint is held move the grid when it shows again: it is
    // scrolled to the row current then (the last one highlighted, or the first row once the run
    // has ended and the grid is bound again) and that row is painted.
    void heldHighlightScrollsWhenShown_data()
    {
        QTest::addColumn<bool>("runEnds");
        QTest::newRow("the interval ends") << false;
        QTest::newRow("the run ends") << true;
    }
    void heldHighlightScrollsWhenShown()
    {
        QFETCH(bool, runEnds);
        QVERIFY(showBusyOnAlpha());
        QTableView* grid = gridLinkList(w);
        const QStringList titles = column(2);
        QVERIFY(titles.size() >= 6);
        // A grid two rows high: the last rows are out of view.
        grid->resize(grid->width(), grid->horizontalHeader()->height() + 2 * grid->verticalHeader()->defaultSectionSize()
                                        + grid->horizontalScrollBar()->sizeHint().height() + 2 * grid->frameWidth());
        QCoreApplication::processEvents();
        grid->scrollToTop();
        const int last = int(titles.size()) - 1;
        const auto inView = [grid](int row) {
            return grid->viewport()->rect().contains(grid->visualRect(grid->model()->index(row, 2)));
        };
        QVERIFY(!inView(last));
        w->HighLightLink("Alpha", ids[titles[0]]);
        w->HighLightLink("Alpha", ids[titles[1]]);
        w->HighLightLink("Alpha", ids[titles[last]]);
        if (grid->viewport()->updatesEnabled())
            QSKIP("the highlights came further apart than the interval: nothing was held");
        // The handlers of the current row saw the move at once.
        QCOMPARE(grid->currentIndex().row(), last);
        QCOMPARE(w->SelectedRows(), QList<int>{last});
        QCOMPARE(gCurrentLinkID, ids[titles[last]]);
        QCOMPARE(w->LinkList()->Value("Title").toString(), titles[last]);
        const int shownRow = runEnds ? 0 : last;
        if (runEnds) {
            grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
            w->LeaveBusyState();
            QCOMPARE(grid->currentIndex().row(), 0);
        }
        struct Regions : QObject
        {
            QRegion region;
            bool eventFilter(QObject*, QEvent* e) override
            {
                if (e->type() == QEvent::Paint)
                    region += static_cast<QPaintEvent*>(e)->region();
                return false;
            }
        } regions;
        grid->viewport()->installEventFilter(&regions);
        QTRY_VERIFY_WITH_TIMEOUT(grid->viewport()->updatesEnabled(), 10000);
        QVERIFY(inView(shownRow));
        QTRY_VERIFY_WITH_TIMEOUT(regions.region.contains(grid->visualRect(grid->model()->index(shownRow, 2))), 10000);
        grid->viewport()->removeEventFilter(&regions);
        QCOMPARE(grid->currentIndex().row(), shownRow);
        if (!runEnds)
            w->LeaveBusyState();
    }

    // The window closed while its grid holds the paint and the scroll of the links highlighted
    // last closes as usual, asking nothing; nothing it held is shown after it has gone.
    void closingWhileTheGridIsHeld()
    {
        QVERIFY(showBusyOnAlpha());
        const QStringList titles = column(2);
        QVERIFY(titles.size() >= 3);
        w->HighLightLink("Alpha", ids[titles[0]]);
        w->HighLightLink("Alpha", ids[titles[1]]);
        w->HighLightLink("Alpha", ids[titles.last()]);
        if (gridLinkList(w)->viewport()->updatesEnabled())
            QSKIP("the highlights came further apart than the interval: nothing was held");
        w->LeaveBusyState();
        QPointer<frmMain> window = w;
        QVERIFY(w->close());
        w = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
        QTest::qWait(60);   // past the interval the held grid would have been shown in
        QCOMPARE(MsgBoxScript::count(), 0);
    }

    // A run highlighting links faster than anyone can follow has the grid painted at most once
    // per 40 ms, and the last link shown within that time.
    void highLightLinkPaintsAtMostEvery40Ms()
    {
        open();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->SelectSite("Alpha");
        QWidget* rows = gridLinkList(w)->viewport();
        // What a move of the current row repaints besides the rows: the headers, and the scroll
        // bar, whose repaint takes the window behind it along.
        const QList<QWidget*> areas = {rows, gridLinkList(w)->verticalHeader()->viewport(),
                                       gridLinkList(w)->horizontalHeader()->viewport(),
                                       gridLinkList(w)->verticalScrollBar(), w};
        PaintCounter counter;
        for (QWidget* a : areas)
            a->installEventFilter(&counter);
        const QStringList titles = column(2);
        qint64 elapsed = 0;
        const int calls = highlightFor400Ms(titles, {}, &elapsed);
        QVERIFY2(calls > 40, qPrintable(QString::number(calls)));
        QString which;
        QVERIFY2(paintedAtMostEvery40Ms(counter, areas, elapsed, &which), qPrintable(which));
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(areas.begin(), areas.end(), [](QWidget* a) { return a->updatesEnabled(); }),
                                 1000);
        const QString last = titles.value((calls - 1) % titles.size());
        QCOMPARE(column(2).value(gridLinkList(w)->currentIndex().row()), last);
        for (QWidget* a : areas)
            a->removeEventFilter(&counter);
    }

    // While a run keeps the window busy, the grid, the results log and the logo change many times
    // a second, each on its own moment: the window paints them together, at most once per 40 ms,
    // and the last change still shows.
    void busyWindowPaintsAtMostEvery40Ms_data()
    {
        QTest::addColumn<bool>("waitsOnPeer");
        QTest::newRow("paints when the interval is over") << false;
        QTest::newRow("paints while the run waits on its peer") << true;
    }

    void busyWindowPaintsAtMostEvery40Ms()
    {
        QFETCH(bool, waitsOnPeer);
        open();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->SelectSite("Alpha");
        const QList<QWidget*> areas = {w, gridLinkList(w)->viewport(), txtResults(w)->viewport(), Logo(w)};
        PaintCounter counter;
        for (QWidget* a : areas)
            a->installEventFilter(&counter);
        clsStatusLog log;
        log.setStatusLog(txtResults(w));
        w->EnterBusyState(false);
        const QStringList titles = column(2);
        qint64 elapsed = 0;
        const int calls = highlightFor400Ms(titles, [&](const QString& title) {
            log.LogItem("Sending mail to " + title, 2);
            if (waitsOnPeer)
                WaitingOnPeer();
        }, &elapsed);
        QVERIFY2(calls > 40, qPrintable(QString::number(calls)));
        QString which;
        QVERIFY2(paintedAtMostEvery40Ms(counter, areas, elapsed, &which), qPrintable(which));
        // A change made while the window waits for its next paint is painted by itself.
        const int before = counter.paints.value(txtResults(w)->viewport());
        log.LogItem("The last line", 2);
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints.value(txtResults(w)->viewport()) > before, 10000);
        QVERIFY(StatusLogText(txtResults(w)).endsWith("The last line"));
        QTRY_COMPARE_WITH_TIMEOUT(column(2).value(gridLinkList(w)->currentIndex().row()),
                                  titles.value((calls - 1) % titles.size()), 10000);
        w->LeaveBusyState();
        for (QWidget* a : areas)
            a->removeEventFilter(&counter);
    }

    // A paint waiting when the run ends is not left to a timer: the window paints at once.
    void leavingTheBusyStatePaintsWhatWaits()
    {
        QVERIFY(showBusyOnAlpha());
        PaintCounter counter;
        QWidget* rows = txtResults(w)->viewport();
        rows->installEventFilter(&counter);
        // One paint, then a change right after it: that one waits for the interval.
        rows->update();
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints.value(rows) > 0, 10000);
        const int before = counter.paints.value(rows);
        SetStatusLogText(txtResults(w), "BEGIN MAIL SESSION\r\nEND MAIL SESSION");
        QCoreApplication::processEvents();
        w->LeaveBusyState();
        QCoreApplication::processEvents();
        QVERIFY2(counter.paints.value(rows) > before, qPrintable(QString::number(counter.paints.value(rows))));
        // Out of the busy state nothing stays held: the next change paints as before.
        const int idle = counter.paints.value(rows);
        rows->update();
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints.value(rows) > idle, 10000);
        rows->removeEventFilter(&counter);
    }

    // A paint held for the interval is made as soon as the interval is over and the run has sent
    // a request to its peer, before any answer can have come: the rows the run highlighted and
    // the log lines it wrote show at that moment, without waiting for the event loop.
    void heldPaintIsMadeWhileTheRunWaitsOnItsPeer()
    {
        QVERIFY(showBusyOnAlpha());
        PaintCounter counter;
        QWidget* log = txtResults(w)->viewport();
        QWidget* rows = gridLinkList(w)->viewport();
        log->installEventFilter(&counter);
        rows->installEventFilter(&counter);
        const QStringList titles = column(2);
        QVERIFY(titles.size() >= 2);
        log->update();
        QElapsedTimer sincePaint;
        sincePaint.start();
        while (counter.paints.value(log) == 0 && sincePaint.elapsed() < 10000)
            QCoreApplication::processEvents();
        QVERIFY(counter.paints.value(log) > 0);
        sincePaint.start();
        const int painted = counter.paints.value(log);
        // Changes right after that paint: the window holds them, and so does the grid.
        w->HighLightLink("Alpha", ids[titles[0]]);
        w->HighLightLink("Alpha", ids[titles[1]]);
        SetStatusLogText(txtResults(w), "BEGIN MAIL SESSION\r\nSending mail to " + titles[1]);
        QCoreApplication::sendPostedEvents();
        const int logPaints = counter.paints.value(log), rowPaints = counter.paints.value(rows);
        // A loaded machine (or the checked build, whose paints are slow) can take longer than the
        // interval to get here, counted from when the window began its paint: then nothing was
        // held, and the changes were painted at once.
        if (sincePaint.elapsed() >= 40 || logPaints > painted)
            QSKIP("the changes came later than the interval after the paint: nothing was held");
        if (sincePaint.elapsed() < 30) {
            // Too soon: waiting on the peer paints nothing yet.
            WaitingOnPeer();
            QCOMPARE(counter.paints.value(log), logPaints);
            QCOMPARE(counter.paints.value(rows), rowPaints);
        }
        QTest::qSleep(45);   // the interval passes without the event loop
        WaitingOnPeer();
        QVERIFY(counter.paints.value(log) > logPaints);
        QVERIFY(counter.paints.value(rows) > rowPaints);
        QVERIFY(rows->updatesEnabled());
        QCOMPARE(column(2).value(gridLinkList(w)->currentIndex().row()), titles[1]);
        // Out of the busy state the wait paints nothing by itself.
        w->LeaveBusyState();
        QCoreApplication::processEvents();
        const int idle = counter.paints.value(log);
        log->update();
        QTest::qSleep(45);
        WaitingOnPeer();
        QCOMPARE(counter.paints.value(log), idle);
        QTRY_VERIFY_WITH_TIMEOUT(counter.paints.value(log) > idle, 10000);
        log->removeEventFilter(&counter);
        rows->removeEventFilter(&counter);
    }

    void storedLayoutIsAppliedInItsOrder()
    {
        open();
        // Closing stores the grid's columns in display order.
        w->close();
        w = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList keys;
        for (const auto& p : GetAllSettings(kProductName, "LinkGrid"))
            if (p.first == "DisplayOrder")
                keys = p.second.split(',');
        QCOMPARE(keys, (QStringList{"*EmailQueue", "*TestQueue", "Title", "HomePage", "*Offers", "*Status", "*TestResults", "Notes"}));
        QCOMPARE(GetSetting(kProductName, "LinkGrid", "Title"), QString("1904"));

        // A fatal ending closes without writing the layout.
        DeleteSetting(kProductName, "LinkGrid");
        open();
        gEnding = true;
        w->close();
        w = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        gEnding = false;
        QVERIFY(GetAllSettings(kProductName, "LinkGrid").isEmpty());

        // Written in the order Notes, Title, with a zero width between them.
        DeleteSetting(kProductName, "LinkGrid");
        setting("LinkGrid", "Notes", "500");
        setting("LinkGrid", "Category", "0");
        setting("LinkGrid", "Title", "2000");
        setting("LinkGrid", "DisplayOrder", "Notes,Category,Title");
        open();
        QTableView* g = gridLinkList(w);
        QStringList shown;
        for (int c = 0; c < 21; ++c)
            if (!g->isColumnHidden(c))
                shown << LinkGridModel::ColumnKey(c);
        QCOMPARE(shown, (QStringList{"Title", "Notes"}));
        QCOMPARE(g->horizontalHeader()->visualIndex(14), 0);
        QCOMPARE(g->horizontalHeader()->visualIndex(2), 2);
        // The chooser learnt the layout at loading.
        auto* chooser = qobject_cast<frmCustomizeGrid*>(Forms::find("frmCustomizeGrid"));
        QVERIFY(chooser);
        QCOMPARE(chooser->Current->count(), 2);
    }

    void chooserAppliesItsCurrentList()
    {
        open();
        auto* chooser = qobject_cast<frmCustomizeGrid*>(Forms::find("frmCustomizeGrid"));
        bool appeared = false;
        QTimer::singleShot(0, [&] {
            appeared = QApplication::activeModalWidget() == chooser;
            chooser->Current->clearSelection();
            chooser->Current->item(4)->setSelected(true);   // Offers
            chooser->MoveButton_Click(1);
            chooser->CustomizeButtons_Click(1);
        });
        w->LinkMenuElement_Click(frmMain::LinkCustomizeList);
        QVERIFY(appeared);
        QVERIFY(gridLinkList(w)->isColumnHidden(9));
        QVERIFY(!gridLinkList(w)->isColumnHidden(10));
        QCOMPARE(GetSetting(kProductName, "LinkGrid", "*Offers", "none"), QString("none"));

        // Default, then Apply: the stored layout goes and the built-in one is shown.
        QTimer::singleShot(0, [&] {
            chooser->CustomizeButtons_Click(0);
            chooser->CustomizeButtons_Click(1);
        });
        w->LinkMenuElement_Click(frmMain::LinkCustomizeList);
        QVERIFY(GetAllSettings(kProductName, "LinkGrid").isEmpty());
        QVERIFY(!gridLinkList(w)->isColumnHidden(9));
    }

    void chooserMovesAddAfterTheCurrentEntry()
    {
        open();
        auto* chooser = qobject_cast<frmCustomizeGrid*>(Forms::find("frmCustomizeGrid"));
        bool appeared = false;
        QTimer::singleShot(0, [&] {
            appeared = QApplication::activeModalWidget() == chooser;
            chooser->Current->setCurrentRow(2);   // Website
            chooser->Available->clearSelection();
            chooser->Available->item(0)->setSelected(true);   // Description
            chooser->Available->item(1)->setSelected(true);   // Link Page
            chooser->MoveButton_Click(0);
            chooser->CustomizeButtons_Click(1);
        });
        w->LinkMenuElement_Click(frmMain::LinkCustomizeList);
        QVERIFY(appeared);
        QCOMPARE(shownColumnsInOrder(), (QStringList{"*EmailQueue", "*TestQueue", "Title", "LinkPage", "Description", "HomePage",
                                                     "*Offers", "*Status", "*TestResults", "Notes"}));
    }

    void restoreWithoutTheCurrentSite_data()
    {
        QTest::addColumn<QString>("deleted");
        QTest::addColumn<QString>("current");
        QTest::newRow("current site gone: first site") << "SiteID = 'Gamma'" << "Alpha";
        QTest::newRow("no site left") << "True" << "";
    }
    void restoreWithoutTheCurrentSite()
    {
        QFETCH(QString, deleted);
        QFETCH(QString, current);
        // The backup window's restore: the other windows go, the file comes back different.
        Services().showBackupRestore = [&] {
            UnloadOtherForms();
            gDB->Execute("DELETE FROM tblSites WHERE " + deleted);
        };
        open();
        w->SelectSite("Gamma");
        w->ToolsMenuElement_Click(frmMain::ToolsBackupRestore);
        QCOMPARE(gCurrentSite, current);
        if (current.isEmpty()) {
            QCOMPARE(SiteList(w)->topLevelItemCount(), 0);
            QCOMPARE(gridLinkList(w)->model()->rowCount(), 0);
            QCOMPARE(label(), QString("[ 0 link(s) in current view ]"));
            QVERIFY(!w->windowTitle().contains("[Site:"));
        } else {
            QCOMPARE(SiteList(w)->selectedItems().value(0)->text(0), current);
            QCOMPARE(gridLinkList(w)->model()->rowCount(), 7);
            QVERIFY(w->windowTitle().endsWith("[Site: Alpha]"));
        }
        // The chooser came back loaded with the grid's columns and this window as its owner.
        auto* chooser = qobject_cast<frmCustomizeGrid*>(Forms::find("frmCustomizeGrid"));
        QVERIFY(chooser);
        QCOMPARE(chooser->Current->count(), 8);
        QCOMPARE(chooser->Available->count(), 6);
    }

    void maintenanceReopensTheViews()
    {
        open();
        w->SelectSite("Beta \"Q\"");
        // Compacting answered with Cancel at its backup question still reloads the tree.
        MsgBoxScript::answer(vbCancel);
        w->ToolsMenuElement_Click(frmMain::ToolsCompact);
        QCOMPARE(SiteList(w)->topLevelItemCount(), 3);
        QCOMPARE(SiteList(w)->selectedItems().value(0)->text(0), QString("Beta \"Q\""));
        QCOMPARE(gridLinkList(w)->model()->rowCount(), 2);
        QCOMPARE(column(2).value(0), QString("Hotel"));
        QCOMPARE(lblLinksInView(w)->text(), QString("[ 2 link(s) in current view ]"));
    }

    void resultsLogButtons()
    {
        open();
        w->ResultButtons_Click(frmMain::ResultClear);
        QCOMPARE(MsgBoxScript::last().prompt, QString("The results log is empty."));
        SetStatusLogText(txtResults(w), "BEGIN\r\nEND\r\n");
        w->ResultButtons_Click(frmMain::ResultClear);
        QCOMPARE(MsgBoxScript::count(), 1);
        QCOMPARE(StatusLogText(txtResults(w)), QString());
    }

    void tipOfTheDaySwitchesBack()
    {
        open();
        QVERIFY(!HelpMenuElement(w, 4)->isChecked());
        w->HelpMenuElement_Click(frmMain::HelpShowTips);
        QCOMPARE(gShowTips, QString("Yes"));
        QVERIFY(HelpMenuElement(w, 4)->isChecked());
        w->HelpMenuElement_Click(frmMain::HelpShowTips);
        QCOMPARE(gShowTips, QString("No"));
        QVERIFY(!HelpMenuElement(w, 4)->isChecked());
    }

    void logoTurnsSixteenFramesThenRests()
    {
        open();
        QList<int> shown;
        for (int i = 0; i < 26; ++i) {
            w->LogoTimer_Timer();
            shown << Logo(w)->property("LogoFrame").toInt();
        }
        QCOMPARE(shown.mid(0, 16), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
        QCOMPARE(shown.mid(16, 8), QList<int>(8, 16));   // kept through counts 17 to 24
        QCOMPARE(shown.mid(24, 2), (QList<int>{2, 3}));
        w->EnterBusyState(true);
        QVERIFY(LogoTimer(w)->isActive());
        QVERIFY(!TopRightPane(w)->isEnabled());
        w->LeaveBusyState();
        QVERIFY(!LogoTimer(w)->isActive());
        QCOMPARE(Logo(w)->property("LogoFrame").toInt(), 1);
        QVERIFY(TopRightPane(w)->isEnabled());
        QVERIFY(!BigToolBarButtons(w, 6)->isEnabled());
    }

    // The logo turns through pictures drawn once and kept: every frame, in every icon size, is
    // the picture of that frame at that size, the first time and when it comes round again.
    void logoFramesAreTheirPictures_data()
    {
        QTest::addColumn<int>("iconSize");
        QTest::addColumn<QSize>("size");
        QTest::newRow("small icons") << 0 << QSize(29, 26);
        QTest::newRow("medium icons") << 1 << QSize(29, 26);
        QTest::newRow("large icons") << 2 << QSize(39, 34);
    }

    void logoFramesAreTheirPictures()
    {
        QFETCH(int, iconSize);
        QFETCH(QSize, size);
        open();
        const auto picture = [&](int frame) {
            return QIcon(QString(":/images/logo/frame_%1.svg").arg(frame, 2, 10, QLatin1Char('0')))
                .pixmap(size, Logo(w)->devicePixelRatioF())
                .toImage();
        };
        w->ToolbarPopupMenuSub_Click(iconSize);
        QCOMPARE(Logo(w)->property("LogoFrame").toInt(), 1);
        QCOMPARE(Logo(w)->pixmap().toImage(), picture(1));
        QHash<int, int> seen;
        for (int tick = 0; tick < 3 * 24; ++tick) {
            w->LogoTimer_Timer();
            const int frame = Logo(w)->property("LogoFrame").toInt();
            QCOMPARE(Logo(w)->pixmap().toImage(), picture(frame));
            ++seen[frame];
        }
        for (int frame = 2; frame <= 15; ++frame)
            QVERIFY2(seen.value(frame) >= 2, qPrintable(QString::number(frame)));
        QVERIFY(picture(1) != picture(9));
    }

    // ---- the panes, the toolbar strip and the split ----

    void toolbarFollowsTheIconSize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<QString>("logoList");
        QTest::newRow("small") << 0 << 16 << "ImageList5";
        QTest::newRow("medium") << 1 << 24 << "ImageList5";
        QTest::newRow("large") << 2 << 32 << "ImageList8";
    }

    void toolbarFollowsTheIconSize()
    {
        QFETCH(int, size);
        QFETCH(int, pixels);
        QFETCH(QString, logoList);
        open();
        w->ToolbarPopupMenuSub_Click(size);
        QCOMPARE(gIconSize, qint16(size));
        QCOMPARE(BigToolBar(w)->iconSize(), QSize(pixels, pixels));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(ToolbarPopupMenuSub(w, i)->isChecked(), i == size);
        QCOMPARE(TopToolbar(w)->height(), BigToolBar(w)->height() + twipsToPixelsY(95));
        QCOMPARE(TopToolbarFrame(w)->height(), TopToolbar(w)->height() + twipsToPixelsY(60));
        QCOMPARE(Logo(w)->height(), BigToolBar(w)->height());
        QCOMPARE(Logo(w)->property("LogoList").toString(), logoList);
        // The panes sit right under the strip, whatever its new height.
        QTRY_COMPARE(SSSplitter(w)->mapTo(w, QPoint(0, 0)).y(), TopToolbar(w)->mapTo(w, QPoint(0, TopToolbar(w)->height())).y());
    }

    // Heights worked out from a pane never drop below 15 twips, however small the pane.
    void paneHeightsHaveAFloor_data()
    {
        QTest::addColumn<int>("topRow");     // pixels
        QTest::addColumn<int>("leftColumn");
        QTest::newRow("tiny rows") << 12 << 90;
        QTest::newRow("roomy rows") << 200 << 120;
    }

    void paneHeightsHaveAFloor()
    {
        QFETCH(int, topRow);
        QFETCH(int, leftColumn);
        open();
        const int total = SSSplitter(w)->height() - SSSplitter(w)->handleWidth();
        const int bottomRow = total - topRow;
        // The bottom row gets the room the top row leaves, so the tiny case squeezes only the top.
        SSSplitter(w)->setSizes({topRow, bottomRow});
        TopSplitter(w)->setSizes({leftColumn, TopSplitter(w)->width() - TopSplitter(w)->handleWidth() - leftColumn});
        QTRY_COMPARE(TopLeftPane(w)->height(), topRow);
        const auto floored = [](int twips) { return twipsToPixelsY(twips > 0 ? twips : 15); };
        const int h = pixelsToTwipsY(topRow);
        QTRY_COMPARE(SiteList(w)->height(), floored(h - 700));
        QCOMPARE(SiteButtonContainer(w)->y(), floored(h - 340));
        QCOMPARE(LinkButtonContainer(w)->y(), floored(h - 340));
        const int strip = h - 700 > 0 ? h - 700 : 15;
        QCOMPARE(gridLinkList(w)->height(), floored(strip - 405));
        QCOMPARE(txtResults(w)->height(), floored(pixelsToTwipsY(BottomPane(w)->height()) - 445));
        // A tiny bottom row floors the log box too.
        SSSplitter(w)->setSizes({total - 12, 12});
        QTRY_COMPARE(BottomPane(w)->height(), 12);
        QCOMPARE(txtResults(w)->height(), floored(pixelsToTwipsY(12) - 445));
    }

    // However narrow the window or the split, the four site buttons stand side by side within
    // their pane, the last one (Delete Site) included.
    void siteButtonsKeepTheirRoom_data()
    {
        QTest::addColumn<bool>("narrowWindow");
        QTest::newRow("narrowest window") << true;
        QTest::newRow("split dragged to the left edge") << false;
    }
    void siteButtonsKeepTheirRoom()
    {
        QFETCH(bool, narrowWindow);
        open();
        if (narrowWindow)
            w->resize(10, w->height());
        else
            TopSplitter(w)->setSizes({5, TopSplitter(w)->width()});
        QTRY_VERIFY(TopLeftPane(w)->width() < twipsToPixelsX(1690));
        auto* last = w->findChild<QWidget*>("SiteButtons_3");
        QVERIFY(last && last->isVisible());
        const QRect shown(last->mapTo(TopLeftPane(w), QPoint(0, 0)), last->size());
        QVERIFY2(shown.right() < TopLeftPane(w)->width(),
                 qPrintable(QString("button to %1, pane %2").arg(shown.right()).arg(TopLeftPane(w)->width())));
        QVERIFY(shown.left() >= SiteList(w)->x());
    }

    // The split the user drags is stored at once and comes back exactly at the next start.
    void splitComesBackAfterReopening()
    {
        open();
        const int total = SSSplitter(w)->height() - SSSplitter(w)->handleWidth();
        SSSplitter(w)->setSizes({137, total - 137});
        TopSplitter(w)->setSizes({151, TopSplitter(w)->width() - TopSplitter(w)->handleWidth() - 151});
        emit SSSplitter(w)->splitterMoved(137, 1);   // as the end of a drag reports it
        QCOMPARE(gPaneTop, QString::number(pixelsToTwipsY(137)));
        QCOMPARE(gPaneLeft, QString::number(pixelsToTwipsX(151)));
        w->close();
        w = nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        open();
        QCOMPARE(TopSplitter(w)->height(), 137);
        QCOMPARE(TopLeftPane(w)->width(), 151);
    }

    // ---- F1, restarting and closing ----

    // F1 in each window opens that window's own topic; the main window's is the contents.
    void f1OpensEachWindowsOwnTopic()
    {
        open();
        const auto topicAfterF1 = [](QWidget* window) {
            window->show();
            window->activateWindow();
            if (!QTest::qWaitForWindowActive(window))
                return QString("window not active");
            QTest::keyClick(window, Qt::Key_F1);
            HelpWindow* help = HelpWindow::existing();
            return help && help->isVisible() ? help->browser()->source().fileName() : QString();
        };
        QCOMPARE(topicAfterF1(w), QString("1.html"));
        w->ToolsMenuElement_Click(frmMain::ToolsEmailTemplates);
        QWidget* editor = Forms::find("frmMailEditor");
        QVERIFY(editor);
        QCOMPARE(topicAfterF1(editor), QString("101.html"));
        Forms::unload(editor);
        QCOMPARE(topicAfterF1(frmPreview::instance()), QString("111.html"));
        frmPreview::unload();
        QCOMPARE(topicAfterF1(w), QString("1.html"));
        HelpWindow::existing()->hide();
    }

    // A restart unloads every window and loads the main window again while the program's
    // event loop goes on running.
    void restartLoadsTheMainWindowAgain()
    {
        open();
        QPointer<frmMain> first = w;
        bool reloaded = false;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            auto* again = qobject_cast<frmMain*>(Forms::find("frmMain"));
            if (!first && again && again->isVisible()) {
                reloaded = true;
                QCoreApplication::exit(0);   // quit() would close the windows first
            }
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(0); });
        RegisterWindows();
        QTimer::singleShot(0, [] { RestartProgram(kProductName); });
        poll.start(10);
        watchdog.start(30000);
        QApplication::exec();
        QVERIFY(reloaded);
        QVERIFY(!first);
        w = qobject_cast<frmMain*>(Forms::find("frmMain"));
        QVERIFY(w);
        QVERIFY(gDB);
        QCOMPARE(MsgBoxScript::last().prompt, QString("Harbinvale will now restart."));
    }

    // Closing the main window ends the program, also with the help window open. A window with
    // unsaved work asks first: Cancel there keeps the program and its work; No lets it end.
    void closingEndsTheProgram_data()
    {
        QTest::addColumn<bool>("editorHasChanges");
        QTest::newRow("help window open") << false;
        QTest::newRow("editor with changes") << true;
    }

    void closingEndsTheProgram()
    {
        QFETCH(bool, editorHasChanges);
        open();
        w->HelpMenuElement_Click(frmMain::HelpContents);
        HelpWindow* help = HelpWindow::existing();
        QVERIFY(help && help->isVisible());
        QPointer<frmMailEditor> editor;
        if (editorHasChanges) {
            w->ToolsMenuElement_Click(frmMain::ToolsEmailTemplates);
            editor = qobject_cast<frmMailEditor*>(Forms::find("frmMailEditor"));
            QVERIFY(editor && editor->isVisible() && editor->mTemplate);
            editor->mTemplate->Dirty = true;
            MsgBoxScript::answer(vbCancel);   // "Do you wish to save them?"
            w->close();
            QCOMPARE(MsgBoxScript::last().prompt, QString("Changes have been made.  Do you wish to save them?"));
            QVERIFY(w->isVisible());
            QVERIFY(gDB);
            QVERIFY(editor && editor->isVisible() && editor->mTemplate->Dirty);
            QVERIFY(help->isVisible());
            MsgBoxScript::answer(vbNo);
        }
        bool timedOut = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            QCoreApplication::exit(0);
        });
        QTimer::singleShot(0, w, [this] { w->close(); });
        watchdog.start(30000);
        QApplication::exec();
        QVERIFY(!timedOut);
        QVERIFY(!help->isVisible());
        if (editorHasChanges)
            QVERIFY(!editor || !Forms::isLoaded(editor));
        w = nullptr;
    }

    void everyCommandIsEnabled()
    {
        open();
        for (int i : {0, 1, 2, 4, 5, 7, 8, 10})
            QVERIFY(w->findChild<QAction*>(QString("ServicesMenuElement_%1").arg(i))->isEnabled());
        QVERIFY(w->findChild<QAction*>("ToolsMenuElement_0")->isEnabled());
        QVERIFY(BigToolBarButtons(w, 8)->isEnabled());
        QVERIFY(!BigToolBarButtons(w, 6)->isEnabled());
        QCOMPARE(w->findChild<QAction*>("ServicesMenuElement_8")->text(), QString("Print Set&up..."));
        QCOMPARE(w->findChild<QAction*>("ToolsMenuElement_6")->text(), QString("Modifiy &Link Categories"));
        QVERIFY(!w->findChild<QAction*>("SitesMenuElement_6")->isVisible());
        QCOMPARE(w->findChild<QAction*>("HelpMenuElement_4")->text(), QString("Show &Tip of the Day at Statup"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
