#include "platform/controls/PageEncoding.h"

#include <QStringDecoder>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c | 0x20) : c;
}

bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view lowerWord)
{
    if (text.size() - at < lowerWord.size()) return false;
    for (std::size_t k = 0; k < lowerWord.size(); ++k)
        if (lower(text[at + k]) != lowerWord[k]) return false;
    return true;
}

bool anyOf(std::string_view label, std::initializer_list<std::string_view> names)
{
    for (std::string_view n : names)
        if (label == n) return true;
    return false;
}

// The encoding a label stands for, by the labels browsers know; empty for a label they do not.
QByteArray encodingOfLabel(QByteArray label)
{
    label = label.trimmed().toLower();
    const std::string_view l(label.constData(), std::size_t(label.size()));
    if (l.empty()) return {};
    if (anyOf(l, {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}))
        return "UTF-8";
    if (anyOf(l, {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
                  "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii",
                  "windows-1252", "x-cp1252"}))
        return "windows-1252";
    if (anyOf(l, {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}))
        return "UTF-16LE";
    if (anyOf(l, {"unicodefffe", "utf-16be"})) return "UTF-16BE";
    if (l == "x-user-defined") return "x-user-defined";
    // Labels that browsers read as a wider encoding than the one they name.
    if (anyOf(l, {"csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
                  "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}))
        return "windows-1254";
    if (anyOf(l, {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}))
        return "windows-874";
    if (anyOf(l, {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58",
                  "x-gbk"}))
        return "gbk";
    if (anyOf(l, {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989",
                  "ksc5601", "ksc_5601", "windows-949"}))
        return "euc-kr";
    // Any other encoding the system's converters know by that name.
    return QStringDecoder(label.constData()).isValid() ? label : QByteArray();
}

// The charset named in a Content-Type value or a meta element's content ("text/html;
// charset=iso-8859-1"); empty when there is none.
QByteArray charsetIn(std::string_view v)
{
    std::size_t at = 0;
    for (;;) {
        std::size_t found = std::string_view::npos;
        for (std::size_t k = at; k + 7 <= v.size(); ++k)
            if (startsWithIgnoringCase(v, k, "charset")) {
                found = k;
                break;
            }
        if (found == std::string_view::npos) return {};
        at = found + 7;
        while (at < v.size() && isSpace(v[at])) ++at;
        if (at >= v.size() || v[at] != '=') continue;
        ++at;
        while (at < v.size() && isSpace(v[at])) ++at;
        if (at >= v.size()) return {};
        if (v[at] == '"' || v[at] == '\'') {
            const std::size_t close = v.find(v[at], at + 1);
            if (close == std::string_view::npos) return {};
            return QByteArray(v.data() + at + 1, qsizetype(close - at - 1));
        }
        std::size_t end = at;
        while (end < v.size() && !isSpace(v[end]) && v[end] != ';') ++end;
        return QByteArray(v.data() + at, qsizetype(end - at));
    }
}

// The encoding that a <meta> in the first 1,024 bytes declares, read as browsers read it before
// parsing; empty when none does.
class Prescan
{
public:
    explicit Prescan(const QByteArray& page) : s(page.constData(), std::size_t(std::min<qsizetype>(page.size(), 1024))) {}

    QByteArray run()
    {
        while (i < s.size()) {
            if (s.compare(i, 4, "<!--") == 0) {
                const std::size_t end = s.find("-->", i + 2);
                if (end == std::string_view::npos) return {};
                i = end + 3;
            } else if (startsWithIgnoringCase(s, i, "<meta") && i + 5 < s.size() && (isSpace(s[i + 5]) || s[i + 5] == '/')) {
                i += 6;
                if (QByteArray e = meta(); !e.isEmpty()) return e;
            } else if (s[i] == '<' && i + 1 < s.size()
                       && (isLetter(s[i + 1]) || (s[i + 1] == '/' && i + 2 < s.size() && isLetter(s[i + 2])))) {
                while (i < s.size() && !isSpace(s[i]) && s[i] != '>') ++i;
                std::string name, value;
                while (attribute(name, value)) {
                }
            } else if (s.compare(i, 2, "<!") == 0 || s.compare(i, 2, "</") == 0 || s.compare(i, 2, "<?") == 0) {
                const std::size_t end = s.find('>', i);
                if (end == std::string_view::npos) return {};
                i = end + 1;
            } else {
                // Only a "<" starts anything the prescan reads: the bytes up to the next one are passed over.
                const void* lt = std::memchr(s.data() + i + 1, '<', s.size() - i - 1);
                i = lt ? std::size_t(static_cast<const char*>(lt) - s.data()) : s.size();
            }
        }
        return {};
    }

private:
    static bool isLetter(char c) { return (lower(c) >= 'a' && lower(c) <= 'z'); }

    QByteArray meta()
    {
        bool gotPragma = false;
        int needPragma = -1;   // unknown, 0 no, 1 yes
        QByteArray charset;
        std::string seen = "|";
        std::string name, value;
        while (attribute(name, value)) {
            if (seen.find("|" + name + "|") != std::string::npos) continue;
            seen += name + "|";
            if (name == "http-equiv") {
                gotPragma = gotPragma || value == "content-type";
            } else if (name == "content" && charset.isEmpty()) {
                const QByteArray label = charsetIn(value);
                if (!label.isEmpty()) {
                    charset = encodingOfLabel(label);
                    needPragma = 1;
                }
            } else if (name == "charset") {
                charset = encodingOfLabel(QByteArray::fromStdString(value));
                needPragma = 0;
            }
        }
        if (needPragma < 0 || (needPragma == 1 && !gotPragma) || charset.isEmpty()) return {};
        if (charset.startsWith("UTF-16")) return "UTF-8";   // a page that says so in bytes like these is not UTF-16
        if (charset == "x-user-defined") return "windows-1252";
        return charset;
    }

    // The next attribute of a tag; false at the tag's end or the end of the bytes.
    bool attribute(std::string& name, std::string& value)
    {
        name.clear();
        value.clear();
        while (i < s.size() && (isSpace(s[i]) || s[i] == '/')) ++i;
        if (i >= s.size() || s[i] == '>') return false;
        for (;; ++i) {
            if (i >= s.size()) return false;
            const char c = s[i];
            if (c == '=' && !name.empty()) {
                ++i;
                break;
            }
            if (isSpace(c)) {
                while (i < s.size() && isSpace(s[i])) ++i;
                if (i >= s.size()) return false;
                if (s[i] != '=') return true;
                ++i;
                break;
            }
            if (c == '/' || c == '>') return true;
            name += lower(c);
        }
        while (i < s.size() && isSpace(s[i])) ++i;
        if (i >= s.size()) return false;
        if (s[i] == '"' || s[i] == '\'') {
            const char q = s[i++];
            for (; i < s.size(); ++i) {
                if (s[i] == q) {
                    ++i;
                    return true;
                }
                value += lower(s[i]);
            }
            return false;
        }
        if (s[i] == '>') return true;
        for (; i < s.size() && !isSpace(s[i]) && s[i] != '>'; ++i) value += lower(s[i]);
        return i < s.size();
    }

    std::string_view s;
    std::size_t i = 0;
};

bool validUtf8(const QByteArray& page)
{
    const auto* b = reinterpret_cast<const unsigned char*>(page.constData());
    const std::size_t n = std::size_t(page.size());
    std::size_t k = 0;
    while (k < n) {
        // Runs of ASCII go 64 bytes at a time, then eight.
        while (k + 64 <= n) {
            std::uint64_t w[8];
            std::memcpy(w, b + k, 64);
            if ((w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) & 0x8080808080808080ull) break;
            k += 64;
        }
        while (k + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, b + k, 8);
            if (w & 0x8080808080808080ull) break;
            k += 8;
        }
        if (k >= n) break;
        const unsigned char c = b[k];
        if (c < 0x80) {
            ++k;
            continue;
        }
        std::size_t more;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (n - k <= more) return false;
        if (b[k + 1] < lo || b[k + 1] > hi) return false;
        for (std::size_t m = 2; m <= more; ++m)
            if (b[k + m] < 0x80 || b[k + m] > 0xBF) return false;
        k += more + 1;
    }
    return true;
}

// windows-1252 and x-user-defined: one character per byte, ASCII as it is.
QByteArray singleByte(const QByteArray& page, bool userDefined)
{
    QString text(page.size(), Qt::Uninitialized);
    QChar* d = text.data();
    for (const char ch : page) {
        const auto c = static_cast<unsigned char>(ch);
        *d++ = QChar(char16_t(c < 0x80 ? c : userDefined ? 0xF780u + c - 0x80u : Windows1252Char(c)));
    }
    return text.toUtf8();
}

struct Choice
{
    QByteArray encoding;
    qsizetype bom = 0;
};

Choice choose(const QByteArray& page, const QByteArray& contentType)
{
    if (page.startsWith("\xEF\xBB\xBF")) return {"UTF-8", 3};
    if (page.startsWith("\xFE\xFF")) return {"UTF-16BE", 2};
    if (page.startsWith("\xFF\xFE")) return {"UTF-16LE", 2};
    if (const QByteArray label = charsetIn(std::string_view(contentType.constData(), std::size_t(contentType.size())));
        !label.isEmpty()) {
        if (QByteArray e = encodingOfLabel(label); !e.isEmpty()) return {e, 0};
    }
    if (QByteArray e = Prescan(page).run(); !e.isEmpty()) return {e, 0};
    return {validUtf8(page) ? "UTF-8" : "windows-1252", 0};
}
}

std::uint32_t Windows1252Char(unsigned char byte)
{
    static const std::uint16_t k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                          0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    return byte >= 0x80 && byte < 0xA0 ? k80[byte - 0x80] : byte;
}

QByteArray PageEncodingName(const QByteArray& page, const QByteArray& contentType)
{
    return choose(page, contentType).encoding;
}

QByteArray DecodePage(const QByteArray& page, const QByteArray& contentType)
{
    const Choice c = choose(page, contentType);
    if (c.encoding == "UTF-8") return c.bom ? page.mid(c.bom) : page;
    const QByteArray body = c.bom ? page.mid(c.bom) : page;
    if (c.encoding == "windows-1252" || c.encoding == "x-user-defined")
        return singleByte(body, c.encoding == "x-user-defined");
    if (c.encoding == "UTF-16LE" || c.encoding == "UTF-16BE") {
        QStringDecoder d(c.encoding == "UTF-16LE" ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return QString(d(body)).toUtf8();
    }
    QStringDecoder d(c.encoding.constData());
    if (!d.isValid()) return body;   // a label that was known when it was chosen
    return QString(d(body)).toUtf8();
}
