/*
 * Turns text in UTF-8, UTF-16 or an East Asian multi-byte encoding into well-formed UTF-8, with
 * U+FFFD where the input is malformed. The decoders walk the bytes with a small state, look pairs
 * up in an index table and hand code points to a Writer, whose buffer becomes the result. The
 * tables are built from Qt's converters at first use, corrected to what browsers read, and shared
 * by later calls. A zero entry means that the pair stands for no character. Some errors step the
 * loop back, so that bytes after a bad lead are read again as text.
 */
#include "platform/controls/PageDecoders.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {
// Writes code points as UTF-8 into a buffer sized for the worst case: no input byte gives more
// than three bytes of output.
class Writer
{
public:
    // The costliest single byte is a stray one, which becomes the three bytes of U+FFFD; a
    // character of four output bytes takes at least two input bytes. put relies on this and checks
    // no bound.
    explicit Writer(qsizetype inputSize) : text(inputSize * 3 + 4, Qt::Uninitialized), p(text.data()) {}

    // Expects a valid code point and tests for neither surrogates nor range. U+20AC takes the
    // third branch and gives 0xE2 0x82 0xAC.
    void put(char32_t c)
    {
        if (c < 0x80) {
            *p++ = char(c);
        } else if (c < 0x800) {
            *p++ = char(0xC0 | (c >> 6));
            *p++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *p++ = char(0xE0 | (c >> 12));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        } else {
            *p++ = char(0xF0 | (c >> 18));
            *p++ = char(0x80 | ((c >> 12) & 0x3F));
            *p++ = char(0x80 | ((c >> 6) & 0x3F));
            *p++ = char(0x80 | (c & 0x3F));
        }
    }
    void error() { put(0xFFFD); }
    // What a lead byte and the next byte gave: a character, or (cp zero) an error after which the
    // next byte is read again when it is ASCII, where it stands for itself.
    void pair(char32_t cp, unsigned next)
    {
        if (cp) {
            put(cp);
        } else {
            // A bad pair must not swallow markup: 0x81 0x3C in EUC-KR gives U+FFFD and then the
            // '<'. A next byte of 0x80 or more is used up by the error.
            error();
            if (next < 0x80) put(next);
        }
    }

    QByteArray done()
    {
        // Cuts off the tail that was never written, whose bytes are uninitialized. The buffer is
        // then moved out, so the writer must not be used again.
        text.truncate(p - text.data());
        return std::move(text);
    }

private:
    // Must stay declared before p, since members are built in declaration order and p is taken
    // from text.data(). As p points into this buffer, the decoders pass the writer by reference.
    QByteArray text;
    char* p;
};

using Bytes = const unsigned char*;

bool in(unsigned b, unsigned lo, unsigned hi)
{
    return b >= lo && b <= hi;
}

// A two-byte index read from Qt's converter: the character each pair of bytes gives alone, zero
// where the converter gives none (or more than one, or U+FFFD). pointerOf maps a lead and trail
// byte to the index's pointer, or -1 for a pair outside it.
template <typename PointerOf>
std::vector<char32_t> indexFromConverter(const char* converter, std::size_t size, unsigned leadFrom, unsigned leadTo,
                                         PointerOf pointerOf, const QByteArray& prefix = QByteArray())
{
    // Without a usable converter the table stays zero, and its pairs then decode as errors instead
    // of failing the call.
    std::vector<char32_t> index(size, 0);
    // Stateless, so that an incomplete or bad pair leaves nothing behind that would change how the
    // next pair is read.
    QStringDecoder d(converter, QStringConverter::Flag::Stateless);
    if (!d.isValid()) return index;
    // The two blanks are placeholders for lead and trail, overwritten in place for each pair
    // tried.
    QByteArray bytes = prefix + "  ";
    const qsizetype at = prefix.size();
    for (unsigned lead = leadFrom; lead <= leadTo; ++lead) {
        for (unsigned trail = 0x21; trail <= 0xFE; ++trail) {
            const int pointer = pointerOf(lead, trail);
            if (pointer < 0 || std::size_t(pointer) >= size) continue;
            bytes[at] = char(lead);
            bytes[at + 1] = char(trail);
            const QString s = d(bytes);
            char32_t c = 0;
            // QString holds UTF-16, so a character above U+FFFF arrives as two surrogates. Two
            // ordinary characters leave c at zero, because an entry has room for one code point
            // only.
            if (s.size() == 1 && !s.at(0).isSurrogate())
                c = s.at(0).unicode();
            else if (s.size() == 2 && s.at(0).isHighSurrogate() && s.at(1).isLowSurrogate())
                c = QChar::surrogateToUcs4(s.at(0), s.at(1));
            if (c >= 0x80 && c != 0xFFFD) index[std::size_t(pointer)] = c;
        }
    }
    return index;
}

bool privateUse(char32_t c)
{
    return c >= 0xE000 && c <= 0xF8FF;
}

