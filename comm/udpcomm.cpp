/*
 * Carries single datagrams between a bound UDP socket and the message target. OnReceive opens a
 * delivery, in which Receive hands over one datagram and then 0. Without a connected remote,
 * Receive also records the sender, which Destination then gives Send as the address. Errors from
 * OnError or Receive wait in m_nReportedError until a Send uses them up.
 */
#include "comm/udpcomm.h"

#include "common/messages.h"
#include "io/msgtarget.h"

#include <cerrno>
#include <utility>

int CUdpComm::Open(int nPort) {
    // A negative number becomes a port above 65535, which Bind refuses (EINVAL).
    const BOOL bBound = Bind(static_cast<UINT>(nPort));
    m_nOpenError = bBound != 0 ? 0 : GetLastError();
    return bBound;
}

void CUdpComm::Close() {
    if (IsSending()) {
        m_nSendError = ECANCELED;
    }
    CDatagramSocket::Close();
}

int CUdpComm::Send(const void* pBytes, int nLength) {
    const std::optional<sockaddr_in> to = Destination();
    // Checked first, so a send of 65508 bytes fails without using up a reported error.
    if (nLength > kMaxDatagram) {
        m_nSendError = EMSGSIZE;
    } else if (m_nReportedError != 0) {
        m_nSendError = std::exchange(m_nReportedError, 0);
    } else if (!to) {
        m_nSendError = kNoDatagramYet;
    } else {
        bool bClosed = false;
        const int nSent = SendTo(pBytes, nLength, ConnectedPeer() ? nullptr : &*to, bClosed);
        if (bClosed) {
            // Closed during the wait, perhaps gone; its Close set the reason.
            return 0;
        }
        m_nSendError = nSent == SOCKET_ERROR ? GetLastError() : 0;
        return nSent == SOCKET_ERROR ? 0 : nSent;
    }
    return 0;
}

int CUdpComm::Receive(void* pBuffer, int nMax) {
    // Returns 0 without reading the socket, so a datagram queued behind this one is not joined to
    // it.
    if (m_delivery == EDelivery::Taken) {
        m_delivery = EDelivery::None;
        return 0;
    }
    sockaddr_in from{};
    const int nRead = ReceiveFrom(pBuffer, nMax, from);
    if (nRead == SOCKET_ERROR) {
        const int nError = GetLastError();
        // These two only mean that nothing is waiting; kept, they would fail the next Send.
        if (nError != EAGAIN && nError != EWOULDBLOCK) {
            // A report the peek of the notification did not see yet.
            m_nReportedError = nError;
        }
        return 0;
    }
    if (m_delivery == EDelivery::Pending) {
        m_delivery = EDelivery::Taken;
        m_deliveredFrom = from;
    }
    if (!ConnectedPeer()) {
        m_lastSender = from;
    }
    return nRead;
}

std::optional<sockaddr_in> CUdpComm::Destination() const {
    return ConnectedPeer() ? ConnectedPeer() : m_lastSender;
}

void CUdpComm::OnReceive() {
    if (m_bConnected == 0) {
        return;
    }
    // Set before SendMessage, since the handler may call Receive while it runs.
    m_delivery = EDelivery::Pending;
    m_deliveredFrom.reset();
    if (CMsgTarget* pTarget = AfxGetMsgTarget()) {
        pTarget->SendMessage(WM_COMM_RECEIVE, 0, 0);
    }
}

void CUdpComm::OnError(int nError) {
    m_nReportedError = nError;
}
