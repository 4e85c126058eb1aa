/*
 * Puts the shared database into a known state for a test, then writes and reads it with Jet SQL.
 * openDatabase has to run first, because exec and value both go through gDB and the add functions
 * build on those two. lit quotes the text that goes into the SQL. The MailSink methods work on the
 * other end of a run: they read back, by message number, the files the mail server left in its
 * record folder.
 */
#include "MailFixture.h"
#include "ShippedDatabase.h"

#include "core/clsDAO.h"
#include "core/clsStatusLog.h"
#include "core/globals.h"
#include "core/modDBFunctions.h"
#include "platform/jet/Jet.h"
#include "platform/ui/MsgBox.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

namespace MailFixture {
void openDatabase(const TestEnv& env)
{
    // Closed first, so a database left open by an earlier test is not carried into this one.
    CloseSharedDatabase();
    QVERIFY(OpenShippedDatabase(env));
    gClearResultsLog = "Yes";
    gPlaySoundComplete = "No";
    gIncludeAd = "No";
    gStopRequested = false;
    gSortColumn = 2;   // Title
    MsgBoxScript::begin();
}

void exec(const QString& jetSql)
{
    gDB->Execute(jetSql);
}

QVariant value(const QString& jetSql)
{
    RecordsetPtr rs = gDB->OpenRecordset(jetSql);
    // No row gives an invalid QVariant, which toInt() turns into 0 and toString() into an empty
    // string.
    return rs->Eof() ? QVariant() : rs->Fields(0).Value();
}

QString lit(const QString& s)
{
    // A doubled quote stays inside the literal: O'Neil becomes 'O''Neil'.
    return "'" + QString(s).replace("'", "''") + "'";
}

void addSite(const QString& id, quint16 port, const QString& extraColumns, const QString& extraValues)
{
    exec("INSERT INTO tblSites (SiteID, SiteName, Email, Sender, HostName, MailPort, FullName"
         + (extraColumns.isEmpty() ? QString() : ", " + extraColumns) + ") VALUES (" + lit(id) + ", "
         + lit(id + " Pages") + ", 'desk@" + id.toLower() + ".example', 'Link Desk', '127.0.0.1', "
         + QString::number(port) + ", 'Mia Owner'" + (extraValues.isEmpty() ? QString() : ", " + extraValues) + ")");
}

int addLink(const QString& site, const QString& title, const QString& email, int message,
            const QString& extraColumns, const QString& extraValues)
{
    // A null email is stored as Null, an empty one as ''.
    exec("INSERT INTO tblLinkList (SiteName, Title, Email, Message, EmailQueue"
         + (extraColumns.isEmpty() ? QString() : ", " + extraColumns) + ") VALUES (" + lit(site) + ", " + lit(title)
         + ", " + (email.isNull() ? QString("Null") : lit(email)) + ", " + QString::number(message) + ", 1"
         + (extraValues.isEmpty() ? QString() : ", " + extraValues) + ")");
    // The highest ID is the new row's as long as IDs rise and nothing else inserts in between.
    return value("SELECT Max(ID) FROM tblLinkList").toInt();
}

int addTemplate(int type, const QString& name, const QString& subject, const QString& body, const QString& attachedFile)
{
    exec("INSERT INTO tblMailMessages (Type, Template, Subject, Body, AttachedFile) VALUES (" + QString::number(type)
         + ", " + lit(name) + ", " + (subject.isNull() ? QString("Null") : lit(subject)) + ", "
         + (body.isNull() ? QString("Null") : lit(body)) + ", "
         + (attachedFile.isNull() ? QString("Null") : lit(attachedFile)) + ")");
    return value("SELECT Max(MessageID) FROM tblMailMessages").toInt();
}

QStringList logLines(const QPlainTextEdit& box)
{
    return StatusLogText(&box).split("\r\n");
}
}

int MailSink::count() const
{
    return int(QDir(dir()).entryList({"*.json"}).size());
}

QByteArray MailSink::raw(int n) const
{
    QFile f(dir() + "/" + QString::number(n) + ".eml");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QJsonObject MailSink::parsed(int n) const
{
    QFile f(dir() + "/" + QString::number(n) + ".json");
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}
