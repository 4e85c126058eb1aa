// The lexer of the engine's SQL dialect: names (bare, [bracketed] or `quoted`), strings, numbers,
// #dates# and operators.
#include "platform/jet/JetSqlSyntax.h"

namespace jetsql {

// Cuts the text into tokens in one pass from left to right, skipping white space and throwing
// SyntaxError at an unclosed quote, bracket or date, or at a character of no known kind. Keywords
// are not told apart here: a bare word becomes a name token, and the parser decides from its text,
// its bracketed flag and reservedWords() what it means. A default-constructed token closes the
// list, so the list is never empty and the parser can stop on its last element.
QVector<Token> tokenize(const QString& s)
{
    QVector<Token> out;
    int i = 0;
    const int n = int(s.size());
    auto isIdentStart = [](QChar c) { return c.isLetter() || c == QLatin1Char('_'); };
    auto isIdentPart = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    while (i < n) {
        const QChar c = s.at(i);
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        if (c == QLatin1Char('[') || c == QLatin1Char('`')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('`');
            // The name runs to the first closing mark, with no way to escape one inside it. For
            // "[Order Date]" at i = 0, end is 11 and mid(1, 10) gives the name; "[]" has end == i
            // + 1 and is refused.
            const int end = int(s.indexOf(close, i + 1));
            if (end < 0 || end == i + 1)
                throw SyntaxError();
            t.type = Token::Ident;
            t.text = s.mid(i + 1, end - i - 1);
            t.bracketed = true;
            i = end + 1;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            t.type = Token::String;
            ++i;
            for (;;) {
                if (i >= n)
                    throw SyntaxError();
                if (s.at(i) == c) {
                    // A doubled quote stands for one quote character, so "a""b" yields a"b. The
                    // other kind of quote is ordinary text inside the string.
                    if (i + 1 < n && s.at(i + 1) == c) {
                        t.text += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                t.text += s.at(i++);
            }
        } else if (c == QLatin1Char('#')) {
            const int end = int(s.indexOf(QLatin1Char('#'), i + 1));
            if (end < 0)
                throw SyntaxError();
            t.type = Token::Date;
            t.text = s.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s.at(i + 1).isDigit())) {
            // A point starts a number just when a digit follows it: ".5" is a number, while the
            // point in "t.x" stays an operator.
            t.type = Token::Number;
            int j = i;
            while (j < n && s.at(j).isDigit())
                ++j;
            if (j < n && s.at(j) == QLatin1Char('.')) {
                ++j;
                while (j < n && s.at(j).isDigit())
                    ++j;
            }
            if (j < n && (s.at(j) == QLatin1Char('e') || s.at(j) == QLatin1Char('E'))) {
                int k = j + 1;
                if (k < n && (s.at(k) == QLatin1Char('+') || s.at(k) == QLatin1Char('-')))
                    ++k;
                // The exponent is taken only with a digit in it. For "1e+" j stays on the "e", and
                // the check below then throws.
                if (k < n && s.at(k).isDigit()) {
                    j = k;
                    while (j < n && s.at(j).isDigit())
                        ++j;
                }
            }
            // Without this check "12abc" would pass as a number followed by a name.
            if (j < n && isIdentPart(s.at(j)))
                throw SyntaxError();
            t.text = s.mid(i, j - i);
            i = j;
        } else if (isIdentStart(c)) {
            int j = i + 1;
            while (j < n && isIdentPart(s.at(j)))
                ++j;
            t.type = Token::Ident;
            t.text = s.mid(i, j - i);
            i = j;
        } else {
            t.type = Token::Op;
            // The two-character operators are tried first, or "<=" would split into "<" and "=".
            const QString two = s.mid(i, 2);
            if (two == QLatin1String("<>") || two == QLatin1String("<=") || two == QLatin1String(">=")) {
                t.text = two;
                i += 2;
            } else if (QStringLiteral("=<>+-*/\\^&(),;.").contains(c)) {
                t.text = c;
                ++i;
            } else {
                throw SyntaxError();
            }
        }
        out.push_back(t);
    }
    out.push_back(Token());
    return out;
}

// Entries are in upper case, so callers must convert a word before looking it up. YES and NO are
// absent: identifier() takes them as names, though primary() reads them as Booleans.
const QSet<QString>& reservedWords()
{
    static const QSet<QString> words = {
        QStringLiteral("SELECT"), QStringLiteral("FROM"),     QStringLiteral("WHERE"),
        QStringLiteral("GROUP"),  QStringLiteral("BY"),       QStringLiteral("HAVING"),
        QStringLiteral("ORDER"),  QStringLiteral("ASC"),      QStringLiteral("DESC"),
        QStringLiteral("AND"),    QStringLiteral("OR"),       QStringLiteral("NOT"),
        QStringLiteral("LIKE"),   QStringLiteral("IS"),       QStringLiteral("NULL"),
        QStringLiteral("BETWEEN"), QStringLiteral("IN"),      QStringLiteral("EXISTS"),
        QStringLiteral("AS"),     QStringLiteral("ON"),       QStringLiteral("JOIN"),
        QStringLiteral("INNER"),  QStringLiteral("LEFT"),     QStringLiteral("RIGHT"),
        QStringLiteral("OUTER"),  QStringLiteral("INSERT"),   QStringLiteral("INTO"),
        QStringLiteral("VALUES"), QStringLiteral("UPDATE"),   QStringLiteral("SET"),
        QStringLiteral("DELETE"), QStringLiteral("DISTINCT"), QStringLiteral("DISTINCTROW"),
        QStringLiteral("TOP"),    QStringLiteral("PERCENT"),  QStringLiteral("UNION"),
        QStringLiteral("PARAMETERS"), QStringLiteral("MOD"),  QStringLiteral("TRUE"),
        QStringLiteral("FALSE"),  QStringLiteral("ALL"),
    };
    return words;
}

} // namespace jetsql
