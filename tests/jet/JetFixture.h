#pragma once
// Small databases for the engine layer's tests: the shipped Harbdat.mdb with a few sites and links.
#include "platform/jet/Jet.h"

#include <QString>
#include <QVariant>

class TestEnv;

// The shipped Harbdat.mdb copied into the test's data folder; its path.
QString shippedHarbdat(const TestEnv& env);
// A fresh empty database file in the test's program folder; its path.
QString emptyDatabase(const TestEnv& env, const QString& name);

// Rows written through the engine's own SQL, so that the fixture exercises the translation too.
void addSite(const DatabasePtr& db, const QString& siteId);
// Adds a link and returns its ID.
int addLink(const DatabasePtr& db, const QString& site, const QString& title, int status = 0,
            const QString& extraColumns = QString(), const QString& extraValues = QString());
int addCategory(const DatabasePtr& db, const QString& site, const QString& name);
// A file of some size: a site "Big" of `count` links ("Link 0", "Link 1", ...) with descriptions of
// 250 characters, written in one transaction, the file closed afterwards.
void addBigSite(const QString& path, int count);

// Runs plain SQLite SQL on a file, outside the engine layer, with the program's text order
// registered (files of an earlier version ordered their indexes by it).
void rawExec(const QString& path, const QString& sql);
// The same without waiting for a lock another connection holds: SQLite's result code.
int rawTry(const QString& path, const QString& sql);
QVariant rawValue(const QString& path, const QString& sql);

// The number of the RuntimeError the call throws, 0 when it throws none.
template <typename F>
int errorOf(F&& f)
{
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.number();
    }
    return 0;
}
