// Every window of the program opened at its default size, in the program's fonts: no caption
// (label, button, check box, option button, tab, frame or grid heading) needs more room than it
// has, so that no text is cut, and no label's text is drawn over its neighbour's.
#include "EventOrder.h"
#include "ModalAnswers.h"
#include "Seed.h"
#include "TestEnv.h"
#include "mainwindow/frmMain.h"

#include "core/frmAbout.h"
#include "core/frmErrorMessage.h"
#include "core/frmOptions.h"
#include "core/frmSplash.h"
#include "core/frmTips.h"
#include "core/globals.h"
#include "core/modHarbinvale.h"
#include "io/frmBackupRestore.h"
#include "io/frmExportOption.h"
#include "io/frmImportWizard.h"
#include "mail/frmFieldTags.h"
#include "mail/frmMailEditor.h"
#include "mail/frmPreview.h"
#include "mail/frmTemplate.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/dialogs/HelpWindow.h"
#include "platform/dialogs/SpellingDialog.h"
#include "platform/jet/Database.h"
#include "platform/shell/SettingsStore.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "records/frmCategories.h"
#include "records/frmCheckTestRules.h"
#include "records/frmCustomizeGrid.h"
#include "records/frmLinks.h"
#include "records/frmSelectionDialog.h"
#include "records/frmSetTest.h"
#include "records/frmSiteReport.h"
#include "records/frmSites.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace {
// Drops the ampersand that marks a shortcut letter, as it takes no room on screen: "&File" becomes
// "File". In a doubled ampersand the first one is followed by another and stays while the second
// goes, so "Save && Close" is measured as "Save & Close".
QString shown(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// Describes a control for the failure message. A property the control doesn't have reads as an
// empty string, so joining "text" and "title" gives whichever one exists, and a control without an
// object name is reported by its class.
QString where(const QWidget* w)
{
    return QStringLiteral("%1 \"%2\" (%3x%4, needs %5x%6)")
        .arg(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName())
        .arg(w->property("text").toString() + w->property("title").toString())
        .arg(w->width())
        .arg(w->height())
        .arg(w->sizeHint().width())
        .arg(w->sizeHint().height());
}

// The part of a control its parent shows: a parent cuts what lies beyond its edges.
QSize room(const QWidget* w)
{
    // Both rectangles are in the parent's coordinates, so they can be intersected directly. A
    // control 50 wide placed at x = 90 in a parent 100 wide has 10 pixels of room. The direct
    // parent is the one ancestor taken into account.
    return w->parentWidget() ? (w->geometry() & w->parentWidget()->rect()).size() : w->size();
}

// The captions of one window's shown controls that need more room than they have.
QStringList cutCaptions(QWidget* window)
{
    QStringList cut;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // isVisibleTo() asks whether the control would show if the window did, so controls on a
        // page that is not current are passed over here. cutOnEveryPage() reaches those by passing
        // the page itself as the window.
        if (!w->isVisibleTo(window) || w->width() <= 0)
            continue;
        const QFontMetrics fm(w->font());
        const QSize has = room(w);
        if (has.isEmpty())
            continue;   // placed out of sight on purpose (a dialog's hidden answer)
        if (auto* l = qobject_cast<QLabel*>(w)) {
            // Rich text is left out, whether the label declares it or its text merely looks like
            // it, because the line height of the label's font says little about marked-up text.
            if (l->text().isEmpty() || l->textFormat() == Qt::RichText || Qt::mightBeRichText(l->text()))
                continue;
            if (l->wordWrap() ? l->heightForWidth(l->width()) > has.height() + 1
                              : l->sizeHint().width() > has.width() || fm.height() > has.height() + 3)
                cut << where(l);
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            // A push button's size hint holds the style's minimum width; the text itself must fit.
            if (!b->text().isEmpty() && fm.horizontalAdvance(shown(b->text())) + 6 > has.width())
                cut << where(b);
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            auto* box = static_cast<QAbstractButton*>(w);
            // Here the size hint is the right measure, since it counts the indicator and its gap
            // as well as the text.
            if (!box->text().isEmpty() && box->sizeHint().width() > has.width())
                cut << where(box);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            // The 12 pixels allow for the space around the title in the frame's top edge, so a
            // title 90 wide needs a frame of at least 102.
            if (!g->title().isEmpty() && fm.horizontalAdvance(shown(g->title())) + 12 > has.width())
                cut << where(g);
        } else if (auto* t = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < t->count(); ++i) {
                // Tabs are measured one by one against their own rectangles, as a bar that is wide
                // enough overall can still hold a tab that is too narrow.
                if (fm.horizontalAdvance(shown(t->tabText(i))) + 8 > t->tabRect(i).width())
                    cut << QStringLiteral("tab \"%1\" of %2").arg(t->tabText(i), where(t));
            }
        } else if (auto* h = qobject_cast<QHeaderView*>(w)) {
            // Headers that shorten long text with an ellipsis are passed over, as are row headers.
            // The model is tested before the loop below asks it for the headings.
            if (h->orientation() != Qt::Horizontal || !h->model() || h->textElideMode() != Qt::ElideNone)
                continue;
            // The index is a logical column for the model, the hidden test and the size alike, so
            // columns the user has moved are still matched with their own widths.
            for (int c = 0; c < h->count(); ++c) {
                const QString text = h->model()->headerData(c, Qt::Horizontal).toString();
                if (!h->isSectionHidden(c) && !text.isEmpty() && fm.horizontalAdvance(text) + 4 > h->sectionSize(c))
                    cut << QStringLiteral("heading \"%1\" (%2)").arg(text).arg(h->sectionSize(c));
            }
        }
    }
    // Nor is a label's text drawn over the text of a label beside it.
    QList<QPair<QLabel*, QRect>> texts;
    for (QLabel* l : window->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(window) || l->text().isEmpty() || l->wordWrap())
            continue;
        // The area the text covers, not the label's whole rectangle: a right-aligned text 40 wide
        // in a label 100 wide covers just the last 40 pixels. Two label rectangles may therefore
        // overlap without a report as long as their texts stay apart.
        const QRect drawn = QStyle::alignedRect(l->layoutDirection(), l->alignment(), l->sizeHint().boundedTo(l->size()),
                                                l->contentsRect());
        for (const auto& [other, rect] : texts) {
            // Positions are relative to the parent, so two labels can be compared only when they
            // share one.
            if (other->parentWidget() == l->parentWidget() && rect.intersects(drawn.translated(l->pos())))
                cut << QStringLiteral("%1 over %2").arg(where(l), where(other));
        }
        // Added after the comparison, so that a label is not compared with itself and a pair is
        // tested once.
        texts.append({l, drawn.translated(l->pos())});
    }
    return cut;
}

