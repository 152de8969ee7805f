#include "mainwnd/propsht.h"

#include "comm/serialcomm.h"
#include "comm/socketcomm.h"
#include "comm/udpcomm.h"
#include "common/bytebuffer.h"
#include "common/leadingdigits.h"
#include "common/messages.h"
#include "common/settings.h"
#include "io/linesettings.h"
#include "io/serialports.h"
#include "link/linkerror.h"
#include "link/linkevents.h"
#include "link/linkopener.h"
#include "link/receivepump.h"
#include "link/sendpieces.h"
#include "mainwnd/persistedsettings.h"
#include "resources/resource.h"
#include "windowing/menu.h"
#include "windowing/msgbox.h"
#include "windowing/waitwindow.h"

#include <QLayout>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

namespace {

// The receive pump's room: the end of one delivery's buffer, read into in place.
class CDeliveryRoom : public IReceiveRoom {
public:
    explicit CDeliveryRoom(CByteBuffer& rBuffer) : m_rBuffer(rBuffer) {}

    std::span<std::uint8_t> Room(std::uint64_t nMax) override {
        const auto nRoom = static_cast<std::uint32_t>(std::min<std::uint64_t>(nMax, UINT32_MAX));
        std::uint8_t* pRoom = m_rBuffer.Room(nRoom);
        return pRoom == nullptr ? std::span<std::uint8_t>() : std::span(pRoom, nRoom);
    }
    bool Took(std::uint32_t nRead) override {
        m_rBuffer.Grow(nRead);
        return true;
    }

private:
    CByteBuffer& m_rBuffer;
};

// The pieces of one transmission, from the buffer given; the channel is the window's as long as
// no channel was deleted since the send began.
class CWindowPieces : public ISendPieces {
public:
    CWindowPieces(const CByteBuffer& bytes, const std::uint64_t& rnDeletions)
        : m_bytes(bytes), m_rnDeletions(rnDeletions), m_nDeletionsAtStart(rnDeletions) {}

    std::span<const std::uint8_t> Piece(std::uint64_t nOffset, std::uint64_t nMax) override {
        return std::span<const std::uint8_t>(m_bytes.GetData(), m_bytes.GetLength())
            .subspan(nOffset, nMax);
    }
    [[nodiscard]] bool ChannelKept() const override { return m_rnDeletions == m_nDeletionsAtStart; }

private:
    const CByteBuffer& m_bytes;
    const std::uint64_t& m_rnDeletions;
    std::uint64_t m_nDeletionsAtStart;
};

} // namespace

CPropSht::CPropSht()
    : CPropertySheet(LoadStringResource(IDS_CAPTION), nullptr, 0),
      m_responder(m_trafficHub, [this](const CByteBuffer& bytes, int nRuleLine) {
          return Transmit(&bytes, nRuleLine);
      }) {
    AddPage(&m_connectSettingsPage);
    AddPage(&m_testDataPage);
    AddPage(&m_conversationPage);
    m_trafficHub.Add(&m_testDataPage);
    m_trafficHub.Add(&m_conversationPage);
    m_trafficHub.Add(&m_windowCheck);
    connect(&m_windowCheck, &CWindowCheck::Ended, this,
            [this] { CMenu::EnableMenuItem(m_pMenuBar, ID_RUN_CHECK, true); });
    // The responder listens last: an answer goes within the delivery it answers, once every other
    // listener has heard that delivery.
    m_trafficHub.Add(&m_responder);
    connect(&m_serialLines, &CSerialLineControl::Changed, this, &CPropSht::ShowSerialLines);
    connect(&m_portWatch, &CPortWatch::Present, this, &CPropSht::ReopenReturnedPort);
}

CPropSht::~CPropSht() {
    DeleteCommObject();
    if (AfxGetMainWnd() == this) {
        AfxSetMainWnd(nullptr);
    }
}

