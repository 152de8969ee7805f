// The main window's UDP/IP link: made from the page's remote (none when Machine is empty) and the
// local port of its dialog.

#include "mainwnd/propsht.h"

#include "comm/udpcomm.h"
#include "common/leadingdigits.h"
#include "common/settings.h"
#include "link/linkopener.h"
#include "windowing/msgbox.h"
#include "windowing/waitwindow.h"

void CPropSht::ConnectUdp() {
    auto* pChannel = new CUdpComm;
    m_pCommObject = pChannel;
    const int nLocalPort = LeadingDigitsToInt(g_settings.UdpLocalPort);
    const SOpened opened =
        OpenInWaitWindow([pChannel, nLocalPort](const SRemote& remote, IWaitMonitor* pMonitor) {
            return OpenUdpLink(*pChannel, nLocalPort, remote.strMachine, remote.nPort, pMonitor);
        });
    if (opened.bCloseAsked) {
        return;
    }
    if (!opened.error) {
        m_trafficHub.Link(ELinkEvent::Made);
        // Nothing has run since the link was made: the channel is still the current one.
        AfxMessageBoxEx(this, QStringLiteral("UDP socket ready."), QStringLiteral("Success"),
                        MB_ICONINFORMATION,
                        QStringLiteral("Local port %1.").arg(pChannel->LocalPort()));
    } else {
        ShowConnectFailure(*opened.error);
    }
}

CPropSht::SOpened CPropSht::OpenInWaitWindow(
    const std::function<std::optional<CLinkError>(const SRemote&, IWaitMonitor*)>& open) {
    // A negative number becomes a port above 65535, which the connect refuses like any other
    // impossible port.
    const SRemote remote{QString::fromStdString(g_settings.Machine),
                         static_cast<UINT>(LeadingDigitsToInt(g_settings.Port))};
    SOpened opened;
    {
        // The link's making (its name lookup) waits as a TCP connect does: without taking user
        // input, without running commands (not even a screen reader's) and without this channel's
        // notifications, so the channel is still current when it returns. Once it has waited a
        // second the wait window shows, and its Cancel is the only input taken.
        CWaitWindow waitWindow(
            this, QStringLiteral("Connecting"),
            QStringLiteral("Connecting to %1:%2").arg(remote.strMachine).arg(remote.nPort));
        opened.error = open(remote, &waitWindow);
        opened.bCloseAsked = waitWindow.OwnerCloseRequested();
    }
    if (opened.bCloseAsked) {
        // The user closed the window while it connected: the connect was cancelled for that.
        close();
    }
    return opened;
}

void CPropSht::ShowConnectFailure(const CLinkError& error) {
    AfxMessageBoxEx(this, QStringLiteral("Not able to connect to remote system"),
                    QStringLiteral("Failed!"), MB_ICONWARNING, error.Sentence());
}
