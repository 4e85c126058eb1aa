#pragma once
// A page fetched with libcurl alone, on a connection of its own: the bare cost that the program's
// fetching is measured against.
#include <QByteArray>
#include <curl/curl.h>

namespace bare {
inline size_t collect(char* data, size_t size, size_t count, void* page)
{
    static_cast<QByteArray*>(page)->append(data, qsizetype(size * count));
    return size * count;
}
}

inline QByteArray BareFetch(const QByteArray& url)
{
    QByteArray page;
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &bare::collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &page);
    curl_easy_perform(c);
    curl_easy_cleanup(c);
    return page;
}
