#pragma once
// The decoders of the encodings a page may come in whose bytes are more than a table of 128
// characters: UTF-8 and UTF-16 with their error rules, and the Chinese, Japanese and Korean
// multi-byte encodings. Each turns the bytes into UTF-8 as a browser reads them: a byte sequence
// that is not a character becomes one U+FFFD, and a bad sequence never takes an ASCII byte with it
// (the byte is read again on its own), so a quote or ">" after a broken character still ends the
// attribute or the tag.
#include <QByteArray>
#include <string_view>

namespace PageDecoders {
// bytes read as UTF-8, each invalid sequence as one U+FFFD (for bytes that are not valid UTF-8).
QByteArray Utf8(const QByteArray& bytes);
QByteArray Utf16(const QByteArray& bytes, bool bigEndian);
// One of "EUC-KR", "Shift_JIS", "Big5", "GBK", "gb18030", "EUC-JP" and "ISO-2022-JP"; false for
// any other name.
bool MultiByte(std::string_view encoding, const QByteArray& bytes, QByteArray& text);
}
