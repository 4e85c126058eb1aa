#pragma once
// Reads a page's bytes as text the way a browser picks their encoding: a byte-order mark first,
// then the charset of the reply's Content-Type, then a <meta charset> or <meta http-equiv> in the
// first 1,024 bytes; failing those, UTF-8 when the bytes are valid UTF-8, else windows-1252.
#include <QByteArray>
#include <cstdint>

// The page as UTF-8. A page that is already UTF-8 (the usual case) comes back as the same bytes
// without a copy.
QByteArray DecodePage(const QByteArray& page, const QByteArray& contentType = QByteArray());

// The name of the encoding DecodePage reads the page in ("UTF-8", "UTF-16LE", "windows-1252",
// or the name of another encoding a page may declare, in lower case).
QByteArray PageEncodingName(const QByteArray& page, const QByteArray& contentType = QByteArray());

// The character a windows-1252 byte stands for (0x81, 0x8D, 0x8F, 0x90 and 0x9D stand for
// themselves). Old pages meant these when they wrote the C1 range as numbers ("&#128;").
std::uint32_t Windows1252Char(unsigned char byte);