BOOL CPropSht::OnInitDialog() {
    m_pMenuBar = CMenu::LoadMenuBar(IDR_MAINMENU, this);
    SetMenuBar(m_pMenuBar);
    ShowRecordTiming();
    // The stored type stays; without one the window starts on TCP/IP Active.
    if (!IsConnectionType(g_settings.ConnectionType)) {
        g_settings.ConnectionType = static_cast<int>(ID_CONNECT_TCP_ACTIVE);
    }
    const BOOL bResult = CPropertySheet::OnInitDialog();
    ShrinkByTwelvePixels();
    SetTitle(IDS_NOT_CONNECTED);
    ShowSerialLines();
    StartResponder();
    return bResult;
}

void CPropSht::ShrinkByTwelvePixels() {
    // The window ends 12 pixels less high than the sheet lays it out, where a sheet's row of
    // standard buttons would begin. This sheet has no such row, so the 12 pixels are a bottom
    // margin kept for them: the pages keep their whole height. That size is the least the window
    // takes; it may grow and be maximised, and the Test Data page gives the extra height to its
    // panes.
    QLayout* pLayout = layout();
    QMargins margins = pLayout->contentsMargins();
    margins.setBottom(margins.bottom() + 12);
    pLayout->setContentsMargins(margins);
    adjustSize();
    const QSize laidOut = size();
    margins.setBottom(margins.bottom() - 12);
    pLayout->setContentsMargins(margins);
    setMinimumSize(laidOut.width(), laidOut.height() - 12);
    resize(minimumSize());
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
}

LRESULT CPropSht::WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    switch (nMsg) {
    case WM_COMM_RECEIVE:
        return OnCommReceive();
    case WM_COMM_CLOSE:
        return OnCommClose();
    case WM_COMM_ACCEPT:
        return OnCommAccept();
    default:
        return CPropertySheet::WindowProc(nMsg, wParam, lParam);
    }
}

BOOL CPropSht::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case ID_APP_ABOUT:
        OnAppAbout();
        return TRUE;
    case ID_SYSTEM_CONNECT:
        OnSystemConnect();
        return TRUE;
    case ID_SYSTEM_DISCONNECT:
        OnSystemDisconnect();
        return TRUE;
    case ID_UPDATE_REGISTRY:
        OnUpdateRegistry();
        return TRUE;
    case ID_CONNECT_ASYNC_SERIAL:
        OnConnectAsyncSerial();
        return TRUE;
    case ID_CONNECT_TCP_ACTIVE:
        OnConnectTcpActive();
        return TRUE;
    case ID_CONNECT_TCP_PASSIVE:
        OnConnectTcpPassive();
        return TRUE;
    case ID_CONNECT_UDP:
        OnConnectUdp();
        return TRUE;
    case ID_MINIMIZE:
        OnMinimize();
        return TRUE;
    case ID_TYPE_DATA:
        OnTypeData();
        return TRUE;
    case ID_RECORD_TIMING:
        OnRecordTiming();
        return TRUE;
    case ID_RESPONDER:
        OnResponder();
        return TRUE;
    case ID_SAVE_TX_DATA:
        OnSaveData(false);
        return TRUE;
    case ID_SAVE_RX_DATA:
        OnSaveData(true);
        return TRUE;
    case ID_SAVE_CONVERSATION:
        OnSaveConversation(false);
        return TRUE;
    case ID_SAVE_CONVERSATION_CHECK:
        OnSaveConversation(true);
        return TRUE;
    case ID_TOGGLE_DTR:
        TellLineToggled("DTR", m_serialLines.ToggleDtr());
        return TRUE;
    case ID_TOGGLE_RTS:
        TellLineToggled("RTS", m_serialLines.ToggleRts());
        return TRUE;
    case ID_SEND_BREAK:
        if (m_serialLines.SendBreak()) {
            m_trafficHub.Link(BreakSentEvent());
        }
        return TRUE;
    case ID_RUN_CHECK:
        OnRunCheck();
        return TRUE;
    default:
        // Exit, Help and the pages' commands go on their usual way, up to the application.
        return CPropertySheet::OnCommand(wParam, lParam);
    }
}

