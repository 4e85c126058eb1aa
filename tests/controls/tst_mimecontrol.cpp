// MimeControl: the part it writes and its two notifications.
#include "common/TestEnv.h"
#include "platform/controls/MimeControl.h"
#include "platform/controls/YieldUntil.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <memory>

using namespace std::chrono_literals;

// Runs MimeControl against real files under the TestEnv home folder and checks both what it writes
// and what it announces. Each row of a data function feeds the test of the same name, which
// prepares files with write() and hands the paths to encode(). That helper turns the two signals
// into a list of strings, so one comparison covers their order, their number and the final status.
// The environment is created once and shared by all rows, so files left by one row are still there
// for the next.
class TestMimeControl : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;

    // Runs one encoding; returns the notifications in order.
    QStringList encode(const QString& source, const QString& destination)
    {
        // Lives only for this call, as do the events the lambdas capture by reference, so the wait
        // below has to finish before returning.
        MimeControl mime;
        QStringList events;
        connect(&mime, &MimeControl::EncodingStarted, this, [&] { events << "started"; });
        connect(&mime, &MimeControl::EncodingFinished, this, [&](qint16 s) { events << QString::number(s); });
        mime.setSourceFilename(source);
        mime.setDestinationFilename(destination);
        mime.MIMEEncode();
        // Both signals must arrive after MIMEEncode() has returned. An early one yields a text
        // that matches no expected list, so the caller's comparison fails and shows the reason.
        if (!events.isEmpty()) return {"notified inside MIMEEncode"};
        // On a timeout the list comes back short, which also fails the comparison.
        YieldUntil([&] { return events.size() == 2; }, 10s);
        return events;
    }

    QString write(const QString& name, const QByteArray& data)
    {
        const QString path = env->home() + "/" + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        // Leaving the scope destroys f, which flushes and closes it, so the bytes are on disk
        // before the encoder reads them.
        return path;
    }

private slots:
    void initTestCase() { env = std::make_unique<TestEnv>(); }

    void part_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<QByteArray>("disposition");
        QTest::newRow("ascii name") << "banner.gif" << 1000 << QByteArray("attachment; filename=\"banner.gif\"");
        QTest::newRow("empty file") << "empty.txt" << 0 << QByteArray("attachment; filename=\"empty.txt\"");
        // Outside ASCII the name is percent-encoded UTF-8: è becomes %C3%A8 and the space %20. The
        // 57 bytes fill exactly one base64 line, 57 / 3 * 4 = 76.
        QTest::newRow("non-ASCII name")
            << QString::fromUtf8("Bannière ✓.png") << 57
            << QByteArray("attachment; filename*=UTF-8''Banni%C3%A8re%20%E2%9C%93.png");
        QTest::newRow("quote in name") << "a\"b.txt" << 3 << QByteArray("attachment; filename*=UTF-8''a%22b.txt");
    }

    void part()
    {
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(QByteArray, disposition);
        QByteArray data(size, Qt::Uninitialized);
        // 37 is odd, so the pattern passes through all 256 byte values before repeating; i = 7
        // gives 259 & 0xFF = 3.
        for (int i = 0; i < size; ++i) data[i] = char((i * 37) & 0xFF);
        const QString source = write(name, data);
        const QString destination = env->home() + "/$$$mime.tmp";
        QCOMPARE(encode(source, destination), QStringList({"started", "0"}));

        QFile f(destination);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray part = f.readAll();
        const qsizetype blank = part.indexOf("\r\n\r\n");
        QVERIFY(blank > 0);
        // The cut falls before the CR of the last header, so the first two entries keep their CR
        // and the third has none.
        const QList<QByteArray> headers = part.left(blank).split('\n');
        QCOMPARE(headers.size(), 3);
        QVERIFY(headers.at(0).startsWith("Content-Type: application/octet-stream; name"));
        QCOMPARE(headers.at(1), QByteArray("Content-Transfer-Encoding: base64\r"));
        QCOMPARE(headers.at(2), "Content-Disposition: " + disposition);
        QVERIFY(!part.contains(env->home().toUtf8()));   // the base name only, never the local path
        QByteArray decoded;
        const QByteArray body = part.mid(blank + 4);
        QVERIFY(body.isEmpty() || body.endsWith("\r\n"));
        // Decoding line by line works only if each line holds whole groups of four characters. The
        // empty piece after the last newline adds nothing.
        for (const QByteArray& line : body.split('\n')) {
            QVERIFY(line.size() <= 77);   // 76 and the CR
            decoded += QByteArray::fromBase64(line.trimmed());
        }
        QCOMPARE(decoded, data);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("destination");
        QTest::newRow("missing source") << "{home}/nothing.bin" << "{home}/out.tmp";
        QTest::newRow("source is a folder") << "{home}/folder" << "{home}/out.tmp";
        QTest::newRow("destination in a missing folder") << "{home}/in.bin" << "{home}/missing/out.tmp";
        QTest::newRow("destination is a folder") << "{home}/in.bin" << "{home}/folder";
    }

    void failures()
    {
        QFETCH(QString, source);
        QFETCH(QString, destination);
        QVERIFY(QDir().mkpath(env->home() + "/folder"));
        write("in.bin", "data");
        // A failure still sends both signals, with status 1 in place of 0.
        QCOMPARE(encode(source.replace("{home}", env->home()), destination.replace("{home}", env->home())),
                 QStringList({"started", "1"}));
    }
};

QTEST_MAIN(TestMimeControl)
#include "tst_mimecontrol.moc"
