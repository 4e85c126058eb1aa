// The page reader's speed: MB/s of the reader (ScanPageLinks on the decoded page) and of the
// whole listing (HttpControl::ParseLinks: decoding, reading, targets made absolute) beside a
// plain memchr scan for '<' over the same bytes, on ordinary pages; then hostile pages at two
// sizes, whose time must grow with the size (ratio about 2) and stay near the ordinary rate.
//
// Then the decoding of a page in each multi-byte encoding and UTF-16 (MB/s of DecodePage), on a
// page of characters and on one of nothing but broken sequences at two sizes (ratio about 2).
//
//   bench_pagereader            all of it
//   bench_pagereader hostile    the hostile pages only
//   bench_pagereader decoding   the decoding of multi-byte pages only
#include "platform/controls/HttpControl.h"
#include "platform/controls/PageEncoding.h"
#include "platform/controls/PageLinks.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {
// The pages the test web server serves at /bench/N.html (tests/controls/fixtures/httpserver.py).
QByteArray benchPage(int n)
{
    QByteArray page = "<!DOCTYPE html><html><head><title>Page " + QByteArray::number(n) + "</title></head><body>";
    for (int i = 0; page.size() < 50000; ++i) {
        const QByteArray k = QByteArray::number(i);
        page += "<p>Paragraph " + k + " of page " + QByteArray::number(n) + " with some text to read. <a href=\"link" + k
            + ".html\">link " + k + "</a> <img src=\"img/pic" + k + ".gif\" alt=\"x\"></p>\n";
    }
    return page + "</body></html>";
}

// Seconds per round of f, the best of a few runs of enough rounds to take 50 ms or so.
double secondsPer(const std::function<void()>& f)
{
    QElapsedTimer clock;
    clock.start();
    f();
    const double once = std::max(clock.nsecsElapsed() / 1e9, 1e-6);
    const int rounds = std::max(1, int(0.05 / once));
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        clock.restart();
        for (int r = 0; r < rounds; ++r) f();
        best = std::min(best, clock.nsecsElapsed() / 1e9 / rounds);
    }
    return best;
}

qsizetype sink = 0;

void memchrScan(const std::vector<QByteArray>& pages)
{
    for (const QByteArray& p : pages) {
        const char* s = p.constData();
        const char* end = s + p.size();
        while (const void* lt = std::memchr(s, '<', std::size_t(end - s))) {
            ++sink;
            s = static_cast<const char*>(lt) + 1;
        }
    }
}

void readerScan(const std::vector<QByteArray>& pages)
{
    for (const QByteArray& p : pages) {
        const QByteArray text = DecodePage(p);
        ScanPageLinks(text.constData(), std::size_t(text.size()), [](bool, std::string&& v) { sink += qsizetype(v.size()); });
    }
}

void listing(const std::vector<QByteArray>& pages)
{
    QStringList anchors, images;
    for (const QByteArray& p : pages) {
        HttpControl::ParseLinks(p, QStringLiteral("http://partner.example/links/"), anchors, images);
        sink += anchors.size() + images.size();
    }
}

void ordinary(const char* name, const std::vector<QByteArray>& pages)
{
    double bytes = 0;
    for (const QByteArray& p : pages) bytes += double(p.size());
    const double mb = bytes / 1e6;
    const double scan = secondsPer([&] { memchrScan(pages); });
    const double reader = secondsPer([&] { readerScan(pages); });
    const double lists = secondsPer([&] { listing(pages); });
    std::printf("%-34s %8.2f MB  memchr '<' %7.0f MB/s  reader %6.0f MB/s (%.2f of memchr)  lists %6.0f MB/s\n",
                name, mb, mb / scan, mb / reader, scan / reader, mb / lists);
}

QByteArray hostile(int kind, int n)
{
    switch (kind) {
    case 0: return QByteArray("<div>").repeated(n) + "<a href=deep>";
    case 1: return "<svg>" + QByteArray("<g>").repeated(n) + "</svg><a href=after>";
    case 2: return QByteArray("<table><tr><td>").repeated(n) + "<a href=deep>";
    case 3: return QByteArray("<table><tr><td><select><option>x</td>").repeated(n) + "<a href=after>";
    case 4: return QByteArray("<a href=x>").repeated(n);
    case 5: return QByteArray("<a href=x></a>").repeated(n) + "<frameset>";   // all held back, then dropped
    case 6: return "<a href=\"" + QByteArray("&CounterClockwiseContourIntegra").repeated(n) + "\">";
    case 7: return "<a href=\"" + QByteArray("&amp&notit;&#x41;").repeated(n) + "\">";
    case 8: return "<img srcset=\"" + QByteArray("a.png 1x, b.png 100w,").repeated(n) + "\">";
    case 9: return "<img src='" + QByteArray("<a href=x>").repeated(n);   // cut off inside a value
    case 10: return QByteArray(n, '\0');
    case 11: {
        QByteArray p = "<img ";
        for (int i = 0; i < n; ++i) p += "a" + QByteArray::number(i) + "=1 ";
        return p + "src=many>";
    }
    case 12: return QByteArray("<a href=x><base href=y>").repeated(n);   // one base counts, after the first link
    case 14: return QByteArray("<template>").repeated(n) + QByteArray("</template>").repeated(n) + "<a href=after>";
    case 15: return QByteArray("<svg><foreignObject><table><td><select><template>").repeated(n) + "<a href=deep>";
    default: return QByteArray("<math><mi>").repeated(n) + "<a href=deep>";
    }
}

