#pragma once
// Sites and links written into the test's copy of the shipped database.
#include "platform/jet/Database.h"

#include <QString>

namespace Seed {
inline QString q(const QString& s)
{
    return QLatin1Char('"') + QString(s).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
}

inline void site(const DatabasePtr& db, const QString& id, bool testMyLink = true)
{
    db->Execute(QStringLiteral("INSERT INTO tblSites (SiteID, TestForMyLinkAtRecipSite) VALUES (%1, %2)")
                    .arg(q(id), testMyLink ? QStringLiteral("True") : QStringLiteral("False")));
}

struct Link
{
    QString title;
    int status = 0;
    int results = 0;
    QString emailQueue = QStringLiteral("0");   // "Null" for none
    bool testQueue = false;
    QString comments = QStringLiteral("Null");  // Jet literal
};

inline void link(const DatabasePtr& db, const QString& siteName, const Link& l)
{
    db->Execute(QStringLiteral("INSERT INTO tblLinkList (SiteName, Title, HomePage, Status, Results, EmailQueue, TestQueue, Comments) "
                               "VALUES (%1, %2, %3, %4, %5, %6, %7, %8)")
                    .arg(q(siteName), q(l.title), q(QStringLiteral("http://") + l.title.toLower() + QStringLiteral(".example/")))
                    .arg(l.status)
                    .arg(l.results)
                    .arg(l.emailQueue, l.testQueue ? QStringLiteral("True") : QStringLiteral("False"), l.comments));
}
}
