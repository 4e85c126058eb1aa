// The rules that decide what a link test fetches and what counts as a link or a banner.
#include "linktest/LinkMatching.h"
#include "platform/controls/WebUrl.h"

#include <QStringDecoder>
#include <QTest>

namespace {
// A target or form as it is compared, from Qt's own case mapping: blanks around it dropped,
// escapes decoded when they stand for UTF-8 text, then the full upper case ("ß" is "SS").
QString qtFolded(QString s, bool trim)
{
    // Blanks go before the escapes are decoded, so a "%20" at either end stays part of the text.
    // Only U+0020 is dropped: a tab or a no-break space remains and makes the two sides differ, as
    // the trailing tab and trailing no-break space rows expect.
    if (trim) {
        while (s.startsWith(u' ')) s.remove(0, 1);
        while (s.endsWith(u' ')) s.chop(1);
    }
    if (s.contains(u'%')) {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // Decodes once: "%2541" becomes "%41" and not "A", which is why the row "escape against
        // its letters" expects no match with "%41".
        const QString decoded = utf8.decode(QByteArray::fromPercentEncoding(s.toUtf8()));
        if (!utf8.hasError()) s = decoded;
    }
    // The mapping may lengthen the text and isn't the same as comparing lower case. The Kelvin
    // sign U+212A is already a capital and stays, while "k" becomes "K", so these two differ; a
    // dotless i becomes a plain "I" and matches "i".
    return s.toUpper();
}
}

// The slots share no state. Each _data slot fills the table for the slot of the same name, which
// runs once per row; the answers are written out in the rows, and caseAndEscapesAsQtMapsThem
// checks them against qtFolded as well.
class tst_LinkMatching : public QObject
{
    Q_OBJECT
private slots:
    void fetchAddress_data();
    void fetchAddress();
    void acceptedForms_data();
    void acceptedForms();
    void urlHelpersChangeTheirArgument();
    void findLink_data();
    void findLink();
    void findImage_data();
    void findImage();
    void pageAgainstStoredValues_data();
    void pageAgainstStoredValues();
    void caseAndEscapesAsQtMapsThem_data();
    void caseAndEscapesAsQtMapsThem();
    void imageNamesAsTheParserReadsThem_data();
    void imageNamesAsTheParserReadsThem();
};

void tst_LinkMatching::fetchAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("fetched");
    QTest::newRow(".htm") << "http://a.test/links.htm" << "http://a.test/links.htm";
    QTest::newRow(".html") << "http://a.test/links.html" << "http://a.test/links.html";
    QTest::newRow(".shtml") << "http://a.test/links.shtml" << "http://a.test/links.shtml";
    QTest::newRow("html without dot") << "http://a.test/xhtml" << "http://a.test/xhtml";
    QTest::newRow(".asp") << "http://a.test/l.asp" << "http://a.test/l.asp";
    QTest::newRow(".cgi") << "http://a.test/l.cgi" << "http://a.test/l.cgi";
    QTest::newRow(".pl") << "http://a.test/l.pl" << "http://a.test/l.pl";
    QTest::newRow("slash") << "http://a.test/links/" << "http://a.test/links/";
    // Fetched as written: the server, and its redirects, know what the address names.
    QTest::newRow(".php") << "http://a.test/links.php" << "http://a.test/links.php";
    QTest::newRow("no extension") << "http://a.test/links" << "http://a.test/links";
    QTest::newRow("capitals") << "http://a.test/LINKS.HTM" << "http://a.test/LINKS.HTM";
    QTest::newRow("query") << "http://a.test/l.asp?x=1" << "http://a.test/l.asp?x=1";
    // Only an address without any path gets the root.
    QTest::newRow("bare host") << "http://a.test" << "http://a.test/";
    QTest::newRow("bare host and port") << "http://a.test:8080" << "http://a.test:8080/";
    QTest::newRow("bare host, query") << "http://a.test?id=1" << "http://a.test/?id=1";
    QTest::newRow("no scheme") << "a.test" << "a.test/";
    // The one input without a path that gets no slash.
    QTest::newRow("empty") << "" << "";
}

