// The page reader (PageLinks, PageEncoding) against the HTML standard: tree-construction cases
// whose lists come from html5lib, what a browser fetches besides <a href> and <img src>, how the
// page's bytes are read as text, and pages fetched from a real server on 127.0.0.1.
#include "LocalServers.h"
#include "common/TestEnv.h"
#include "platform/controls/HttpControl.h"
#include "platform/controls/PageEncoding.h"
#include "platform/controls/PageLinks.h"
#include "platform/controls/StopRequest.h"
#include "platform/controls/YieldUntil.h"
#include "platform/ui/ListBox.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace std::chrono_literals;

namespace {
// The two lists a page yields, in the order the reader found the entries. The tests compare them
// whole, so a wrong order or a duplicate entry fails just as a missing one does.
struct Lists
{
    QStringList anchors, images;
};

// Runs the reader on bytes held in memory, with no server involved. An empty contentType stands
// for a reply that declares no charset, so the encoding is then settled from the page's own bytes.
Lists parse(const QByteArray& page, const QByteArray& contentType = QByteArray())
{
    Lists l;
    // The second argument is the page's address. Left empty, targets are not made absolute, which
    // is why the tables can expect plain values such as "next" or "row.gif" instead of whole URLs.
    HttpControl::ParseLinks(page, QString(), l.anchors, l.images, nullptr, contentType);
    return l;
}

// One page and the lists expected for it. The name doubles as the row name in Qt Test's output
// and, for treeCases(), as the key looked up in kChangedSince, so renaming a row there means
// renaming it in both places.
struct TreeCase
{
    const char* name;
    const char* html;
    // For treeCases() these are html5lib's answers as they stand, not adjusted to what the reader
    // should give; treeConstruction_data() makes that adjustment. For templateCases() they are
    // used directly.
    QStringList anchors, images;
};

// Pages where the tree builder decides which elements exist, with the lists html5lib 1.1 gives
// (tests/controls/fixtures/html5lib_lists.py). One row differs, where the standard has changed
// since: "</br>" now leaves svg and math as "</p>" does (kChangedSince).
const QList<TreeCase>& treeCases()
{
    // Built on the first call and shared afterwards, so index k means the same row in the table
    // and in html5lib's output lines. To read a row, follow the tree: in "select closed by the
    // next cell" the list box drops <a href=in>, the next <td> closes the list box, and <a
    // href=next> becomes a link, giving {"next"}. In "frameset replaces an empty body" nothing
    // before the frameset keeps the body in place, so x is lost with it and y comes too late,
    // giving two empty lists.
    static const QList<TreeCase> cases{
        {"select closed by the end of its cell",
         "<table><tr><td><select><option>1</td></tr></table><a href=\"http://www.mysite.example/\">",
         {"http://www.mysite.example/"}, {}},
        {"select closed by the next cell",
         "<table><tr><td><select><option><a href=in><td><a href=next></table>",
         {"next"}, {}},
        {"select closed by the next row",
         "<table><tr><td><select><tr><td><img src=row.gif></table>",
         {}, {"row.gif"}},
        {"select closed by a table",
         "<table><td><select><table><a href=t></table>",
         {"t"}, {}},
        {"select closed by a caption",
         "<table><td><select><caption><a href=c></caption></table>",
         {"c"}, {}},
        {"end of a cell that is not open",
         "<table><tr><select></td><a href=no></select><a href=yes></table>",
         {"yes"}, {}},
        {"select outside a table keeps going",
         "<select></td></tr></table><a href=no></select><a href=yes>",
         {"yes"}, {}},
        {"select in a nested table",
         "<table><td><table><td><select></table><a href=inner></table><a href=outer>",
         {"inner", "outer"}, {}},
        {"select closed by input",
         "<select><input><a href=after>",
         {"after"}, {}},
        {"value open at the end",
         "<a href=ok><img src='><a href=\"after.html\">",
         {"ok"}, {}},
        {"double-quoted value open at the end",
         "<a href=ok><a href=\"x><img src=y>",
         {"ok"}, {}},
        {"attribute name at the end",
         "<a href=ok><a href",
         {"ok"}, {}},
        {"frameset replaces an empty body",
         "<a href=x></a><frameset><frame src=f></frameset><a href=y>",
         {}, {}},
        {"frameset after head",
         "<html><head><title>t</title></head><frameset><noframes><a href=n></noframes></frameset><a href=after>",
         {}, {}},
        {"frameset after text is ignored",
         "<a href=x>text</a><frameset><a href=y>",
         {"x", "y"}, {}},
        {"frameset after an image is ignored",
         "<img src=i><frameset><a href=y>",
         {"y"}, {"i"}},
        {"frameset after body tag is ignored",
         "<body><a href=x></a><frameset><a href=y>",
         {"x", "y"}, {}},
        {"frameset after blanks and comments",
         " \n<!-- c --><div><a href=x></a></div><frameset><a href=y>",
         {}, {}},
        {"frameset after a hidden input",
         "<input type=hidden><frameset><a href=y>",
         {}, {}},
        {"frameset after a text input is ignored",
         "<input><frameset><a href=y>",
         {"y"}, {}},
        {"p end tag leaves math",
         "<p><math></p><style><a href=x></style><a href=y>",
         {"y"}, {}},
        {"br end tag leaves svg",
         "<svg><g></br><script><a href=s></script><a href=t>",
         {"s", "t"}, {}},
        {"end tag of the div around the svg",
         "<div><svg><g></div><style><a href=q></style><a href=r>",
         {"r"}, {}},
        {"svg element end tag",
         "<svg><g><a href=s1></a></g><style><a href=s2></style></svg><style><a href=h></style><a href=after>",
         {"s1", "s2", "after"}, {}},
        {"math title is not html",
         "<math><title><style><a href=m></style></title></math><a href=after>",
         {"after"}, {}},
        {"svg title is html",
         "<svg><title><style><a href=s></style></title></svg><a href=after>",
         {"after"}, {}},
        {"math mi holds html",
         "<math><mi><style><a href=m></style></mi></math><a href=after>",
         {"after"}, {}},
        {"annotation-xml with html",
         "<math><annotation-xml encoding=\"text/html\"><style><a href=h></style></annotation-xml></math><a href=z>",
         {"z"}, {}},
        {"annotation-xml with xhtml",
         "<math><annotation-xml encoding=\"Application/XHTML+XML\"><style><a href=h></style></annotation-xml></math><a href=z>",
         {"z"}, {}},
        {"annotation-xml without html",
         "<math><annotation-xml><style><a href=h></style></annotation-xml></math><a href=z>",
         {"z"}, {}},
        {"svg inside annotation-xml",
         "<math><annotation-xml><svg><foreignObject><style><a href=f></style></foreignObject></svg></annotation-xml></math>",
         {}, {}},
        {"svg inside math is math",
         "<math><svg><foreignObject><style><a href=f></style></foreignObject></svg></math>",
         {}, {}},
        {"foreignObject end ignored while its html is open",
         "<svg><foreignObject><a href=h></foreignObject><style><a href=s></style></svg>",
         {"h"}, {}},
        {"nested svg in foreignObject",
         "<svg><foreignObject><svg></svg><style><a href=h></style></foreignObject></svg>",
         {}, {}},
        {"table cell closes the svg in it",
         "<table><tr><td><svg><g></td><td><style><a href=x></style><a href=y></table>",
         {"y"}, {}},
        {"area and image map",
         "<map name=m><area href=a1.html><area nohref><area href=a2.html></map>",
         {"a1.html", "a2.html"}, {}},
        {"area inside svg is not html",
         "<svg><area href=s></svg>",
         {}, {}},
        {"CDATA in svg",
         "<svg><![CDATA[<a href=no>]]><a href=yes></svg>",
         {"yes"}, {}},
        {"stray div end tag inside svg",
         "<svg></div><image src=J7><a href=in></svg><a href=out>",
         {"in", "out"}, {}},
        {"div end tag around the svg",
         "<div><svg></div><image src=J7>",
         {}, {"J7"}},
        {"stray table end tag inside math",
         "<math></tbody><html><image src=J3>",
         {}, {}},
        {"end of the link around the svg",
         "<a href=A0><svg></a><a xlink:href=X1>",
         {"A0"}, {}},
        {"foreignObject closed after its html",
         "<svg><foreignObject><a href=h></a></foreignObject><style><a href=s></style></svg>",
         {"h", "s"}, {}},
        {"CDATA outside svg",
         "<![CDATA[<a href=x>]]><a href=y>",
         {"y"}, {}},
        // An <a> that the tree builder puts in MathML is no link; one in a text integration point
        // (mi, mo, mn, ms, mtext), in annotation-xml holding HTML, or in svg is.
        {"math a is no link",
         "<math><a href=m>me</a></math><a href=after>",
         {"after"}, {}},
        {"math a after the end of mi",
         "<math><mi>x</mi><a href=m></math>",
         {}, {}},
        {"math a with xlink:href",
         "<math><a xlink:href=x href=y></math>",
         {}, {}},
        {"a in math's text integration points",
         "<math><mi><a href=mi></a></mi><mo><a href=mo></a></mo><mn><a href=mn></a></mn><ms><a href=ms></a></ms>"
         "<mtext><a href=mtext></a></mtext></math>",
         {"mi", "mo", "mn", "ms", "mtext"}, {}},
        {"a in mglyph inside mi",
         "<math><mi><mglyph><a href=x></mglyph></mi></math>",
         {}, {}},
        {"a in annotation-xml with html",
         "<math><annotation-xml encoding=text/html><a href=h></annotation-xml>"
         "<annotation-xml encoding=application/xhtml+xml><a href=x></annotation-xml></math>",
         {"h", "x"}, {}},
        {"a in annotation-xml without html",
         "<math><annotation-xml><a href=h></annotation-xml></math>",
         {}, {}},
        {"svg a in annotation-xml",
         "<math><annotation-xml><svg><a href=s></svg></annotation-xml></math>",
         {"s"}, {}},
        {"math in foreignObject",
         "<svg><foreignObject><math><a href=m></a><mi><a href=i></mi></math></foreignObject></svg>",
         {"i"}, {}},
        {"a after a p that leaves math",
         "<math><p><a href=x>",
         {"x"}, {}},
        {"svg a, xlink:href first",
         "<svg><a xlink:href=s href=t></a></svg>",
         {"s"}, {}},
        {"template in the body",
         "<template><a href=\"http://www.mysite.example/\">me</a><img src=\"banner.gif\"></template><a href=after>",
         {"after"}, {}},
    };
    return cases;
}

// One page and the raw href that sets its base. A null base and an empty one are different
// answers: "empty href" expects a base whose href is "", while "svg base is not html" expects no
// base at all.
struct BaseCase
{
    const char* name;
    const char* html;
    const char* base;   // null: the page has no base
};

// Which element sets the page's base, with the href html5lib 1.1's tree gives it (the first HTML
// base element with an href, outside a template's contents: fixtures/html5lib_lists.py).
const QList<BaseCase>& baseCases()
{
    static const QList<BaseCase> cases{
        {"in the head", "<head><base href=http://b.example/></head><a href=x>", "http://b.example/"},
        {"after the links", "<a href=x><base href=late/>", "late/"},
        {"one without href is skipped", "<base target=_top><base href=second/>", "second/"},
        {"the first of two", "<base href=one/><base href=two/>", "one/"},
        {"the first even when it does not parse", "<base href='http://[bad/'><base href=two/>", "http://[bad/"},
        {"svg base is not html", "<svg><base href=s></svg><a href=x>", nullptr},
        {"svg base, then an html one", "<svg><base href=s></svg><base href=h>", "h"},
        {"in foreignObject", "<svg><foreignObject><base href=f></foreignObject></svg>", "f"},
        {"in svg title", "<svg><title><base href=svgtitle></title></svg>", "svgtitle"},
        {"in math mi", "<math><mi><base href=m></mi></math>", "m"},
        {"in math annotation-xml", "<math><annotation-xml><base href=m></annotation-xml></math>", nullptr},
        {"after leaving svg", "<svg><p><base href=after-breakout>", "after-breakout"},
        {"in a list box", "<select><base href=s></select><base href=h>", "h"},
        {"in a table", "<table><base href=t><tr><td>x</table>", "t"},
        {"in a template", "<template><base href=t></template><base href=x>", "x"},
        {"in nested templates", "<template><template></template><base href=t2></template><base href=x>", "x"},
        {"stray template end tag", "</template><base href=stray-end>", "stray-end"},
        {"in text of comments, scripts, styles, text areas and titles",
         "<!-- <base href=c> --><script><base href=s></script><style><base href=st></style>"
         "<textarea><base href=ta></textarea><title><base href=ti></title><base href=real>",
         "real"},
        {"in an attribute value", "<div title='<base href=no>'><base href=yes>", "yes"},
        {"cut off by the end of the page", "<a href=x><base href='http://y/", nullptr},
        {"character references", "<base href='http://b.example/?a=1&amp;b=2&copy'>", "http://b.example/?a=1&b=2\u00a9"},
        {"in the body after text", "<p>x<base href=late>", "late"},
        {"empty href", "<base href=''>", ""},
        {"capitals", "<BASE HREF=U>", "U"},
        {"two hrefs", "<base href=first href=second>", "first"},
        {"after a frameset that is ignored", "<a href=x>text</a><frameset><base href=f>", "f"},
    };
    return cases;
}

// A template's contents are no part of the page: nothing in them is listed, wherever the template
// stands. html5lib 1.1 reads <template> as an ordinary element, so these lists are parse5's
// (Debian's node-parse5 7.1, through fixtures/parse5_lists.js, which reads the tree as
// html5lib_lists.py does), checked in as it gave them.
const QList<TreeCase>& templateCases()
{
    // Many rows put an end tag inside the template to check that it cannot reach out of it. In
    // "its table end does not end the table" the </table> in the template is dropped, so the outer
    // cell is still open when the template ends; the list box there then swallows <a href=no>, and
    // y is the one link left. The rows with style, script and text area check the reverse:
    // </template> in their text ends nothing, so the link after it stays shut out until the real
    // end tag.
    static const QList<TreeCase> cases{
        {"link and banner in a template",
         "<template><a href=\"http://www.mysite.example/\">me</a><img src=\"banner.gif\"></template><a href=after><img src=shown.gif>",
         {"after"}, {"shown.gif"}},
        {"nested templates",
         "<template><template><a href=t2></template><a href=t1></template><a href=out>",
         {"out"}, {}},
        {"capitals",
         "<TEMPLATE><A HREF=x></TEMPLATE><a href=y>",
         {"y"}, {}},
        {"template without an end",
         "<a href=before><template><a href=x><img src=i>",
         {"before"}, {}},
        {"stray template end tag",
         "</template><a href=x>",
         {"x"}, {}},
        {"in the head",
         "<head><template><a href=h><img src=hi></template></head><body><a href=b>",
         {"b"}, {}},
        {"after the body",
         "</body></html><template><a href=x></template><a href=y>",
         {"y"}, {}},
        {"inside a link",
         "<a href=outer><template><a href=inner></template></a>",
         {"outer"}, {}},
        {"in a table",
         "<table><template><tr><td><a href=x></template><tr><td><a href=y></table>",
         {"y"}, {}},
        {"in a table row",
         "<table><tr><template><td><a href=x></td></template><td><a href=y></table>",
         {"y"}, {}},
        {"its table end does not end the table",
         "<table><tr><td><template></table><a href=x></template><select><a href=no></select><a href=y></table>",
         {"y"}, {}},
        {"a table left open in it",
         "<template><table></template><a href=x>",
         {"x"}, {}},
        {"in a caption",
         "<table><caption><template></caption><a href=x></template></caption><a href=y>",
         {"y"}, {}},
        {"in a list box",
         "<select><template><a href=x></template><a href=no></select><a href=y>",
         {"y"}, {}},
        {"a list box left open in it",
         "<template><select><option></template><a href=y>",
         {"y"}, {}},
        {"a list box in it inside a list box",
         "<select><template><select></select></template><a href=no></select><a href=yes>",
         {"yes"}, {}},
        {"its list box end does not end the list box",
         "<select><template></select><a href=x></template><a href=no></select><a href=y>",
         {"y"}, {}},
        {"in a list box in a cell",
         "<table><tr><td><select><template><td><a href=t></template><td><a href=c></table>",
         {"c"}, {}},
        {"svg's template is no template",
         "<svg><template><a href=s></a></template></svg>",
         {"s"}, {}},
        {"math's template is no template",
         "<math><template><a href=m></template></math><a href=z>",
         {"z"}, {}},
        {"in foreignObject",
         "<svg><foreignObject><template><a href=t></template><a href=f></foreignObject></svg><a href=after>",
         {"f", "after"}, {}},
        {"its end closes the svg opened in it",
         "<template><svg><g></template><a href=x>",
         {"x"}, {}},
        {"its end in foreignObject closes the svg opened in it",
         "<svg><foreignObject><template><svg><g></template><style><a href=s></style><a href=f></foreignObject></svg>",
         {"f"}, {}},
        {"its end inside an svg template",
         "<template><svg><template><a href=s></template></svg></template><a href=after>",
         {"after"}, {}},
        {"its end after a stray end tag in foreignObject",
         "<svg><foreignObject><template></div></foreignObject><a href=x></template><a href=y>",
         {"y"}, {}},
        {"in svg desc",
         "<svg><desc><template><svg><g></template></desc><a href=z></svg>",
         {"z"}, {}},
        {"in math mi",
         "<math><mi><template><a href=m></template><a href=mi></mi></math>",
         {"mi"}, {}},
        {"math text left open in it",
         "<template><math><mtext><a href=n></template><a href=y>",
         {"y"}, {}},
        {"in annotation-xml with html",
         "<math><annotation-xml encoding=text/html><template><a href=t></template><a href=h></annotation-xml></math>",
         {"h"}, {}},
        {"its end in a style is text",
         "<template><style></template><a href=no></style></template><a href=yes>",
         {"yes"}, {}},
        {"its end in a script is text",
         "<template><script></template><a href=n></script></template><a href=yes>",
         {"yes"}, {}},
        {"its end in a text area is text",
         "<template><textarea></template><a href=n></textarea></template><a href=yes>",
         {"yes"}, {}},
        {"plaintext in it",
         "<template><plaintext></template><a href=n>",
         {}, {}},
        {"a frameset in it",
         "<template><frameset></template><a href=y>",
         {"y"}, {}},
        {"frameset after a template in the head",
         "<template><img src=i>t</template><frameset><a href=y>",
         {}, {}},
        {"frameset after a template in the body",
         "<div><template></template><frameset><a href=y>",
         {"y"}, {}},
        {"frameset once the body started after a template",
         "<template></template><div><frameset><a href=y>",
         {"y"}, {}},
        {"frameset after the body's end tag and a template",
         "<template></template></body><frameset><a href=y>",
         {"y"}, {}},
    };
    return cases;
}

// Names of treeCases() rows where the reader must differ from html5lib's answer. Names are matched
// exactly, and a name that matches no row changes nothing without any message. What gets removed
// from such a row is fixed in treeConstruction_data(), so a further entry here needs its own
// adjustment there.
const QStringList kChangedSince{"br end tag leaves svg"};

// What a reference program answers for input given on its standard input: its output, or why
// it could not answer (the caller then skips).
struct Reference
{
    // Non-empty means the program could not be asked, and the test is skipped. It stays empty when
    // the program ran but timed out or failed, so that such a run is compared and fails instead of
    // passing for a skip.
    QString missing;
    // The program's standard output, or a short text such as "timed out" when it ran without
    // giving an answer. That text does not parse as the expected JSON, so the comparison in the
    // caller fails.
    QByteArray output;
};

// Runs the program once, hands it the whole input, and waits for it to finish. The order of the
// checks decides between a skip and a failure: not found, not started and exit status 77 fill
// missing; a timeout and other non-zero statuses go to output.
Reference askReference(const QString& program, const QStringList& arguments, const QByteArray& input)
{
    // QStandardPaths::findExecutable() returns an empty string when it finds nothing, and
    // askNode() passes that on unchecked; it turns into a skip here.
    if (program.isEmpty()) return {QStringLiteral("not installed"), {}};
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForStarted()) return {program + QStringLiteral(" did not start"), {}};
    p.write(input);
    // Closing the channel gives the program the end of its input. A script that reads standard
    // input to the end would otherwise go on waiting until the timeout below.
    p.closeWriteChannel();
    // 30 seconds is the limit for the whole run, not for one page. The QProcess destructor then
    // ends a program that is still running.
    if (!p.waitForFinished(30000)) return {QString(), "timed out"};
    // Exit status 77 is taken as "the library is missing", so it has to be tested before the
    // general check for a non-zero status, which would turn the skip into a failure.
    if (p.exitCode() == 77) return {QStringLiteral("python3-html5lib is not installed"), {}};
    // The program's error output goes into the answer, so a script that breaks fails the test and
    // does not look like a missing program.
    if (p.exitCode() != 0) return {QString(), "failed: " + p.readAllStandardError()};
    return {QString(), p.readAllStandardOutput()};
}

