// Fetches and parses 500 generated pages of about 50 KB from the test web server on 127.0.0.1,
// one connection per page, and reports pages per second and the share of the time spent
// outside libcurl and gumbo (measured by doing their part alone on the same pages).
#include "platform/controls/HttpControl.h"
#include "platform/controls/YieldUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <curl/curl.h>
#include <gumbo.h>
#include <vector>

using namespace std::chrono_literals;

namespace {
constexpr int kPages = 500;

size_t collect(char* data, size_t size, size_t count, void* ud)
{
    static_cast<QByteArray*>(ud)->append(data, qsizetype(size * count));
    return size * count;
}

int countLinks(const GumboNode* node)
{
    if (node->type != GUMBO_NODE_ELEMENT) return 0;
    int n = node->v.element.tag == GUMBO_TAG_A || node->v.element.tag == GUMBO_TAG_IMG;
    const GumboVector& c = node->v.element.children;
    for (unsigned i = 0; i < c.length; ++i) n += countLinks(static_cast<const GumboNode*>(c.data[i]));
    return n;
}
}

int main(int argc, char** argv)
{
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
    HttpControl http;
    bool done = false;
    QObject::connect(&http, &HttpControl::ServerInactive, [&] { done = true; });
    http.setRequestHeader(header);
    http.setLocalFile(dir.path() + "/page.tmp");
    qint64 links = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kPages; ++i) {
        done = false;
        http.setURL(root + QString::number(i) + ".html");
        if (!http.Connect()) return 1;
        http.Request();
        YieldUntil([&] { return done; }, 60s);
        links += http.Anchors().size() + http.Images().size();
    }
    const double component = clock.nsecsElapsed() / 1e9;

    // libcurl alone: the same pages, one connection each, into memory.
    std::vector<QByteArray> pages(kPages);
    clock.restart();
    for (int i = 0; i < kPages; ++i) {
        CURL* c = curl_easy_init();
        const QByteArray url = (root + QString::number(i) + ".html").toUtf8();
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &pages[size_t(i)]);
        curl_easy_perform(c);
        curl_easy_cleanup(c);
    }
    const double curlAlone = clock.nsecsElapsed() / 1e9;

    // gumbo alone: parsing the same pages and walking their trees.
    qint64 gumboLinks = 0, bytes = 0;
    clock.restart();
    for (const QByteArray& p : pages) {
        GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, p.constData(), size_t(p.size()));
        gumboLinks += countLinks(out->root);
        gumbo_destroy_output(&kGumboDefaultOptions, out);
        bytes += p.size();
    }
    const double gumboAlone = clock.nsecsElapsed() / 1e9;

    server.kill();
    server.waitForFinished();
    std::printf("pages: %d of %.1f KB on average, %lld links and images listed (gumbo alone: %lld)\n", kPages,
                bytes / 1024.0 / kPages, links, gumboLinks);
    std::printf("HttpControl: %.2f s, %.1f pages/s\n", component, kPages / component);
    std::printf("libcurl alone: %.2f s, gumbo alone: %.2f s\n", curlAlone, gumboAlone);
    std::printf("share of time outside libcurl and gumbo: %.1f %%\n",
                100.0 * std::max(0.0, 1.0 - (curlAlone + gumboAlone) / component));
    return 0;
}