void tst_LinkMatching::fetchAddress()
{
    QFETCH(QString, address);
    QFETCH(QString, fetched);
    QCOMPARE(FetchAddress(address), fetched);
}

void tst_LinkMatching::acceptedForms_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("normalised");
    QTest::addColumn<QStringList>("forms");   // A, B, C, D, E
    QTest::newRow("capitals and slash") << "HTTP://WWW.MySite.COM/" << ""
        << "http://www.mysite.com"
        << QStringList{"http://www.mysite.com/", "http://www.mysite.com", "http://mysite.com/", "http://mysite.com",
                       "http://www.mysite.com"};
    QTest::newRow("no slash") << "http://www.mysite.com" << ""
        << "http://www.mysite.com"
        << QStringList{"http://www.mysite.com/", "http://www.mysite.com", "http://mysite.com/", "http://mysite.com",
                       "http://www.mysite.com"};
    QTest::newRow("without www") << "http://mysite.com/" << ""
        << "http://mysite.com"
        << QStringList{"http://mysite.com/", "http://mysite.com", "http://mysite.com/", "http://mysite.com",
                       "http://mysite.com"};
    QTest::newRow("two slashes") << "http://mysite.com//" << ""
        << "http://mysite.com/"
        << QStringList{"http://mysite.com//", "http://mysite.com/", "http://mysite.com/", "http://mysite.com",
                       "http://mysite.com/"};
    QTest::newRow("www twice") << "http://www.www.mysite.com" << ""
        << "http://www.www.mysite.com"
        << QStringList{"http://www.www.mysite.com/", "http://www.www.mysite.com", "http://www.mysite.com/",
                       "http://www.mysite.com", "http://www.www.mysite.com"};
    // With an IP address and no path, E ends in a slash although the normalised address does not.
    // With a path, as in the next row, none is added.
    QTest::newRow("ip, no path") << "http://www.MySite.com/" << "10.1.2.3"
        << "http://www.mysite.com"
        << QStringList{"http://www.mysite.com/", "http://www.mysite.com", "http://mysite.com/", "http://mysite.com",
                       "http://10.1.2.3/"};
    // The path is put in lower case along with the host. Nothing is lost for matching, since the
    // comparison ignores letter case.
    QTest::newRow("ip, path") << "http://www.mysite.com/Home/Index.html" << "10.1.2.3"
        << "http://www.mysite.com/home/index.html"
        << QStringList{"http://www.mysite.com/home/index.html/", "http://www.mysite.com/home/index.html",
                       "http://mysite.com/home/index.html/", "http://mysite.com/home/index.html",
                       "http://10.1.2.3/home/index.html"};
    // Without "www." the address takes the place of the host after the scheme.
    QTest::newRow("ip, no www") << "http://mysite.com/links" << "10.1.2.3"
        << "http://mysite.com/links"
        << QStringList{"http://mysite.com/links/", "http://mysite.com/links", "http://mysite.com/links/",
                       "http://mysite.com/links", "http://10.1.2.3/links"};
    // Read as a browser reads an address first.
    QTest::newRow("default port, backslash") << "HTTP:\\\\WWW.MySite.COM:80\\" << ""
        << "http://www.mysite.com"
        << QStringList{"http://www.mysite.com/", "http://www.mysite.com", "http://mysite.com/", "http://mysite.com",
                       "http://www.mysite.com"};
    // Blanks and tabs around the address go, and so does the line break inside the host, which
    // joins "my" and "site.com" again.
    QTest::newRow("line break inside, blanks around") << " http://www.my\r\nsite.com/home \t" << ""
        << "http://www.mysite.com/home"
        << QStringList{"http://www.mysite.com/home/", "http://www.mysite.com/home", "http://mysite.com/home/",
                       "http://mysite.com/home", "http://www.mysite.com/home"};
    QTest::newRow("international name") << QString::fromUtf8("https://www.B\u00fccher.example:443") << "10.1.2.3"
        << "https://www.xn--bcher-kva.example"
        << QStringList{"https://www.xn--bcher-kva.example/", "https://www.xn--bcher-kva.example",
                       "https://xn--bcher-kva.example/", "https://xn--bcher-kva.example", "https://10.1.2.3/"};
    // No address for a browser: taken as stored.
    QTest::newRow("no-break space first") << QString::fromUtf8("\u00a0http://www.MySite.com/") << ""
        << QString::fromUtf8("\u00a0http://www.mysite.com")
        << QStringList{QString::fromUtf8("\u00a0http://www.mysite.com/"), QString::fromUtf8("\u00a0http://www.mysite.com"),
                       QString::fromUtf8("\u00a0http://mysite.com/"), QString::fromUtf8("\u00a0http://mysite.com"),
                       QString::fromUtf8("\u00a0http://www.mysite.com")};
    QTest::newRow("no scheme") << "www.MySite.com/" << "" << "www.mysite.com"
        << QStringList{"www.mysite.com/", "www.mysite.com", "mysite.com/", "mysite.com", "www.mysite.com"};
    // An empty home page still gives a full list, with "/" as A and C, not an empty one.
    QTest::newRow("empty") << "" << "" << "" << QStringList{"/", "", "/", "", ""};
}

