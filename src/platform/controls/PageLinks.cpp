#include "platform/controls/PageLinks.h"

#include "platform/controls/PageEncoding.h"
#include "platform/controls/PageEntities.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {
// What the scanner needs to know of an element.
enum class Tag : std::uint8_t {
    Other,
    A,
    Area,
    Img,
    Image,       // read as <img>
    Input,
    Source,
    Picture,
    Rcdata,      // title: text up to its end tag
    Textarea,    // the same, and it ends a <select>
    Rawtext,     // style, xmp, iframe, noembed, noframes
    Script,
    Plaintext,   // the rest of the page is text
    Svg,
    Math,
    Select,
    Keygen,      // ends a <select>
    Font,        // leaves svg or math only with a color, face or size attribute
    Table,
    Caption,
    Section,     // tbody, thead, tfoot
    Row,
    Cell,        // td, th
    Frameset,
    Br,
    Base,
    Template,    // its contents belong to the template, not to the page
};

// Start tags that leave svg or math for HTML.
constexpr std::uint8_t kBreakout = 1;
// Start tags after which a <frameset> no longer replaces the body.
constexpr std::uint8_t kEndsFrameset = 2;
// HTML elements that pages open around an svg or math and close from inside it.
constexpr std::uint8_t kContainer = 4;
// Start tags that leave no HTML element open (void elements, svg and math, table parts outside a
// table, the document's own).
constexpr std::uint8_t kNoContent = 8;
// Start tags that a page's head holds (or that leave it as it is): they do not start the body.
constexpr std::uint8_t kInHead = 16;

struct TagInfo
{
    Tag tag = Tag::Other;
    std::uint8_t flags = 0;
    std::uint8_t container = 0;   // with kContainer: its number, from 1
};

// How many kinds of container elements are counted.
constexpr std::size_t kContainers = 64;

// The elements the scanner tells apart, with what it needs to know of each.
const std::unordered_map<std::string_view, TagInfo>& tagsByName()
{
    static const std::unordered_map<std::string_view, TagInfo> kTags = [] {
        std::unordered_map<std::string_view, TagInfo> m;
        const auto add = [&m](std::string_view n, Tag t, std::uint8_t f) {
            TagInfo& e = m[n];
            if (t != Tag::Other) e.tag = t;
            e.flags |= f;
        };
        const std::pair<std::string_view, Tag> kinds[] = {
            {"a", Tag::A},           {"area", Tag::Area},         {"img", Tag::Img},         {"image", Tag::Image},
            {"input", Tag::Input},   {"source", Tag::Source},     {"picture", Tag::Picture}, {"title", Tag::Rcdata},
            {"textarea", Tag::Textarea}, {"style", Tag::Rawtext}, {"xmp", Tag::Rawtext},     {"iframe", Tag::Rawtext},
            {"noembed", Tag::Rawtext}, {"noframes", Tag::Rawtext}, {"script", Tag::Script}, {"plaintext", Tag::Plaintext},
            {"svg", Tag::Svg},       {"math", Tag::Math},         {"select", Tag::Select},   {"keygen", Tag::Keygen},
            {"font", Tag::Font},     {"table", Tag::Table},       {"caption", Tag::Caption}, {"tbody", Tag::Section},
            {"thead", Tag::Section}, {"tfoot", Tag::Section},     {"tr", Tag::Row},          {"td", Tag::Cell},
            {"th", Tag::Cell},       {"frameset", Tag::Frameset}, {"br", Tag::Br},         {"base", Tag::Base},
            {"template", Tag::Template},
        };
        for (const auto& [n, t] : kinds) add(n, t, 0);
        for (const char* b : {"b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em",
                              "embed", "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing",
                              "menu", "meta", "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strong",
                              "strike", "sub", "sup", "table", "tt", "u", "ul", "var"})
            add(b, Tag::Other, kBreakout);
        // <input> ends it too unless its type is hidden: decided where the type is known.
        for (const char* f : {"pre", "listing", "li", "dd", "dt", "button", "applet", "marquee", "object", "table",
                              "area", "br", "embed", "img", "image", "keygen", "wbr", "hr", "textarea", "xmp",
                              "iframe", "select", "body"})
            add(f, Tag::Other, kEndsFrameset);
        for (const char* v : {"area", "img", "image", "input", "source", "keygen", "svg", "math", "caption", "tbody",
                              "thead", "tfoot", "tr", "td", "th", "frameset", "br", "plaintext", "base", "basefont",
                              "bgsound", "col", "embed", "hr", "link", "meta", "param", "track", "wbr", "frame", "html",
                              "head", "body"})
            add(v, Tag::Other, kNoContent);
        for (const char* h : {"html", "head", "base", "basefont", "bgsound", "link", "meta", "noframes", "script", "style",
                              "template", "title"})
            add(h, Tag::Other, kInHead);
        std::uint8_t number = 0;
        for (const char* c : {"a", "b", "big", "blockquote", "center", "code", "dd", "div", "dl", "dt", "em", "h1", "h2",
                              "h3", "h4", "h5", "h6", "i", "li", "listing", "menu", "nobr", "ol", "pre", "ruby", "s",
                              "small", "span", "strong", "strike", "sub", "sup", "tt", "u", "ul", "var", "form",
                              "section", "article", "aside", "nav", "header", "footer", "main", "figure",
                              "figcaption", "details", "summary", "label", "button", "address", "fieldset"}) {
            add(c, Tag::Other, kContainer);
            m[c].container = ++number;
        }
        return m;
    }();
    return kTags;
}

