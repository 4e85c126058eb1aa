#pragma once
// Text and date semantics of the engine: the case-insensitive text order (also for letters outside
// ASCII), the Like patterns (* ? # [..] [!..]), the date forms, and the SQL functions and collation
// that carry them into SQLite. Internal to the layer.
#include <QDateTime>
#include <QPair>
#include <QString>
#include <QVector>

struct sqlite3;

// Name of the collation registered on every connection; the translated SQL applies it.
inline constexpr const char* kJetCollation = "JETTEXT";

// The search key of a text for the indexes of the file, written in SQLite's built-in SQL so that
// any SQLite tool can check and write those indexes: the text with the two letters outside ASCII
// that the engine's comparison takes for ASCII letters (long s, Kelvin sign) replaced by them,
// compared with the built-in NOCASE. Texts the engine takes for equal to a text whose key
// narrows (below) all have that text's key; the engine's own comparison still decides among them.
QString jetSearchKey(const QString& valueSql);
// The code points outside ASCII that the search key replaces, in the order it replaces them.
QVector<char32_t> jetSearchKeyReplaced();
// Whether every text equal to this one (by jetCompareText) has the same search key: true when each
// of its characters is ASCII, one the key replaces, or one that no other character matches
// without regard to case (a digit, a mark, a letter without case). A text with a letter outside
// ASCII that has a case partner does not narrow: its equals are found by the ranges below.
bool jetSearchKeyNarrows(const QString& text);
// At most this many ranges of search keys stand for the equals of one text.
inline constexpr int kSearchKeyRangesMax = 32;
// Ranges of search keys, each from its first (inclusive) to its second (exclusive) in the NOCASE
// order, within which every text equal to this one has its key: the text's keys in each case
// form of its letters while there are at most kSearchKeyRangesMax of them, else the keys that
// begin with the longest prefix whose forms are that few. Texts that only look alike (an accent
// taken off, a Latin letter for a Cyrillic one, a trailing blank) fall outside them or are
// among the candidates that the engine's comparison then turns away.
QVector<QPair<QString, QString>> jetSearchKeyRanges(const QString& text);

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
// jet_datetime, jet_ucase, jet_lcase, jet_now, jet_today, and jet_key_ranges: the ranges above as
// a JSON object, each low end naming its high end) on a connection.
void registerJetFunctions(sqlite3* db);
