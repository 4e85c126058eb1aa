/*
 * Parses web addresses into their parts, writes them back in normal form and resolves links
 * against a page's address. Text becomes code points, basicParse() runs them through a state
 * machine that fills a Url, with parseHost() handling the host, and href() joins the parts again
 * as ASCII. Resolver has a second, shorter route: a character table and a few checks show that the
 * parser would leave a link's text as it is, and then strings are simply joined. Both routes must
 * give the same text, so a change to the parser's escaping or path rules needs a matching change
 * in kKept and the checks beside it.
 */
#include "platform/controls/WebUrl.h"

#include <QUrl>
#include <algorithm>
#include <array>
#include <cstdint>

namespace WebUrl {
namespace {

// Larger than 0x10FFFF, so it equals no code point and fails every ASCII test. The at() helpers
// return it beyond the input, which lets the parsers look ahead without a length check.
constexpr char32_t kEnd = 0xFFFFFFFF;   // past the last code point

bool asciiAlpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool asciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool asciiHex(char32_t c) { return asciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char32_t asciiLower(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
// Call it only with a character that asciiHex() accepts; others give a meaningless number.
int hexValue(char32_t c) { return asciiDigit(c) ? int(c - '0') : int(asciiLower(c) - 'a' + 10); }

// -1 is also how Url::port says "no port". A parsed port is 0 or more, so for a scheme without a
// default the comparison in the parser fails and the port is kept.
int defaultPort(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return -1;
}

// For these schemes a backslash counts as a slash, the host is treated as a domain name or IPv4
// address, and, "file" apart, an empty host is refused.
bool isSpecial(std::string_view scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp"
        || scheme == "file";
}

// The percent-encode sets, each a superset of the one before it.
enum class Set { C0, Fragment, Query, SpecialQuery, Path, Userinfo };

bool inSet(char32_t c, Set set)
{
    // Controls and everything outside ASCII are escaped whatever the set. Written-out components
    // are therefore pure ASCII, and a character that passes this line fits in one char.
    if (c < 0x20 || c > 0x7E) return true;
    switch (set) {
    case Set::C0: return false;
    case Set::Fragment: return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case Set::Query: return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
    // The apostrophe is the sole difference: the query "a'b" becomes "a%27b" under http but stays
    // as it is under an unknown scheme.
    case Set::SpecialQuery: return inSet(c, Set::Query) || c == '\'';
    case Set::Path: return inSet(c, Set::Query) || c == '?' || c == '`' || c == '{' || c == '}';
    case Set::Userinfo:
        // The range from "[" to "^" covers four characters: both square brackets, the backslash
        // and the caret.
        return inSet(c, Set::Path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@'
            || (c >= '[' && c <= '^') || c == '|';
    }
    return false;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
        out += char(c);
    else
        out += QStringView(QChar::fromUcs4(c)).toUtf8().toStdString();
}

// "%" belongs to none of the sets, so escapes already in the text stay as they are and are not
// escaped twice: "%20" remains "%20". A character outside ASCII gives one escape for each UTF-8
// byte, as U+00E9 gives "%C3%A9".
void appendEncoded(std::string& out, char32_t c, Set set)
{
    if (!inSet(c, set)) {
        out += char(c);
        return;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string bytes;
    appendUtf8(bytes, c);
    for (unsigned char b : bytes) {
        out += '%';
        out += hex[b >> 4];
        out += hex[b & 15];
    }
}

std::string encoded(std::u32string_view s, Set set)
{
    std::string out;
    for (char32_t c : s) appendEncoded(out, c, set);
    return out;
}

// UTF-8 to code points; a byte that starts no valid sequence becomes U+FFFD.
std::u32string decodeUtf8(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        int len = 0;
        char32_t c = 0;
        char32_t min = 0;
        if (b < 0x80) {
            out += b;
            ++i;
            continue;
        }
        // The lead byte gives the sequence length and the top bits. 0xC0 and 0xC1 could only start
        // overlong forms, and bytes above 0xF4 only values beyond Unicode, so they leave len at 0
        // and fail below. min is the smallest code point that needs this length.
        if (b >= 0xC2 && b <= 0xDF) { len = 2; c = b & 0x1F; min = 0x80; }
        else if (b >= 0xE0 && b <= 0xEF) { len = 3; c = b & 0x0F; min = 0x800; }
        else if (b >= 0xF0 && b <= 0xF4) { len = 4; c = b & 0x07; min = 0x10000; }
        bool ok = len > 0 && i + size_t(len) <= s.size();
        for (int k = 1; ok && k < len; ++k) {
            const auto n = static_cast<unsigned char>(s[i + size_t(k)]);
            ok = (n & 0xC0) == 0x80;
            c = (c << 6) | (n & 0x3F);
        }
        // The bit pattern alone is not enough: E0 80 80 is well formed but gives 0, below its min
        // of 0x800, and ED A0 80 gives the surrogate 0xD800. Both are refused.
        if (ok && c >= min && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
            out += c;
            i += size_t(len);
        } else {
            out += char32_t(0xFFFD);
            // Only the lead byte is skipped, so the bytes behind it are looked at afresh: E2 82 41
            // gives U+FFFD, U+FFFD and then "A", and no valid character is swallowed.
            ++i;
        }
    }
    return out;
}

// The result is bytes, not characters, because one character may be spread over several escapes:
// "%C3%A9" must be joined before decodeUtf8() can read it. An incomplete or non-hexadecimal escape
// stays as text, so "%41%zz" gives "A%zz".
std::string percentDecode(std::u32string_view s)
{
    std::string bytes;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && asciiHex(s[i + 1]) && asciiHex(s[i + 2])) {
            bytes += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            appendUtf8(bytes, s[i]);
        }
    }
    return bytes;
}

// "%" is not in this list, so the opaque host of an unknown scheme may keep its escapes.
// forbiddenDomain() adds it, since a domain has been percent-decoded by then and a "%" left over
// is a real character.
bool forbiddenHost(char32_t c)
{
    switch (c) {
    case 0: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<': case '>': case '?':
    case '@': case '[': case '\\': case ']': case '^': case '|':
        return true;
    default:
        return false;
    }
}

bool forbiddenDomain(char32_t c) { return forbiddenHost(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// An IPv4 number: decimal, "0x" hexadecimal or "0" octal. Nothing when it is not one.
std::optional<uint64_t> ipv4Number(std::u32string_view s)
{
    if (s.empty()) return std::nullopt;
    int radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        radix = 16;
        // "0x" with nothing behind it is accepted and counts as 0, because the loop below then has
        // no digits to refuse. A lone "0" is too short for either prefix and is read as decimal.
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        radix = 8;
        s.remove_prefix(1);
    }
    uint64_t n = 0;
    for (char32_t c : s) {
        // 99 lies above every radix, so a character that is no digit is refused by the same test
        // as a digit too large for the radix, such as the 9 in "09".
        const int d = asciiHex(c) ? hexValue(c) : 99;
        if (d >= radix) return std::nullopt;
        // The cap also keeps the arithmetic in range: 2^40 times 16 plus 15 fits easily in 64
        // bits, however many digits follow.
        n = std::min<uint64_t>(n * uint64_t(radix) + uint64_t(d), uint64_t(1) << 40);   // far above any valid part
    }
    return n;
}

// Returns at least one part, empty ones included: "a." gives "a" and "", and an empty string gives
// one empty part. The parts are views, so the text behind s must outlive them.
std::vector<std::u32string_view> splitDots(std::u32string_view s)
{
    std::vector<std::u32string_view> parts;
    for (;;) {
        const size_t dot = s.find(U'.');
        parts.push_back(s.substr(0, dot));
        if (dot == std::u32string_view::npos) return parts;
        s.remove_prefix(dot + 1);
    }
}

// Decides whether parseHost() treats a host as an IPv4 address. From then on a bad address is an
// error and does not fall back to being a name. One trailing dot is ignored, as in "127.0.0.1.".
bool endsInNumber(std::u32string_view host)
{
    std::vector<std::u32string_view> parts = splitDots(host);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    const std::u32string_view last = parts.back();
    // A last label such as "09" is not a valid octal number, yet it must count as numeric here so
    // that parseIpv4() refuses the host.
    if (!last.empty() && std::all_of(last.begin(), last.end(), asciiDigit)) return true;
    return ipv4Number(last).has_value();
}

std::optional<std::string> parseIpv4(std::u32string_view host)
{
    std::vector<std::u32string_view> parts = splitDots(host);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return std::nullopt;
    std::vector<uint64_t> numbers;
    for (std::u32string_view p : parts) {
        const std::optional<uint64_t> n = ipv4Number(p);
        if (!n) return std::nullopt;
        numbers.push_back(*n);
    }
    for (size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return std::nullopt;
    // The last number fills all bytes the others leave free. In "127.1" there are two numbers, so
    // the last may go up to 2^24 - 1; a single number may use all 32 bits.
    if (numbers.back() >= (uint64_t(1) << (8 * (5 - numbers.size())))) return std::nullopt;
    uint64_t address = numbers.back();
    for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift != 24) out += '.';
        out += std::to_string((address >> shift) & 0xFF);
    }
    return out;
}

// Takes the text between the brackets and returns it with brackets, in lower case and with zeros
// shortened. piece is the next of the eight 16-bit groups to fill; compress is the index just
// after the group that "::" claims, or -1 while none was seen.
std::optional<std::string> parseIpv6(std::u32string_view in)
{
    std::array<uint16_t, 8> a{};
    int piece = 0;
    int compress = -1;
    size_t p = 0;
    const auto at = [&](size_t i) { return i < in.size() ? in[i] : kEnd; };
    if (at(p) == ':') {
        // A single leading colon is refused; only "::" may open the address.
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        // The gap claims one group at once, so "::" stands for at least one zero group. In "::1"
        // the 1 is first stored at index 1 and moved to the end later.
        compress = ++piece;
    }
    while (at(p) != kEnd) {
        // Checked before anything is stored, so a ninth group cannot write past the array.
        if (piece == 8) return std::nullopt;
        if (at(p) == ':') {
            // A second "::" would leave the length of each gap open.
            if (compress != -1) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && asciiHex(at(p))) {
            value = value * 16 + unsigned(hexValue(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.') {
            if (length == 0) return std::nullopt;
            // The digits just read as hexadecimal belong to a dotted IPv4 tail, so the loop goes
            // back and reads them again as decimal.
            p -= size_t(length);
            // The tail needs two groups, so it may start at index 6 at the latest.
            if (piece > 6) return std::nullopt;
            int numbersSeen = 0;
            while (at(p) != kEnd) {
                int ipv4Piece = -1;
                if (numbersSeen > 0) {
                    if (at(p) == '.' && numbersSeen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (!asciiDigit(at(p))) return std::nullopt;
                while (asciiDigit(at(p))) {
                    const int number = int(at(p) - '0');
                    if (ipv4Piece == -1)
                        ipv4Piece = number;
                    else if (ipv4Piece == 0)
                        return std::nullopt;
                    else
                        ipv4Piece = ipv4Piece * 10 + number;
                    if (ipv4Piece > 255) return std::nullopt;
                    ++p;
                }
                // Two decimal numbers share one group: 192 and 168 give 192 * 256 + 168, which is
                // 0xC0A8. That is why piece moves on only after the second and the fourth number.
                a[size_t(piece)] = uint16_t(a[size_t(piece)] * 0x100 + ipv4Piece);
                ++numbersSeen;
                if (numbersSeen == 2 || numbersSeen == 4) ++piece;
            }
            if (numbersSeen != 4) return std::nullopt;
            break;
        }
        if (at(p) == ':') {
            ++p;
            // A single colon at the end is refused. "1::" passes, because here the second colon
            // follows and the top of the loop then takes it as the gap.
            if (at(p) == kEnd) return std::nullopt;
        } else if (at(p) != kEnd) {
            return std::nullopt;
        }
        a[size_t(piece)] = uint16_t(value);
        ++piece;
    }
    if (compress != -1) {
        // Moves the groups after the gap to the end, last one first. "1::2" is stored as 1, 0, 2
        // with compress 2 and piece 3, so there is one swap, of index 7 with index 2, and zeros
        // are left between.
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(a[size_t(piece)], a[size_t(compress + swaps - 1)]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        // Without a gap all eight groups must be written out.
        return std::nullopt;
    }
    // The first longest run of two or more zero pieces is written "::".
    int best = -1, bestLength = 1;
    for (int i = 0; i < 8;) {
        int j = i;
        while (j < 8 && a[size_t(j)] == 0) ++j;
        // bestLength starts at 1, so a single zero group is not shortened, and the strict
        // comparison keeps the earlier of two equal runs.
        if (j - i > bestLength) {
            best = i;
            bestLength = j - i;
        }
        i = j == i ? i + 1 : j;
    }
    std::string out = "[";
    static constexpr char hex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        if (i == best) {
            // A group before the run has already written its own colon, so one more completes the
            // "::". Only a run at the very start has to write both.
            out += i == 0 ? "::" : ":";
            i += bestLength - 1;
            continue;
        }
        const uint16_t v = a[size_t(i)];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int d = (v >> shift) & 15;
            // Drops leading zeros but keeps the last digit, so a zero group outside the chosen run
            // is written as "0".
            if (d || started || shift == 0) {
                out += hex[d];
                started = true;
            }
        }
        if (i != 7) out += ':';
    }
    return out + "]";
}

// Code points that the UTS #46 mapping removes from a host name.
bool ignoredInHost(char32_t c)
{
    return c == 0xAD || c == 0x34F || (c >= 0x180B && c <= 0x180D) || c == 0x200B || c == 0x2060
        || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF;
}

// The joiner rules (RFC 5892, appendix A.1 and A.2): a zero width joiner only after a virama; a
// zero width non-joiner also between letters that join across it.
bool joinersAllowed(std::u32string_view label)
{
    // 9 is the Unicode combining class of a virama.
    const auto virama = [](char32_t c) { return QChar::combiningClass(c) == 9; };
    const auto joining = [](char32_t c) { return QChar::joiningType(c); };
    for (size_t i = 0; i < label.size(); ++i) {
        if (label[i] != 0x200C && label[i] != 0x200D) continue;
        if (i > 0 && virama(label[i - 1])) continue;
        // A zero width joiner has no second rule; only the non-joiner goes on to the test of its
        // neighbours.
        if (label[i] == 0x200D) return false;
        // Transparent characters, such as vowel marks, do not take part in joining, so the search
        // passes over them on both sides to the letters that do.
        size_t l = i;
        while (l > 0 && joining(label[l - 1]) == QChar::Joining_Transparent) --l;
        size_t r = i + 1;
        while (r < label.size() && joining(label[r]) == QChar::Joining_Transparent) ++r;
        const bool before = l > 0 && (joining(label[l - 1]) == QChar::Joining_Left || joining(label[l - 1]) == QChar::Joining_Dual);
        const bool after = r < label.size() && (joining(label[r]) == QChar::Joining_Right || joining(label[r]) == QChar::Joining_Dual);
        if (!before || !after) return false;
    }
    return true;
}

// One label in its ASCII form: a punycode label must decode, and encode back to itself.
std::optional<std::string> labelToAscii(std::u32string_view label)
{
    // An empty label is not an error at this point: it comes from a leading, doubled or trailing
    // dot, and domainToAscii() puts the dots back.
    if (label.empty()) return std::string();
    if (!joinersAllowed(label)) return std::nullopt;
    const QString text = QString::fromUcs4(label.data(), qsizetype(label.size()));
    const QByteArray ace = QUrl::toAce(text, QUrl::IgnoreIDNWhitelist).toLower();
    // toAce() returns an empty result when it cannot convert the label.
    if (ace.isEmpty()) return std::nullopt;
    if (ace.startsWith("xn--")) {
        const QString decoded = QUrl::fromAce(ace, QUrl::IgnoreIDNWhitelist);
        // Decoding that returns the same text means the punycode could not be read. A different
        // text on re-encoding means the label was not in its normal form, and accepting it would
        // give one host two spellings.
        if (decoded.compare(QLatin1String(ace), Qt::CaseInsensitive) == 0
            || QUrl::toAce(decoded, QUrl::IgnoreIDNWhitelist).toLower() != ace)
            return std::nullopt;
    }
    return ace.toStdString();
}

// A host name in its ASCII (punycode) form, by the UTS #46 processing browsers use: label by
// label, so that empty labels stay as they are.
std::optional<std::string> domainToAscii(std::u32string_view domain)
{
    const bool ascii = std::all_of(domain.begin(), domain.end(), [](char32_t c) { return c < 0x80; });
    std::string lower;
    if (ascii) {
        for (char32_t c : domain) lower += char(asciiLower(c));
        // Punycode labels are ASCII too, but they must be checked by labelToAscii(), so a host
        // with one leaves the short route. Plain ASCII names are only put in lower case.
        const bool punycode = lower.rfind("xn--", 0) == 0 || lower.find(".xn--") != std::string::npos;
        if (!punycode) return lower.empty() ? std::nullopt : std::optional<std::string>(lower);
    }
    std::u32string mapped;
    for (char32_t c : domain) {
        // Dropped before the split, so the joiner check and the conversion see the label as it
        // will count.
        if (ignoredInHost(c)) continue;
        // The ideographic, fullwidth and halfwidth full stops separate labels as well, so they
        // must become "." before splitDots() runs.
        mapped += c == 0x3002 || c == 0xFF0E || c == 0xFF61 ? U'.' : c;
    }
    std::string out;
    bool firstLabel = true;
    for (std::u32string_view label : splitDots(mapped)) {
        const std::optional<std::string> a = labelToAscii(label);
        if (!a) return std::nullopt;
        // A flag is needed because out may still be empty after the first label: a name that
        // starts with a dot would otherwise lose that dot.
        if (!firstLabel) out += '.';
        out += *a;
        firstLabel = false;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// opaque is set for schemes that are not special. Such a host is no domain name: it keeps its case
// and its escapes, may be empty, and only has controls and non-ASCII characters escaped.
std::optional<std::string> parseHost(std::u32string_view input, bool opaque)
{
    if (!input.empty() && input.front() == '[') {
        // A lone "[" also ends here, as its last character is not "]", so the substr() below has
        // at least two characters to cut.
        if (input.back() != ']') return std::nullopt;
        return parseIpv6(input.substr(1, input.size() - 2));
    }
    if (opaque) {
        if (std::any_of(input.begin(), input.end(), forbiddenHost)) return std::nullopt;
        return encoded(input, Set::C0);
    }
    // Escapes are resolved first, so "%65xample.com" is the same host as "example.com".
    const std::optional<std::string> ascii = domainToAscii(decodeUtf8(percentDecode(input)));
    if (!ascii) return std::nullopt;
    const std::u32string wide(ascii->begin(), ascii->end());
    // This test has to follow the decoding and mapping: "a%2Fb" contains no slash until then, and
    // one that got through would end the host early when the address is read again.
    if (std::any_of(wide.begin(), wide.end(), forbiddenDomain)) return std::nullopt;
    if (endsInNumber(wide)) return parseIpv4(wide);
    return ascii;
}

// "C|" is an older spelling of "C:". The parser accepts it on input and writes ":", so only a path
// already stored can be tested with normalizedOnly.
bool windowsDriveLetter(std::u32string_view s, bool normalizedOnly)
{
    return s.size() == 2 && asciiAlpha(s[0]) && (s[1] == ':' || (!normalizedOnly && s[1] == '|'));
}

// The letter must be a whole segment: "C:/x" and "C:" count, "C:x" does not.
bool startsWithDriveLetter(std::u32string_view s)
{
    return s.size() >= 2 && windowsDriveLetter(s.substr(0, 2), false)
        && (s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#');
}

bool normalizedDriveLetter(const std::string& s)
{
    return s.size() == 2 && asciiAlpha(char32_t(static_cast<unsigned char>(s[0]))) && s[1] == ':';
}

bool singleDot(std::u32string_view s)
{
    return s == U"." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && asciiLower(s[2]) == 'e');
}

// Each dot may be written as "." or as "%2e" in either case, so "..", ".%2E" and "%2e%2e" all
// match. The final length test keeps "..." and "..a" as ordinary names.
bool doubleDot(std::u32string_view s)
{
    if (s.size() < 2) return false;
    const auto dotAt = [&](size_t& i) {
        if (i < s.size() && s[i] == '.') {
            ++i;
            return true;
        }
        if (i + 3 <= s.size() && s[i] == '%' && s[i + 1] == '2'
            && asciiLower(s[i + 2]) == 'e') {
            i += 3;
            return true;
        }
        return false;
    };
    size_t i = 0;
    return dotAt(i) && dotAt(i) && i == s.size();
}

void shortenPath(Url& url)
{
    if (url.scheme == "file" && url.path.size() == 1 && normalizedDriveLetter(url.path[0])) return;
    if (!url.path.empty()) url.path.pop_back();
}

enum class State {
    SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative, RelativeSlash,
    SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host, Port, File, FileSlash, FileHost,
    PathStart, Path, OpaquePath, Query, Fragment
};

// The basic URL parser, without its state overrides (nothing here sets a component alone).
std::optional<Url> basicParse(std::u32string_view raw, const Url* base)
{
    // Leading and trailing C0 controls and spaces go; tabs and line breaks go everywhere.
    size_t first = 0, last = raw.size();
    while (first < last && raw[first] <= 0x20) ++first;
    while (last > first && raw[last - 1] <= 0x20) --last;
    std::u32string in;
    in.reserve(last - first);
    for (size_t i = first; i < last; ++i)
        if (raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r') in += raw[i];

    Url url;
    State state = State::SchemeStart;
    // Holds the unescaped text of the component being read. A state that hands over normally
    // empties it first, since the next one appends to what it finds.
    std::u32string buffer;
    bool atSignSeen = false, insideBrackets = false, passwordTokenSeen = false;
    const auto at = [&](size_t i) { return i < in.size() ? in[i] : kEnd; };
    const auto remainingStarts = [&](size_t p, char32_t c) { return at(p + 1) == c; };
    // A "?" or "#" starts the query or the fragment.
    const auto queryOrFragment = [&](char32_t c) {
        if (c == '?') {
            url.query = std::string();
            state = State::Query;
        } else if (c == '#') {
            url.fragment = std::string();
            state = State::Fragment;
        }
        return c == '?' || c == '#';
    };
    const auto authorityOfBase = [&] {
        url.username = base->username;
        url.password = base->password;
        url.host = base->host;
        url.port = base->port;
    };

    // Each pass gives one code point to one state. A state that does --p leaves that code point to
    // its successor; at index 0 this wraps around, and the ++p of the loop brings it back to 0.
    for (size_t p = 0;; ++p) {
        const char32_t c = at(p);
        // Taken before the switch, so it describes the scheme as it was on entry. States that set
        // the scheme themselves must ask url.special() again.
        const bool special = url.special();
        switch (state) {
        case State::SchemeStart:
            if (asciiAlpha(c)) {
                buffer += asciiLower(c);
                state = State::Scheme;
            } else {
                state = State::NoScheme;
                --p;
            }
            break;
        case State::Scheme:
            if (asciiAlpha(c) || asciiDigit(c) || c == '+' || c == '-' || c == '.') {
                buffer += asciiLower(c);
            } else if (c == ':') {
                url.scheme.assign(buffer.begin(), buffer.end());
                buffer.clear();
                if (url.scheme == "file") {
                    state = State::File;
                } else if (url.special() && base && base->scheme == url.scheme) {
                    // With the same special scheme as the base, "http:page.html" is a relative
                    // link; the slashes that follow decide.
                    state = State::SpecialRelativeOrAuthority;
                } else if (url.special()) {
                    state = State::SpecialAuthoritySlashes;
                } else if (remainingStarts(p, '/')) {
                    state = State::PathOrAuthority;
                    ++p;
                } else {
                    // No slash follows the colon, as in "mailto:a@b": the rest is one string
                    // without host or segments, kept in path[0].
                    url.opaquePath = true;
                    url.path.assign(1, std::string());
                    state = State::OpaquePath;
                }
            } else {
                // No colon came, so the text was no scheme: "page.html" is read as one up to its
                // end. The buffer was put in lower case, so the input has to be read again.
                buffer.clear();
                state = State::NoScheme;
                p = size_t(-1);   // start over from the first code point
            }
            break;
        case State::NoScheme:
            // A relative address needs a base, and a base with an opaque path has no folder to
            // resolve in, so only a bare fragment can be joined to it.
            if (!base || (base->opaquePath && c != '#')) return std::nullopt;
            if (base->opaquePath) {
                url.scheme = base->scheme;
                url.opaquePath = true;
                url.path = base->path;
                url.query = base->query;
                url.fragment = std::string();
                state = State::Fragment;
            } else {
                state = base->scheme != "file" ? State::Relative : State::File;
                --p;
            }
            break;
        case State::SpecialRelativeOrAuthority:
            if (c == '/' && remainingStarts(p, '/')) {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++p;
            } else {
                state = State::Relative;
                --p;
            }
            break;
        case State::PathOrAuthority:
            if (c == '/') {
                state = State::Authority;
            } else {
                state = State::Path;
                --p;
            }
            break;
        case State::Relative:
            url.scheme = base->scheme;
            if (c == '/' || (url.special() && c == '\\')) {
                state = State::RelativeSlash;
            } else {
                authorityOfBase();
                url.path = base->path;
                url.query = base->query;
                // An empty link keeps the base's path and query, "?x" replaces the query, and "#x"
                // keeps both. Anything else replaces the last path segment and drops the query.
                // The base's fragment is not carried over in any case.
                if (!queryOrFragment(c) && c != kEnd) {
                    url.query.reset();
                    shortenPath(url);
                    state = State::Path;
                    --p;
                }
            }
            break;
        case State::RelativeSlash:
            if (special && (c == '/' || c == '\\')) {
                state = State::SpecialAuthorityIgnoreSlashes;
            } else if (c == '/') {
                state = State::Authority;
            } else {
                // The path is left empty here, as a link such as "/x" starts at the root and takes
                // only the host part from the base.
                authorityOfBase();
                state = State::Path;
                --p;
            }
            break;
        case State::SpecialAuthoritySlashes:
            // Missing slashes are forgiven for special schemes: without a base of the same scheme,
            // "http:host" and "http:/host" both lead to the host, and further slashes are skipped
            // by the next state.
            state = State::SpecialAuthorityIgnoreSlashes;
            if (c == '/' && remainingStarts(p, '/'))
                ++p;
            else
                --p;
            break;
        case State::SpecialAuthorityIgnoreSlashes:
            if (c != '/' && c != '\\') {
                state = State::Authority;
                --p;
            }
            break;
        case State::Authority:
            if (c == '@') {
                // A further "@" shows that the one before it belonged to the credentials:
                // "a@b@host" gives the user name "a%40b" and the host "host".
                if (atSignSeen) buffer.insert(0, U"%40");
                atSignSeen = true;
                for (char32_t b : buffer) {
                    // Only the first colon divides name and password; later ones are part of the
                    // password and are escaped as "%3A".
                    if (b == ':' && !passwordTokenSeen) {
                        passwordTokenSeen = true;
                        continue;
                    }
                    appendEncoded(passwordTokenSeen ? url.password : url.username, b, Set::Userinfo);
                }
                buffer.clear();
            } else if (c == kEnd || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                if (atSignSeen && buffer.empty()) return std::nullopt;
                p -= buffer.size() + 1;
                buffer.clear();
                state = State::Host;
            } else {
                buffer += c;
            }
            break;
        case State::Host:
            // Inside brackets a colon belongs to an IPv6 address and does not start the port.
            if (c == ':' && !insideBrackets) {
                if (buffer.empty()) return std::nullopt;
                url.host = parseHost(buffer, !special);
                if (!url.host) return std::nullopt;
                buffer.clear();
                state = State::Port;
            } else if (c == kEnd || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                --p;
                if (special && buffer.empty()) return std::nullopt;
                url.host = parseHost(buffer, !special);
                if (!url.host) return std::nullopt;
                buffer.clear();
                state = State::PathStart;
            } else {
                if (c == '[') insideBrackets = true;
                if (c == ']') insideBrackets = false;
                buffer += c;
            }
            break;
        case State::Port:
            if (asciiDigit(c)) {
                buffer += c;
            } else if (c == kEnd || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                if (!buffer.empty()) {
                    long port = 0;
                    for (char32_t d : buffer) {
                        port = port * 10 + long(d - '0');
                        // Tested after each digit, so a long row of digits is refused before port
                        // could overflow.
                        if (port > 65535) return std::nullopt;
                    }
                    url.port = port == defaultPort(url.scheme) ? -1 : int(port);
                    buffer.clear();
                }
                state = State::PathStart;
                --p;
            } else {
                return std::nullopt;
            }
            break;
        case State::File:
            url.scheme = "file";
            url.host = std::string();
            if (c == '/' || c == '\\') {
                state = State::FileSlash;
            } else if (base && base->scheme == "file") {
                url.host = base->host;
                url.path = base->path;
                url.query = base->query;
                if (!queryOrFragment(c) && c != kEnd) {
                    url.query.reset();
                    // A link that starts with a drive letter names a full path, so the base's path
                    // is cleared instead of shortened.
                    if (!startsWithDriveLetter(std::u32string_view(in).substr(p)))
                        shortenPath(url);
                    else
                        url.path.clear();
                    state = State::Path;
                    --p;
                }
            } else {
                state = State::Path;
                --p;
            }
            break;
        case State::FileSlash:
            if (c == '/' || c == '\\') {
                state = State::FileHost;
            } else {
                if (base && base->scheme == "file") {
                    url.host = base->host;
                    if (!startsWithDriveLetter(std::u32string_view(in).substr(p)) && !base->path.empty()
                        && normalizedDriveLetter(base->path[0]))
                        url.path.push_back(base->path[0]);
                }
                state = State::Path;
                --p;
            }
            break;
        case State::FileHost:
            if (c == kEnd || c == '/' || c == '\\' || c == '?' || c == '#') {
                --p;
                if (windowsDriveLetter(buffer, false)) {
                    state = State::Path;   // the buffer is the path's first segment
                } else if (buffer.empty()) {
                    url.host = std::string();
                    state = State::PathStart;
                } else {
                    url.host = parseHost(buffer, !special);
                    if (!url.host) return std::nullopt;
                    if (*url.host == "localhost") url.host = std::string();
                    buffer.clear();
                    state = State::PathStart;
                }
            } else {
                buffer += c;
            }
            break;
        case State::PathStart:
            if (special) {
                state = State::Path;
                if (c != '/' && c != '\\') --p;
            } else if (!queryOrFragment(c) && c != kEnd) {
                state = State::Path;
                if (c != '/') --p;
            }
            break;
        case State::Path:
            if (c == kEnd || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
                const bool slash = c == '/' || (special && c == '\\');
                if (doubleDot(buffer)) {
                    shortenPath(url);
                    // ".." as the last segment names a folder, so an empty segment is added for
                    // the closing slash: "/a/b/.." gives "/a/". With a slash behind it, the next
                    // segment supplies that.
                    if (!slash) url.path.emplace_back();
                } else if (singleDot(buffer) && !slash) {
                    url.path.emplace_back();
                } else if (!singleDot(buffer)) {
                    // Only the first segment of a file path can be a drive; "C|" is stored as "C:"
                    // so that shortenPath() recognises it.
                    if (url.scheme == "file" && url.path.empty() && windowsDriveLetter(buffer, false)) buffer[1] = ':';
                    url.path.push_back(encoded(buffer, Set::Path));
                }
                buffer.clear();
                queryOrFragment(c);
            } else {
                buffer += c;
            }
            break;
        case State::OpaquePath:
            if (!queryOrFragment(c) && c != kEnd) {
                appendEncoded(url.path[0], c, Set::C0);
            }
            break;
        case State::Query:
            if (c == kEnd || c == '#') {
                *url.query += encoded(buffer, special ? Set::SpecialQuery : Set::Query);
                buffer.clear();
                if (c == '#') {
                    url.fragment = std::string();
                    state = State::Fragment;
                }
            } else {
                buffer += c;
            }
            break;
        case State::Fragment:
            if (c != kEnd) appendEncoded(*url.fragment, c, Set::Fragment);
            break;
        }
        // The end marker must have been consumed: a state that stepped back from it leaves p below
        // the size and gets another pass. The wrapped value is excluded because it means "start at
        // 0", though it compares as larger than any size.
        if (p != size_t(-1) && p >= in.size()) break;
    }
    return url;
}

// Joins surrogate pairs into single code points. A surrogate without its partner has no UTF-8 form
// and becomes U+FFFD.
std::u32string codePoints(QStringView s)
{
    std::u32string out;
    out.reserve(size_t(s.size()));
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out += QChar::surrogateToUcs4(c, s[i + 1]);
            ++i;
        } else {
            out += c.isSurrogate() ? char32_t(0xFFFD) : char32_t(c.unicode());
        }
    }
    return out;
}

// prefix followed by ASCII text.
QString latin1(QStringView prefix, std::string_view text)
{
    // The length is known beforehand, so the text is allocated once; the two copies below fill
    // every character of it.
    QString out(prefix.size() + qsizetype(text.size()), Qt::Uninitialized);
    QChar* d = out.data();
    std::copy(prefix.begin(), prefix.end(), d);
    d += prefix.size();
    for (char c : text) *d++ = QLatin1Char(c);
    return out;
}

// Only characters that the parser writes back as they are in a path, a query or a fragment: no
// escapes, blanks, quotes, brackets or backslashes, nothing outside ASCII. 2: one that ends the
// path ("?", "#").
constexpr std::array<std::uint8_t, 256> kKept = [] {
    std::array<std::uint8_t, 256> t{};
    for (int c = 'a'; c <= 'z'; ++c) t[size_t(c)] = 1;
    for (int c = 'A'; c <= 'Z'; ++c) t[size_t(c)] = 1;
    for (int c = '0'; c <= '9'; ++c) t[size_t(c)] = 1;
    // "%" has to stay out because "%2e" counts as a dot in a path, and the apostrophe because the
    // query of a special scheme escapes it.
    for (char c : std::string_view("-._~!$&()*+,;=:@/")) t[static_cast<unsigned char>(c)] = 1;
    t['?'] = t['#'] = 2;
    return t;
}();

// An empty text counts as printable. Bytes above 126 fail whether char is signed or not.
bool printable(std::string_view v)
{
    return std::all_of(v.begin(), v.end(), [](char c) { return c > ' ' && c < 127; });
}

// Whether v is not empty and only of kept characters; pathEnd: where its path ends (its first
// "?" or "#", else its size). One look at each character, as every target of a page passes here.
bool kept(std::string_view v, size_t& pathEnd)
{
    pathEnd = v.size();
    // Running backwards makes the last hit the first one in the text: for "a?b#c" pathEnd is set
    // to 3 and then to 1. After a false result pathEnd is not meaningful.
    for (size_t k = v.size(); k-- > 0;) {
        const std::uint8_t t = kKept[static_cast<unsigned char>(v[k])];
        if (t == 0) return false;
        if (t == 2) pathEnd = k;
    }
    return !v.empty();
}

// No "." or ".." segment: the parser would remove them.
bool noDotSegments(std::string_view path)
{
    // Comparing with literal dots is enough, as kept() has already refused "%" and so the escaped
    // forms. A leading slash only yields an empty first segment, which passes.
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string_view segment = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (segment == "." || segment == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

// A path relative to the page or to the host's root: "a/b.html?x=1", "/img/c.gif". pathEnd: see kept().
bool relativePath(std::string_view v, size_t pathEnd)
{
    const std::string_view path = v.substr(0, pathEnd);
    // The other forms go to the full parser: an empty path ("?x", "#x") keeps the base's file
    // name, a colon may end a scheme, and "//" starts a host.
    return !path.empty() && path.find(':') == std::string_view::npos && path.substr(0, 2) != "//"
        && noDotSegments(path);
}

// A host name in lower case (letters, digits, "-"; labels joined by "."; not an IP address, not an
// international name): the parser leaves it as it is.
bool plainDomain(std::string_view host)
{
    size_t label = 0;
    for (;;) {
        const size_t dot = std::min(host.find('.', label), host.size());
        const std::string_view l = host.substr(label, dot - label);
        // An "xn--" label must be decoded and checked, which only the full parser does. An empty
        // host fails here as well.
        if (l.empty() || l.front() == '-' || l.back() == '-' || l.substr(0, 4) == "xn--") return false;
        for (char c : l)
            if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
        // A last label that starts with a letter cannot be a number in decimal, octal or "0x"
        // form, so the parser would not take the host for an IPv4 address.
        if (dot == host.size()) return l.front() >= 'a' && l.front() <= 'z';   // else an IP address, maybe
        label = dot + 1;
    }
}

// "http://" or "https://", a host name in lower case (letters, digits, "-"; labels joined by
// "."; not an IP address, not an international name), no port or user, then the rest. Returns
// where the host ends, or 0 when v is not such an address. pathEnd: see kept().
size_t plainAbsolute(std::string_view v, size_t pathEnd)
{
    size_t at = 0;
    if (v.substr(0, 7) == "http://")
        at = 7;
    else if (v.substr(0, 8) == "https://")
        at = 8;
    else
        return 0;
    size_t hostEnd = at;
    while (hostEnd < pathEnd && v[hostEnd] != '/') ++hostEnd;
    // The host part may still hold ":" or "@" from a port or a user; plainDomain() refuses both
    // characters.
    if (!plainDomain(v.substr(at, hostEnd - at))) return 0;
    return noDotSegments(v.substr(hostEnd, pathEnd - hostEnd)) ? hostEnd : 0;
}

// An IPv4 address as the parser writes it: four numbers from 0 to 255, without leading zeros.
bool canonicalIPv4(std::string_view host)
{
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        // The fourth part takes all that is left, so a fifth number shows up as a dot among the
        // digits or as excess length and is refused.
        const size_t dot = part < 3 ? host.find('.', start) : host.size();
        if (dot == std::string_view::npos) return false;
        const std::string_view n = host.substr(start, dot - start);
        if (n.empty() || n.size() > 3 || (n.size() > 1 && n.front() == '0')) return false;
        int value = 0;
        for (char c : n) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255) return false;
        start = dot + 1;
    }
    return true;
}

// Like plainAbsolute(), for a page's own address, which is also taken with an IPv4 address for
// host and with a port that is not the scheme's default (as the parser writes them: no leading
// zeros). Returns where the host and port end, or 0.
size_t plainPageAddress(std::string_view v, size_t pathEnd)
{
    size_t at = 0;
    std::string_view defaultPort;
    if (v.substr(0, 7) == "http://") {
        at = 7;
        defaultPort = "80";
    } else if (v.substr(0, 8) == "https://") {
        at = 8;
        defaultPort = "443";
    } else {
        return 0;
    }
    size_t hostEnd = at;
    while (hostEnd < pathEnd && v[hostEnd] != '/') ++hostEnd;
    std::string_view host = v.substr(at, hostEnd - at);
    if (const size_t colon = host.find(':'); colon != std::string_view::npos) {
        const std::string_view port = host.substr(colon + 1);
        // The parser would drop a default port and strip leading zeros, so such an address does
        // not read back as written. The limit of five digits also keeps std::stoi() within range.
        if (port.empty() || port.size() > 5 || port.front() == '0' || port == defaultPort) return 0;
        if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
        if (std::stoi(std::string(port)) > 65535) return 0;
        host = host.substr(0, colon);
    }
    if (!plainDomain(host) && !canonicalIPv4(host)) return 0;
    return noDotSegments(v.substr(hostEnd, pathEnd - hostEnd)) ? hostEnd : 0;
}


// A base that plainPageAddress() takes (the usual page address) reads back as it is written, with
// "/" after a host that has no path: its folder (up to the last "/" of its path) and its root
// (scheme and host with "/") are then cut from its text, without a full parse. False for any
// other base.
bool plainBase(const QString& base, QString& folder, qsizetype& root)
{
    std::string text;
    text.reserve(size_t(base.size()));
    for (const QChar c : base) {
        // With ASCII only, each character is one byte, so positions found in text also hold in
        // base.
        if (c.unicode() >= 128) return false;
        text += char(c.unicode());
    }
    size_t pathEnd = 0;
    if (!kept(text, pathEnd)) return false;
    const size_t hostEnd = plainPageAddress(text, pathEnd);
    if (hostEnd == 0) return false;
    root = qsizetype(hostEnd) + 1;
    if (hostEnd == pathEnd) {   // no path: the root's "/" is added
        folder = latin1(QStringView(), std::string_view(text).substr(0, hostEnd)) + QLatin1Char('/');
        return true;
    }
    // Searched only up to pathEnd, so slashes in the query do not count. One is found for certain,
    // since the path begins with "/".
    const size_t lastSlash = std::string_view(text).substr(0, pathEnd).rfind('/');
    folder = base.first(qsizetype(lastSlash) + 1);
    return true;
}
}

bool Url::special() const { return isSpecial(scheme); }

std::string Url::href() const
{
    std::string out = scheme + ':';
    if (host) {
        out += "//";
        // A password without a user name is still written, as ":password@".
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ':' + password;
            out += '@';
        }
        out += *host;
        if (port >= 0) out += ':' + std::to_string(port);
    }
    if (opaquePath) {
        out += path.empty() ? std::string() : path[0];
    } else {
        // Without a host, a path that begins with an empty segment would start with "//" and be
        // read back as a host. "/." in front prevents this, and the parser removes it again:
        // "foo:/.//bar" survives a round trip.
        if (!host && path.size() > 1 && path[0].empty()) out += "/.";
        for (const std::string& segment : path) out += '/' + segment;
    }
    if (query) out += '?' + *query;
    if (fragment) out += '#' + *fragment;
    return out;
}

std::optional<Url> Parse(std::u32string_view input, const Url* base) { return basicParse(input, base); }

std::optional<Url> Parse(QStringView input, const Url* base) { return basicParse(codePoints(input), base); }

std::optional<QString> Href(QStringView input)
{
    const std::optional<Url> url = Parse(input);
    if (!url) return std::nullopt;
    // href() is pure ASCII, as all else has been escaped or turned into punycode, so Latin-1 loses
    // nothing.
    return QString::fromLatin1(url->href());
}

Resolver::Resolver(const QString& base, Shortcuts shortcuts)
    : m_baseText(base)
{
    if (base.isEmpty()) return;
    // A plain base is not parsed here at all; base() does so later if some link needs it.
    if (shortcuts == Shortcuts::Taken && plainBase(base, m_folder, m_root)) {
        m_valid = m_short = true;
        return;
    }
    m_base = Parse(QStringView(base));
    m_valid = m_base.has_value();
    if (!m_base) return;
    // The parser itself shows where links go: resolving "x" and "/x" and cutting off the "x" gives
    // the folder and the root, also for bases with a user, a port or a drive letter.
    const std::optional<Url> inFolder = Parse(std::u32string_view(U"x"), &*m_base);
    const std::optional<Url> atRoot = Parse(std::u32string_view(U"/x"), &*m_base);
    if (!inFolder || !atRoot || !m_base->special() || shortcuts == Shortcuts::Skipped) return;
    const std::string folder = inFolder->href();
    const std::string root = atRoot->href();
    // The short route needs both results to end in "/x" and the root to be the start of the
    // folder, because the root is stored only as a length within m_folder.
    m_short = folder.size() > 1 && folder.compare(folder.size() - 2, 2, "/x") == 0 && root.size() > 1
        && root.compare(root.size() - 2, 2, "/x") == 0 && folder.compare(0, root.size() - 1, root, 0, root.size() - 1) == 0;
    m_folder = QString::fromLatin1(folder.data(), qsizetype(folder.size() - 1));
    m_root = qsizetype(root.size() - 1);
}

// Parses the base on first use and keeps it, so a const call may write m_base. Only for a base
// that can be parsed; operator() checks m_valid before it comes here.
const Url& Resolver::base() const
{
    if (!m_base) m_base = Parse(QStringView(m_baseText));
    return *m_base;
}

QString Resolver::operator()(std::string_view value) const
{
    if (!m_valid) {
        // Without a usable base the link is returned as text, trimmed but not resolved.
        if (printable(value)) return latin1(QStringView(), value);   // nothing to trim
        return QString::fromUtf8(value.data(), qsizetype(value.size())).trimmed();
    }
    size_t pathEnd = 0;
    if (m_short && kept(value, pathEnd)) {
        if (const size_t hostEnd = plainAbsolute(value, pathEnd)) {
            if (hostEnd == value.size() || value[hostEnd] != '/')   // "http://host" names the root
                return latin1(latin1(QStringView(), value.substr(0, hostEnd)) + QLatin1Char('/'), value.substr(hostEnd));
            return latin1(QStringView(), value);
        }
        if (relativePath(value, pathEnd))
            return value.front() == '/' ? latin1(QStringView(m_folder).first(m_root), value.substr(1))
                                        : latin1(m_folder, value);
    }
    const std::optional<Url> url = Parse(decodeUtf8(value), &base());
    // A link the parser refuses is handed back unchanged, not as an empty text.
    if (!url) return QString::fromUtf8(value.data(), qsizetype(value.size()));
    return QString::fromLatin1(url->href());
}

}