// After any message box the current object may be another one, or none (nested loops, see
// docs/ARCHITECTURE.md): the code below reads m_pCommObject afresh after every box and uses no
// pointer it held before it.

void CPropSht::OnSystemConnect() {
    m_portWatch.Stop();
    m_passiveLink.reset();
    DeleteCommObject();
    switch (g_settings.ConnectionType) {
    case ID_CONNECT_ASYNC_SERIAL:
        ConnectAsyncSerial();
        break;
    case ID_CONNECT_TCP_PASSIVE:
        ConnectTcpPassive();
        break;
    case ID_CONNECT_TCP_ACTIVE:
        ConnectTcpActive();
        break;
    case ID_CONNECT_UDP:
        ConnectUdp();
        break;
    default:
        break;
    }
    SetTitleAfterConnect();
}

void CPropSht::SetTitleAfterConnect() {
    if (m_pCommObject != nullptr && m_pCommObject->m_bConnected != 0) {
        SetTitle(IDS_CONNECTED);
        FollowSerialLines();
    } else if (g_settings.ConnectionType == static_cast<int>(ID_CONNECT_TCP_PASSIVE) &&
               m_pCommObject != nullptr) {
        SetListeningTitle(g_settings.ConnectParam);
    } else {
        SetTitle(IDS_NOT_CONNECTED);
        DeleteCommObject();
    }
}

void CPropSht::ConnectTcpActive() {
    if (g_settings.Machine.empty() || g_settings.Port.empty()) {
        ShowBox("Invalid Machine Address or IP Port", "Configuration Error", MB_ICONWARNING);
        return;
    }
    if (g_settings.Tls != 0) {
        ConnectTlsActive();
        return;
    }
    auto* pChannel = new CSocketComm;
    m_pCommObject = pChannel;
    UINT nPort = 0;
    const SOpened opened =
        OpenInWaitWindow([pChannel, &nPort](const SRemote& remote, IWaitMonitor* pMonitor) {
            nPort = remote.nPort;
            return ConnectLink(*pChannel, remote.strMachine, remote.nPort, pMonitor);
        });
    if (opened.bCloseAsked) {
        return;
    }
    if (!opened.error) {
        // Counted from here: data may arrive while the box is open.
        m_trafficHub.Link(ConnectedEvent(g_settings.Machine, nPort));
        ShowBox("Connected to remote system", "Success!", MB_ICONINFORMATION);
    } else {
        ShowConnectFailure(*opened.error);
    }
}

void CPropSht::SetListeningTitle(const std::string& strParam) {
    SetWindowText(QStringLiteral("%1::%2 ]")
                      .arg(LoadStringResource(IDS_LISTENING), QString::fromStdString(strParam)));
}

void CPropSht::ConnectTcpPassive() {
    if (const std::optional<UINT> nPort =
            StartListening(LeadingDigitsToInt(g_settings.ConnectParam))) {
        // Before the box: a caller may be accepted, and may leave again, while it is open.
        m_passiveLink = SPassiveLink{*nPort, g_settings.ConnectParam};
        ShowBox("Listening for socket connection.", "Success", MB_ICONINFORMATION);
    }
}

std::optional<UINT> CPropSht::StartListening(int nPort) {
    auto* pListener = new CSocketComm;
    m_pCommObject = pListener;
    const std::optional<CLinkError> error = ListenLink(*pListener, nPort);
    if (!error) {
        QString strAddress;
        UINT nBound = 0;
        pListener->GetSockName(strAddress, nBound);
        return nBound;
    }
    // Why, in the words a failed connect uses: most often another program holds the port.
    AfxMessageBoxEx(this, QStringLiteral("Listener socket creation failed."),
                    QStringLiteral("Failed"), MB_ICONWARNING, error->Sentence());
    // A listener that failed gets no caller, so nothing replaced it during the box; the check
    // keeps that so should it ever change.
    if (m_pCommObject == pListener) {
        DeleteCommObject();
    }
    return std::nullopt;
}

