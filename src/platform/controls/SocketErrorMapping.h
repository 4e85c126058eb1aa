#pragma once
// The one place where the failures the network components meet become the socket error
// numbers the rest of the program understands (the Winsock code less 10000).
#include <QAbstractSocket>
#include <curl/curl.h>

namespace SocketErr {
constexpr qint16 FileError = 9;          // the local file could not be written
constexpr qint16 TlsFailure = 38;        // "Could not connect to host server"
constexpr qint16 MessageTooLong = 40;    // a page over the size limit, cut off
constexpr qint16 HostNotFound = 49;      // name lookup failed
constexpr qint16 NetworkDown = 50;
constexpr qint16 Aborted = 53;           // any other failure of a transfer
constexpr qint16 Reset = 54;
constexpr qint16 NotConnected = 57;
constexpr qint16 TimedOut = 60;
constexpr qint16 Refused = 61;
constexpr qint16 Unreachable = 65;
}

// A failed connect reports its cause through the system error (errno) of the socket.
qint16 socketErrorFromErrno(int osErrno);
// 0 for CURLE_OK; osErrno is CURLINFO_OS_ERRNO of the transfer (0 when unknown).
qint16 socketErrorFromCurl(CURLcode code, long osErrno = 0);
qint16 socketErrorFromQt(QAbstractSocket::SocketError error);
