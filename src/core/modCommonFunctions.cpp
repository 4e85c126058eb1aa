/*
 * Collects helpers that other parts of the program share: text and address checks, Null handling,
 * disk and connection queries, window unloading, size formatting, line wrapping and opening a
 * browser. They keep no state of their own. Several report failure through a special return value,
 * such as 0 from PortIn or -1 from GetDiskFreeBytes, and some also show a message themselves, so
 * callers need not add a second one.
 */
#include "core/modCommonFunctions.h"

#include "core/Conversions.h"
#include "core/globals.h"
#include "core/modErrorHandler.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Forms.h"
#include "platform/ui/MsgBox.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>
#include <QWidget>
#include <cmath>

// Returns what stands before the first slash or question mark once a leading scheme is cut off. A
// port stays in the result: for host:8080/a?b=1 the scan stops at index 9 and gives host:8080.
QString GetDomainFromURL(const QString& url)
{
    QString rest = url;
    // A scheme counts only where it opens the text; one further in is part of the path.
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://"), QLatin1String("ftp://")}) {
        if (rest.startsWith(scheme)) {
            rest = rest.mid(scheme.size());
            break;
        }
    }
    int end = 0;
    while (end < rest.size() && rest[end] != QLatin1Char('/') && rest[end] != QLatin1Char('?'))
        ++end;
    return rest.left(end);
}

// The sign of the count is ignored, so -3 repeats the text three times; zero gives an empty text.
QString RepeatString(const QVariant& text, qint16 count)
{
    const QString t = text.toString();
    QString out;
    for (int i = 0; i < std::abs(int(count)); ++i)
        out += t;
    return out;
}

bool IsValidEmail(const QString& text)
{
    return text.contains(QLatin1Char('@')) && text.contains(QLatin1Char('.'));
}

bool IsValidURL(const QString& text)
{
    return text.contains(QLatin1String("http://")) || text.contains(QLatin1String("https://"));
}

// Zero is free to mean "no valid port" because the range starts at 1. The upper limit is the
// largest qint16, the type of gDefaultMailPort.
int PortIn(const QString& text)
{
    return WholeNumberIn(text, 1, 32767).value_or(0);
}

QString PortRangeMessage(const QString& name)
{
    return QStringLiteral("The %1 Port must be a whole number from 1 to 32767.").arg(name);
}

