#include "io/socket.h"

#include "io/waitmonitor.h"

#include <cerrno>

BOOL CSocket::Connect(const QString& host, UINT nPort) {
    return ConnectTo(host, nPort);
}

int CSocket::Send(const void* pBytes, int nLength, int nFlags) {
    bool bClosed = false;
    return SendCounted(pBytes, nLength, nFlags, bClosed);
}

int CSocket::SendCounted(const void* pBytes, int nLength, int nFlags, bool& rbClosed) {
    if (nLength < 0) {
        Fail(EINVAL);
        return 0;
    }
    if (m_bSending) {
        // Called from something that runs while another Send waits: its bytes would land in the
        // middle of the other's.
        Fail(EALREADY);
        return 0;
    }
    if (m_eState != EState::Connected && m_eState != EState::PeerClosed) {
        // A listener, or a socket that never connected: the system would call it a broken pipe.
        Fail(ENOTCONN);
        return 0;
    }
    m_bSending = true;
    int nSent = 0;
    if (!SendAll(static_cast<const char*>(pBytes), nLength, nFlags, nSent)) {
        // Closed, perhaps deleted, by a handler that ran while the send waited: nothing of the
        // socket is touched any more.
        rbClosed = true;
        return nSent;
    }
    m_bSending = false;
    ReleaseHeldClose();
    return nSent;
}

bool CSocket::SendAll(const char* pBytes, int nLength, int nFlags, int& rnSent) {
    m_nLastError = 0;
    while (rnSent < nLength) {
        const int nTaken = CAsyncSocket::Send(pBytes + rnSent, nLength - rnSent, nFlags);
        if (nTaken == SOCKET_ERROR) {
            // A reset that the read notification saw first leaves the send only a broken pipe;
            // the reset is the reason.
            if (m_nLastError == EPIPE && m_heldCloseError.value_or(0) != 0) {
                m_nLastError = *m_heldCloseError;
            }
            return true;
        }
        rnSent += nTaken;
        if (nTaken == 0) {
            if (IWaitMonitor* pMonitor = WaitMonitor()) {
                pMonitor->Progress(rnSent, nLength);
            }
            const EWaitEnd eEnd = WaitWritable();
            if (eEnd != EWaitEnd::Writable) {
                return eEnd != EWaitEnd::Closed;
            }
        }
    }
    return true;
}