// JIS X 0208 as Shift_JIS lays it out (the EUC-JP and ISO-2022-JP pointers are its first 8,836).
const std::vector<char32_t>& jis0208()
{
    // A function's static is initialized once even when two threads arrive together, so the
    // probing runs a single time and the table is only read afterwards.
    static const std::vector<char32_t> index =
        indexFromConverter("Shift_JIS", 11280, 0x81, 0xFC, [](unsigned l, unsigned t) {
            // The gap between the two lead ranges holds the single-byte half-width katakana, 0xA1
            // to 0xDF.
            if (!in(l, 0x81, 0x9F) && !in(l, 0xE0, 0xFC)) return -1;
            if (!in(t, 0x40, 0x7E) && !in(t, 0x80, 0xFC)) return -1;
            // Rows have 188 trails, and the two offsets close the gaps: lead 0x9F is row 30 and
            // 0xE0 row 31, trail 0x7E is column 62 and 0x80 column 63. So 0x82 0xA0 is 1 × 188 +
            // 95 = 283, U+3042. decodeShiftJis must use the same formula.
            return int((l - (l < 0xA0 ? 0x81 : 0xC1)) * 188 + t - (t < 0x7F ? 0x40 : 0x41));
        });
    return index;
}

// JIS X 0212, the second and third bytes of EUC-JP's 0x8F sequences. Its rows end at 0xED: the
// IBM extensions Qt's converter reads in row 0xF3 are errors to browsers.
const std::vector<char32_t>& jis0212()
{
    // The prefix puts 0x8F before each pair tried, so that the converter reads the three-byte
    // form. The size is 94 rows of 94, and the rows after 0xED stay zero.
    static const std::vector<char32_t> index = indexFromConverter(
        "EUC-JP", 8836, 0xA1, 0xED,
        [](unsigned l, unsigned t) { return in(t, 0xA1, 0xFE) ? int((l - 0xA1) * 94 + t - 0xA1) : -1; }, "\x8F");
    return index;
}

// EUC-KR with Microsoft's extension. Qt's converter reads the user-defined rows (0xC9, 0xFE) as
// private-use characters; browsers read them as errors.
const std::vector<char32_t>& eucKr()
{
    static const std::vector<char32_t> index = [] {
        // 126 leads with 190 trails each make the 23,940 entries. The trails count without a gap
        // here, so a value of 0x7F or 0x80 takes up a column even if it gives no character.
        auto t = indexFromConverter("windows-949", 23940, 0x81, 0xFE, [](unsigned l, unsigned trail) {
            return in(trail, 0x41, 0xFE) ? int((l - 0x81) * 190 + trail - 0x41) : -1;
        });
        for (char32_t& c : t)
            if (privateUse(c)) c = 0;
        return t;
    }();
    return index;
}

