#include "platform/controls/PageEncoding.h"

#include "platform/controls/PageDecoders.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// An encoding a page may be read in: its name, the labels that stand for it (as the encoding
// table browsers share has them, in lower case, separated by blanks), and for a single-byte
// encoding the name of the Qt converter its table is read from (null: decoded here, the
// multi-byte ones in PageDecoders).
struct Encoding
{
    const char* name;
    const char* labels;
    const char* converter;
    bool singleByte = false;   // one character a byte: read through a table made from the converter
};

// Every label browsers know, and no other: a label outside this table (ibm037, utf-32, utf-7, ...)
// is ignored as if the page had none, however well Qt could decode it. Several names share a
// decoder: GBK reads as gb18030, ISO-8859-8-I as ISO-8859-8, and EUC-KR is Microsoft's extension
// of it (windows-949) everywhere.
constexpr Encoding kEncodings[] = {
    {"UTF-8", "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8", nullptr},
    {"IBM866", "866 cp866 csibm866 ibm866", "IBM866", true},
    {"ISO-8859-2", "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2",
     "ISO-8859-2", true},
    {"ISO-8859-3", "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3",
     "ISO-8859-3", true},
    {"ISO-8859-4", "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4",
     "ISO-8859-4", true},
    {"ISO-8859-5", "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988",
     "ISO-8859-5", true},
    {"ISO-8859-6",
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e iso-8859-6-i "
     "iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987",
     "ISO-8859-6", true},
    {"ISO-8859-7",
     "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 "
     "iso_8859-7:1987 sun_eu_greek",
     "ISO-8859-7", true},
    {"ISO-8859-8",
     "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 "
     "iso_8859-8:1988 visual",
     "ISO-8859-8", true},
    {"ISO-8859-8-I", "csiso88598i iso-8859-8-i logical", "ISO-8859-8", true},
    {"ISO-8859-10", "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6", "ISO-8859-10", true},
    {"ISO-8859-13", "iso-8859-13 iso8859-13 iso885913", "ISO-8859-13", true},
    {"ISO-8859-14", "iso-8859-14 iso8859-14 iso885914", "ISO-8859-14", true},
    {"ISO-8859-15", "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9", "ISO-8859-15", true},
    {"ISO-8859-16", "iso-8859-16", nullptr},   // Qt has no converter for it
    {"KOI8-R", "cskoi8r koi koi8 koi8-r koi8_r", "KOI8-R", true},
    {"KOI8-U", "koi8-ru koi8-u", "KOI8-U", true},
    {"macintosh", "csmacintosh mac macintosh x-mac-roman", "macintosh", true},
    {"windows-874", "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874", "windows-874", true},
    {"windows-1250", "cp1250 windows-1250 x-cp1250", "windows-1250", true},
    {"windows-1251", "cp1251 windows-1251 x-cp1251", "windows-1251", true},
    {"windows-1252",
     "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 "
     "iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252",
     nullptr},
    {"windows-1253", "cp1253 windows-1253 x-cp1253", "windows-1253", true},
    {"windows-1254",
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 "
     "windows-1254 x-cp1254",
     "windows-1254", true},
    {"windows-1255", "cp1255 windows-1255 x-cp1255", "windows-1255", true},
    {"windows-1256", "cp1256 windows-1256 x-cp1256", "windows-1256", true},
    {"windows-1257", "cp1257 windows-1257 x-cp1257", "windows-1257", true},
    {"windows-1258", "cp1258 windows-1258 x-cp1258", "windows-1258", true},
    {"x-mac-cyrillic", "x-mac-cyrillic x-mac-ukrainian", "x-mac-cyrillic", true},
    {"GBK", "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk", nullptr},
    {"gb18030", "gb18030", nullptr},
    {"Big5", "big5 big5-hkscs cn-big5 csbig5 x-x-big5", nullptr},
    {"EUC-JP", "cseucpkdfmtjapanese euc-jp x-euc-jp", nullptr},
    {"ISO-2022-JP", "csiso2022jp iso-2022-jp", nullptr},
    {"Shift_JIS", "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis", nullptr},
    {"EUC-KR",
     "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 windows-949",
     nullptr},
    // Encodings that smuggle markup past filters: the whole page reads as one U+FFFD.
    {"replacement", "csiso2022kr hz-gb-2312 iso-2022-cn iso-2022-cn-ext iso-2022-kr replacement", nullptr},
    {"UTF-16BE", "unicodefffe utf-16be", nullptr},
    {"UTF-16LE", "csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le", nullptr},
    {"x-user-defined", "x-user-defined", nullptr},
};