void CPropSht::ListenAgain(const SPassiveLink& passive) {
    if (StartListening(static_cast<int>(passive.nPort))) {
        m_passiveLink = passive;
        m_trafficHub.Link(ListeningAgainEvent(passive.nPort));
        SetListeningTitle(passive.strParam);
    }
}

std::unique_ptr<CCommObject> CPropSht::MakeSerialChannel(const std::string& strDevice,
                                                         const std::string& strSettings,
                                                         const CLineControl& control) {
    return std::make_unique<CSerialComm>(strDevice, strSettings, control);
}

void CPropSht::ConnectAsyncSerial() {
    const CLineControl control = LineControlFromText(g_settings.FlowControl, g_settings.Lines);
    CCommObject* pChannel =
        MakeSerialChannel(g_settings.ConnectParam, g_settings.LineSettings, control).release();
    m_pCommObject = pChannel;
    // Named now, while the device is there: its stable link goes away with it.
    const QString strPath = QString::fromStdString(SerialDevicePath(g_settings.ConnectParam));
    m_serialLink = SSerialLink{StableSerialPortName(strPath, SerialByIdDir()).toStdString(),
                               g_settings.LineSettings, control};
    const std::optional<CLinkError> error = OpenSerialLink(*pChannel);
    if (!error) {
        m_trafficHub.Link(
            SerialOpenedEvent(ELinkEvent::Made, strPath.toStdString(), g_settings.LineSettings));
        ShowBox("Asynchronous connection created.", "Success", MB_ICONINFORMATION);
    } else {
        AfxMessageBoxEx(this, QStringLiteral("Asynchronous connection failed."),
                        QStringLiteral("Failed"), MB_ICONWARNING, error->Sentence());
    }
    if (m_pCommObject == pChannel) {
        pChannel->m_bConnected = error ? 0 : 1;
    }
}

void CPropSht::OnSystemDisconnect() {
    m_portWatch.Stop();
    m_passiveLink.reset();
    SetTitle(IDS_NOT_CONNECTED);
    if (m_pCommObject != nullptr) {
        DeleteCommObject();
        ShowBox("Communication object has been disconnected", "Information", MB_ICONINFORMATION);
    } else {
        ShowBox("Communication object was not connected", "Information", MB_ICONINFORMATION);
    }
}

LRESULT CPropSht::OnCommClose() {
    std::optional<SSerialLink> link = m_serialLink;
    // Only a caller that a listener took closes while a passive link is kept.
    const std::optional<SPassiveLink> passive = std::exchange(m_passiveLink, std::nullopt);
    SetTitle(IDS_NOT_CONNECTED);
    // Only a serial link's device going away closes it from the far end.
    DeleteCommObject(link ? ELinkEvent::DeviceGone : ELinkEvent::ClosedByPeer);
    if (passive && g_settings.ListenAgain != 0) {
        ListenAgain(*passive);
    }
    if (m_connectSettingsPage.GetSafeHwnd()) {
        m_connectSettingsPage.UpdateConnectButtons();
    }
    if (link && g_settings.Reopen != 0) {
        m_awaitedLink = std::move(link);
        WatchForPort();
    }
    return 1;
}

void CPropSht::WatchForPort() {
    m_portWatch.Start(QString::fromStdString(m_awaitedLink->strPort));
}

// Runs each time the watch finds the port's name again; a port that is named but cannot be
// opened yet (its device still settling) is tried again at the next look.
void CPropSht::ReopenReturnedPort() {
    if (m_pCommObject != nullptr || !m_awaitedLink) {
        m_portWatch.Stop();
        return;
    }
    const SSerialLink link = *m_awaitedLink;
    std::unique_ptr<CCommObject> pChannel =
        MakeSerialChannel(link.strPort, link.strLineSettings, link.control);
    if (OpenSerialLink(*pChannel)) {
        return;
    }
    m_portWatch.Stop();
    m_awaitedLink.reset();
    pChannel->m_bConnected = 1;
    m_pCommObject = pChannel.release();
    m_serialLink = link;
    m_trafficHub.Link(SerialOpenedEvent(ELinkEvent::Reopened, SerialDevicePath(link.strPort),
                                        link.strLineSettings));
    SetTitle(IDS_CONNECTED);
    FollowSerialLines();
    if (m_connectSettingsPage.GetSafeHwnd()) {
        m_connectSettingsPage.UpdateConnectButtons();
    }
}

