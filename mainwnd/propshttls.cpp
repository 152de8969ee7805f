// The main window's TCP/IP Active connect over TLS.

#include "mainwnd/propsht.h"

#include "comm/tlscomm.h"
#include "link/linkerror.h"
#include "link/linkopener.h"
#include "mainwnd/certificatebox.h"
#include "mainwnd/persistedsettings.h"
#include "mainwnd/trustedcertificates.h"
#include "windowing/msgbox.h"
#include "windowing/winapp.h"

void CPropSht::ConnectTlsActive(const QString& strMachine, UINT nPort) {
    STlsOptions options;
    if (const CWinApp* pApp = AfxGetApp()) {
        options.strFingerprint = FindTrustedCertificate(*pApp, strMachine, nPort);
    }
    auto* pChannel = new CTlsComm(options);
    m_pCommObject = pChannel;
    std::optional<CLinkError> error;
    if (ConnectWaiting(strMachine, nPort, [&](IWaitMonitor* pMonitor) {
            error = ConnectTlsLink(*pChannel, strMachine, nPort, pMonitor);
        })) {
        // The user closed the window while it connected: the connect was cancelled for that.
        close();
        return;
    }
    if (error) {
        ShowConnectFailure(*error);
        return;
    }
    // Not verified and not trusted: the link goes (the title's update deletes the channel).
    if (pChannel->m_bConnected == 0 && !TrustCertificate(strMachine, nPort)) {
        return;
    }
    // Counted from here: data may arrive while the box is open.
    m_trafficHub.Link(ELinkEvent::Made);
    const STlsPeer& peer = pChannel->Peer();
    AfxMessageBoxEx(
        this, QStringLiteral("Connected to remote system"), QStringLiteral("Success!"),
        MB_ICONINFORMATION,
        QStringLiteral("Protocol %1, cipher %2.").arg(peer.strProtocol, peer.strCipher));
}

bool CPropSht::TrustCertificate(const QString& strMachine, UINT nPort) {
    auto* pChannel = dynamic_cast<CTlsComm*>(m_pCommObject);
    if (pChannel == nullptr) {
        return false;
    }
    const STlsPeer peer = pChannel->Peer();
    const std::uint64_t nDeletions = m_nCommDeletions;
    if (!AskToTrustCertificate(this, strMachine, peer)) {
        return false;
    }
    // Trusted for this connect in any case; a trust that cannot be kept is asked for again.
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr &&
        !StoreTrustedCertificate(*pApp, strMachine, nPort, peer.strFingerprint)) {
        AfxMessageBoxEx(this, QStringLiteral("The trusted certificate could not be saved."),
                        QStringLiteral("TLS"), MB_ICONWARNING, DescribeSaveFailure(*pApp));
    }
    // The boxes' loops may have taken the channel (nested loops, see docs/ARCHITECTURE.md).
    if (m_nCommDeletions != nDeletions) {
        return false;
    }
    pChannel->AcceptPeer();
    return true;
}