// html5lib's answer for each page, as fixtures/html5lib_lists.py gives it.
Reference askHtml5lib(const QList<const char*>& pages)
{
    QByteArray input;
    // One page per line, written as a JSON string. QJsonDocument holds an array or an object, not
    // a bare string, so the page is wrapped in an array and the brackets are cut off again: ["<a
    // href=x>"] becomes "<a href=x>" with its quotes. JSON escapes line breaks, so a page
    // containing one, such as the row "frameset after blanks and comments", still takes a single
    // line.
    for (const char* html : pages)
        input += QJsonDocument(QJsonArray{QString::fromUtf8(html)}).toJson(QJsonDocument::Compact).mid(1).chopped(1) + "\n";
    // The interpreter is named by its full path and not searched for. Where that path does not
    // exist the process does not start, and the callers skip.
    return askReference(QStringLiteral("/usr/bin/python3"), {TestEnv::fixture(QStringLiteral("controls/fixtures/html5lib_lists.py"))},
                        input);
}

// node's answer for a table given to one of the fixtures' scripts.
Reference askNode(const QString& script, const QByteArray& table, const QStringList& options = {})
{
    // The options stand before the script because node reads what follows the script's name as
    // arguments for the script. "--expose-internals" would have no effect behind it.
    return askReference(QStandardPaths::findExecutable(QStringLiteral("node")), options + QStringList{TestEnv::fixture(script)},
                        table);
}

