#pragma once
// Reads a comma-delimited link file as text, a piece at a time: memory stays bounded by the
// fields kept, never by the size of the file or of one line.
//
// The encoding is settled before the first field: a byte-order mark names UTF-8, UTF-16 LE or
// UTF-16 BE; without one, a file whose bytes are all valid UTF-8 is read as UTF-8 (plain ASCII
// included), any other as Windows-1252, the code page such files are written in.
#include <QFile>
#include <QString>
#include <QStringDecoder>

class LinkFileReader
{
public:
    enum class Encoding { Utf8, Utf16LE, Utf16BE, Windows1252 };

    // Opens the file (error 53, file not found, when it cannot be read). markOnly: trust the
    // byte-order mark alone and read a file without one as UTF-8, sparing the pass over the
    // whole file; enough for what is plain ASCII in every such encoding (the first line's
    // separators), not for the fields themselves.
    explicit LinkFileReader(const QString& path, bool markOnly = false);

    Encoding encoding() const { return m_encoding; }

    // The next field into *field (null: read past and dropped). Commas and line ends both
    // separate fields; a field in double quotes keeps its commas. Blanks before a field, and after
    // an unquoted one, are not part of it. False when only blanks and line ends remain.
    bool next(QString* field);

    // The number of "," separators on the first line, plus one for its last field. A blank
    // between a comma and the next quote hides that separator.
    int countColumns();

    // The bytes of a Windows-1252 text as text.
    static QString fromWindows1252(QByteArrayView bytes);

private:
    void detectEncoding(bool markOnly);
    bool fill();                  // decodes the next piece of the file; false at its end
    bool atEnd();
    QChar peek();                 // the character at the read position (call atEnd first)
    bool onlySpaceLeft();

    QFile m_file;
    Encoding m_encoding = Encoding::Utf8;
    QStringDecoder m_decoder;
    QString m_buffer;
    qsizetype m_pos = 0;
    bool m_eof = false;
};
