#include "platform/controls/SmtpControl.h"

#include "platform/controls/SocketErrorMapping.h"
#include "platform/controls/StopRequest.h"
#include "platform/controls/YieldUntil.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUuid>

namespace {
// The longest line the mail standard allows, without its CR LF.
constexpr int kMaxLine = 998;
// Quoted-printable lines stay within 76 characters.
constexpr int kQpLine = 76;

bool isAscii(const QByteArray& b)
{
    for (char c : b)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

bool hasBreakOrNul(const QString& s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
}

// Text from outside (link data) must not start a new header line.
QString oneLine(const QString& s)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\x{0}]+"));
    return QString(s).replace(breaks, QStringLiteral(" ")).trimmed();
}

// RFC 2047 encoded words, each within 75 characters, folded onto continuation lines.
QByteArray encodedWords(const QString& text)
{
    QByteArray out, chunk;
    auto flush = [&] {
        if (chunk.isEmpty()) return;
        if (!out.isEmpty()) out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (const QChar* p = text.constBegin(); p != text.constEnd(); ++p) {
        QString one(*p);
        if (p->isHighSurrogate() && p + 1 != text.constEnd()) one += *++p;
        const QByteArray bytes = one.toUtf8();
        if (chunk.size() + bytes.size() > 45) flush();   // 45 bytes are 60 base64 characters
        chunk += bytes;
    }
    flush();
    return out;
}

// A header value as it goes out: plain when it is short ASCII, encoded otherwise.
QByteArray headerValue(const QString& text, int nameLength)
{
    const QByteArray utf8 = text.toUtf8();
    if (isAscii(utf8) && nameLength + 2 + utf8.size() <= kMaxLine) return utf8;
    return encodedWords(text);
}

// "Name <address>" split in two; a bare address has no name.
void splitMailbox(const QString& mailbox, QString& name, QString& address)
{
    const int open = mailbox.lastIndexOf(QLatin1Char('<'));
    const int close = mailbox.lastIndexOf(QLatin1Char('>'));
    if (open >= 0 && close > open) {
        name = mailbox.left(open).trimmed();
        address = mailbox.mid(open + 1, close - open - 1).trimmed();
    } else {
        name.clear();
        address = mailbox.trimmed();
    }
}

QByteArray mailboxHeader(const QString& mailbox)
{
    QString name, address;
    splitMailbox(oneLine(mailbox), name, address);
    if (name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')) && name.size() >= 2)
        name = name.mid(1, name.size() - 2);
    const QByteArray addr = "<" + address.toUtf8() + ">";
    if (name.isEmpty()) return address.toUtf8();
    const QByteArray n = name.toUtf8();
    if (!isAscii(n)) return encodedWords(name) + " " + addr;
    static const QRegularExpression specials(QStringLiteral("[()<>\\[\\]:;@\\\\,.\"]"));
    if (!name.contains(specials)) return n + " " + addr;
    QByteArray quoted = n;
    quoted.replace("\\", "\\\\").replace("\"", "\\\"");
    return "\"" + quoted + "\" " + addr;
}

QByteArray quotedPrintableLine(const QByteArray& line)
{
    QByteArray out, current;
    for (int i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line.at(i));
        const bool last = i == line.size() - 1;
        QByteArray token;
        if ((c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !last))
            token = QByteArray(1, char(c));
        else
            token = "=" + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        if (current.size() + token.size() > kQpLine - 1) {
            out += current + "=\r\n";
            current.clear();
        }
        current += token;
    }
    return out + current;
}

// Cuts a line into pieces of at most kMaxLine bytes, never inside a UTF-8 character.
QList<QByteArray> hardWrap(const QByteArray& line)
{
    QList<QByteArray> pieces;
    int start = 0;
    while (line.size() - start > kMaxLine) {
        int end = start + kMaxLine;
        while (end > start + 1 && (static_cast<unsigned char>(line.at(end)) & 0xC0) == 0x80) --end;
        pieces << line.mid(start, end - start);
        start = end;
    }
    pieces << line.mid(start);
    return pieces;
}

QList<QByteArray> bodyLines(const QString& text)
{
    QString t = text;
    t.remove(QChar(0));   // a NUL has no place in a mail message
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (t.endsWith(QLatin1Char('\n'))) t.chop(1);
    QList<QByteArray> lines;
    for (const QString& l : t.split(QLatin1Char('\n'))) lines << l.toUtf8();
    return lines;
}
}