void hostileBench()
{
    struct Case
    {
        const char* name;
        int kind;
        int n;   // the smaller size
    };
    const Case cases[] = {
        {"nested divs", 0, 1000000},          {"nested svg elements", 1, 1500000},
        {"nested tables", 2, 300000},         {"list boxes in cells", 3, 150000},
        {"a million links", 4, 500000},       {"links before a frameset", 5, 350000},
        {"entity-like href", 6, 160000},      {"references in an href", 7, 300000},
        {"srcset candidates", 8, 250000},     {"value open to the end", 9, 500000},
        {"NUL bytes", 10, 5 * 1024 * 1024},   {"attributes of one tag", 11, 300000},
        {"nested math text points", 13, 500000}, {"links and bases", 12, 300000},
        {"nested templates", 14, 250000},     {"templates in svg, cells, list boxes", 15, 100000},
    };
    for (const Case& c : cases) {
        const QByteArray small = hostile(c.kind, c.n);
        const QByteArray big = hostile(c.kind, c.n * 2);
        const std::vector<QByteArray> a{small}, b{big};
        const double ts = secondsPer([&] { readerScan(a); });
        const double tb = secondsPer([&] { readerScan(b); });
        const double scan = secondsPer([&] { memchrScan(b); });
        const double lists = secondsPer([&] { listing(b); });
        std::printf("%-26s %6.2f MB %8.2f ms  reader %6.0f MB/s  memchr '<' %6.0f MB/s  lists %8.2f ms"
                    "  time x2 size: %.2f\n",
                    c.name, big.size() / 1e6, tb * 1e3, big.size() / 1e6 / tb, big.size() / 1e6 / scan,
                    lists * 1e3, tb / ts);
    }
}

// Pages in the multi-byte encodings: a line of text and links repeated to about 1 MB, and one of
// broken sequences that make the decoder read bytes again.
void decodingBench()
{
    struct Case
    {
        const char* label;
        QByteArray line, broken;
    };
    const Case cases[] = {
        {"shift_jis", "<p>\x93\xfa\x96\x7b\x8c\xea <a href=\"x.html\">\x83\x65\x83\x58\x83\x67</a></p>\n", "\x85\x40\x82\""},
        {"euc-kr", "<p>\xc7\xd1\xb1\xb9\xbe\xee <a href=\"x.html\">\xc7\xd1</a></p>\n", "\xc9x\x80"},
        {"big5", "<p>\xc1\x63\xc5\xe9 <a href=\"x.html\">\xa4\xa4\xa4\xe5</a></p>\n", "\x81\x40\x88\x62"},
        {"gb18030", "<p>\xd6\xd0\xce\xc4 <a href=\"x.html\">\xcd\xf8\xd2\xb3</a></p>\n", "\x81\x30\x81\x81\x30"},
        {"euc-jp", "<p>\xc6\xfc\xcb\xdc <a href=\"x.html\">\xa5\xc6\xa5\xb9</a></p>\n", "\x8f\xa1\x41\x8e"},
        {"iso-2022-jp", "<p>\x1b$BF|K\\\x1b(B <a href=\"x.html\">\x1b$B%F%9\x1b(B</a></p>\n", "\x1b$\x1b("},
        {"utf-16le", QByteArray("<\0p\0>\0\xdc\0 \0<\0a\0>\0", 18), QByteArray("\x00\xd8\x41\x00", 4)},
    };
    for (const Case& c : cases) {
        const QByteArray type = QByteArray("text/html; charset=") + c.label;
        const QByteArray page = c.line.repeated(int(1000000 / c.line.size()));
        DecodePage(c.line, type);   // the tables are made once, before the clock runs
        const double mb = double(page.size()) / 1e6;
        const double text = secondsPer([&] { sink += DecodePage(page, type).size(); });
        const QByteArray small = c.broken.repeated(int(500000 / c.broken.size())), big = small + small;
        const double broken = secondsPer([&] { sink += DecodePage(small, type).size(); });
        const double broken2 = secondsPer([&] { sink += DecodePage(big, type).size(); });
        std::printf("decoding %-12s text %7.0f MB/s  broken sequences %7.0f MB/s  time x2 size: %.2f\n", c.label,
                    mb / text, double(small.size()) / 1e6 / broken, broken2 / broken);
    }
}
}

int main(int argc, char** argv)
{
    const bool hostileOnly = argc > 1 && std::strcmp(argv[1], "hostile") == 0;
    if (argc > 1 && std::strcmp(argv[1], "decoding") == 0) {
        decodingBench();
        return sink == -1;
    }
    if (!hostileOnly) {
        std::vector<QByteArray> bench;
        for (int n = 0; n < 500; ++n) bench.push_back(benchPage(n));
        ordinary("500 benchmark pages of 50 KB", bench);
        // The same with a <base> after every link: each target waits for it, then goes by it.
        for (QByteArray& p : bench) p.replace("</body>", "<base href=\"http://www.mysite.example/dir/\"></body>");
        ordinary("the same, with a <base> at the end", bench);
        QFile fixture(HV_SOURCE_DIR "/tests/controls/fixtures/www/sub/dir/links.html");
        if (fixture.open(QIODevice::ReadOnly)) ordinary("fixture links page", {fixture.readAll()});
    }
    hostileBench();
    if (!hostileOnly) decodingBench();
    return sink == -1;
}
