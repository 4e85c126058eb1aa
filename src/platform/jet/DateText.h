#pragma once
// Dates as text, for the whole program: the engine's fixed forms and the user's own (locale) forms,
// with one rule for two-digit years (they fall in 1930-2029). Whatever GeneralDateText writes,
// ParseUserDate reads back as the same moment, to the second, in the same locale.
#include <QDateTime>
#include <QLocale>
#include <QString>

// The engine's forms, whatever the locale: month/day/year with four or two digits (also with
// "-"), year-month-day, each with an optional time (24-hour, or 12-hour with AM/PM, seconds
// optional, or "T" and a 24-hour time). Invalid when the text is none of them.
QDateTime ParseFixedDate(const QString& text);
// The user's forms first (short date and long time, short date, the locale's short and long date
// and time, long date), then the engine's forms. Invalid when the text is none of them.
QDateTime ParseUserDate(const QString& text, const QLocale& locale = QLocale());
// Short date, a blank and the long time (without a time zone), in the locale's forms, the year
// always in four digits: the form of every date written to be read back.
QString GeneralDateText(const QDateTime& value, const QLocale& locale = QLocale());
// The locale's general date exactly as its forms give it (a two-digit year where its short date
// has one): for dates only shown, such as a log's time stamps. Read back, a year outside
// 1930-2029 comes back in the wrong century.
QString LocaleGeneralDateText(const QDateTime& value, const QLocale& locale = QLocale());
