#include "platform/jet/JetText.h"

#include "platform/jet/DateText.h"

#include <QChar>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <mutex>
#include <sqlite3.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Per BMP code point: the primary weight (case folded, accents taken off) and the secondary weight
// (case folded). Built once; code points outside the BMP weigh as their case-folded selves.
struct Weights
{
    std::vector<char16_t> primary;
    std::vector<char16_t> secondary;
};

const Weights& weights()
{
    static Weights w;
    static std::once_flag once;
    std::call_once(once, [] {
        w.primary.resize(0x10000);
        w.secondary.resize(0x10000);
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (QChar::isSurrogate(c)) {
                w.primary[c] = w.secondary[c] = char16_t(c);
                continue;
            }
            const char16_t folded = QChar::toCaseFolded(char16_t(c));
            char16_t base = folded;
            for (int guard = 0; guard < 4; ++guard) {
                const QChar qc(base);
                if (qc.decompositionTag() != QChar::Canonical)
                    break;
                const QString d = qc.decomposition();
                if (d.isEmpty() || d.at(0).isSurrogate())
                    break;
                base = QChar::toCaseFolded(d.at(0).unicode());
            }
            w.primary[c] = base;
            w.secondary[c] = folded;
        }
    });
    return w;
}

// Reads one code point of UTF-8; a malformed byte stands for itself.
inline char32_t nextCodePoint(const unsigned char*& p, const unsigned char* end)
{
    const unsigned char b = *p++;
    if (b < 0x80)
        return b;
    int extra = (b >= 0xF0) ? 3 : (b >= 0xE0) ? 2 : (b >= 0xC0) ? 1 : 0;
    if (extra == 0 || end - p < extra)
        return b;
    char32_t c = b & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return b;
        c = (c << 6) | (p[i] & 0x3F);
    }
    p += extra;
    return c;
}

inline char32_t weigh(char32_t c, bool primary)
{
    if (c < 0x10000) {
        const Weights& w = weights();
        return primary ? w.primary[c] : w.secondary[c];
    }
    return QChar::toCaseFolded(c);
}

// One pass over both texts: the first difference of primary weights decides; when there is none
// and both end together, the first difference of secondary weights (an accent) decides. Every
// character has exactly one weight of each kind, so this is the two-level order.
int compareUtf8(const void* pa, int na, const void* pb, int nb)
{
    const auto* a = static_cast<const unsigned char*>(pa);
    const auto* b = static_cast<const unsigned char*>(pb);
    const unsigned char* aEnd = a + na;
    const unsigned char* bEnd = b + nb;
    const Weights& w = weights();
    int secondary = 0;
    while (a < aEnd && b < bEnd) {
        if (*a < 0x80 && *b < 0x80) {
            if (*a != *b) {
                const char32_t x = w.primary[*a];
                const char32_t y = w.primary[*b];
                if (x != y)
                    return x < y ? -1 : 1;
            }
            ++a;
            ++b;
            continue;
        }
        const char32_t x = nextCodePoint(a, aEnd);
        const char32_t y = nextCodePoint(b, bEnd);
        if (x == y)
            continue;
        const char32_t px = weigh(x, true);
        const char32_t py = weigh(y, true);
        if (px != py)
            return px < py ? -1 : 1;
        if (secondary == 0) {
            const char32_t sx = weigh(x, false);
            const char32_t sy = weigh(y, false);
            if (sx != sy)
                secondary = sx < sy ? -1 : 1;
        }
    }
    if (a < aEnd)
        return 1;
    if (b < bEnd)
        return -1;
    return secondary;
}

int collate(void*, int na, const void* a, int nb, const void* b)
{
    return compareUtf8(a, na, b, nb);
}

char32_t foldChar(char32_t c)
{
    return weigh(c, false);
}

// --- Search keys --------------------------------------------------------------------------------

// The characters that share their case-folded form with another, by that form: the engine takes
// two texts for equal exactly when they have as many characters and each pair folds alike.
const std::unordered_map<char32_t, std::vector<char32_t>>& caseClasses()
{
    static const std::unordered_map<char32_t, std::vector<char32_t>> classes = [] {
        std::unordered_map<char32_t, std::vector<char32_t>> out;
        for (char32_t c = 0; c < 0x110000; ++c) {
            if (QChar::isSurrogate(c))
                continue;
            const char32_t f = foldChar(c);
            if (f == c)
                continue;
            std::vector<char32_t>& members = out[f];
            if (members.empty())
                members.push_back(f);
            members.push_back(c);
        }
        return out;
    }();
    return classes;
}

