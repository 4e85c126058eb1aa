#pragma once
// The texts of the stored queries that the program writes itself, line by line; a stored text
// joins the lines with CR LF and has no line break after the last.
#include "platform/jet/Database.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace SchemaSql {
inline QString join(const QStringList& lines) { return lines.join(QStringLiteral("\r\n")); }

// The tables every file of the program holds.
inline QStringList Tables()
{
    return {QStringLiteral("tblSites"), QStringLiteral("tblLinkList"), QStringLiteral("tblCategory"),
            QStringLiteral("tblMailType"), QStringLiteral("tblMailMessages"), QStringLiteral("tblTagList")};
}

inline QString qryLinkList()
{
    return join({
        QStringLiteral("PARAMETERS [Site] Text, [StatusLow] Short, [StatusHigh] Short;"),
        QStringLiteral("SELECT tblLinkList.*, tblCategory.Category"),
        QStringLiteral("FROM tblLinkList LEFT JOIN tblCategory ON (tblLinkList.SiteName = tblCategory.SiteID) AND (tblLinkList.CategoryID = tblCategory.ID)"),
        QStringLiteral("WHERE (((tblLinkList.SiteName)=[Site]) AND ((tblLinkList.Status)>[StatusLow] And (tblLinkList.Status)<[StatusHigh]));"),
    });
}

inline QString qryTestLinksIntermediate()
{
    return join({
        QStringLiteral("SELECT tblLinkList.*, tblCategory.Category"),
        QStringLiteral("FROM tblLinkList LEFT JOIN tblCategory ON (tblLinkList.CategoryID = tblCategory.ID) AND (tblLinkList.SiteName = tblCategory.SiteID)"),
        QStringLiteral("WHERE (((tblLinkList.TestQueue)=True));"),
    });
}

inline QString qryTestLinks()
{
    return join({
        QStringLiteral("PARAMETERS [Site] Text;"),
        QStringLiteral("SELECT tblLinkList.*, tblCategory.Category"),
        QStringLiteral("FROM tblLinkList LEFT JOIN tblCategory ON (tblLinkList.SiteName = tblCategory.SiteID) AND (tblLinkList.CategoryID = tblCategory.ID)"),
        QStringLiteral("WHERE (((tblLinkList.TestQueue)=True) AND ((tblLinkList.SiteName)=[Site]));"),
    });
}

inline QString qrySendEmail()
{
    return join({
        QStringLiteral("SELECT tblLinkList.*, tblMailType.Offer, tblCategory.Category"),
        QStringLiteral("FROM (tblLinkList INNER JOIN tblMailType ON tblLinkList.Message = tblMailType.ID) LEFT JOIN tblCategory ON (tblLinkList.CategoryID = tblCategory.ID) AND (tblLinkList.SiteName = tblCategory.SiteID)"),
        QStringLiteral("WHERE (((tblLinkList.EmailQueue)=1));"),
    });
}

inline QString qryLinkListView()
{
    return join({
        QStringLiteral("PARAMETERS Site Text, IncludeAll Bit;"),
        QStringLiteral("SELECT tblLinkList.Status, tblLinkList.HomePage, IIf(IsNull(Category),\"Miscellaneous\",[Category]) AS LinkCategory, tblLinkList.Title, tblLinkList.Description, tblLinkList.Exported"),
        QStringLiteral("FROM tblLinkList LEFT JOIN tblCategory ON (tblLinkList.SiteName = tblCategory.SiteID) AND (tblLinkList.CategoryID = tblCategory.ID)"),
        QStringLiteral("WHERE (((tblLinkList.SiteName) = [Site]) And ((IIf([IncludeAll], True, IsDate(Exported))) = [IncludeAll]))"),
        QStringLiteral("ORDER BY IIf(IsNull([Category]),\"Miscellaneous\",[Category]), tblLinkList.Title;"),
    });
}

