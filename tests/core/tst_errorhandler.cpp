/*
 * Drives HandleError, the error window and the Trap and ignoreErrors wrappers against a real log
 * file, and checks the returned action, the log bytes, the window contents and the recorded error
 * info. A scripted answer stands ready for message boxes, and a ModalWatcher callback reads the
 * error window while it is open and then closes it. Watchers and expected log records are
 * therefore set up before the call that triggers them. The log, the loaded forms and the message
 * box script are shared between tests, so init resets them before each test function and each data
 * row.
 */
#include "ModalAnswers.h"
#include "TestEnv.h"
#include "core/clsErrorHandler.h"
#include "core/frmErrorMessage.h"
#include "core/modErrorHandler.h"
#include "core/modHarbinvale.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

class TestErrorHandler : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // Dereferences env, so it must not be called before initTestCase has created it.
    QString logPath() const { return env->home() + "/Error.log"; }
    // Yields an empty array when the log cannot be opened, so a missing log counts as zero
    // records.
    QByteArray readLog() const
    {
        QFile f(logPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void resetLog()
    {
        // A row may have left either a folder or a file under this name. Each removal handles one
        // kind and has no effect on the other, so both are needed.
        QDir(logPath()).removeRecursively();
        QFile::remove(logPath());
    }
    static void unloadAll()
    {
        UnloadAllForms(false);
        // Unloaded forms may still be waiting for deleteLater. Delivering those events here
        // destroys them at once, so a form from an earlier row cannot lend its details to the
        // next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        // This title comes back in the expected message box title, window caption and message
        // text, so those expectations change with it.
        SetAppTitle("Harbinvale Zel");
    }
    void init()
    {
        resetLog();
        unloadAll();
        MsgBoxScript::begin();
    }
    void cleanup() { MsgBoxScript::end(); }

    // Each row pairs an error number and its circumstances with the expected action, window icon
    // and fallback message box. Quiet and a failing log change what is shown but not the action:
    // 3031 still gives 3 when quiet, and 32755 gives 0 with or without a log.
    void actionTable_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("quiet");
        QTest::addColumn<bool>("logWritable");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("windowIcon");   // 0: no window
        QTest::addColumn<bool>("logBox");

        for (int n : {13, 70, 94}) {
            // With a working log these numbers pass without a window. When the log fails, the next
            // row expects the critical window and the message box even though quiet is set.
            QTest::addRow("%d logged", n) << n << false << true << 0 << 0 << false;
            QTest::addRow("%d quiet, log fails", n) << n << true << false << 0 << 16 << true;
        }
        QTest::addRow("3024") << 3024 << false << true << 3 << 16 << false;
        QTest::addRow("3031 quiet") << 3031 << true << true << 3 << 0 << false;
        QTest::addRow("32755") << 32755 << false << true << 0 << 0 << false;
        QTest::addRow("32755 log fails") << 32755 << false << false << 0 << 0 << true;
        QTest::addRow("0") << 0 << false << true << 2 << 48 << false;
        QTest::addRow("0 quiet") << 0 << true << true << 2 << 0 << false;
        QTest::addRow("unlisted 3021 log fails") << 3021 << false << false << 2 << 48 << true;
    }
    void actionTable()
    {
        QFETCH(int, number);
        QFETCH(bool, quiet);
        QFETCH(bool, logWritable);
        QFETCH(int, action);
        QFETCH(int, windowIcon);
        QFETCH(bool, logBox);

        // A folder of that name makes opening the log for writing fail, which forces the fallback
        // path.
        if (!logWritable)
            QDir(env->home()).mkdir("Error.log");   // a folder where the log file should be
        if (logBox)
            MsgBoxScript::answer(vbOK);

        // Stays 0 when no window opens, which is what rows with windowIcon 0 compare against.
        int shownIcon = 0;
        bool criticalVisible = false, warningVisible = false;
        ModalWatcher watcher([&](QWidget* w) {
            auto* f = qobject_cast<frmErrorMessage*>(w);
            if (!f) return;
            shownIcon = f->iconImage();
            // isVisible is true only while the window itself is shown, so both icons are sampled
            // before the click that closes it.
            criticalVisible = f->findChild<QLabel*>("ImageIcon_1")->isVisible();
            warningVisible = f->findChild<QLabel*>("ImageIcon_0")->isVisible();
            QTest::mouseClick(f->findChild<QPushButton*>("errorButton_0"), Qt::LeftButton);
        });

        ExpectErrorLogRecord(number);
        const ErrorAction got = HandleError("modTest", "DoThing", ErrObject{number, "Something failed", "TestSource", 0}, 7, quiet);
        QCOMPARE(int(got), action);
        QCOMPARE(shownIcon, windowIcon);
        if (windowIcon == 16) QVERIFY(criticalVisible && !warningVisible);
        if (windowIcon == 48) QVERIFY(warningVisible && !criticalVisible);
        QCOMPARE(MsgBoxScript::count(), logBox ? 1 : 0);
        if (logBox) {
            const auto r = MsgBoxScript::last();
            QCOMPARE(r.buttons, int(vbCritical | vbOKOnly));
            QCOMPARE(r.title, QString("Harbinvale Zel"));
            QVERIFY(r.prompt.startsWith("The following run-time error occurred:\r\nError Number: \t" + QString::number(number)));
        } else {
            // A record ends in \r\r\n, so counting that sequence counts records. init emptied the
            // log, hence exactly one.
            QCOMPARE(readLog().count("\r\r\n"), 1);
        }
        QCOMPARE(gErrorInfo().Number, number);
        QCOMPARE(gErrorInfo().LineNumber, 7);
    }

    void logRecordBytes_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("quote") << 3021 << "Say \"no\" here" << QByteArray("\"3021\",\"Say \"no\" here\",\"Src\",\"modX\",\"SubY\",\"12\",\"0\",\r\r\n");
        // -2147221499 lies 5 above -2147221504, the base of VB object errors, and the log is
        // expected to hold just that offset, "5".
        QTest::newRow("object error") << -2147221499 << "Obj" << QByteArray("\"5\",\"Obj\",\"Src\",\"modX\",\"SubY\",\"12\",\"0\",\r\r\n");
    }
    void logRecordBytes()
    {
        QFETCH(int, number);
        QFETCH(QString, description);
        QFETCH(QByteArray, tail);
        ModalWatcher watcher([](QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>("errorButton_0"), Qt::LeftButton); });
        ExpectErrorLogRecord(number);
        HandleError("modX", "SubY", ErrObject{number, description, "Src", 0}, 12, true);
        const QByteArray log = readLog();
        // The leading date varies from run to run, so only the end of the record is compared byte
        // for byte.
        QVERIFY2(log.endsWith(tail), log.constData());
        // Eight quoted fields (date, number, description, source, module, procedure, line and a
        // final 0) give seven separators. The inner quotes of the first row are written undoubled
        // and do not form another separator.
        QVERIFY(log.startsWith('"'));
        // the date field, then the rest; the details keep the number unchanged
        QCOMPARE(log.count("\",\""), 7);
        // The quiet call leaves the form loaded with its details, so instance(false) has a form to
        // return here.
        QVERIFY(frmErrorMessage::instance(false)->detailsText().contains("Error Number: \t" + QString::number(number)));
    }

    // Two quiet errors add their blocks to the details unseen, then a third, not quiet, opens the
    // window with all three.
    void detailsAccumulate()
    {
        for (int n : {1001, 1002, 1003})
            ExpectErrorLogRecord(n);
        HandleError("modA", "One", ErrObject{1001, "first", "S1", 0}, 1, true);
        HandleError("modB", "Two", ErrObject{1002, "second", "S2", 0}, 2, true);
        QString details;
        QString message;
        ModalWatcher watcher([&](QWidget* w) {
            auto* f = qobject_cast<frmErrorMessage*>(w);
            details = f->detailsText();
            message = f->findChild<QLabel*>("lblMessage")->text();
            QTest::mouseClick(f->findChild<QPushButton*>("errorButton_0"), Qt::LeftButton);
        });
        HandleError("modC", "Three", ErrObject{1003, "third", "S3", 0}, 3);
        QCOMPARE(details.count("The following run-time error occurred:"), 3);
        // Line breaks stand between blocks, not before the first or after the last: three blocks
        // give two breaks.
        QCOMPARE(details.count("\r\nThe following run-time error occurred:"), 2);
        QVERIFY(details.startsWith("The following run-time error occurred:\r\n"));
        QVERIFY(details.contains("Source:     \tS2\r\nModule:     \tmodB\r\nSub/Func: \tTwo\r\nLine Number: \t2\r\nThe following"));
        QVERIFY(details.endsWith("Line Number: \t3"));
        // Unlike the details, the message label is not extended by each error.
        QCOMPARE(message.count("An error has occurred in this application."), 1);
        QCOMPARE(message, QString("An error has occurred in this application.\n\nIf this error persists, exit Harbinvale Zel and restart the program.\nIf it still persists, please contact Technical Support Services."));
        // Quiet errors are logged too, so all three calls leave a record.
        QCOMPARE(readLog().count("\r\r\n"), 3);
        // After OK the window is unloaded: the next report starts a fresh details text.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!frmErrorMessage::instance(false));
    }

    // However the shown window is closed, it is unloaded with its details and the screen gets its
    // pointer back: the next report opens a fresh window whose details hold that report alone.
    void closingUnloadsTheWindow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("OK") << "OK";
        QTest::newRow("Esc") << "Esc";
        QTest::newRow("close box") << "close box";
    }
    void closingUnloadsTheWindow()
    {
        QFETCH(QString, how);
        ExpectErrorLogRecord(2001);
        ExpectErrorLogRecord(2002);
        SetMousePointer(vbHourglass);
        // QPointer turns null when the window is destroyed, which lets the test tell unloading
        // from deletion.
        QPointer<frmErrorMessage> first;
        {
            // The inner scope ends this watcher before the second one is installed for the next
            // window.
            ModalWatcher watcher([&](QWidget* w) {
                first = qobject_cast<frmErrorMessage*>(w);
                if (how == "OK")
                    QTest::mouseClick(w->findChild<QPushButton*>("errorButton_0"), Qt::LeftButton);
                else if (how == "Esc")
                    QTest::keyClick(w, Qt::Key_Escape);
                else
                    w->close();
            });
            HandleError("modA", "One", ErrObject{2001, "first", "S1", 0}, 1);
        }
        // Also proves that a window was shown. The object still exists at this point although it
        // is already unloaded; QTRY_VERIFY below runs the event loop until the deferred deletion
        // happens.
        QVERIFY(first);
        QCOMPARE(MousePointer(), int(vbHourglass));
        QVERIFY(!Forms::isLoaded(first));   // gone before the next report can come
        QTRY_VERIFY(first.isNull());
        QVERIFY(!frmErrorMessage::instance(false));

        QString details;
        {
            ModalWatcher watcher([&](QWidget* w) {
                details = qobject_cast<frmErrorMessage*>(w)->detailsText();
                QTest::mouseClick(w->findChild<QPushButton*>("errorButton_0"), Qt::LeftButton);
            });
            HandleError("modB", "Two", ErrObject{2002, "second", "S2", 0}, 2);
        }
        QCOMPARE(details.count("The following run-time error occurred:"), 1);
        QVERIFY(details.contains("Error Number: \t2002"));
        QVERIFY(!details.contains("2001"));
        SetMousePointer(vbDefault);
    }

    void windowGeometry()
    {
        SetMousePointer(vbHourglass);
        // pointerShown starts at -1, which differs from vbDefault (0), so the check cannot pass
        // unless the watcher ran.
        int label = 0, folded = 0, unfolded = 0, refolded = 0, buttonsTop = 0, detailsTop = 0, pointerShown = -1;
        QString captionOpen, captionClosed, title;
        ModalWatcher watcher([&](QWidget* w) {
            auto* f = qobject_cast<frmErrorMessage*>(w);
            auto* lbl = f->findChild<QLabel*>("lblMessage");
            label = f->labelHeightTwips();
            folded = f->windowHeightTwips();
            buttonsTop = pixelsToTwipsY(f->findChild<QPushButton*>("errorButton_1")->y());
            detailsTop = pixelsToTwipsY(f->findChild<QWidget*>("txtDetails")->y());
            pointerShown = MousePointer();
            title = f->windowTitle();
            auto* details = f->findChild<QPushButton*>("errorButton_1");
            QTest::mouseClick(details, Qt::LeftButton);
            unfolded = f->windowHeightTwips();
            captionOpen = details->text();
            // The heights hold the title bar: unfolded the whole details box shows, folded none of it.
            auto* box = f->findChild<QWidget*>("txtDetails");
            QVERIFY(box->geometry().bottom() < f->height());
            // The second click folds the window again. The details box is not hidden but lies
            // below the bottom edge of the client area.
            QTest::mouseClick(details, Qt::LeftButton);
            refolded = f->windowHeightTwips();
            captionClosed = details->text();
            QVERIFY(box->y() >= f->height());
            QVERIFY(details->geometry().bottom() < f->height());
            // height() leaves out the title bar while windowHeightTwips includes it, so the
            // converted value must be larger.
            QVERIFY(f->height() < twipsToPixelsY(refolded));
            Q_UNUSED(lbl);
            QTest::mouseClick(f->findChild<QPushButton*>("errorButton_0"), Qt::LeftButton);
        });
        ExpectErrorLogRecord(1);
        HandleError("modG", "Geo", ErrObject{1, "x", "", 0}, 1);
        QVERIFY(label >= 195);
        // With a label of 195 twips the window opens at 1630, unfolds to 3590 and folds back to
        // 1635. The folded height after a toggle is thus 5 twips more than the initial one, and
        // both values are checked.
        QCOMPARE(folded, label + 1435);
        QCOMPARE(unfolded, label + 3395);
        QCOMPARE(refolded, label + 1440);
        // The label starts at 225 twips. At a height of 195 its bottom is 420, which puts the
        // buttons at 855 and the details at 1350. The tolerance of 15 twips is one pixel at 96 dpi
        // and absorbs rounding.
        const int labelBottom = 225 + label;
        QVERIFY(qAbs(buttonsTop - (labelBottom + 435)) <= 15);
        QVERIFY(qAbs(detailsTop - (labelBottom + 930)) <= 15);
        QCOMPARE(captionOpen, QString("< &Details"));
        QCOMPARE(captionClosed, QString("&Details >"));
        QCOMPARE(title, QString("Harbinvale Zel error"));
        QCOMPARE(pointerShown, int(vbDefault));
        QCOMPARE(MousePointer(), int(vbHourglass));   // given back on unload
        SetMousePointer(vbDefault);
    }

    // Index 1 is the critical icon, ImageIcon_1. The other codes tried, including 0 and the
    // unlisted 7, fall back to ImageIcon_0.
    void iconIndex()
    {
        QCOMPARE(frmErrorMessage::GetIconIndex(16), 1);
        for (int code : {48, 64, 32, 0, 7})
            QCOMPARE(frmErrorMessage::GetIconIndex(code), 0);
    }

    void trapObeysActions()
    {
        // resume-next skips the failed statement and runs the next one
        {
            ExpectErrorLogRecord(13);
            Trap t("modT", "Resume");
            QStringList ran;
            t.step(1, [&] { throw RuntimeError(13, "Type mismatch"); });
            t.step(2, [&] { ran << "2"; });
            QCOMPARE(ran, QStringList{"2"});
            QVERIFY(!t.left());
            // The first argument of step becomes the recorded line number, and the successful step
            // 2 does not overwrite it.
            QCOMPARE(gErrorInfo().LineNumber, 1);
        }
        // ok tells a failure the handler resumed from, for procedures that stop after any failure
        {
            ExpectErrorLogRecord(13);
            Trap t("modT", "Stop");
            // ok returns false for the failure although the trap has not left, so a caller can
            // stop where step would carry on.
            QVERIFY(!t.ok(1, [] { throw RuntimeError(13, "Type mismatch"); }));
            QVERIFY(!t.left());
            QVERIFY(t.ok(2, [] {}));
        }
        // leave skips every later statement
        {
            ModalWatcher watcher([](QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>("errorButton_0"), Qt::LeftButton); });
            ExpectErrorLogRecord(3021);
            Trap t("modT", "Leave", true);
            QStringList ran;
            t.step(4, [&] { throw RuntimeError(3021, "No current record."); });
            // Compare the first block: there the step after the failure ran, here it is skipped
            // because the trap has left.
            t.step(5, [&] { ran << "5"; });
            QVERIFY(ran.isEmpty());
            QVERIFY(t.left());
            QCOMPARE(int(t.lastAction()), int(ErrorActionLeave));
        }
        // ignoreErrors goes on either way
        ExpectIgnoredException(5);
        // The result tells whether the body finished without an error; the exception does not
        // reach the caller.
        QVERIFY(!ignoreErrors([] { throw RuntimeError(5, "x"); }));
        QVERIFY(ignoreErrors([] {}));
    }
};

// The class is declared in a .cpp file, so its moc code has to be included at the end.
QTEST_MAIN(TestErrorHandler)
#include "tst_errorhandler.moc"
