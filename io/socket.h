#pragma once

#include "io/asyncsocket.h"

#include <optional>

// The blocking flavour: Connect and Send return only when done or failed. While they wait the
// window keeps painting and user input waits, unless the wait monitor's window shows (see
// SetWaitMonitor). Connect runs none of this socket's notifications (it is not connected yet).
// While Send waits for room, OnReceive keeps running as usual: a peer that answers what it is
// sent (an echo server) stops reading once its answer is not taken, and a send that did not let
// the answer in would wait for it for ever. A close seen during Send is notified only after Send
// has returned, from the event loop, so that the OnClose handler may delete the socket as always.
// Whatever closes or deletes the socket during a wait (an OnReceive handler, or anything else
// that runs meanwhile) ends the call: it fails at once and touches nothing of the socket.
class CSocket : public CAsyncSocket {
public:
    // Looks the host up on the name-lookup worker (a dotted IPv4 address needs no lookup) and
    // connects to its first reachable IPv4 address, waiting for both as Send waits, told to the
    // wait monitor. It has no time-out of its own: a host that never answers fails after the
    // system's connect time-out (ETIMEDOUT). Other reasons in GetLastError: EINVAL for a port of
    // 0 or above 65535, kHostNotFound for a name without an IPv4 address, kIPv6NotSupported for an
    // IPv6 address, ECANCELED when the
    // monitor's user cancelled (the attempt is then abandoned, and the socket can connect again),
    // or the socket's error (ECONNREFUSED, ENETUNREACH, ...).
    virtual BOOL Connect(const QString& host, UINT nPort);
    // Returns how many bytes the peer's side took, nLength after a full send. A send never gives
    // up on its own: a peer that takes nothing keeps it waiting until the wait monitor's user
    // cancels (ECANCELED). When fewer than nLength went, GetLastError says why: the socket's
    // error (ECONNRESET, EPIPE, ...), ECANCELED, EALREADY for a Send made while another one waits
    // (by something that runs meanwhile), EINVAL for a negative length. A socket closed or
    // deleted during the wait is not touched again, so nothing is set then.
    int Send(const void* pBytes, int nLength, int nFlags = 0) override;

protected:
    // Send, which also tells whether the socket was closed while it waited: then it may be gone,
    // and the caller must not touch it either.
    int SendCounted(const void* pBytes, int nLength, int nFlags, bool& rbClosed);
    // Whether a Send is under way (this is inside its wait).
    [[nodiscard]] bool IsSending() const { return m_bSending; }

private:
    // Sends until done or failed, adding to rnSent what went; false when the socket was closed
    // meanwhile (it may be gone).
    bool SendAll(const char* pBytes, int nLength, int nFlags, int& rnSent);
};