void tst_LinkMatching::acceptedForms()
{
    QFETCH(QString, home);
    QFETCH(QString, ip);
    QFETCH(QString, normalised);
    QFETCH(QStringList, forms);
    // The call writes the normalised address back into home, so it has to come before the
    // comparison of home below.
    const QStringList got = AcceptedForms(home, ip);
    QCOMPARE(home, normalised);
    // The list starts with the normalised address and then holds A to E in order. Repeats are
    // kept: B is the normalised address again, so the size stays six.
    QCOMPARE(got, QStringList{normalised} + forms);
}

void tst_LinkMatching::urlHelpersChangeTheirArgument()
{
    QString u = QStringLiteral("HTTP://WWW.A.COM/");
    QCOMPARE(StripWWW(u), QStringLiteral("http://a.com/"));
    QCOMPARE(u, QStringLiteral("http://www.a.com/"));

    u = QStringLiteral("HTTP://A.COM");
    QCOMPARE(SetTrailingSlash(u, true), QStringLiteral("http://a.com/"));
    QCOMPARE(u, QStringLiteral("http://a.com/"));

    // Without an address nothing changes, letter case included.
    u = QStringLiteral("HTTP://WWW.A.COM/");
    QCOMPARE(SubstituteIPAddress(u, QString()), QStringLiteral("HTTP://WWW.A.COM/"));
    QCOMPARE(u, QStringLiteral("HTTP://WWW.A.COM/"));
    QCOMPARE(SubstituteIPAddress(u, QStringLiteral(" 10.0.0.1")), QStringLiteral("http:// 10.0.0.1/"));
    QCOMPARE(u, QStringLiteral("http://www.a.com/"));
}

