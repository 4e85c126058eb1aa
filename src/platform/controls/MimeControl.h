#pragma once
// Encodes one file into a file holding one complete MIME body part (base64), announcing the
// start and the end of the work while the program yields.
#include <QObject>
#include <QString>

class MimeControl : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString SourceFilename READ SourceFilename WRITE setSourceFilename)
    Q_PROPERTY(QString DestinationFilename READ DestinationFilename WRITE setDestinationFilename)
    Q_PROPERTY(QString ContentType READ ContentType WRITE setContentType)

public:
    enum Status : qint16 { MIME_ENCODE_SUCCESS = 0, MIME_ENCODE_FAILURE = 1 };

    explicit MimeControl(QObject* parent = nullptr) : QObject(parent) {}

    QString SourceFilename() const { return m_source; }
    void setSourceFilename(const QString& v) { m_source = v; }
    QString DestinationFilename() const { return m_destination; }
    void setDestinationFilename(const QString& v) { m_destination = v; }
    QString ContentType() const { return m_contentType; }
    void setContentType(const QString& v) { m_contentType = v; }

    // Starts the encoding; EncodingStarted and EncodingFinished follow once the program yields.
    bool MIMEEncode();

    // The part for the given file name and contents.
    static QByteArray EncodePart(const QString& contentType, const QString& fileName, const QByteArray& data);

signals:
    void EncodingStarted();
    void EncodingFinished(qint16 status);

private:
    void encode(const QString& source, const QString& destination, const QString& contentType);

    QString m_source;
    QString m_destination;
    QString m_contentType = QStringLiteral("application/octet-stream");
};
