#include "linktest/LinkMatching.h"

#include "platform/controls/WebUrl.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {
// Leading and trailing blanks only: other white space is part of the text.
QStringView trimBlanks(QStringView s)
{
    qsizetype from = 0, to = s.size();
    while (from < to && s[from] == u' ') ++from;
    while (to > from && s[to - 1] == u' ') --to;
    return s.sliced(from, to - from);
}

// One spelling for every percent-encoding of the same address: a page writes "caf%C3%A9" where
// the stored address says "café" (or the other way round), and the page's lists show what the
// parser made of it. Escapes are decoded when what they stand for is UTF-8 text; otherwise the
// text is left as it is.
QString decodePercent(QStringView s)
{
    if (!s.contains(QLatin1Char('%')))
        return s.toString();
    const QByteArray bytes = QByteArray::fromPercentEncoding(s.toUtf8());
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    return utf8.hasError() ? s.toString() : decoded;
}

// Whether s is ASCII without "%": its folded form is then its ASCII upper case, of the same
// length. Four characters are looked at in one step, as every target of a page passes here.
bool plainAscii(QStringView s)
{
    const char16_t* p = s.utf16();
    const qsizetype n = s.size();
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        std::uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        if (w & 0xFF80FF80FF80FF80ull) return false;   // outside ASCII
        const std::uint64_t x = w ^ 0x0025002500250025ull;   // a "%" becomes zero
        if ((x - 0x0001000100010001ull) & ~x & 0x8000800080008000ull) return false;
    }
    for (; i < n; ++i)
        if (p[i] >= 128 || p[i] == u'%') return false;
    return true;
}

char16_t asciiUpper(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c;
}

// The text as it is compared: escapes decoded, then upper case (the full mapping: "ß" is "SS").
QString folded(QStringView s)
{
    if (plainAscii(s)) {
        QString out(s.size(), Qt::Uninitialized);
        std::transform(s.utf16(), s.utf16() + s.size(), reinterpret_cast<char16_t*>(out.data()), asciiUpper);
        return out;
    }
    return decodePercent(s).toUpper();
}

// How a link target or a home page form is compared: blanks around it and letter case do not count.
QString comparable(QStringView s)
{
    return folded(trimBlanks(s));
}

// Whether plain (see plainAscii) upper-cased equals wanted, without making the upper-case copy.
bool sameAsciiUpper(QStringView plain, QStringView wanted)
{
    if (plain.size() != wanted.size()) return false;
    for (qsizetype i = 0; i < plain.size(); ++i)
        if (asciiUpper(plain[i].unicode()) != wanted[i].unicode()) return false;
    return true;
}

// Whether folded(s) is one of wanted (each folded already). Plain text, the usual target, is
// compared as it stands; only text with escapes or characters outside ASCII is folded.
bool sameFolded(QStringView s, const QStringList& wanted)
{
    if (!plainAscii(s)) return wanted.contains(folded(s));
    return std::any_of(wanted.begin(), wanted.end(), [&](const QString& w) { return sameAsciiUpper(s, w); });
}
}

QString FetchAddress(const QString& pageAddress)
{
    // The address is fetched as stored (a page, a script with its query, a folder: the server
    // decides, and redirects are followed). Only an address that names no path at all gets the
    // root's "/", before its query or fragment if it has one.
    const qsizetype scheme = pageAddress.indexOf(QLatin1String("://"));
    const qsizetype hostStart = scheme < 0 ? 0 : scheme + 3;
    qsizetype hostEnd = hostStart;
    while (hostEnd < pageAddress.size() && !QStringLiteral("/?#").contains(pageAddress.at(hostEnd)))
        ++hostEnd;
    if (hostEnd == hostStart || (hostEnd < pageAddress.size() && pageAddress.at(hostEnd) == QLatin1Char('/')))
        return pageAddress;
    return pageAddress.left(hostEnd) + QLatin1Char('/') + pageAddress.mid(hostEnd);
}

QString StripWWW(QString& url)
{
    url = url.toLower();
    const qsizetype at = url.indexOf(QLatin1String("www."));
    if (at < 0)
        return url;
    return url.left(at) + url.mid(at + 4);
}