void tst_LinkMatching::findLink_data()
{
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QStringList>("targets");
    QTest::addColumn<bool>("found");
    const QString home = QStringLiteral("HTTP://WWW.MYSITE.COM/");
    QTest::newRow("other case") << home << "" << QStringList{"http://x.com/", "http://www.MySite.com"} << true;
    QTest::newRow("spaces") << home << "" << QStringList{"  http://www.mysite.com/  "} << true;
    QTest::newRow("trailing slash added") << "http://www.mysite.com" << "" << QStringList{"http://www.mysite.com/"} << true;
    QTest::newRow("without www") << home << "" << QStringList{"http://mysite.com"} << true;
    QTest::newRow("without www, slash") << home << "" << QStringList{"http://mysite.com/"} << true;
    QTest::newRow("ip address") << home << "192.168.1.5" << QStringList{"http://192.168.1.5/"} << true;
    // Whole addresses are compared, so a page below the home page is no link to it.
    QTest::newRow("other page") << home << "" << QStringList{"http://www.mysite.com/links.html"} << false;
    // The accepted forms of this home page end in one slash at most: the stored slash is removed
    // first, and A puts one back.
    QTest::newRow("two slashes") << home << "" << QStringList{"http://www.mysite.com//"} << false;
    QTest::newRow("tab is no blank") << home << "" << QStringList{"\thttp://www.mysite.com/"} << false;
    // "/" is an accepted form only when the home page is empty; here each form holds at least the
    // scheme and host.
    QTest::newRow("single slash") << "http://mysite.com/" << "" << QStringList{"/"} << false;
    QTest::newRow("no targets") << home << "" << QStringList{} << false;
    // One address, two percent-encodings: the page's lists show what the parser decoded.
    QTest::newRow("page decoded, stored encoded") << "http://www.mysite.com/caf%C3%A9/" << ""
        << QStringList{"http://www.mysite.com/café/"} << true;
    QTest::newRow("page encoded, stored decoded") << "http://www.MySite.com/Café" << ""
        << QStringList{"http://mysite.com/CAF%c3%a9/"} << true;
    // "%7E" decodes to "~", so an address matches whether or not its writer escaped a character
    // that needs no escape.
    QTest::newRow("escaped unreserved letters") << "http://www.mysite.com/~me" << ""
        << QStringList{"http://www.mysite.com/%7Eme"} << true;
    // Decoding gives "café", and the accent counts, so "cafe" is another page.
    QTest::newRow("other text, encoded") << "http://www.mysite.com/cafe/" << ""
        << QStringList{"http://www.mysite.com/caf%C3%A9/"} << false;
    // Host names outside ASCII compare in their punycode form, the page's lists' form: a dotless i
    // names another host than an i.
    QTest::newRow("stored dotless i, page ASCII") << QString::fromUtf8("http://www.mys\u0131te.com/") << ""
        << QStringList{"http://www.MYSITE.com/"} << false;
    QTest::newRow("page dotless i, stored ASCII") << home << "" << QStringList{"http://www.xn--myste-p4a.com/"} << false;
    QTest::newRow("stored dotless i, page the same") << QString::fromUtf8("http://www.mys\u0131te.com/") << ""
        << QStringList{"http://www.xn--myste-p4a.com/"} << true;
    // A lone FF byte is no UTF-8, so the escape stays text and only the case of its hex digits is
    // evened out.
    QTest::newRow("escape that is no text") << "http://www.mysite.com/a%FF" << ""
        << QStringList{"http://www.mysite.com/a%ff"} << true;
}

void tst_LinkMatching::findLink()
{
    QFETCH(QString, home);
    QFETCH(QString, ip);
    QFETCH(QStringList, targets);
    QFETCH(bool, found);
    // home is the row's own copy, so the normalising that happens here changes nothing outside
    // this run.
    const QStringList forms = AcceptedForms(home, ip);
    QCOMPARE(FindLink(targets, forms), found);
}

void tst_LinkMatching::findImage_data()
{
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("found");
    // Only what follows the last slash of a source is compared, without regard to letter case.
    QTest::newRow("capitals") << QStringList{"http://a/logo.gif", "http://a/img/BANNER.GIF"} << "banner.gif" << true;
    QTest::newRow("no slash") << QStringList{"logo.gif", "banner.gif"} << "banner.gif" << true;
    // Every image counts, the page's first one too.
    QTest::newRow("only entry") << QStringList{"http://a/banner.gif"} << "banner.gif" << true;
    QTest::newRow("first entry") << QStringList{"banner.gif", "other.gif"} << "banner.gif" << true;
    QTest::newRow("percent-encoded name") << QStringList{"http://a/img/my%20banner.gif"} << "my banner.gif" << true;
    // A name with a folder doesn't match, even though the source ends in exactly that text: the
    // source's last part is just "banner.gif".
    QTest::newRow("file with folder") << QStringList{"x.gif", "http://a/img/banner.gif"} << "img/banner.gif" << false;
    // The listed source isn't trimmed, while the stored name is, as the row with blanks around the
    // name shows. The two arguments can't be swapped.
    QTest::newRow("untrimmed") << QStringList{"x.gif", "banner.gif "} << "banner.gif" << false;
    QTest::newRow("empty list") << QStringList{} << "banner.gif" << false;
    // The file name is read as the same text in an <img src> is.
    QTest::newRow("name with blanks around") << QStringList{"http://a/img/banner.gif"} << "  banner.gif\t" << true;
    QTest::newRow("name with no-break space") << QStringList{"http://a/img/banner.gif"} << "\u00a0banner.gif" << false;
    // The backslash is read as a slash, which makes this a name with a folder like the one above.
    QTest::newRow("name with a backslashed folder") << QStringList{"http://a/img/banner.gif"} << "img\\banner.gif"
                                                   << false;
    QTest::newRow("name outside its folder") << QStringList{"http://a/banner.gif"} << "../banner.gif" << false;
    // A "%" without two hex digits behind it is no escape and stands for itself on both sides.
    QTest::newRow("name with percent sign") << QStringList{"http://a/100%.gif"} << "100%.gif" << true;
}

