/*
 * Binds a query's text to its parameter values and passes both to the connection, which translates
 * and runs them. The text comes from SQL(), either from memory or from the file, and its
 * declarations decide which names are accepted and in what order values are bound. Values set
 * earlier wait in a map by lower-case name until a run converts them to the declared kinds.
 * Opening takes only selects and executing only the rest.
 */
#include "platform/jet/QueryDef.h"

#include "platform/jet/Connection.h"
#include "platform/jet/Internal.h"
#include "platform/jet/JetErrors.h"

namespace {
const QString kSource = QStringLiteral("DAO.QueryDef");
}

QueryDef::QueryDef(std::shared_ptr<Connection> conn, const QString& name, const QString& sql)
    : m_conn(std::move(conn)), m_name(name), m_sql(sql)
{
}

void QueryDef::check() const
{
    if (m_closed)
        throw jetError(JetErr::ObjectInvalid, QString(), kSource);
    m_conn->check();
}

QString QueryDef::Name() const
{
    check();
    return m_name;
}

QString QueryDef::SQL() const
{
    check();
    if (m_name.isEmpty())
        return m_sql;
    // Read from the file at each call, so a text changed through another object is seen here;
    // m_sql plays no part for a named query.
    const auto stored = m_conn->storedQuery(m_name);
    if (!stored)
        throw jetError(JetErr::ItemNotFound, QString(), kSource);
    return stored->sql;
}

void QueryDef::setSQL(const QString& jetSql)
{
    check();
    jetSqlParameters(jetSql);   // refuses what is not a statement of the dialect
    if (m_name.isEmpty()) {
        m_sql = jetSql;
        return;
    }
    if (m_conn->readOnly())
        throw jetError(JetErr::ReadOnly, QString(), kSource);
    Connection::Trusted t(*m_conn);
    m_conn->execute(QStringLiteral("UPDATE MSysQueries SET SQL = ?1 WHERE Name = ?2 COLLATE NOCASE"), {jetSql, m_name},
                    SqlContext::Internal);
    // No row touched means the stored query is gone.
    if (m_conn->changes() == 0)
        throw jetError(JetErr::ItemNotFound, QString(), kSource);
}

QStringList QueryDef::Parameters() const
{
    QStringList names;
    for (const ParamDecl& p : jetSqlParameters(SQL()))
        names << p.name;
    return names;
}

QVariant QueryDef::Parameter(const QString& name) const
{
    // A declared parameter that was never set gives an invalid QVariant, while an undeclared name
    // throws.
    for (const QString& p : Parameters())
        if (p.compare(name, Qt::CaseInsensitive) == 0)
            return m_values.value(name.toLower());
    throw jetError(JetErr::ItemNotFound, QString(), kSource);
}

void QueryDef::setParameter(const QString& name, const QVariant& value)
{
    for (const ParamDecl& p : jetSqlParameters(SQL())) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            m_values.insert(name.toLower(), convertForParameter(value, p.kind));
            return;
        }
    }
    throw jetError(JetErr::ItemNotFound, QString(), kSource);
}

QVector<QVariant> QueryDef::parameterValues(const QString& sql) const
{
    // Values follow declaration order, not the order they were set in. They are converted again
    // because the text, and with it a declared kind, may have changed since setParameter; values
    // whose name is no longer declared are left out.
    QVector<QVariant> values;
    for (const ParamDecl& p : jetSqlParameters(sql))
        values << convertForParameter(m_values.value(p.name.toLower()), p.kind);
    return values;
}

void QueryDef::CheckSQL() const
{
    check();
    auto conn = m_conn;
    translateJetSql(SQL(), [conn](const QString& n) { return conn->table(n); });
}

RecordsetPtr QueryDef::OpenRecordset(int type)
{
    return OpenRecordset(type, QString());
}

RecordsetPtr QueryDef::OpenRecordset(int type, const QString& sort)
{
    check();
    // The text is fetched once, so the values and the translation belong to the same version of
    // it.
    const QString sql = SQL();
    const QVector<QVariant> values = parameterValues(sql);
    std::shared_ptr<const Translation> t = m_conn->translation(sql, values);
    if (t->kind != Translation::Select)
        throw jetError(JetErr::InvalidOperation, QString(), kSource);
    // Forward-only rows are read as a query's that has no keys: all of them, by one statement.
    if (type == dbOpenForwardOnly && t->keyed) {
        // The translation is shared and const, so the flag is cleared on a copy.
        auto unkeyed = std::make_shared<Translation>(*t);
        unkeyed->keyed = false;
        t = unkeyed;
    }
    // This also refuses a sort on forward-only rows, whose keyed flag was just cleared.
    if (!sort.trimmed().isEmpty() && !t->keyed)
        throw jetError(JetErr::OperationNotSupported, QString(), kSource);
    const QString order = sort.trimmed().isEmpty() ? QString() : translateSort(sort, *t);
    return makeRecordset(m_conn, t, values, type == dbOpenSnapshot || type == dbOpenForwardOnly, order);
}

void QueryDef::Execute()
{
    check();
    const QString sql = SQL();
    const QVector<QVariant> values = parameterValues(sql);
    const std::shared_ptr<const Translation> t = m_conn->translation(sql, values);
    if (t->kind == Translation::Select)
        throw jetError(JetErr::CannotExecuteSelect, QString(), kSource);
    m_conn->execute(t->sql, values);
    // Not reached when execute throws, so the earlier count then stays.
    m_recordsAffected = m_conn->changes();
}

long QueryDef::RecordsAffected() const
{
    check();
    return m_recordsAffected;
}

void QueryDef::Close()
{
    m_closed = true;
}