inline QString qrycopySite()
{
    return join({
        QStringLiteral("PARAMETERS SiteId Text, NewSiteID Text;"),
        QStringLiteral("INSERT INTO tblSites ( FullName, Email, SiteName, SiteDescription, HomePage, LinkPage, ImageFile, Sender, HostName, MailPort, HTTPPort, ProxyServer, EMessage1, EMessage2, EMessage3, EMessage4, EMessage5, EMessage6, EMessage7, EMessage8, SignatureBlock, LinkHTML, GraphicHTML, SpecialText, TestForMyLinkAtRecipSite, TestForMyImageAtRecipSite, TestForRecipLinkAtMySite, TestForRecipImageAtMySite, IPAddress, SiteID )"),
        QStringLiteral("SELECT tblSites.FullName, tblSites.Email, tblSites.SiteName, tblSites.SiteDescription, tblSites.HomePage, tblSites.LinkPage, tblSites.ImageFile, tblSites.Sender, tblSites.HostName, tblSites.MailPort, tblSites.HTTPPort, tblSites.ProxyServer, tblSites.EMessage1, tblSites.EMessage2, tblSites.EMessage3, tblSites.EMessage4, tblSites.EMessage5, tblSites.EMessage6, tblSites.EMessage7, tblSites.EMessage8, tblSites.SignatureBlock, tblSites.LinkHTML, tblSites.GraphicHTML, tblSites.SpecialText, tblSites.TestForMyLinkAtRecipSite, tblSites.TestForMyImageAtRecipSite, tblSites.TestForRecipLinkAtMySite, tblSites.TestForRecipImageAtMySite, tblSites.IPAddress, [NewSiteID] AS Expr1"),
        QStringLiteral("FROM tblSites"),
        QStringLiteral("WHERE (((tblSites.SiteID)=[SiteID]));"),
    });
}

inline QString qryCopyLinks()
{
    return join({
        QStringLiteral("PARAMETERS SiteName Text, NewSiteName Text;"),
        QStringLiteral("INSERT INTO tblLinkList ( SiteName, Status, Message, TemplateID, FullName, Email, Title, Description, HomePage, LinkPage, ImageFile, Comments, CategoryID, IPAddress )"),
        QStringLiteral("SELECT [NewSiteName] AS Expr1, tblLinkList.Status, tblLinkList.Message, tblLinkList.TemplateID, tblLinkList.FullName, tblLinkList.Email, tblLinkList.Title, tblLinkList.Description, tblLinkList.HomePage, tblLinkList.LinkPage, tblLinkList.ImageFile, tblLinkList.Comments, tblLinkList.CategoryID, tblLinkList.IPAddress"),
        QStringLiteral("From tblLinkList"),
        QStringLiteral("WHERE (((tblLinkList.SiteName)=[SiteName]));"),
    });
}

inline QString qryUpdateCat()
{
    return join({
        QStringLiteral("PARAMETERS [Site] Text, [NewSite] Text;"),
        QStringLiteral("UPDATE tblCategory SET tblCategory.SiteID = [NewSite]"),
        QStringLiteral("WHERE  tblCategory.SiteID=[Site];"),
    });
}

// Field-tag row 19, added when the table lacks it.
inline QString InsertTagRow19()
{
    return QStringLiteral("INSERT INTO tblTagList ( ID, FieldTag, Description, TableMap, FieldMap, Feature )")
         + QStringLiteral("VALUES ( 19, \"<<RecipCategory>>\", \"Reciprocal link category\", \"tblLinkList\", \"Category\", \"Z\" );");
}

// The keys the program searches by for every link of a run and at every change of site: a site's
// links and its categories. Without an index each search reads the whole table. Each index is of
// SQLite's own functions and order only, so that any SQLite tool can check and write the file;
// one an earlier version made with the program's own text order is made again in that form.
struct SearchIndex
{
    const char* table;
    const char* name;
    const char* field;
};
inline constexpr SearchIndex kSearchIndexes[] = {
    {"tblLinkList", "idxLinkListSiteName", "SiteName"},
    {"tblCategory", "idxCategorySiteID", "SiteID"},
};

