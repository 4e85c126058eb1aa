#pragma once
// How a link test decides what to fetch and what counts as a link or a banner on a page.
// Pure string work over the lists the download engine fills; no database, no network.
#include <QString>
#include <QStringList>

// The address fetched for a link page: as stored; an address that names no path at all
// ("http://host") gets the root's "/".
QString FetchAddress(const QString& pageAddress);

// Lower-cases url in place and returns it without its first "www.".
QString StripWWW(QString& url);
// url becomes its lower-case form with exactly one trailing "/" added (add) or one removed.
QString SetTrailingSlash(QString& url, bool add);
// With an IP address, url is lower-cased in place and the result names the same page on that
// address; without one, url is returned as it is.
QString SubstituteIPAddress(QString& url, const QString& ipAddress);

// The spellings of a home page that count as a link to it. homePage is normalised in place (read
// as a browser reads an address, then lower case, no trailing "/"): that is the form the log shows.
QStringList AcceptedForms(QString& homePage, const QString& ipAddress);

// Whether a link target equals one of the forms, ignoring letter case, surrounding spaces and
// the way the address is percent-encoded.
bool FindLink(const QStringList& targets, const QStringList& forms);
// Whether an image source names the image file (the text after its last "/"), ignoring letter
// case and percent-encoding. The file name is read as the same text in a page's <img src> is.
bool FindImage(const QStringList& sources, const QString& imageFile);