// Big5 as browsers read it: Big5-HKSCS with the 2008 additions. Qt's converter knows HKSCS-2004:
// the characters added since are filled in, and the private-use characters it gives where
// browsers have none (all of rows 0x81 to 0x84 among them) are errors.
constexpr std::pair<int, char32_t> kBig5Added[] = {
    {1008, 0x9F97}, {1016, 0x9F96}, {1099, 0x31C0}, {1100, 0x31C1}, {1101, 0x31C2}, {1102, 0x31C3},
    {1103, 0x31C4}, {1105, 0x31C5}, {1108, 0x31C6}, {1109, 0x31C7}, {1112, 0x31C8}, {1114, 0x31C9},
    {1115, 0x31CA}, {1116, 0x31CB}, {1117, 0x31CC}, {1119, 0x31CD}, {1120, 0x31CE}, {1170, 0x23DA},
    {1171, 0x23DB}, {1730, 0x9FA6}, {1772, 0x9FA7}, {1779, 0x9FA8}, {1812, 0x9FA9}, {1814, 0x9FAA},
    {1816, 0x9FAB}, {1821, 0x9FAC}, {1844, 0x9FAD}, {1845, 0x9FAE}, {1847, 0x9FAF}, {1866, 0x9FB2},
    {1892, 0x9FB3}, {2082, 0x7BB8}, {2088, 0x7C06}, {2103, 0x7CCE}, {2114, 0x7DD2}, {2123, 0x7E1D},
    {2148, 0x8005}, {2151, 0x8028}, {2221, 0x83C1}, {2239, 0x84A8}, {2244, 0x840F}, {2303, 0x89A6},
    {2304, 0x89A9}, {2354, 0x8D77}, {2400, 0x90FD}, {2413, 0x92B9}, {2477, 0x975C}, {2498, 0x97FF},
    {2605, 0x9F16}, {2673, 0x8503}, {2746, 0x5159}, {2747, 0x515B}, {2748, 0x515D}, {2749, 0x515E},
    {2771, 0x936E}, {2780, 0x7479}, {2990, 0x6D67}, {3087, 0x799B}, {3259, 0x9097}, {3301, 0x975D},
    {3436, 0x701E}, {3451, 0x5B28}, {4136, 0x7201}, {4138, 0x77D7}, {4141, 0x7E87}, {4182, 0x99D6},
    {4206, 0x91D4}, {4220, 0x60DE}, {4230, 0x6FB6}, {4241, 0x8F36}, {4258, 0x4FBB}, {4273, 0x71DF},
    {4279, 0x9104}, {4282, 0x9DF0}, {4294, 0x83CF}, {4329, 0x5C10}, {4330, 0x79E3}, {4349, 0x5A67},
    {4419, 0x8F0B}, {4422, 0x7B51}, {4494, 0x62D0}, {4624, 0x6062}, {4694, 0x75F9}, {4708, 0x6C4A},
    {4742, 0x9B2E}, {4748, 0x9F17}, {4815, 0x50ED}, {4828, 0x5F0C}, {4902, 0x880F}, {4922, 0x62CE},
    {4982, 0x7468}, {4992, 0x7162}, {4997, 0x7250}, {5432, 0x2400}, {5433, 0x2401}, {5434, 0x2402},
    {5435, 0x2403}, {5436, 0x2404}, {5437, 0x2405}, {5438, 0x2406}, {5439, 0x2407}, {5440, 0x2408},
    {5441, 0x2409}, {5442, 0x240A}, {5443, 0x240B}, {5444, 0x240C}, {5445, 0x240D}, {5446, 0x240E},
    {5447, 0x240F}, {5448, 0x2410}, {5449, 0x2411}, {5450, 0x2412}, {5451, 0x2413}, {5452, 0x2414},
    {5453, 0x2415}, {5454, 0x2416}, {5455, 0x2417}, {5456, 0x2418}, {5457, 0x2419}, {5458, 0x241A},
    {5459, 0x241B}, {5460, 0x241C}, {5461, 0x241D}, {5462, 0x241E}, {5463, 0x241F}, {5464, 0x2421},
    {10942, 0x5EF4}, {10946, 0x65E0}, {10948, 0x7676}, {10950, 0x96B6}, {10957, 0x3003}, {10958, 0x4EDD},
    {11204, 0x31CF}, {11210, 0x9FB0}, {11212, 0x9FB1}, {19028, 0x5029}, {19035, 0x507D}, {19088, 0x5305},
    {19096, 0x5344}, {19112, 0x537F}, {19162, 0x5605}, {19240, 0x5A77}, {19299, 0x5E75}, {19305, 0x5ED0},
    {19326, 0x5F58}, {19355, 0x60A4}, {19398, 0x6490}, {19439, 0x6674}, {19454, 0x675E}, {19553, 0x6C9C},
    {19554, 0x6E1D}, {19557, 0x6E2F}, {19611, 0x716E}, {19643, 0x732A}, {19672, 0x745C}, {19697, 0x74E9},
    {19748, 0x7809}
};

const std::vector<char32_t>& big5()
{
    static const std::vector<char32_t> index = [] {
        // Probing starts at lead 0x85 but pointers count from 0x81, so the first four rows exist
        // and stay zero. A row has 157 trails: 0x7E is column 62 and 0xA1 column 63.
        auto t = indexFromConverter("Big5-HKSCS", 19782, 0x85, 0xFE, [](unsigned l, unsigned trail) {
            if (!in(trail, 0x40, 0x7E) && !in(trail, 0xA1, 0xFE)) return -1;
            return int((l - 0x81) * 157 + trail - (trail < 0x7F ? 0x40 : 0x62));
        });
        for (char32_t& c : t)
            if (privateUse(c)) c = 0;
        // Done last, so that these values win over the converter's. Pointer 5432 is 34 × 157 + 94,
        // the bytes 0xA3 0xC0, and becomes U+2400. The access is unchecked: a pointer added to the
        // list must stay below 19,782.
        for (const auto& [pointer, c] : kBig5Added) t[std::size_t(pointer)] = c;
        return t;
    }();
    return index;
}

// gb18030's two-byte part. Qt's converter follows GB 18030-2005; browsers read 0xA3 0xA0 as the
// ideographic space and follow GB 18030-2022 for the eighteen characters it moved out of the
// private-use area.
constexpr std::pair<int, char32_t> kGb18030Moved[] = {
    {6555, 0x3000},   // 0xA3 0xA0
    {7182, 0xFE10}, {7183, 0xFE12}, {7184, 0xFE11}, {7185, 0xFE13}, {7186, 0xFE14}, {7187, 0xFE15},
    {7188, 0xFE16}, {7201, 0xFE17}, {7202, 0xFE18}, {7208, 0xFE19}, {23775, 0x9FB4}, {23783, 0x9FB5},
    {23788, 0x9FB6}, {23789, 0x9FB7}, {23795, 0x9FB8}, {23812, 0x9FB9}, {23829, 0x9FBA}, {23845, 0x9FBB},
};

const std::vector<char32_t>& gb18030()
{
    static const std::vector<char32_t> index = [] {
        // Private-use characters are kept here, unlike in eucKr and big5, except where the list
        // below replaces them. Rows have 190 trails, with 0x7F left out: 0xA3 0xA0 is 34 × 190 +
        // 95 = 6555.
        auto t = indexFromConverter("GB18030", 23940, 0x81, 0xFE, [](unsigned l, unsigned trail) {
            if (!in(trail, 0x40, 0x7E) && !in(trail, 0x80, 0xFE)) return -1;
            return int((l - 0x81) * 190 + trail - (trail < 0x7F ? 0x40 : 0x41));
        });
        for (const auto& [pointer, c] : kGb18030Moved) t[std::size_t(pointer)] = c;
        return t;
    }();
    return index;
}

