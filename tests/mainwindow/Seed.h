/*
 * Builds INSERT statements as text and runs them on the given database. standard() writes the
 * sites first, then their links, and finally reads the identifiers back, since the inserts leave
 * them to the database. Tests can also call site() and link() directly to add rows of their own.
 */
#pragma once
// Sites and links written into the test's copy of the shipped database.
#include "platform/jet/Database.h"

#include <QHash>
#include <QString>

namespace Seed {
// Makes a Jet text literal by doubling inner quotes: Beta "Q" becomes "Beta ""Q""". It works on a
// copy, because replace() changes the string in place.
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
    // Text and not a number, because it goes into the statement unquoted and must be able to say
    // Null. The same holds for comments, where a text value has to bring its own quotes.
    QString emailQueue = QStringLiteral("0");   // "Null" for none
    bool testQueue = false;
    QString comments = QStringLiteral("Null");  // Jet literal
};

// The home page is derived from the title in small letters, so titles should be usable as host
// names. Each arg() call fills the lowest markers still open: three texts take %1 to %3, the
// numbers %4 and %5, the last call %6 to %8. Reordering the calls would shift values into other
// columns.
inline void link(const DatabasePtr& db, const QString& siteName, const Link& l)
{
    db->Execute(QStringLiteral("INSERT INTO tblLinkList (SiteName, Title, HomePage, Status, Results, EmailQueue, TestQueue, Comments) "
                               "VALUES (%1, %2, %3, %4, %5, %6, %7, %8)")
                    .arg(q(siteName), q(l.title), q(QStringLiteral("http://") + l.title.toLower() + QStringLiteral(".example/")))
                    .arg(l.status)
                    .arg(l.results)
                    .arg(l.emailQueue, l.testQueue ? QStringLiteral("True") : QStringLiteral("False"), l.comments));
}

// Three sites: Alpha with a link of every status (and a negative one), Beta "Q" with two links
// and Gamma without links. Returns the link IDs by title.
inline QHash<QString, int> standard(const DatabasePtr& db)
{
    site(db, QStringLiteral("Alpha"));
    site(db, QStringLiteral("Beta \"Q\""), false);
    site(db, QStringLiteral("Gamma"));
    // Titles are deliberately out of step with status and insertion order, so sorting by one
    // differs from sorting by another. Comments are Null except for the second link, which holds a
    // single space. Fields left out take the defaults of Link.
    const QList<Link> links = {{QStringLiteral("Delta"), 0, 0, QStringLiteral("0"), false, QStringLiteral("Null")},
                               {QStringLiteral("Alpha"), 1, 1, QStringLiteral("1"), true, QStringLiteral("\" \"")},
                               {QStringLiteral("Charlie"), 2, 3, QStringLiteral("2")},
                               {QStringLiteral("Bravo"), 3, 256},
                               {QStringLiteral("Echo"), 4},
                               {QStringLiteral("Foxtrot"), 5},
                               {QStringLiteral("Golf"), 7},
                               {QStringLiteral("Kilo"), -1}};
    for (const Link& l : links)
        link(db, QStringLiteral("Alpha"), l);
    link(db, QStringLiteral("Beta \"Q\""), {QStringLiteral("Hotel"), 2});
    link(db, QStringLiteral("Beta \"Q\""), {QStringLiteral("India"), 3});
    QHash<QString, int> ids;
    // Reads the whole table, so links that were there before are in the result too. For a title
    // that occurs twice, the row read last wins.
    RecordsetPtr rs = db->OpenRecordset(QStringLiteral("SELECT ID, Title FROM tblLinkList"));
    for (; !rs->Eof(); rs->MoveNext())
        ids[rs->Value(QStringLiteral("Title")).toString()] = rs->Value(QStringLiteral("ID")).toInt();
    return ids;
}
}