// The encoding a label stands for, by the labels browsers know; null for a label they do not.
const Encoding* encodingOfLabel(std::string_view label)
{
    while (!label.empty() && isSpace(label.front())) label.remove_prefix(1);
    while (!label.empty() && isSpace(label.back())) label.remove_suffix(1);
    if (label.empty() || label.size() > 32) return nullptr;
    char lowered[32];
    for (std::size_t k = 0; k < label.size(); ++k) lowered[k] = lower(label[k]);
    const std::string_view l(lowered, label.size());
    for (const Encoding& e : kEncodings) {
        for (std::string_view all(e.labels); !all.empty();) {
            const std::size_t blank = all.find(' ');
            if (all.substr(0, blank) == l) return &e;
            all = blank == std::string_view::npos ? std::string_view() : all.substr(blank + 1);
        }
    }
    return nullptr;
}

const Encoding& encodingNamed(std::string_view name)
{
    for (const Encoding& e : kEncodings)
        if (name == e.name) return e;
    return kEncodings[0];
}

// The charset named in a meta element's content ("text/html; charset=iso-8859-1"): the first
// "charset" followed by "=", wherever it stands; empty when there is none.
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

bool isHttpSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isTokenChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
           || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool allTokenChars(std::string_view s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), isTokenChar);
}

std::string_view trimmedHttpSpace(std::string_view s)
{
    while (!s.empty() && isHttpSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isHttpSpace(s.back())) s.remove_suffix(1);
    return s;
}

// A quoted string starting at at (a '"'): its value with the backslash escapes undone, and at
// moved past its closing quote (or to the end when it has none).
std::string quotedString(std::string_view s, std::size_t& at)
{
    std::string value;
    for (++at; at < s.size();) {
        const char c = s[at++];
        if (c == '"') break;
        if (c == '\\') {
            if (at >= s.size()) {
                value += '\\';
                break;
            }
            value += s[at++];
        } else {
            value += c;
        }
    }
    return value;
}

struct MimeType
{
    std::string essence;   // type/subtype in lower case
    std::optional<std::string> charset;
};

// One MIME type as browsers parse it; nothing when it is not one. Only its charset parameter is
// kept: a parameter counts only when its whole name is "charset", in any case, and only its first
// occurrence does.
std::optional<MimeType> parseMimeType(std::string_view input)
{
    const std::string_view s = trimmedHttpSpace(input);
    const std::size_t slash = s.find('/');
    if (slash == std::string_view::npos || !allTokenChars(s.substr(0, slash))) return std::nullopt;
    std::size_t at = slash + 1;
    const std::size_t semicolon = std::min(s.find(';', at), s.size());
    std::string_view subtype = s.substr(at, semicolon - at);
    while (!subtype.empty() && isHttpSpace(subtype.back())) subtype.remove_suffix(1);
    if (!allTokenChars(subtype)) return std::nullopt;
    MimeType type;
    for (const char c : s.substr(0, slash)) type.essence += lower(c);
    type.essence += '/';
    for (const char c : subtype) type.essence += lower(c);
    at = semicolon;
    while (at < s.size()) {
        ++at;   // past the ';'
        while (at < s.size() && isHttpSpace(s[at])) ++at;
        std::size_t end = at;
        while (end < s.size() && s[end] != ';' && s[end] != '=') ++end;
        std::string name;
        for (const char c : s.substr(at, end - at)) name += lower(c);
        at = end;
        if (at < s.size() && s[at] == ';') continue;
        if (at >= s.size()) break;
        ++at;   // past the '='
        std::string value;
        if (at < s.size() && s[at] == '"') {
            value = quotedString(s, at);
            while (at < s.size() && s[at] != ';') ++at;
        } else {
            end = std::min(s.find(';', at), s.size());
            std::string_view v = s.substr(at, end - at);
            while (!v.empty() && isHttpSpace(v.back())) v.remove_suffix(1);
            at = end;
            if (v.empty()) continue;
            value = std::string(v);
        }
        // A value may hold tabs, visible ASCII and any byte above it.
        const bool valueOk = std::all_of(value.begin(), value.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u == '\t' || (u >= 0x20 && u != 0x7F);
        });
        if (name == "charset" && !type.charset && valueOk) type.charset = std::move(value);
    }
    return type;
}

