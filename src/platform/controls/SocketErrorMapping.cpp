/*
 * Turns failures from three sources, the system's errno, curl and Qt sockets, into one set of
 * socket error numbers by plain switches. The curl mapping leans on the errno mapping where curl's
 * own code names only the stage that failed. No state is kept, so the functions can be called in
 * any order.
 */
#include "platform/controls/SocketErrorMapping.h"

#include <cerrno>

// 0 means "cause not known", which lets socketErrorFromCurl() put its own fallback in place.
qint16 socketErrorFromErrno(int osErrno)
{
    switch (osErrno) {
    case ECONNREFUSED: return SocketErr::Refused;
    case ETIMEDOUT: return SocketErr::TimedOut;
    case EHOSTUNREACH:
    case ENETUNREACH: return SocketErr::Unreachable;
    case ENETDOWN: return SocketErr::NetworkDown;
    case ECONNRESET:
    case EPIPE: return SocketErr::Reset;
    default: return 0;
    }
}

qint16 socketErrorFromCurl(CURLcode code, long osErrno)
{
    switch (code) {
    case CURLE_OK:
        return 0;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return SocketErr::HostNotFound;
    case CURLE_COULDNT_CONNECT: {
        // curl says only that the connect failed; the socket's own error tells why.
        const qint16 n = socketErrorFromErrno(int(osErrno));
        // With ETIMEDOUT the result is 60; with an unknown errno of 0 it is 61, so a failed
        // connect is not reported as 0, the value for success.
        return n ? n : SocketErr::Refused;
    }
    case CURLE_OPERATION_TIMEDOUT:
        return SocketErr::TimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return SocketErr::TlsFailure;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: {
        const qint16 n = socketErrorFromErrno(int(osErrno));
        // The connection existed and broke off, so Reset (54) stands in when errno gives no cause.
        return n ? n : SocketErr::Reset;
    }
    case CURLE_WRITE_ERROR:
        return SocketErr::FileError;
    case CURLE_FILESIZE_EXCEEDED:
        return SocketErr::MessageTooLong;
    default:
        return SocketErr::Aborted;
    }
}

// Call it only after a failure: a value not listed, UnknownSocketError included, gives Aborted
// (53), not 0.
qint16 socketErrorFromQt(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError: return SocketErr::HostNotFound;
    case QAbstractSocket::ConnectionRefusedError: return SocketErr::Refused;
    case QAbstractSocket::SocketTimeoutError: return SocketErr::TimedOut;
    case QAbstractSocket::RemoteHostClosedError: return SocketErr::Reset;
    case QAbstractSocket::NetworkError: return SocketErr::Unreachable;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError: return SocketErr::TlsFailure;
    default: return SocketErr::Aborted;
    }
}
