// The template store on the shipped database: list fills, lookups by identifier and by name,
// saving and deleting.
#include "MailFixture.h"
#include "ModalAnswers.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "mail/clsMailTemplate.h"
#include "platform/jet/Jet.h"
#include "platform/ui/MsgBox.h"

#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using MailFixture::addTemplate;
using MailFixture::value;

// Each test function runs between init(), which opens the database through the fixture and
// installs the error-window watcher, and cleanup(), which drops both helpers. In between, a test
// builds its own clsMailTemplate, picks a set of rows with a query or list fill, and then checks
// two separate things: where the recordset stands and what the store's properties hold. Errors are
// judged by errorsSeen, which the watcher fills while the store is working.
class TestMailTemplate : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    std::unique_ptr<ModalWatcher> errorWindows;
    QStringList errorsSeen;

    // The store's error windows are modal, so a test would hang on one unless something answers
    // it. The watcher notes the window's objectName and clicks its first button; a window without
    // that button is noted but left open. The list is emptied first so that counts such as size()
    // == 1 belong to the current test alone.
    void watchErrorWindows()
    {
        errorsSeen.clear();
        errorWindows = std::make_unique<ModalWatcher>([this](QWidget* w) {
            errorsSeen << w->objectName();
            if (auto* ok = w->findChild<QPushButton*>("errorButton_0")) ok->click();
        });
    }
    // Reads the name from the recordset's current row, not from the Template property. The two may
    // differ, because moving the record pointer does not by itself load the properties.
    static QString current(clsMailTemplate& store) { return store.rsData->Value("Template").toString(); }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        SetAppTitle("Harbinvale Zel");
    }
    void init()
    {
        MailFixture::openDatabase(*env);
        watchErrorWindows();
    }
    void cleanup()
    {
        errorWindows.reset();
        MsgBoxScript::end();
    }
    void cleanupTestCase() { CloseSharedDatabase(); }

    void listFillsAppendWithIdentifiers()
    {
        const int a = addTemplate(3, "Alpha note", "s", "b");
        const int b = addTemplate(3, "Beta note", "s", "b");
        addTemplate(5, "Other type", "s", "b");
        clsMailTemplate store;
        QComboBox combo;
        combo.addItem("");
        QVERIFY(store.LoadMessageNamesCB(&combo, 3));
        // A fill reads to the end of the set, so the second one has to start over by itself. It
        // also appends instead of clearing, which leaves the blank entry at 0, the first fill at 1
        // to 3 and the second at 4 to 6; index 5 is therefore Beta note again. DEFAULT is already
        // in the database, yet it follows the two added rows, so the order is by name.
        QVERIFY(store.rsData->Eof());
        QVERIFY(store.LoadMessageNamesCB(&combo, 3));
        QStringList names;
        for (int i = 0; i < combo.count(); ++i) names << combo.itemText(i);
        QCOMPARE(names, (QStringList{"", "Alpha note", "Beta note", "DEFAULT", "Alpha note", "Beta note", "DEFAULT"}));
        QCOMPARE(combo.itemData(1).toInt(), a);
        QCOMPARE(combo.itemData(5).toInt(), b);

        QListWidget list;
        QVERIFY(store.LoadMessageNamesLB(&list, 9));   // a type without templates
        QCOMPARE(list.count(), 0);
        QCOMPARE(store.rsData->RecordCount(), 0L);
        QVERIFY(store.LoadMessageNamesLB(&list, 5));
        QCOMPARE(list.count(), 2);
        QCOMPARE(list.item(1)->text(), QString("Other type"));
        QVERIFY(errorsSeen.isEmpty());
    }

    void lookupsSeeOnlyTheTypeLastChosen()
    {
        const int five = addTemplate(5, "Missing link", "Where is <<MySiteTitle>>?", "body", "/tmp/a.pdf");
        clsMailTemplate store;
        QComboBox combo;
        QVERIFY(store.LoadMessageNamesCB(&combo, 3));
        // The row exists, but the fill has just narrowed the set to type 3 and the lookup searches
        // only that set. A query for -1 lifts the limit, and the same identifier is then found.
        QVERIFY(!store.GetMessage(five));
        QVERIFY(store.BuildNewQuery(-1));
        QVERIFY(store.GetMessage(five));
        QCOMPARE(store.MessageID, five);
        QCOMPARE(store.TemplateType, qint16(5));
        QCOMPARE(store.Template, QString("Missing link"));
        QCOMPARE(store.Subject, QString("Where is <<MySiteTitle>>?"));
        QCOMPARE(store.AttachedFile, QString("/tmp/a.pdf"));
        QCOMPARE(store.LastModified, QVariant(QString()));   // the row holds no date
        QCOMPARE(store.EditMode, QString());
        QVERIFY(!store.Dirty);

        // Narrows the set again, so that the next success is owed to BuildNewQuery(0) and not to
        // the earlier query for -1. The identifier is given as text this time, which must work as
        // well as a number.
        QVERIFY(store.LoadMessageNamesCB(&combo, 3));
        QVERIFY(store.BuildNewQuery(0));
        QVERIFY(store.GetMessage(QString::number(five)));

        // Zero, empty text and an invalid variant all count as no identifier: the lookup fails
        // without an error window and keeps the template loaded before.
        for (const QVariant& none : {QVariant(0), QVariant(QString()), QVariant()}) {
            QVERIFY(!store.GetMessage(none));
            QCOMPARE(store.MessageID, five);
            QCOMPARE(store.Template, QString("Missing link"));
        }
        QVERIFY(errorsSeen.isEmpty());

        // Dirty is set beforehand to show that NewRecord() resets it. The texts and the date are
        // emptied, while MessageID and TemplateType stay at their old values, so a caller adding
        // another type must set it afterwards.
        store.Dirty = true;
        store.NewRecord();
        QCOMPARE(store.MessageID, five);
        QCOMPARE(store.TemplateType, qint16(5));
        QVERIFY(store.Template.isEmpty() && store.Subject.isEmpty() && store.Body.isEmpty() && store.AttachedFile.isEmpty());
        QVERIFY(store.LastModified.isNull());
        QCOMPARE(store.EditMode, QString("New"));
        QVERIFY(!store.Dirty);
    }

    void findByNameIsPlainAndCaseBlind()
    {
        const int quoted = addTemplate(2, "Say \"hi\" now", "s", "b");
        // This row makes the check on the odd name below meaningful. If the quote inside that name
        // ended the literal, the search would read as a name equal to "Say " or any name that is
        // not empty, and would find a row. Taken as plain text it matches nothing.
        addTemplate(2, "Say ", "s", "b");
        clsMailTemplate store;
        QVERIFY(store.BuildNewQuery(2));
        QVERIFY(store.FindMessage("Say \"hi\" now"));
        QCOMPARE(store.rsData->Value("MessageID").toInt(), quoted);
        QVERIFY(!store.FindMessage("Say \" Or Template <> \""));

        QVERIFY(store.FindMessage("default"));
        QCOMPARE(current(store), QString("DEFAULT"));
        // With true as second argument the search only answers whether the name exists, and the
        // record pointer stays on DEFAULT. With false, or with the argument left out, it moves to
        // the row found.
        QVERIFY(store.FindMessage("Say \"hi\" now", true));
        QCOMPARE(current(store), QString("DEFAULT"));
        QVERIFY(store.FindMessage("Say \"hi\" now", false));
        QCOMPARE(current(store), QString("Say \"hi\" now"));

        QListWidget list;
        QVERIFY(store.LoadMessageNamesLB(&list, 9));
        QVERIFY(!store.FindMessage("DEFAULT"));
        QVERIFY(errorsSeen.isEmpty());
    }

    void saveAddsOrRewrites()
    {
        clsMailTemplate store;
        QVERIFY(store.BuildNewQuery(4));
        store.NewRecord();
        store.TemplateType = 4;
        // Both texts are longer than what the table keeps: 60 characters are stored as 50 and 80
        // as 75. The cut applies to the row only, so the Template property still has all 60 after
        // the save.
        store.Template = QString(60, 'N');
        store.Subject = QString(80, 'S');
        store.Body = "Body with <<RecipWebmaster>>";
        store.Dirty = true;
        QVERIFY(store.Update());
        const int id = value("SELECT Max(MessageID) FROM tblMailMessages").toInt();
        QCOMPARE(store.MessageID, id);
        QCOMPARE(store.EditMode, QString());
        QVERIFY(!store.Dirty);
        QCOMPARE(store.Template, QString(60, 'N'));
        QCOMPARE(value("SELECT Template FROM tblMailMessages WHERE MessageID=" + QString::number(id)).toString(),
                 QString(50, 'N'));
        QCOMPARE(value("SELECT Subject FROM tblMailMessages WHERE MessageID=" + QString::number(id)).toString(),
                 QString(75, 'S'));
        QVERIFY(value("SELECT LastModified FROM tblMailMessages WHERE MessageID=" + QString::number(id)).isValid());

        // "new" in small letters is not a mode that adds: the current row is rewritten.
        const QVariant rows = value("SELECT Count(*) FROM tblMailMessages");
        // The first save left the recordset on the row it added, and this one depends on that: the
        // row count stays the same and the new body lands under the same identifier. Dirty is not
        // set again here, and the row is written all the same.
        store.EditMode = "new";
        store.Body = "Rewritten";
        QVERIFY(store.Update());
        QCOMPARE(value("SELECT Count(*) FROM tblMailMessages"), rows);
        QCOMPARE(value("SELECT Body FROM tblMailMessages WHERE MessageID=" + QString::number(id)).toString(),
                 QString("Rewritten"));
        QCOMPARE(store.MessageID, id);
    }

    void saveWithoutCurrentRowWritesNothing()
    {
        ExpectErrorLogRecord(3021);
        clsMailTemplate store;
        QListWidget list;
        QVERIFY(store.LoadMessageNamesLB(&list, 1));   // leaves the set past its end
        store.EditMode = "Replace";
        store.MessageID = 4711;
        store.Dirty = true;
        const QVariant rows = value("SELECT Count(*) FROM tblMailMessages");
        // Replace needs a current row and there is none after the fill. The failed save must leave
        // the identifier, mode and Dirty as they were, so the caller still has the pending edit.
        QVERIFY(!store.Update());
        QCOMPARE(errorsSeen.size(), 1);
        QCOMPARE(value("SELECT Count(*) FROM tblMailMessages"), rows);
        QCOMPARE(store.MessageID, 4711);
        QCOMPARE(store.EditMode, QString("Replace"));
        QVERIFY(store.Dirty);
    }

    void deleteMovesToNeighbour()
    {
        ExpectErrorLogRecord(3167);
        const int a = addTemplate(6, "A first", "s", "b");
        addTemplate(6, "B second", "s", "b");
        clsMailTemplate store;
        QVERIFY(store.BuildNewQuery(6));
        // The set runs A first, B second, DEFAULT. Deleting A first moves on to the next row;
        // deleting DEFAULT, the last, has no next row and steps back to B second.
        QVERIFY(store.GetMessage(a));
        QVERIFY(store.Delete());
        QCOMPARE(current(store), QString("B second"));
        QVERIFY(store.FindMessage("DEFAULT"));
        QVERIFY(store.Delete());
        QCOMPARE(current(store), QString("B second"));
        QCOMPARE(store.Template, QString("A first"));   // the properties are the caller's to replace

        // Emptying the set is the case in which Delete() clears the properties itself. A further
        // call finds nothing to delete, returns false and shows exactly one error window.
        QVERIFY(store.Delete());   // the only row left
        QCOMPARE(store.rsData->RecordCount(), 0L);
        QVERIFY(store.Template.isEmpty());
        QVERIFY(store.LastModified.isNull());
        QVERIFY(errorsSeen.isEmpty());
        QVERIFY(!store.Delete());
        QCOMPARE(errorsSeen.size(), 1);
    }
};

// Generates main() for this class. The moc output has to be included below because the Q_OBJECT
// class is declared in a .cpp file and not in a header.
QTEST_MAIN(TestMailTemplate)
#include "tst_mailtemplate.moc"
