/*
 * Checks the mapping of sort codes to field names, the list of status names, a spelling check that
 * changes nothing, and a help topic opened after the other windows are unloaded. The helpers take
 * their input from globals and the shared frmResources host as well as from arguments, so the
 * tests set those first. One TestEnv, built before the first test, serves them all and supplies
 * the home folder.
 */
#include "TestEnv.h"
#include "core/frmResources.h"
#include "core/globals.h"
#include "core/modCommonFunctions.h"
#include "core/modReferenceData.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/dialogs/HelpWindow.h"
#include "platform/ui/MsgBox.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTextBrowser>

class TestReference : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

private slots:
    void initTestCase() { env = std::make_unique<TestEnv>(); }

    void sortField_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("field");
        const char* fields[] = {"EmailQueue", "TestQueue", "Title", "Description", "HomePage", "LinkPage",
                                "ImageFile", "FullName", "Email", "Offers", "Status", "Results"};
        // Codes 0 to 11 are the positions in the array above; the later rows cover the gaps and
        // both ends.
        for (int i = 0; i < 12; ++i)
            QTest::addRow("%d", i) << i << fields[i];
        QTest::newRow("12") << 12 << "";
        QTest::newRow("13") << 13 << "";
        QTest::newRow("14") << 14 << "ID";
        QTest::newRow("19") << 19 << "";
        QTest::newRow("20") << 20 << "Category";
        QTest::newRow("21") << 21 << "";
        QTest::newRow("-1") << -1 << "";
    }
    void sortField()
    {
        QFETCH(int, code);
        QFETCH(QString, field);
        // GetSortField() takes no argument and reads this global, so it must be set first.
        gSortColumn = qint16(code);
        QCOMPARE(GetSortField(), field);
    }

    void statusNames()
    {
        LoadStatusNames();
        QCOMPARE(gStatusNames, (QStringList{"Offer", "In-Process", "Active", "Broken", "Inactive", "Declined"}));
    }

    void spellingWithoutChange()
    {
        QLineEdit edit("The link exchange works");
        edit.setCursorPosition(10);
        // Selects "link" and moves the cursor. The check must still end with the cursor at 0 and
        // nothing selected.
        edit.setSelection(4, 4);
        QVERIFY(!CheckSpelling(&edit));
        QCOMPARE(edit.text(), QString("The link exchange works"));
        QCOMPARE(edit.cursorPosition(), 0);
        QVERIFY(!edit.hasSelectedText());
    }

    void helpAfterUnloadingOtherWindows()
    {
        QDir(env->home()).mkpath("help");
        QFile topic(env->home() + "/help/110.html");
        QVERIFY(topic.open(QIODevice::WriteOnly));
        topic.write("<html><body><h1>Program Options</h1></body></html>");
        topic.close();
        // Only the help file's path is set; the file itself is never created. The topic comes from
        // 110.html in the help folder next to it.
        frmResources::shared()->Dialogs->setHelpFile(env->home() + "/Harbdat.hlp");
        UnloadOtherForms();
        // No event loop runs here, so deletions put off by the unloading are carried out by hand
        // before help opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ShowHelpContext(110);
        HelpWindow* help = HelpWindow::existing();
        QVERIFY(help);
        QVERIFY(help->findChild<QTextBrowser*>("helpBrowser")->toPlainText().contains("Program Options"));
        help->close();
    }
};

QTEST_MAIN(TestReference)
#include "tst_reference.moc"
