/*
 * Drives the options window through its controls and checks the three places where its work lands:
 * the global settings variables, the INI settings store and the table tblMailType. Every test
 * starts from newly installed databases and an empty store, so a key found there afterwards was
 * written during that test. Message boxes are answered from a script: the answer is queued before
 * the click or close that raises the box, and the count, prompt and buttons are read back
 * afterwards. open() has to come first in a test, because the other window helpers all work on the
 * one window it leaves in w.
 */
#include "ModalAnswers.h"
#include "TestEnv.h"
#include "core/clsDAO.h"
#include "core/frmOptions.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "core/modHarbinvale.h"
#include "core/modReferenceData.h"
#include "platform/jet/Database.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"
#include "platform/ui/UiHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {
// An empty list is how the tests prove that nothing was saved. Keys come back with their group in
// front, as in "General/ShowTips".
QStringList settingsKeys()
{
    QSettings s(QSettings::IniFormat, QSettings::UserScope, "Harbinvale", "Harbinvale");
    return s.allKeys();
}

// ID order: (MessageType, Offer) of the eight rows.
QList<QPair<QString, bool>> mailTypes()
{
    QList<QPair<QString, bool>> out;
    // The sort ties list positions to rows: rows[2] has to be the row edited through
    // txtMessageType_3. Without it the fixed positions and the before-and-after comparisons would
    // depend on the order the engine happens to return.
    RecordsetPtr rs = gDB->OpenRecordset("SELECT MessageType, Offer FROM tblMailType ORDER BY ID");
    while (!rs->Eof()) {
        out.append({rs->Value("MessageType").toString(), rs->Value("Offer").toBool()});
        rs->MoveNext();
    }
    return out;
}
}

// init() and cleanup() run around each test function and again for each data row, so neither the
// window nor edited tables carry over from one row to the next. Only env lives for the whole run.
class TestOptions : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // The window may be deleted by the event loop after it unloads. The guarded pointer turns null
    // then, which waitGone(), stays() and cleanup() rely on.
    QPointer<frmOptions> w;

    // Globals that the window is to show must be assigned before this call, as the sound and
    // number tests do.
    frmOptions* open()
    {
        w = new frmOptions;
        w->show();
        return w;
    }
    // A missing control ends the whole run through qFatal, because a null pointer handed back
    // would crash the caller anyway.
    template <typename T>
    T* child(const char* name)
    {
        T* c = w->findChild<T*>(name);
        if (!c)
            qFatal("no control %s", name);
        return c;
    }
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    // Waits for the window to unload.
    bool waitGone()
    {
        // Null is tested first, so isLoaded() is asked only about a window that still exists.
        // After five seconds the wait gives up and returns false, which is why callers wrap it in
        // QVERIFY.
        return QTest::qWaitFor([this] { return w.isNull() || !Forms::isLoaded(w); }, 5000);
    }
    // Whether the window is still up. A refused close is refused at once, while an accepted one
    // hides the window at once and a button's unload takes it off the loaded list at once.
    bool stays() { return w && w->isVisible() && Forms::isLoaded(w); }

