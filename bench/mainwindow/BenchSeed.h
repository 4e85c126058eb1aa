#pragma once
// A copy of the shipped database with one site of many links, for the benchmarks.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTableView>
#include <QTemporaryDir>
#include "platform/jet/JetText.h"
#include <sqlite3.h>

// A benchmark's program folder: temporary home and settings folders, named before the
// application object exists, headless unless a display is there.
struct BenchHome
{
    QTemporaryDir home;
    QTemporaryDir config;

    BenchHome()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("HARBINVALE_HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    }
    // Copies the shipped database to Data/Harbdat.mdb of the home and returns its path.
    QString installDatabase() const
    {
        QDir(home.path()).mkpath(QStringLiteral("Data"));
        const QString path = home.path() + QStringLiteral("/Data/Harbdat.mdb");
        QFile::copy(QStringLiteral(HV_PROGRAM_DIR "/Data/Harbdat.mdb"), path);
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
};

// Adds the site "Big" with `links` links and the site "Small" with `small` links.
inline void SeedBigSite(const QString& path, int links, int small = 0)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    registerJetFunctions(db);   // the file's indexes order text the program's way
    sqlite3_exec(db, "BEGIN; INSERT INTO tblSites (SiteID) VALUES ('Big'); INSERT INTO tblSites (SiteID) VALUES ('Small');",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO tblLinkList (SiteName, Title, HomePage, Status, Results, EmailQueue, TestQueue) "
                           "VALUES (?5, ?1, ?2, ?3, ?4, 1, -1)", -1, &st, nullptr);
    for (int i = 0; i < links + small; ++i) {
        const QByteArray title = QStringLiteral("Partner %1").arg((i * 7919) % links, 6, 10, QLatin1Char('0')).toUtf8();
        const QByteArray home = "http://partner" + QByteArray::number(i) + ".example/";
        sqlite3_bind_text(st, 1, title.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, home.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, i % 4);
        sqlite3_bind_int(st, 4, i % 300);
        sqlite3_bind_text(st, 5, i < links ? "Big" : "Small", -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// What the grid asks for when it paints its first screen (the paint itself not included).
inline void readFirstScreen(QTableView* grid)
{
    const QAbstractItemModel* m = grid->model();
    for (int r = 0; r < 30 && r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c) {
            m->index(r, c).data();
            m->index(r, c).data(Qt::DecorationRole);
        }
}