LRESULT CPropSht::OnCommAccept() {
    auto* pListener = dynamic_cast<CSocketComm*>(m_pCommObject);
    if (pListener == nullptr) {
        return 1;
    }
    auto pTaken = std::make_unique<CSocketComm>();
    if (AcceptLink(*pListener, *pTaken)) {
        ShowBox("Failed to accept connection.", "Connection Failure", MB_ICONINFORMATION);
        return 1;
    }
    // A listener on port 0 listens on the port the system chose: that is the port to call again.
    QString strListenAddress;
    UINT nListenPort = 0;
    pListener->GetSockName(strListenAddress, nListenPort);
    // One caller per Connect: the listener goes, the caller becomes the link.
    DeleteCommObject();
    CSocketComm* pCaller = pTaken.release();
    m_pCommObject = pCaller;
    SetTitle(IDS_CONNECTED);
    QString strAddress;
    UINT nPort = 0;
    pCaller->GetPeerName(strAddress, nPort);
    m_trafficHub.Link(AcceptedEvent(strAddress.toStdString(), nPort, nListenPort));
    ShowBox(QStringLiteral("Accepted connection from:\n%1::%2").arg(strAddress).arg(nPort),
            "Connection Established", MB_ICONINFORMATION);
    return 1;
}

LRESULT CPropSht::OnCommReceive() {
    // The notification's arrival is when the bytes came, however long reading them takes.
    const auto arrived = TrafficClock::now();
    CByteBuffer buffer;
    ReadPending(buffer);
    const CUdpComm* pDatagrams = DatagramLink();
    const std::optional<SDatagramPeer> from =
        DatagramPeer(pDatagrams != nullptr ? pDatagrams->DeliveredFrom() : std::nullopt);
    DeliverReceived(&buffer);
    // The listeners hear of it once the page has it: the timing files time what reached the log.
    m_trafficHub.Received({buffer.GetData(), buffer.GetLength()}, arrived, from);
    return 1;
}

void CPropSht::ReadPending(CByteBuffer& rBuffer) {
    if (m_pCommObject != nullptr) {
        CDeliveryRoom room(rBuffer);
        // A datagram is one delivery, however long it is.
        const std::uint32_t nMax =
            DatagramLink() != nullptr ? CUdpComm::kMaxDatagram : kMaxDelivery;
        (void)PumpReceive(*m_pCommObject, room, {nMax, true});
    }
}

CUdpComm* CPropSht::DatagramLink() const {
    return dynamic_cast<CUdpComm*>(m_pCommObject);
}

void CPropSht::DeliverReceived(CByteBuffer* pData) {
    m_testDataPage.OnDataReceived(pData);
}

std::uint32_t CPropSht::Transmit(const CByteBuffer* pData) {
    return Transmit(pData, 0);
}

std::uint32_t CPropSht::Transmit(const CByteBuffer* pData, int nRuleLine) {
    if (m_pCommObject == nullptr || pData == nullptr) {
        ShowBox("Not connected to remote system.", "Transmit Failure", MB_ICONWARNING);
        return 0;
    }
    // Asked before the send: a datagram that arrives while it waits changes it.
    const CUdpComm* pDatagrams = DatagramLink();
    const std::optional<SDatagramPeer> to =
        DatagramPeer(pDatagrams != nullptr ? pDatagrams->Destination() : std::nullopt);
    const SSendOutcome sent = SendThroughWindow(*pData);
    const auto accepted = TrafficClock::now();
    // The reply is timed from here, and the log holds the bytes: an answer may come, and the
    // user may look at the log, while the box below is open.
    m_testDataPage.RecordSent(*pData, sent.nSent);
    m_trafficHub.Sent({pData->GetData(), sent.nSent}, accepted,
                      sent.nError == 0 ? to : std::nullopt, nRuleLine);
    if (sent.nSent < pData->GetLength()) {
        m_trafficHub.Link(SendShortEvent(sent.nSent, pData->GetLength(), sent.nError));
    }
    if (sent.bCloseAsked) {
        // The user closed the window while it sent: the send was cancelled for that.
        close();
    } else if (sent.nSent < pData->GetLength()) {
        ShowIncompleteSend(sent.nSent, pData->GetLength(), sent.nError);
    }
    return sent.nSent;
}

