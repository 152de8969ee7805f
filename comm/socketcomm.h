#pragma once

#include "comm/commobject.h"
#include "io/socket.h"

// The TCP channel: a client connection, a listener, or a caller that a listener accepted into
// it. Its socket part is public, because the main window listens, accepts and asks for the
// peer's address on it directly.
//
// Notifications go to AfxGetMsgTarget(): WM_COMM_RECEIVE only while m_bConnected is set,
// WM_COMM_CLOSE once when the peer closes (m_bConnected already 0), WM_COMM_ACCEPT when a caller
// waits on the listener. The channel is not touched after any of these sends, so the handler may
// delete it. WM_COMM_RECEIVE also comes while Send waits for room (the peer may be answering what
// it is sent); deleting the channel then fails the send. A close that the peer makes during Send
// is notified only once Send has returned.
class CSocketComm : public CCommObject, public CSocket {
public:
    // Binds every local address on nPort (0: the system chooses). 0 for a port outside
    // 0..65535, or when the socket cannot be made or bound.
    int Open(int nPort) override;
    [[nodiscard]] int OpenError() const override { return m_nOpenError; }
    // Connects to a host name or dotted IPv4 address and returns m_bConnected: at once when it is
    // already set (no second socket), else 1 when connected, 0 on failure (the socket stays, and
    // GetLastError says why). It waits as CSocket::Connect does, told to the wait monitor.
    BOOL Connect(const QString& strMachine, UINT nPort) override;
    // Closes the socket; m_bConnected keeps its value.
    void Close() override;
    // Sends every byte it can and returns how many the peer's side took (see CSocket::Send).
    // Incoming data keeps being notified while it waits. On a listener, or a socket not
    // connected, nothing goes (ENOTCONN).
    int Send(const void* pBytes, int nLength) override;
    [[nodiscard]] int SendError() const override { return m_nSendError; }
    void SetWaitMonitor(IWaitMonitor* pMonitor) override { CSocket::SetWaitMonitor(pMonitor); }
    // What is pending, at most nMax, never waiting; 0 for none, after the peer closed, on failure.
    // Within one WM_COMM_RECEIVE it returns no more than was pending when the notification began
    // (at most 64 KiB), then 0.
    int Receive(void* pBuffer, int nMax) override;
    // TCP failures show only in the results.
    void ReportError() override {}

    // The socket's own Send and Receive, which the channel's two-argument forms would otherwise
    // hide.
    int Send(const void* pBytes, int nLength, int nFlags) override {
        return CSocket::Send(pBytes, nLength, nFlags);
    }
    int Receive(void* pBuffer, int nMax, int nFlags) override {
        return CSocket::Receive(pBuffer, nMax, nFlags);
    }

protected:
    void OnReceive(int nErrorCode) override;
    void OnClose(int nErrorCode) override;
    void OnAccept(int nErrorCode) override;
    // How a delivery reads, and how many bytes it may take at most: the socket's own bytes. A
    // channel that speaks a protocol over the socket reads through that protocol instead.
    virtual int ReceiveSome(void* pBuffer, int nMax) { return CSocket::Receive(pBuffer, nMax, 0); }
    [[nodiscard]] virtual int DeliverableBytes() const { return NotifiedPending(); }

private:
    // A peer that writes faster than the window reads must not keep one notification reading
    // forever: each delivery takes at most what was pending when it began, capped here, and what
    // is left raises the next notification.
    static constexpr int kMaxDelivery = 1024 * 1024;
    static constexpr int kNoDelivery = -1;

    // Bytes the current delivery may still read; kNoDelivery outside a delivery.
    int m_nDeliveryLeft = kNoDelivery;
    int m_nOpenError = 0;
    int m_nSendError = 0;
};
