#pragma once
// Text-to-number and text-to-date conversions with the program's long-standing rules:
// surrounding blanks are ignored, halves round to even, and failures raise the usual numbers
// (13 type mismatch for a text that is no number, 6 overflow for a number out of range).
#include <QDateTime>
#include <QString>

#include <optional>

double CDbl(const QString& text);     // 13 when not a number
qint16 CInt(const QString& text);     // 13 / 6
qint32 CLng(const QString& text);     // 13 / 6
// A whole number typed into a box that takes one from low to high: digits alone (no sign, blank,
// point or exponent), or nothing when the text is not such a number or lies outside the range.
std::optional<int> WholeNumberIn(const QString& text, int low, int high);
// Dates in the user's forms first, then the engine's (platform/jet/DateText.h): a two-digit year
// is 1930-2029, and what GeneralDate writes, CDate reads back as the same moment.
bool IsDate(const QString& text);
QDateTime CDate(const QString& text); // 13 when not a date
// A date and time as text in the general date format (short date, blank, long time), the year in
// four digits: for dates kept as text and read back (settings).
QString GeneralDate(const QDateTime& t);
// The same in the locale's own general date format, for dates that are only shown or recorded
// for a reader (the error log, merged messages).
QString LocaleGeneralDate(const QDateTime& t);
// The user's long date ("Thursday, December 17, 2026").
QString LongDate(const QDate& d);
// The medium time: hours and minutes on the 12-hour clock with AM or PM ("09:05 PM").
QString MediumTime(const QTime& t);
// The local date and time now, at a cost fit for a stamp written per row: the same moment and
// the same date and time of day as QDateTime::currentDateTime() gives, held with the local
// offset from UTC of that moment. The system's time zone is looked up again at most once a second
// (currentDateTime() reads it again at every call).
QDateTime LocalNow();
// The same for a moment given in milliseconds since 1970 (UTC), without looking the zone up.
QDateTime LocalTimeAt(qint64 msecsSinceEpoch);
