#include "core/Conversions.h"

#include "platform/ErrObject.h"

#include <QLocale>
#include <cmath>

namespace {
bool parseNumber(const QString& text, double* out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    double v = 0;
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        v = double(t.mid(2).toLongLong(&ok, 16));
    } else {
        v = QLocale::c().toDouble(t, &ok);
        if (!ok)
            v = QLocale().toDouble(t, &ok);
    }
    if (ok && out)
        *out = v;
    return ok && std::isfinite(v);
}

double roundHalfEven(double v)
{
    return std::nearbyint(v);   // the default rounding mode rounds halves to even
}

[[noreturn]] void typeMismatch()
{
    throw RuntimeError(ErrNo::TypeMismatch, QStringLiteral("Type mismatch"));
}
[[noreturn]] void overflow()
{
    throw RuntimeError(ErrNo::Overflow, QStringLiteral("Overflow"));
}

QList<QString> dateFormats()
{
    const QLocale loc;
    return {loc.dateTimeFormat(QLocale::ShortFormat), loc.dateTimeFormat(QLocale::LongFormat),
            loc.dateFormat(QLocale::ShortFormat), loc.dateFormat(QLocale::LongFormat),
            QStringLiteral("M/d/yyyy h:mm:ss AP"), QStringLiteral("M/d/yyyy h:mm AP"),
            QStringLiteral("M/d/yyyy H:mm:ss"), QStringLiteral("M/d/yyyy H:mm"), QStringLiteral("M/d/yyyy"),
            QStringLiteral("M/d/yy h:mm:ss AP"), QStringLiteral("M/d/yy"),
            QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-ddTHH:mm:ss"), QStringLiteral("yyyy-MM-dd")};
}
}

bool IsNumeric(const QString& text)
{
    return parseNumber(text, nullptr);
}

double CDbl(const QString& text)
{
    double v = 0;
    if (!parseNumber(text, &v))
        typeMismatch();
    return v;
}

qint16 CInt(const QString& text)
{
    const double v = roundHalfEven(CDbl(text));
    if (v < -32768.0 || v > 32767.0)
        overflow();
    return qint16(v);
}

qint32 CLng(const QString& text)
{
    const double v = roundHalfEven(CDbl(text));
    if (v < -2147483648.0 || v > 2147483647.0)
        overflow();
    return qint32(v);
}

bool IsDate(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    const QLocale loc;
    for (const QString& f : dateFormats()) {
        if (loc.toDateTime(t, f).isValid() || QDateTime::fromString(t, f).isValid())
            return true;
    }
    return false;
}

QDateTime CDate(const QString& text)
{
    const QString t = text.trimmed();
    const QLocale loc;
    for (const QString& f : dateFormats()) {
        QDateTime d = loc.toDateTime(t, f);
        if (!d.isValid())
            d = QDateTime::fromString(t, f);
        if (d.isValid())
            return d;
    }
    typeMismatch();
}

QString GeneralDate(const QDateTime& t)
{
    const QLocale loc;
    QString timeFmt = loc.timeFormat(QLocale::LongFormat);
    // The long time without a time zone.
    timeFmt.remove(QLatin1Char('t'));
    return loc.toString(t.date(), QLocale::ShortFormat) + QLatin1Char(' ') + loc.toString(t.time(), timeFmt.trimmed());
}

QString LongDate(const QDate& d)
{
    return QLocale().toString(d, QLocale::LongFormat);
}

QString MediumTime(const QTime& t)
{
    // AM and PM stay in English whatever the locale, as the logs and messages are.
    return QLocale::c().toString(t, QStringLiteral("hh:mm AP"));
}