// Checks the window on each page of its tabs and page stacks.
QStringList cutOnEveryPage(QWidget* window)
{
    QStringList cut = cutCaptions(window);
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        // The page that was current is selected again after the loop, so the window is left on the
        // tab it opened with.
        const int was = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            // The layout requests the page change queued run before the page is measured.
            QTest::qVerify(runQueuedSoFar(), "runQueuedSoFar()", "the page change settled", __FILE__, __LINE__);
            cut << cutCaptions(tabs->widget(i));
        }
        tabs->setCurrentIndex(was);
    }
    for (QStackedWidget* stack : window->findChildren<QStackedWidget*>()) {
        // A tab widget keeps its pages in a stack of its own, which the loop above has already
        // gone through.
        if (qobject_cast<QTabWidget*>(stack->parentWidget()))
            continue;
        for (int i = 0; i < stack->count(); ++i) {
            // A stack sizes its current page, so the others may still have a stale size. Giving
            // the page the stack's rectangle and showing it lets its layout place the controls
            // before they are measured. The stack's current index is not changed.
            stack->widget(i)->setGeometry(stack->rect());
            stack->widget(i)->show();
            cut << cutCaptions(stack->widget(i));
        }
    }
    // Controls on the page that was current at the start are measured twice, once with the window
    // and once with their page.
    cut.removeDuplicates();
    return cut;
}
}

