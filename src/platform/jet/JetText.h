#pragma once
// Text and date semantics of the engine: the case-insensitive text order (also for letters outside
// ASCII), the Like patterns (* ? # [..] [!..]), the date forms, and the SQL functions and collation
// that carry them into SQLite. Internal to the layer.
#include <QDateTime>
#include <QString>

struct sqlite3;

// Name of the collation registered on every connection; the translated SQL applies it.
inline constexpr const char* kJetCollation = "JETTEXT";

// Compares two texts as the engine does: letter case never counts; a letter with an accent sorts
// right after the plain letter and differs from it. <0, 0, >0.
int jetCompareText(const QString& a, const QString& b);
// The engine's Like: * any run, ? one character, # one digit, [abc], [a-z], [!abc]; case ignored.
bool jetLike(const QString& value, const QString& pattern);
// A date or date-and-time in a form the engine accepts (ParseFixedDate: mm/dd/yyyy, yyyy-mm-dd,
// with an optional time); invalid when the text is none.
QDateTime parseJetDate(const QString& text);
// The stored form of dates: "yyyy-MM-dd HH:mm:ss".
QString storeJetDate(const QDateTime& value);

// Registers the collation and the functions (jet_like, jet_isdate, jet_cat, jet_fit, jet_bool,
// jet_datetime, jet_ucase, jet_lcase, jet_now, jet_today) on a connection.
void registerJetFunctions(sqlite3* db);
