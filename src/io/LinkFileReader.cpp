#include "io/LinkFileReader.h"

#include "platform/ErrObject.h"

namespace {
constexpr qint64 kPiece = 64 * 1024;

// Windows-1252 differs from Latin-1 only in 0x80 to 0x9F; its five unassigned bytes keep
// their own code.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
bool isSpace(QChar c) { return isBlank(c) || c == QLatin1Char('\r') || c == QLatin1Char('\n'); }
bool isDelimiter(QChar c) { return c == QLatin1Char(',') || c == QLatin1Char('\r') || c == QLatin1Char('\n'); }
}

QString LinkFileReader::fromWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char b : bytes) {
        const auto u = uchar(b);
        *out++ = (u >= 0x80 && u < 0xA0) ? QChar(kHigh1252[u - 0x80]) : QChar(u);
    }
    return text;
}

LinkFileReader::LinkFileReader(const QString& path, bool markOnly) : m_file(path)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw RuntimeError(ErrNo::FileNotFound, QStringLiteral("File not found: ") + path);
    detectEncoding(markOnly);
}

void LinkFileReader::detectEncoding(bool markOnly)
{
    const QByteArray head = m_file.peek(3);
    qint64 bomSize = 0;
    if (head.startsWith("\xEF\xBB\xBF")) {
        m_encoding = Encoding::Utf8;
        bomSize = 3;
    } else if (head.startsWith("\xFF\xFE")) {
        m_encoding = Encoding::Utf16LE;
        bomSize = 2;
    } else if (head.startsWith("\xFE\xFF")) {
        m_encoding = Encoding::Utf16BE;
        bomSize = 2;
    } else if (!markOnly) {
        // No mark: one pass over the file tells UTF-8 from the 8-bit code page.
        QStringDecoder probe(QStringDecoder::Utf8);
        while (!probe.hasError()) {
            const QByteArray piece = m_file.read(kPiece);
            if (piece.isEmpty())
                break;
            (void)QString(probe.decode(piece));
        }
        m_encoding = probe.hasError() ? Encoding::Windows1252 : Encoding::Utf8;
    }
    m_file.seek(bomSize);
    switch (m_encoding) {
    case Encoding::Utf8: m_decoder = QStringDecoder(QStringDecoder::Utf8); break;
    case Encoding::Utf16LE: m_decoder = QStringDecoder(QStringDecoder::Utf16LE); break;
    case Encoding::Utf16BE: m_decoder = QStringDecoder(QStringDecoder::Utf16BE); break;
    case Encoding::Windows1252: break;
    }
}

bool LinkFileReader::fill()
{
    if (m_eof)
        return false;
    const QByteArray piece = m_file.read(kPiece);
    if (piece.isEmpty()) {
        m_eof = true;
        return false;
    }
    // What was read before the read position is done with.
    if (m_pos > 0 && m_pos >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    if (m_encoding == Encoding::Windows1252)
        m_buffer += fromWindows1252(piece);
    else
        m_buffer += m_decoder.decode(piece);
    return true;
}

bool LinkFileReader::atEnd()
{
    while (m_pos >= m_buffer.size())
        if (!fill())
            return true;
    return false;
}

QChar LinkFileReader::peek()
{
    return m_buffer.at(m_pos);
}

// Looks past blanks and line ends without taking them.
bool LinkFileReader::onlySpaceLeft()
{
    qsizetype p = m_pos;
    for (;;) {
        while (p < m_buffer.size() && isSpace(m_buffer.at(p)))
            ++p;
        if (p < m_buffer.size())
            return false;
        const qsizetype before = m_pos;
        if (!fill())
            return true;
        p -= before - m_pos;   // the buffer may have dropped what lay before the read position
    }
}

bool LinkFileReader::next(QString* field)
{
    if (onlySpaceLeft())
        return false;
    if (field)
        field->clear();
    while (!atEnd() && isBlank(peek()))
        ++m_pos;
    if (atEnd())
        return false;
    // Takes the characters from the read position up to one for which stop is true.
    const auto take = [&](auto stop, bool keep) {
        while (!atEnd()) {
            const qsizetype start = m_pos;
            while (m_pos < m_buffer.size() && !stop(m_buffer.at(m_pos)))
                ++m_pos;
            if (keep && field)
                field->append(QStringView(m_buffer).mid(start, m_pos - start));
            if (m_pos < m_buffer.size())
                return;
        }
    };
    if (peek() == QLatin1Char('"')) {
        ++m_pos;
        take([](QChar c) { return c == QLatin1Char('"'); }, true);
        if (!atEnd())
            ++m_pos;
        take(isDelimiter, false);
    } else {
        take(isDelimiter, true);
        if (field) {
            qsizetype n = field->size();
            while (n > 0 && isBlank(field->at(n - 1)))
                --n;
            field->truncate(n);
        }
    }
    if (!atEnd()) {
        const QChar c = peek();
        ++m_pos;
        if (c == QLatin1Char('\r') && !atEnd() && peek() == QLatin1Char('\n'))
            ++m_pos;
    }
    return true;
}

int LinkFileReader::countColumns()
{
    // Separators are taken from left to right without overlap, so a quote that closes one field
    // (an empty first field included) can still open the next separator.
    int count = 0;
    int matched = 0;   // characters of "," matched so far
    static const QString separator = QStringLiteral("\",\"");
    while (!atEnd()) {
        const QChar c = peek();
        ++m_pos;
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            break;
        if (c == separator.at(matched)) {
            if (++matched == 3) {
                ++count;
                matched = 0;
            }
        } else {
            matched = c == QLatin1Char('"') ? 1 : 0;
        }
    }
    return count + 1;
}