constexpr std::uint64_t kHashStart = 1469598103934665603ull;

// FNV-1a, one byte at a time, as the scanner computes it while it reads a tag's name.
constexpr std::uint64_t hashStep(std::uint64_t h, char c)
{
    return (h ^ std::uint8_t(c)) * 1099511628211ull;
}

std::uint64_t nameHash(std::string_view lowerName)
{
    std::uint64_t h = kHashStart;
    for (char c : lowerName) h = hashStep(h, c);
    return h;
}

// What the scanner knows of an element, by its lower-case name and that name's hash.
TagInfo tagOf(std::string_view name, std::uint64_t hash)
{
    struct Slot
    {
        std::string_view name;
        std::uint64_t hash = 0;
        TagInfo info;
    };
    // An open-addressed table indexed by the hash the scanner has already computed: a look-up per
    // tag costs a probe or two.
    static constexpr std::size_t kSlots = 1024;
    static const std::vector<Slot> kTable = [] {
        std::vector<Slot> table(kSlots);
        for (const auto& [n, info] : tagsByName()) {
            const std::uint64_t h = nameHash(n);
            std::size_t k = h & (kSlots - 1);
            while (!table[k].name.empty()) k = (k + 1) & (kSlots - 1);
            table[k] = {n, h, info};
        }
        return table;
    }();
    for (std::size_t k = hash & (kSlots - 1);; k = (k + 1) & (kSlots - 1)) {
        const Slot& slot = kTable[k];
        if (slot.name.empty()) return TagInfo{};
        if (slot.hash == hash && slot.name.size() == name.size()) {
            std::size_t m = 0;   // names are short: a loop beats a call of memcmp
            while (m < name.size() && slot.name[m] == name[m]) ++m;
            if (m == name.size()) return slot.info;
        }
    }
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

bool equalsIgnoringCase(std::string_view a, std::string_view lowerB)
{
    if (a.size() != lowerB.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (lower(a[k]) != lowerB[k]) return false;
    return true;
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
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0xFFFD;
    if (v >= 0x80 && v <= 0x9F) return Windows1252Char(static_cast<unsigned char>(v));   // what old pages meant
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
    // The longest name of the table that the text begins with, found in one walk of its letters.
    PageEntityWalk walk;
    const PageEntity* best = nullptr;
    std::size_t bestLen = 0;
    for (std::size_t l = 0; m + l < len; ++l) {
        const char c = s[m + l];
        if (!(isAlnum(c) || c == ';') || !walk.next(c)) break;
        if (const PageEntity* e = walk.match()) {
            best = e;
            bestLen = l + 1;
        }
        if (c == ';') break;
    }
    // In an attribute a legacy name without ";" before "=" or a letter is text ("?a=1&copy=2").
    if (best && !(s[m + bestLen - 1] != ';' && m + bestLen < len && (s[m + bestLen] == '=' || isAlnum(s[m + bestLen])))) {
        out += best->text;
        return m + bestLen;
    }
    out += '&';
    return k + 1;
}

// An attribute value as the page means it, in out (its room is used again from value to value).
void attributeValue(const char* s, std::size_t len, std::string& out)
{
    out.clear();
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
            // A run of plain characters goes in at once.
            std::size_t end = k + 1;
            while (end < len && s[end] != '&' && s[end] != '\0' && s[end] != '\r') ++end;
            out.append(s + k, end - k);
            k = end;
        }
    }
}

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Whether a srcset descriptor is one a browser accepts: a width ("100w"), a density ("1.5x") or a
// height ("50h", only beside a width), each at most once.
bool validDescriptors(const std::vector<std::string_view>& descriptors)
{
    bool width = false, density = false, height = false;
    const auto integer = [](std::string_view v) {
        if (v.empty()) return false;
        for (char c : v)
            if (c < '0' || c > '9') return false;
        return v.find_first_not_of('0') != std::string_view::npos;   // above zero
    };
    const auto number = [](std::string_view v) {
        // A valid floating-point number, not negative.
        std::size_t k = 0;
        const auto digits = [&] {
            const std::size_t from = k;
            while (k < v.size() && v[k] >= '0' && v[k] <= '9') ++k;
            return k > from;
        };
        if (k < v.size() && v[k] == '-') return false;
        const bool whole = digits();
        if (k < v.size() && v[k] == '.') {
            ++k;
            if (!digits()) return false;
        } else if (!whole) {
            return false;
        }
        if (k < v.size() && (v[k] == 'e' || v[k] == 'E')) {
            ++k;
            if (k < v.size() && (v[k] == '+' || v[k] == '-')) ++k;
            if (!digits()) return false;
        }
        return k == v.size();
    };
    for (std::string_view d : descriptors) {
        const char last = d.back();
        const std::string_view v = d.substr(0, d.size() - 1);
        if (last == 'w' && !width && !density && integer(v))
            width = true;
        else if (last == 'x' && !width && !density && !height && number(v))
            density = true;
        else if (last == 'h' && !height && !density && integer(v))
            height = true;
        else
            return false;
    }
    return !height || width;
}

