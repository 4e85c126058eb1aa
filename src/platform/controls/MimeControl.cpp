/*
 * Wraps one file as a base64 MIME body part and writes the result to another file. MIMEEncode only
 * queues the work; encode then reads, builds and saves between its two signals. EncodePart does
 * the formatting alone and touches no file, so it can be called without an object.
 */
#include "platform/controls/MimeControl.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {
constexpr int kBase64Line = 76;

// A parameter as name="value", or in the RFC 2231 form when the value is not plain ASCII.
QByteArray parameter(const char* name, const QString& value)
{
    const QByteArray utf8 = value.toUtf8();
    bool plain = true;
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        plain = plain && u >= 0x20 && u < 0x7F && c != '"' && c != '\\';
    }
    if (plain) return QByteArray(name) + "=\"" + utf8 + "\"";
    return QByteArray(name) + "*=UTF-8''" + utf8.toPercentEncoding();
}
}

bool MimeControl::MIMEEncode()
{
    // Copied now, so that properties changed before the queued call runs do not alter this
    // encoding.
    const QString source = m_source, destination = m_destination, type = m_contentType;
    QMetaObject::invokeMethod(
        this, [this, source, destination, type] { encode(source, destination, type); }, Qt::QueuedConnection);
    return true;
}

void MimeControl::encode(const QString& source, const QString& destination, const QString& contentType)
{
    emit EncodingStarted();
    QFile in(source);
    QSaveFile out(destination);
    bool ok = QFileInfo(source).isFile() && in.open(QIODevice::ReadOnly);
    if (ok) {
        const QByteArray part = EncodePart(contentType, QFileInfo(source).fileName(), in.readAll());
        // QSaveFile replaces the destination only at commit, so a failed read or a short write
        // leaves an existing file as it was.
        ok = in.error() == QFileDevice::NoError && out.open(QIODevice::WriteOnly) && out.write(part) == part.size()
             && out.commit();
    }
    emit EncodingFinished(ok ? MIME_ENCODE_SUCCESS : MIME_ENCODE_FAILURE);
}

QByteArray MimeControl::EncodePart(const QString& contentType, const QString& fileName, const QByteArray& data)
{
    // Removes CR and LF among others, so the type cannot break out of its header line.
    static const QRegularExpression unsafe(QStringLiteral("[^!-~ ]"));
    const QByteArray type = QString(contentType).remove(unsafe).trimmed().toLatin1();
    QByteArray part;
    part += "Content-Type: " + (type.isEmpty() ? QByteArray("application/octet-stream") : type) + "; "
            + parameter("name", fileName) + "\r\n";
    part += "Content-Transfer-Encoding: base64\r\n";
    part += "Content-Disposition: attachment; " + parameter("filename", fileName) + "\r\n";
    part += "\r\n";
    const QByteArray b64 = data.toBase64();
    // 100 bytes give 136 characters: lines of 76 and 60. Empty data gives no line.
    for (qsizetype i = 0; i < b64.size(); i += kBase64Line) part += b64.mid(i, kBase64Line) + "\r\n";
    return part;
}
