#pragma once
// Whether the indexes on the keys runs search by do their work, told by what they do rather than by
// the text they were made with.
#include "core/SchemaSql.h"
#include "platform/jet/Connection.h"
#include "platform/jet/JetSql.h"
#include "platform/jet/JetText.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <sqlite3.h>

namespace SearchIndexCheck {
// The first column of each row of a statement, joined by ';'; "error: ..." when it fails.
inline QString rows(sqlite3* db, const QString& sql, const QVector<QVariant>& params = {}, int column = 0)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        return QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
    for (int i = 0; i < params.size(); ++i) {
        const QByteArray text = params[i].toString().toUtf8();
        if (params[i].typeId() == QMetaType::Int)
            sqlite3_bind_int(st, i + 1, params[i].toInt());
        else
            sqlite3_bind_text(st, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    }
    QString out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, column))) + QLatin1Char(';');
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? out : QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
}
}

// Each of the file's indexes on the keys runs search by is on its table; SQLite searches the site's
// view that needs it (its links, its categories, as the engine translates the stored query for the
// site given) through it, and finds the rows a scan of the whole table finds; and a connection
// without the program's functions and collations, as any SQLite tool opens the file, checks the
// file whole.
inline void verifySearchIndexesServe(const QString& path, const QString& site)
{
    using SearchIndexCheck::rows;
    sqlite3* plain = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &plain, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const auto closePlain = qScopeGuard([&] { sqlite3_close(plain); });
    QCOMPARE(rows(plain, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok;"));

    sqlite3* raw = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const auto closeRaw = qScopeGuard([&] { sqlite3_close(raw); });
    registerJetFunctions(raw);
    const auto conn = Connection::open(path, false, true, QString());
    const auto closeConn = qScopeGuard([&] { conn->close(); });
    for (const SchemaSql::SearchIndex& i : SchemaSql::kSearchIndexes) {
        const QString name = QString::fromLatin1(i.name);
        QCOMPARE(rows(raw, QStringLiteral("SELECT tbl_name FROM sqlite_schema WHERE type = 'index' AND name = ?1"), {name}),
                 QString::fromLatin1(i.table) + QLatin1Char(';'));
        const QString query = name == QLatin1String("idxCategorySiteID") ? QStringLiteral("qryCategories") : QStringLiteral("qryLinkList");
        const QString text = rows(raw, QStringLiteral("SELECT SQL FROM MSysQueries WHERE Name = ?1"), {query});
        const auto t = conn->translation(text.chopped(1), QVector<QVariant>{site, -1, 99});
        QVector<QVariant> values;
        for (int p = 0; p < t->params.size(); ++p)
            values << (p == 0 ? QVariant(site) : QVariant(p == 1 ? -1 : 99));
        const QString keys = QStringLiteral("SELECT %1.rowid FROM %2 WHERE %3 ORDER BY %1.rowid").arg(t->baseRef, t->from, t->where);
        const QString plan = rows(raw, QStringLiteral("EXPLAIN QUERY PLAN ") + keys, values, 3);
        QVERIFY2(plan.contains(QStringLiteral("USING INDEX ") + name), qPrintable(query + QStringLiteral(": ") + plan));
        const QString found = rows(raw, keys, values);
        QVERIFY2(!found.startsWith(QLatin1String("error")), qPrintable(query + QStringLiteral(": ") + found));
        // The same search without the table's indexes: every row of it looked at.
        QString from = t->from;
        const qsizetype base = from.indexOf(t->baseRef);
        QVERIFY(base >= 0);
        from.insert(base + t->baseRef.size(), QStringLiteral(" NOT INDEXED"));
        const QString scan = QStringLiteral("SELECT %1.rowid FROM %2 WHERE %3 ORDER BY %1.rowid").arg(t->baseRef, from, t->where);
        QVERIFY(!rows(raw, QStringLiteral("EXPLAIN QUERY PLAN ") + scan, values, 3).contains(QStringLiteral("USING INDEX ") + name));
        QCOMPARE(rows(raw, scan, values), found);
    }
}