// The letters outside ASCII that the engine's comparison takes for ASCII letters, and the
// letter the search key puts in place of each (long s, Kelvin sign).
constexpr std::pair<char32_t, char> kKeyReplaced[] = {{U'\u017F', 's'}, {U'\u212A', 'k'}};

// The search key's character for a character of the text, as the built-in NOCASE compares it.
char32_t keyChar(char32_t c)
{
    for (const auto& [from, to] : kKeyReplaced)
        if (c == from)
            return char32_t(to);
    return c >= U'A' && c <= U'Z' ? c + 32 : c;
}

// The characters the search key may hold where a text equal to one with c has its character.
std::vector<char32_t> keyChars(char32_t c)
{
    const auto& classes = caseClasses();
    const auto it = classes.find(foldChar(c));
    if (it == classes.end())
        return {keyChar(c)};
    std::vector<char32_t> out;
    for (const char32_t m : it->second) {
        const char32_t k = keyChar(m);
        if (std::find(out.begin(), out.end(), k) == out.end())
            out.push_back(k);
    }
    return out;
}

// The least text greater than every text that begins with the prefix: its last character that
// can grow, grown by one (what follows it dropped).
QString prefixEnd(std::u32string prefix)
{
    while (!prefix.empty() && prefix.back() == 0x10FFFF)
        prefix.pop_back();
    if (!prefix.empty()) {
        char32_t& last = prefix.back();
        last = last == 0xD7FF ? 0xE000 : last + 1;
    }
    return QString::fromUcs4(prefix.data(), qsizetype(prefix.size()));
}

// --- Like ---------------------------------------------------------------------------------------

struct PatternItem
{
    enum Kind { Literal, One, Digit, Any, Set } kind = Literal;
    char32_t ch = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
};

std::vector<PatternItem> compilePattern(const std::u32string& p)
{
    std::vector<PatternItem> items;
    for (size_t i = 0; i < p.size(); ++i) {
        PatternItem item;
        const char32_t c = p[i];
        if (c == U'*') {
            item.kind = PatternItem::Any;
        } else if (c == U'?') {
            item.kind = PatternItem::One;
        } else if (c == U'#') {
            item.kind = PatternItem::Digit;
        } else if (c == U'[') {
            const size_t close = p.find(U']', i + 1);
            if (close == std::u32string::npos) {
                item.ch = foldChar(c);
            } else {
                item.kind = PatternItem::Set;
                size_t j = i + 1;
                if (j < close && p[j] == U'!') {
                    item.negated = true;
                    ++j;
                }
                for (; j < close; ++j) {
                    char32_t lo = foldChar(p[j]);
                    char32_t hi = lo;
                    if (j + 2 < close && p[j + 1] == U'-') {
                        hi = foldChar(p[j + 2]);
                        j += 2;
                    }
                    item.ranges.emplace_back(lo, hi);
                }
                i = close;
            }
        } else {
            item.ch = foldChar(c);
        }
        items.push_back(std::move(item));
    }
    return items;
}

bool matchOne(const PatternItem& item, char32_t c)
{
    switch (item.kind) {
    case PatternItem::One:
        return true;
    case PatternItem::Digit:
        return c >= U'0' && c <= U'9';
    case PatternItem::Set: {
        bool in = false;
        for (const auto& r : item.ranges)
            in = in || (c >= r.first && c <= r.second);
        return in != item.negated;
    }
    case PatternItem::Literal:
        return c == item.ch;
    case PatternItem::Any:
        break;
    }
    return false;
}

std::u32string foldedCodePoints(const QString& s)
{
    std::u32string out;
    for (char32_t c : s.toUcs4())
        out.push_back(foldChar(c));
    return out;
}

// --- SQL functions ------------------------------------------------------------------------------

QString valueText(sqlite3_value* v)
{
    const auto* t = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return QString::fromUtf8(t ? t : "", sqlite3_value_bytes(v));
}

void resultText(sqlite3_context* ctx, const QString& s)
{
    const QByteArray u = s.toUtf8();
    sqlite3_result_text(ctx, u.constData(), int(u.size()), SQLITE_TRANSIENT);
}

void resultJetError(sqlite3_context* ctx, int number, const QString& arg = QString())
{
    const QByteArray msg = QStringLiteral("jet:%1:%2").arg(number).arg(arg).toUtf8();
    sqlite3_result_error(ctx, msg.constData(), int(msg.size()));
}

void fnLike(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, jetLike(valueText(argv[0]), valueText(argv[1])) ? -1 : 0);
}

