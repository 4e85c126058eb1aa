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
    void shortcutsGiveTheParsersAnswer_data();
    void shortcutsGiveTheParsersAnswer();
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

// The text-joining shortcuts against the full parse, target by target, for pages at many kinds of
// address: every target of the table and targets made to sit on the edges of the shortcuts.
void TestWebUrl::shortcutsGiveTheParsersAnswer_data()
{
    QTest::addColumn<QString>("base");
    QStringList bases{QStringLiteral("http://127.0.0.1:41234/17.html"), QStringLiteral("http://partner.example"),
                      QStringLiteral("HTTP://Partner.EXAMPLE:80/A/./b/../c.html?q#f"),
                      QStringLiteral("https://b\u00fccher.example/dir/page"), QStringLiteral("http://[::1]:8080/x/"),
                      QStringLiteral("http://partner.example/caf\u00e9/%7Ex.html"), QStringLiteral("ftp://files.example/pub/"),
                      QStringLiteral("http://user:pw@partner.example/a/b"), QStringLiteral("wss://h.example/a/b?q"),
                      QStringLiteral("ftp://u:p@files.example:2121/pub/x"), QStringLiteral("http://h.example/a/b/"),
                      QStringLiteral("https://h.example:443"), QStringLiteral("http://h.example/a\\b\\c.html"),
                      QStringLiteral("file:///C:/dir/f.txt"), QStringLiteral("file://host/share/f.txt"),
                      // Page addresses whose folder and root are cut from their text: no path, a
                      // query or fragment with slashes, empty segments, a host's last label with digits.
                      QStringLiteral("http://h.example?q/r"), QStringLiteral("http://h.example#f/g"),
                      QStringLiteral("https://h.example/a?b/c"), QStringLiteral("http://h.example/a//b"),
                      QStringLiteral("http://h.example/dir/#x/y"), QStringLiteral("http://h.b1/p/q.html"),
                      QStringLiteral("http://h.example//"), QStringLiteral("http://h.example/a/..."),
                      // ... with an IPv4 address or a port; and those the parser writes otherwise.
                      QStringLiteral("http://10.0.0.1/a/b"), QStringLiteral("http://h.example:8080/a/b"),
                      QStringLiteral("https://h.example:8443?q/r"), QStringLiteral("http://255.255.255.255:65535"),
                      QStringLiteral("http://h.example:80/a"), QStringLiteral("https://h.example:443/a"),
                      QStringLiteral("http://h.example:443/a"), QStringLiteral("http://h.example:080/a"),
                      QStringLiteral("http://h.example:65536/a"), QStringLiteral("http://h.example:/a"),
                      QStringLiteral("http://010.0.0.1/a"), QStringLiteral("http://1.2.3/a"),
                      QStringLiteral("http://256.1.1.1/a"), QStringLiteral("http://1.2.3.4.5/a"),
                      QStringLiteral("http://0.0.0.0:1/a"), QStringLiteral("http://1.2.3.4:0/a")};
    for (const QJsonValue& v : WebUrlTable()) {
        const QString base = v.toObject().value("base").toString();
        if (!base.isEmpty() && !bases.contains(base)) bases += base;
    }
    for (const QString& base : bases) QTest::newRow(base.toUtf8().constData()) << base;
}

void TestWebUrl::shortcutsGiveTheParsersAnswer()
{
    QFETCH(QString, base);
    QList<QByteArray> targets{
        "page2.html", "links/page7.html?from=3&ref=list", "a.html#top", "/img/banner.gif", "/", "?q=1", "#frag",
        "//other.example/x", "//Other.Example", "http://site.example", "http://site.example/index.html",
        "https://site.example:443/", "http://site.example:8080/", "HTTP://site.example/", "Http://site.example/a",
        "http://SITE.example/", "http://site-1.example/", "http://-site.example/", "http://site.example-/",
        "http://site..example/", "http://.example/", "http://192.168.0.1/", "http://1.2.3/", "http://0x7f.1/",
        "http://xn--bcher-kva.example/", "http://b\xc3\xbc" "cher.example/", "http://user@site.example/",
        "http://site.example?x", "http://site.example#y", "http:site.example/x", "http:/site.example", "https:x",
        "a/./b.html", "a/../b.html", "./", "../", ".", "..", "/.", "/..", "a/.", "a/..", ".hidden/x", "a/.../b",
        "a/%2e/b", "a/%2E%2E/b", "..%2f", "a/b/..?x", "a/./?q=./", "x?a/../b", "x#a/./b", "http://site.example/a/./b",
        "http://site.example/a/../b", "http://site.example/..", "http://site.example/?a/../b",
        "a%20b.html", "%zz", "100%", "a%2Fb", "a\\b.html", "\\\\other.example\\x", "http:\\\\site.example\\x",
        "  a.html", "a.html  ", "\ta.html", "a\tb.html", "a\nb.html", "a\rb", "a\x01" "b", "a b.html", "\x7f",
        "a.html?x=1&amp;y=2", "a.html?x=1&y=2;z", "mailto:me@site.example", "javascript:void(0)", "tel:+1-555",
        "data:text/html,hi", "file:///etc/hosts", "c:/dir/x", "C|/dir", "a:b", "a/b:c", "~user/", "@x", "!$&'()*+,;=",
        "caf\xc3\xa9.html", "\xe2\x82\xac", "\xf0\x9f\x98\x80/x", "\xc3", "\xed\xa0\x80", "\xff\xfe",
        "a\xef\xbb\xbf" "b", "[x]", "a\"b", "a<b>c", "a`b", "a{b}", "a|b", "a^b", ""};
    for (const QJsonValue& v : WebUrlTable()) targets += v.toObject().value("input").toString().toUtf8();
    const WebUrl::Resolver fast(base), full(base, WebUrl::Resolver::Shortcuts::Skipped);
    for (const QByteArray& t : targets) {
        const std::string_view target(t.constData(), size_t(t.size()));
        const QString joined = fast(target), parsed = full(target);
        QVERIFY2(joined == parsed, qPrintable(QStringLiteral("%1: %2 != %3").arg(QString::fromUtf8(t), joined, parsed)));
    }
}

QTEST_MAIN(TestWebUrl)
#include "tst_weburl.moc"