// Only trailing spaces go; leading ones and other white space stay part of the name.
QString TrimSiteName(QString name)
{
    while (name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    return name;
}

QVariant NullToDefault(const QVariant& value, const QVariant& defaultValue)
{
    // Only Null is replaced; an empty text is a value.
    return value.isNull() ? defaultValue : value;
}

QString TextOf(const QVariant& value)
{
    return value.isNull() ? QString() : value.toString();
}

bool IsInternetConnected(bool allowDial)
{
    bool online = false;
    ignoreErrors([&] { online = InternetGetConnectedState(); });
    // Connections here are never dialled by the program (the desktop brings the network up), so
    // a dial cannot succeed: without a connection the answer is false, and gAutodialUsed stays.
    Q_UNUSED(allowDial);
    return online;
}

// Returns the free bytes, or -1 after a warning. An error raised by the query is swallowed but
// leaves the starting -1 in place, so it ends in the same warning, just without a reason text.
qint32 GetDiskFreeBytes(const QString& folder)
{
    qint32 result = -1;
    QString failure;
    ignoreErrors([&] {
        const DiskFree d = QueryDiskFree(folder);
        if (!d.ok) {
            failure = d.error;
            result = -1;
        } else {
            // The result is 32 bits wide, so larger amounts are capped: 5,000,000,000 free bytes
            // are returned as 2147483647. Read that value as "at least this much".
            result = d.bytesAvailable > 2147483647LL ? 2147483647 : qint32(d.bytesAvailable);
        }
    });
    if (result == -1)
        MsgBox(failure + QStringLiteral("\n\nError determining disk space free for drive ") + folder, vbExclamation);
    return result;
}

namespace {
// The windows UnloadOtherForms leaves: the main window, the backup window that may call it,
// and the hidden control hosts, which are services, not windows.
bool keptByUnloadOtherForms(QWidget* w)
{
    const QString name = w->objectName();
    return name == QLatin1String("frmMain") || name == QLatin1String("frmBackupRestore") || name == QLatin1String("frmResources");
}
}

void UnloadOtherForms()
{
    Forms::unloadAll(keptByUnloadOtherForms);
}

// Shares its keep list with UnloadOtherForms, so the question covers the same windows that the
// unloading would close. Change the list in keptByUnloadOtherForms, not in one caller.
bool OtherFormsMayUnload()
{
    return Forms::queryUnloadAll(keptByUnloadOtherForms);
}

QString FormatByteSize(qint32 size)
{
    const QLocale loc;
    const auto grouped = [&](qint64 n) { return n == 0 ? QString() : loc.toString(n); };
    // Rounds to hundredths and shows the second decimal only when it is not zero. 1536 / 1024
    // gives 1.5, or 150 hundredths, hence 1.5KB; 1300 / 1024 rounds to 1.27 and keeps both.
    const auto quotient = [&](double q) {
        const double rounded = std::round(q * 100.0) / 100.0;
        const qint64 hundredths = qint64(std::llround(rounded * 100.0));
        const int decimals = (hundredths % 10 != 0) ? 2 : 1;
        return loc.toString(rounded, 'f', decimals);
    };
    if (size < 1024)
        return grouped(size) + QStringLiteral(" bytes (") + grouped(size) + QStringLiteral(" bytes)");
    // The switch to MB comes a little before the full 1048576: 1047999 is still 1023.44 in KB,
    // while 1048000 rounds to 1.0MB.
    if (size < 1048000)
        return quotient(size / 1024.0) + QStringLiteral("KB (") + grouped(size) + QStringLiteral(" bytes)");
    return quotient(size / 1048576.0) + QStringLiteral("MB (") + grouped(size) + QStringLiteral(" bytes)");
}

// Moves the text out of the caller's variable, which is left empty, and returns it broken into
// lines that end in a plain line feed. With width 8, "one two three" breaks after the space at
// index 7, giving "one two " and then "three". A width below 1 returns the text unwrapped.
QString WrapText(QString& text, qint16 width)
{
    QString T = text;
    text.clear();
    if (width < 1)
        return T;   // no line can be built narrower than one character
    QString R;
    Trap t(QStringLiteral("modCommonFunctions"), QStringLiteral("WrapText"));
    t.step(1, [&] {
        const int W = width;
        while (!T.isEmpty()) {
            const int k = T.indexOf(QLatin1String("\r\n")) + 1;   // 1-based, 0 when none
            // An existing break within reach is used first. Only the carriage return is taken
            // here; the line feed stays at the front of the remainder and counts towards the next
            // line's width.
            if (k > 0 && k <= W) {
                R += T.left(k);
                T = T.mid(k);
                continue;
            }
            int b = 0;
            // Looks back from the last allowed column for a space. Without one, W characters are
            // copied with no break added, so a word longer than the width stays in one piece.
            if (T.size() >= W) {
                const int idx = T.lastIndexOf(QLatin1Char(' '), W - 1);
                b = idx + 1;
            }
            if (b > 0) {
                R += T.left(b) + QStringLiteral("\r\n");
                T = T.mid(b);
            } else {
                R += T.left(W);
                T = T.mid(W);
            }
        }
        // The result ends with a break even for an empty text. Breaks are reduced to line feeds
        // only now, because the loop can leave the two halves of a pair to separate passes.
        R += QStringLiteral("\r\n");
        R.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    });
    if (t.left())
        return QString();
    return R;
}

void OpenWebBrowser(QWidget* /*owner*/, const QString& url)
{
    Trap t(QStringLiteral("modCommonFunctions"), QStringLiteral("OpenWebBrowser"));
    // An empty box is not a missing browser: say what is really missing.
    if (url.trimmed().isEmpty()) {
        MsgBox(QStringLiteral("There is no address to open."), vbExclamation);
        return;
    }
    QUrl target;
    t.step(1, [&] {
        const QString u = url.trimmed();
        const QFileInfo fi(u);
        if (u.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) || u.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            target = QUrl(u, QUrl::StrictMode);
        else if (QDir::isAbsolutePath(u) && fi.exists())
            target = QUrl::fromLocalFile(fi.absoluteFilePath());
        else if (!u.isEmpty() && !u.contains(QLatin1String("://")) && !u.contains(QLatin1Char(':')))
            target = QUrl(QStringLiteral("http://") + u, QUrl::StrictMode);
    });
    // A step that ended the procedure stops the call here, before one of the browser messages
    // below is chosen.
    if (t.left())
        return;
    // An address of a kind no browser takes is as good as no browser.
    BrowserStart start = BrowserStart::NoBrowser;
    if (target.isValid() && !target.isEmpty()) {
        t.step(2, [&] { start = OpenInBrowser(target); });
        if (t.left())
            return;
    }
    if (start == BrowserStart::NoBrowser)
        MsgBox(QStringLiteral("Could not find associated Browser"), vbExclamation, QStringLiteral("Browser Not Found"));
    else if (start == BrowserStart::StartFailed)
        MsgBox(QStringLiteral("Web Page not Opened"), vbExclamation, QStringLiteral("URL Failed"));
}
