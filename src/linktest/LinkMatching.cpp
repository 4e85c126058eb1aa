#include "linktest/LinkMatching.h"

namespace {
// Leading and trailing blanks only: other white space is part of the text.
QString trimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' ')) ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' ')) --e;
    return s.mid(b, e - b);
}
}

QString FetchAddress(const QString& pageAddress)
{
    // Letter case counts: ".HTM" is not one of these endings.
    static const char* const kFour[] = {".htm", "html", ".asp", ".cfm", ".exe", ".cgi", ".txt", ".doc"};
    for (const char* ending : kFour)
        if (pageAddress.right(4) == QLatin1String(ending))
            return pageAddress;
    if (pageAddress.right(3) == QLatin1String(".pl") || pageAddress.right(1) == QLatin1String("/"))
        return pageAddress;
    return pageAddress + QLatin1Char('/');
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
    for (const QString& f : forms)
        wanted.append(trimBlanks(f).toUpper());
    for (const QString& t : targets)
        if (wanted.contains(trimBlanks(t).toUpper()))
            return true;
    return false;
}

bool FindImage(const QStringList& sources, const QString& imageFile)
{
    // The first image of a page is never taken for the banner.
    const QString wanted = imageFile.toUpper();
    for (qsizetype i = 1; i < sources.size(); ++i) {
        const QString& s = sources.at(i);
        const QString name = s.mid(s.lastIndexOf(QLatin1Char('/')) + 1);
        if (name.toUpper() == wanted)
            return true;
    }
    return false;
}