// gb18030's four-byte sequences below the supplementary planes: each range of pointers runs
// over consecutive code points from the one given (the published table of these ranges).
constexpr std::pair<std::uint32_t, char32_t> kGb18030Ranges[] = {
    {0, 0x80}, {36, 0xA5}, {38, 0xA9}, {45, 0xB2}, {50, 0xB8}, {81, 0xD8}, {89, 0xE2}, {95, 0xEB}, {96, 0xEE},
    {100, 0xF4}, {103, 0xF8}, {104, 0xFB}, {105, 0xFD}, {109, 0x102}, {126, 0x114}, {133, 0x11C}, {148, 0x12C},
    {172, 0x145}, {175, 0x149}, {179, 0x14E}, {208, 0x16C}, {306, 0x1CF}, {307, 0x1D1}, {308, 0x1D3}, {309,
    0x1D5}, {310, 0x1D7}, {311, 0x1D9}, {312, 0x1DB}, {313, 0x1DD}, {341, 0x1FA}, {428, 0x252}, {443, 0x262},
    {544, 0x2C8}, {545, 0x2CC}, {558, 0x2DA}, {741, 0x3A2}, {742, 0x3AA}, {749, 0x3C2}, {750, 0x3CA}, {805,
    0x402}, {819, 0x450}, {820, 0x452}, {7922, 0x2011}, {7924, 0x2017}, {7925, 0x201A}, {7927, 0x201E}, {7934,
    0x2027}, {7943, 0x2031}, {7944, 0x2034}, {7945, 0x2036}, {7950, 0x203C}, {8062, 0x20AD}, {8148, 0x2104},
    {8149, 0x2106}, {8152, 0x210A}, {8164, 0x2117}, {8174, 0x2122}, {8236, 0x216C}, {8240, 0x217A}, {8262,
    0x2194}, {8264, 0x219A}, {8374, 0x2209}, {8380, 0x2210}, {8381, 0x2212}, {8384, 0x2216}, {8388, 0x221B},
    {8390, 0x2221}, {8392, 0x2224}, {8393, 0x2226}, {8394, 0x222C}, {8396, 0x222F}, {8401, 0x2238}, {8406,
    0x223E}, {8416, 0x2249}, {8419, 0x224D}, {8424, 0x2253}, {8437, 0x2262}, {8439, 0x2268}, {8445, 0x2270},
    {8482, 0x2296}, {8485, 0x229A}, {8496, 0x22A6}, {8521, 0x22C0}, {8603, 0x2313}, {8936, 0x246A}, {8946,
    0x249C}, {9046, 0x254C}, {9050, 0x2574}, {9063, 0x2590}, {9066, 0x2596}, {9076, 0x25A2}, {9092, 0x25B4},
    {9100, 0x25BE}, {9108, 0x25C8}, {9111, 0x25CC}, {9113, 0x25D0}, {9131, 0x25E6}, {9162, 0x2607}, {9164,
    0x260A}, {9218, 0x2641}, {9219, 0x2643}, {11329, 0x2E82}, {11331, 0x2E85}, {11334, 0x2E89}, {11336,
    0x2E8D}, {11346, 0x2E98}, {11361, 0x2EA8}, {11363, 0x2EAB}, {11366, 0x2EAF}, {11370, 0x2EB4}, {11372,
    0x2EB8}, {11375, 0x2EBC}, {11389, 0x2ECB}, {11682, 0x2FFC}, {11686, 0x3004}, {11687, 0x3018}, {11692,
    0x301F}, {11694, 0x302A}, {11714, 0x303F}, {11716, 0x3094}, {11723, 0x309F}, {11725, 0x30F7}, {11730,
    0x30FF}, {11736, 0x312A}, {11982, 0x322A}, {11989, 0x3232}, {12102, 0x32A4}, {12336, 0x3390}, {12348,
    0x339F}, {12350, 0x33A2}, {12384, 0x33C5}, {12393, 0x33CF}, {12395, 0x33D3}, {12397, 0x33D6}, {12510,
    0x3448}, {12553, 0x3474}, {12851, 0x359F}, {12962, 0x360F}, {12973, 0x361B}, {13738, 0x3919}, {13823,
    0x396F}, {13919, 0x39D1}, {13933, 0x39E0}, {14080, 0x3A74}, {14298, 0x3B4F}, {14585, 0x3C6F}, {14698,
    0x3CE1}, {15583, 0x4057}, {15847, 0x4160}, {16318, 0x4338}, {16434, 0x43AD}, {16438, 0x43B2}, {16481,
    0x43DE}, {16729, 0x44D7}, {17102, 0x464D}, {17122, 0x4662}, {17315, 0x4724}, {17320, 0x472A}, {17402,
    0x477D}, {17418, 0x478E}, {17859, 0x4948}, {17909, 0x497B}, {17911, 0x497E}, {17915, 0x4984}, {17916,
    0x4987}, {17936, 0x499C}, {17939, 0x49A0}, {17961, 0x49B8}, {18664, 0x4C78}, {18703, 0x4CA4}, {18814,
    0x4D1A}, {18962, 0x4DAF}, {19043, 0x9FA6}, {33469, 0xE76C}, {33470, 0xE7C8}, {33471, 0xE7E7}, {33484,
    0xE815}, {33485, 0xE819}, {33490, 0xE81F}, {33497, 0xE827}, {33501, 0xE82D}, {33505, 0xE833}, {33513,
    0xE83C}, {33520, 0xE844}, {33536, 0xE856}, {33550, 0xE865}, {37845, 0xF92D}, {37921, 0xF97A}, {37948,
    0xF996}, {38029, 0xF9E8}, {38038, 0xF9F2}, {38064, 0xFA10}, {38065, 0xFA12}, {38066, 0xFA15}, {38069,
    0xFA19}, {38075, 0xFA22}, {38076, 0xFA25}, {38078, 0xFA2A}, {39108, 0xFE32}, {39109, 0xFE45}, {39113,
    0xFE53}, {39114, 0xFE58}, {39115, 0xFE67}, {39116, 0xFE6C}, {39265, 0xFF5F}, {39394, 0xFFE6}, {189000,
    0x10000}
};