// Adds the indexes a file lacks or holds in an earlier form; the shipped file is built with them,
// older files get them here. Run again, it changes nothing.
inline void EnsureSearchIndexes(Database& db)
{
    for (const SearchIndex& i : kSearchIndexes)
        db.TableDefs(QString::fromLatin1(i.table))->EnsureIndex(QString::fromLatin1(i.name), {QString::fromLatin1(i.field)});
}

// The fields of one of Tables() that every file of the program has held; the schema upgrade adds
// the others (IPAddress).
inline QStringList TableFields(const QString& table)
{
    static const QHash<QString, QStringList> fields{
        {QStringLiteral("tblsites"),
         {QStringLiteral("SiteID"), QStringLiteral("SiteName"), QStringLiteral("SiteDescription"), QStringLiteral("HomePage"),
          QStringLiteral("LinkPage"), QStringLiteral("ImageFile"), QStringLiteral("FullName"), QStringLiteral("Email"),
          QStringLiteral("Sender"), QStringLiteral("SignatureBlock"), QStringLiteral("HostName"), QStringLiteral("MailPort"),
          QStringLiteral("HTTPPort"), QStringLiteral("ProxyServer"), QStringLiteral("EMessage1"), QStringLiteral("EMessage2"),
          QStringLiteral("EMessage3"), QStringLiteral("EMessage4"), QStringLiteral("EMessage5"), QStringLiteral("EMessage6"),
          QStringLiteral("EMessage7"), QStringLiteral("EMessage8"), QStringLiteral("LinkHTML"), QStringLiteral("GraphicHTML"),
          QStringLiteral("SpecialText"), QStringLiteral("TestForMyLinkAtRecipSite"), QStringLiteral("TestForMyImageAtRecipSite"),
          QStringLiteral("TestForRecipLinkAtMySite"), QStringLiteral("TestForRecipImageAtMySite")}},
        {QStringLiteral("tbllinklist"),
         {QStringLiteral("ID"), QStringLiteral("SiteName"), QStringLiteral("Title"), QStringLiteral("Description"),
          QStringLiteral("HomePage"), QStringLiteral("LinkPage"), QStringLiteral("ImageFile"), QStringLiteral("FullName"),
          QStringLiteral("Email"), QStringLiteral("Comments"), QStringLiteral("CategoryID"), QStringLiteral("Message"),
          QStringLiteral("Status"), QStringLiteral("EmailQueue"), QStringLiteral("TestQueue"), QStringLiteral("Results"),
          QStringLiteral("Offers"), QStringLiteral("LastSuccessfulTest"), QStringLiteral("Exported"), QStringLiteral("TemplateID")}},
        {QStringLiteral("tblcategory"), {QStringLiteral("ID"), QStringLiteral("SiteID"), QStringLiteral("Category")}},
        {QStringLiteral("tblmailtype"), {QStringLiteral("ID"), QStringLiteral("MessageType"), QStringLiteral("Offer")}},
        {QStringLiteral("tblmailmessages"),
         {QStringLiteral("MessageID"), QStringLiteral("Type"), QStringLiteral("Template"), QStringLiteral("Subject"),
          QStringLiteral("Body"), QStringLiteral("AttachedFile"), QStringLiteral("LastModified")}},
        {QStringLiteral("tbltaglist"),
         {QStringLiteral("ID"), QStringLiteral("FieldTag"), QStringLiteral("Description"), QStringLiteral("TableMap"),
          QStringLiteral("FieldMap"), QStringLiteral("Feature")}},
    };
    return fields.value(table.toLower());
}

// The stored queries the program runs that its schema upgrade does not add when they are missing.
inline QStringList Queries()
{
    return {QStringLiteral("qryLinkList"), QStringLiteral("qryTestLinks"), QStringLiteral("qrySendEmail"),
            QStringLiteral("qryLinkListView"), QStringLiteral("qryCategories"), QStringLiteral("qrycopySite"),
            QStringLiteral("qryClearResults"), QStringLiteral("qryMailMessages"), QStringLiteral("qryTagListZel")};
}
}