private slots:
    // The shared connection is closed before the engine's own statics go away.
    void cleanupTestCase() { CloseSharedDatabase(); }

    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        // A failure here makes Qt Test skip all the test functions, since none can run without the
        // databases.
        QVERIFY(env->installShippedDatabases());
    }

    void init()
    {
        // The previous test leaves gDB open on Harbdat.mdb, so the connection is closed before the
        // files are installed anew.
        CloseSharedDatabase();
        QVERIFY(env->installShippedDatabases());
        // Cleared before loading, so that the globals are not filled from keys the previous test
        // stored.
        env->clearSettings();
        LoadProgramSettings();
        clsDAO dao;
        gDB = dao.OpenDB(gDataPath + "Harbdat.mdb");
        QVERIFY(gDB);
        LoadMessageTypes();
        // Cleared a second time so that a key written during the setup above cannot upset the
        // tests that expect an empty store.
        env->clearSettings();
        MsgBoxScript::begin();
    }

    void cleanup()
    {
        MsgBoxScript::end();
        // Tests of a refusal, and tests that fail midway, leave the window up. If it has already
        // gone, w is null and nothing is deleted.
        if (w)
            delete w;
    }

    void okWithoutEditsStoresNothing()
    {
        const auto before = mailTypes();
        open();
        // Index 2 is Apply, which stays disabled until there is an edit; index 0 is OK and index 1
        // is Cancel.
        QVERIFY(!child<QPushButton>("buttonOptions_2")->isEnabled());
        QVERIFY(!w->changed());
        click("buttonOptions_0");
        QVERIFY(waitGone());
        QCOMPARE(MsgBoxScript::count(), 0);
        QVERIFY(settingsKeys().isEmpty());
        QCOMPARE(mailTypes(), before);
    }

    void offerRuleRefuses_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("OK") << "buttonOptions_0";
        QTest::newRow("Apply") << "buttonOptions_2";
    }
    void offerRuleRefuses()
    {
        QFETCH(QString, button);
        const auto before = mailTypes();
        open();
        // All eight boxes are cleared, because a single one left checked would satisfy the rule.
        for (int i = 1; i <= 8; ++i)
            child<QCheckBox>(qPrintable(QString("chkboxOffer_%1").arg(i)))->setChecked(false);
        // A valid edit made alongside the invalid one. It must not be stored either, which shows
        // that the rule is checked before anything is written.
        child<QLineEdit>("txtFullName")->setText("Somebody Else");
        QVERIFY(child<QPushButton>("buttonOptions_2")->isEnabled());
        MsgBoxScript::answer(vbOK);
        click(qPrintable(button));
        QCOMPARE(MsgBoxScript::count(), 1);
        const auto r = MsgBoxScript::last();
        QCOMPARE(r.prompt, QString("You must have at least one message type that is an Offer.\r\n\r\n"
                                   "Select the Message Types tab and check the appropriate type\r\n"
                                   "that will be used as the initial offer of reciprocal linking."));
        QCOMPARE(r.buttons, int(vbExclamation));
        QVERIFY(stays());
        QVERIFY(w->changed());
        // The refusal leaves the save early, and the normal mouse pointer has to be back even on
        // that path.
        QCOMPARE(MousePointer(), int(vbDefault));
        QVERIFY(settingsKeys().isEmpty());
        QVERIFY(gDefaultWebMaster != "Somebody Else");
        QCOMPARE(mailTypes(), before);
    }

    void titlesSavedAsTypedOrUserDefined()
    {
        open();
        // Three cases of one rule: a title that is blank or empty becomes "User Defined", while
        // one with text is kept as typed, trailing blanks included.
        child<QLineEdit>("txtMessageType_3")->setText("   ");
        child<QLineEdit>("txtMessageType_4")->setText("Reply  ");
        child<QLineEdit>("txtMessageType_5")->setText("");
        child<QCheckBox>("chkboxOffer_4")->setChecked(true);
        click("buttonOptions_2");
        QCOMPARE(MsgBoxScript::count(), 0);
        QVERIFY(stays());
        QVERIFY(!child<QPushButton>("buttonOptions_2")->isEnabled());
        const auto rows = mailTypes();
        QCOMPARE(rows.size(), 8);
        QCOMPARE(rows[2].first, QString("User Defined"));
        QCOMPARE(rows[3], qMakePair(QString("Reply  "), true));
        QCOMPARE(rows[4].first, QString("User Defined"));
        // The in-memory lists count from 0, so index 3 is the type edited as txtMessageType_4.
        // Apply has to refresh them along with the table.
        QCOMPARE(gMessageTypeNames.value(3), QString("Reply  "));
        QVERIFY(gMessageTypeIsOffer.value(3));
        // The settings store was written in full.
        QVERIFY(settingsKeys().contains("General/ShowTips"));
        // Cancel afterwards keeps what Apply stored.
        click("buttonOptions_1");
        QVERIFY(waitGone());
        QCOMPARE(mailTypes()[3].first, QString("Reply  "));
    }

    void closeQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("saved");
        QTest::newRow("Yes") << int(vbYes) << true << true;
        QTest::newRow("No") << int(vbNo) << true << false;
        QTest::newRow("Cancel") << int(vbCancel) << false << false;
    }
    void closeQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(bool, saved);
        // Set before the window opens, so that "Old Name" afterwards means the edit was dropped.
        gDefaultWebMaster = "Old Name";
        open();
        child<QLineEdit>("txtFullName")->setText("New Name");
        MsgBoxScript::answer(answer);
        w->close();
        QCOMPARE(MsgBoxScript::count(), 1);
        QCOMPARE(MsgBoxScript::last().prompt, QString("You have made changes without saving.  Do you wish to save them now?"));
        QCOMPARE(MsgBoxScript::last().buttons, int(vbYesNoCancel | vbQuestion));
        // Each side of the choice yields the value of closed when all is well. For Yes and No,
        // waitGone() must be true; for Cancel, stays() must be true, so its negation equals false.
        QCOMPARE(closed ? waitGone() : !stays(), closed);
        QCOMPARE(gDefaultWebMaster, saved ? QString("New Name") : QString("Old Name"));
        QCOMPARE(settingsKeys().contains("General/DefaultWebMaster"), saved);
        if (!closed)
            QCOMPARE(child<QLineEdit>("txtFullName")->text(), QString("New Name"));
    }

    void escapeAsksToo()
    {
        open();
        child<QLineEdit>("txtHostName")->setText("mail.example.test");
        MsgBoxScript::answer(vbNo);
        QTest::keyClick(w, Qt::Key_Escape);
        QCOMPARE(MsgBoxScript::count(), 1);
        QVERIFY(waitGone());
    }

    void cancelledBrowseChangesNothing()
    {
        gPlaySoundComplete = "Yes";
        gSoundComplete = "/sounds/stored.wav";
        open();
        // Without this flag a dialog that never appeared would pass unnoticed, since the checks on
        // it would simply not run.
        bool seen = false;
        // The click on the browse button does not return until the dialog closes, so the handler
        // is queued beforehand and runs inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            seen = dlg != nullptr;
            if (dlg) {
                QCOMPARE(dlg->windowTitle(), QString("Open Sound File"));
                dlg->reject();
            }
        });
        click("buttonOptions_4");
        QVERIFY(seen);
        QCOMPARE(child<QLineEdit>("AudioFile_0")->text(), QString("/sounds/stored.wav"));
        QVERIFY(!w->changed());
        click("buttonOptions_0");
        QVERIFY(waitGone());
        QCOMPARE(MsgBoxScript::count(), 0);
    }

    void soundBoxAndTestButton()
    {
        gPlaySoundComplete = "Yes";
        gSoundComplete = "/no/such/sound.wav";
        open();
        auto* box = child<QCheckBox>("ProgramOpt_2");
        auto* path = child<QLineEdit>("AudioFile_0");
        QCOMPARE(path->text(), QString("/no/such/sound.wav"));

        MsgBoxScript::answer(vbOK);
        click("buttonOptions_5");
        QCOMPARE(MsgBoxScript::last().prompt, QString("The following Sound File could not be found:\r\n/no/such/sound.wav.\r\n\r\n"
                                                      "Please update with a correct path and filename."));
        QCOMPARE(MsgBoxScript::last().title, QString("Sound File Not Found"));

        // Clearing the box empties and disables the path, yet the test button still responds, now
        // with the message for an empty path.
        box->setChecked(false);
        QCOMPARE(path->text(), QString());
        QVERIFY(!path->isEnabled());
        MsgBoxScript::answer(vbOK);
        click("buttonOptions_5");
        QCOMPARE(MsgBoxScript::last().prompt, QString("You must select a sound to play."));
        QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation));

        // Text put in while the box is off must not survive: checking the box again brings back
        // the path from the setting.
        path->setText("/browsed/meanwhile.wav");
        box->setChecked(true);
        QCOMPARE(path->text(), QString("/no/such/sound.wav"));
        box->setChecked(false);
        click("buttonOptions_0");
        QVERIFY(waitGone());
        QCOMPARE(gPlaySoundComplete, QString("No"));
        QCOMPARE(gSoundComplete, QString());
    }

    // A number box holding what its setting cannot take is refused with a message naming it and
    // its range: nothing is stored and the box is shown with the focus. An empty box keeps the
    // setting it stands for (the HTTP port, kept as text, is stored empty).
    void numberBoxes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");   // the setting afterwards; empty when refused
        QTest::addColumn<bool>("logged");      // the empty box's failed conversion is only logged
        QTest::newRow("days too large") << "txtNumDays" << "100" << "10" << false;   // the box takes two digits
        // "-1" and "7." both fit into two characters, so they reach the check whole and are
        // refused for their value, not cut like "100".
        QTest::newRow("days negative") << "txtNumDays" << "-1" << "" << false;
        QTest::newRow("days not a number") << "txtNumDays" << "7." << "" << false;
        QTest::newRow("days empty") << "txtNumDays" << "" << "9" << true;
        QTest::newRow("days zero") << "txtNumDays" << "0" << "0" << false;
        for (const char* b : {"txtMailPort", "txtHTTPPort"}) {
            const QString name = QString::fromLatin1(b);
            QTest::addRow("%s too large", b) << name << "33025" << "" << false;
            // 32768 is one past the largest signed 16-bit number, and 32767 below is the last one
            // accepted. Zero is refused for ports although it is valid for days.
            QTest::addRow("%s just too large", b) << name << "32768" << "" << false;
            QTest::addRow("%s negative", b) << name << "-25" << "" << false;
            QTest::addRow("%s zero", b) << name << "0" << "" << false;
            QTest::addRow("%s not a number", b) << name << "2.5" << "" << false;
            QTest::addRow("%s with a blank", b) << name << " 25" << "" << false;
            QTest::addRow("%s largest", b) << name << "32767" << "32767" << false;
        }
        // 2525 is the value numberBoxes() sets before opening, so finding it again means the
        // setting was kept. The HTTP port is text, so its empty box has no conversion to fail and
        // nothing is logged.
        QTest::newRow("txtMailPort empty") << "txtMailPort" << "" << "2525" << true;
        QTest::newRow("txtHTTPPort empty") << "txtHTTPPort" << "" << "" << false;
    }
    void numberBoxes()
    {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QFETCH(bool, logged);
        gDaysToReminder = 9;
        gDefaultMailPort = 2525;
        gDefaultHTTPPort = "8080";
        gDefaultWebMaster = "Old Name";
        // Reads the global behind the box under test as text, so one comparison serves all three
        // settings.
        const auto setting = [&] {
            if (box == "txtNumDays")
                return QString::number(gDaysToReminder);
            return box == "txtMailPort" ? QString::number(gDefaultMailPort) : gDefaultHTTPPort;
        };
        const QString before = setting();
        open();
        auto* edit = child<QLineEdit>(qPrintable(box));
        // Tells whether a save is all or nothing: this name is stored when the number is accepted
        // and dropped when it is refused.
        child<QLineEdit>("txtFullName")->setText("New Name");
        edit->setText(text);
        auto* tabs = child<QTabWidget>("SSTab1");
        // Where the box under test sits on another page, a refusal has to bring that page forward
        // for the isAncestorOf() check below to hold.
        tabs->setCurrentIndex(2);
        // An empty stored value alone is not enough to mean refusal. "-25" with nothing stored is
        // refused, but the empty HTTP port, also with nothing stored, is accepted, so the typed
        // text decides.
        const bool refused = stored.isEmpty() && !text.isEmpty();
        if (logged)
            ExpectErrorLogRecord(13);
        MsgBoxScript::answer(vbOK);
        // A modal window that turns up unexpectedly is closed from the event loop and noted in
        // seen, so it fails the comparison below instead of blocking the click.
        ModalWatcher errorWindow([](QWidget* m) { QTimer::singleShot(0, m, [m] { m->close(); }); });
        click("buttonOptions_0");
        QCOMPARE(errorWindow.seen, QStringList());
        if (!refused) {
            QCOMPARE(MsgBoxScript::count(), 0);
            QVERIFY(waitGone());
            QCOMPARE(setting(), stored);
            QCOMPARE(gDefaultWebMaster, QString("New Name"));
            return;
        }
        QCOMPARE(MsgBoxScript::count(), 1);
        const QString which = box == "txtNumDays" ? "days" : box == "txtMailPort" ? "SMTP" : "HTTP";
        QCOMPARE(MsgBoxScript::last().prompt,
                 which == "days" ? QString("The number of days between backup prompts must be a whole number from 0 to 99.")
                                 : "The " + which + " Port must be a whole number from 1 to 32767.");
        QCOMPARE(MsgBoxScript::last().buttons, int(vbExclamation));
        QVERIFY(stays());
        QVERIFY(w->changed());
        QCOMPARE(MousePointer(), int(vbDefault));
        // Nothing is stored, and the box is in sight with the focus.
        QCOMPARE(setting(), before);
        QCOMPARE(gDefaultWebMaster, QString("Old Name"));
        QVERIFY(settingsKeys().isEmpty());
        QVERIFY(tabs->currentWidget()->isAncestorOf(edit));
        QVERIFY(edit->isEnabled());
        // focusWidget() names the child holding the window's focus even while the window is not
        // the active one, so the check does not depend on the desktop.
        QCOMPARE(w->focusWidget(), edit);
    }

    void emptyReminderDaysKeepsInterval()
    {
        // Announced before the click, because the failed conversion is logged during the save.
        ExpectErrorLogRecord(13);
        gDaysToReminder = 9;
        open();
        child<QLineEdit>("txtNumDays")->setText("");
        click("buttonOptions_0");
        // The conversion failure is only logged; the save goes on and the window closes.
        QVERIFY(waitGone());
        QCOMPARE(gDaysToReminder, qint16(9));
        // The key is written although the number was kept, which shows that the save did not stop
        // at the failed conversion.
        QVERIFY(settingsKeys().contains("General/DaysToReminder"));
    }
};

QTEST_MAIN(TestOptions)
#include "tst_options.moc"
