/*
 * Opens the TCP, TLS, UDP and serial channels of a run without a window, or words the failure as
 * one line of text. Each opener builds its channel in a unique_ptr and passes it to a link opener,
 * so on a failure the half-made channel is destroyed as the reason is returned. The channels keep
 * a plain pointer to the monitor, which must outlive their waits.
 */
#include "headless/headlesslink.h"

#include "comm/serialcomm.h"
#include "comm/socketcomm.h"
#include "comm/tlscomm.h"
#include "comm/udpcomm.h"
#include "headless/stallmonitor.h"
#include "link/linkerror.h"
#include "link/linkopener.h"

namespace {

// HasExpired tells only of a timeout: after an Interrupt the error's own words are used. The
// monitor must have been started for this operation, or an earlier expiry would be reported here.
QString ConnectFailure(const SLinkTarget& link, const CStallMonitor& monitor,
                       const QString& strGivenUp, const CLinkError& error) {
    // One arg call takes both values, so a "%2" inside strArg is not filled in as a placeholder.
    return QStringLiteral("cannot connect to %1: %2")
        .arg(link.strArg, monitor.HasExpired() ? strGivenUp : LinkReason(error));
}

} // namespace

QString LinkReason(const CLinkError& error) {
    QString strSentence = error.Sentence();
    // Only one full stop goes, and a sentence that is just "." ends up empty and so becomes
    // "failed".
    if (strSentence.endsWith(u'.')) {
        strSentence.chop(1);
    }
    return strSentence.isEmpty() ? QStringLiteral("failed") : strSentence;
}

std::variant<std::unique_ptr<CSocketComm>, QString>
ConnectTo(const SLinkTarget& link, CStallMonitor& monitor, const QString& strGivenUp) {
    auto pSocket = std::make_unique<CSocketComm>();
    if (const std::optional<CLinkError> error =
            ConnectLink(*pSocket, link.strHost, link.nPort, &monitor)) {
        return ConnectFailure(link, monitor, strGivenUp, *error);
    }
    // The connect was given the monitor directly; this sets it for later waits, such as a send
    // into a full buffer.
    pSocket->SetWaitMonitor(&monitor);
    return pSocket;
}

std::variant<std::unique_ptr<CTlsComm>, QString> ConnectTlsTo(const SLinkTarget& link,
                                                              const STlsOptions& options,
                                                              CStallMonitor& monitor,
                                                              const QString& strGivenUp) {
    auto pChannel = std::make_unique<CTlsComm>(options);
    if (const std::optional<CLinkError> error =
            ConnectTlsLink(*pChannel, link.strHost, link.nPort, &monitor)) {
        return ConnectFailure(link, monitor, strGivenUp, *error);
    }
    // No error is not yet success: a certificate that did not verify shows only as a channel left
    // unconnected, which must not reach the caller.
    if (pChannel->m_bConnected == 0) {
        return QStringLiteral("cannot connect to %1: the certificate could not be verified. %2 "
                              "SHA-256 fingerprint: %3")
            .arg(link.strArg, pChannel->Peer().strProblem, pChannel->Peer().strFingerprint);
    }
    pChannel->SetWaitMonitor(&monitor);
    return pChannel;
}

std::variant<std::unique_ptr<CUdpComm>, QString>
OpenUdpSocket(const SLinkOption& option, CStallMonitor& monitor, const QString& strGivenUp) {
    const SLinkTarget& link = option.link;
    auto pChannel = std::make_unique<CUdpComm>();
    // Port 0 lets the system choose.
    const std::uint16_t nBindPort = option.nBindPort.value_or(0);
    if (const std::optional<CLinkError> error =
            OpenUdpLink(*pChannel, nBindPort, link.strHost, link.nPort, &monitor)) {
        // An empty host is "--udp any", which has no remote to name, so the line names the local
        // port.
        if (link.strHost.isEmpty()) {
            return QStringLiteral("cannot bind port %1: %2").arg(nBindPort).arg(LinkReason(*error));
        }
        return ConnectFailure(link, monitor, strGivenUp, *error);
    }
    pChannel->SetWaitMonitor(&monitor);
    return pChannel;
}

std::variant<std::unique_ptr<CSocketComm>, QString> ListenOn(const SLinkTarget& link) {
    auto pListener = std::make_unique<CSocketComm>();
    if (const std::optional<CLinkError> error = ListenLink(*pListener, link.nPort)) {
        return QStringLiteral("cannot listen on port %1: %2")
            .arg(link.nPort)
            .arg(LinkReason(*error));
    }
    return pListener;
}

std::variant<std::unique_ptr<CSocketComm>, QString> TakeCaller(CSocketComm& rListener,
                                                               CStallMonitor& monitor) {
    auto pCaller = std::make_unique<CSocketComm>();
    if (const std::optional<CLinkError> error = AcceptLink(rListener, *pCaller)) {
        return QStringLiteral("cannot accept the caller: %1").arg(LinkReason(*error));
    }
    // CAsyncSocket::Accept hands over the descriptor and event mask but no wait monitor.
    pCaller->SetWaitMonitor(&monitor);
    return pCaller;
}

std::variant<std::unique_ptr<CCommObject>, QString> OpenSerialPort(const SLinkTarget& link,
                                                                   CStallMonitor& monitor) {
    auto pPort = std::make_unique<CSerialComm>(link.strDevice.toStdString(),
                                               link.strLineSettings.toStdString());
    if (const std::optional<CLinkError> error = OpenSerialLink(*pPort)) {
        return QStringLiteral("cannot open %1 with %2: %3")
            .arg(link.strDevice, link.strLineSettings, LinkReason(*error));
    }
    // A serial line has no peer to connect to, so the flag is set by hand once the port is open.
    pPort->m_bConnected = 1;
    pPort->SetWaitMonitor(&monitor);
    return pPort;
}
