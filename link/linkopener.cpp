/*
 * Makes links on channels that the caller owns, turning the channels' zero-for-failure results
 * into an optional error. Where a monitor is taken, it is attached just around the connect and
 * detached before the result is acted on, so that the channel keeps no pointer to it. ConnectLink,
 * AcceptLink and OpenUdpLink also set m_bConnected; the other three leave it alone.
 */
#include "link/linkopener.h"

#include "comm/socketcomm.h"
#include "comm/tlscomm.h"
#include "comm/udpcomm.h"

namespace {

// How many callers may wait on a listener to be accepted.
constexpr int kListenBacklog = 5;

} // namespace

std::optional<CLinkError> ConnectLink(CSocketComm& rChannel, const QString& strHost, UINT nPort,
                                      IWaitMonitor* pMonitor) {
    rChannel.SetWaitMonitor(pMonitor);
    const bool bConnected = rChannel.Connect(strHost, nPort) != 0;
    rChannel.SetWaitMonitor(nullptr);
    // Written on failure too, so a channel used before does not keep an old 1.
    rChannel.m_bConnected = bConnected ? 1 : 0;
    if (!bConnected) {
        return CLinkError(CLinkError::EKind::Connect, rChannel.GetLastError());
    }
    return std::nullopt;
}

std::optional<CLinkError> ListenLink(CSocketComm& rListener, int nPort) {
    // The two steps report through different calls: a failed Open through OpenError, a failed
    // Listen through GetLastError.
    if (rListener.Open(nPort) == 0) {
        return CLinkError(CLinkError::EKind::Listen, rListener.OpenError());
    }
    if (rListener.Listen(kListenBacklog) == 0) {
        return CLinkError(CLinkError::EKind::Listen, rListener.GetLastError());
    }
    return std::nullopt;
}

std::optional<CLinkError> AcceptLink(CSocketComm& rListener, CSocketComm& rCaller) {
    if (rListener.Accept(rCaller) == 0) {
        return CLinkError(CLinkError::EKind::Accept, rListener.GetLastError());
    }
    rCaller.m_bConnected = 1;
    return std::nullopt;
}

std::optional<CLinkError> OpenUdpLink(CUdpComm& rChannel, int nLocalPort, const QString& strHost,
                                      UINT nPort, IWaitMonitor* pMonitor) {
    if (rChannel.Open(nLocalPort) == 0) {
        return CLinkError(CLinkError::EKind::Connect, rChannel.OpenError());
    }
    // Without a host the bound socket is already the whole link, so it is marked connected with no
    // lookup and no wait.
    if (!strHost.isEmpty()) {
        rChannel.SetWaitMonitor(pMonitor);
        const bool bConnected = rChannel.Connect(strHost, nPort) != 0;
        rChannel.SetWaitMonitor(nullptr);
        if (!bConnected) {
            return CLinkError(CLinkError::EKind::Connect, rChannel.GetLastError());
        }
    }
    rChannel.m_bConnected = 1;
    return std::nullopt;
}

std::optional<CLinkError> OpenSerialLink(CCommObject& rChannel) {
    if (rChannel.Open(0) == 0) {
        return CLinkError(CLinkError::EKind::SerialOpen, rChannel.OpenError());
    }
    return std::nullopt;
}

std::optional<CLinkError> ConnectTlsLink(CTlsComm& rChannel, const QString& strHost, UINT nPort,
                                         IWaitMonitor* pMonitor) {
    rChannel.SetWaitMonitor(pMonitor);
    const bool bShaken = rChannel.Connect(strHost, nPort) != 0;
    rChannel.SetWaitMonitor(nullptr);
    // A finished handshake does not mean an accepted certificate, so m_bConnected is not set here
    // as ConnectLink would.
    if (bShaken) {
        return std::nullopt;
    }
    // A nonzero value means that the handshake failed, so its detail goes along; with 0 the reason
    // is the socket's own error, worded as a connect's.
    if (rChannel.HandshakeFailure() != 0) {
        return CLinkError(CLinkError::EKind::TlsHandshake, rChannel.HandshakeFailure(),
                          rChannel.HandshakeFailureDetail());
    }
    return CLinkError(CLinkError::EKind::Connect, rChannel.GetLastError());
}