CPropSht::SSendOutcome CPropSht::SendThroughWindow(const CByteBuffer& bytes) {
    CWaitWindow window(this, QStringLiteral("Sending"));
    window.SetProgressFormat(QStringLiteral("Sent %1 of %2 bytes"));
    window.Progress(0, bytes.GetLength());
    CCommObject* pChannel = m_pCommObject;
    CWindowPieces pieces(bytes, m_nCommDeletions);
    pChannel->SetWaitMonitor(&window);
    const SSendResult result = SendInPieces(*pChannel, bytes.GetLength(), pieces);
    if (pieces.ChannelKept()) {
        pChannel->SetWaitMonitor(nullptr);
    }
    return {static_cast<std::uint32_t>(result.nSent), result.nError, window.OwnerCloseRequested()};
}

void CPropSht::ShowIncompleteSend(std::uint32_t nSent, std::uint32_t nTotal, int nError) {
    AfxMessageBoxEx(this, QStringLiteral("Transmission incomplete."),
                    QStringLiteral("Transmit Failure"), MB_ICONWARNING,
                    QString::fromStdString(SendShortText(nSent, nTotal, nError)));
}

void CPropSht::DeleteCommObject(ELinkEvent closing) {
    // The lines belong to the object: they are let go before it.
    m_serialLines.Detach();
    m_serialLink.reset();
    if (m_pCommObject != nullptr) {
        ++m_nCommDeletions;
        // The peer's close comes with m_bConnected already reset.
        if (m_pCommObject->m_bConnected != 0 || closing != ELinkEvent::ClosedHere) {
            m_trafficHub.Link(ClosedEvent(closing));
        }
    }
    delete std::exchange(m_pCommObject, nullptr);
}

void CPropSht::TellLineToggled(const char* pszLine, std::optional<bool> level) {
    if (level) {
        m_trafficHub.Link(LineToggledEvent(pszLine, *level));
    }
}

void CPropSht::FollowSerialLines() {
    const bool bConnected = m_pCommObject != nullptr && m_pCommObject->m_bConnected != 0;
    m_serialLines.Attach(bConnected ? m_pCommObject->ModemLines() : nullptr);
}

void CPropSht::ShowSerialLines() {
    if (m_pMenuBar != nullptr) {
        CMenu::EnableMenuItem(m_pMenuBar, ID_TOGGLE_DTR, m_serialLines.CanToggleDtr());
        CMenu::EnableMenuItem(m_pMenuBar, ID_TOGGLE_RTS, m_serialLines.CanToggleRts());
        CMenu::EnableMenuItem(m_pMenuBar, ID_SEND_BREAK, m_serialLines.CanSendBreak());
    }
    m_testDataPage.ShowLineState(m_serialLines.Text());
}

void CPropSht::SetTitle(unsigned nStringId) {
    SetWindowText(LoadStringResource(nStringId));
}

void CPropSht::ShowBox(const char* pszText, const char* pszCaption, UINT nIcon) {
    ShowBox(QString::fromUtf8(pszText), pszCaption, nIcon);
}

void CPropSht::ShowBox(const QString& text, const char* pszCaption, UINT nIcon) {
    AfxMessageBoxEx(this, text, QString::fromUtf8(pszCaption), nIcon);
}
