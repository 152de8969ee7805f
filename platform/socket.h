#pragma once

#include "platform/asyncsocket.h"

#include <optional>

// The blocking flavour: Connect and Send return only when done or failed. While they wait the
// window keeps painting and user input waits. Connect runs none of this socket's notifications
// (it is not connected yet). While Send waits for room, OnReceive keeps running as usual: a peer
// that answers what it is sent (an echo server) stops reading once its answer is not taken, and
// a send that did not let the answer in would wait for it for ever. A close seen during Send is
// notified only after Send has returned, from the event loop, so that the OnClose handler may
// delete the socket as always. Whatever closes or deletes the socket during a wait (an OnReceive
// handler, or anything else that runs meanwhile) ends the call: it fails at once and touches
// nothing of the socket.
class CSocket : public CAsyncSocket {
public:
    // Resolves the host (name or dotted IPv4 address) and connects to its first reachable IPv4
    // address. Fails for a port above 65535 or 0.
    BOOL Connect(const QString& host, UINT nPort) override;
    // Returns nLength when every byte was taken, SOCKET_ERROR when the send failed. A peer that
    // takes nothing for the send time-out (20 s unless set) fails the send with ETIMEDOUT, so a
    // peer that stopped reading cannot keep the window from user input for ever. A Send made
    // while another one waits (by something that runs meanwhile) is refused with EALREADY.
    int Send(const void* pBytes, int nLength, int nFlags = 0) override;
    void SetSendTimeout(int nMilliseconds) { m_nSendTimeoutMs = nMilliseconds; }

private:
    // What Send returns; nothing when the socket was closed meanwhile (it may be gone).
    std::optional<int> SendAll(const char* pBytes, int nLength, int nFlags);

    int m_nSendTimeoutMs = 20000;
};