void tst_LinkMatching::findImage()
{
    QFETCH(QStringList, sources);
    QFETCH(QString, file);
    QFETCH(bool, found);
    QCOMPARE(FindImage(sources, file), found);
}

// A page's targets as written, made absolute by the download component's rules, against the stored
// home page and banner name: both sides read alike, as a browser reads them.
void tst_LinkMatching::pageAgainstStoredValues_data()
{
    QTest::addColumn<QString>("page");    // the page's address
    QTest::addColumn<QString>("stored");  // the home page, or the banner name
    QTest::addColumn<QString>("written"); // the target (a link) or source (an image) as the page has it
    QTest::addColumn<bool>("image");
    QTest::addColumn<bool>("found");
    const QString page = QStringLiteral("http://www.partner.example/links/page.html");
    const QString secure = QStringLiteral("https://www.partner.example/links/");
    const QString home = QStringLiteral("http://www.mysite.example/");
    QTest::newRow("wrapped over two lines") << page << home << "http://www.mysite.exam\r\nple/" << false << true;
    // Only the line break is dropped. The four blanks behind it stay inside the path, so the
    // address is another one than the stored page.
    QTest::newRow("wrapped, indented") << page << "http://www.mysite.example/links/home.html"
                                       << "http://www.mysite.example/links/\n    home.html" << false << false;
    QTest::newRow("tab inside") << page << home << "http://www.my\tsite.example" << false << true;
    QTest::newRow("backslashes") << page << home << "http:\\\\www.mysite.example\\" << false << true;
    QTest::newRow("default port on the page") << page << home << "http://www.mysite.example:80/" << false << true;
    QTest::newRow("default port stored") << page << "http://www.mysite.example:80" << "http://www.mysite.example"
                                         << false << true;
    QTest::newRow("https default port") << page << "https://www.mysite.example" << "https://www.mysite.example:443/"
                                        << false << true;
    // Only the scheme's own default port may be left out: 80 for http and 443 for https. Port 8080
    // stays part of the address.
    QTest::newRow("other port") << page << home << "http://www.mysite.example:8080/" << false << false;
    QTest::newRow("three slashes") << page << home << "///www.mysite.example/" << false << true;
    QTest::newRow("empty user") << page << home << "http://@www.mysite.example/" << false << true;
    // Beside a page of the same scheme, "http:host" is a relative address; beside another, a host.
    QTest::newRow("http:host on an http page") << page << home << "http:www.mysite.example" << false << false;
    QTest::newRow("http:host on an https page") << secure << home << "http:www.mysite.example" << false << true;
    // The lone "%" stays while "%20" is a real escape. Both sides must treat the mixture alike, or
    // this address would not match itself.
    QTest::newRow("stray percent sign") << page << "http://www.mysite.example/100%/a%20b"
                                        << "http://www.mysite.example/100%/a%20b" << false << true;
    QTest::newRow("international name") << page << QString::fromUtf8("http://b\u00fccher.example")
                                        << "http://xn--bcher-kva.example/" << false << true;
    QTest::newRow("international name, capitals") << page << "http://xn--bcher-kva.example"
                                                  << QString::fromUtf8("http://B\u00dcCHER.example") << false << true;
    // Only control characters and the plain blank are stripped from the ends of an address. With a
    // no-break space in front the text no longer begins with a scheme and is read as a path beside
    // the page; behind the address, it becomes part of the path.
    QTest::newRow("no-break space before") << page << home << QString::fromUtf8("\u00a0http://www.mysite.example/")
                                           << false << false;
    QTest::newRow("no-break space after") << page << home << QString::fromUtf8("http://www.mysite.example/\u00a0")
                                          << false << false;
    QTest::newRow("ideographic space before") << page << home << QString::fromUtf8("\u3000http://www.mysite.example/")
                                              << false << false;
    QTest::newRow("byte order mark before") << page << home << QChar(0xFEFF) + QStringLiteral("http://www.mysite.example/")
                                            << false << false;
    // A blank can't stand in a host name, so the target has no absolute address and matches no
    // home page.
    QTest::newRow("no valid address") << page << home << "http://www.my site.example/" << false << false;
    QTest::newRow("banner in a backslashed folder") << page << "mybanner.gif" << "images\\mybanner.gif" << true << true;
    QTest::newRow("banner wrapped") << page << "mybanner.gif" << "img/my\nbanner.gif" << true << true;
    // Blanks at the ends go on both sides, but the one inside the name is compared.
    QTest::newRow("banner with blanks") << page << "my banner.gif " << " my banner.gif" << true << true;
    QTest::newRow("banner with no-break space") << page << "mybanner.gif" << QString::fromUtf8("\u00a0mybanner.gif")
                                                << true << false;
    QTest::newRow("banner stored with no-break space") << page << QString::fromUtf8("\u00a0mybanner.gif")
                                                       << "mybanner.gif" << true << false;
    QTest::newRow("banner with percent sign") << page << "100%.gif" << "/img/100%.gif" << true << true;
}

