/*
 * Turns typed text into numbers and dates, and moments into text or local time. CInt and CLng
 * build on CDbl: they round its result, then check the range, so text that is no number fails as a
 * type mismatch first. WholeNumberIn stands apart and answers a bad text with an empty optional
 * instead of throwing. LocalNow refreshes the zone when due and leaves the conversion to
 * LocalTimeAt.
 */
#include "core/Conversions.h"

#include "platform/ErrObject.h"
#include "platform/jet/DateText.h"

#include <QElapsedTimer>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <ctime>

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
        // The C locale goes first, so "1.234" keeps its decimal point even where the user's locale
        // groups thousands with points.
        v = QLocale::c().toDouble(t, &ok);
        if (!ok)
            v = QLocale().toDouble(t, &ok);
    }
    if (ok && out)
        *out = v;
    // Qt accepts "inf" and "nan" as numbers; they are refused here, after *out may have been
    // written.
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
    // Checked after rounding: 32767.4 becomes 32767 and fits, while 32767.5 goes to the even 32768
    // and overflows.
    if (v < -32768.0 || v > 32767.0)
        overflow();
    return qint16(v);
}

std::optional<int> WholeNumberIn(const QString& text, int low, int high)
{
    // Leading zeros add nothing to the value; past them, eleven digits or more lie beyond any
    // range an int can give.
    qsizetype first = 0;
    // Stops before the last character, so "000" leaves "0" and not an empty text.
    while (first + 1 < text.size() && text.at(first) == u'0')
        ++first;
    const QStringView digits = QStringView(text).mid(first);
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    if (digits.isEmpty() || digits.size() > 10 || !std::all_of(digits.begin(), digits.end(), isDigit))
        return std::nullopt;
    // Ten digits can exceed an int but not a qint64, so the range is tested before narrowing.
    const qint64 value = digits.toLongLong();
    if (value < low || value > high)
        return std::nullopt;
    return int(value);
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

QDateTime LocalTimeAt(qint64 msecsSinceEpoch)
{
    // Whole seconds towards the past, so that a moment before 1970 keeps its milliseconds.
    qint64 secs = msecsSinceEpoch / 1000;
    int msecs = int(msecsSinceEpoch % 1000);
    // For -1500 the division gives -1 and -500, which become -2 seconds and 500 milliseconds.
    if (msecs < 0) {
        msecs += 1000;
        --secs;
    }
    const time_t t = time_t(secs);
    tm local{};
    if (!localtime_r(&t, &local))
        return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime);
    const QDate date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // A leap second may arrive as 60, which QTime would reject as invalid.
    const QTime time(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), msecs);
    return QDateTime(date, time, Qt::OffsetFromUTC, int(local.tm_gmtoff));
}

QDateTime LocalNow()
{
    static QElapsedTimer sinceZoneRead;
    if (!sinceZoneRead.isValid() || sinceZoneRead.elapsed() >= 1000) {
        // localtime_r need not read the zone settings itself, so LocalTimeAt relies on this call
        // to notice a change.
        tzset();   // follows a change of TZ or of the system's zone
        sinceZoneRead.start();
    }
    return LocalTimeAt(QDateTime::currentMSecsSinceEpoch());
}