// The image candidates of a srcset value, in order: what a browser may fetch for it.
template<typename F>
void srcsetCandidates(std::string_view v, F&& candidate)
{
    std::size_t k = 0;
    std::vector<std::string_view> descriptors;
    while (k < v.size()) {
        while (k < v.size() && (isAsciiSpace(v[k]) || v[k] == ',')) ++k;
        if (k >= v.size()) return;
        const std::size_t start = k;
        while (k < v.size() && !isAsciiSpace(v[k])) ++k;
        std::string_view url = v.substr(start, k - start);
        descriptors.clear();
        if (url.back() == ',') {
            while (!url.empty() && url.back() == ',') url.remove_suffix(1);
        } else {
            // Descriptors up to the next comma outside parentheses.
            std::string_view current;
            std::size_t from = k;
            bool inParens = false;
            const auto flush = [&](std::size_t to) {
                if (to > from) descriptors.push_back(v.substr(from, to - from));
            };
            while (k < v.size() && isAsciiSpace(v[k])) ++k;
            from = k;
            for (; k < v.size(); ++k) {
                const char c = v[k];
                if (inParens) {
                    if (c == ')') inParens = false;
                } else if (isAsciiSpace(c)) {
                    flush(k);
                    from = k + 1;
                } else if (c == ',') {
                    flush(k);
                    ++k;
                    break;
                } else if (c == '(') {
                    inParens = true;
                }
            }
            if (k >= v.size() && from < v.size() && !(v.back() == ',')) flush(v.size());
        }
        if (!url.empty() && validDescriptors(descriptors)) candidate(url);
    }
}

class Scanner
{
public:
    Scanner(const char* data, std::size_t size, PageLinkSink onFound, void* foundContext,
            const std::atomic<bool>* stopFlag, std::optional<std::string>* baseHref)
        : p(data), n(size), found(onFound), context(foundContext), stop(stopFlag), base(baseHref)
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
            const std::size_t textEnd = lt ? std::size_t(static_cast<const char*>(lt) - p) : n;
            if (framesetOk) text(i, textEnd, i);
            if (!lt) break;
            markup = textEnd;
            i = textEnd + 1;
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
            } else if (framesetOk && partOfPage()) {
                framesetOver(markup);   // a "<" that is text
            }
        }
        if (stop && *stop) return false;
        if (!replaced) framesetOver(n);
        return true;
    }