SmtpControl::SmtpControl(QObject* parent) : QObject(parent), m_socket(new QTcpSocket(this))
{
    // What a server sends beyond the longest reply is left in the system's buffers.
    m_socket->setReadBufferSize(MaxReply);
    connect(m_socket, &QTcpSocket::disconnected, this, &SmtpControl::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError e) { m_socketError = socketErrorFromQt(e); });
}

SmtpControl::~SmtpControl()
{
    m_socket->disconnect(this);
    m_socket->abort();
}

void SmtpControl::onDisconnected()
{
    if (!m_open) return;
    m_open = false;
    emit SocketClosed();
}

qint16 SmtpControl::fail(qint16 number)
{
    m_failure = number;
    emit Error(number);
    Abort();   // a conversation that failed half-way cannot go on
    return 0;
}

qint16 SmtpControl::refuse(const QString& reply)
{
    emit PacketReceived(reply);
    return qint16(reply.left(3).toInt());
}

qint16 SmtpControl::Connect()
{
    if (m_socket->state() != QAbstractSocket::UnconnectedState) Abort();
    m_buffer.clear();
    m_socketError = 0;
    m_socket->connectToHost(m_server.trimmed(), quint16(m_port));   // a 16-bit setting: its bits are the port
    if (const qint16 ended = await(
            [this] { return m_socket->state() == QAbstractSocket::ConnectedState || m_socketError; }))
        return fail(ended);
    if (m_socketError) return fail(m_socketError);
    m_open = true;
    const qint16 code = readReply();
    if (code == 0) return 0;
    return code / 100 == 2 ? 1 : code;   // a refusing greeting shows in the next step
}

bool SmtpControl::sendLine(const QByteArray& bytes)
{
    if (!m_open) return false;
    m_socket->write(bytes);
    // Put on the wire now, not at the event loop's next pass, where other events (a repaint)
    // may come first: the server cannot begin its reply before it has the command.
    m_socket->flush();
    WaitingOnPeer();
    return true;
}

qint16 SmtpControl::await(const std::function<bool()>& done)
{
    bool stopped = false;
    const bool settled = YieldUntil([&] { return done() || (stopped = StopRequested()); },
                                    std::chrono::seconds(m_timeoutSeconds));
    if (stopped) return SocketErr::Aborted;
    return settled ? 0 : SocketErr::TimedOut;
}

qint16 SmtpControl::readReply()
{
    int code = 0;
    bool tooLong = false;
    qsizetype taken = 0;   // bytes of this reply's lines already taken from the buffer
    QStringList lines;
    auto complete = [&] {
        // Never more is held than the longest reply allowed, however much the server sends.
        m_buffer += m_socket->read(std::max<qint64>(0, MaxReply + 1 - taken - m_buffer.size()));
        qsizetype eol;
        while ((eol = m_buffer.indexOf("\r\n")) >= 0 || (eol = m_buffer.indexOf('\n')) >= 0) {
            if (eol > MaxReplyLine) break;
            const QByteArray line = m_buffer.left(eol);
            const qsizetype end = eol + (m_buffer.at(eol) == '\r' ? 2 : 1);
            m_buffer.remove(0, end);
            taken += end;
            lines << QString::fromUtf8(line);
            // The last line of a reply has a blank (or nothing) after its code.
            if (line.size() < 4 || line.at(3) != '-') {
                code = line.left(3).toInt();
                return true;
            }
        }
        // A line without its end, or a reply that goes on and on.
        const qsizetype open = eol >= 0 ? eol : m_buffer.size();
        if (open > MaxReplyLine || taken + m_buffer.size() > MaxReply) {
            tooLong = true;
            return true;
        }
        return m_socketError != 0 || !m_open;
    };
    if (const qint16 ended = await(complete)) return fail(ended);
    if (tooLong) return fail(SocketErr::MessageTooLong);
    if (code <= 0) return fail(m_socketError ? m_socketError : SocketErr::Reset);
    emit PacketReceived(lines.join(QLatin1String("\r\n")));
    return qint16(code);
}

qint16 SmtpControl::step(const QByteArray& command, int acceptedClass)
{
    if (!sendLine(command + "\r\n")) return fail(SocketErr::NotConnected);
    const qint16 code = readReply();
    if (code == 0) return 0;
    return code / 100 == acceptedClass ? 0 : code;
}

qint16 SmtpControl::Helo()
{
    if (hasBreakOrNul(m_domain)) return refuse(QStringLiteral("501 Invalid domain name"));
    return step("HELO " + m_domain.trimmed().toUtf8(), 2);
}

