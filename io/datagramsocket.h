#pragma once

#include "io/asyncsocket.h"
#include "io/namelookup.h"
#include "io/writewait.h"

#include <QString>

#include <netinet/in.h>

#include <memory>
#include <optional>

class IWaitMonitor;
class QSocketNotifier;

// A non-blocking UDP socket (IPv4) whose notifications arrive on the user-interface thread,
// between other events:
//  - OnReceive: a datagram is pending (an empty one too). The next OnReceive comes only after
//    ReceiveFrom was called again, so a program that does not read is not notified over and over.
//  - OnError: the system reported an error for the peer, such as ECONNREFUSED after a datagram
//    reached a port where nothing listens (an ICMP "port unreachable"). The report is taken from
//    the socket, which stays usable. Only a socket that Connect gave a peer hears of these.
// Nothing is notified after Close, nor while Connect waits. No operation raises SIGPIPE.
class CDatagramSocket {
public:
    CDatagramSocket();
    virtual ~CDatagramSocket();
    CDatagramSocket(const CDatagramSocket&) = delete;
    CDatagramSocket& operator=(const CDatagramSocket&) = delete;

    // A socket bound to nPort (0: the system chooses) on every local address. Fails for a port
    // above 65535 (EINVAL), a socket already made, or a bind refused (EADDRINUSE when another
    // socket has the port).
    BOOL Bind(UINT nPort);
    // Makes host:nPort the socket's one peer: datagrams go there, only its datagrams arrive, and
    // what the system learns of its port comes back (OnError). The name is looked up, waiting as
    // CSocket::Connect waits, told to the wait monitor, with its reasons in GetLastError; nothing
    // answers a datagram socket's connect, so no peer refuses it or keeps it waiting. A socket not
    // yet bound is bound to a port of the system's choice first.
    BOOL Connect(const QString& host, UINT nPort);
    // The next datagram, never waiting: its length (0 for an empty one) and its sender in rFrom.
    // At most nMax bytes of it reach pBuffer; the rest of a longer one is lost. SOCKET_ERROR when
    // none is pending (EWOULDBLOCK) or on failure (an error the system reported for the peer).
    int ReceiveFrom(void* pBuffer, int nMax, sockaddr_in& rFrom);
    // Sends one datagram to pTo, or to the peer of Connect when pTo is nullptr; nLength when it
    // went. While the system takes no more it waits as CSocket::Send does, until it can send, the
    // wait monitor's user cancels (ECANCELED) or the socket is closed. SOCKET_ERROR with the
    // reason in GetLastError: EMSGSIZE for a datagram too long, EALREADY for a send made while
    // another one waits, an error the system reported for the peer (ECONNREFUSED, once), EINVAL
    // for a negative length. rbClosed tells that the socket was closed, perhaps deleted, during
    // the wait: then nothing of it is touched, and nothing set.
    int SendTo(const void* pBytes, int nLength, const sockaddr_in* pTo, bool& rbClosed);
    // Also ends a wait of Connect or SendTo that is under way: it fails with ECANCELED.
    virtual void Close();
    // Who hears of the waits of Connect and SendTo and may cancel them (nullptr: nobody); it
    // must outlive the calls made while it is set.
    void SetWaitMonitor(IWaitMonitor* pMonitor) { m_pWaitMonitor = pMonitor; }

    [[nodiscard]] int GetLastError() const { return m_nLastError; }
    // The port the socket is bound to; 0 when it is not.
    [[nodiscard]] UINT LocalPort() const;
    // The peer that Connect made; nothing before.
    [[nodiscard]] const std::optional<sockaddr_in>& ConnectedPeer() const { return m_peer; }
    [[nodiscard]] bool IsSending() const { return m_bSending; }

protected:
    virtual void OnReceive() {}
    virtual void OnError(int /*nError*/) {}

private:
    void OnReadable();
    void ArmRead();
    BOOL Fail(int nError);
    // Tries the addresses in turn; the first that the socket connects to is its peer.
    BOOL ConnectTo(const std::vector<in_addr>& addresses, UINT nPort);

    SOCKET m_hSocket = INVALID_SOCKET;
    // Off from each notification until the program reads again, and while Connect waits.
    std::unique_ptr<QSocketNotifier> m_pReadNotifier;
    std::optional<sockaddr_in> m_peer;
    int m_nLastError = 0;
    // Set while SendTo waits: a second send would go first and overtake it.
    bool m_bSending = false;
    CWriteWait m_wait;
    IWaitMonitor* m_pWaitMonitor = nullptr;
    CNameLookup m_lookup;
};
