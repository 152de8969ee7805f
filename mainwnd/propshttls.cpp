// The main window's TCP/IP Active connect over TLS.

#include "mainwnd/propsht.h"

#include "comm/tlscomm.h"
#include "link/linkerror.h"
#include "link/linkevents.h"
#include "link/linkopener.h"
#include "mainwnd/certificatebox.h"
#include "mainwnd/persistedsettings.h"
#include "mainwnd/trustedcertificates.h"
#include "windowing/msgbox.h"
#include "windowing/winapp.h"

void CPropSht::ConnectTlsActive() {
    CTlsComm* pChannel = nullptr;
    SRemote linked;
    const SOpened opened = OpenInWaitWindow([&](const SRemote& remote, IWaitMonitor* pMonitor) {
        linked = remote;
        // A certificate trusted for this remote before is taken without asking.
        STlsOptions options;
        if (const CWinApp* pApp = AfxGetApp()) {
            options.strFingerprint = FindTrustedCertificate(*pApp, remote.strMachine, remote.nPort);
        }
        pChannel = new CTlsComm(options);
        m_pCommObject = pChannel;
        return ConnectTlsLink(*pChannel, remote.strMachine, remote.nPort, pMonitor);
    });
    if (opened.bCloseAsked) {
        return;
    }
    if (opened.error) {
        ShowConnectFailure(*opened.error);
        return;
    }
    // Not verified and not trusted: the link goes (the title's update deletes the channel).
    if (pChannel->m_bConnected == 0 && !TrustCertificate(linked)) {
        return;
    }
    // Counted from here: data may arrive while the box is open.
    m_trafficHub.Link(ConnectedEvent(g_settings.Machine, linked.nPort));
    const STlsPeer& peer = pChannel->Peer();
    AfxMessageBoxEx(
        this, QStringLiteral("Connected to remote system"), QStringLiteral("Success!"),
        MB_ICONINFORMATION,
        QStringLiteral("Protocol %1, cipher %2.").arg(peer.strProtocol, peer.strCipher));
}

bool CPropSht::TrustCertificate(const SRemote& remote) {
    auto* pChannel = dynamic_cast<CTlsComm*>(m_pCommObject);
    if (pChannel == nullptr) {
        return false;
    }
    const STlsPeer peer = pChannel->Peer();
    const std::uint64_t nDeletions = m_nCommDeletions;
    if (!AskToTrustCertificate(this, remote.strMachine, peer)) {
        return false;
    }
    // Trusted for this connect in any case; a trust that cannot be kept is asked for again.
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr &&
        !StoreTrustedCertificate(*pApp, remote.strMachine, remote.nPort, peer.strFingerprint)) {
        AfxMessageBoxEx(this, QStringLiteral("The trusted certificate could not be saved."),
                        QStringLiteral("TLS"), MB_ICONWARNING, pApp->DescribeWriteFailure());
    }
    // The boxes' loops may have taken the channel (nested loops, see docs/ARCHITECTURE.md).
    if (m_nCommDeletions != nDeletions) {
        return false;
    }
    pChannel->AcceptPeer();
    return true;
}
