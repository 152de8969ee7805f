#pragma once

#include "io/namelookup.h"
#include "io/wintypes.h"
#include "io/writewait.h"

#include <QString>

#include <netinet/in.h>
#include <sys/socket.h>

#include <memory>
#include <optional>
#include <vector>

class IWaitMonitor;
class QSocketNotifier;

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;

// Notification mask bits for Create.
inline constexpr long FD_READ = 0x01;
inline constexpr long FD_WRITE = 0x02;
inline constexpr long FD_OOB = 0x04;
inline constexpr long FD_ACCEPT = 0x08;
inline constexpr long FD_CONNECT = 0x10;
inline constexpr long FD_CLOSE = 0x20;
inline constexpr long FD_ALL_EVENTS = 0x3F;

// GetLastError() after a connect to a name that has no IPv4 address; outside errno's range.
inline constexpr int kHostNotFound = 11001;
// GetLastError() after a connect to an IPv6 address, which an IPv4 socket cannot reach; outside
// errno's range (11002 is the serial port's kUnsupportedStopBits).
inline constexpr int kIPv6NotSupported = 11003;

// True when TCP sockets can be used in this process.
[[nodiscard]] bool AfxSocketInit();

// A non-blocking TCP socket (IPv4) whose notifications arrive on the user-interface thread,
// between other events:
//  - OnReceive: data pending. The next OnReceive comes only after Receive was called again, so a
//    program that does not read is not notified over and over.
//  - OnAccept: a caller waits on a listening socket; the next one only after Accept was called.
//  - OnClose: the peer closed or reset the connection; once, with no OnReceive after it.
// Nothing is notified after Close. No operation raises SIGPIPE.
class CAsyncSocket {
public:
    CAsyncSocket();
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket&) = delete;
    CAsyncSocket& operator=(const CAsyncSocket&) = delete;

    // A stream socket bound to nPort (0: the system chooses) on every local address, or on
    // pszAddress. Fails for a port above 65535, a socket already created, or a bind refused.
    BOOL Create(UINT nPort = 0, int nSocketType = SOCK_STREAM, long lEvent = FD_ALL_EVENTS,
                const char* pszAddress = nullptr);
    // Starts accepting callers; FALSE when the socket layer refuses.
    BOOL Listen(int nBacklog = 5);
    // Hands the next waiting caller to rConnected, whose notifications then arrive there.
    virtual BOOL Accept(CAsyncSocket& rConnected, sockaddr* pAddr = nullptr,
                        socklen_t* pAddrLen = nullptr);
    // What is pending, at most nMax bytes; never waits. 0 when nothing is pending or the peer
    // closed, SOCKET_ERROR on failure.
    virtual int Receive(void* pBuffer, int nMax, int nFlags = 0);
    // What the socket takes now without waiting (0 when its buffer is full); SOCKET_ERROR on
    // failure.
    virtual int Send(const void* pBytes, int nLength, int nFlags = 0);
    // Also ends a blocking call's wait that is under way: the call fails with ECANCELED.
    virtual void Close();
    // Who hears of the waits of the blocking calls (CSocket's Connect and Send) and may cancel
    // them; nullptr (the default): nobody, and a wait lasts until it ends by itself. The monitor
    // must outlive the calls made while it is set.
    void SetWaitMonitor(IWaitMonitor* pMonitor) { m_pWaitMonitor = pMonitor; }

    // The far end; for an accepted socket the caller that accept named, even once it has reset.
    BOOL GetPeerName(QString& rAddress, UINT& rPort) const;
    // The near end: the local address and the port that the socket is bound to.
    BOOL GetSockName(QString& rAddress, UINT& rPort) const;
    [[nodiscard]] int GetLastError() const { return m_nLastError; }
    // Bytes that a Receive could take now.
    [[nodiscard]] int PendingBytes() const;

    SOCKET m_hSocket = INVALID_SOCKET;

protected:
    virtual void OnReceive(int nErrorCode);
    // Inside OnReceive: the bytes that were pending when the notification came, at least one.
    [[nodiscard]] int NotifiedPending() const { return m_nNotifiedPending; }
    virtual void OnAccept(int nErrorCode);
    virtual void OnClose(int nErrorCode);

    // How WaitWritable ended: Failed with the reason in GetLastError (ECANCELED when the wait
    // monitor's user cancelled), or Closed when a handler that ran meanwhile closed or deleted
    // the socket, which must then not be touched again.
    enum class EWaitEnd { Writable, Failed, Closed };
    // Waits with the socket's CWriteWait, told to the wait monitor, until the socket can be
    // written. This socket's read notification keeps running meanwhile when it is armed, which it
    // is only once the socket is connected.
    [[nodiscard]] EWaitEnd WaitWritable();
    [[nodiscard]] IWaitMonitor* WaitMonitor() const { return m_pWaitMonitor; }
    // Lets the next read notification come (while the socket listens or is connected), for a
    // socket that reads its descriptor by other means than Receive.
    void ArmRead();

private:
    // CSocket builds its waiting Connect and Send on the private connect and error state.
    friend class CSocket;

    enum class EState { None, Created, Listening, Connected, PeerClosed };

    void Attach(SOCKET hSocket, long lEvent);
    // CSocket::Connect.
    BOOL ConnectTo(const QString& host, UINT nPort);
    // Tries the addresses in turn, waiting for each until it connects or fails.
    BOOL ConnectToAddresses(const std::vector<in_addr>& addresses, UINT nPort);
    void OnReadable();
    // OnClose, or held back while a Send is under way.
    void NotifyClose(int nError);
    // Has a close that arrived while Send held it back notified from the event loop.
    void ReleaseHeldClose();
    BOOL Fail(int nError);

    // Off while the socket neither listens nor is connected (an unconnected socket polls as hung
    // up), and from a notification that finds nothing read (or accepted) since the one before,
    // until the program reads (or accepts) again.
    std::unique_ptr<QSocketNotifier> m_pReadNotifier;
    // Whether the program read (or accepted) since the last notification: the next one may come.
    bool m_bReadArmed = false;
    int m_nNotifiedPending = 0;
    long m_lEvent = 0;
    EState m_eState = EState::None;
    // Who the caller was, as accept gave it, for a socket that was accepted.
    std::optional<sockaddr_in> m_acceptedFrom;
    int m_nLastError = 0;
    // Set while CSocket::Send is under way: it still uses the socket (so a close, whose handler
    // may delete it, is held back), and a second Send would mix its bytes into the first's.
    bool m_bSending = false;
    // The error of a close seen while m_bSending was set, not yet notified.
    std::optional<int> m_heldCloseError;
    // The wait of a blocking call, for Close to abandon.
    CWriteWait m_wait;
    IWaitMonitor* m_pWaitMonitor = nullptr;
    // The lookup of the name being connected to; Close drops it.
    CNameLookup m_lookup;
};