QString SetTrailingSlash(QString& url, bool add)
{
    url = url.toLower() + QLatin1Char('/');
    if (add) {
        if (url.endsWith(QLatin1String("//")))
            url.chop(1);
    } else {
        url.chop(1);
        if (url.endsWith(QLatin1Char('/')))
            url.chop(1);
    }
    return url;
}

QString SubstituteIPAddress(QString& url, const QString& ipAddress)
{
    if (ipAddress.isEmpty())
        return url;
    url = url.toLower();
    // The host is replaced by the address: what stands before "www." (or, for a host without
    // it, the scheme with its "//") is kept, and the path after the host follows the address.
    QString result;
    const qsizetype www = url.indexOf(QLatin1String("www."));
    if (www >= 0) {
        result = url.left(www);
    } else {
        const qsizetype scheme = url.indexOf(QLatin1String("//"));
        if (scheme >= 0)
            result = url.left(scheme + 2);
    }
    result += ipAddress + QLatin1Char('/');
    int slashes = 0;
    for (qsizetype i = 0; i < url.size(); ++i) {
        if (url.at(i) == QLatin1Char('/') && ++slashes == 3) {
            result += url.mid(i + 1);
            break;
        }
    }
    return result;
}

QStringList AcceptedForms(QString& homePage, const QString& ipAddress)
{
    // The page's targets are listed as a browser reads them; the home page is read the same way,
    // so that both sides compare alike. One that is no valid address is taken as stored.
    if (const std::optional<QString> href = WebUrl::Href(homePage)) homePage = *href;
    const QString a = SetTrailingSlash(homePage, true);
    const QString b = SetTrailingSlash(homePage, false);
    QString stripped = StripWWW(homePage);
    const QString c = SetTrailingSlash(stripped, true);
    stripped = StripWWW(homePage);
    const QString d = SetTrailingSlash(stripped, false);
    const QString e = SubstituteIPAddress(homePage, ipAddress);
    return {homePage, a, b, c, d, e};
}

bool FindLink(const QStringList& targets, const QStringList& forms)
{
    QStringList wanted;
    wanted.reserve(forms.size());
    for (const QString& f : forms)
        wanted.append(comparable(f));
    return std::any_of(targets.begin(), targets.end(), [&](const QString& t) { return sameFolded(trimBlanks(t), wanted); });
}

namespace {
// The image file as a browser reads the same text in an <img src>: tabs and line breaks
// removed, the ends trimmed of controls and spaces, backslashes as slashes, characters escaped.
// A name that reaches outside its folder ("/banner.gif", "../banner.gif", an address) is taken
// as stored, and so never equals the last part of a source.
QString imageFileAsListed(const QString& imageFile)
{
    // The usual name ("banner.gif": letters, digits and signs that a path keeps as they are; no
    // "/", ":", "%", blanks or dot segment) reads back as it is, without a parse.
    const auto keptAsIs = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
            || QStringView(u"-._~!$&()*+,;=@").contains(c);
    };
    if (!imageFile.isEmpty() && imageFile != QLatin1String(".") && imageFile != QLatin1String("..")
        && std::all_of(imageFile.begin(), imageFile.end(), keptAsIs))
        return imageFile;
    static const QString folder = QStringLiteral("http://h/d/");
    static const std::optional<WebUrl::Url> base = WebUrl::Parse(QStringView(folder));
    const std::optional<WebUrl::Url> url = WebUrl::Parse(QStringView(imageFile), &*base);
    const QString href = url ? QString::fromLatin1(url->href()) : QString();
    return href.startsWith(folder) ? href.mid(folder.size()) : imageFile;
}
}

bool FindImage(const QStringList& sources, const QString& imageFile)
{
    const QStringList wanted{folded(imageFileAsListed(imageFile))};
    return std::any_of(sources.begin(), sources.end(), [&](const QString& s) {
        return sameFolded(QStringView(s).sliced(s.lastIndexOf(QLatin1Char('/')) + 1), wanted);
    });
}
