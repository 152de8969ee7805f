#include "platform/socket.h"

#include <cerrno>

BOOL CSocket::Connect(const QString& host, UINT nPort) {
    return ConnectTo(host, nPort, true);
}

int CSocket::Send(const void* pBytes, int nLength, int nFlags) {
    if (nLength < 0) {
        Fail(EINVAL);
        return SOCKET_ERROR;
    }
    if (m_bSending) {
        // Called from something that runs while another Send waits: its bytes would land in the
        // middle of the other's.
        Fail(EALREADY);
        return SOCKET_ERROR;
    }
    m_bSending = true;
    const std::optional<int> result = SendAll(static_cast<const char*>(pBytes), nLength, nFlags);
    if (!result) {
        // Closed, perhaps deleted, by a handler that ran while the send waited: nothing of the
        // socket is touched any more.
        return SOCKET_ERROR;
    }
    m_bSending = false;
    ReleaseHeldClose();
    return *result;
}

std::optional<int> CSocket::SendAll(const char* pBytes, int nLength, int nFlags) {
    const char* pNext = pBytes;
    int nLeft = nLength;
    while (nLeft > 0) {
        const int nSent = CAsyncSocket::Send(pNext, nLeft, nFlags);
        if (nSent == SOCKET_ERROR) {
            return SOCKET_ERROR;
        }
        if (nSent == 0) {
            const EWaitEnd eEnd = WaitWritable(m_nSendTimeoutMs);
            if (eEnd == EWaitEnd::Closed) {
                return std::nullopt;
            }
            if (eEnd == EWaitEnd::Failed) {
                return SOCKET_ERROR;
            }
        }
        pNext += nSent;
        nLeft -= nSent;
    }
    return nLength;
}
