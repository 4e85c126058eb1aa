// Parsing: turns an ordinary 50 KB page and hostile pages (deep nesting, a tag with
// 300,000 attributes, 10 MB of NUL bytes) into their link and image lists, each in a child
// process of its own, and reports the time and the peak memory the parse added.
// Fetching: fetches and parses 500 generated pages of about 50 KB from the test web
// server on 127.0.0.1, one connection per page, and reports pages per second and the share of
// the time spent outside libcurl and the page parser (measured by doing their part alone on the
// same pages), with gumbo's time on the same pages for comparison.
#include "../common/BareFetch.h"
#include "../common/ControlFetch.h"
#include "platform/controls/HttpControl.h"
#include "platform/controls/PageLinks.h"
#include "platform/controls/YieldUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <curl/curl.h>
#include <gumbo.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {
constexpr int kPages = 500;

int countLinks(const GumboNode* node)
{
    if (node->type != GUMBO_NODE_ELEMENT) return 0;
    int n = node->v.element.tag == GUMBO_TAG_A || node->v.element.tag == GUMBO_TAG_IMG;
    const GumboVector& c = node->v.element.children;
    for (unsigned i = 0; i < c.length; ++i) n += countLinks(static_cast<const GumboNode*>(c.data[i]));
    return n;
}

QByteArray ordinaryPage()
{
    QByteArray page = "<!DOCTYPE html><html><head><title>Links</title></head><body>";
    for (int i = 0; page.size() < 50000; ++i)
        page += "<p>Paragraph " + QByteArray::number(i) + " with some text to read. <a href=\"link" + QByteArray::number(i)
            + ".html?a=1&amp;b=2\">link</a> <img src=\"img/pic" + QByteArray::number(i) + ".gif\" alt=\"x\"></p>\n";
    return page + "</body></html>";
}

QByteArray hostilePage(int kind)
{
    switch (kind) {
    case 1: return QByteArray("<div>").repeated(100000) + "<a href=deep>";
    case 2: {
        QByteArray p = "<img ";
        for (int i = 0; i < 300000; ++i) p += "a" + QByteArray::number(i) + "=1 ";
        return p + "src=many>";
    }
    case 3: return QByteArray("<div>").repeated(2000000);
    case 4: return QByteArray(10 * 1024 * 1024, '\0');
    case 5: return QByteArray("<a href=x>").repeated(1000000);
    default: return ordinaryPage();
    }
}

long peakKB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// One page in a child process, so that each peak is its own.
void parseInChild(int kind, const char* name)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        const QByteArray page = hostilePage(kind);
        const long before = peakKB();
        QStringList anchors, images;
        QElapsedTimer clock;
        clock.start();
        HttpControl::ParseLinks(page, QStringLiteral("http://partner.example/links/"), anchors, images);
        const double ms = clock.nsecsElapsed() / 1e6;
        std::printf("parse %-28s %8.1f KB  %9.2f ms  +%6.1f MB peak  %lld links  %lld images\n", name,
                    page.size() / 1024.0, ms, (peakKB() - before) / 1024.0, qint64(anchors.size()),
                    qint64(images.size()));
        std::fflush(stdout);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
}

void parseBench()
{
    parseInChild(0, "ordinary 50 KB page");
    parseInChild(1, "100,000 nested divs");
    parseInChild(2, "300,000 attributes");
    parseInChild(3, "2 million nested divs");
    parseInChild(4, "10 MB of NUL bytes");
    parseInChild(5, "a million links");
    // The ordinary page again, warm: the mean of many parses, lists made absolute and scanner alone.
    const QByteArray page = ordinaryPage();
    constexpr int kRounds = 200;
    QStringList anchors, images;
    QElapsedTimer clock;
    clock.start();
    for (int r = 0; r < kRounds; ++r)
        HttpControl::ParseLinks(page, QStringLiteral("http://partner.example/links/"), anchors, images);
    const double lists = clock.nsecsElapsed() / 1e6 / kRounds;
    clock.restart();
    qint64 found = 0;
    for (int r = 0; r < kRounds; ++r)
        ScanPageLinks(page.constData(), size_t(page.size()), [&](bool, std::string&&) { ++found; });
    std::printf("parse %-28s %8.1f KB  %9.2f ms  (warm mean; scanner alone %.3f ms)\n", "ordinary 50 KB page",
                page.size() / 1024.0, lists, clock.nsecsElapsed() / 1e6 / kRounds);
    // The same ordinary page through gumbo, for comparison.
    clock.restart();
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, page.constData(), size_t(page.size()));
    const int n = countLinks(out->root);
    gumbo_destroy_output(&kGumboDefaultOptions, out);
    std::printf("parse %-28s %8.1f KB  %9.2f ms  (gumbo, %d links and images)\n", "ordinary 50 KB page",
                page.size() / 1024.0, clock.nsecsElapsed() / 1e6, n);
}
}

int main(int argc, char** argv)
{
    parseBench();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QProcess server;
    server.start("/usr/bin/python3", {HV_SOURCE_DIR "/tests/controls/fixtures/httpserver.py",
                                      HV_SOURCE_DIR "/tests/controls/fixtures/www", dir.path()});
    if (!server.waitForReadyRead(10000)) {
        std::fprintf(stderr, "web server did not start\n");
        return 1;
    }
    const QString root = QStringLiteral("http://127.0.0.1:%1/bench/").arg(server.readLine().trimmed().toInt());
    const QString header = "Accept: */*\r\nAccept-Encoding: gzip, deflate\r\nHost: 127.0.0.1\r\n";

    // The component, as the link test uses it.
    qint64 links = 0;
    const double component = FetchWithControl(root, kPages, header, dir.path() + "/page.tmp", links);
    if (component == 0) return 1;
    QElapsedTimer clock;

    // libcurl alone: the same pages, one connection each, into memory.
    std::vector<QByteArray> pages(kPages);
    clock.start();
    for (int i = 0; i < kPages; ++i)
        pages[size_t(i)] = BareFetch((root + QString::number(i) + ".html").toUtf8());
    const double curlAlone = clock.nsecsElapsed() / 1e9;

    // The page parser alone on the same pages.
    qint64 parserLinks = 0, bytes = 0;
    clock.restart();
    for (const QByteArray& p : pages) {
        ScanPageLinks(p.constData(), size_t(p.size()), [&](bool, std::string&&) { ++parserLinks; });
        bytes += p.size();
    }
    const double parserAlone = clock.nsecsElapsed() / 1e9;

    // gumbo on the same pages, parsing and walking their trees.
    qint64 gumboLinks = 0;
    clock.restart();
    for (const QByteArray& p : pages) {
        GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, p.constData(), size_t(p.size()));
        gumboLinks += countLinks(out->root);
        gumbo_destroy_output(&kGumboDefaultOptions, out);
    }
    const double gumboAlone = clock.nsecsElapsed() / 1e9;

    server.kill();
    server.waitForFinished();
    std::printf("pages: %d of %.1f KB on average, %lld links and images listed (parser alone: %lld, gumbo: %lld)\n",
                kPages, bytes / 1024.0 / kPages, links, parserLinks, gumboLinks);
    std::printf("HttpControl: %.2f s, %.1f pages/s\n", component, kPages / component);
    std::printf("libcurl alone: %.2f s, page parser alone: %.3f s, gumbo: %.3f s\n", curlAlone, parserAlone, gumboAlone);
    std::printf("share of time outside libcurl and the page parser: %.1f %%\n",
                100.0 * std::max(0.0, 1.0 - (curlAlone + parserAlone) / component));
    return 0;
}
