#pragma once
// Pages fetched one after the other with the download component, driven as the link test drives
// it (connect, request, yield until the close), without the run's log and database.
#include "platform/controls/HttpControl.h"
#include "platform/controls/YieldUntil.h"

#include <QElapsedTimer>
#include <chrono>

// Fetches root + "<i>.html" for i below pages; returns the seconds taken (0 when a connect
// failed) and counts the targets and sources listed.
inline double FetchWithControl(const QString& root, int pages, const QString& header, const QString& localFile,
                               qint64& listed)
{
    HttpControl http;
    bool done = false;
    QObject::connect(&http, &HttpControl::ServerInactive, [&] { done = true; });
    http.setRequestHeader(header);
    http.setLocalFile(localFile);
    listed = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < pages; ++i) {
        done = false;
        http.setURL(root + QString::number(i) + QStringLiteral(".html"));
        if (!http.Connect()) return 0;
        http.Request();
        YieldUntil([&] { return done; }, std::chrono::seconds(60));
        listed += http.Anchors().size() + http.Images().size();
    }
    return clock.nsecsElapsed() / 1e9;
}