void tst_LinkMatching::pageAgainstStoredValues()
{
    QFETCH(QString, page);
    QFETCH(QString, stored);
    QFETCH(QString, written);
    QFETCH(bool, image);
    QFETCH(bool, found);
    const WebUrl::Resolver resolve(page);
    // The view passed to the resolver doesn't own its bytes, so they are kept in a named array
    // that outlives the call.
    const QByteArray utf8 = written.toUtf8();
    const QStringList listed{resolve(std::string_view(utf8.constData(), size_t(utf8.size())))};
    if (image) {
        QCOMPARE(FindImage(listed, stored), found);
    } else {
        // AcceptedForms changes its argument, so it gets a copy and the row's value stays as
        // stored.
        QString home = stored;
        QCOMPARE(FindLink(listed, AcceptedForms(home, QString())), found);
    }
}

// Targets and stored forms whose letter case or escapes are not plain ASCII: the matching gives
// what Qt's full upper-case mapping of both sides gives, and the answer each row names.
void tst_LinkMatching::caseAndEscapesAsQtMapsThem_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("form");
    QTest::addColumn<bool>("found");
    const auto row = [](const char* name, const QString& target, const QString& form, bool found) {
        QTest::newRow(name) << target << form << found;
    };
    // "ß" folds to two letters, so the sides match at different lengths: "straße" has six
    // characters and "STRASSE" seven.
    row("sharp s on the page", u"http://a/stra\u00dfe"_qs, "http://a/STRASSE", true);
    row("sharp s stored", "http://a/strasse", u"http://a/stra\u00dfe"_qs, true);
    row("sharp s, escaped", "http://a/stra%C3%9Fe", "http://a/strasse", true);
    // U+1E9E is already a capital and stays as it is, so unlike the small letter it does not
    // become "SS".
    row("capital sharp s", u"http://a/stra\u1e9ee"_qs, "http://a/strasse", false);
    row("dotted capital I on the page", u"http://a/\u0130"_qs, "http://a/i", false);
    row("dotted capital I stored", "http://a/i", u"http://a/\u0130"_qs, false);
    // The letter is in the path here. In a host name AcceptedForms would have made punycode of it,
    // and then it matches no "i", as the findLink rows show.
    row("dotless i stored", "http://a/i", u"http://a/\u0131"_qs, true);
    row("dotless i on the page", u"http://a/\u0131"_qs, "http://a/I", true);
    row("Kelvin sign on the page", u"http://a/\u212a"_qs, "http://a/k", false);
    row("Kelvin sign stored", "http://a/k", u"http://a/\u212a"_qs, false);
    // The three escaped bytes form one character, so they must be decoded together and not one by
    // one.
    row("Kelvin sign, escaped", "http://a/%E2%84%AA", u"http://a/\u212a"_qs, true);
    row("full-width letters", u"http://a/\uff41\uff42"_qs, u"http://a/\uff21\uff22"_qs, true);
    row("full-width against ASCII", u"http://a/\uff41"_qs, "http://a/a", false);
    row("ligature ff", u"http://a/\ufb00"_qs, "http://a/FF", true);
    row("final sigma", u"http://a/\u03c2"_qs, u"http://a/\u03c3"_qs, true);
    // U+0149 has no single capital: it becomes U+02BC followed by "N", so one character here
    // equals two there.
    row("n after an apostrophe", "http://a/\u02bcn", u"http://a/\u0149"_qs, true);
    row("capital N after an apostrophe", u"http://a/\u02bcN"_qs, u"http://a/\u0149"_qs, true);
    row("accent against none", "http://a/cafe", u"http://a/caf\u00e9"_qs, false);
    row("both empty", "", "", true);
    // Trimming leaves nothing, and nothing equals the empty form.
    row("blanks only", "   ", "", true);
    row("empty against text", "", "http://a/", false);
    row("trailing blanks", "http://a/  ", "http://A/", true);
    row("trailing blanks stored", "http://a/", " http://A/ ", true);
    row("trailing tab", "http://a/\t", "http://a/", false);
    row("trailing no-break space", u"http://a/\u00a0"_qs, "http://a/", false);
    row("escaped tilde", "http://a/%7e", "http://a/~", true);
    row("escaped lower case", "http://a/%61", "http://a/A", true);
    row("escape that is no text", "http://a/%ff", "http://a/%FF", true);
    // Escapes that stay undecoded are compared digit by digit, so FE and FF differ.
    row("escape that is no text, other", "http://a/%fe", "http://a/%FF", false);
    row("lone percent", "http://a/100%", "http://a/100%", true);
    row("cut escape", "http://a/%4", "http://a/%4", true);
    row("escape against its letters", "http://a/%41", "http://a/%2541", false);
    // An escape or a character outside ASCII at each place of a run of four.
    row("escape first", "%41bcdefgh", "ABCDEFGH", true);
    row("escape second", "a%42cdefgh", "ABCDEFGH", true);
    row("escape third", "ab%43defgh", "ABCDEFGH", true);
    row("escape fourth", "abc%44efgh", "ABCDEFGH", true);
    row("escape fifth", "abcd%45fgh", "ABCDEFGH", true);
    row("escape at the end", "abcdefg%48", "ABCDEFGH", true);
    row("letter outside ASCII, fourth", u"abc\u0125"_qs, u"ABC\u0124"_qs, true);
    // The sixth character grows into two, so "abcdeß" with six characters equals "ABCDESS" with
    // seven. A comparison that first checked the lengths would miss it.
    row("letter outside ASCII, sixth", u"abcde\u00df"_qs, "ABCDESS", true);
    // The code of U+2525 has 0x25, the percent sign, as its low byte. The row fails if a character
    // is judged by that byte alone.
    row("sign that ends in a percent byte", u"abc\u2525"_qs, "ABC%", false);
    row("same length, other letter", "http://a/ab", "http://a/ac", false);
    // One side is the start of the other, so the comparison must not stop when the shorter one
    // ends.
    row("longer", "http://a/abc", "http://a/ab", false);
}

