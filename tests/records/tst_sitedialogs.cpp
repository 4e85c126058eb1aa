// The selection dialog and the site report scope dialog, shown modally as the main window shows them.
#include "TestEnv.h"
#include "MainWindowStandIn.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/ui/Forms.h"
#include "records/clsSelectionDialog.h"
#include "records/frmSelectionDialog.h"
#include "records/frmSiteReport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
// Eight entries give the valid positions 0 to 7, so the default 8 in the data rows is the first
// one beyond the list.
const QStringList kTypes = {"Offer", "Follow-up", "Thanks", "Reminder", "Broken", "Type 6", "Type 7", "Type 8"};
}

// The modal calls block, so a test queues a zero timer first. Its callback runs inside the
// dialog's own event loop, notes what it sees in locals and ends the dialog. The checks come after
// the call returns, because a failed QVERIFY inside the callback would leave just the callback.
class TestSiteDialogs : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Registered as the main window for the whole run. Its reports list collects the print
    // requests the scope dialog makes.
    MainWindowStandIn main;

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        SetMainWindow(&main);
    }
    // Takes the global pointer back while main still exists, as main is destroyed with the test
    // object.
    void cleanupTestCase() { SetMainWindow(nullptr); }
    // Runs before each data row too, so the report counts start from zero every time.
    void init() { main.reports.clear(); }

    // ---- Selection dialog ----------------------------------------------------------------------

    void getSelection_data()
    {
        QTest::addColumn<int>("defaultItem");
        QTest::addColumn<QString>("action");      // ok, cancel, or "double N"
        QTest::addColumn<int>("preselected");
        QTest::addColumn<QString>("answer");
        QTest::newRow("OK on the default") << 2 << "ok" << 2 << "2";
        QTest::newRow("negative default selects the first") << -1 << "ok" << 0 << "0";
        // The default row is selected when Cancel is pressed, so the empty answer comes from the
        // button and not from a missing selection.
        QTest::newRow("Cancel answers empty") << 2 << "cancel" << 2 << "";
        QTest::newRow("double-click answers at once") << 0 << "double 5" << 0 << "5";
        // No row matches 8, so the selection is empty, the callback reports -1 and even OK answers
        // with an empty text.
        QTest::newRow("default beyond the list selects nothing") << 8 << "ok" << -1 << "";
    }
    void getSelection()
    {
        QFETCH(int, defaultItem);
        QFETCH(QString, action);
        QFETCH(int, preselected);
        QFETCH(QString, answer);
        QWidget owner;
        owner.resize(600, 400);
        owner.show();
        auto* sel = new clsSelectionDialog;
        sel->setParent(&owner);
        sel->setCaption("Select E-mail");
        // Becomes null when the window is destroyed, which the last check uses to prove that
        // deleting sel ends the window.
        QPointer<frmSelectionDialog> form = sel->form();
        bool appeared = false;
        // Neither a row nor the -1 for "nothing selected", so a callback that did not run cannot
        // match any expected value.
        int shownRow = -2;
        QString title;
        QWidget* shownParent = nullptr;
        QWidget* focus = nullptr;
        int count = 0;
        // Starts as true so that the later check fails unless the callback has read the real
        // flags.
        bool closeBox = true;
        QTimer::singleShot(0, [&] {
            appeared = QApplication::activeModalWidget() == form;
            title = form->windowTitle();
            shownParent = form->parentWidget();
            count = form->lstSelections->count();
            focus = form->focusWidget();
            closeBox = form->windowFlags().testFlag(Qt::WindowCloseButtonHint);
            const auto selected = form->lstSelections->selectedItems();
            shownRow = selected.isEmpty() ? -1 : form->lstSelections->row(selected.first());
            if (action == "ok") {
                QTest::mouseClick(form->findChild<QPushButton*>("buttonSelection_0"), Qt::LeftButton);
            } else if (action == "cancel") {
                QTest::mouseClick(form->findChild<QPushButton*>("buttonSelection_1"), Qt::LeftButton);
            } else {
                QListWidget* l = form->lstSelections;
                // "double 5" is split at the blank and gives item 5. The rectangle is in viewport
                // coordinates, so the clicks go to the viewport and not to the list itself.
                const QRect r = l->visualItemRect(l->item(action.section(' ', 1).toInt()));
                QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
                QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, r.center());
            }
            // If the action did not end the dialog, index 1, the Cancel button, does. Otherwise
            // GetSelection would go on blocking and the test would hang instead of failing.
            if (form->isVisible())
                form->buttonSelection_Click(1);
        });
        const QVariant result = sel->GetSelection(kTypes, defaultItem);
        QVERIFY(appeared);
        QCOMPARE(title, QStringLiteral("Select E-mail"));
        QCOMPARE(shownParent, &owner);
        QCOMPARE(count, 8);
        QCOMPARE(focus, form->lstSelections);
        QVERIFY(!closeBox);
        QCOMPARE(shownRow, preselected);
        // The answer is the position as text, also after Cancel. Comparing toString() alone would
        // let a number through.
        QCOMPARE(result.typeId(), QMetaType::QString);
        QCOMPARE(result.toString(), answer);
        QCOMPARE(form->txtSelectionMade->text(), answer);
        // The form is closed by now, so isVisible() would be false for every child. isHidden()
        // tells that this box was itself hidden.
        QVERIFY(form->txtSelectionMade->isHidden());
        delete sel;
        QVERIFY(form.isNull());   // the window ends with its object
    }

    // Esc and the window's close command do not end the choice, Help leaves it open; a second
    // call on the same object appends its items.
    void onlyTheButtonsEndIt()
    {
        clsSelectionDialog sel;
        frmSelectionDialog* form = sel.form();
        bool stillOpen = false;
        int help = 0;
        QTimer::singleShot(0, [&] {
            QTest::keyClick(form, Qt::Key_Escape);
            form->close();
            QTest::mouseClick(form->findChild<QPushButton*>("buttonSelection_2"), Qt::LeftButton);
            help = frmResources::shared()->Dialogs->HelpContext();
            // Read after Esc, close and Help have all been tried, so one value covers the three of
            // them. Index 0, the OK button, then ends the choice.
            stillOpen = form->isVisible();
            form->buttonSelection_Click(0);
        });
        QCOMPARE(sel.GetSelection({"Offer", "In-Process"}, 1).toString(), QStringLiteral("1"));
        QVERIFY(stillOpen);
        QCOMPARE(help, 107);
        QTimer::singleShot(0, [&] { form->buttonSelection_Click(0); });
        // One item is passed, but the list now holds Offer, In-Process and Third. Default and
        // answer count in the whole list, so 2 means Third.
        QCOMPARE(sel.GetSelection({"Third"}, 2).toString(), QStringLiteral("2"));
        QCOMPARE(form->lstSelections->item(2)->text(), QStringLiteral("Third"));
    }

    // ---- Site report scope dialog ----------------------------------------------------------------

    void siteReport_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("calls");
        QTest::addColumn<bool>("siteIsNull");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("orderText");
        // The quotes in the name show that it reaches the report unaltered. Order 3 is the fourth
        // list entry, Email.
        QTest::newRow("current site") << "My \"Site\"" << 3 << 0 << 1 << false << "My \"Site\"" << "Email";
        // All sites is reported as a null site, which the test tells apart from an empty name.
        QTest::newRow("all sites") << "Mine" << 1 << 1 << 1 << true << "" << "Home Page URL";
        QTest::newRow("cancel") << "Mine" << 0 << 2 << 0 << false << "" << "";
    }
    void siteReport()
    {
        QFETCH(QString, current);
        QFETCH(int, order);
        QFETCH(int, button);
        QFETCH(int, calls);
        QFETCH(bool, siteIsNull);
        QFETCH(QString, site);
        QFETCH(QString, orderText);
        gCurrentSite = current;
        QPointer<frmSiteReport> dlg = new frmSiteReport(main.widget());
        bool appeared = false;
        QString label;
        QStringList orders;
        QTimer::singleShot(0, [&] {
            appeared = QApplication::activeModalWidget() == dlg;
            label = dlg->findChild<QLabel*>("lblCurrentSite")->text();
            auto* combo = dlg->findChild<QComboBox*>("cboxLinkOrder");
            // The preselected text goes in first and the items follow, which is why the expected
            // list begins with Title twice.
            orders << combo->currentText();
            for (int i = 0; i < combo->count(); ++i)
                orders << combo->itemText(i);
            combo->setCurrentIndex(order);
            QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("Command1_%1").arg(button)), Qt::LeftButton);
        });
        dlg->exec();
        QVERIFY(appeared);
        QCOMPARE(label, current);
        QCOMPARE(orders, (QStringList{"Title", "Title", "Home Page URL", "Link Page URL", "Email"}));
        QCOMPARE(main.reports.size(), calls);
        // After Cancel the list is empty and first() must not be called on it.
        if (calls) {
            QCOMPARE(main.reports.first().siteIsNull, siteIsNull);
            QCOMPARE(main.reports.first().site, site);
            QCOMPARE(main.reports.first().order, orderText);
        }
        // The dialog leaves the loaded list at once, but the object itself goes with a deferred
        // delete. No event loop is running here, so that event is delivered by hand before the
        // pointer is checked.
        QVERIFY(!Forms::isLoaded(dlg));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dlg.isNull());
    }

    // The focus starts on "Print Current Site", Tab runs over the buttons and then the order list;
    // Esc does nothing, Enter presses the focused button, the close box prints nothing.
    void siteReportKeys()
    {
        gCurrentSite = "Mine";
        QPointer<frmSiteReport> dlg = new frmSiteReport;
        dlg->show();
        // QApplication::focusWidget() is null until the window is active, and the loop below
        // dereferences it.
        QVERIFY(QTest::qWaitForWindowActive(dlg));
        QStringList chain;
        for (int i = 0; i < 4; ++i) {
            // The name is noted before Tab moves on, so the first entry is the control that had
            // the focus when the window opened.
            chain << QApplication::focusWidget()->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(chain, (QStringList{"Command1_0", "Command1_1", "Command1_2", "cboxLinkOrder"}));
        QTest::keyClick(dlg, Qt::Key_Escape);
        QVERIFY(dlg->isVisible());
        dlg->findChild<QComboBox*>("cboxLinkOrder")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);   // on the order list: nothing
        QVERIFY(dlg->isVisible());
        dlg->findChild<QPushButton*>("Command1_1")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(main.reports.size(), 1);
        QVERIFY(main.reports.first().siteIsNull);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(dlg.isNull());

        dlg = new frmSiteReport;
        dlg->show();
        dlg->close();
        // Spins the event loop until the closed window has been deleted. The count stays at the
        // one report printed above.
        QTRY_VERIFY(dlg.isNull());
        QCOMPARE(main.reports.size(), 1);
    }
};

QTEST_MAIN(TestSiteDialogs)
#include "tst_sitedialogs.moc"