// The encoding a Content-Type field gives, read as browsers read it: the field may hold several
// types separated by commas (a reply with the field twice has it joined so); the last valid type
// counts, and a charset given with an earlier one of the same type still holds. Empty when no
// charset names an encoding browsers know.
QByteArray charsetOfContentType(std::string_view field)
{
    std::optional<MimeType> chosen;
    std::optional<std::string> charset;
    std::string essence;
    std::size_t at = 0;
    for (;;) {
        // The next value: up to a comma that is not inside a quoted string.
        std::string value;
        while (at < field.size() && field[at] != ',') {
            if (field[at] == '"') {
                const std::size_t from = at;
                quotedString(field, at);
                value.append(field.substr(from, at - from));
            } else {
                value += field[at++];
            }
        }
        if (std::optional<MimeType> type = parseMimeType(value); type && type->essence != "*/*") {
            if (type->essence != essence) {
                charset = type->charset;
                essence = type->essence;
            } else if (!type->charset && charset) {
                type->charset = charset;
            }
            chosen = std::move(type);
        }
        if (at >= field.size()) break;
        ++at;   // past the ','
    }
    if (!chosen || !chosen->charset) return {};
    return PageEncodingOfLabel(*chosen->charset);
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
        // The encoding declared; a charset attribute decides even when it names none that
        // browsers know, and then a content attribute no longer counts.
        QByteArray charset;
        bool charsetAttribute = false;
        std::string seen = "|";
        std::string name, value;
        while (attribute(name, value)) {
            if (seen.find("|" + name + "|") != std::string::npos) continue;
            seen += name + "|";
            if (name == "http-equiv") {
                gotPragma = gotPragma || value == "content-type";
            } else if (name == "content" && charset.isEmpty() && !charsetAttribute) {
                // Only an encoding browsers know counts; a label they do not is as none.
                const QByteArray label = charsetIn(value);
                if (QByteArray e = PageEncodingOfLabel(std::string_view(label.constData(), std::size_t(label.size())));
                    !e.isEmpty()) {
                    charset = std::move(e);
                    needPragma = 1;
                }
            } else if (name == "charset") {
                charset = PageEncodingOfLabel(value);
                charsetAttribute = true;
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

// A single-byte encoding decoded here: ASCII as it is, and the upper half by upper (null:
// windows-1252, or x-user-defined's private-use characters when userDefined).
QByteArray singleByte(const QByteArray& page, bool userDefined, const std::uint16_t* upper = nullptr)
{
    QString text(page.size(), Qt::Uninitialized);
    QChar* d = text.data();
    for (const char ch : page) {
        const auto c = static_cast<unsigned char>(ch);
        *d++ = QChar(char16_t(c < 0x80 ? c
                              : upper     ? upper[c - 0x80]
                              : userDefined ? 0xF780u + c - 0x80u
                                            : Windows1252Char(c)));
    }
    return text.toUtf8();
}

// The upper half of a single-byte encoding, from Qt's converter, mended where the converter
// reads a byte otherwise than browsers do: windows-874's undefined bytes are U+FFFD, not
// private-use characters (macintosh's one private-use character, the Apple logo, is right), KOI8-U
// is read with the two Belarusian letters browsers give it, and windows-1255 has its holam haser.
std::array<std::uint16_t, 128> upperHalf(const Encoding& e)
{
    QByteArray bytes(128, Qt::Uninitialized);
    for (int b = 0; b < 128; ++b) bytes[b] = char(0x80 + b);
    QStringDecoder d(e.converter, QStringConverter::Flag::Stateless);
    const QString text = d(bytes);
    const bool thai = std::string_view(e.name) == "windows-874";
    std::array<std::uint16_t, 128> upper{};
    for (int b = 0; b < 128; ++b) {
        const char16_t c = text.size() == 128 ? text.at(b).unicode() : u'\uFFFD';
        upper[std::size_t(b)] = thai && c >= 0xE000 && c <= 0xF8FF ? 0xFFFD : c;
    }
    if (std::string_view(e.name) == "KOI8-U") {
        upper[0xAE - 0x80] = 0x045E;
        upper[0xBE - 0x80] = 0x040E;
    } else if (std::string_view(e.name) == "windows-1255") {
        upper[0xCA - 0x80] = 0x05BA;
    } else if (std::string_view(e.name) == "windows-1253") {
        upper[0xAA - 0x80] = 0xFFFD;   // undefined; the converter reads it as the feminine ordinal
    }
    return upper;
}

// The upper half of each single-byte encoding read through Qt, made once.
const std::uint16_t* upperHalfOf(const Encoding& e)
{
    static const auto tables = [] {
        std::vector<std::pair<const Encoding*, std::array<std::uint16_t, 128>>> t;
        for (const Encoding& each : kEncodings)
            if (each.singleByte) t.emplace_back(&each, upperHalf(each));
        return t;
    }();
    for (const auto& [enc, table] : tables)
        if (enc == &e) return table.data();
    return nullptr;
}

// ISO-8859-16's upper half, which Qt has no converter for.
constexpr std::uint16_t kIso8859_16[128] = {
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, 0x0088, 0x0089, 0x008A, 0x008B, 0x008C,
    0x008D, 0x008E, 0x008F, 0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097, 0x0098, 0x0099,
    0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F, 0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160,
    0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB, 0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142,
    0x017D, 0x201D, 0x00B6, 0x00B7, 0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD,
    0x00CE, 0x00CF, 0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA,
    0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF};

struct Choice
{
    QByteArray encoding;
    qsizetype bom = 0;
    bool validUtf8 = false;   // UTF-8 found valid while choosing
};

Choice choose(const QByteArray& page, const QByteArray& contentType)
{
    if (page.startsWith("\xEF\xBB\xBF")) return {"UTF-8", 3};
    if (page.startsWith("\xFE\xFF")) return {"UTF-16BE", 2};
    if (page.startsWith("\xFF\xFE")) return {"UTF-16LE", 2};
    if (QByteArray e = charsetOfContentType(std::string_view(contentType.constData(), std::size_t(contentType.size())));
        !e.isEmpty())
        return {e, 0};
    if (QByteArray e = Prescan(page).run(); !e.isEmpty()) return {e, 0};
    if (validUtf8(page)) return {"UTF-8", 0, true};
    return {"windows-1252", 0};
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

QByteArray PageEncodingOfLabel(std::string_view label)
{
    const Encoding* e = encodingOfLabel(label);
    return e ? QByteArray(e->name) : QByteArray();
}

QByteArray PageEncodingName(const QByteArray& page, const QByteArray& contentType)
{
    return choose(page, contentType).encoding;
}

QByteArray DecodePage(const QByteArray& page, const QByteArray& contentType)
{
    const Choice c = choose(page, contentType);
    const QByteArray body = c.bom ? page.mid(c.bom) : page;
    if (c.encoding == "UTF-8") return c.validUtf8 || validUtf8(body) ? body : PageDecoders::Utf8(body);
    if (c.encoding == "windows-1252" || c.encoding == "x-user-defined")
        return singleByte(body, c.encoding == "x-user-defined");
    if (c.encoding == "ISO-8859-16") return singleByte(body, false, kIso8859_16);
    if (c.encoding == "replacement") return body.isEmpty() ? QByteArray() : QByteArray("\xEF\xBF\xBD");
    if (c.encoding.startsWith("UTF-16")) return PageDecoders::Utf16(body, c.encoding == "UTF-16BE");
    const std::string_view name(c.encoding.constData(), std::size_t(c.encoding.size()));
    const Encoding& e = encodingNamed(name);
    if (e.singleByte) return singleByte(body, false, upperHalfOf(e));
    QByteArray text;
    if (PageDecoders::MultiByte(name, body, text)) return text;
    return body;   // every known encoding has a decoder above: not reached
}