void fnIsDate(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const bool isText = sqlite3_value_type(argv[0]) == SQLITE_TEXT;
    sqlite3_result_int(ctx, isText && parseJetDate(valueText(argv[0])).isValid() ? -1 : 0);
}

void fnCat(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const bool aNull = sqlite3_value_type(argv[0]) == SQLITE_NULL;
    const bool bNull = sqlite3_value_type(argv[1]) == SQLITE_NULL;
    if (aNull && bNull) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, (aNull ? QString() : valueText(argv[0])) + (bNull ? QString() : valueText(argv[1])));
}

// jet_fit(value, size, allowZeroLength, fieldName): the text checks of a text field on writing.
void fnFit(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString text = valueText(argv[0]);
    const int size = sqlite3_value_int(argv[1]);
    const QString field = valueText(argv[3]);
    if (size > 0 && text.toUcs4().size() > size) {
        resultJetError(ctx, 3163, field);
        return;
    }
    if (text.isEmpty() && sqlite3_value_int(argv[2]) == 0) {
        resultJetError(ctx, 3315, field);
        return;
    }
    sqlite3_result_value(ctx, argv[0]);
}

void fnBool(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        sqlite3_result_int(ctx, 0);
        return;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        sqlite3_result_int(ctx, sqlite3_value_double(argv[0]) != 0.0 ? -1 : 0);
        return;
    default:
        break;
    }
    const QString t = valueText(argv[0]).trimmed().toLower();
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (ok)
        sqlite3_result_int(ctx, d != 0.0 ? -1 : 0);
    else if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("on"))
        sqlite3_result_int(ctx, -1);
    else if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("off"))
        sqlite3_result_int(ctx, 0);
    else
        resultJetError(ctx, 3421);
}

void fnDateTime(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    switch (sqlite3_value_type(argv[0])) {
    case SQLITE_NULL:
        sqlite3_result_null(ctx);
        return;
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
        // A number is a day count from 30 December 1899 with the time as its fraction.
        const double serial = sqlite3_value_double(argv[0]);
        const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
        resultText(ctx, storeJetDate(base.addMSecs(qint64(serial * 86400000.0 + (serial < 0 ? -0.5 : 0.5)))));
        return;
    }
    default:
        break;
    }
    const QDateTime d = parseJetDate(valueText(argv[0]));
    if (!d.isValid()) {
        resultJetError(ctx, 3421);
        return;
    }
    resultText(ctx, storeJetDate(d));
}

void fnUCase(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        sqlite3_result_null(ctx);
    else
        resultText(ctx, valueText(argv[0]).toUpper());
}

void fnLCase(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        sqlite3_result_null(ctx);
    else
        resultText(ctx, valueText(argv[0]).toLower());
}

void fnNow(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultText(ctx, storeJetDate(QDateTime::currentDateTime()));
}

void fnToday(sqlite3_context* ctx, int, sqlite3_value**)
{
    resultText(ctx, storeJetDate(QDateTime(QDate::currentDate(), QTime(0, 0))));
}

// jet_key_ranges(value): the ranges of jetSearchKeyRanges as a JSON object, each range's low end
// (inclusive) the name of its high end (exclusive); Null for a value that no text equals.
void fnKeyRanges(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    const int type = sqlite3_value_type(argv[0]);
    if (type == SQLITE_NULL || type == SQLITE_BLOB) {
        sqlite3_result_null(ctx);
        return;
    }
    QJsonObject ranges;
    for (const auto& [low, high] : jetSearchKeyRanges(valueText(argv[0])))
        ranges.insert(low, high);
    const QByteArray json = QJsonDocument(ranges).toJson(QJsonDocument::Compact);
    sqlite3_result_text(ctx, json.constData(), int(json.size()), SQLITE_TRANSIENT);
}

} // namespace

QString jetSearchKey(const QString& valueSql)
{
    QString key = valueSql;
    for (const auto& [from, to] : kKeyReplaced)
        key = QStringLiteral("replace(%1, char(%2), '%3')").arg(key).arg(uint(from)).arg(QLatin1Char(to));
    return key;
}

QVector<char32_t> jetSearchKeyReplaced()
{
    QVector<char32_t> out;
    for (const auto& [from, to] : kKeyReplaced)
        out << from;
    return out;
}

bool jetSearchKeyNarrows(const QString& text)
{
    for (const char32_t c : text.toUcs4())
        if (c >= 0x80 && keyChars(c).size() > 1)
            return false;
    return true;
}

