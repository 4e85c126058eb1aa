// The compiled-in pictures and the completion sound.
// The list of pictures is the picture index (resources/images/INDEX.md), so a picture the
// windows are told about but that is missing, broken or drawn empty fails here, and so does
// a picture in the resources that the index forgets.
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QtEndian>
#include <QtTest>

namespace {

struct IndexEntry
{
    QString path;
    QList<QSize> sizes;
};

QString sourceFile(const QString& rel)
{
    return qEnvironmentVariable("HV_SOURCE_DIR") + QLatin1Char('/') + rel;
}

// Rows of the index table: | `:/images/...` | 16, 24 or 29x26 ... | what | used by |
QList<IndexEntry> readIndex()
{
    QList<IndexEntry> entries;
    QFile f(sourceFile(QStringLiteral("resources/images/INDEX.md")));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return entries;
    static const QRegularExpression row(QStringLiteral("^\\|\\s*`(:/images/[^`]+)`\\s*\\|([^|]*)\\|"));
    static const QRegularExpression size(QStringLiteral("(\\d+)(?:x(\\d+))?"));
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine());
        const auto m = row.match(line);
        if (!m.hasMatch())
            continue;
        IndexEntry e{m.captured(1), {}};
        for (auto it = size.globalMatch(m.captured(2)); it.hasNext();) {
            const auto s = it.next();
            const int w = s.captured(1).toInt();
            e.sizes.append(QSize(w, s.captured(2).isEmpty() ? w : s.captured(2).toInt()));
        }
        entries.append(e);
    }
    return entries;
}

int opaquePixels(const QImage& img)
{
    const QImage a = img.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (qAlpha(a.pixel(x, y)) > 128)
                ++count;
    return count;
}

} // namespace

class TestImages : public QObject
{
    Q_OBJECT

private slots:
    void picture_data();
    void picture();
    void indexMatchesResources();
    void completionSound();
};

void TestImages::picture_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    const auto entries = readIndex();
    QVERIFY2(!entries.isEmpty(), "the picture index could not be read");
    for (const auto& e : entries) {
        QVERIFY2(!e.sizes.isEmpty(), qPrintable(e.path + " has no size in the index"));
        for (const QSize& s : e.sizes)
            QTest::addRow("%s@%dx%d", qPrintable(e.path.mid(9)), s.width(), s.height()) << e.path << s;
    }
}

void TestImages::picture()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);
    QVERIFY2(QFile::exists(path), "not compiled in");

    QSvgRenderer svg(path);
    QVERIFY2(svg.isValid(), "not a valid SVG for Qt's renderer");

    // The way the windows load them: an icon asked for a pixmap, or a pixmap read directly.
    const QPixmap fromIcon = QIcon(path).pixmap(size);
    QVERIFY(!fromIcon.isNull());
    QVERIFY(fromIcon.width() <= size.width() && fromIcon.height() <= size.height());
    // Scaled to fit, a picture keeps nearly the whole requested box (no stray aspect ratio).
    QVERIFY2(fromIcon.width() >= size.width() - 2 || fromIcon.height() >= size.height() - 2,
             qPrintable(QStringLiteral("drawn at %1x%2").arg(fromIcon.width()).arg(fromIcon.height())));

    QImage scaled(size, QImage::Format_ARGB32_Premultiplied);
    scaled.fill(Qt::transparent);
    {
        QPainter p(&scaled);
        svg.render(&p);
    }
    // Something visible must come out, not an empty or clipped-away drawing.
    QVERIFY2(opaquePixels(scaled) >= size.width() * size.height() / 20, "draws (almost) nothing");

    QPixmap direct;
    QVERIFY(direct.load(path));
    QVERIFY(!direct.isNull());
}

void TestImages::indexMatchesResources()
{
    QSet<QString> listed;
    for (const auto& e : readIndex()) {
        QVERIFY2(!listed.contains(e.path), qPrintable(e.path + " is listed twice"));
        listed.insert(e.path);
    }
    QSet<QString> compiled;
    for (QDirIterator it(QStringLiteral(":/images"), QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        compiled.insert(it.next());
    QVERIFY2(!compiled.isEmpty(), "no pictures registered: hv_images did not initialise its resources");
    for (const QString& p : compiled)
        QVERIFY2(listed.contains(p), qPrintable(p + " is compiled in but not in INDEX.md"));
    for (const QString& p : listed)
        QVERIFY2(compiled.contains(p), qPrintable(p + " is in INDEX.md but not compiled in"));

    // The busy animation steps through exactly sixteen frames.
    for (int k = 1; k <= 16; ++k)
        QVERIFY(compiled.contains(QStringLiteral(":/images/logo/frame_%1.svg").arg(k, 2, 10, QLatin1Char('0'))));
    QVERIFY(!compiled.contains(QStringLiteral(":/images/logo/frame_17.svg")));
}

// A plain 16-bit PCM RIFF file of about a second, audible and not clipped.
void TestImages::completionSound()
{
    QFile f(sourceFile(QStringLiteral("resources/Musfall.wav")));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray wav = f.readAll();
    QVERIFY(wav.size() > 44);
    QCOMPARE(wav.left(4), QByteArray("RIFF"));
    QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
    QCOMPARE(wav.mid(8, 4), QByteArray("WAVE"));

    quint16 format = 0, channels = 0, bits = 0;
    quint32 rate = 0;
    QByteArray data;
    for (int pos = 12; pos + 8 <= wav.size();) {
        const QByteArray id = wav.mid(pos, 4);
        const quint32 len = qFromLittleEndian<quint32>(wav.constData() + pos + 4);
        QVERIFY(pos + 8 + qint64(len) <= wav.size());
        if (id == "fmt ") {
            format = qFromLittleEndian<quint16>(wav.constData() + pos + 8);
            channels = qFromLittleEndian<quint16>(wav.constData() + pos + 10);
            rate = qFromLittleEndian<quint32>(wav.constData() + pos + 12);
            bits = qFromLittleEndian<quint16>(wav.constData() + pos + 22);
        } else if (id == "data") {
            data = wav.mid(pos + 8, len);
        }
        pos += 8 + len + (len & 1);
    }
    QCOMPARE(format, quint16(1));
    QCOMPARE(bits, quint16(16));
    QVERIFY(channels == 1 || channels == 2);
    QVERIFY(rate >= 8000);
    const double seconds = double(data.size()) / (rate * channels * 2);
    QVERIFY2(seconds >= 0.5 && seconds <= 2.0, qPrintable(QString::number(seconds)));

    int peak = 0;
    for (int i = 0; i + 1 < data.size(); i += 2)
        peak = qMax(peak, qAbs(int(qFromLittleEndian<qint16>(data.constData() + i))));
    QVERIFY2(peak > 3000, "too quiet");
    QVERIFY2(peak < 32767, "clipped");
    // Starts and ends near silence, so it does not click.
    QVERIFY(qAbs(int(qFromLittleEndian<qint16>(data.constData()))) < 500);
    QVERIFY(qAbs(int(qFromLittleEndian<qint16>(data.constData() + data.size() - 2))) < 500);
}

QTEST_MAIN(TestImages)
#include "tst_images.moc"