// Gives the code point of a four-byte pointer, or zero where there is none: between 39,419 and
// 189,000, and above 1,237,575.
char32_t gb18030Range(std::uint32_t pointer)
{
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return 0;
    // The supplementary planes are one straight run: 189,000 is U+10000 and 1,237,575 is U+10FFFF.
    if (pointer >= 189000) return 0x10000 + pointer - 189000;
    // Must come before the table search, whose range from 820 would give U+1E3F for this pointer.
    if (pointer == 7457) return 0xE7C7;
    // Finds the first range that starts after the pointer, then steps back to the one holding it;
    // the table must stay sorted. Pointer 40 stops at 45, steps back to 38 and gives U+00A9 + 2 =
    // U+00AB. The ranges starting at 0 and at 189,000 keep the search off both ends of the table.
    const auto* r = std::upper_bound(std::begin(kGb18030Ranges), std::end(kGb18030Ranges), pointer,
                                     [](std::uint32_t p, const auto& range) { return p < range.first; });
    --r;
    return r->second + (pointer - r->first);
}

// The decoders of the encodings whose characters are one byte or two: lead(c) tells whether c
// starts a pair, single(c) writes a byte that does not, pair(lead, c) writes what a pair gives.
template <typename Lead, typename Single, typename Pair>
QByteArray decodePairs(Bytes b, std::size_t n, Writer& w, Lead lead, Single single, Pair pair)
{
    // The pending lead byte, zero for none. This works because zero is not a lead in the encodings
    // decoded here.
    unsigned first = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned c = b[i];
        // The lead is cleared before pair runs, so the byte after a pair starts afresh whether or
        // not the pair was valid.
        if (first)
            pair(std::exchange(first, 0u), c);
        else if (lead(c))
            first = c;
        else
            single(c);
    }
    // Input that ends after a lead byte gives one error for it.
    if (first) w.error();
    return w.done();
}

QByteArray decodeEucKr(Bytes b, std::size_t n)
{
    Writer w{qsizetype(n)};
    const auto& index = eucKr();
    // 0xB0 0xA1 is 47 × 190 + 96 = 9026, U+AC00. Outside a pair, 0x80 and 0xFF are neither ASCII
    // nor leads and become errors.
    return decodePairs(
        b, n, w, [](unsigned c) { return in(c, 0x81, 0xFE); }, [&w](unsigned c) { c < 0x80 ? w.put(c) : w.error(); },
        [&](unsigned l, unsigned c) { w.pair(in(c, 0x41, 0xFE) ? index[(l - 0x81) * 190 + c - 0x41] : 0, c); });
}

QByteArray decodeShiftJis(Bytes b, std::size_t n)
{
    Writer w{qsizetype(n)};
    const auto& index = jis0208();
    // 0x80 stands for itself, and a half-width katakana byte is moved by a fixed distance: 0xB1
    // becomes U+FF71. What remains, 0xA0 and 0xFD to 0xFF, is an error.
    const auto single = [&w](unsigned c) {
        if (c <= 0x80)
            w.put(c);
        else if (in(c, 0xA1, 0xDF))
            w.put(0xFF61 - 0xA1 + c);
        else
            w.error();
    };
    const auto pair = [&](unsigned l, unsigned c) {
        // Stays -1 for a trail byte outside both ranges, which pair then reports as an error.
        int pointer = -1;
        if (in(c, 0x40, 0x7E) || in(c, 0x80, 0xFC))
            pointer = int((l - (l < 0xA0 ? 0x81 : 0xC1)) * 188 + c - (c < 0x7F ? 0x40 : 0x41));
        // Leads 0xF0 to 0xF9 are computed, not looked up: 0xF0 0x40 is pointer 47 × 188 = 8836 and
        // gives U+E000. A pointer of -1 turns into a huge unsigned number and so falls outside the
        // range.
        if (in(unsigned(pointer), 8836, 10715))
            w.put(0xE000 - 8836 + char32_t(pointer));   // the user-defined rows: private use
        else
            w.pair(pointer >= 0 ? index[std::size_t(pointer)] : 0, c);
    };
    return decodePairs(
        b, n, w, [](unsigned c) { return in(c, 0x81, 0x9F) || in(c, 0xE0, 0xFC); }, single, pair);
}