// Pages' bases and targets with node's answers (fixtures/weburl/documentbase.json, written by
// fixtures/weburl/documentbase.js).
QJsonArray documentBaseTable()
{
    // A file that cannot be opened gives an empty table here, not a failure. documentBase_data()
    // checks the number of rows, so a missing fixture does not pass as a test with nothing to do.
    QFile f(TestEnv::fixture("controls/fixtures/weburl/documentbase.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).array();
}

// Labels and decoded pages with node's answers (fixtures/encoding/table.json, written by
// fixtures/encoding/expected.js).
QJsonObject encodingTable()
{
    // An unreadable file gives an empty object, in which "labels" and "pages" both read as empty
    // arrays. The row count checked in encodingLabels_data() catches that.
    QFile f(TestEnv::fixture("controls/fixtures/encoding/table.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Byte sequences in the multi-byte encodings, UTF-8 and UTF-16 with the encoding standard's
// reading of each (fixtures/encoding/multibyte.json, written by fixtures/encoding/multibyte.js).
QJsonArray multiByteTable()
{
    // The cases are under "rows" in the file's top object. A missing file or key gives an empty
    // array, which the row count in decodedAsTheStandardReads_data() turns into a failure.
    QFile f(TestEnv::fixture("controls/fixtures/encoding/multibyte.json"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object().value("rows").toArray();
}

// A page in UTF-16LE with its byte-order mark, code unit by code unit (lone surrogates too).
QByteArray utf16LE(std::u16string_view text)
{
    // The byte-order mark FF FE is what makes the reader take the page as UTF-16LE, since the
    // callers declare no charset.
    QByteArray bytes("\xff\xfe", 2);
    for (const char16_t c : text) {
        // Low byte first, then the high one: the unit D800 becomes the bytes 00 D8. Splitting the
        // units by hand keeps a surrogate without its partner in the page, where a text encoder
        // could replace it.
        bytes += char(c & 0xff);
        bytes += char(c >> 8);
    }
    return bytes;
}
}

// Qt Test runs the private slots as tests, and a slot whose name ends in _data fills the table for
// the slot of the same name without the ending. The parsing tests work on bytes in memory; those
// that fetch share one web server and one page directory, so a file written by an earlier test is
// still there later unless it is overwritten.
class TestPageLinks : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestEnv> env;
    // The directory the web server is started on; writePage() puts the pages here. It is declared
    // before the server, so on destruction the server goes first and the directory after it.
    QTemporaryDir pages;
    // Started once in initTestCase() and used by the fetching tests through web.port(), since the
    // port is not fixed.
    LocalServer web;

    // What one fetch left behind, copied out because the control and its list boxes end with
    // fetch().
    struct Fetched
    {
        // Set by GetComplete. It stays false when the connection failed or the page was not read
        // through, so a test has to check it before it trusts empty lists.
        bool complete = false;
        // anchors and images are the control's own lists; shownAnchors and shownImages are the
        // rows of the attached list boxes. They can differ in length, because a box stops at
        // HttpControl::MaxListEntries and the lists do not.
        QStringList anchors, images, shownAnchors, shownImages;
    };

    // Writes a page for the server to hand out, replacing an older one of the same name. A failed
    // open marks the test as failed but leaves only this helper; the caller goes on. The file is
    // closed, and its content flushed, when the function returns, so a fetch may follow at once.
    void writePage(const QString& name, const QByteArray& bytes) const
    {
        QFile f(pages.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Fetches one page with a fresh control, waits for it to end, and copies out the results. The
    // order matters: list boxes, signal handlers, address and local file are set before Connect(),
    // and Request() is made once Connect() has returned 1. With expand set to false, targets stay
    // as the page has them.
    Fetched fetch(const QString& path, bool expand = true)
    {
        Fetched f;
        HttpControl http;
        ListBox anchorList, imageList;
        http.setAnchorList(&anchorList);
        http.setImageFileList(&imageList);
        // The wait ends on ServerInactive and not on GetComplete. ServerInactive is told last, and
        // it also comes when a page is given up and GetComplete stays away, so waiting for
        // GetComplete could use up the whole time limit.
        bool done = false;
        // Both handlers write to locals of this function. The control is a local as well, so the
        // connections end with it.
        connect(&http, &HttpControl::GetComplete, this, [&] { f.complete = true; });
        connect(&http, &HttpControl::ServerInactive, this, [&] { done = true; });
        // The path is appended after arg() has put in the port. Percent escapes in it, such as the
        // %2F in "type/text%2Fhtml", are therefore not taken for place markers.
        http.setURL(QStringLiteral("http://127.0.0.1:%1/").arg(web.port()) + path);
        http.setLocalFile(env->home() + QStringLiteral("/$$$http.tmp"));
        http.setExpandLinks(expand);
        // 1 means connected; a closed port gives 0. Without a connection no request is made,
        // complete stays false, and the lists are still read so that the caller can look at them.
        if (http.Connect() == 1) {
            http.Request();
            // The result of the wait is not looked at here. After 30 seconds without
            // ServerInactive the lists are taken as they are, and it is left to the caller to
            // check complete.
            YieldUntil([&] { return done; }, 30s);
        }
        f.anchors = http.Anchors();
        f.images = http.Images();
        // The rows are read one by one from the boxes, so the tests see what was really put on
        // show and not a second copy of the control's lists.
        for (int k = 0; k < anchorList.count(); ++k) f.shownAnchors << anchorList.text(k);
        for (int k = 0; k < imageList.count(); ++k) f.shownImages << imageList.text(k);
        return f;
    }

private slots:
    // The expected anchors are copied from the table and then adjusted, because the table has to
    // keep html5lib's unchanged answer for treeCasesAreHtml5lib().
    void treeConstruction_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QStringList>("anchors");
        QTest::addColumn<QStringList>("images");
        for (const TreeCase& c : treeCases()) {
            QStringList anchors = c.anchors;
            // In "br end tag leaves svg" html5lib keeps <script> inside the svg and lists {"s",
            // "t"}. When </br> leaves the svg, the script is an HTML one whose content is text, so
            // the reader must give {"t"}.
            if (kChangedSince.contains(QLatin1String(c.name))) anchors.removeAll(QStringLiteral("s"));
            QTest::newRow(c.name) << QByteArray(c.html) << anchors << c.images;
        }
    }

    // Runs with no content type and no page address. The pages of the table are plain ASCII, so
    // the encoding has no part in the result.
    void treeConstruction()
    {
        QFETCH(QByteArray, html);
        QFETCH(QStringList, anchors);
        QFETCH(QStringList, images);
        const Lists l = parse(html);
        QCOMPARE(l.anchors, anchors);
        QCOMPARE(l.images, images);
    }

    // The table above is what html5lib says; skipped where python3-html5lib is not installed.
    void treeCasesAreHtml5lib()
    {
        // The pages go out in table order, and the answers are matched to the rows by position
        // alone. The script is run once for the whole table, not once per row.
        QList<const char*> htmls;
        for (const TreeCase& c : treeCases()) htmls << c.html;
        const Reference html5lib = askHtml5lib(htmls);
        if (!html5lib.missing.isEmpty()) QSKIP(qPrintable(html5lib.missing));
        // trimmed() removes the line break at the end of the output; without it the split would
        // give one empty line too many and the count below would not match.
        const QList<QByteArray> lines = html5lib.output.trimmed().split('\n');
        // This check has to come before the loop, which uses k for both the lines and the table.
        // It also catches an answer such as "timed out", which is a single line.
        QCOMPARE(lines.size(), treeCases().size());
        for (qsizetype k = 0; k < lines.size(); ++k) {
            // Each line is an array: links at 0, images at 1 and the base's href, or null, at 2.
            // The last one is read in baseCasesAreHtml5lib().
            const QJsonArray r = QJsonDocument::fromJson(lines[k]).array();
            const TreeCase& c = treeCases()[k];
            QCOMPARE(r.at(0).toVariant().toStringList(), c.anchors);
            QCOMPARE(r.at(1).toVariant().toStringList(), c.images);
        }
    }

    // The table goes in unadjusted, unlike in treeConstruction_data(). The deep pages are built
    // here because they would be unreadable as literals.
    void templateContents_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QStringList>("anchors");
        QTest::addColumn<QStringList>("images");
        for (const TreeCase& c : templateCases()) QTest::newRow(c.name) << QByteArray(c.html) << c.anchors << c.images;
        // Deeper than the reader keeps what each template shuts out (parse5's answers too); in a
        // table cell with a list box left open at each level.
        const QByteArray open = QByteArray("<template>").repeated(600);
        // 600 starts and 600 ends bring the depth back to 0, so the link that follows is part of
        // the page and is listed.
        QTest::newRow("600 templates, all ended") << open + QByteArray("</template>").repeated(600) + "<a href=x>"
                                                  << QStringList{"x"} << QStringList{};
        // With 599 ends the depth is still 1 at the link, so nothing may be listed. Together with
        // the row above this shows that the count stays exact at this depth: one end too few makes
        // the difference.
        QTest::newRow("600 templates, one left open") << open + QByteArray("</template>").repeated(599) + "<a href=x>"
                                                      << QStringList{} << QStringList{};
        // Each </template> has to drop the table, cell and list box opened in its own template.
        // After the last one the reader is back in the outer cell, which has no list box, so the
        // link counts; had one list box stayed open, it would swallow the link.
        QTest::newRow("600 templates in cells with list boxes")
            << "<table><td>" + QByteArray("<template><table><td><select>").repeated(600)
                + QByteArray("</template>").repeated(600) + "<a href=x>"
            << QStringList{"x"} << QStringList{};
    }

    // Uses the same comparison as treeConstruction(); the tables are kept apart because their
    // expected lists come from different reference programs.
    void templateContents()
    {
        QFETCH(QByteArray, html);
        QFETCH(QStringList, anchors);
        QFETCH(QStringList, images);
        const Lists l = parse(html);
        QCOMPARE(l.anchors, anchors);
        QCOMPARE(l.images, images);
    }

    void baseElement_data()
    {
        QTest::addColumn<QByteArray>("html");
        // A QJsonValue can be null or a string, so the column can tell "no base" from a base with
        // an empty href. A plain QString compares equal in both cases.
        QTest::addColumn<QJsonValue>("base");
        for (const BaseCase& c : baseCases())
            QTest::newRow(c.name) << QByteArray(c.html) << (c.base ? QJsonValue(QString::fromUtf8(c.base)) : QJsonValue());
    }

    // Checks which href is picked before anything is resolved against it. documentBase() covers
    // the resolving.
    void baseElement()
    {
        QFETCH(QByteArray, html);
        QFETCH(QJsonValue, base);
        std::optional<std::string> href;
        // ScanPageLinks() is called directly because the lists from ParseLinks() do not show the
        // base's href itself. The callback throws away the links and images it is given; href
        // stays without a value when the page has no base.
        ScanPageLinks(html.constData(), std::size_t(html.size()), [](void*, bool, std::string_view) {}, nullptr, nullptr,
                      &href);
        // Whether there is a base is compared first and the text afterwards. Comparing text alone
        // would let "no base" pass for "".
        QCOMPARE(href.has_value(), !base.isNull());
        if (href) QCOMPARE(QString::fromStdString(*href), base.toString());
    }

    // The table above is what html5lib says; skipped where python3-html5lib is not installed.
    void baseCasesAreHtml5lib()
    {
        // Sends the pages of the base table through the same script as the tree cases, in table
        // order, so that line k of the output belongs to row k.
        QList<const char*> htmls;
        for (const BaseCase& c : baseCases()) htmls << c.html;
        const Reference html5lib = askHtml5lib(htmls);
        if (!html5lib.missing.isEmpty()) QSKIP(qPrintable(html5lib.missing));
        const QList<QByteArray> lines = html5lib.output.trimmed().split('\n');
        QCOMPARE(lines.size(), baseCases().size());
        for (qsizetype k = 0; k < lines.size(); ++k) {
            const BaseCase& c = baseCases()[k];
            // A line that is no proper answer gives a short array, and at(2) is then undefined.
            // isNull() is false for an undefined value, so a broken line fails even in a row that
            // expects no base.
            const QJsonValue base = QJsonDocument::fromJson(lines[k]).array().at(2);
            QVERIFY2(c.base ? base == QJsonValue(QString::fromUtf8(c.base)) : base.isNull(), c.name);
        }
    }

    // Targets and sources made absolute against the page's base (fixtures/weburl/documentbase.json,
    // node's URL answers): the base's href read against the page's address, the page's address
    // when the base does not parse or is a data: or javascript: URL; a target that is no valid URL
    // against it is kept as written. The <base> stands after the link, as it may.
    void documentBase_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("href");
        const QJsonArray rows = documentBaseTable();
        // The check keeps the test from passing on an empty table when the fixture cannot be read.
        // It asks for a minimum and not an exact number, so rows may be added freely.
        QVERIFY(rows.size() > 20);
        for (const QJsonValue& v : rows) {
            const QJsonObject r = v.toObject();
            // The row is named after its base and target, which is what identifies a failing case
            // in the output; the page's address is not part of the name.
            const QString name = r.value("base").toString() + QStringLiteral(" + ") + r.value("target").toString();
            QTest::newRow(name.toUtf8().constData()) << r.value("page").toString() << r.value("base").toString()
                                                     << r.value("target").toString() << r.value("href").toString();
        }
    }

    // Puts the same target in a link and in an image and expects the same absolute address from
    // both. The page's address is given this time, so ParseLinks() makes the targets absolute.
    void documentBase()
    {
        QFETCH(QString, page);
        QFETCH(QString, base);
        QFETCH(QString, target);
        QFETCH(QString, href);
        // "&" must be replaced before the quote. For a"b the right result is a&quot;b; in the
        // other order the "&" just written would be escaped again, giving a&amp;quot;b, and the
        // reader would get back the text &quot; where a quote belongs.
        const auto quoted = [](const QString& v) { return QString(v).replace('&', "&amp;").replace('"', "&quot;"); };
        // Both values go into one arg() call, which fills the markers in a single pass. With two
        // calls in a row, a "%2" inside the target would be taken for the place of the base.
        const QByteArray html = QStringLiteral("<a href=\"%1\"><img src=\"%1\"><base href=\"%2\">")
                                    .arg(quoted(target), quoted(base))
                                    .toUtf8();
        QStringList anchors, images;
        HttpControl::ParseLinks(html, page, anchors, images);
        QCOMPARE(anchors, QStringList{href});
        QCOMPARE(images, QStringList{href});
    }

    // The checked-in answers are node's own (when node is installed here).
    void documentBaseTableIsNodesAnswer()
    {
        // The table itself is the script's input, and the script's output is expected to be the
        // same table. Nothing is written back to the fixture, so a difference shows up as a
        // failure.
        const Reference r = askNode("controls/fixtures/weburl/documentbase.js", QJsonDocument(documentBaseTable()).toJson());
        if (!r.missing.isEmpty()) QSKIP(qPrintable("node: " + r.missing));
        // The rows are compared whole, with their inputs, so a row that is lost, added or moved is
        // noticed as well as a changed address.
        QCOMPARE(QJsonDocument::fromJson(r.output).array(), documentBaseTable());
    }

    // Without expanding, the targets stay as written whatever the base; a page with no base, and
    // one whose base is ignored, read every target against the page's address.
    void baseAndThePagesAddress()
    {
        // The base would make both targets absolute, but with an empty page address nothing is
        // expanded, so "a.html" and "b.gif" come back as written.
        const QByteArray html = "<a href=a.html><base href=\"http://www.mysite.example/\"><img src=b.gif>";
        QStringList anchors, images;
        HttpControl::ParseLinks(html, QString(), anchors, images);
        QCOMPARE(anchors, QStringList{"a.html"});
        QCOMPARE(images, QStringList{"b.gif"});
        // The lists from the call before are passed in again. Expecting exactly one entry also
        // shows that ParseLinks() replaces their content and does not add to it.
        HttpControl::ParseLinks("<svg><base href=\"http://www.mysite.example/\"></svg><a href=a.html>",
                                "http://partner.example/l/", anchors, images);
        QCOMPARE(anchors, QStringList{"http://partner.example/l/a.html"});
        // The first base with an href is the one that counts, even when it cannot be used. The
        // second base does not step in for the javascript: one, so the target is read against the
        // page's address and not against other.example.
        HttpControl::ParseLinks("<base href=\"javascript:x\"><base href=\"http://other.example/\"><a href=a.html>",
                                "http://partner.example/l/", anchors, images);
        QCOMPARE(anchors, QStringList{"http://partner.example/l/a.html"});
        // A base in a template is not part of the page. The rule is the one templateCases() checks
        // for links, here seen through its effect on the address.
        HttpControl::ParseLinks("<template><base href=\"http://t.example/\"></template><a href=a.html>",
                                "http://partner.example/l/", anchors, images);
        QCOMPARE(anchors, QStringList{"http://partner.example/l/a.html"});
    }

    // What a browser follows or shows besides <a href> and <img src>; srcset candidates as the
    // standard's srcset parser reads them (a candidate with descriptors it rejects is dropped).
    void fetchedBesidesAnchorsAndImages_data()
    {
        QTest::addColumn<QByteArray>("html");
        QTest::addColumn<QStringList>("anchors");
        QTest::addColumn<QStringList>("images");
        // Of two href attributes the first counts, so the second area gives b.html and not c.html.
        // The last area has no href and adds nothing.
        QTest::newRow("image map") << QByteArray("<img src=map.gif usemap=#m><map name=m><area shape=rect href=\"a.html\">"
                                                 "<AREA HREF='b.html' href=c.html><area></map>")
                                   << QStringList{"a.html", "b.html"} << QStringList{"map.gif"};
        // The type is compared without regard to case. An input with no type, or of another type,
        // shows no picture, so its src is not listed.
        QTest::newRow("image buttons") << QByteArray("<input type=image src=go.gif><input type=IMAGE src=b.gif>"
                                                     "<input src=text.gif><input type=submit src=s.gif>")
                                       << QStringList{} << QStringList{"go.gif", "b.gif"};
        // src comes first, then the candidates in order. An address runs up to the next blank:
        // "d.jpg," loses its trailing comma, which ends that candidate, while the comma inside
        // "e,f.jpg" belongs to the address. After "3x" the comma ends the descriptor, so d.jpg
        // starts a new candidate without a blank.
        QTest::newRow("srcset candidates")
            << QByteArray("<img src=a.jpg srcset=\"b.jpg 2x, c.jpg 3x,d.jpg, e,f.jpg 100w\">")
            << QStringList{} << QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e,f.jpg"};
        // Commas and blanks ahead of a candidate are skipped, and "x.png,,," loses all its
        // trailing commas. No empty candidate comes of it, and the missing src adds nothing
        // either.
        QTest::newRow("srcset commas and blanks")
            << QByteArray("<img srcset=\" ,, x.png,,, y.png  1.5x ,z.png\">")
            << QStringList{} << QStringList{"x.png", "y.png", "z.png"};
        // Rejected are two densities together, a negative one, a height without a width, a width
        // of 0 and a word with no meaning. A height beside a width is accepted, and so is 1e1x,
        // since 1e1 is a valid number, 10.
        QTest::newRow("srcset rejected descriptors")
            << QByteArray("<img srcset=\"ok.png 1x, two.png 2x 3x, neg.png -1x, h.png 10h, wh.png 10w 20h, "
                          "bad.png 0w, junk.png foo, f.png 1e1x\">")
            << QStringList{} << QStringList{"ok.png", "wh.png", "f.png"};
        // The comma inside the parentheses does not split the candidate. "(a, b)" is one unknown
        // descriptor that spoils p.png as a whole; splitting at the comma would wrongly bring up
        // "b)" as an address.
        QTest::newRow("srcset parentheses")
            << QByteArray("<img srcset=\"p.png (a, b) 1x, q.png\">") << QStringList{} << QStringList{"q.png"};
        // References are decoded before the value is split into candidates, so the address holds a
        // plain "&".
        QTest::newRow("srcset references") << QByteArray("<img srcset=\"a.png?x=1&amp;y=2 1x\">") << QStringList{}
                                           << QStringList{"a.png?x=1&y=2"};
        // Sources are listed whatever their media condition says: both widths, the second source
        // and the fallback image appear, though a browser would pick one of them.
        QTest::newRow("picture sources")
            << QByteArray("<picture><source srcset=\"wide.webp 800w, narrow.webp 400w\" media=\"(min-width: 600px)\">"
                          "<source srcset=big.png><img src=fallback.png></picture>")
            << QStringList{} << QStringList{"wide.webp", "narrow.webp", "big.png", "fallback.png"};
        // A source belongs to the pictures only when it stands in a picture element. In a video
        // neither its srcset nor its src is an image.
        QTest::newRow("source outside picture") << QByteArray("<video><source src=v.mp4 srcset=v.png></video>")
                                                << QStringList{} << QStringList{};
        // The state "in a picture" must end with the end tag; a source that follows is again
        // outside.
        QTest::newRow("after picture ends") << QByteArray("<picture></picture><source srcset=late.png>")
                                            << QStringList{} << QStringList{};
        // In a list box the tree builder drops these tags, so neither the area nor the source
        // exists in the tree.
        QTest::newRow("in a list box") << QByteArray("<select><area href=a><picture><source srcset=s></select>")
                                       << QStringList{} << QStringList{};
    }

    void fetchedBesidesAnchorsAndImages()
    {
        QFETCH(QByteArray, html);
        QFETCH(QStringList, anchors);
        QFETCH(QStringList, images);
        const Lists l = parse(html);
        QCOMPARE(l.anchors, anchors);
        QCOMPARE(l.images, images);
    }

    // Named references decode by the longest name, however long the text that follows.
    void namedReferences_data()
    {
        QTest::addColumn<QByteArray>("href");
        QTest::addColumn<QString>("value");
        QTest::newRow("longest name") << QByteArray("&CounterClockwiseContourIntegral;") << QString(QChar(0x2233));
        // &notin; is a full name and becomes U+2209. "&notit;" is no name; its beginning "&not" is
        // one that may stand without a semicolon, but in an attribute a letter right after it
        // leaves the text untouched.
        QTest::newRow("legacy prefix") << QByteArray("&notin;&notit;") << QString(QChar(0x2209)) + "&notit;";
        QTest::newRow("legacy before a letter") << QByteArray("?a&copyx") << QString("?a&copyx");
        QTest::newRow("no such name") << QByteArray("&zzzz;&") << QString("&zzzz;&");
        QTest::newRow("two code points") << QByteArray("&NotEqualTilde;") << QString("\u2242\u0338");
        // Read from the left: "&ampamp" stays, because a letter follows "&amp"; "&amp;" becomes
        // "&"; "ampx" follows as plain text; "&a" is no name. The "&" just made is not read again
        // together with "ampx".
        QTest::newRow("name-like run") << QByteArray("&ampamp&amp;ampx&a") << QString("&ampamp&ampx&a");
    }

    // The value is put between quotes, so a name at its very end is followed by a quote and not by
    // a letter, which is the case where a name without a semicolon may still decode.
    void namedReferences()
    {
        QFETCH(QByteArray, href);
        QFETCH(QString, value);
        QCOMPARE(parse("<a href=\"" + href + "\">").anchors, QStringList{value});
    }

    // The encoding a page is read in: byte-order mark, then the reply's charset, then a meta in
    // the first 1,024 bytes, then UTF-8 when the bytes are valid UTF-8, else windows-1252.
    void encoding_data()
    {
        // The encoding column checks the choice alone, the anchor column the decoding that follows
        // from it. The link's é is the single byte E9 in windows-1252 and C3 A9 in UTF-8, so a
        // wrong choice shows in the anchor too. A null anchor means that no link is expected.
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QString>("anchor");
        const QString cafe = QStringLiteral("caf\u00e9.html");
        const QByteArray link1252 = "<a href=\"caf\xe9.html\">";
        const QByteArray linkUtf8 = "<a href=\"caf\xc3\xa9.html\">";
        QByteArray utf16le("\xff\xfe", 2), utf16be("\xfe\xff", 2);
        // The same link is written in both byte orders, each buffer starting with its own mark: é,
        // U+00E9, is E9 00 in the first and 00 E9 in the second.
        for (const QChar c : QString("<a href='" + cafe + "'>")) {
            utf16le += char(c.unicode() & 0xff);
            utf16le += char(c.unicode() >> 8);
            utf16be += char(c.unicode() >> 8);
            utf16be += char(c.unicode() & 0xff);
        }
        QTest::newRow("UTF-8, nothing declared") << linkUtf8 << QByteArray() << QByteArray("UTF-8") << cafe;
        QTest::newRow("windows-1252, nothing declared") << link1252 << QByteArray() << QByteArray("windows-1252") << cafe;
        // 80 and 99 are the euro and trade mark signs in windows-1252; in true ISO-8859-1 they
        // would be control characters. The row tells the two apart, which the é in the other rows
        // cannot.
        QTest::newRow("windows-1252 C1 range") << QByteArray("<a href=\"\x80\x99.html\">") << QByteArray()
                                               << QByteArray("windows-1252") << QStringLiteral("\u20ac\u2122.html");
        QTest::newRow("UTF-16LE with its mark") << utf16le << QByteArray() << QByteArray("UTF-16LE") << cafe;
        // The reply names another encoding here, so the row also shows that the byte-order mark
        // goes before the reply's charset.
        QTest::newRow("UTF-16BE with its mark") << utf16be << QByteArray("text/html; charset=windows-1252")
                                                << QByteArray("UTF-16BE") << cafe;
        QTest::newRow("UTF-8 mark over the reply's charset")
            << QByteArray("\xef\xbb\xbf") + linkUtf8 << QByteArray("text/html; charset=iso-8859-1") << QByteArray("UTF-8")
            << cafe;
        QTest::newRow("reply's charset: latin1 is windows-1252")
            << link1252 << QByteArray("text/html; charset=ISO-8859-1") << QByteArray("windows-1252") << cafe;
        QTest::newRow("reply's charset, quoted") << link1252 << QByteArray("text/html;charset=\"windows-1252\"")
                                                 << QByteArray("windows-1252") << cafe;
        QTest::newRow("reply's charset over meta")
            << QByteArray("<meta charset=windows-1252>") + linkUtf8 << QByteArray("text/html; charset=utf-8")
            << QByteArray("UTF-8") << cafe;
        QTest::newRow("unknown charset: meta decides")
            << QByteArray("<meta charset=windows-1252>") + link1252 << QByteArray("text/html; charset=nonsense")
            << QByteArray("windows-1252") << cafe;
        QTest::newRow("meta charset") << QByteArray("<!DOCTYPE html><head><META CHARSET=\"latin1\">") + link1252
                                      << QByteArray() << QByteArray("windows-1252") << cafe;
        QTest::newRow("meta http-equiv")
            << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">") + link1252
            << QByteArray("text/html") << QByteArray("windows-1252") << cafe;
        // Without http-equiv the content attribute declares nothing. The link's bytes are valid
        // UTF-8, so the result comes from the check of the bytes; taking the meta at its word
        // would give windows-1252.
        QTest::newRow("meta content without http-equiv")
            << QByteArray("<meta content=\"text/html; charset=iso-8859-1\">") + linkUtf8 << QByteArray()
            << QByteArray("UTF-8") << cafe;
        QTest::newRow("meta inside a comment") << QByteArray("<!-- <meta charset=windows-1252> -->") + linkUtf8
                                               << QByteArray() << QByteArray("UTF-8") << cafe;
        QTest::newRow("meta in an attribute value")
            << QByteArray("<div title='<meta charset=windows-1252>'>") + linkUtf8 << QByteArray() << QByteArray("UTF-8")
            << cafe;
        QTest::newRow("meta after stray \"<\" signs in text")
            << QByteArray("<p>a < b, 1 <2 <<meta charset=windows-1252>") + link1252 << QByteArray()
            << QByteArray("windows-1252") << cafe;
        // The 1,024 blanks push the meta just past the part that is searched. If it were found,
        // the page would be UTF-8; since E9 before "." is not valid UTF-8, windows-1252 shows that
        // it was not.
        QTest::newRow("meta past 1,024 bytes") << QByteArray(1024, ' ') + "<meta charset=utf-8>" + link1252
                                               << QByteArray() << QByteArray("windows-1252") << cafe;
        QTest::newRow("meta saying UTF-16 means UTF-8") << QByteArray("<meta charset=utf-16>") + linkUtf8
                                                        << QByteArray() << QByteArray("UTF-8") << cafe;
        // C3 asks for a continuation byte and gets the quote, so the page as a whole is not UTF-8
        // and the byte is read as à in windows-1252.
        QTest::newRow("UTF-8 cut inside a character") << QByteArray("<a href=\"x\xc3\">") << QByteArray()
                                                      << QByteArray("windows-1252") << QStringLiteral("x\u00c3");
        // A label browsers do not know is ignored as if absent; one of the replacement labels
        // makes the whole page a single U+FFFD, with nothing in it to list.
        QTest::newRow("EBCDIC label in the reply is ignored") << link1252 << QByteArray("text/html; charset=IBM037")
                                                              << QByteArray("windows-1252") << cafe;
        QTest::newRow("utf-7 meta is ignored, the next meta decides")
            << QByteArray("<meta charset=utf-7><meta charset=latin2><a href=\"\xb3.html\">") << QByteArray()
            << QByteArray("ISO-8859-2") << QStringLiteral("\u0142.html");
        // The unknown label in the reply counts as none, so the meta is looked at. Its label
        // gb2312 names GBK, in which D6 D0 is U+4E2D.
        QTest::newRow("utf-32 in the reply, meta decides")
            << QByteArray("<meta charset=gb2312><a href=\"\xd6\xd0.html\">") << QByteArray("text/html; charset=utf-32")
            << QByteArray("GBK") << QStringLiteral("\u4e2d.html");
        QTest::newRow("replacement label in the reply") << linkUtf8 << QByteArray("text/html; charset=iso-2022-kr")
                                                        << QByteArray("replacement") << QString();
        QTest::newRow("replacement label in a meta") << QByteArray("<meta charset=' HZ-GB-2312'>") + linkUtf8
                                                     << QByteArray() << QByteArray("replacement") << QString();
        // ED A0 80 has the shape of a three-byte sequence but would give a surrogate, which UTF-8
        // does not allow. The bytes are then read one at a time: í, a no-break space and the euro
        // sign.
        QTest::newRow("surrogate bytes are not UTF-8") << QByteArray("<a href=\"\xed\xa0\x80\">") << QByteArray()
                                                       << QByteArray("windows-1252")
                                                       << QStringLiteral("\u00ed\u00a0\u20ac");
        QTest::newRow("\"replacement\" is a label too") << linkUtf8 << QByteArray("text/html; charset=Replacement")
                                                        << QByteArray("replacement") << QString();
        // The reply's charset is a parameter of its type, named charset and nothing else.
        QTest::newRow("xcharset is no charset") << link1252 << QByteArray("text/html; xcharset=utf-16le")
                                                << QByteArray("windows-1252") << cafe;
        // The text inside the quotes belongs to the parameter x. A search for "charset=" in the
        // whole field would wrongly find UTF-16LE.
        QTest::newRow("charset in another parameter's quoted value")
            << link1252 << QByteArray("text/html; x=\"; charset=utf-16le\"") << QByteArray("windows-1252") << cafe;
        QTest::newRow("charset without a type") << link1252 << QByteArray("charset=utf-16le")
                                                << QByteArray("windows-1252") << cafe;
        QTest::newRow("blank before the parameter's \"=\"") << link1252 << QByteArray("text/html; charset =utf-16le")
                                                            << QByteArray("windows-1252") << cafe;
        QTest::newRow("first charset parameter counts")
            << linkUtf8 << QByteArray("text/html; Charset=utf-8; charset=latin1") << QByteArray("UTF-8") << cafe;
        // A backslash in a quoted value stands for the character after it, so win\dows-1252 reads
        // as windows-1252.
        QTest::newRow("quoted charset with an escape")
            << link1252 << QByteArray("text/html; charset=\"win\\dows-1252\" ; x=y") << QByteArray("windows-1252") << cafe;
        QTest::newRow("empty charset, then another")
            << link1252 << QByteArray("text/html; charset=; charset=latin1") << QByteArray("windows-1252") << cafe;
        QTest::newRow("the field twice: the type's charset holds")
            << QByteArray("<a href=\"\xb3.html\">") << QByteArray("text/html; charset=latin2, text/html")
            << QByteArray("ISO-8859-2") << QStringLiteral("\u0142.html");
        // The byte B3 tells which encoding was used: ł in ISO-8859-2, a superscript three in
        // windows-1252. The last type differs from the first, so latin2 is dropped with it and the
        // choice falls through to the bytes.
        QTest::newRow("the field twice: another type drops it")
            << QByteArray("<a href=\"\xb3.html\">") << QByteArray("text/html; charset=latin2, text/plain")
            << QByteArray("windows-1252") << QStringLiteral("\u00b3.html");
        QTest::newRow("the field twice: */* does not count")
            << QByteArray("<a href=\"\xb3.html\">") << QByteArray("text/html; charset=latin2, */*")
            << QByteArray("ISO-8859-2") << QStringLiteral("\u0142.html");
        QTest::newRow("a comma inside quotes")
            << QByteArray("<a href=\"\xb3.html\">") << QByteArray("text/html; x=\"a,b\"; charset=latin2")
            << QByteArray("ISO-8859-2") << QStringLiteral("\u0142.html");
        // In one meta, a charset attribute decides, even when it names no encoding; a meta
        // that names none declares nothing, and the next one may.
        QTest::newRow("meta charset unknown over content")
            << QByteArray("<meta charset=nonsense http-equiv=content-type content='text/html; charset=latin2'>") + linkUtf8
            << QByteArray() << QByteArray("UTF-8") << cafe;
        QTest::newRow("meta charset unknown after content")
            << QByteArray("<meta http-equiv=content-type content='text/html; charset=latin2' charset=nonsense>") + linkUtf8
            << QByteArray() << QByteArray("UTF-8") << cafe;
        QTest::newRow("meta charset after content decides")
            << QByteArray("<meta content='text/html; charset=latin2' charset=latin1>") + link1252 << QByteArray()
            << QByteArray("windows-1252") << cafe;
        QTest::newRow("meta content naming nothing known, the next meta decides")
            << QByteArray("<meta http-equiv=content-type content='text/html; charset=nonsense'><meta charset=latin2>"
                          "<a href=\"\xb3.html\">")
            << QByteArray() << QByteArray("ISO-8859-2") << QStringLiteral("\u0142.html");
        // A meta's content is searched more loosely than the reply's field: here "xcharset=latin2"
        // counts, while the row "xcharset is no charset" expects the same word to be passed over
        // in the reply.
        QTest::newRow("meta content: the word charset anywhere")
            << QByteArray("<meta http-equiv=content-type content='text/html; xcharset=latin2'><a href=\"\xb3.html\">")
            << QByteArray() << QByteArray("ISO-8859-2") << QStringLiteral("\u0142.html");
        QTest::newRow("replacement label in a meta's content")
            << QByteArray("<meta http-equiv=Content-Type content='text/html; charset=replacement'>") + linkUtf8
            << QByteArray() << QByteArray("replacement") << QString();
        // Bytes that are no character read as U+FFFD, and take no ASCII byte with them.
        QTest::newRow("UTF-16 lone surrogate") << utf16LE(u"<a href=\"http://me.test/\xD800page\">") << QByteArray()
                                               << QByteArray("UTF-16LE") << QStringLiteral("http://me.test/\ufffdpage");
        // E2 82 begins a three-byte character. The two bytes together become one U+FFFD, and the
        // quote after them must survive, or the value would run on to the end of the page and no
        // link would be listed.
        QTest::newRow("UTF-8 cut short before the quote")
            << QByteArray("<a href=\"caf\xe2\x82\">") << QByteArray("text/html; charset=utf-8") << QByteArray("UTF-8")
            << QStringLiteral("caf\ufffd");
        // C9 could start a pair, but not with "x". The lead byte alone turns into U+FFFD, and the
        // "x" is read again as itself.
        QTest::newRow("EUC-KR bad pair before a letter")
            << QByteArray("<a href=\"\xc9x.html\">") << QByteArray("text/html; charset=euc-kr") << QByteArray("EUC-KR")
            << QStringLiteral("\ufffdx.html");
        // The second byte of the pair is 40, the ASCII "@". The pair has no character assigned, so
        // "@" is given back after the U+FFFD.
        QTest::newRow("Shift_JIS unassigned pair keeps its @")
            << QByteArray("<a href=\"\x85\x40.html\">") << QByteArray("text/html; charset=shift_jis")
            << QByteArray("Shift_JIS") << QStringLiteral("\ufffd@.html");
        // 82 can start a pair, but 22, the quote, cannot finish one. The quote has to be kept as
        // the end of the value.
        QTest::newRow("Shift_JIS lead before the quote")
            << QByteArray("<a href=\"x\x82\">") << QByteArray("text/html; charset=shift_jis") << QByteArray("Shift_JIS")
            << QStringLiteral("x\ufffd");
        QTest::newRow("gb18030 0x80 is the euro sign")
            << QByteArray("<a href=\"\x80.html\">") << QByteArray("text/html; charset=gb18030") << QByteArray("gb18030")
            << QStringLiteral("\u20ac.html");
    }

    void encoding()
    {
        QFETCH(QByteArray, page);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, encoding);
        QFETCH(QString, anchor);
        QCOMPARE(PageEncodingName(page, contentType), encoding);
        // isNull() is what tells the rows apart here: a null anchor, used for the replacement
        // encoding, expects an empty list, where an empty but non-null string would expect one
        // empty link.
        QCOMPARE(parse(page, contentType).anchors, anchor.isNull() ? QStringList() : QStringList{anchor});
    }

    // Labels as browsers read them (fixtures/encoding/table.json, node's answers): every label of
    // the encoding table names its encoding, whatever its case and surrounding blanks; any other
    // label, however well Qt could decode it (ibm037, utf-32, utf-7, ...), names none.
    void encodingLabels_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QJsonValue>("encoding");
        const QJsonArray rows = encodingTable().value("labels").toArray();
        // Guards against an unreadable table, which would leave the test without rows.
        QVERIFY(rows.size() > 250);
        for (const QJsonValue& v : rows) {
            const QJsonObject row = v.toObject();
            const QString label = row.value("label").toString();
            // The row is named by its label in JSON form, so blanks and control characters around
            // a label are visible in the output and two labels that differ only in them get
            // different names.
            QTest::newRow(QJsonDocument(QJsonArray{label}).toJson(QJsonDocument::Compact).constData())
                << label << row.value("encoding");
        }
    }

    void encodingLabels()
    {
        QFETCH(QString, label);
        QFETCH(QJsonValue, encoding);
        const QByteArray l = label.toUtf8();
        // The label is passed as a view with its length, so the function works on exactly these
        // bytes, surrounding blanks included, and has to deal with those itself.
        const QByteArray name = PageEncodingOfLabel(std::string_view(l.constData(), std::size_t(l.size())));
        // A null in the table means that browsers know no such label, and an empty name is the
        // matching answer. Otherwise names are compared in lower case, since the table's spelling
        // is lower case and PageEncodingName() gives names such as "UTF-8" and "GBK".
        if (encoding.isNull())
            QVERIFY2(name.isEmpty(), name.constData());
        else
            QCOMPARE(QString::fromLatin1(name).toLower(), encoding.toString());
    }

    // A page in each family of encodings, declared by the reply, decoded as node decodes it
    // (rows with a note: as the encoding standard says, where node 20 cannot or does not).
    void decodedAsNodeDoes_data()
    {
        QTest::addColumn<QByteArray>("label");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // The bytes are stored as hex because JSON holds text and cannot carry arbitrary bytes.
        // The text column is the expected result after decoding.
        for (const QJsonValue& v : encodingTable().value("pages").toArray()) {
            const QJsonObject row = v.toObject();
            const QByteArray label = row.value("label").toString().toLatin1();
            const QByteArray name = label + (row.contains("note") ? " (where node differs)" : "");
            QTest::newRow(name.constData()) << label << QByteArray::fromHex(row.value("bytes").toString().toLatin1())
                                             << row.value("text").toString();
        }
    }

    void decodedAsNodeDoes()
    {
        QFETCH(QByteArray, label);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        // DecodePage() returns UTF-8 whatever the page's encoding was, so the result is converted
        // once and compared as characters.
        QCOMPARE(QString::fromUtf8(DecodePage(bytes, "text/html; charset=" + label)), text);
    }

    // The multi-byte decoders against the encoding standard's indexes and error rules: each byte
    // above ASCII followed by every byte (the whole of each two-byte table, and what becomes of
    // the byte after a bad one), ISO-2022-JP in each of its modes, gb18030's four-byte ranges,
    // and UTF-8 and UTF-16 errors.
    void decodedAsTheStandardReads_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QJsonArray rows = multiByteTable();
        // Guards against a fixture that cannot be read, and against one that was cut down by
        // mistake.
        QVERIFY(rows.size() > 700);
        for (const QJsonValue& v : rows) {
            const QJsonObject row = v.toObject();
            const QByteArray encoding = row.value("encoding").toString().toLatin1();
            QByteArray bytes = QByteArray::fromHex(row.value("bytes").toString().toLatin1()), name = encoding + ' ';
            // A row with "first" is a short form for 256 sequences: after the prefix, which is put
            // in once, each group is the first bytes, one trailing byte and a blank. For a first
            // byte A1 that is A1 00 20, A1 01 20, up to A1 FF 20, or 768 bytes. The blank
            // separates the groups and shows what a bad pair does to the byte after it.
            if (row.contains("first")) {
                const QByteArray first = QByteArray::fromHex(row.value("first").toString().toLatin1());
                bytes = QByteArray::fromHex(row.value("prefix").toString().toLatin1());
                for (int t = 0; t < 256; ++t) bytes += first + char(t) + ' ';
                name += row.value("prefix").toString().toLatin1() + ' ' + first.toHex() + " then each byte";
            } else {
                // The first 24 bytes are enough to name the row and keep the output readable for
                // long sequences.
                name += bytes.left(24).toHex();
            }
            QTest::newRow(name.constData()) << encoding << bytes << row.value("text").toString();
        }
    }

    void decodedAsTheStandardReads()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const QString got = QString::fromUtf8(DecodePage(bytes, "text/html; charset=" + encoding));
        // Finds the first character where the two texts part. If one is the beginning of the
        // other, this is the length of the shorter one.
        qsizetype at = 0;
        while (at < got.size() && at < text.size() && got[at] == text[at]) ++at;
        // Gives up to eight code units from four before the difference, in hex, so that control
        // characters and U+FFFD can be read in the message. For a difference at 10 that is 6 to
        // 13; near the start the window begins at 0. The lambda copies at, so it has to be made
        // after the loop.
        const auto around = [at](const QString& s) {
            QStringList units;
            for (const QChar c : s.mid(std::max<qsizetype>(at - 4, 0), 8)) units << QString::number(c.unicode(), 16);
            return units.join(' ');
        };
        // A comparison of the whole texts would be hard to use here, as a row can hold hundreds of
        // characters; the message gives the position and both surroundings instead.
        QVERIFY2(got == text, qPrintable(QStringLiteral("from character %1: %2 where the standard reads %3")
                                              .arg(at)
                                              .arg(around(got), around(text))));
    }

    // A page of nothing but broken sequences, each read again in part: the text stays within the
    // room made for it (three bytes a byte), which the sanitizer build checks.
    void brokenSequencesOnly_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QByteArray>("unit");
        // 81 30 81 needs a fourth byte from 30 to 39 and meets 81, so the sequence breaks and its
        // later bytes are read again as possible starts.
        QTest::newRow("gb18030 four-byte starts") << QByteArray("gb18030") << QByteArray("\x81\x30\x81\x81\x30", 5);
        QTest::newRow("ISO-2022-JP escapes") << QByteArray("ISO-2022-JP") << QByteArray("\x1b\x24\x1b\x28\x1b");
        // 88 62 and 88 64 each stand for a letter and a combining mark, two code points for two
        // bytes, and FF is no start of a pair. Five bytes thus give five characters, which is
        // exactly the limit checked below.
        QTest::newRow("Big5 pairs of two code points") << QByteArray("Big5") << QByteArray("\x88\x62\x88\x64\xff");
        QTest::newRow("UTF-8 cut sequences") << QByteArray("UTF-8") << QByteArray("\xf0\x9f\x98\xe2\x82\xff");
        // The length is given because the unit contains zero bytes, at which a plain C string
        // would end. It holds a high surrogate, "A" and a low surrogate; the "A" keeps the two
        // from forming a pair.
        QTest::newRow("UTF-16 lone surrogates") << QByteArray("UTF-16LE") << QByteArray("\x00\xd8\x41\x00\x00\xdc", 6);
    }

    void brokenSequencesOnly()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QByteArray, unit);
        // 20,000 repeats make the output large, so that even a small excess per unit would add up
        // to a long run past the end of the room.
        const QByteArray page = unit.repeated(20000);
        const QString text = QString::fromUtf8(DecodePage(page, "text/html; charset=" + encoding));
        // Makes sure that the unit really is broken in this encoding; without it, a mistake in the
        // bytes would leave the size check with nothing to test.
        QVERIFY(text.count(QChar::ReplacementCharacter) > 0);
        // Here sizes count UTF-16 units against input bytes: a byte may give at most one unit.
        QVERIFY(text.size() <= page.size());
    }

    // The checked-in answers are node's own (when node is installed here).
    void encodingTableIsNodesAnswer()
    {
        const QJsonObject table = encodingTable();
        // The whole table goes in, and the script's answer is compared with it part by part below.
        const Reference r =
            askNode("controls/fixtures/encoding/expected.js", QJsonDocument(table).toJson(), {"--expose-internals"});
        if (!r.missing.isEmpty()) QSKIP(qPrintable("node: " + r.missing));
        const QJsonObject fromNode = QJsonDocument::fromJson(r.output).object();
        for (const char* part : {"labels", "pages"}) {
            const QJsonArray a = fromNode.value(part).toArray(), b = table.value(part).toArray();
            QCOMPARE(a.size(), b.size());
            // The rows are compared one at a time, so a failure stops at the first row that
            // differs instead of reporting two large arrays as unequal.
            for (qsizetype k = 0; k < a.size(); ++k) {
                QCOMPARE(a.at(k).toObject(), b.at(k).toObject());
                const QJsonObject row = b.at(k).toObject();
                // "text" is what the reader must give and "node" is what node gave. Without a note
                // they have to agree; a row with a note records a case where the standard is
                // followed instead, so a difference is allowed there.
                if (QByteArray(part) == "pages" && !row.contains("note")) QCOMPARE(row.value("text"), row.value("node"));
            }
        }
    }

    // Whether the bytes are UTF-8, wherever the character falls among runs of ASCII (they are
    // passed over several bytes at a time): Qt's own UTF-8 decoder gives the answer.
    void utf8WhereverTheCharacterFalls_data()
    {
        // Good and bad sequences side by side, some differing by one step: F4 8F BF BF is
        // U+10FFFF, the last character, and F4 90 80 80 would be the one after it.
        QTest::addColumn<QByteArray>("sequence");
        QTest::newRow("two bytes") << QByteArray("\xc3\xa9");
        QTest::newRow("three bytes") << QByteArray("\xe2\x82\xac");
        QTest::newRow("four bytes") << QByteArray("\xf0\x9f\x98\x80");
        QTest::newRow("last character") << QByteArray("\xf4\x8f\xbf\xbf");
        QTest::newRow("past the last character") << QByteArray("\xf4\x90\x80\x80");
        QTest::newRow("cut after its first byte") << QByteArray("\xe2\x82");
        QTest::newRow("lone continuation byte") << QByteArray("\x80");
        QTest::newRow("overlong two bytes") << QByteArray("\xc0\xaf");
        QTest::newRow("overlong three bytes") << QByteArray("\xe0\x80\xaf");
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80");
        QTest::newRow("never in UTF-8") << QByteArray("\xff");
    }

    void utf8WhereverTheCharacterFalls()
    {
        QFETCH(QByteArray, sequence);
        // 1 to 79 bytes ahead put the sequence at each offset within blocks of 8, 16, 32 and 64
        // bytes. The lengths after it lie around the same sizes, and 0 leaves the sequence at the
        // very end, where a cut one must not pass. That is 79 × 7 = 553 pages for each sequence.
        for (int at = 1; at < 80; ++at) {
            for (const int after : {0, 1, 7, 8, 31, 33, 64}) {
                const QByteArray page = QByteArray(at, 'a') + sequence + QByteArray(after, 'b');
                // A decoder is made for each page and is stateless, so a cut sequence at the end
                // of one page cannot be carried over into the next.
                QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
                const QString text = utf8(page);
                // Either sign means that the bytes are not UTF-8. None of the valid sequences
                // above is U+FFFD itself, so finding that character does point to an error. The
                // pages have no mark, no reply and no meta, which leaves these two encodings as
                // the possible answers.
                const QByteArray expected = utf8.hasError() || text.contains(QChar::ReplacementCharacter)
                    ? "windows-1252"
                    : "UTF-8";
                QVERIFY2(PageEncodingName(page) == expected, qPrintable(QStringLiteral("at %1, %2 after").arg(at).arg(after)));
            }
        }
    }

    // Qt Test calls this before the first test, wherever it stands in the class. The fetching
    // tests need both parts: env for the local file's path and the running server for its port. If
    // it fails, the tests are not run.
    void initTestCase()
    {
        env = std::make_unique<TestEnv>();
        QVERIFY2(web.startWeb(pages.path()), qPrintable(web.lastError()));
    }

    // Over HTTP: the reply's charset reaches the reader, and a page without one is sniffed.
    void encodingOfAFetchedPage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QStringList>("anchors");
        const QByteArray link1252 = "<a href=\"caf\xe9.html\"><a href=\"http://www.mysite.example/\">";
        QByteArray utf16("\xff\xfe", 2);
        // The same two links as in link1252, but as UTF-16LE after its mark, so one expected list
        // serves for both pages.
        for (const QChar c : QStringLiteral("<a href=\"caf\u00e9.html\"><a href=\"http://www.mysite.example/\">")) {
            utf16 += char(c.unicode() & 0xff);
            utf16 += char(c.unicode() >> 8);
        }
        // As written: how the targets are made absolute is not the reader's business.
        const QStringList expected{QStringLiteral("caf\u00e9.html"), "http://www.mysite.example/"};
        QTest::newRow("windows-1252, undeclared") << "cp1252.html" << link1252 << expected;
        QTest::newRow("latin1 in the reply") << "charset/iso-8859-1/latin1.html" << link1252 << expected;
        // Like the row above, with a label that browsers do not know. The expected list is the
        // same because the bytes decide once the label is ignored.
        QTest::newRow("EBCDIC label in the reply") << "charset/cp037/ebcdic.html" << link1252 << expected;
        QTest::newRow("UTF-16 with its mark") << "utf16.html" << utf16 << expected;
        // Only a parameter named charset counts; a reply with the field twice is read as one field
        // of two types, and the charset of the first holds for the second of the same type.
        QTest::newRow("xcharset in the reply") << "type/text%2Fhtml%3B%20xcharset%3Dutf-16le/xcharset.html" << link1252
                                               << expected;
        const QByteArray latin2 = "<a href=\"\xb3.html\"><a href=\"http://www.mysite.example/\">";
        // The escapes in the path spell the two content types, "text/html; charset=latin2" and
        // "text/html". The name after the last slash is the page's file, as in the other rows.
        QTest::newRow("the field twice, charset first")
            << "type/text%2Fhtml%3B%20charset%3Dlatin2|text%2Fhtml/twice.html" << latin2
            << QStringList{QStringLiteral("\u0142.html"), "http://www.mysite.example/"};
        QTest::newRow("the field twice, another type last")
            << "type/text%2Fhtml%3B%20charset%3Dlatin2|text%2Fplain/other.html" << latin2
            << QStringList{QStringLiteral("\u00b3.html"), "http://www.mysite.example/"};
        QTest::newRow("meta http-equiv") << "meta.html"
                                         << "<meta http-equiv=content-type content='text/html;charset=windows-1252'>"
                + link1252 << expected;
    }

    void encodingOfAFetchedPage()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, page);
        QFETCH(QStringList, anchors);
        // The file is named after the last part of the path: "charset/iso-8859-1/latin1.html" is
        // stored as latin1.html. The parts before it go to the server in the address but not to
        // the file name. The escaped %2F is no slash, so it does not disturb the split.
        writePage(path.section('/', -1), page);
        // Without expansion the targets come back as the page has them, so the server's changing
        // port is not part of the expected lists.
        const Fetched f = fetch(path, false);
        QVERIFY(f.complete);
        QCOMPARE(f.anchors, anchors);
        // The list box has to show the same decoded text as the control's list, so the é must
        // survive both ways out.
        QCOMPARE(f.shownAnchors, anchors);
    }

    // Over HTTP: a partner page that names the user's site as its base links to it with "/".
    void baseOfAFetchedPage()
    {
        writePage("based.html", "<html><body><a href=\"/\">home</a><img src=\"banner.gif\"><img src=\"/i/x.gif\">"
                                "<base href=\"http://www.mysite.example/\"></body></html>");
        // The page comes from 127.0.0.1. Without the base, "/" would lead to that server and the
        // user's site would not be found; the base stands after the links, so they cannot be
        // settled until it has been read.
        const Fetched f = fetch("based.html");
        QVERIFY(f.complete);
        QCOMPARE(f.anchors, QStringList{"http://www.mysite.example/"});
        QCOMPARE(f.images, QStringList({"http://www.mysite.example/banner.gif", "http://www.mysite.example/i/x.gif"}));
        QCOMPARE(f.shownAnchors, f.anchors);
    }

    // Over HTTP: a partner page whose only link to the user's site, and banner, are in a template.
    void templateOfAFetchedPage()
    {
        writePage("template.html", "<html><head><template><a href=\"http://www.mysite.example/\">me</a>"
                                   "<img src=\"mybanner.gif\"></template></head><body><a href=\"other.html\">x</a>"
                                   "<img src=\"other.gif\"></body></html>");
        const Fetched f = fetch("template.html");
        QVERIFY(f.complete);
        // The one link left is relative and the page has no base, so it is made absolute against
        // the address it was fetched from. This also shows that the fetch worked and the list is
        // not short for another reason.
        QCOMPARE(f.anchors, QStringList{QStringLiteral("http://127.0.0.1:%1/other.html").arg(web.port())});
        QCOMPARE(f.images, QStringList{QStringLiteral("http://127.0.0.1:%1/other.gif").arg(web.port())});
        QCOMPARE(f.shownAnchors, f.anchors);
        QCOMPARE(f.shownImages, f.images);
    }

    // A page far below the size limit with more links and images than a list box shows: the
    // boxes show the first 100,000, the lists keep every entry, the user's link and banner last.
    void entriesPastWhatABoxShows()
    {
        // One entry more than a box takes, for links and images alike. The repeated targets are
        // identical and must still be counted one by one, not merged.
        const int n = int(HttpControl::MaxListEntries);
        writePage("many.html", "<html><body>" + QByteArray("<a href=o.html>x</a>").repeated(n)
                                   + "<a href=\"http://www.mysite.example/\">me</a>"
                                   + QByteArray("<img src=o.gif>").repeated(n) + "<img src=\"mybanner.gif\">");
        const Fetched f = fetch("many.html");
        QVERIFY(f.complete);
        // The box holds exactly the limit and the list one more, so the cut concerns what is shown
        // and not what is searched.
        QCOMPARE(f.shownAnchors.size(), HttpControl::MaxListEntries);
        QCOMPARE(f.shownImages.size(), HttpControl::MaxListEntries);
        QCOMPARE(f.anchors.size(), n + 1);
        QCOMPARE(f.images.size(), n + 1);
        QCOMPARE(f.anchors.last(), QStringLiteral("http://www.mysite.example/"));
        QCOMPARE(f.images.last(), QStringLiteral("http://127.0.0.1:%1/mybanner.gif").arg(web.port()));
        // What is shown is the beginning of the list, in the same order and with the same absolute
        // addresses.
        QCOMPARE(f.anchors.first(n), f.shownAnchors);
    }

    // A new page empties the lists: a failed fetch never leaves the previous page to be searched.
    void listsEmptyAfterAFailedFetch()
    {
        writePage("one.html", "<a href=one.html>");
        HttpControl http;
        http.setLocalFile(env->home() + QStringLiteral("/$$$http.tmp"));
        bool done = false;
        connect(&http, &HttpControl::ServerInactive, this, [&] { done = true; });
        http.setURL(QStringLiteral("http://127.0.0.1:%1/one.html").arg(web.port()));
        QCOMPARE(http.Connect(), qint16(1));
        http.Request();
        QVERIFY(YieldUntil([&] { return done; }, 20s));
        // The list must have something in it first; otherwise finding it empty after the failed
        // fetch would prove nothing.
        QCOMPARE(http.Anchors().size(), 1);
        const ClosedPort closed;
        http.setURL(QStringLiteral("http://127.0.0.1:%1/one.html").arg(closed.port()));
        // The same control now meets a port where the connection fails. No Request() follows, so
        // the lists have to be empty by the time Connect() returns 0.
        QCOMPARE(http.Connect(), qint16(0));
        QVERIFY(http.Anchors().isEmpty());
    }

    // The lists are made while the program goes on answering; a Stop meanwhile gives the page up:
    // no GetComplete, no lists, and the close is told as usual.
    void stopGivesUpThePageBeingRead()
    {
        // 300,001 links make reading the page take long enough for a stop to fall within it.
        writePage("stopped.html", QByteArray("<a href=o.html>").repeated(300000) + "<a href=last.html>");
        // The control reads this local through the pointer registered below, so the pointer has to
        // be taken back before the variable goes out of scope.
        bool stop = false;
        SetStopRequestFlag(&stop);
        HttpControl http;
        ListBox anchorList;
        http.setAnchorList(&anchorList);
        // All four signals are written down in order, the errors as numbers. Comparing the whole
        // list then also catches a signal too many or one out of order.
        QStringList events;
        connect(&http, &HttpControl::GetComplete, this, [&] { events << "complete"; });
        connect(&http, &HttpControl::SocketClosed, this, [&] { events << "closed"; });
        connect(&http, &HttpControl::ServerInactive, this, [&] { events << "inactive"; });
        connect(&http, &HttpControl::Error, this, [&](qint16 e) { events << QString::number(e); });
        http.setURL(QStringLiteral("http://127.0.0.1:%1/stopped.html").arg(web.port()));
        http.setLocalFile(env->home() + QStringLiteral("/$$$http.tmp"));
        QCOMPARE(http.Connect(), qint16(1));
        http.Request();
        // Set once Request() has returned and before the wait begins, so the stop is already there
        // when the wait lets the page be read.
        stop = true;
        const bool told = YieldUntil([&] { return events.contains("inactive"); }, 20s);
        // Comes before QVERIFY(told), which returns from the function when it fails. In the other
        // order a failed wait would leave a pointer to a variable that no longer exists.
        SetStopRequestFlag(nullptr);
        QVERIFY(told);
        // No "complete" and no error number: a stop is not reported as a failure, and the closing
        // signals come as they do after a normal page.
        QCOMPARE(events, QStringList({"closed", "inactive"}));
        QVERIFY(http.Anchors().isEmpty());
        QCOMPARE(anchorList.count(), 0);

        // The next page on the same control is read in full.
        events.clear();
        // stop is still true, but the control is no longer given the flag, so this page is read to
        // its end. It shows that giving up a page leaves nothing behind in the control.
        QCOMPARE(http.Connect(), qint16(1));
        http.Request();
        QVERIFY(YieldUntil([&] { return events.contains("inactive"); }, 20s));
        QCOMPARE(events, QStringList({"complete", "closed", "inactive"}));
        // The 300,000 repeated links and the last one: nothing was cut off, and nothing was left
        // over from the page given up before.
        QCOMPARE(http.Anchors().size(), 300001);
    }

    void otherDeclaredEncodings()
    {
        if (!QStringDecoder("shift_jis").isValid()) QSKIP("Qt has no converter for Shift_JIS here");
        // Each pair stands for one katakana: 83 65, 83 58 and 83 67. The second bytes are the
        // ASCII letters e, X and g, so a decoder that did not take the bytes in pairs would leave
        // letters in the name. The meta alone declares the encoding.
        const QByteArray page = "<meta charset=shift_jis><a href=\"\x83\x65\x83\x58\x83\x67.html\">";
        QCOMPARE(parse(page).anchors, QStringList{QStringLiteral("\u30c6\u30b9\u30c8.html")});
    }
};

// The class has Q_OBJECT and is defined in this source file and not in a header, so the moc output
// has to be included after it; without that the program would not link.
QTEST_MAIN(TestPageLinks)
#include "tst_pagelinks.moc"