// Opens the windows one data row at a time over one shared main window, which initTestCase() loads
// on a seeded database and cleanupTestCase() closes. Most other windows take it as parent, so it
// has to stay open between rows.
class TestWindowText : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    frmMain* main = nullptr;
    QTemporaryDir files;

    QStringList check(QWidget* window)
    {
        // Shown before measuring, because layouts give the controls their final sizes only then.
        // The check below calls qVerify() directly since the QVERIFY macro returns without a
        // value, which a function returning a list can't do; a failure is recorded and the
        // measuring goes on.
        window->show();
        QTest::qVerify(runQueuedSoFar(), "runQueuedSoFar()", "the deferred activation ran", __FILE__, __LINE__);
        return cutOnEveryPage(window);
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        QVERIFY(env->installShippedDatabases());
        {
            // The block closes the database and lets go of the handle before the main window is
            // loaded.
            DatabasePtr db = OpenDatabase(env->dataDir() + "/Harbdat.mdb");
            Seed::standard(db);
            db->Close();
        }
        // Clearing comes first, or it would wipe the values saved next. Those in turn are in place
        // before LoadProgramSettings() and frmMain::load() run.
        env->clearSettings();
        for (const auto& kv : QList<QPair<QString, QString>>{{"LastEntry", "1/1/2024 10:00:00 AM"}, {"ShowTips", "No"},
                                                             {"AutoBackup", "No"}, {"Site", "Alpha"}})
            SaveSetting(kProductName, "General", kv.first, kv.second);
        MsgBoxScript::begin();
        LoadProgramSettings();
        main = frmMain::load();
        QVERIFY(main);
    }

    void cleanupTestCase()
    {
        // Still null when initTestCase() failed before the load, as Qt Test runs this slot even
        // then.
        if (main)
            main->close();
        // Carries out pending deleteLater() calls now, since no event loop will run again to do
        // it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void captionsFit_data()
    {
        QTest::addColumn<QString>("window");
        // A name here must also be a key of the table in captionsFit(), which looks up the
        // function that opens the window. One row per window makes a failure name the window and
        // lets it be run alone.
        for (const char* name : {"frmMain", "frmSplash", "frmAbout", "frmErrorMessage", "frmOptions", "frmTips", "frmSites",
                                 "frmLinks", "frmCategories", "frmCheckTestRules", "frmCustomizeGrid", "frmSelectionDialog",
                                 "frmSetTest", "frmSiteReport", "frmMailEditor", "frmTemplate", "frmFieldTags", "frmPreview",
                                 "frmImportWizard", "frmExportOption", "frmBackupRestore", "SpellingDialog", "HelpWindow"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void captionsFit()
    {
        QFETCH(QString, window);
        // Built once, on the first row. The functions read the main window when called, and only
        // the one for the current row is called, so no other window is opened.
        static const QHash<QString, std::function<QWidget*()>> open = {
            {"frmMain", [this]() -> QWidget* { return main; }},
            {"frmSplash", []() -> QWidget* { return frmSplash::load(); }},
            {"frmAbout", [this]() -> QWidget* { return new frmAbout(main); }},
            {"frmErrorMessage", [this]() -> QWidget* {
                 auto* e = frmErrorMessage::instance(true);
                 e->setMessage("The program could not finish what it was doing.");
                 e->appendDetails("Error 3024 in clsDAO.OpenDB, line 2\r\nCould not find file.");
                 return e;
             }},
            {"frmOptions", [this]() -> QWidget* { return new frmOptions(main); }},
            {"frmTips", [this]() -> QWidget* { return new frmTips(main); }},
            {"frmSites", [this]() -> QWidget* { return new frmSites(main); }},
            {"frmLinks", [this]() -> QWidget* { return new frmLinks(main); }},
            {"frmCategories", [this]() -> QWidget* { return new frmCategories(main); }},
            {"frmCheckTestRules", [this]() -> QWidget* { return new frmCheckTestRules(main); }},
            {"frmCustomizeGrid", [this]() -> QWidget* { return frmCustomizeGrid::load(main); }},
            {"frmSelectionDialog", [this]() -> QWidget* { return new frmSelectionDialog(main); }},
            {"frmSetTest", [this]() -> QWidget* { return new frmSetTest(main); }},
            {"frmSiteReport", [this]() -> QWidget* { return new frmSiteReport(main); }},
            {"frmMailEditor", [this]() -> QWidget* {
                 frmMailEditor::ShowEditor();
                 frmMailEditor* editor = frmMailEditor::loaded();
                 // An attachment with the longest month and time there is.
                 QFile file(files.path() + "/price list.txt");
                 if (editor && file.open(QIODevice::WriteOnly)) {
                     // The file is closed after writing and opened again for reading before its
                     // time is set, because flushing written data on close would replace that time
                     // with the present one.
                     file.write("prices");
                     file.close();
                     file.open(QIODevice::ReadOnly);
                     file.setFileTime(QDateTime(QDate(2026, 9, 28), QTime(12, 59, 59)), QFileDevice::FileModificationTime);
                     file.close();
                     editor->lblFileInfo[0]->setText(file.fileName());
                     editor->GetFileInfo();
                 }
                 return editor;
             }},
            {"frmTemplate", [this]() -> QWidget* { return new frmTemplate(main); }},
            {"frmFieldTags", [this]() -> QWidget* { return new frmFieldTags(main); }},
            {"frmPreview", []() -> QWidget* { return frmPreview::instance(); }},
            {"frmImportWizard", [this]() -> QWidget* { return new frmImportWizard(main); }},
            {"frmExportOption", [this]() -> QWidget* { return new frmExportOption(main); }},
            {"frmBackupRestore", [this]() -> QWidget* { return new frmBackupRestore(main); }},
            {"SpellingDialog", [this]() -> QWidget* { return new SpellingDialog(main); }},
            {"HelpWindow", []() -> QWidget* {
                 ShowHelpTopic(1);
                 return HelpWindow::existing();
             }},
        };
        // The guarded pointer turns null if the window is deleted while it is being closed, which
        // the test after the check relies on.
        QPointer<QWidget> w = open.value(window)();
        QVERIFY(w);
        const QStringList cut = check(w);
        // The main window is left alone. Another window is unloaded if it counts as loaded; if it
        // doesn't, or the unload is refused, it is hidden instead. The pointer is tested last
        // because the unload may have deleted the window.
        if (w != main && !(Forms::isLoaded(w) && Forms::unload(w)) && w)
            w->hide();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Judged after the clean-up, since a failing QVERIFY2 leaves the function at once and
        // would otherwise leave the window open for the following rows.
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("\n")));
    }

    // The print set-up of a system without a printer.
    void printSetupCaptionsFit()
    {
        SharedPrinter()->setOutputFormat(QPrinter::PdfFormat);
        QStringList cut;
        // Set up before ShowPrinter(), which doesn't return until the dialog is closed. The
        // handler measures the dialog while it is open and then rejects it, so that the call can
        // end.
        const auto seen = answerNextModal([&](QWidget* m) {
            cut = cutCaptions(m);
            static_cast<QDialog*>(m)->reject();
        });
        CommonDialog dlg;
        dlg.setFlags(CommonDialog::cdlPDPrintSetup);
        dlg.ShowPrinter();
        // Shows that the expected dialog did appear: had the handler not run, the list would be
        // empty and the last check would pass with nothing measured.
        QCOMPARE(seen->name, QString("CommonDialogPrintSetup"));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join("\n")));
    }
};

QTEST_MAIN(TestWindowText)
#include "tst_windowtext.moc"
