#include "core/Conversions.h"

#include "platform/ErrObject.h"
#include "platform/jet/DateText.h"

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
    return ParseUserDate(text).isValid();
}

QDateTime CDate(const QString& text)
{
    const QDateTime d = ParseUserDate(text);
    if (!d.isValid())
        typeMismatch();
    return d;
}

QString GeneralDate(const QDateTime& t)
{
    return GeneralDateText(t);
}

QString LocaleGeneralDate(const QDateTime& t)
{
    return LocaleGeneralDateText(t);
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