QByteArray decodeBig5(Bytes b, std::size_t n)
{
    Writer w{qsizetype(n)};
    const auto& index = big5();
    const auto pair = [&](unsigned l, unsigned c) {
        int pointer = -1;
        if (in(c, 0x40, 0x7E) || in(c, 0xA1, 0xFE)) pointer = int((l - 0x81) * 157 + c - (c < 0x7F ? 0x40 : 0x62));
        // Four pairs stand for a letter with a combining mark: two code points.
        if (pointer == 1133 || pointer == 1135 || pointer == 1164 || pointer == 1166) {
            // The index holds one code point per pointer, so these are written by hand. 0x88 0x62
            // is 7 × 157 + 34 = 1133 and gives U+00CA, then U+0304.
            w.put(pointer < 1164 ? 0x00CA : 0x00EA);
            w.put(pointer == 1133 || pointer == 1164 ? 0x0304 : 0x030C);
        } else {
            w.pair(pointer >= 0 ? index[std::size_t(pointer)] : 0, c);
        }
    };
    return decodePairs(
        b, n, w, [](unsigned c) { return in(c, 0x81, 0xFE); }, [&w](unsigned c) { c < 0x80 ? w.put(c) : w.error(); },
        pair);
}

QByteArray decodeGb18030(Bytes b, std::size_t n)
{
    Writer w{qsizetype(n)};
    const auto& index = gb18030();
    unsigned first = 0, second = 0, third = 0;   // the sequence so far: second and third only after first
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned c = b[i];
        // The branches after this one test third before second, because the earlier bytes stay set
        // while a sequence grows. Outside a sequence, 0x80 is the euro sign and 0xFF an error.
        if (!first) {
            if (c < 0x80)
                w.put(c);
            else if (c == 0x80)
                w.put(0x20AC);
            else if (c != 0xFF)
                first = c;
            else
                w.error();
        } else if (third) {
            // A four-byte sequence alternates a byte from 0x81 to 0xFE with a digit from 0x30 to
            // 0x39, so the fourth must be a digit again.
            if (!in(c, 0x30, 0x39)) {
                // The second, third and this byte are read again.
                first = second = third = 0;
                w.error();
                // From the fourth byte, three back plus the loop's own increment lands on the
                // second. Three bytes have been read before this one, so i cannot drop below zero.
                i -= 3;
                continue;
            }
            // The weights come from 10 digits and 126 byte values: 10 × 126 × 10, 126 × 10, and
            // 10. 0x81 0x30 0x81 0x30 is pointer 0, U+0080; 0x90 0x30 0x81 0x30 is 15 × 12600 =
            // 189,000, U+10000.
            const std::uint32_t pointer =
                (first - 0x81) * 12600 + (second - 0x30) * 1260 + (third - 0x81) * 10 + c - 0x30;
            first = second = third = 0;
            if (const char32_t cp = gb18030Range(pointer))
                w.put(cp);
            else
                w.error();
        } else if (second) {
            if (in(c, 0x81, 0xFE)) {
                third = c;
            } else {
                // Only the lead is in error. The digit held in second is ASCII and comes out as
                // text when it is read again.
                first = second = 0;
                w.error();
                i -= 2;   // the second byte and this one are read again
            }
        } else if (in(c, 0x30, 0x39)) {
            second = c;
        } else {
            const unsigned l = std::exchange(first, 0u);
            // The same trail ranges and column formula as in gb18030(), so that bytes and table
            // agree.
            const bool trail = in(c, 0x40, 0x7E) || in(c, 0x80, 0xFE);
            w.pair(trail ? index[(l - 0x81) * 190 + c - (c < 0x7F ? 0x40 : 0x41)] : 0, c);
        }
    }
    // One error covers an unfinished sequence of any length: 0x81 0x30 at the end gives U+FFFD and
    // no '0'.
    if (first) w.error();
    return w.done();
}

