#pragma once
// The table of addresses with node's WHATWG answers (fixtures/weburl/table.json, written by
// fixtures/weburl/expected.js): rows of input, base (empty: none) and href (null: not a valid URL).
#include "common/TestEnv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

inline QString WebUrlTablePath()
{
    return TestEnv::fixture("controls/fixtures/weburl/table.json");
}

inline QJsonArray WebUrlTable()
{
    QFile f(WebUrlTablePath());
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).array();
}

// What a page's list shows for a row: the href, or the target as the page wrote it when it is no
// valid URL (a browser's href of such a link is its attribute's text).
inline QString WebUrlListed(const QJsonObject& row)
{
    const QJsonValue href = row.value("href");
    return href.isNull() ? row.value("input").toString() : href.toString();
}
