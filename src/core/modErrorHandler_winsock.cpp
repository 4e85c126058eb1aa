// GetWinsockErrorText: the messages shown for socket and connection failures.
#include "core/modErrorHandler.h"

namespace {
// One table entry. The pointers refer to string literals, which live as long as the program, so a
// Row can be returned by value and holds nothing to free.
struct Row
{
    // Empty for an unknown number, and not unique: 64 and 501 both give WSAEHOSTDOWN.
    const char* name;
    const char* message;
    const char* longFirst;   // nullptr when the row has no long message
    // Set exactly when longFirst is. GetWinsockErrorText tests longFirst alone and then reads
    // both, so a new row must fill both or neither.
    const char* longSecond;
};

// Takes the number with Winsock's base of 10000 already subtracted: WSAECONNREFUSED, 10061 in
// Winsock, is found as 61, and WSAHOST_NOT_FOUND, 11001, as 1001. A number that still has the base
// on it matches no case and ends as "Unknown Error".
Row lookup(qint16 n)
{
    switch (n) {
    // Zero less the base of 10000 gives -10000, hence "No Error"; a plain 0 falls to the default.
    case -10000: return {"WSABASEERR", "No Error", nullptr, nullptr};
    case 4: return {"WSAEINTR", "Interrupted system call", nullptr, nullptr};
    // Four numbers share this row, so the name given back is WSAEBADF for 13, 14 and 24 as well
    // and cannot be turned back into the number.
    case 9: case 13: case 14: case 24: return {"WSAEBADF", "A file error as occurred.", nullptr, nullptr};
    case 22: return {"WSAEINVAL", "A program error as occurred.", nullptr, nullptr};
    case 35: return {"WSAEWOULDBLOCK", "Operation would block", nullptr, nullptr};
    case 36: return {"WSAEINPROGRESS", "Operation now in progress", nullptr, nullptr};
    case 37: return {"WSAEALREADY", "Operation already in progress", nullptr, nullptr};
    // The long text is split in two where GetWinsockErrorText puts the line break.
    case 38: return {"WSAENOTSOCK", "Could not connect to host server",
                     "Could not connect to host server.  Check your E-mail Server (SMTP) setting ",
                     "in your site properties to ensure you are addressing a valid domain name."};
    case 39: return {"WSAEDESTADDRREQ", "Destination address required", nullptr, nullptr};
    case 40: return {"WSAEMSGSIZE", "Message too long", nullptr, nullptr};
    case 41: return {"WSAEPROTOTYPE", "Protocol wrong type for socket", nullptr, nullptr};
    case 42: return {"WSAENOPROTOOPT", "Bad protocol option", nullptr, nullptr};
    case 43: return {"WSAEPROTONOSUPPORT", "Protocol not supported", nullptr, nullptr};
    case 44: return {"WSAESOCKTNOSUPPORT", "Socket type not supported", nullptr, nullptr};
    case 45: return {"WSAEOPNOTSUPP", "Operation not supported on socket", nullptr, nullptr};
    case 46: return {"WSAEPFNOSUPPORT", "Protocol family not supported", nullptr, nullptr};
    case 47: return {"WSAEAFNOSUPPORT", "Address family not supported by protocol family", nullptr, nullptr};
    case 48: return {"WSAEADDRINUSE", "Address already in use", nullptr, nullptr};
    case 49: return {"WSAEADDRNOTAVAIL", "Internet address not found", nullptr, nullptr};
    // 51 and 52 get the name and texts of 50, so the result does not tell the three apart.
    case 50: case 51: case 52:
        return {"WSAENETDOWN", "Your Internet connection is no longer active",
                "Your Internet connection is no longer active.  If you are still connect, ",
                "you may try to disconnect and then reconnect to solve this problem."};
    case 53: return {"WSAECONNABORTED", "Software caused connection abort", nullptr, nullptr};
    case 54: return {"WSAECONNRESET", "Connection reset by peer", nullptr, nullptr};
    case 55: return {"WSAENOBUFS", "No buffer space available", nullptr, nullptr};
    case 56: return {"WSAEISCONN", "Socket is already connected", nullptr, nullptr};
    case 57: return {"WSAENOTCONN", "Socket is not connected", nullptr, nullptr};
    case 58: return {"WSAESHUTDOWN", "Can't send after socket shutdown", nullptr, nullptr};
    case 59: return {"WSAETOOMANYREFS", "Too many references, can't splice", nullptr, nullptr};
    case 60: return {"WSAETIMEDOUT", "The SMTP server connection timed out",
                     "The SMTP server connection timed out.  Check your site properties ",
                     "to ensure that your email address and host is properly set."};
    case 61: return {"WSAECONNREFUSED", "The SMTP server connection was refused",
                     "The SMTP server connection was refused.  Check your site properties ",
                     "to ensure that your email address and host is properly set."};
    case 62: return {"WSAELOOP", "Too many levels of symbolic links", nullptr, nullptr};
    case 63: return {"WSAENAMETOOLONG", "File name too long", nullptr, nullptr};
    case 64: return {"WSAEHOSTDOWN", "Host is down", nullptr, nullptr};
    case 65: return {"WSAEHOSTUNREACH", "No Route to Host", nullptr, nullptr};
    case 66: return {"WSAENOTEMPTY", "Directory not empty", nullptr, nullptr};
    case 67: return {"WSAEPROCLIM", "Too many processes", nullptr, nullptr};
    case 68: return {"WSAEUSERS", "Too many users", nullptr, nullptr};
    case 69: return {"WSAEDQUOT", "Disc Quota Exceeded", nullptr, nullptr};
    case 70: return {"WSAESTALE", "Stale NFS file handle", nullptr, nullptr};
    case 71: return {"WSAEREMOTE", "Too many levels of remote in path", nullptr, nullptr};
    case 91: return {"WSASYSNOTREADY", "Network SubSystem is unavailable", nullptr, nullptr};
    case 92: return {"WSAVERNOTSUPPORTED", "WINSOCK DLL Version out of range", nullptr, nullptr};
    case 93: return {"WSANOTINITIALISED", "Successful WSASTARTUP not yet performed", nullptr, nullptr};
    // Winsock has no 10501; this number borrows the name of 64 but has a message of its own, so
    // only the message tells the two apart.
    case 501: return {"WSAEHOSTDOWN", "Operation timed out while attempting to connect to host server.", nullptr, nullptr};
    // From here to 1004 come the failures of name lookup, 11001 to 11004 in Winsock.
    case 1001: return {"WSAHOST_NOT_FOUND", "Host address not found", nullptr, nullptr};
    case 1002: return {"WSATRY_AGAIN", "Non-Authoritative Host not found", nullptr, nullptr};
    case 1003: return {"WSANO_RECOVERY", "Non-Recoverable errors: FORMERR, REFUSED, NOTIMP", nullptr, nullptr};
    case 1004: return {"WSANO_DATA or WSANO_ADDRESS",
                       "Valid name, no data record of requested type *OR* No address, look for MX record", nullptr, nullptr};
    // Keeps both pointers non-null for unlisted numbers, so the caller converts them without a
    // check; the empty name marks the number as unknown.
    default: return {"", "Unknown Error", nullptr, nullptr};
    }
}
}

// Looks the number up once and takes name and text from the same row, so the two belong together.
QString GetWinsockErrorText(qint16 number, QString* name, bool verbose)
{
    const Row r = lookup(number);
    // Written for unlisted numbers too, as an empty text, so the caller's variable does not keep
    // the name of an earlier error.
    if (name)
        *name = QString::fromLatin1(r.name);
    // Verbose falls back to the short message where a row has no long one: 61 gives two lines
    // joined by CR LF, while 54 gives "Connection reset by peer" either way.
    if (verbose && r.longFirst)
        return QString::fromLatin1(r.longFirst) + QStringLiteral("\r\n") + QString::fromLatin1(r.longSecond);
    return QString::fromLatin1(r.message);
}