QByteArray decodeEucJp(Bytes b, std::size_t n)
{
    Writer w{qsizetype(n)};
    const auto& j208 = jis0208();
    const auto& j212 = jis0212();
    unsigned lead = 0;
    bool x0212 = false;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned c = b[i];
        // After 0x8E a single byte gives a half-width katakana, 0xB1 for instance U+FF71.
        if (lead == 0x8E && in(c, 0xA1, 0xDF)) {
            lead = 0;
            w.put(0xFF61 - 0xA1 + c);
        } else if (lead == 0x8F && in(c, 0xA1, 0xFE)) {
            // The second byte of a three-byte sequence takes the place of the lead, and the flag
            // remembers which table the third byte needs.
            x0212 = true;
            lead = c;
        } else if (lead) {
            const unsigned l = std::exchange(lead, 0u);
            char32_t cp = 0;
            // 0xA4 0xA2 is 3 × 94 + 1 = 283, U+3042, the entry Shift_JIS reaches with 0x82 0xA0. A
            // lead still at 0x8E or 0x8F fails the first test, so its pair is an error.
            if (in(l, 0xA1, 0xFE) && in(c, 0xA1, 0xFE)) cp = (x0212 ? j212 : j208)[(l - 0xA1) * 94 + c - 0xA1];
            // Cleared after valid and bad pairs alike, or the next two-byte character would be
            // looked up in the wrong table.
            x0212 = false;
            w.pair(cp, c);
        } else if (c < 0x80) {
            w.put(c);
        } else if (c == 0x8E || c == 0x8F || in(c, 0xA1, 0xFE)) {
            lead = c;
        } else {
            w.error();
        }
    }
    if (lead) w.error();
    return w.done();
}

QByteArray decodeIso2022Jp(Bytes b, std::size_t n)
{
    Writer w{qsizetype(n)};
    const auto& index = jis0208();
    enum State { Ascii, Roman, Katakana, LeadByte, TrailByte, EscapeStart, Escape };
    // state is what the next byte is read as; output is the character set last switched to, where
    // reading resumes after a broken escape.
    State state = Ascii, output = Ascii;
    unsigned lead = 0;
    // Set by a switch and cleared by the next byte read as text, so that a second switch directly
    // after it can be told.
    bool outputFlag = false;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned c = b[i];
        switch (state) {
        case Ascii:
        case Roman:
            if (c == 0x1B) {
                state = EscapeStart;
                break;
            }
            outputFlag = false;
            // The shift controls 0x0E and 0x0F are errors, as is a byte with the top bit set.
            // Roman differs from ASCII in two places: 0x5C is the yen sign and 0x7E the overline.
            if (c > 0x7F || c == 0x0E || c == 0x0F)
                w.error();
            else if (state == Roman && c == 0x5C)
                w.put(0x00A5);
            else if (state == Roman && c == 0x7E)
                w.put(0x203E);
            else
                w.put(c);
            break;
        case Katakana:
            if (c == 0x1B) {
                state = EscapeStart;
                break;
            }
            outputFlag = false;
            if (in(c, 0x21, 0x5F))
                w.put(0xFF61 - 0x21 + c);
            else
                w.error();
            break;
        case LeadByte:
            if (c == 0x1B) {
                state = EscapeStart;
                break;
            }
            outputFlag = false;
            if (in(c, 0x21, 0x7E)) {
                lead = c;
                state = TrailByte;
            } else {
                w.error();
            }
            break;
        case TrailByte:
            // The escape cuts a pair in half: the lead byte becomes an error, and the escape is
            // still followed.
            if (c == 0x1B) {
                state = EscapeStart;
                w.error();
                break;
            }
            // Set before the lookup, so a bad pair also leaves the decoder waiting for a new lead.
            // Its trail byte is used up, not read again as in the other decoders.
            state = LeadByte;
            if (in(c, 0x21, 0x7E)) {
                // Seven-bit pairs share the table's first 94 rows: 0x24 0x22 is 3 × 94 + 1 = 283,
                // U+3042.
                if (const char32_t cp = index[(lead - 0x21) * 94 + c - 0x21]) {
                    w.put(cp);
                    break;
                }
            }
            w.error();
            break;
        case EscapeStart:
            // lead is free between pairs, so it holds the escape's second byte until the third
            // decides.
            if (c == 0x24 || c == 0x28) {
                lead = c;
                state = Escape;
            } else {
                outputFlag = false;
                state = output;
                w.error();
                // Undoes the loop's increment, so that this byte is read as text in the restored
                // state. The escape byte came before it, so i is at least 1.
                --i;   // read again
            }
            break;
        case Escape: {
            const unsigned l = std::exchange(lead, 0u);
            // EscapeStart can serve as the mark for no match, since no escape sequence leads to
            // it.
            State to = EscapeStart;   // none
            if (l == 0x28 && c == 0x42)
                to = Ascii;
            else if (l == 0x28 && c == 0x4A)
                to = Roman;
            else if (l == 0x28 && c == 0x49)
                to = Katakana;
            else if (l == 0x24 && (c == 0x40 || c == 0x42))
                to = LeadByte;
            if (to != EscapeStart) {
                // At the start of a text, ESC ( B followed at once by ESC $ B gives one U+FFFD,
                // from the second switch; a single switch gives none. Either way the new character
                // set holds.
                state = output = to;
                // Two switches in a row with nothing between them: an error.
                if (std::exchange(outputFlag, true)) w.error();
            } else {
                outputFlag = false;
                state = output;
                w.error();
                // From the third byte, two back plus the loop's increment lands on the byte after
                // the escape.
                i -= 2;   // the byte after the escape and this one are read again
            }
            break;
        }
        }
    }
    // Input that ends inside a pair or an escape sequence gives an error for the part left open.
    if (state == TrailByte || state == EscapeStart || state == Escape) w.error();
    // The loop is over and cannot step back, so the byte is written here. It is 0x24 or 0x28,
    // which Roman and ASCII read alike.
    if (state == Escape) {
        // The byte after the escape is read again, in the state the text was in.
        if (output == Katakana)
            w.put(0xFF61 - 0x21 + lead);
        else if (output == LeadByte)
            w.error();   // a lead byte with nothing after it
        else
            w.put(lead);
    }
    return w.done();
}
}