void tst_LinkMatching::caseAndEscapesAsQtMapsThem()
{
    QFETCH(QString, target);
    QFETCH(QString, form);
    QFETCH(bool, found);
    // Checks the reference folding against the row first. If this line fails, qtFolded or the row
    // is off; if the next one does, FindLink is.
    QCOMPARE(qtFolded(target, true) == qtFolded(form, true), found);
    // An unrelated target comes first, so a match must be found beyond the start of the list.
    QCOMPARE(FindLink({QStringLiteral("http://other/"), target}, {form}), found);
    // An image source's last part is compared the same way, without trimming.
    const QString name = target.mid(target.lastIndexOf(u'/') + 1);
    // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole text, as with "ABCDEFGH".
    const QString file = form.mid(form.lastIndexOf(u'/') + 1);
    // FindImage trims and resolves such names before comparing, so the plain folding of the text
    // would not predict its answer. The slot after this one covers them.
    if (file.isEmpty() || file.contains(u'%') || file.trimmed() != file) return;   // read as a path first
    // Worked out anew instead of using found, because that answer is for whole addresses with the
    // blanks around them dropped.
    const bool sameName = qtFolded(name, false) == qtFolded(file, false);
    QCOMPARE(FindImage({QStringLiteral("http://s/img/x.gif"), QStringLiteral("http://s/img/") + name}, file), sameName);
}

