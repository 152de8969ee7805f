#include "comm/socketcomm.h"

#include "common/messages.h"
#include "io/msgtarget.h"

#include <algorithm>
#include <cerrno>

namespace {

void Notify(UINT nMsg) {
    if (CMsgTarget* pTarget = AfxGetMsgTarget()) {
        pTarget->SendMessage(nMsg, 0, 0);
    }
}

} // namespace

int CSocketComm::Open(int nPort) {
    // A negative number becomes a port above 65535, which Create refuses as it refuses any other
    // impossible port (EINVAL, for the reason the user is shown).
    const BOOL bCreated = Create(static_cast<UINT>(nPort), SOCK_STREAM, FD_ALL_EVENTS);
    m_nOpenError = bCreated != 0 ? 0 : GetLastError();
    return bCreated;
}

BOOL CSocketComm::Connect(const QString& strMachine, UINT nPort) {
    if (m_bConnected != 0) {
        return m_bConnected;
    }
    if (m_hSocket == INVALID_SOCKET && !Create(0, SOCK_STREAM, FD_ALL_EVENTS)) {
        return 0;
    }
    if (!CSocket::Connect(strMachine, nPort)) {
        return 0;
    }
    m_bConnected = 1;
    return 1;
}

void CSocketComm::Close() {
    if (IsSending()) {
        m_nSendError = ECANCELED;
    }
    CSocket::Close();
}

int CSocketComm::Send(const void* pBytes, int nLength) {
    bool bClosed = false;
    const int nSent = SendCounted(pBytes, nLength, 0, bClosed);
    if (!bClosed) {
        // A channel closed during the wait may be gone; its Close set the reason.
        m_nSendError = nSent < nLength ? GetLastError() : 0;
    }
    return nSent;
}

int CSocketComm::Receive(void* pBuffer, int nMax) {
    const bool bInDelivery = m_nDeliveryLeft != kNoDelivery;
    const int nAsk = bInDelivery ? std::min(nMax, m_nDeliveryLeft) : nMax;
    // Also with nothing left to ask for, the socket's Receive runs: it re-arms the notification
    // that brings the rest.
    const int nRead = std::max(ReceiveSome(pBuffer, nAsk), 0);
    if (bInDelivery) {
        // A short read ends the delivery, as it ends the main window's read loop.
        m_nDeliveryLeft = nRead < nMax ? kNoDelivery : m_nDeliveryLeft - nRead;
    }
    return nRead;
}

void CSocketComm::OnReceive(int /*nErrorCode*/) {
    if (m_bConnected == 0) {
        return;
    }
    m_nDeliveryLeft = std::min(DeliverableBytes(), kMaxDelivery);
    Notify(WM_COMM_RECEIVE);
}

void CSocketComm::OnClose(int /*nErrorCode*/) {
    m_bConnected = 0;
    Notify(WM_COMM_CLOSE);
}

void CSocketComm::OnAccept(int /*nErrorCode*/) {
    Notify(WM_COMM_ACCEPT);
}
