#pragma once
// Addresses read the way a browser reads them: the WHATWG URL parser (the parts a page's link
// targets and a home page can need) and its serialisation, the href a browser shows for an <a>
// or <img> of a page. QUrl follows RFC 3986 and differs on what pages really hold: tabs and line
// breaks inside an address, backslashes, default ports, "http:host", stray "%" signs,
// international host names.
#include <QString>
#include <QStringView>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace WebUrl {

// A parsed URL. Every component holds ASCII text, already percent-encoded.
struct Url
{
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;
    int port = -1;   // -1: none, or the scheme's default
    bool opaquePath = false;
    std::vector<std::string> path;   // one segment, the whole path, when opaquePath
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    bool special() const;
    std::string href() const;
};

// input parsed on its own (base null) or against base; nothing when it is not a valid URL.
std::optional<Url> Parse(std::u32string_view input, const Url* base = nullptr);
std::optional<Url> Parse(QStringView input, const Url* base = nullptr);

// The href of input, parsed on its own: nothing when it is not a valid URL.
std::optional<QString> Href(QStringView input);

// The href of each of a page's targets against the page's address. A target that is not a valid
// URL is kept as the page wrote it, as a browser's href does; so is every target when the base is
// not a valid URL. The common targets (relative paths and plain http(s) addresses with a
// lower-case host name, which come out as they go in) are joined as text, without a full parse;
// so is the base's own folder when the base is such an address, and the base is then parsed only
// when a target first needs it. One resolver serves one thread.
class Resolver
{
public:
    // Skipped: every target goes through the full parse (the joined text must equal its answer).
    enum class Shortcuts { Taken, Skipped };
    explicit Resolver(const QString& base, Shortcuts shortcuts = Shortcuts::Taken);

    // value: UTF-8 as the page has it, not yet trimmed.
    QString operator()(std::string_view value) const;

private:
    const Url& base() const;

    QString m_baseText;
    bool m_valid = false;                  // the base is a valid URL
    mutable std::optional<Url> m_base;     // parsed when a target first needs the full parse
    bool m_short = false;
    QString m_folder;                      // the base's folder, ending in "/"
    qsizetype m_root = 0;                  // the length of its scheme and host with "/"
};

}
