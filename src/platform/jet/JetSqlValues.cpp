// Values and names as SQLite SQL spells and stores them.
#include "platform/jet/JetSql.h"

#include "platform/jet/JetText.h"

#include <QDateTime>
#include <QVariant>

// Turns names and variants into SQLite SQL text. storedValue reduces a value to one of a few
// storage forms, and sqlLiteral spells out that form, so a literal matches the stored value.
// quoteIdent stands apart and doubles inner quotes: a"b becomes "a""b".
QString quoteIdent(const QString& name)
{
    QString e = name;
    e.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + e + QLatin1Char('"');
}

QVariant storedValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::Bool:
        // True is -1, as in the results of jet_bool and jet_like, so stored and computed flags
        // compare equal.
        return QVariant(qint64(value.toBool() ? -1 : 0));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        return QVariant(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QByteArray:
        return value;
    case QMetaType::QDateTime:
        return QVariant(storeJetDate(value.toDateTime()));
    case QMetaType::QDate:
        // Midnight gives a bare date the same text shape as a date with time: 2024-03-05 00:00:00.
        return QVariant(storeJetDate(QDateTime(value.toDate(), QTime(0, 0))));
    default:
        return QVariant(value.toString());
    }
}

QString sqlLiteral(const QVariant& value)
{
    const QVariant v = storedValue(value);
    // Dates and flags need no case here, since storedValue has already made them text and
    // integers.
    switch (v.typeId()) {
    case QMetaType::UnknownType:
        return QStringLiteral("NULL");
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
        // Seventeen significant digits are enough to read back the same double.
        return QString::number(v.toDouble(), 'g', 17);
    case QMetaType::QByteArray:
        return QStringLiteral("X'%1'").arg(QString::fromLatin1(v.toByteArray().toHex()));
    default: {
        QString e = v.toString();
        // Doubling keeps an apostrophe from ending the literal: O'Brien becomes 'O''Brien'.
        e.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + e + QLatin1Char('\'');
    }
    }
}
