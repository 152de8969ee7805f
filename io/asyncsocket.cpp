#include "io/asyncsocket.h"

#include "io/connectlookup.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr UINT kMaxPort = 65535;

// Starts a connect on a non-blocking socket: 0 when connected at once, else the error
// (EINPROGRESS while under way).
int StartConnect(SOCKET hSocket, const in_addr& address, UINT nPort) {
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_addr = address;
    peer.sin_port = htons(static_cast<uint16_t>(nPort));
    if (connect(hSocket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
        return 0;
    }
    return errno;
}

// Ends a connect under way, so that the socket can connect again later.
void AbortConnect(SOCKET hSocket) {
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    connect(hSocket, &unspecified, sizeof unspecified);
}

using NameQuery = int (*)(int, sockaddr*, socklen_t*);

BOOL NameOf(const sockaddr_in& address, QString& rAddress, UINT& rPort) {
    if (address.sin_family != AF_INET) {
        return FALSE;
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    rAddress = QString::fromLatin1(text);
    rPort = ntohs(address.sin_port);
    return TRUE;
}

BOOL QueryName(NameQuery query, SOCKET hSocket, QString& rAddress, UINT& rPort) {
    sockaddr_in address{};
    socklen_t nLength = sizeof address;
    return query(hSocket, reinterpret_cast<sockaddr*>(&address), &nLength) == 0 &&
           NameOf(address, rAddress, rPort);
}

bool WouldBlock(int nError) {
    return nError == EAGAIN || nError == EWOULDBLOCK;
}

} // namespace

bool AfxSocketInit() {
    const SOCKET hSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (hSocket == INVALID_SOCKET) {
        return false;
    }
    close(hSocket);
    return true;
}

CAsyncSocket::CAsyncSocket() = default;

CAsyncSocket::~CAsyncSocket() {
    CAsyncSocket::Close();
}

BOOL CAsyncSocket::Create(UINT nPort, int nSocketType, long lEvent, const char* pszAddress) {
    if (m_hSocket != INVALID_SOCKET || nSocketType != SOCK_STREAM || nPort > kMaxPort) {
        return Fail(EINVAL);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(nPort));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (pszAddress != nullptr && inet_pton(AF_INET, pszAddress, &address.sin_addr) != 1) {
        return Fail(EINVAL);
    }
    const SOCKET hSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (hSocket == INVALID_SOCKET) {
        return Fail(errno);
    }
    // A listener must be able to take its port again while old connections linger in TIME_WAIT.
    const int nOn = 1;
    setsockopt(hSocket, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);
    if (bind(hSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int nError = errno;
        close(hSocket);
        return Fail(nError);
    }
    Attach(hSocket, lEvent);
    m_eState = EState::Created;
    return TRUE;
}

BOOL CAsyncSocket::Listen(int nBacklog) {
    if (listen(m_hSocket, nBacklog) != 0) {
        return Fail(errno);
    }
    m_eState = EState::Listening;
    ArmRead();
    return TRUE;
}

BOOL CAsyncSocket::Accept(CAsyncSocket& rConnected, sockaddr* pAddr, socklen_t* pAddrLen) {
    if (m_eState != EState::Listening || rConnected.m_hSocket != INVALID_SOCKET) {
        return Fail(EINVAL);
    }
    sockaddr_in caller{};
    socklen_t nCallerLength = sizeof caller;
    if (pAddr == nullptr || pAddrLen == nullptr) {
        pAddr = reinterpret_cast<sockaddr*>(&caller);
        pAddrLen = &nCallerLength;
    }
    const SOCKET hSocket = accept4(m_hSocket, pAddr, pAddrLen, SOCK_NONBLOCK | SOCK_CLOEXEC);
    const int nError = errno;
    // The next caller is announced only now that this one was taken.
    ArmRead();
    if (hSocket == INVALID_SOCKET) {
        return Fail(nError);
    }
    rConnected.Attach(hSocket, m_lEvent);
    // A caller that reset at once has no peer name any more, but accept said who it was.
    if (*pAddrLen >= sizeof(sockaddr_in) && pAddr->sa_family == AF_INET) {
        std::memcpy(&rConnected.m_acceptedFrom.emplace(), pAddr, sizeof(sockaddr_in));
    }
    rConnected.m_eState = EState::Connected;
    rConnected.ArmRead();
    return TRUE;
}

int CAsyncSocket::Receive(void* pBuffer, int nMax, int nFlags) {
    if (nMax < 0) {
        Fail(EINVAL);
        return SOCKET_ERROR;
    }
    const ssize_t nRead =
        recv(m_hSocket, pBuffer, static_cast<size_t>(nMax), nFlags | MSG_DONTWAIT);
    const int nError = errno;
    if (m_eState == EState::Connected) {
        ArmRead();
    }
    if (nRead >= 0) {
        return static_cast<int>(nRead);
    }
    if (WouldBlock(nError)) {
        return 0;
    }
    Fail(nError);
    return SOCKET_ERROR;
}

int CAsyncSocket::Send(const void* pBytes, int nLength, int nFlags) {
    if (nLength < 0) {
        Fail(EINVAL);
        return SOCKET_ERROR;
    }
    const ssize_t nSent =
        send(m_hSocket, pBytes, static_cast<size_t>(nLength), nFlags | MSG_NOSIGNAL | MSG_DONTWAIT);
    if (nSent >= 0) {
        return static_cast<int>(nSent);
    }
    if (WouldBlock(errno)) {
        return 0;
    }
    Fail(errno);
    return SOCKET_ERROR;
}

void CAsyncSocket::Close() {
    // The notifiers go first: they must never watch a descriptor number that is already closed.
    // A held close that was released goes with the read notifier, and one not yet released is
    // dropped.
    if (m_wait.IsWaiting()) {
        m_wait.Abandon();
        m_nLastError = ECANCELED;
    }
    m_lookup.Cancel();
    m_pReadNotifier.reset();
    m_bReadArmed = false;
    m_bSending = false;
    m_heldCloseError.reset();
    if (m_hSocket != INVALID_SOCKET) {
        close(m_hSocket);
    }
    m_hSocket = INVALID_SOCKET;
    m_eState = EState::None;
    m_acceptedFrom.reset();
    m_lEvent = 0;
}

BOOL CAsyncSocket::GetPeerName(QString& rAddress, UINT& rPort) const {
    if (m_acceptedFrom) {
        return NameOf(*m_acceptedFrom, rAddress, rPort);
    }
    return QueryName(getpeername, m_hSocket, rAddress, rPort);
}

BOOL CAsyncSocket::GetSockName(QString& rAddress, UINT& rPort) const {
    return QueryName(getsockname, m_hSocket, rAddress, rPort);
}

int CAsyncSocket::PendingBytes() const {
    int nPending = 0;
    return ioctl(m_hSocket, FIONREAD, &nPending) == 0 ? nPending : 0;
}

void CAsyncSocket::OnReceive(int /*nErrorCode*/) {}

void CAsyncSocket::OnAccept(int /*nErrorCode*/) {}

void CAsyncSocket::OnClose(int /*nErrorCode*/) {}

CAsyncSocket::EWaitEnd CAsyncSocket::WaitWritable() {
    if (m_hSocket == INVALID_SOCKET) {
        Fail(EBADF);
        return EWaitEnd::Failed;
    }
    const EWriteWait eWait = m_wait.Wait(m_hSocket, m_pWaitMonitor);
    if (eWait == EWriteWait::Abandoned) {
        return EWaitEnd::Closed;
    }
    if (eWait == EWriteWait::Cancelled) {
        Fail(ECANCELED);
        return EWaitEnd::Failed;
    }
    int nError = 0;
    socklen_t nLength = sizeof nError;
    if (getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, &nError, &nLength) != 0) {
        nError = errno;
    }
    if (nError != 0) {
        Fail(nError);
        return EWaitEnd::Failed;
    }
    return EWaitEnd::Writable;
}

void CAsyncSocket::Attach(SOCKET hSocket, long lEvent) {
    m_hSocket = hSocket;
    m_lEvent = lEvent;
    // Urgent bytes stay in the stream instead of being dropped by a reader that never asks for
    // out-of-band data.
    const int nOn = 1;
    setsockopt(hSocket, SOL_SOCKET, SO_OOBINLINE, &nOn, sizeof nOn);
    m_pReadNotifier = std::make_unique<QSocketNotifier>(hSocket, QSocketNotifier::Read);
    m_pReadNotifier->setEnabled(false);
    QObject::connect(m_pReadNotifier.get(), &QSocketNotifier::activated, m_pReadNotifier.get(),
                     [this] { OnReadable(); });
}

BOOL CAsyncSocket::ConnectTo(const QString& host, UINT nPort) {
    if (nPort == 0 || nPort > kMaxPort) {
        return Fail(EINVAL);
    }
    if (m_hSocket == INVALID_SOCKET && !Create()) {
        return FALSE;
    }
    const SConnectAddresses found = LookUpForConnect(host, m_lookup, m_wait, m_pWaitMonitor);
    switch (found.end) {
    case SConnectAddresses::EEnd::Abandoned:
        // Closed, perhaps deleted, meanwhile.
        return FALSE;
    case SConnectAddresses::EEnd::Failed:
        return Fail(found.nError);
    case SConnectAddresses::EEnd::Found:
        break;
    }
    return ConnectToAddresses(found.addresses, nPort);
}

BOOL CAsyncSocket::ConnectToAddresses(const std::vector<in_addr>& addresses, UINT nPort) {
    for (const in_addr& address : addresses) {
        int nError = StartConnect(m_hSocket, address, nPort);
        if (nError == EINPROGRESS) {
            const EWaitEnd eEnd = WaitWritable();
            if (eEnd == EWaitEnd::Closed) {
                return FALSE;
            }
            nError = eEnd == EWaitEnd::Writable ? 0 : m_nLastError;
        }
        if (nError == 0) {
            m_eState = EState::Connected;
            ArmRead();
            m_nLastError = 0;
            return TRUE;
        }
        m_nLastError = nError;
        if (nError == ECANCELED) {
            // The user gave up: no further address is tried, and a later Connect starts afresh.
            AbortConnect(m_hSocket);
            return FALSE;
        }
    }
    return FALSE;
}

void CAsyncSocket::OnReadable() {
    // The notifier is turned off only when it comes with nothing read (or accepted) since the
    // last notification: a program that reads inside its handler, as in a flood, keeps it on,
    // and the event loop is spared taking it out of its watch and back in for every delivery.
    if (!std::exchange(m_bReadArmed, false)) {
        m_pReadNotifier->setEnabled(false);
        return;
    }
    // Each branch ends with the program's handler, which may delete this object (nested loops, see
    // docs/ARCHITECTURE.md): nothing of it is touched afterwards.
    if (m_eState == EState::Listening) {
        if ((m_lEvent & FD_ACCEPT) != 0) {
            OnAccept(0);
        }
        return;
    }
    // Bytes that are pending come before a close; only without any is the peek needed to tell a
    // close from a wake-up that found nothing.
    m_nNotifiedPending = PendingBytes();
    if (m_nNotifiedPending > 0) {
        if ((m_lEvent & FD_READ) != 0) {
            OnReceive(0);
        }
        return;
    }
    char cByte = 0;
    const ssize_t nPeeked = recv(m_hSocket, &cByte, 1, MSG_PEEK | MSG_DONTWAIT);
    const int nError = nPeeked < 0 ? errno : 0;
    if (nPeeked > 0 || WouldBlock(nError) || nError == EINTR) {
        // Nothing yet, or bytes that came after the count: the next notification tells.
        ArmRead();
        return;
    }
    m_pReadNotifier->setEnabled(false);
    m_eState = EState::PeerClosed;
    if ((m_lEvent & FD_CLOSE) != 0) {
        NotifyClose(nError);
    }
}

void CAsyncSocket::NotifyClose(int nError) {
    if (m_bSending) {
        m_heldCloseError = nError;
        return;
    }
    OnClose(nError);
}

void CAsyncSocket::ReleaseHeldClose() {
    if (!m_heldCloseError || !m_pReadNotifier) {
        return;
    }
    const int nError = *std::exchange(m_heldCloseError, std::nullopt);
    // Queued on the notifier: it runs from the event loop once Send has returned (a later Send
    // that is under way by then holds it again), and it is dropped with the notifier when the
    // socket is closed or deleted first.
    QMetaObject::invokeMethod(
        m_pReadNotifier.get(), [this, nError] { NotifyClose(nError); }, Qt::QueuedConnection);
}

void CAsyncSocket::ArmRead() {
    if (m_pReadNotifier && (m_eState == EState::Listening || m_eState == EState::Connected)) {
        m_bReadArmed = true;
        m_pReadNotifier->setEnabled(true);
    }
}

BOOL CAsyncSocket::Fail(int nError) {
    m_nLastError = nError;
    return FALSE;
}
