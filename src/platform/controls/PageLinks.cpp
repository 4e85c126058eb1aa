#include "platform/controls/PageLinks.h"

#include "platform/controls/PageEntities.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace {
// What the scanner needs to know of an element.
enum class Tag : std::uint8_t {
    Other,
    A,
    Img,
    Image,       // read as <img>
    Rcdata,      // title: text up to its end tag
    Textarea,    // the same, and it ends a <select>
    Rawtext,     // style, xmp, iframe, noembed, noframes
    Script,
    Plaintext,   // the rest of the page is text
    Svg,
    Math,
    Select,
    EndsSelect,  // input, keygen
    Font,        // leaves svg or math only with a color, face or size attribute
    Breakout,    // leaves svg or math
};

Tag tagOf(std::string_view name)
{
    static const std::unordered_map<std::string_view, Tag> kTags = [] {
        std::unordered_map<std::string_view, Tag> m{
            {"a", Tag::A},           {"img", Tag::Img},         {"image", Tag::Image},       {"title", Tag::Rcdata},
            {"textarea", Tag::Textarea}, {"style", Tag::Rawtext}, {"xmp", Tag::Rawtext},     {"iframe", Tag::Rawtext},
            {"noembed", Tag::Rawtext}, {"noframes", Tag::Rawtext}, {"script", Tag::Script}, {"plaintext", Tag::Plaintext},
            {"svg", Tag::Svg},       {"math", Tag::Math},       {"select", Tag::Select},     {"input", Tag::EndsSelect},
            {"keygen", Tag::EndsSelect}, {"font", Tag::Font},
        };
        for (const char* b : {"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em",
                              "embed", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "li", "listing", "menu",
                              "meta", "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong", "strike",
                              "sub", "sup", "table", "tt", "u", "ul", "var"})
            m.emplace(b, Tag::Breakout);
        return m;
    }();
    const auto it = kTags.find(name);
    return it == kTags.end() ? Tag::Other : it->second;
}

bool isSpace(char c)
{
    // CR counts: the page's line ends are read as LF.
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isAlpha(char c)
{
    const char l = char(c | 0x20);
    return l >= 'a' && l <= 'z';
}

bool isAlnum(char c)
{
    return isAlpha(c) || (c >= '0' && c <= '9');
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c | 0x20) : c;
}

void appendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// The code point a numeric reference stands for.
std::uint32_t numericReference(std::uint32_t v)
{
    // What old pages meant by the C1 range: windows-1252.
    static const std::uint16_t kC1[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                          0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                          0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                          0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0xFFFD;
    if (v >= 0x80 && v <= 0x9F) return kC1[v - 0x80];
    return v;
}

// Reads the character reference at s[k] == '&' of an attribute value into out; returns the
// position after it.
std::size_t characterReference(const char* s, std::size_t len, std::size_t k, std::string& out)
{
    std::size_t m = k + 1;
    if (m < len && s[m] == '#') {
        ++m;
        const bool hex = m < len && (s[m] | 0x20) == 'x';
        if (hex) ++m;
        const std::size_t digits = m;
        std::uint32_t v = 0;
        for (; m < len; ++m) {
            const char c = s[m];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                d = (c | 0x20) - 'a' + 10;
            else
                break;
            v = v > 0x10FFFF ? v : v * (hex ? 16 : 10) + std::uint32_t(d);
        }
        if (m == digits) {   // "&#" without digits is text
            out += '&';
            return k + 1;
        }
        if (m < len && s[m] == ';') ++m;
        appendUtf8(out, numericReference(v));
        return m;
    }
    // The longest name of the table that the text begins with.
    std::size_t run = 0;
    while (m + run < len && run < kMaxPageEntityName && isAlnum(s[m + run])) ++run;
    if (m + run < len && run < kMaxPageEntityName && s[m + run] == ';') ++run;
    for (std::size_t l = run; l > 0; --l) {
        const PageEntity* e = FindPageEntity(s + m, l);
        if (!e) continue;
        // In an attribute a legacy name without ";" before "=" or a letter is text ("?a=1&copy=2").
        if (s[m + l - 1] != ';' && m + l < len && (s[m + l] == '=' || isAlnum(s[m + l]))) break;
        out += e->text;
        return m + l;
    }
    out += '&';
    return k + 1;
}

// An attribute value as the page means it.
std::string attributeValue(const char* s, std::size_t len)
{
    std::string out;
    out.reserve(len);
    for (std::size_t k = 0; k < len;) {
        const char c = s[k];
        if (c == '&') {
            k = characterReference(s, len, k, out);
        } else if (c == '\0') {
            out += "\xEF\xBF\xBD";
            ++k;
        } else if (c == '\r') {
            out += '\n';
            k += (k + 1 < len && s[k + 1] == '\n') ? 2 : 1;
        } else {
            out += c;
            ++k;
        }
    }
    return out;
}

class Scanner
{
public:
    Scanner(const char* data, std::size_t size, const std::function<void(bool, std::string&&)>& onFound,
            const std::atomic<bool>* stopFlag)
        : p(data), n(size), found(onFound), stop(stopFlag)
    {
    }

    bool run()
    {
        std::size_t nextCheck = 0;
        while (i < n) {
            if (stop && i >= nextCheck) {
                if (*stop) return false;
                nextCheck = i + 256 * 1024;
            }
            const void* lt = std::memchr(p + i, '<', n - i);
            if (!lt) break;
            i = std::size_t(static_cast<const char*>(lt) - p) + 1;
            if (i >= n) break;
            const char c = p[i];
            if (isAlpha(c)) {
                tag(false);
            } else if (c == '/') {
                ++i;
                if (i < n && isAlpha(p[i]))
                    tag(true);
                else if (i < n && p[i] == '>')
                    ++i;
                else if (i < n)
                    skipPast('>');   // a bogus comment
            } else if (c == '!') {
                ++i;
                declaration();
            } else if (c == '?') {
                skipPast('>');
            }
            // Any other "<" is text.
        }
        return !(stop && *stop);
    }

private:
    void skipPast(char c)
    {
        const void* at = std::memchr(p + i, c, n - i);
        i = at ? std::size_t(static_cast<const char*>(at) - p) + 1 : n;
    }

    bool startsWith(const char* text) const
    {
        const std::size_t l = std::strlen(text);
        return n - i >= l && std::memcmp(p + i, text, l) == 0;
    }

    // "<!": a comment, a DOCTYPE, CDATA inside svg or math, or a bogus comment up to ">".
    void declaration()
    {
        if (startsWith("--")) {
            i += 2;
            comment();
        } else if (inForeign() && startsWith("[CDATA[")) {
            i += 7;
            for (std::size_t j = i;;) {
                const void* b = std::memchr(p + j, ']', n - j);
                if (!b) {
                    i = n;
                    return;
                }
                j = std::size_t(static_cast<const char*>(b) - p);
                if (n - j >= 3 && p[j + 1] == ']' && p[j + 2] == '>') {
                    i = j + 3;
                    return;
                }
                ++j;
            }
        } else {
            skipPast('>');
        }
    }

    // After "<!--": ends at "-->" or "--!>", or at once for "<!-->" and "<!--->".
    void comment()
    {
        if (i < n && p[i] == '>') {
            ++i;
            return;
        }
        if (n - i >= 2 && p[i] == '-' && p[i + 1] == '>') {
            i += 2;
            return;
        }
        for (std::size_t j = i;;) {
            const void* d = std::memchr(p + j, '-', n - j);
            if (!d) {
                i = n;
                return;
            }
            std::size_t k = std::size_t(static_cast<const char*>(d) - p) + 1;
            if (k >= n || p[k] != '-') {
                j = k;
                continue;
            }
            while (k < n && p[k] == '-') ++k;
            if (k < n && p[k] == '>') {
                i = k + 1;
                return;
            }
            if (n - k >= 2 && p[k] == '!' && p[k + 1] == '>') {
                i = k + 2;
                return;
            }
            j = k;
        }
    }

    // Whether p[k...] is the name (lower case) followed by what ends a tag name.
    bool nameAt(std::size_t k, std::string_view name) const
    {
        if (n - k <= name.size()) return false;
        for (std::size_t m = 0; m < name.size(); ++m)
            if (lower(p[k + m]) != name[m]) return false;
        const char c = p[k + name.size()];
        return isSpace(c) || c == '/' || c == '>';
    }

    // A tag whose name starts at p[i]. A tag cut off by the end of the page does not count.
    void tag(bool end)
    {
        char nameBuf[16];
        std::size_t nameLen = 0;
        for (; i < n && !isSpace(p[i]) && p[i] != '/' && p[i] != '>'; ++i, ++nameLen)
            if (nameLen < sizeof nameBuf) nameBuf[nameLen] = lower(p[i]);
        const Tag t = nameLen <= sizeof nameBuf ? tagOf(std::string_view(nameBuf, nameLen)) : Tag::Other;
        const bool foreign = inForeign();
        const bool wanted = !end && (t == Tag::A || t == Tag::Img || (t == Tag::Image && !foreign));
        bool have = false;
        bool selfClosing = false;
        bool fontBreaks = false;
        const char* value = nullptr;
        std::size_t valueLen = 0;

        for (;;) {
            while (i < n && isSpace(p[i])) ++i;
            if (i >= n) return;
            if (p[i] == '>') {
                ++i;
                break;
            }
            if (p[i] == '/') {
                ++i;
                if (i < n && p[i] == '>') {
                    ++i;
                    selfClosing = true;
                    break;
                }
                continue;
            }
            // An attribute name; its first character may be "=".
            const std::size_t nameStart = i++;
            while (i < n && !isSpace(p[i]) && p[i] != '/' && p[i] != '>' && p[i] != '=') ++i;
            const std::size_t attrLen = i - nameStart;
            while (i < n && isSpace(p[i])) ++i;
            if (i >= n) return;
            const char* v = p + i;
            std::size_t vLen = 0;
            if (p[i] == '=') {
                ++i;
                while (i < n && isSpace(p[i])) ++i;
                if (i >= n) return;
                if (p[i] == '"' || p[i] == '\'') {
                    const char q = p[i++];
                    const void* close = std::memchr(p + i, q, n - i);
                    if (!close) return;
                    v = p + i;
                    vLen = std::size_t(static_cast<const char*>(close) - v);
                    i += vLen + 1;
                } else if (p[i] != '>') {
                    v = p + i;
                    while (i < n && !isSpace(p[i]) && p[i] != '>') ++i;
                    if (i >= n) return;
                    vLen = std::size_t(p + i - v);
                }
            }
            const auto is = [&](std::string_view name) {
                if (attrLen != name.size()) return false;
                for (std::size_t m = 0; m < attrLen; ++m)
                    if (lower(p[nameStart + m]) != name[m]) return false;
                return true;
            };
            // The first of two same-named attributes counts.
            if (wanted && !have
                && (t == Tag::A ? is("href") || (foreign && is("xlink:href")) : is("src"))) {
                have = true;
                value = v;
                valueLen = vLen;
            }
            if (t == Tag::Font && foreign && (is("color") || is("face") || is("size"))) fontBreaks = true;
        }

        const std::string_view name(nameBuf, std::min(nameLen, sizeof nameBuf));
        if (end)
            endTag(t, name);
        else
            startTag(t, name, selfClosing, fontBreaks, have ? value : nullptr, valueLen);
    }

    void startTag(Tag t, std::string_view name, bool selfClosing, bool fontBreaks, const char* value,
                  std::size_t valueLen)
    {
        if (inForeign()) {
            if (t != Tag::Breakout && t != Tag::Img && !(t == Tag::Font && fontBreaks)) {
                if (t == Tag::A && value) found(false, attributeValue(value, valueLen));
                if (!selfClosing) {
                    ++foreignDepth;
                    integration = integrationPoint(name);
                }
                return;
            }
            foreignDepth = 0;   // back to HTML
            integration = false;
        } else if (integration && (t == Tag::Svg || t == Tag::Math)) {
            if (!selfClosing) {
                ++foreignDepth;
                integration = false;
            }
            return;
        }
        if (inSelect) {
            // A list box holds options only: links and pictures written inside it are dropped.
            if (t == Tag::Select) {
                inSelect = false;
                return;
            }
            if (t == Tag::Script) {
                script();
                return;
            }
            if (t != Tag::EndsSelect && t != Tag::Textarea) return;
            inSelect = false;
        }
        switch (t) {
        case Tag::A:
            if (value) found(false, attributeValue(value, valueLen));
            break;
        case Tag::Img:
        case Tag::Image:
            if (value) found(true, attributeValue(value, valueLen));
            break;
        case Tag::Rcdata:
        case Tag::Textarea:
        case Tag::Rawtext:
            text(name);
            break;
        case Tag::Script:
            script();
            break;
        case Tag::Plaintext:
            i = n;
            break;
        case Tag::Svg:
        case Tag::Math:
            if (!selfClosing && foreignDepth == 0) foreignDepth = 1;
            break;
        case Tag::Select:
            inSelect = true;
            break;
        default:
            break;
        }
    }

    void endTag(Tag t, std::string_view name)
    {
        if (foreignDepth > 0 && (t == Tag::Svg || t == Tag::Math)) {
            // </svg> and </math> close what is open inside them.
            foreignDepth = 0;
            integration = false;
            return;
        }
        if (inForeign()) {
            // A stray end tag closes nothing.
            if (foreignDepth > 1) --foreignDepth;
            return;
        }
        if (integration && integrationPoint(name)) {
            integration = false;
            if (foreignDepth > 1) --foreignDepth;
            return;
        }
        if (t == Tag::Select) inSelect = false;
    }

    // Elements of svg and math whose content is HTML again.
    static bool integrationPoint(std::string_view name)
    {
        for (const char* n : {"foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext"})
            if (name == n) return true;
        return false;
    }

    bool inForeign() const { return foreignDepth > 0 && !integration; }

    // The text of a title, textarea, style and the like, up to its own end tag.
    void text(std::string_view name)
    {
        for (std::size_t j = i;;) {
            const void* lt = std::memchr(p + j, '<', n - j);
            if (!lt) {
                i = n;
                return;
            }
            j = std::size_t(static_cast<const char*>(lt) - p) + 1;
            if (j < n && p[j] == '/' && nameAt(j + 1, name)) {
                i = j + 1;
                tag(true);
                return;
            }
        }
    }

    // A script's text, with the escapes that "<!--" opens, up to its own end tag.
    void script()
    {
        enum { Data, Escaped, EscapedDash, EscapedDashDash, Double, DoubleDash, DoubleDashDash } s = Data;
        std::size_t j = i;
        while (j < n) {
            const char c = p[j];
            switch (s) {
            case Data: {
                const void* lt = std::memchr(p + j, '<', n - j);
                if (!lt) {
                    i = n;
                    return;
                }
                j = std::size_t(static_cast<const char*>(lt) - p) + 1;
                if (j < n && p[j] == '/' && nameAt(j + 1, "script")) {
                    i = j + 1;
                    tag(true);
                    return;
                }
                if (n - j >= 3 && p[j] == '!' && p[j + 1] == '-' && p[j + 2] == '-') {
                    j += 3;
                    s = EscapedDashDash;
                }
                break;
            }
            case Escaped:
            case EscapedDash:
            case EscapedDashDash:
                ++j;
                if (c == '-') {
                    s = s == Escaped ? EscapedDash : EscapedDashDash;
                } else if (c == '>' && s == EscapedDashDash) {
                    s = Data;
                } else if (c == '<') {
                    s = Escaped;
                    if (j < n && p[j] == '/' && nameAt(j + 1, "script")) {
                        i = j + 1;
                        tag(true);
                        return;
                    }
                    if (nameAt(j, "script")) {
                        j += 7;
                        s = Double;
                    }
                } else {
                    s = Escaped;
                }
                break;
            case Double:
            case DoubleDash:
            case DoubleDashDash:
                ++j;
                if (c == '-') {
                    s = s == Double ? DoubleDash : DoubleDashDash;
                } else if (c == '>' && s == DoubleDashDash) {
                    s = Data;
                } else if (c == '<') {
                    s = Double;
                    if (j < n && p[j] == '/' && nameAt(j + 1, "script")) {
                        j += 8;
                        s = Escaped;
                    }
                } else {
                    s = Double;
                }
                break;
            }
        }
        i = n;
    }

    const char* p;
    std::size_t n;
    std::size_t i = 0;
    const std::function<void(bool, std::string&&)>& found;
    const std::atomic<bool>* stop;
    int foreignDepth = 0;       // > 0 inside svg or math
    bool integration = false;   // inside an element of theirs that holds HTML
    bool inSelect = false;
};
}

bool ScanPageLinks(const char* data, std::size_t size, const std::function<void(bool, std::string&&)>& found,
                   const std::atomic<bool>* stop)
{
    return Scanner(data, size, found, stop).run();
}
