#include "platform/jet/DateText.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// A form with a two-digit year: Qt reads those as 1900-1999.
bool twoDigitYear(const QString& form)
{
    return form.contains(QLatin1String("yy")) && !form.contains(QLatin1String("yyy"));
}

// The form with its two-digit year written out in four digits.
QString fourDigitYear(const QString& form)
{
    if (!twoDigitYear(form))
        return form;
    QString wide = form;
    return wide.replace(QLatin1String("yy"), QLatin1String("yyyy"));
}

// Reads text in one form; a two-digit year is put in 1930-2029.
QDateTime readAs(const QString& text, const QString& form, const QLocale& locale)
{
    QDateTime v = locale.toDateTime(text, form);
    if (!twoDigitYear(form))
        return v;
    if (v.isValid()) {
        if (v.date().year() < 1930)
            v = v.addYears(100);
        return v;
    }
    // Qt reads the two digits as 1900-1999, and 1900 had no 29 February while 2000 had one:
    // the only date of the window that the first read refuses. Read it again with the year
    // "00" written out; whichever "00" of the text is the year is the one that reads.
    static const QRegularExpression doubleZero(QStringLiteral("(?<!\\d)00(?!\\d)"));
    for (auto it = doubleZero.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QDateTime leap = locale.toDateTime(QString(text).replace(m.capturedStart(), 2, QStringLiteral("2000")), fourDigitYear(form));
        if (leap.isValid() && leap.date().year() == 2000)
            return leap;
    }
    return v;
}

QDateTime firstOf(const QString& text, const QStringList& forms, const QLocale& locale)
{
    for (const QString& f : forms) {
        const QDateTime v = readAs(text, f, locale);
        if (v.isValid())
            return v;
    }
    return {};
}

// The locale's long time without its time zone, which no text written here carries.
QString longTimeForm(const QLocale& locale)
{
    QString form = locale.timeFormat(QLocale::LongFormat);
    form.remove(QLatin1Char('t'));
    return form.trimmed();
}

} // namespace

QDateTime ParseFixedDate(const QString& text)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return {};
    static const QStringList dateForms = {QStringLiteral("M/d/yyyy"), QStringLiteral("yyyy-M-d"),
                                          QStringLiteral("M-d-yyyy"), QStringLiteral("M/d/yy")};
    static const QStringList timeForms = {QString(),
                                          QStringLiteral(" H:mm:ss"),
                                          QStringLiteral(" H:mm"),
                                          QStringLiteral(" h:mm:ss AP"),
                                          QStringLiteral(" h:mm AP"),
                                          QStringLiteral("THH:mm:ss")};
    static const QStringList forms = [] {
        QStringList all;
        for (const QString& d : dateForms)
            for (const QString& t : timeForms)
                all << d + t;
        return all;
    }();
    return firstOf(s, forms, QLocale::c());
}

QDateTime ParseUserDate(const QString& text, const QLocale& locale)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return {};
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    QStringList forms;
    for (const QString& form : {shortDate + QLatin1Char(' ') + longTimeForm(locale), shortDate,
                                locale.dateTimeFormat(QLocale::ShortFormat), locale.dateTimeFormat(QLocale::LongFormat),
                                locale.dateFormat(QLocale::LongFormat)}) {
        // What GeneralDateText writes comes first; the locale's own two-digit form still reads.
        if (twoDigitYear(form))
            forms << fourDigitYear(form);
        forms << form;
    }
    const QDateTime v = firstOf(s, forms, locale);
    return v.isValid() ? v : ParseFixedDate(s);
}

QString GeneralDateText(const QDateTime& value, const QLocale& locale)
{
    return locale.toString(value, fourDigitYear(locale.dateFormat(QLocale::ShortFormat)) + QLatin1Char(' ') + longTimeForm(locale));
}

QString LocaleGeneralDateText(const QDateTime& value, const QLocale& locale)
{
    return locale.toString(value, locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + longTimeForm(locale));
}
