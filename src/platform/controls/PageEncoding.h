#pragma once
// Reads a page's bytes as text the way a browser picks their encoding: a byte-order mark first,
// then the charset of the reply's Content-Type, then a <meta charset> or <meta http-equiv> in the
// first 1,024 bytes; failing those, UTF-8 when the bytes are valid UTF-8, else windows-1252.
#include <QByteArray>
#include <cstdint>
#include <string_view>

// The page as UTF-8, every byte sequence that is no character in its encoding read as U+FFFD. A
// page that is already valid UTF-8 (the usual case) comes back as the same bytes without a copy.
QByteArray DecodePage(const QByteArray& page, const QByteArray& contentType = QByteArray());

// The name of the encoding DecodePage reads the page in, as browsers name it ("UTF-8",
// "UTF-16LE", "windows-1252", "Shift_JIS", "replacement", ...).
QByteArray PageEncodingName(const QByteArray& page, const QByteArray& contentType = QByteArray());

// The encoding a label stands for (a charset named by a reply or a <meta>), by the labels browsers
// know, with blanks around it ignored and letters in any case: "GBK" for "gb2312", "windows-1252"
// for "latin1", "replacement" for "iso-2022-kr"; empty for a label they do not know.
QByteArray PageEncodingOfLabel(std::string_view label);

// The character a windows-1252 byte stands for (0x81, 0x8D, 0x8F, 0x90 and 0x9D stand for
// themselves). Old pages meant these when they wrote the C1 range as numbers ("&#128;").
std::uint32_t Windows1252Char(unsigned char byte);
