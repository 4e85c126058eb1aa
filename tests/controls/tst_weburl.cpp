// Link targets made absolute by the WHATWG URL rules, against a table of node's answers
// (fixtures/weburl/table.json, written by fixtures/weburl/expected.js).
#include "WebUrlTable.h"
#include "platform/controls/WebUrl.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {
// The row's name: its input and base, with controls and spaces made visible.
QByteArray rowName(const QJsonObject& row)
{
    QString name = row.value("input").toString() + QStringLiteral("  @  ") + row.value("base").toString();
    QString shown;
    for (QChar c : name)
        shown += c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() > 0x7E
            ? QStringLiteral("<%1>").arg(c.unicode(), 0, 16)
            : QString(c);
    return shown.toUtf8();
}
}

class TestWebUrl : public QObject
{
    Q_OBJECT
private slots:
    void href_data();
    void href();
    void pageTargets_data();
    void pageTargets();
    void tableIsNodesAnswer();
    void resolverWithoutBase();
};

void TestWebUrl::href_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QJsonValue>("expected");   // the href, or null: not a valid URL
    const QJsonArray rows = WebUrlTable();
    QVERIFY(rows.size() > 200);
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        QTest::newRow(rowName(row).constData())
            << row.value("input").toString() << row.value("base").toString() << row.value("href");
    }
}

void TestWebUrl::href()
{
    QFETCH(QString, input);
    QFETCH(QString, base);
    QFETCH(QJsonValue, expected);
    std::optional<WebUrl::Url> b;
    if (!base.isEmpty()) {
        b = WebUrl::Parse(QStringView(base));
        QVERIFY(b);
    }
    const std::optional<WebUrl::Url> url = WebUrl::Parse(QStringView(input), b ? &*b : nullptr);
    if (expected.isNull()) {
        QVERIFY2(!url, url ? url->href().c_str() : "");
        return;
    }
    QVERIFY(url);
    QCOMPARE(QString::fromStdString(url->href()), expected.toString());
}

// The lists of a page: each target's href against an http(s) page, through the text-joining
// shortcut where it applies; a target that is not a valid URL is kept as the page wrote it.
void TestWebUrl::pageTargets_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("listed");
    for (const QJsonValue& v : WebUrlTable()) {
        const QJsonObject row = v.toObject();
        const QString base = row.value("base").toString();
        if (!base.startsWith(QLatin1String("http"))) continue;
        QTest::newRow(rowName(row).constData()) << row.value("input").toString() << base << WebUrlListed(row);
    }
    // Kept, not dropped: a browser's href of such a link is its attribute's text.
    QTest::newRow("invalid host, kept with its blanks") << " http://exa mple.com/ " << "http://a.example/"
                                                        << " http://exa mple.com/ ";
    QTest::newRow("script link") << "javascript:void(0)" << "http://a.example/" << "javascript:void(0)";
}

void TestWebUrl::pageTargets()
{
    QFETCH(QString, input);
    QFETCH(QString, base);
    QFETCH(QString, listed);
    const WebUrl::Resolver resolve(base);
    const QByteArray utf8 = input.toUtf8();
    QCOMPARE(resolve(std::string_view(utf8.constData(), size_t(utf8.size()))), listed);
}

// The checked-in answers are node's own (when node is installed here).
void TestWebUrl::tableIsNodesAnswer()
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) QSKIP("node is not installed");
    QProcess p;
    p.start(node, {TestEnv::fixture("controls/fixtures/weburl/expected.js")});
    QVERIFY(p.waitForStarted());
    QFile f(WebUrlTablePath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray checkedIn = f.readAll();
    p.write(checkedIn);
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    const QJsonArray fromNode = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    const QJsonArray rows = QJsonDocument::fromJson(checkedIn).array();
    QCOMPARE(fromNode.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        QCOMPARE(fromNode.at(i).toObject().value("href"), rows.at(i).toObject().value("href"));
}

// Without a page address (links not expanded) a target is only trimmed.
void TestWebUrl::resolverWithoutBase()
{
    for (const QString& base : {QString(), QStringLiteral("not an address")}) {
        const WebUrl::Resolver resolve(base);
        QCOMPARE(resolve(" images\\b.gif "), QStringLiteral("images\\b.gif"));
        QCOMPARE(resolve("http://x:80/"), QStringLiteral("http://x:80/"));
    }
}

QTEST_MAIN(TestWebUrl)
#include "tst_weburl.moc"
