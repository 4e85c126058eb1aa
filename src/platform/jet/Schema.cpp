/*
 * Translates between the column types declared in SQLite tables and the engine's type numbers and
 * sizes. One function reads a declaration and another writes one, and a type that is written has
 * to be read back as the same type, so the two tables of names must change together. The last
 * function gives the text of an index column for searches.
 */
#include "platform/jet/Schema.h"

#include "platform/jet/JetSql.h"
#include "platform/jet/JetText.h"

#include <QRegularExpression>

void parseDeclaredType(const QString& declared, int* type, int* size)
{
    const QString d = declared.trimmed().toUpper();
    static const QRegularExpression sizeRe(QStringLiteral("\\(\\s*(\\d+)"));
    const auto m = sizeRe.match(d);
    // No digits after a parenthesis, or a number too large for an int, gives 0, which counts as no
    // size. DECIMAL(10,2) gives 10, but only the text types use it.
    const int n = m.hasMatch() ? m.captured(1).toInt() : 0;
    // Made once: compiling the pattern cost more than the rest of a table's fields together.
    static const QRegularExpression baseEnd(QStringLiteral("[\\s(]"));
    const QString base = d.section(baseEnd, 0, 0);
    *size = 0;
    auto is = [&](std::initializer_list<const char*> names) {
        for (const char* name : names)
            if (base == QLatin1String(name))
                return true;
        return false;
    };
    // TEXT(50) is a text of 50 and a bare VARCHAR one of 255, while a bare TEXT, or TEXT(0), is a
    // memo.
    if (is({"TEXT", "VARCHAR", "CHAR", "NVARCHAR", "NCHAR", "CHARACTER", "STRING"})) {
        if (n > 0 || base != QLatin1String("TEXT")) {
            *type = dbText;
            *size = n > 0 ? n : 255;
        } else {
            *type = dbMemo;
        }
    } else if (is({"LONGTEXT", "MEMO", "CLOB", "NTEXT"})) {
        *type = dbMemo;
    } else if (is({"BOOLEAN", "BIT", "YESNO", "LOGICAL"})) {
        *type = dbBoolean;
    } else if (is({"TINYINT", "BYTE"})) {
        *type = dbByte;
    } else if (is({"SMALLINT", "SHORT", "INT2"})) {
        *type = dbInteger;
    } else if (is({"INTEGER", "INT", "LONG", "BIGINT", "COUNTER", "INT4", "INT8"})) {
        *type = dbLong;
    } else if (is({"REAL", "DOUBLE", "FLOAT8", "NUMERIC", "DECIMAL"})) {
        *type = dbDouble;
    } else if (is({"FLOAT", "SINGLE", "FLOAT4"})) {
        *type = dbSingle;
    } else if (is({"CURRENCY", "MONEY"})) {
        *type = dbCurrency;
    } else if (is({"DATETIME", "DATE", "TIMESTAMP", "TIME"})) {
        *type = dbDate;
    } else if (is({"BLOB", "BINARY", "VARBINARY", "LONGBINARY", "IMAGE"})) {
        *type = dbLongBinary;
    } else {
        *type = dbExpression;
    }
}

// An empty result means that the type cannot be declared; CreateField refuses a type on that
// ground.
QString declaredTypeFor(int type, int size)
{
    switch (type) {
    case dbText:
        return QStringLiteral("TEXT(%1)").arg(size);
    case dbMemo:
        return QStringLiteral("LONGTEXT");
    case dbBoolean:
        return QStringLiteral("BOOLEAN");
    case dbByte:
        return QStringLiteral("TINYINT");
    case dbInteger:
        return QStringLiteral("SMALLINT");
    case dbLong:
        return QStringLiteral("INTEGER");
    case dbCurrency:
        return QStringLiteral("CURRENCY");
    case dbSingle:
        return QStringLiteral("FLOAT");
    case dbDouble:
        return QStringLiteral("DOUBLE");
    case dbDate:
        return QStringLiteral("DATETIME");
    case dbLongBinary:
        return QStringLiteral("BLOB");
    default:
        return QString();
    }
}

int reportedFieldSize(int type, int size)
{
    switch (type) {
    case dbText:
        return size;
    case dbBoolean:
    case dbByte:
        return 1;
    case dbInteger:
        return 2;
    case dbLong:
    case dbSingle:
        return 4;
    case dbCurrency:
    case dbDouble:
    case dbDate:
        return 8;
    default:
        return size;
    }
}

// EnsureIndex compares the whole CREATE INDEX text with the stored one, so any change to this
// wording makes it rebuild existing indexes.
QString searchIndexColumn(const QString& column)
{
    return jetSearchKey(quoteIdent(column)) + QStringLiteral(" COLLATE NOCASE");
}