private:
    enum class Ns : std::uint8_t { Svg, Math };
    enum class Kind : std::uint8_t {
        Plain,
        TextPoint,   // mi, mo, mn, ms, mtext: their start tags and text are HTML
        HtmlPoint,   // foreignObject, desc, title of svg; annotation-xml holding HTML
    };
    struct Frame
    {
        std::uint64_t name;   // hash of the lower-case name
        Ns ns;
        Kind kind;
        bool annotation;   // math's annotation-xml: an <svg> in it is svg again
        // HTML elements open inside this one (an integration point): while there are, the
        // element being filled is HTML. Implied ends are not followed, so this may run high.
        std::uint32_t htmlInside = 0;
    };
    // Names kept for this many svg and math elements open inside each other; deeper ones are only
    // counted and closed by whatever end tag comes.
    static constexpr std::size_t kNamedDepth = 512;

    // Bits of an open table's state.
    static constexpr std::uint8_t kInCaption = 1, kInSection = 2, kInRow = 4, kInCell = 8;

    // What a <template> shuts out of its contents and finds again at its end. Its contents are a
    // fragment of their own: no table, list box or element open around the template reaches into
    // them, and what they open ends with the template.
    struct Outside
    {
        std::size_t frames;          // svg and math elements open around the template
        std::uint32_t htmlInside;    // HTML elements open in the innermost of them, the template not counted
        std::size_t tableFloor;      // tableFloor as it was around the template
        std::size_t pictures;
        bool inSelect, selectInTable;
        std::size_t open[kContainers + 1];
    };

    struct Attribute
    {
        const char* value = nullptr;
        std::size_t length = 0;
        bool present = false;

        void take(const char* v, std::size_t l)
        {
            if (present) return;   // the first of two same-named attributes counts
            present = true;
            value = v;
            length = l;
        }
        // The value as the page means it: the bytes as they stand when nothing in them needs
        // decoding, else decoded into scratch.
        std::string_view decoded(std::string& scratch) const
        {
            if (std::memchr(value, '&', length) || std::memchr(value, '\0', length) || std::memchr(value, '\r', length)) {
                attributeValue(value, length, scratch);
                return scratch;
            }
            return std::string_view(value, length);
        }
    };
    struct Attributes
    {
        Attribute href, xlinkHref, src, srcset, type, encoding;
        int linkFirst = 0;   // 1: href came before xlink:href, 2: the other way round
        bool fontBreaks = false;
        bool selfClosing = false;
    };

    // Text between tags: while a frameset may still replace the body, anything but blanks ends that
    // (not in a template's contents, which are no part of the body).
    void text(std::size_t from, std::size_t to, std::size_t at)
    {
        if (!partOfPage()) return;
        for (std::size_t k = from; k < to; ++k)
            if (!isSpace(p[k]) && p[k] != '\0') {
                framesetOver(at);
                return;
            }
    }

    void skipPast(char c)
    {
        const void* at = std::memchr(p + i, c, n - i);
        i = at ? std::size_t(static_cast<const char*>(at) - p) + 1 : n;
    }

    bool startsWith(const char* t) const
    {
        const std::size_t l = std::strlen(t);
        return n - i >= l && std::memcmp(p + i, t, l) == 0;
    }

    // "<!": a comment, a DOCTYPE, CDATA inside svg or math, or a bogus comment up to ">".
    void declaration()
    {
        if (startsWith("--")) {
            i += 2;
            comment();
        } else if (!frames.empty() && (deeper > 0 || frames.back().htmlInside == 0) && startsWith("[CDATA[")) {
            i += 7;
            for (std::size_t j = i;;) {
                const void* b = std::memchr(p + j, ']', n - j);
                if (!b) {
                    if (framesetOk && j < n && partOfPage()) framesetOver(markup);
                    i = n;
                    return;
                }
                j = std::size_t(static_cast<const char*>(b) - p);
                if (n - j >= 3 && p[j + 1] == ']' && p[j + 2] == '>') {
                    if (framesetOk) text(i, j, markup);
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

    // A tag whose name starts at p[i]. A tag cut off by the end of the page is dropped, and so is
    // everything after it: the page ends inside that tag.
    void tag(bool end)
    {
        char nameBuf[16];
        std::size_t nameLen = 0;
        std::uint64_t hash = kHashStart;
        for (; i < n && !isSpace(p[i]) && p[i] != '/' && p[i] != '>'; ++i, ++nameLen) {
            const char c = p[i] == '\0' ? '\x7f' : lower(p[i]);
            hash = hashStep(hash, c);
            if (nameLen < sizeof nameBuf) nameBuf[nameLen] = c;
        }
        const std::string_view name(nameBuf, std::min(nameLen, sizeof nameBuf));
        const TagInfo info = nameLen <= sizeof nameBuf ? tagOf(name, hash) : TagInfo{};
        Attributes a;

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
                    a.selfClosing = true;
                    break;
                }
                continue;
            }
            // An attribute name; its first character may be "=".
            const std::size_t nameStart = i++;
            while (i < n && !isSpace(p[i]) && p[i] != '/' && p[i] != '>' && p[i] != '=') ++i;
            const std::string_view attr(p + nameStart, i - nameStart);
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
                    if (!close) {
                        i = n;
                        return;
                    }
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
            if (end) continue;
            switch (attr.size()) {
            case 3:
                if (equalsIgnoringCase(attr, "src")) a.src.take(v, vLen);
                break;
            case 4:
                if (equalsIgnoringCase(attr, "href")) {
                    if (!a.linkFirst) a.linkFirst = 1;
                    a.href.take(v, vLen);
                } else if (equalsIgnoringCase(attr, "type")) {
                    a.type.take(v, vLen);
                } else if (equalsIgnoringCase(attr, "size") || equalsIgnoringCase(attr, "face")) {
                    a.fontBreaks = true;
                }
                break;
            case 5:
                if (equalsIgnoringCase(attr, "color")) a.fontBreaks = true;
                break;
            case 6:
                if (equalsIgnoringCase(attr, "srcset")) a.srcset.take(v, vLen);
                break;
            case 8:
                if (equalsIgnoringCase(attr, "encoding")) a.encoding.take(v, vLen);
                break;
            case 10:
                if (equalsIgnoringCase(attr, "xlink:href")) {
                    if (!a.linkFirst) a.linkFirst = 2;
                    a.xlinkHref.take(v, vLen);
                }
                break;
            default:
                break;
            }
        }

        if (end)
            endTag(info, name, hash);
        else
            startTag(info, name, hash, a);
    }

    // What an attribute's value is listed as.
    enum class What : std::uint8_t { Link, Image, ImageSet };

    // Lists an attribute's value. While a frameset could still replace the body nothing is listed:
    // when that chance ends, the page up to there is read again to list what it holds.
    void list(What what, const Attribute& a)
    {
        if (!a.present || framesetOk || !partOfPage()) return;
        const std::string_view v = a.decoded(scratch);
        if (what == What::ImageSet)
            srcsetCandidates(v, [&](std::string_view url) { found(context, true, url); });
        else
            found(context, what == What::Image, v);
    }

    // The body starts (or would, were it not there yet): after a template in the head, a frameset
    // no longer replaces it.
    void startsBody()
    {
        bodyStarted = true;
        if (templateInHead) framesetOver(markup);
    }

    // Whether the element being read belongs to the page: not to a template's contents, which
    // a browser never shows (nor takes a base from).
    bool partOfPage() const { return templates.empty(); }

    // Whether a table is open that the element being read stands in (one open outside the
    // template it stands in does not count).
    bool inTable() const { return tables.size() > tableFloor; }

    // The svg and math elements open outside the template being read: what its contents can close.
    std::size_t frameFloor() const { return templates.empty() ? 0 : templates.back().frames; }

    // An HTML <template> starts (its start tag is counted in the element around it).
    void openTemplate()
    {
        if (templates.size() >= kNamedDepth) {
            // Deeper still: counted only. Nothing in them is listed anyway, and the outer ones
            // still find what they shut out.
            ++deeperTemplates;
            return;
        }
        Outside o{frames.size(), frames.empty() ? 0 : frames.back().htmlInside - 1, tableFloor, pictures, inSelect,
                  selectInTable, {}};
        std::memcpy(o.open, open, sizeof open);
        templates.push_back(o);
        tableFloor = tables.size();
        pictures = 0;
        inSelect = selectInTable = false;
        std::memset(open, 0, sizeof open);
    }

    // An HTML </template>: the innermost template ends with everything still open in it.
    void closeTemplate()
    {
        if (deeperTemplates > 0) {
            --deeperTemplates;
            return;
        }
        if (templates.empty()) return;   // none is open: the end tag is dropped
        const Outside& o = templates.back();
        if (frames.size() >= o.frames) {
            frames.resize(o.frames);
            deeper = 0;
            if (!frames.empty()) frames.back().htmlInside = o.htmlInside;
        }
        tables.resize(tableFloor);   // the tables opened in it (none below: they stay out of its reach)
        tableFloor = o.tableFloor;
        pictures = o.pictures;
        inSelect = o.inSelect;
        selectInTable = o.selectInTable;
        std::memcpy(open, o.open, sizeof open);
        templates.pop_back();
    }

    // A frameset can no longer replace the body: what the page holds before `upTo` (the start of the
    // text or markup that ended the chance) is listed now, by a second reader over just that part.
    // It reads the same tags the same way, and no part of the page is read more than twice.
    void framesetOver(std::size_t upTo)
    {
        if (!framesetOk) return;
        framesetOk = false;
        if (upTo == 0) return;
        Scanner before(p, upTo, found, context, stop, base);
        before.framesetOk = false;
        before.run();
    }

    // The innermost svg or math element: whether the tag goes by the rules of foreign content.
    bool foreignStart(std::string_view name) const
    {
        if (frames.empty()) return false;
        if (deeper > 0) return true;
        const Frame& f = frames.back();
        if (f.kind == Kind::HtmlPoint || f.htmlInside > 0) return false;
        if (f.kind == Kind::TextPoint) return name == "mglyph" || name == "malignmark";
        return !(f.annotation && name == "svg");
    }

    // Back to the nearest element whose content is HTML, or out of svg and math altogether.
    void breakOut()
    {
        deeper = 0;
        while (!frames.empty() && frames.back().kind == Kind::Plain) frames.pop_back();
    }

    void push(Ns ns, Kind kind, std::uint64_t name, bool annotation)
    {
        if (frames.size() < kNamedDepth && deeper == 0)
            frames.push_back({name, ns, kind, annotation, 0});
        else
            ++deeper;
    }

    void startTag(const TagInfo& info, std::string_view name, std::uint64_t hash, const Attributes& a)
    {
        if (foreignStart(name)) {
            if (!(info.flags & kBreakout) && !(info.tag == Tag::Font && a.fontBreaks)) {
                foreignElement(info, name, hash, a);
                return;
            }
            breakOut();
        }
        htmlStart(info, name, hash, a);
    }

    // An element of svg or math, named in the namespace of the one it stands in.
    void foreignElement(const TagInfo& info, std::string_view name, std::uint64_t hash, const Attributes& a)
    {
        // An <a> of svg links as HTML's does; one of MathML is no link.
        if (info.tag == Tag::A && frames.back().ns == Ns::Svg) {
            const Attribute& link = a.linkFirst == 2 ? a.xlinkHref : a.href;
            list(What::Link, link);
        }
        if (a.selfClosing) return;
        const Ns ns = frames.back().ns;
        Kind kind = Kind::Plain;
        bool annotation = false;
        if (ns == Ns::Svg) {
            if (name == "foreignobject" || name == "desc" || name == "title") kind = Kind::HtmlPoint;
        } else if (name == "mi" || name == "mo" || name == "mn" || name == "ms" || name == "mtext") {
            kind = Kind::TextPoint;
        } else if (name == "annotation-xml") {
            annotation = true;
            const std::string e = a.encoding.present ? std::string(a.encoding.decoded(scratch)) : std::string();
            if (equalsIgnoringCase(e, "text/html") || equalsIgnoringCase(e, "application/xhtml+xml"))
                kind = Kind::HtmlPoint;
        }
        push(ns, kind, hash, annotation);
    }

    bool inTableScope(Tag t) const
    {
        if (!inTable()) return false;
        const std::uint8_t s = tables.back();
        switch (t) {
        case Tag::Table: return true;
        case Tag::Caption: return s & kInCaption;
        case Tag::Section: return s & kInSection;
        case Tag::Row: return s & kInRow;
        case Tag::Cell: return s & kInCell;
        default: return false;
        }
    }

    static bool tablePart(Tag t)
    {
        return t == Tag::Table || t == Tag::Caption || t == Tag::Section || t == Tag::Row || t == Tag::Cell;
    }

    void htmlStart(const TagInfo& info, std::string_view name, std::uint64_t hash, const Attributes& a)
    {
        const Tag t = info.tag;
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
            // These end the list box and then count; in a table, so does the next cell, row or table. A
            // template opens inside it, and its contents are read as anywhere else.
            if (t == Tag::Template) {
                // openTemplate() below keeps the list box for the template's end.
            } else if (t == Tag::Input || t == Tag::Keygen || t == Tag::Textarea || (selectInTable && tablePart(t))) {
                inSelect = false;
            } else {
                return;
            }
        }
        if (!frames.empty() && deeper == 0 && holdsContent(info)) ++frames.back().htmlInside;
        // A new <a> closes the one still open, so at most one is open.
        if (info.container) open[info.container] = t == Tag::A ? 1 : open[info.container] + 1;
        if (framesetOk && partOfPage()) {
            if (!(info.flags & kInHead) && t != Tag::Frameset) startsBody();
            const bool hiddenInput = t == Tag::Input && a.type.present && equalsIgnoringCase(a.type.decoded(scratch), "hidden");
            if ((info.flags & kEndsFrameset) || (t == Tag::Input && !hiddenInput)) framesetOver(markup);
        }
        switch (t) {
        case Tag::A:
        case Tag::Area:
            list(What::Link, a.href);
            break;
        case Tag::Img:
        case Tag::Image:
            list(What::Image, a.src);
            list(What::ImageSet, a.srcset);
            break;
        case Tag::Input:
            if (a.type.present && equalsIgnoringCase(a.type.decoded(scratch), "image")) list(What::Image, a.src);
            break;
        case Tag::Source:
            if (pictures > 0) list(What::ImageSet, a.srcset);
            break;
        case Tag::Picture:
            ++pictures;
            break;
        case Tag::Base:
            // The first one with an href sets the page's base, wherever it stands (before the
            // links or after them); one in a template's contents is no part of the page.
            if (base && !*base && a.href.present && partOfPage()) *base = std::string(a.href.decoded(scratch));
            break;
        case Tag::Template:
            // A template ends the chance of a frameset in the body; in the head it does not stop one
            // that comes straight after the head, but the body that starts later leaves it no chance.
            if (framesetOk && partOfPage()) {
                if (bodyStarted)
                    framesetOver(markup);
                else
                    templateInHead = true;
            }
            openTemplate();
            break;
        case Tag::Rcdata:
        case Tag::Textarea:
        case Tag::Rawtext:
            rawText(name);
            break;
        case Tag::Script:
            script();
            break;
        case Tag::Plaintext:
            i = n;
            break;
        case Tag::Svg:
            if (!a.selfClosing) push(Ns::Svg, Kind::Plain, hash, false);
            break;
        case Tag::Math:
            if (!a.selfClosing) push(Ns::Math, Kind::Plain, hash, false);
            break;
        case Tag::Select:
            inSelect = true;
            selectInTable = inTable();
            break;
        case Tag::Table:
            // A table in a cell or caption nests; anywhere else in a table it ends that table first.
            if (!inTable() || (tables.back() & (kInCell | kInCaption)))
                tables.push_back(0);
            else
                tables.back() = 0;
            break;
        case Tag::Caption:
            if (inTable()) tables.back() = kInCaption;
            break;
        case Tag::Section:
            if (inTable()) tables.back() = kInSection;
            break;
        case Tag::Row:
            if (inTable()) tables.back() = kInSection | kInRow;
            break;
        case Tag::Cell:
            if (inTable()) tables.back() = kInSection | kInRow | kInCell;
            break;
        case Tag::Frameset:
            if (framesetOk && partOfPage()) {
                // The frameset takes the body's place: nothing of the body, and nothing after, is shown.
                replaced = true;
                framesetOk = false;
                i = n;
            }
            break;
        default:
            break;
        }
    }

    // Whether an HTML start tag leaves an element open (not void, not svg or math, not a table
    // part that only means something inside a table).
    static bool holdsContent(const TagInfo& info) { return !(info.flags & kNoContent); }

    void endTag(const TagInfo& info, std::string_view name, std::uint64_t hash)
    {
        const Tag t = info.tag;
        if (!frames.empty() && deeper == 0 && frames.back().htmlInside > 0) {
            // The element being filled is HTML: HTML's rules, and one of those elements closes.
            --frames.back().htmlInside;
            htmlEnd(info, name);
            return;
        }
        if (!frames.empty()) {
            if (name == "p" || name == "br") {
                // These two leave svg and math at once.
                if (foreignCurrent()) breakOut();
            } else if (deeper > 0) {
                --deeper;
                return;
            } else {
                // The innermost open element of that name closes with all inside it; the search ends
                // at the first HTML element open around them.
                for (std::size_t k = frames.size(); k > 0; --k) {
                    if (frames[k - 1].name == hash) {
                        frames.resize(k - 1);
                        return;
                    }
                    if (frames[k - 1].htmlInside > 0) break;
                }
                if (foreignCurrent()) {
                    // It names an HTML element outside: when that is open, closing it closes the svg or
                    // math inside it too. Pages close the element they put the svg or math in. The end
                    // of a template closes all that its contents opened.
                    const bool closes = (info.container && open[info.container] > 0) || (tablePart(t) && inTableScope(t))
                        || (t == Tag::Template && !partOfPage());
                    if (!closes) return;
                    if (frames.size() > frameFloor()) frames.resize(frameFloor());
                }
            }
        }
        htmlEnd(info, name);
    }

    // Whether the element being filled is one of svg or math (not HTML inside an integration point).
    bool foreignCurrent() const { return !frames.empty() && (deeper > 0 || frames.back().kind == Kind::Plain); }

    void htmlEnd(const TagInfo& info, std::string_view name)
    {
        const Tag t = info.tag;
        if (inSelect) {
            if (t == Tag::Select) {
                inSelect = false;
                return;
            }
            // In a table, the end of an open cell, row or table ends the list box first; the end of a
            // template ends the one opened in it.
            if (t == Tag::Template && !partOfPage()) {
                // closeTemplate() below
            } else if (selectInTable && tablePart(t) && inTableScope(t)) {
                inSelect = false;
            } else {
                return;
            }
        }
        if (framesetOk && partOfPage()) {
            if (name == "br") framesetOver(markup);   // "</br>" is read as "<br>"
            if (name == "body" || name == "html") startsBody();
        }
        if (info.container && open[info.container] > 0) --open[info.container];
        switch (t) {
        case Tag::Table:
            if (inTable()) tables.pop_back();
            break;
        case Tag::Caption:
            if (inTableScope(t)) tables.back() = 0;
            break;
        case Tag::Section:
            if (inTableScope(t)) tables.back() = 0;
            break;
        case Tag::Row:
            if (inTableScope(t)) tables.back() = kInSection;
            break;
        case Tag::Cell:
            if (inTableScope(t)) tables.back() = kInSection | kInRow;
            break;
        case Tag::Picture:
            if (pictures > 0) --pictures;
            break;
        case Tag::Template:
            closeTemplate();
            break;
        default:
            break;
        }
    }

    // The text of a title, textarea, style and the like, up to its own end tag.
    void rawText(std::string_view name)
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
    PageLinkSink found;
    void* context;
    const std::atomic<bool>* stop;
    std::string scratch;              // a value that had to be decoded
    std::vector<Frame> frames;        // open svg and math elements, outermost first
    std::size_t deeper = 0;           // open ones past kNamedDepth
    std::vector<std::uint8_t> tables; // state of each open table, outermost first
    std::size_t pictures = 0;         // open <picture> elements
    std::vector<Outside> templates;   // open <template> elements, outermost first (the first kNamedDepth)
    std::size_t deeperTemplates = 0;  // open ones past kNamedDepth
    std::size_t tableFloor = 0;       // tables open outside the innermost template
    std::optional<std::string>* base; // the href of the first <base> that has one
    // Open HTML elements of each container kind, as their start and end tags went: an end tag
    // inside svg or math closes it when an element of its name is open around it.
    std::size_t open[kContainers + 1] = {};
    bool inSelect = false;
    bool selectInTable = false;
    bool framesetOk = true;           // a <frameset> would still replace the body
    bool replaced = false;            // it did
    bool bodyStarted = false;         // an element or end tag that starts the body was read (while framesetOk)
    bool templateInHead = false;      // a template came before the body (while framesetOk)
    std::size_t markup = 0;           // where the markup being read begins
};
}

bool ScanPageLinks(const char* data, std::size_t size, PageLinkSink sink, void* context, const std::atomic<bool>* stop,
                   std::optional<std::string>* baseHref)
{
    if (baseHref) baseHref->reset();
    return Scanner(data, size, sink, context, stop, baseHref).run();
}

bool ScanPageLinks(const char* data, std::size_t size, const std::function<void(bool, std::string&&)>& found,
                   const std::atomic<bool>* stop)
{
    const PageLinkSink sink = [](void* context, bool image, std::string_view value) {
        (*static_cast<const std::function<void(bool, std::string&&)>*>(context))(image, std::string(value));
    };
    return ScanPageLinks(data, size, sink, const_cast<std::function<void(bool, std::string&&)>*>(&found), stop);
}
