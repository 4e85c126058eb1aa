#pragma once
// Reads a page's bytes as text the way a browser picks their encoding: a byte-order mark first,
// then the charset of the reply's Content-Type, then a <meta charset> or <meta http-equiv> in the
// first 1,024 bytes; failing those, UTF-8 when the bytes are valid UTF-8, else windows-1252.
#include <QByteArray>

// The page as UTF-8. A page that is already UTF-8 (the usual case) comes back as the same bytes
// without a copy.
QByteArray DecodePage(const QByteArray& page, const QByteArray& contentType = QByteArray());

// The name of the encoding DecodePage reads the page in ("UTF-8", "UTF-16LE", "windows-1252",
// or the name of another encoding a page may declare, in lower case).
QByteArray PageEncodingName(const QByteArray& page, const QByteArray& contentType = QByteArray());