// Stored banner names, plain and not: the name is read as a page's <img src> with the same text
// and compared with what a page in the same folder lists for that text. A name that is no file
// in its folder ("..", "ftp:b.gif") is compared as it is stored.
void tst_LinkMatching::imageNamesAsTheParserReadsThem_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("found");
    QTest::newRow("plain") << "banner.gif" << true;
    QTest::newRow("signs a path keeps") << "a-b_c~d!e$f&g(h)i*j+k,l;m=n@o.gif" << true;
    QTest::newRow("capitals") << "BANNER.GIF" << true;
    // Only one dot or two have a meaning as a path segment; three are an ordinary file name.
    QTest::newRow("three dots") << "..." << true;
    QTest::newRow("dot: the folder") << "." << true;
    QTest::newRow("escaped dot: the folder") << "%2e" << true;
    QTest::newRow("two dots") << ".." << false;
    QTest::newRow("same scheme") << "http:banner.gif" << true;
    QTest::newRow("other scheme") << "ftp:banner.gif" << false;
    // A scheme has to start with a letter, so "1:" is simply part of the file name, whereas "ftp:"
    // above leads away from the folder.
    QTest::newRow("colon, no scheme") << "1:banner.gif" << true;
    QTest::newRow("apostrophe") << "it's.gif" << true;
    QTest::newRow("blank inside") << "my banner.gif" << true;
    QTest::newRow("query") << "banner.gif?x=1" << true;
    QTest::newRow("fragment") << "banner.gif#top" << true;
    QTest::newRow("sharp s") << u"stra\u00dfe.gif"_qs << true;
    QTest::newRow("braces") << "{b}.gif" << true;
    QTest::newRow("backslash") << "b\\c.gif" << false;
}

void tst_LinkMatching::imageNamesAsTheParserReadsThem()
{
    QFETCH(QString, file);
    QFETCH(bool, found);
    const WebUrl::Resolver resolve(QStringLiteral("http://s/img/page.html"));
    const QByteArray utf8 = file.toUtf8();
    const QString listed = resolve(std::string_view(utf8.constData(), size_t(utf8.size())));
    QCOMPARE(FindImage({QStringLiteral("http://s/img/x.gif"), listed}, file), found);
    // Swaps the letter case of both sides. For the sharp s row the stored name becomes
    // "STRASSE.GIF" while the listed one keeps its "ß", so lower-casing alone would not make them
    // equal.
    QCOMPARE(FindImage({QStringLiteral("http://s/img/x.gif"), listed.toLower()}, file.toUpper()), found);
}

// The tested functions work on strings alone, so no application object is created.
QTEST_APPLESS_MAIN(tst_LinkMatching)
#include "tst_linkmatching.moc"