qint16 SmtpControl::envelopeStep(const QString& mailbox, const QByteArray& command, const QString& role)
{
    QString name, address;
    splitMailbox(mailbox, name, address);
    // An address that could end the command line early is never sent.
    if (hasBreakOrNul(address) || address.contains(QLatin1Char('<')) || address.contains(QLatin1Char('>')))
        return refuse(QStringLiteral("501 Invalid %1 address").arg(role));
    return step(command + "<" + address.toUtf8() + ">", 2);
}

qint16 SmtpControl::Mail()
{
    return envelopeStep(m_sender, "MAIL FROM:", QStringLiteral("sender"));
}

qint16 SmtpControl::Rcpt()
{
    return envelopeStep(m_recipient, "RCPT TO:", QStringLiteral("recipient"));
}

qint16 SmtpControl::Data()
{
    if (const qint16 r = step("DATA", 3)) return r;
    if (m_socketError || !m_open) return 0;
    QByteArray wire;
    for (const QByteArray& line : ComposeMessage().split('\n')) {
        if (line.isEmpty()) continue;   // what follows the last CR LF
        wire += (line.startsWith('.') ? "." + line : line) + "\n";
    }
    if (!sendLine(wire + ".\r\n")) return fail(SocketErr::NotConnected);
    const qint16 code = readReply();
    if (code == 0) return 0;
    return code / 100 == 2 ? 0 : code;
}

qint16 SmtpControl::Quit()
{
    m_failure = 0;
    const qint16 r = step("QUIT", 2);
    if (r == 0 && m_failure) return m_failure;   // dropped or silent: not acknowledged
    m_socket->disconnectFromHost();
    return r;
}

void SmtpControl::Abort()
{
    m_socket->abort();
    m_buffer.clear();
    onDisconnected();
}

QByteArray SmtpControl::ComposeMessage() const
{
    QList<QByteArray> headers;
    headers << "From: " + mailboxHeader(m_sender);
    headers << "To: " + mailboxHeader(m_recipient);
    headers << "Subject: " + headerValue(oneLine(m_subject), 7);
    headers << "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1();
    QString domain = m_domain;
    domain.remove(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]")));
    headers << "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + "@"
                   + (domain.isEmpty() ? QByteArray("localhost") : domain.toLatin1()) + ">";

    // The mailer text's first line is the X-Mailer value; its further lines are headers.
    QList<QByteArray> mailerHeaders;
    bool declaresMime = false;
    static const QRegularExpression headerLine(QStringLiteral("^([!-9;-~]+):[ \\t]*(.*)$"));
    const QStringList mailerLines = QString(m_mailer).replace(QLatin1String("\r\n"), QLatin1String("\n")).split('\n');
    mailerHeaders << "X-Mailer: " + headerValue(oneLine(mailerLines.value(0)), 8);
    for (qsizetype i = 1; i < mailerLines.size(); ++i) {
        const QString line = mailerLines.at(i);
        if ((line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))) && !line.trimmed().isEmpty()) {
            mailerHeaders.last() += " " + line.trimmed().toUtf8();   // a folded continuation
            continue;
        }
        const auto m = headerLine.match(line.trimmed());
        if (!m.hasMatch()) continue;
        const QString name = m.captured(1);
        declaresMime = declaresMime || name.compare(QLatin1String("MIME-Version"), Qt::CaseInsensitive) == 0
                       || name.compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0;
        mailerHeaders << name.toLatin1() + ": " + headerValue(oneLine(m.captured(2)), int(name.size()));
    }

    QByteArray body;
    if (!declaresMime && !IsPlainText(m_text)) {
        headers << "MIME-Version: 1.0" << "Content-Type: text/plain; charset=UTF-8"
                << "Content-Transfer-Encoding: quoted-printable";
        body = QuotedPrintable(m_text);
    } else {
        // The caller's own MIME parts go as given, only cut where a line is too long to send.
        QList<QByteArray> pieces;
        for (const QByteArray& l : bodyLines(m_text)) pieces << hardWrap(l);
        body = pieces.join("\r\n") + "\r\n";
    }
    headers << mailerHeaders;
    return headers.join("\r\n") + "\r\n\r\n" + body;
}

bool SmtpControl::IsPlainText(const QString& body)
{
    for (const QByteArray& l : bodyLines(body))
        if (!isAscii(l) || l.size() > kMaxLine) return false;
    return true;
}

QByteArray SmtpControl::QuotedPrintable(const QString& body)
{
    QByteArray out;
    for (const QByteArray& l : bodyLines(body)) out += quotedPrintableLine(l) + "\r\n";
    return out;
}
