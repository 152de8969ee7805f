/*
 * Turns a failed link's kind, error value and detail into the sentence shown to the user. Sentence
 * maps the kind to a word group, looks up that group and the value in one constant table, and
 * falls back to the system's text when no row fits. A TLS failure without a row of its own is
 * first looked up a second time among the connect rows.
 */
#include "link/linkerror.h"

#include "comm/serialcomm.h"
#include "comm/udpcomm.h"
#include "io/asyncsocket.h"
#include "io/tlssession.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace {

// The kinds whose sentences differ; a listen and an accept fail in a connect's words.
enum class EWords { Socket, SerialOpen, Send, Tls };

// There is no default case, so a compiler that checks switches over enums can point at a new kind;
// until it gets a case, such a kind would take the connect words.
EWords WordsOf(CLinkError::EKind kind) {
    switch (kind) {
    case CLinkError::EKind::SerialOpen:
        return EWords::SerialOpen;
    case CLinkError::EKind::Send:
        return EWords::Send;
    case CLinkError::EKind::TlsHandshake:
        return EWords::Tls;
    case CLinkError::EKind::Connect:
    case CLinkError::EKind::Listen:
    case CLinkError::EKind::Accept:
        break;
    }
    return EWords::Socket;
}

struct SSentence {
    EWords words;
    int nError;
    const char* pszSentence;
};

constexpr const char* kNoAccess =
    "This user may not open the port (on Debian a serial port belongs to the group \"dialout\").";

// Each row is found by group and value together, as one errno reads differently by group:
// ECANCELED is "Cancelled" for a connect and "The send was cancelled." for a send. The size must
// follow the rows: one row too many does not compile, and one too few leaves a zeroed row with a
// null sentence.
constexpr std::array<SSentence, 39> kSentences{{
    {EWords::Socket, ECONNREFUSED, "Connection refused"},
    {EWords::Socket, kHostNotFound, "The name could not be resolved"},
    {EWords::Socket, kIPv6NotSupported,
     "IPv6 addresses are not supported; use an IPv4 address or a name."},
    {EWords::Socket, ECANCELED, "Cancelled"},
    {EWords::Socket, ETIMEDOUT, "Timed out"},
    // The only invalid argument a connect or a listen can be given is its port.
    {EWords::Socket, EINVAL, "The port must be a number from 1 to 65535"},

    {EWords::SerialOpen, 0, ""},
    {EWords::SerialOpen, kUnsupportedStopBits, "1.5 stop bits are not supported on this system."},
    {EWords::SerialOpen, ENOENT, "There is no such port."},
    {EWords::SerialOpen, EISDIR, "It is a folder, not a serial port."},
    {EWords::SerialOpen, ENOTTY, "It is not a serial port."},
    {EWords::SerialOpen, EBUSY, "The port is in use by another program."},
    {EWords::SerialOpen, ENODEV, "The port's device is not there."},
    {EWords::SerialOpen, ENXIO, "The port's device is not there."},
    {EWords::SerialOpen, EACCES, kNoAccess},
    {EWords::SerialOpen, EPERM, kNoAccess},

    {EWords::Send, ECONNRESET, "The connection was reset by the peer."},
    {EWords::Send, ECANCELED, "The send was cancelled."},
    {EWords::Send, EPIPE, "The peer closed the connection."},
    {EWords::Send, ECONNABORTED, "The link was closed during the send."},
    {EWords::Send, EBADF, "The link was closed during the send."},
    {EWords::Send, ENOTCONN, "The link is not connected."},
    {EWords::Send, EALREADY, "Another send was still under way."},
    {EWords::Send, ETIMEDOUT, "The connection timed out."},
    {EWords::Send, EHOSTUNREACH, "The peer's host cannot be reached."},
    {EWords::Send, ENETUNREACH, "The network cannot be reached."},
    {EWords::Send, ENETDOWN, "The network is down."},
    {EWords::Send, EIO, "The device reported an input/output error."},
    {EWords::Send, ENXIO, "The device is no longer there."},
    {EWords::Send, ENODEV, "The device is no longer there."},
    {EWords::Send, ENOBUFS, "The system ran out of buffer space."},
    {EWords::Send, EMSGSIZE, "A datagram holds at most 65507 bytes."},
    {EWords::Send, kNoDatagramYet, "No datagram has arrived yet, so there is no one to answer."},
    // A datagram link learns it from the system's report (ICMP) of an earlier datagram.
    {EWords::Send, ECONNREFUSED,
     "Nothing listens on the peer's port: the system reported it unreachable."},

    // A sentence with %1 takes the error's detail.
    {EWords::Tls, kTlsNotTls, "The peer does not answer in TLS."},
    {EWords::Tls, kTlsClosedInHandshake,
     "The peer closed the connection during the TLS handshake."},
    {EWords::Tls, ECONNRESET, "The peer reset the connection during the TLS handshake."},
    {EWords::Tls, kTlsFailed, "The TLS handshake failed: %1."},
    {EWords::Tls, kTlsCaFileUnusable, "The CA file cannot be used: %1."},
}};

// Scans from the top, so the first of two equal rows would win. Null tells the caller that no row
// fits.
const char* FindSentence(EWords words, int nError) {
    for (const SSentence& sentence : kSentences) {
        if (sentence.words == words && sentence.nError == nError) {
            return sentence.pszSentence;
        }
    }
    return nullptr;
}

// The system's words: a connect's reason as they stand (none for 0), a serial port's or a send's
// in a sentence of their own.
QString SystemWords(EWords words, int nError) {
    if (words == EWords::Socket) {
        return qt_error_string(nError);
    }
    // strerror gives text in the locale's encoding, hence the local conversion.
    return QStringLiteral("The system reported: %1.")
        .arg(QString::fromLocal8Bit(std::strerror(nError)));
}

} // namespace

QString CLinkError::Sentence() const {
    EWords words = WordsOf(m_kind);
    const char* pszSentence = FindSentence(words, m_nError);
    // For example, a handshake that ends with ETIMEDOUT has no Tls row, so the Socket row gives
    // "Timed out". With EHOSTUNREACH both searches fail, and as words is Socket by then, the
    // system's text is used bare.
    if (pszSentence == nullptr && words == EWords::Tls) {
        words = EWords::Socket;
        pszSentence = FindSentence(words, m_nError);
    }
    if (pszSentence == nullptr) {
        return SystemWords(words, m_nError);
    }
    const QString strSentence = QString::fromUtf8(pszSentence);
    // arg() is called only where %1 stands, since QString warns about an argument without a place
    // marker.
    return strSentence.contains(QLatin1String("%1")) ? strSentence.arg(m_strDetail) : strSentence;
}
