// The link grid's rows over a real link view, without the grid: model contract, batch reading,
// the picture rules and the removal of deleted rows.
#include "Seed.h"
#include "TestEnv.h"
#include "mainwindow/LinkGridModel.h"

#include "ModalAnswers.h"
#include "core/frmErrorMessage.h"
#include "core/globals.h"

#include <QAbstractItemModelTester>
#include <QPushButton>
#include <QHeaderView>
#include <QIcon>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>

class TestLinkGridModel : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    DatabasePtr db;

    RecordsetPtr view(const QString& site = "Big")
    {
        QueryDefPtr q = db->QueryDefs("qryLinkList");
        q->setParameter("Site", site);
        q->setParameter("StatusLow", -1);
        q->setParameter("StatusHigh", 99);
        RecordsetPtr rs = q->OpenRecordset(dbOpenDynaset);
        rs->MoveLast();
        rs->MoveFirst();
        return rs;
    }

private slots:
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        QVERIFY(env->installShippedDatabases());
        db = OpenDatabase(env->dataDir() + "/Harbdat.mdb");
        Seed::site(db, "Big");
        for (int i = 0; i < 1000; ++i)
            Seed::link(db, "Big", {QString("Link %1").arg(i, 4, 10, QChar('0')), i % 6, i % 300, i % 3 == 0 ? "Null" : "1",
                                   i % 2 == 0, i % 7 == 0 ? "\"x\"" : "\"\""});
    }
    void cleanupTestCase()
    {
        db->Close();
    }

    void contractAndBatchReading()
    {
        LinkGridModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.ReBind(view());
        QCOMPARE(model.rowCount(), 1000);
        QCOMPARE(model.columnCount(), 21);
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QString("Website"));
        QCOMPARE(model.headerData(13, Qt::Horizontal, LinkGridModel::KeyRole).toString(), QString("~LinkID"));
        const int before = model.rowsRead();
        RecordsetPtr shown = view();
        model.ReBind(shown);
        shown->setAbsolutePosition(10);   // where the link window stands
        QCOMPARE(model.index(900, 2).data().toString(), QString("Link 0900"));
        QCOMPARE(shown->AbsolutePosition(), 10L);   // reading rows for the screen does not move it
        QCOMPARE(model.index(901, 2).data().toString(), QString("Link 0901"));
        // One batch from the row asked for, not the whole view.
        QVERIFY(model.rowsRead() - before <= LinkGridModel::RowsPerRead);
        QCOMPARE(model.index(900, 0).data().toString(), QString());   // picture columns hold no text
        QCOMPARE(model.index(900, 9).data().toInt(), 0);              // Offers: Null as 0
        QVERIFY(!model.index(900, 1).data(Qt::DecorationRole).isNull());   // test queue on
        QVERIFY(!model.bookmark(900).isEmpty());

        // Rows are read anew after a refresh, and gone after a re-bind to nothing.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.Refresh();
        QCOMPARE(changed.count(), 1);
        model.ReBind(nullptr);
        QCOMPARE(model.rowCount(), 0);
    }

    // One value of a row asked for alone reads that row only; walking on reads a screen of rows.
    // Neither moves the view nor ends an edit in progress on it.
    void oneCellReadsOneRow()
    {
        LinkGridModel model;
        RecordsetPtr shown = view();
        model.ReBind(shown);
        shown->setAbsolutePosition(10);
        shown->Edit();
        shown->setValue("Description", "typed");
        const int before = model.rowsRead();
        QCOMPARE(model.cell(500, 2).toString(), QString("Link 0500"));
        QCOMPARE(model.cell(500, 9).toInt(), 0);
        QCOMPARE(model.rowsRead() - before, 1);
        QVERIFY(model.isRead(500) && !model.isRead(501) && !model.isRead(499));
        const QVariant id = model.cell(501, 13, true);
        QCOMPARE(id, model.index(501, 13).data());
        QCOMPARE(model.rowsRead() - before, 1 + LinkGridModel::RowsPerRead);
        QVERIFY(model.isRead(501 + LinkGridModel::RowsPerRead - 1) && !model.isRead(501 + LinkGridModel::RowsPerRead));
        QCOMPARE(model.cell(998, 2, true).toString(), QString("Link 0998"));   // the last rows: fewer
        QCOMPARE(model.cell(999, 2).toString(), QString("Link 0999"));
        QCOMPARE(model.cell(1000, 2), QVariant());
        QCOMPARE(shown->AbsolutePosition(), 10L);
        QCOMPARE(shown->EditMode(), int(dbEditInProgress));
        QCOMPARE(shown->Value("Description").toString(), QString("typed"));
        shown->CancelUpdate();
    }

    // A record deleted behind the view's back is reported once, as a failed read of the grid, and
    // the rows before it are shown. Reading then stops: however often the grid asks for the rows
    // after it, nothing is read or reported again until a refresh or a re-bind.
    void recordGoneFromTheFile()
    {
        ExpectErrorLogRecord(3167);
        Seed::site(db, "Gone");
        for (int i = 0; i < 10; ++i)
            Seed::link(db, "Gone", {QString("Gone %1").arg(i)});
        LinkGridModel model;
        model.ReBind(view("Gone"));
        db->Execute("DELETE FROM tblLinkList WHERE Title = 'Gone 5'");
        QString details;
        int shown = 0;
        ModalWatcher watcher([&](QWidget* w) {
            if (auto* f = qobject_cast<frmErrorMessage*>(w)) {
                ++shown;
                details = f->detailsText();
                QTest::mouseClick(f->findChild<QPushButton*>("errorButton_0"), Qt::LeftButton);
            }
        });
        QCOMPARE(model.index(2, 2).data().toString(), QString("Gone 2"));
        QCOMPARE(details.count("The following run-time error occurred:"), 1);
        QVERIFY2(details.contains("3167") && details.contains("gridLinkList_UnboundReadData"), qPrintable(details));
        QVERIFY(model.isRead(4) && !model.isRead(5) && !model.isRead(6));

        const int read = model.rowsRead();
        for (int r : {6, 9, 5})
            QCOMPARE(model.index(r, 2).data(), QVariant());
        QCOMPARE(model.cell(7, 13, true), QVariant());
        QCOMPARE(model.bookmark(8), QByteArray());
        QCOMPARE(model.index(3, 2).data().toString(), QString("Gone 3"));   // what it holds it shows
        QCOMPARE(model.rowsRead(), read);
        QCOMPARE(shown, 1);

        // A refresh reads again, and the failure is reported again, once.
        ExpectErrorLogRecord(3167);
        model.Refresh();
        QCOMPARE(model.index(2, 2).data().toString(), QString("Gone 2"));
        QCOMPARE(model.index(7, 2).data(), QVariant());
        QCOMPARE(shown, 2);
        // So does a re-bind, here to a view without the deleted record.
        model.ReBind(view("Gone"));
        QCOMPARE(model.rowCount(), 9);
        QCOMPARE(model.index(8, 2).data().toString(), QString("Gone 9"));
        QCOMPARE(shown, 2);
    }

    // However many rows are walked, only the blocks used last are kept; a row whose block was
    // dropped reads again as the same record, and neither moves the view nor ends its edit.
    void droppedBlocksReadAgain()
    {
        Seed::site(db, "Many");
        const int n = LinkGridModel::BlocksKept * LinkGridModel::RowsPerRead + 300;
        db->BeginTrans();
        for (int i = 0; i < n; ++i)
            Seed::link(db, "Many", {QString("Many %1").arg(i, 5, 10, QChar('0')), i % 6});
        db->CommitTrans();
        LinkGridModel model;
        RecordsetPtr shown = view("Many");
        model.ReBind(shown);
        shown->setAbsolutePosition(10);
        shown->Edit();
        shown->setValue("Description", "typed");
        QVector<QByteArray> bookmarks(n);
        for (int r = 0; r < n; ++r) {
            QCOMPARE(model.index(r, 2).data().toString(), QString("Many %1").arg(r, 5, 10, QChar('0')));
            bookmarks[r] = model.bookmark(r);
            QVERIFY(model.rowsKept() <= LinkGridModel::BlocksKept * LinkGridModel::RowsPerRead);
        }
        QVERIFY(!model.isRead(0) && model.isRead(n - 1));
        const int read = model.rowsRead();
        QCOMPARE(read, n);   // each row once on the way down
        for (int r : {0, 1, LinkGridModel::RowsPerRead, n / 2, n - 1, 3}) {
            QCOMPARE(model.index(r, 2).data().toString(), QString("Many %1").arg(r, 5, 10, QChar('0')));
            QCOMPARE(model.bookmark(r), bookmarks[r]);
            QCOMPARE(model.cell(r, 17).toInt(), r % 6);
        }
        // The screens of rows 0 and 64 (their blocks were dropped); the others were kept.
        QCOMPARE(model.rowsRead() - read, 2 * LinkGridModel::RowsPerScreen);
        QCOMPARE(shown->AbsolutePosition(), 10L);
        QCOMPARE(shown->EditMode(), int(dbEditInProgress));
        QCOMPARE(shown->Value("Description").toString(), QString("typed"));
        shown->CancelUpdate();
    }

    // A re-bind counts the rows of the view it leaves as gone at once and frees them, and the view
    // when nothing else holds it, once the events in hand have been handled.
    void reBindLetsGoOfTheViewItLeaves()
    {
        LinkGridModel model;
        std::weak_ptr<Recordset> left;
        {
            RecordsetPtr first = view();
            left = first;
            model.ReBind(first);
        }
        QCOMPARE(model.index(3, 2).data().toString(), QString("Link 0003"));
        QVERIFY(model.rowsKept() > 0);
        model.ReBind(view());
        QCOMPARE(model.rowsKept(), 0);
        QVERIFY(!left.expired());
        QCoreApplication::processEvents();
        QVERIFY(left.expired());
        QCOMPARE(model.index(3, 2).data().toString(), QString("Link 0003"));
        QCOMPARE(model.rowsKept(), LinkGridModel::RowsPerScreen);
    }

    void suppressedReadsFillNothing()
    {
        LinkGridModel model;
        model.ReBind(view());
        gSuppressEvents = true;
        const QVariant v = model.index(5, 2).data();
        gSuppressEvents = false;
        QVERIFY(!v.isValid());
        QCOMPARE(model.index(5, 2).data().toString(), QString("Link 0005"));
    }

    void removedRowsLeaveTheModel()
    {
        LinkGridModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        RecordsetPtr rs = view();
        model.ReBind(rs);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        const QByteArray b3 = model.bookmark(3), b5 = model.bookmark(5);
        rs->setBookmark(b3);
        rs->Delete();
        rs->setBookmark(b5);
        rs->Delete();
        model.RemoveRows({5, 3});
        QCOMPARE(removed.count(), 2);
        QCOMPARE(model.rowCount(), 998);
        QCOMPARE(model.index(3, 2).data().toString(), QString("Link 0004"));
        QCOMPARE(model.index(4, 2).data().toString(), QString("Link 0006"));
    }

    // A re-bind from a view of many rows to one of few (and back) leaves the grid with exactly
    // the new view's rows: the rows, their order and the row header's count, whatever way the
    // old rows were let go.
    void reBindBetweenLargeAndSmallViews_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("resets");
        QTest::newRow("huge to small") << "Huge" << "Big" << 2;
        QTest::newRow("small to huge") << "Big" << "Huge" << 1;
        QTest::newRow("huge to nothing") << "Huge" << QString() << 2;
        QTest::newRow("huge to huge") << "Huge" << "Huge" << 1;
    }
    void reBindBetweenLargeAndSmallViews()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, resets);
        const int huge = int(LinkGridModel::kRowsTrimmedAtOnce) + 2000;
        if (db->OpenRecordset("SELECT Count(*) FROM tblLinkList WHERE SiteName = 'Huge'")->Fields(0).Value().toInt() == 0) {
            Seed::site(db, "Huge");
            db->BeginTrans();
            for (int i = 0; i < 1000; ++i)
                Seed::link(db, "Huge", {QString("Huge %1").arg(i, 3, 10, QChar('0')), i % 6});
            // Doubled until there are enough rows; the titles repeat in blocks of a thousand.
            while (db->OpenRecordset("SELECT Count(*) FROM tblLinkList WHERE SiteName = 'Huge'")->Fields(0).Value().toInt() < huge)
                db->Execute("INSERT INTO tblLinkList (SiteName, Title, HomePage, Status) "
                            "SELECT SiteName, Title, HomePage, Status FROM tblLinkList WHERE SiteName = 'Huge'");
            db->CommitTrans();
        }
        const auto rowsOf = [&](const QString& site) { return site.isEmpty() ? RecordsetPtr() : view(site); };
        LinkGridModel model;
        QTableView grid;
        grid.setModel(&model);
        grid.resize(400, 300);
        grid.show();
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.ReBind(rowsOf(from));
        QVERIFY(model.rowCount() > 0);
        QCOMPARE(grid.verticalHeader()->count(), model.rowCount());
        QCoreApplication::processEvents();

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        RecordsetPtr shown = rowsOf(to);
        const long expected = shown ? shown->RecordCount() : 0;
        model.ReBind(shown);
        QCOMPARE(reset.count(), resets);
        QCOMPARE(long(model.rowCount()), expected);
        QCOMPARE(long(grid.verticalHeader()->count()), expected);
        if (shown) {
            for (int r : {0, 1, int(expected) / 2, int(expected) - 1}) {
                shown->setAbsolutePosition(r);
                QCOMPARE(model.index(r, 2).data().toString(), shown->Value("Title").toString());
                QCOMPARE(model.cell(r, 13).toInt(), shown->Value("ID").toInt());
            }
        }
        QCoreApplication::processEvents();
    }

    // The number columns show the stored number's decimal text, whatever its size and sign.
    void numbersShownAsText_data()
    {
        QTest::addColumn<qint64>("results");
        QTest::newRow("zero") << qint64(0);
        QTest::newRow("one") << qint64(1);
        QTest::newRow("negative") << qint64(-4);
        QTest::newRow("largest int") << qint64(2147483647);
        QTest::newRow("beyond int") << qint64(2147483648LL);
        QTest::newRow("smallest int") << qint64(-2147483647LL - 1);
        QTest::newRow("largest") << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min();
    }
    void numbersShownAsText()
    {
        QFETCH(qint64, results);
        Seed::site(db, "Numbers");
        Seed::link(db, "Numbers", {"Counted", 1});
        db->Execute(QString("UPDATE tblLinkList SET Results = %1 WHERE SiteName = 'Numbers'").arg(results));
        LinkGridModel model;
        RecordsetPtr shown = view("Numbers");
        model.ReBind(shown);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0, 18).data().toString(), QString::number(results));
        QCOMPARE(model.index(0, 13).data().toString(), shown->Value("ID").toString());
        QCOMPARE(model.index(0, 13).data().toString(), QString::number(shown->Value("ID").toLongLong()));
        db->Execute("DELETE FROM tblLinkList WHERE SiteName = 'Numbers'");
        db->Execute("DELETE FROM tblSites WHERE SiteID = 'Numbers'");
    }

    // Views of other fields or of the same fields in another order, bound one after another:
    // each shows its own values in the right columns.
    void valuesFoundInEachViewsFields()
    {
        const QString join = " FROM tblLinkList LEFT JOIN tblCategory ON (tblLinkList.SiteName = tblCategory.SiteID) "
                             "AND (tblLinkList.CategoryID = tblCategory.ID) WHERE tblLinkList.SiteName = 'Big'";
        const QList<RecordsetPtr> views = {
            view(),
            db->OpenRecordset("SELECT tblCategory.Category, tblLinkList.*" + join + " ORDER BY tblLinkList.ID DESC", dbOpenDynaset),
            view(),
            db->OpenRecordset("SELECT tblLinkList.ID AS Extra, tblLinkList.*, tblCategory.Category" + join
                                  + " ORDER BY tblLinkList.Title DESC",
                              dbOpenDynaset),
            db->OpenRecordset("SELECT tblLinkList.ID AS Extra, tblLinkList.*, tblCategory.Category" + join, dbOpenDynaset),
        };
        LinkGridModel model;
        for (const RecordsetPtr& shown : views) {
            model.ReBind(shown);
            shown->MoveLast();
            QCOMPARE(long(model.rowCount()), shown->RecordCount());
            for (int r : {0, 7, model.rowCount() - 1}) {
                shown->setAbsolutePosition(r);
                QCOMPARE(model.index(r, 2).data().toString(), shown->Value("Title").toString());
                QCOMPARE(model.index(r, 4).data().toString(), shown->Value("HomePage").toString());
                QCOMPARE(model.index(r, 13).data().toString(), shown->Value("ID").toString());
                QCOMPARE(model.index(r, 17).data().toInt(), shown->Value("Status").toInt());
            }
        }
    }

    // A view that lacks one of the grid's fields fails its read, once; the view bound after it
    // shows its own values, not places left from the failed one or from the view before.
    void viewLackingAFieldThenAWholeOne()
    {
        ExpectErrorLogRecord(3265);
        LinkGridModel model;
        model.ReBind(view());
        QCOMPARE(model.index(0, 2).data().toString(), QString("Link 0000"));
        QString details;
        ModalWatcher watcher([&](QWidget* w) {
            if (auto* f = qobject_cast<frmErrorMessage*>(w)) {
                details = f->detailsText();
                QTest::mouseClick(f->findChild<QPushButton*>("errorButton_0"), Qt::LeftButton);
            }
        });
        model.ReBind(db->OpenRecordset("SELECT tblLinkList.* FROM tblLinkList WHERE SiteName = 'Big' ORDER BY ID DESC",
                                       dbOpenDynaset));
        QVERIFY(model.rowCount() > 0);
        QCOMPARE(model.index(0, 2).data(), QVariant());
        QCOMPARE(details.count("The following run-time error occurred:"), 1);
        QVERIFY2(details.contains("3265") && details.contains("gridLinkList_UnboundReadData"), qPrintable(details));
        RecordsetPtr shown = db->OpenRecordset("SELECT tblCategory.Category, tblLinkList.* FROM tblLinkList LEFT JOIN tblCategory "
                                               "ON (tblLinkList.SiteName = tblCategory.SiteID) AND (tblLinkList.CategoryID = tblCategory.ID) "
                                               "WHERE tblLinkList.SiteName = 'Big' ORDER BY tblLinkList.ID DESC",
                                               dbOpenDynaset);
        model.ReBind(shown);
        QCOMPARE(model.index(0, 2).data().toString(), shown->Value("Title").toString());
        QCOMPARE(model.index(0, 13).data().toString(), shown->Value("ID").toString());
    }

    // Each picture cell shows the picture of its style set, the same picture for the same set,
    // and none where the set is empty.
    void picturesFollowStyleSets()
    {
        LinkGridModel model;
        model.ReBind(view());
        QHash<QString, qint64> pictureOf;
        for (int r = 0; r < 300; ++r) {
            for (int c : {0, 1, 10, 11, 14}) {
                const QModelIndex i = model.index(r, c);
                const QString style = i.data(LinkGridModel::StyleSetRole).toString();
                const QVariant picture = i.data(Qt::DecorationRole);
                QCOMPARE(picture.isNull(), style.isEmpty());
                if (style.isEmpty())
                    continue;
                const qint64 key = picture.value<QIcon>().cacheKey();
                QCOMPARE(pictureOf.value(style, key), key);
                pictureOf.insert(style, key);
            }
        }
        // Every style these rows take came up: queued (no row holds the second queue value),
        // six statuses, three results and notes.
        QCOMPARE(pictureOf.size(), 11);
    }

    void styleSets_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("valueColumn");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("style");
        QTest::newRow("queue null") << 0 << 15 << QVariant() << "";
        QTest::newRow("queue 0") << 0 << 15 << QVariant(0) << "";
        QTest::newRow("queue 1") << 0 << 15 << QVariant(1) << "Checked";
        QTest::newRow("queue 2") << 0 << 15 << QVariant(2) << "YellowFlag";
        QTest::newRow("test queue") << 1 << 16 << QVariant(true) << "Checked";
        QTest::newRow("no comments") << 14 << 19 << QVariant(false) << "";
        QTest::newRow("comments") << 14 << 19 << QVariant(true) << "Notes";
        QTest::newRow("result empty") << 11 << 18 << QVariant(QString()) << "";
        QTest::newRow("result 1") << 11 << 18 << QVariant("1") << "GreenBall";
        QTest::newRow("result 2") << 11 << 18 << QVariant("2") << "";
        QTest::newRow("result 3") << 11 << 18 << QVariant("3") << "RedBall";
        QTest::newRow("result 255") << 11 << 18 << QVariant("255") << "RedBall";
        QTest::newRow("result 256") << 11 << 18 << QVariant("256") << "YellowBall";
        QTest::newRow("result 768") << 11 << 18 << QVariant("768") << "YellowBall";
        QTest::newRow("result -4") << 11 << 18 << QVariant("-4") << "";
        QTest::newRow("status 0") << 10 << 17 << QVariant(0) << "Offer";
        QTest::newRow("status 1") << 10 << 17 << QVariant(1) << "Pending";
        QTest::newRow("status 5") << 10 << 17 << QVariant(5) << "Declined";
        QTest::newRow("status 6") << 10 << 17 << QVariant(6) << "";
        QTest::newRow("status -1") << 10 << 17 << QVariant(-1) << "";
        // Numbers of either kind read as the same text.
        QTest::newRow("queue 1 as text") << 0 << 15 << QVariant("1") << "Checked";
        QTest::newRow("queue 2 wide") << 0 << 15 << QVariant(qint64(2)) << "YellowFlag";
        QTest::newRow("result 1 as number") << 11 << 18 << QVariant(1) << "GreenBall";
        QTest::newRow("result 256 as number") << 11 << 18 << QVariant(256) << "YellowBall";
        QTest::newRow("result -4 as number") << 11 << 18 << QVariant(-4) << "";
        QTest::newRow("result wide") << 11 << 18 << QVariant(qint64(1) << 40) << "YellowBall";
        QTest::newRow("status 5 as text") << 10 << 17 << QVariant("5") << "Declined";
        QTest::newRow("status 3 wide") << 10 << 17 << QVariant(qint64(3)) << "Broken";
        QTest::newRow("status 10") << 10 << 17 << QVariant(10) << "";
    }
    void styleSets()
    {
        QFETCH(int, column);
        QFETCH(int, valueColumn);
        QFETCH(QVariant, value);
        QFETCH(QString, style);
        QVector<QVariant> values(21);
        values[valueColumn] = value;
        QCOMPARE(LinkGridModel::StyleSet(column, values), style);
    }
};

QTEST_MAIN(TestLinkGridModel)
#include "tst_linkgridmodel.moc"