QVector<QPair<QString, QString>> jetSearchKeyRanges(const QString& text)
{
    // The keys of the texts equal to this one: at each place, each of the key's characters that
    // an equal text may have there. Their number multiplies with every letter outside ASCII, so
    // past the bound only the keys of a prefix are taken, each as the range of keys it begins.
    // The first character is always taken: no character has more key forms than the bound.
    const QList<uint> chars = text.toUcs4();
    std::vector<std::u32string> keys{std::u32string()};
    qsizetype taken = 0;
    for (; taken < chars.size(); ++taken) {
        const std::vector<char32_t> forms = keyChars(chars[taken]);
        if (taken > 0 && keys.size() * forms.size() > size_t(kSearchKeyRangesMax))
            break;
        std::vector<std::u32string> longer;
        longer.reserve(keys.size() * forms.size());
        for (const std::u32string& k : keys)
            for (const char32_t f : forms)
                longer.push_back(k + f);
        keys.swap(longer);
    }
    QVector<QPair<QString, QString>> ranges;
    ranges.reserve(qsizetype(keys.size()));
    for (const std::u32string& k : keys) {
        const QString low = QString::fromUcs4(k.data(), qsizetype(k.size()));
        // A whole key: up to the key followed by the least character there is.
        ranges.append({low, taken == chars.size() ? low + QChar(1) : prefixEnd(k)});
    }
    return ranges;
}

int jetCompareText(const QString& a, const QString& b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    return compareUtf8(x.constData(), int(x.size()), y.constData(), int(y.size()));
}

bool jetLike(const QString& value, const QString& pattern)
{
    const std::u32string text = foldedCodePoints(value);
    std::u32string raw;
    for (char32_t c : pattern.toUcs4())
        raw.push_back(c);
    const std::vector<PatternItem> items = compilePattern(raw);

    // Greedy match with one backtrack point for the last "*" seen.
    size_t t = 0, p = 0;
    size_t starP = std::string::npos, starT = 0;
    while (t < text.size()) {
        if (p < items.size() && items[p].kind == PatternItem::Any) {
            starP = p++;
            starT = t;
        } else if (p < items.size() && matchOne(items[p], text[t])) {
            ++p;
            ++t;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < items.size() && items[p].kind == PatternItem::Any)
        ++p;
    return p == items.size();
}

QDateTime parseJetDate(const QString& text)
{
    return ParseFixedDate(text);
}

QString storeJetDate(const QDateTime& value)
{
    // Written digit by digit for the years of four digits: every date stored goes through here,
    // and the general formatter costs more than the rest of writing the row.
    if (value.isValid()) {
        const QDate d = value.date();
        const QTime t = value.time();
        if (d.year() >= 1000 && d.year() <= 9999) {
            char16_t out[19];
            const auto put = [&out](int at, int number, int digits) {
                for (int k = digits - 1; k >= 0; --k, number /= 10)
                    out[at + k] = char16_t(u'0' + number % 10);
            };
            put(0, d.year(), 4);
            out[4] = u'-';
            put(5, d.month(), 2);
            out[7] = u'-';
            put(8, d.day(), 2);
            out[10] = u' ';
            put(11, t.hour(), 2);
            out[13] = u':';
            put(14, t.minute(), 2);
            out[16] = u':';
            put(17, t.second(), 2);
            return QStringView(out, 19).toString();
        }
    }
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void registerJetFunctions(sqlite3* db)
{
    weights();
    sqlite3_create_collation_v2(db, kJetCollation, SQLITE_UTF8, nullptr, collate, nullptr);
    struct Fn
    {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
        bool deterministic;
    };
    static const Fn fns[] = {
        {"jet_like", 2, fnLike, true},       {"jet_isdate", 1, fnIsDate, true},
        {"jet_cat", 2, fnCat, true},         {"jet_fit", 4, fnFit, true},
        {"jet_bool", 1, fnBool, true},       {"jet_datetime", 1, fnDateTime, true},
        {"jet_ucase", 1, fnUCase, true},     {"jet_lcase", 1, fnLCase, true},
        {"jet_now", 0, fnNow, false},        {"jet_today", 0, fnToday, false},
        {"jet_key_ranges", 1, fnKeyRanges, true},
    };
    for (const Fn& f : fns) {
        const int flags = SQLITE_UTF8 | SQLITE_DIRECTONLY | (f.deterministic ? SQLITE_DETERMINISTIC : 0);
        sqlite3_create_function_v2(db, f.name, f.args, flags, nullptr, f.fn, nullptr, nullptr, nullptr);
    }
}
