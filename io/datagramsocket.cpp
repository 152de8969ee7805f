/*
 * Runs a non-blocking UDP socket on the event loop, with a read notifier that is switched off at
 * each notification. OnReadable peeks at the socket and calls a handler; ReceiveFrom switches the
 * notifier on again, so reading is what allows the next notification. Connect binds first if
 * needed, looks up the host while waiting, then fixes the peer. SendTo tries at once and waits
 * only when the system takes no more. Both wait on m_wait, which Close abandons, so code after a
 * wait must check for Abandoned before it touches a member.
 */
#include "io/datagramsocket.h"

#include "io/connectlookup.h"
#include "io/waitmonitor.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace {

constexpr UINT kMaxPort = 65535;

bool WouldBlock(int nError) {
    return nError == EAGAIN || nError == EWOULDBLOCK;
}

sockaddr_in AddressOf(const in_addr& host, UINT nPort) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr = host;
    address.sin_port = htons(static_cast<std::uint16_t>(nPort));
    return address;
}

} // namespace

CDatagramSocket::CDatagramSocket() = default;

CDatagramSocket::~CDatagramSocket() {
    // The derived part is already gone here, so an override of Close in a derived class does not
    // run.
    CDatagramSocket::Close();
}

BOOL CDatagramSocket::Bind(UINT nPort) {
    if (m_hSocket != INVALID_SOCKET || nPort > kMaxPort) {
        return Fail(EINVAL);
    }
    const SOCKET hSocket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (hSocket == INVALID_SOCKET) {
        return Fail(errno);
    }
    // No SO_REUSEADDR: on a datagram socket it would let a second program share the port.
    const sockaddr_in address = AddressOf(in_addr{htonl(INADDR_ANY)}, nPort);
    if (bind(hSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // Saved first, because close may overwrite errno.
        const int nError = errno;
        close(hSocket);
        return Fail(nError);
    }
    m_hSocket = hSocket;
    m_pReadNotifier = std::make_unique<QSocketNotifier>(hSocket, QSocketNotifier::Read);
    // The notifier is also the connection's context, so destroying it in Close removes the lambda
    // that holds this.
    QObject::connect(m_pReadNotifier.get(), &QSocketNotifier::activated, m_pReadNotifier.get(),
                     [this] { OnReadable(); });
    m_nLastError = 0;
    return TRUE;
}

BOOL CDatagramSocket::Connect(const QString& host, UINT nPort) {
    if (nPort == 0 || nPort > kMaxPort) {
        return Fail(EINVAL);
    }
    if (m_hSocket == INVALID_SOCKET && !Bind(0)) {
        return FALSE;
    }
    // Off during the wait, so that no handler runs in the middle of Connect. It comes back on
    // whether the look-up succeeds or fails, but not after Abandoned, when this object may be
    // gone.
    m_pReadNotifier->setEnabled(false);
    const SConnectAddresses found = LookUpForConnect(host, m_lookup, m_wait, m_pWaitMonitor);
    if (found.end == SConnectAddresses::EEnd::Abandoned) {
        // Closed, perhaps deleted, meanwhile.
        return FALSE;
    }
    ArmRead();
    if (found.end == SConnectAddresses::EEnd::Failed) {
        return Fail(found.nError);
    }
    return ConnectTo(found.addresses, nPort);
}

BOOL CDatagramSocket::ConnectTo(const std::vector<in_addr>& addresses, UINT nPort) {
    // If the first address fails and the second connects, the result is TRUE with error 0; if all
    // fail, the last one's reason remains. The list is never empty here, so a failure always sets
    // a reason.
    for (const in_addr& host : addresses) {
        const sockaddr_in peer = AddressOf(host, nPort);
        if (connect(m_hSocket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
            m_peer = peer;
            m_nLastError = 0;
            return TRUE;
        }
        m_nLastError = errno;
    }
    return FALSE;
}

int CDatagramSocket::ReceiveFrom(void* pBuffer, int nMax, sockaddr_in& rFrom) {
    if (nMax < 0) {
        Fail(EINVAL);
        return SOCKET_ERROR;
    }
    sockaddr_in from{};
    socklen_t nFromLength = sizeof from;
    const ssize_t nRead = recvfrom(m_hSocket, pBuffer, static_cast<size_t>(nMax), MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &nFromLength);
    // Kept before ArmRead, which may change errno. Arming happens after a failed read too, or the
    // socket would stay silent.
    const int nError = errno;
    ArmRead();
    if (nRead < 0) {
        Fail(nError);
        return SOCKET_ERROR;
    }
    rFrom = from;
    return static_cast<int>(nRead);
}

int CDatagramSocket::SendTo(const void* pBytes, int nLength, const sockaddr_in* pTo,
                            bool& rbClosed) {
    if (nLength < 0 || m_bSending) {
        Fail(nLength < 0 ? EINVAL : EALREADY);
        return SOCKET_ERROR;
    }
    m_bSending = true;
    for (;;) {
        // A null pTo goes with length 0, which sends to the connected peer. A datagram goes whole
        // or not at all, so there is no remainder to send.
        const ssize_t nSent =
            sendto(m_hSocket, pBytes, static_cast<size_t>(nLength), MSG_NOSIGNAL | MSG_DONTWAIT,
                   reinterpret_cast<const sockaddr*>(pTo), pTo != nullptr ? sizeof *pTo : 0);
        const int nError = errno;
        if (nSent >= 0 || (!WouldBlock(nError) && nError != EINTR)) {
            m_bSending = false;
            if (nSent < 0) {
                Fail(nError);
                return SOCKET_ERROR;
            }
            m_nLastError = 0;
            return static_cast<int>(nSent);
        }
        if (nError == EINTR) {
            continue;
        }
        if (m_pWaitMonitor != nullptr) {
            m_pWaitMonitor->Progress(0, nLength);
        }
        const EWriteWait eWait = m_wait.Wait(m_hSocket, m_pWaitMonitor);
        // Return before touching m_bSending, since the object may be deleted; rbClosed belongs to
        // the caller and can still be set.
        if (eWait == EWriteWait::Abandoned) {
            rbClosed = true;
            return SOCKET_ERROR;
        }
        if (eWait == EWriteWait::Cancelled) {
            m_bSending = false;
            Fail(ECANCELED);
            return SOCKET_ERROR;
        }
    }
}

void CDatagramSocket::Close() {
    // The notifier goes first: it must never watch a descriptor number that is already closed.
    if (m_wait.IsWaiting()) {
        m_wait.Abandon();
        m_nLastError = ECANCELED;
    }
    // Needed before an abandoned Connect returns: the look-up's callback refers to a local
    // variable of LookUpForConnect.
    m_lookup.Cancel();
    m_pReadNotifier.reset();
    m_bSending = false;
    if (m_hSocket != INVALID_SOCKET) {
        close(m_hSocket);
    }
    m_hSocket = INVALID_SOCKET;
    m_peer.reset();
}

UINT CDatagramSocket::LocalPort() const {
    sockaddr_in address{};
    socklen_t nLength = sizeof address;
    if (getsockname(m_hSocket, reinterpret_cast<sockaddr*>(&address), &nLength) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

void CDatagramSocket::OnReadable() {
    m_pReadNotifier->setEnabled(false);
    // Each branch ends with the program's handler, which may delete this object (nested loops, see
    // docs/ARCHITECTURE.md): nothing of it is touched afterwards.
    char cByte = 0;
    // Peeking leaves the datagram queued for ReceiveFrom. An empty datagram gives 0, hence >= 0
    // and not > 0.
    if (recv(m_hSocket, &cByte, 1, MSG_PEEK | MSG_DONTWAIT) >= 0) {
        OnReceive();
        return;
    }
    const int nError = errno;
    // The peek took the report that woke the socket: it is quiet again, until the next one.
    ArmRead();
    // A wake-up with nothing to read is not an error for the program; the notifier is already on
    // again.
    if (!WouldBlock(nError) && nError != EINTR) {
        OnError(nError);
    }
}

void CDatagramSocket::ArmRead() {
    // There is no notifier before Bind or after Close, and ReceiveFrom may be called then.
    if (m_pReadNotifier) {
        m_pReadNotifier->setEnabled(true);
    }
}

BOOL CDatagramSocket::Fail(int nError) {
    m_nLastError = nError;
    return FALSE;
}
