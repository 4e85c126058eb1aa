#pragma once
// What the mail tests share: the shipped database opened as gDB in a private program folder,
// sites, links and templates written through the engine, and an SMTP sink on 127.0.0.1.
#include "common/TestEnv.h"
#include "controls/LocalServers.h"
#include "MainWindowStandIn.h"

#include <QByteArray>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QStringList>

namespace MailFixture {
// Fresh shipped database as gDB, settings at their defaults for the mail run, scripted boxes.
void openDatabase(const TestEnv& env);
void exec(const QString& jetSql);
QVariant value(const QString& jetSql);

// A site that sends through 127.0.0.1:port.
void addSite(const QString& id, quint16 port, const QString& extraColumns = QString(),
             const QString& extraValues = QString());
// A link queued for e-mail (EmailQueue 1); returns its ID.
int addLink(const QString& site, const QString& title, const QString& email, int message = 1,
            const QString& extraColumns = QString(), const QString& extraValues = QString());
int addTemplate(int type, const QString& name, const QString& subject, const QString& body,
                const QString& attachedFile = QString());
// Jet text literal.
QString lit(const QString& s);
// The results log's lines, without the CR LF between them.
QStringList logLines(const QPlainTextEdit& box);
}

// aiosmtpd storing each message as N.eml (raw DATA bytes) and N.json in dir(); it refuses every
// recipient whose address starts with "refuse".
class MailSink
{
public:
    bool start() { return m_server.startSmtp(QStringLiteral("mailsink.RefusingStore"), QStringLiteral("mail/fixtures")); }
    quint16 port() const { return m_server.port(); }
    QString dir() const { return m_server.recordDir(); }
    int count() const;
    QByteArray raw(int n) const;
    QJsonObject parsed(int n) const;

private:
    LocalServer m_server;
};