namespace PageDecoders {
// Well-formed input comes out byte for byte the same, a byte order mark included. An ill-formed
// sequence becomes U+FFFD, and the byte that broke it is read again.
QByteArray Utf8(const QByteArray& bytes)
{
    const auto* b = reinterpret_cast<Bytes>(bytes.constData());
    const std::size_t n = std::size_t(bytes.size());
    Writer w(bytes.size());
    char32_t cp = 0;
    // lower and upper bound the next continuation byte. Some leads narrow them for the byte that
    // directly follows, and they are reset after it.
    unsigned needed = 0, seen = 0, lower = 0x80, upper = 0xBF;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned c = b[i];
        if (needed == 0) {
            if (c < 0x80) {
                w.put(c);
            } else if (in(c, 0xC2, 0xDF)) {
                needed = 1;
                cp = c & 0x1F;
            } else if (in(c, 0xE0, 0xEF)) {
                // 0xE0 with a byte below 0xA0 would be an overlong form, and 0xED with one above
                // 0x9F a surrogate.
                if (c == 0xE0) lower = 0xA0;
                if (c == 0xED) upper = 0x9F;
                needed = 2;
                cp = c & 0xF;
            } else if (in(c, 0xF0, 0xF4)) {
                // Below 0x90, 0xF0 would give an overlong form; above 0x8F, 0xF4 would pass
                // U+10FFFF.
                if (c == 0xF0) lower = 0x90;
                if (c == 0xF4) upper = 0x8F;
                needed = 3;
                cp = c & 0x7;
            } else {
                // A continuation byte without a lead, or a byte that begins no valid sequence:
                // 0xC0, 0xC1 and 0xF5 to 0xFF.
                w.error();
            }
            continue;
        }
        if (!in(c, lower, upper)) {
            // The sequence so far is one error; this byte starts afresh.
            cp = 0;
            // 0xE2 0x82 0x41 gives one U+FFFD and then 'A'. The state must be cleared before the
            // byte is read again, or it would fail here once more.
            needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            w.error();
            --i;
            continue;
        }
        lower = 0x80;
        upper = 0xBF;
        // Six bits are added per byte: for 0xE2 0x82 0xAC, cp goes from 2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
        if (++seen == needed) {
            w.put(cp);
            cp = 0;
            needed = seen = 0;
        }
    }
    if (needed) w.error();
    return w.done();
}

// The caller chooses the byte order; a byte order mark is not looked for and comes out as U+FEFF.
QByteArray Utf16(const QByteArray& bytes, bool bigEndian)
{
    const auto* b = reinterpret_cast<Bytes>(bytes.constData());
    const std::size_t n = std::size_t(bytes.size());
    Writer w(bytes.size());
    char16_t leadSurrogate = 0;
    for (std::size_t i = 0; i + 1 < n; i += 2) {
        const char16_t unit = bigEndian ? char16_t(b[i] << 8 | b[i + 1]) : char16_t(b[i + 1] << 8 | b[i]);
        if (leadSurrogate) {
            const char16_t l = std::exchange(leadSurrogate, char16_t(0));
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
                w.put(0x10000 + ((char32_t(l) - 0xD800) << 10) + (unit - 0xDC00));
                continue;
            }
            w.error();   // a lone lead surrogate; this unit is read afresh
        }
        if (unit >= 0xD800 && unit <= 0xDBFF)
            leadSurrogate = unit;
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
            w.error();
        else
            w.put(unit);
    }
    // An unpaired lead surrogate and an odd last byte give one error between them, even when both
    // are there.
    if (leadSurrogate || n % 2) w.error();
    return w.done();
}

// Names are compared exactly, case included. For another name the result is false and text is left
// as it was.
bool MultiByte(std::string_view encoding, const QByteArray& bytes, QByteArray& text)
{
    const auto* b = reinterpret_cast<Bytes>(bytes.constData());
    const std::size_t n = std::size_t(bytes.size());
    // GBK shares the gb18030 decoder, so four-byte sequences are read under that name too.
    if (encoding == "EUC-KR")
        text = decodeEucKr(b, n);
    else if (encoding == "Shift_JIS")
        text = decodeShiftJis(b, n);
    else if (encoding == "Big5")
        text = decodeBig5(b, n);
    else if (encoding == "GBK" || encoding == "gb18030")
        text = decodeGb18030(b, n);
    else if (encoding == "EUC-JP")
        text = decodeEucJp(b, n);
    else if (encoding == "ISO-2022-JP")
        text = decodeIso2022Jp(b, n);
    else
        return false;
    return true;
}
}
