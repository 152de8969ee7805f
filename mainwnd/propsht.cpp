#include "mainwnd/propsht.h"

#include "comm/linkerror.h"
#include "comm/serialcomm.h"
#include "comm/socketcomm.h"
#include "common/bytebuffer.h"
#include "common/leadingdigits.h"
#include "common/messages.h"
#include "common/settings.h"
#include "mainwnd/persistedsettings.h"
#include "platform/connectreason.h"
#include "platform/linesettings.h"
#include "platform/menu.h"
#include "platform/msgbox.h"
#include "platform/serialports.h"
#include "platform/serialtermios.h"
#include "platform/waitwindow.h"
#include "resources/resource.h"

#include <QLayout>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <optional>
#include <utility>

namespace {

// What the serial failure box says beyond its text: the framing that this system cannot set, or
// why the port did not open (nError, the errno value that the failed Open left). Empty when
// nothing is known.
QString DescribeSerialOpenFailure(const std::string& strLineSettings, int nError) {
    const std::optional<CLineSettings> settings = ParseLineSettings(strLineSettings);
    if (settings && !SystemRunsStopBits(settings->stopBits)) {
        return QStringLiteral("1.5 stop bits are not supported on this system.");
    }
    return QString::fromStdString(SerialOpenSentence(nError));
}

} // namespace

CPropSht::CPropSht() : CPropertySheet(LoadStringResource(IDS_CAPTION), nullptr, 0) {
    AddPage(&m_connectSettingsPage);
    AddPage(&m_testDataPage);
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
    case ID_MINIMIZE:
        OnMinimize();
        return TRUE;
    case ID_TYPE_DATA:
        OnTypeData();
        return TRUE;
    case ID_RECORD_TIMING:
        OnRecordTiming();
        return TRUE;
    case ID_SAVE_TX_DATA:
        OnSaveData(false);
        return TRUE;
    case ID_SAVE_RX_DATA:
        OnSaveData(true);
        return TRUE;
    case ID_TOGGLE_DTR:
        m_serialLines.ToggleDtr();
        return TRUE;
    case ID_TOGGLE_RTS:
        m_serialLines.ToggleRts();
        return TRUE;
    case ID_SEND_BREAK:
        m_serialLines.SendBreak();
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
        SetWindowText(QStringLiteral("%1::%2 ]")
                          .arg(LoadStringResource(IDS_LISTENING),
                               QString::fromStdString(g_settings.ConnectParam)));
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
    auto* pChannel = new CSocketComm;
    m_pCommObject = pChannel;
    // A negative number becomes a port above 65535, which the connect refuses like any other
    // impossible port.
    const auto nPort = static_cast<UINT>(LeadingDigitsToInt(g_settings.Port));
    const QString strMachine = QString::fromStdString(g_settings.Machine);
    BOOL bConnected = FALSE;
    bool bCloseAsked = false;
    {
        // The connect (its name lookup included) waits without taking user input, without running
        // commands (not even a screen reader's) and without this channel's notifications, so the
        // channel is still current when it returns. Once it has waited a second the wait window
        // shows, and its Cancel is the only input taken (so no busy cursor: it would stand over
        // the Cancel button).
        CWaitWindow waitWindow(this, QStringLiteral("Connecting"),
                               QStringLiteral("Connecting to %1:%2").arg(strMachine).arg(nPort));
        pChannel->SetWaitMonitor(&waitWindow);
        bConnected = pChannel->Connect(strMachine, nPort);
        pChannel->SetWaitMonitor(nullptr);
        bCloseAsked = waitWindow.OwnerCloseRequested();
    }
    pChannel->m_bConnected = bConnected != 0 ? 1 : 0;
    if (bCloseAsked) {
        // The user closed the window while it connected: the connect was cancelled for that.
        close();
    } else if (bConnected != 0) {
        // Counted from here: data may arrive while the box is open.
        m_testDataPage.OnLinkMade();
        ShowBox("Connected to remote system", "Success!", MB_ICONINFORMATION);
    } else {
        AfxMessageBoxEx(this, QStringLiteral("Not able to connect to remote system"),
                        QStringLiteral("Failed!"), MB_ICONWARNING,
                        ConnectFailureReason(pChannel->GetLastError()));
    }
}

void CPropSht::ConnectTcpPassive() {
    auto* pListener = new CSocketComm;
    m_pCommObject = pListener;
    const int nPort = LeadingDigitsToInt(g_settings.ConnectParam);
    if (pListener->Open(nPort) != 0 && pListener->Listen(5) != 0) {
        ShowBox("Listening for socket connection.", "Success", MB_ICONINFORMATION);
        return;
    }
    // Why, in the words a failed connect uses: most often another program holds the port.
    AfxMessageBoxEx(this, QStringLiteral("Listener socket creation failed."),
                    QStringLiteral("Failed"), MB_ICONWARNING,
                    ConnectFailureReason(pListener->GetLastError()));
    // A listener that failed gets no caller, so nothing replaced it during the box; the check
    // keeps that so should it ever change.
    if (m_pCommObject == pListener) {
        DeleteCommObject();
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
    errno = 0;
    const bool bOpened = pChannel->Open(0) != 0;
    const int nOpenError = errno;
    if (bOpened) {
        m_testDataPage.OnLinkMade();
        ShowBox("Asynchronous connection created.", "Success", MB_ICONINFORMATION);
    } else {
        AfxMessageBoxEx(this, QStringLiteral("Asynchronous connection failed."),
                        QStringLiteral("Failed"), MB_ICONWARNING,
                        DescribeSerialOpenFailure(g_settings.LineSettings, nOpenError));
    }
    if (m_pCommObject == pChannel) {
        pChannel->m_bConnected = bOpened ? 1 : 0;
    }
}

void CPropSht::OnSystemDisconnect() {
    m_portWatch.Stop();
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
    SetTitle(IDS_NOT_CONNECTED);
    DeleteCommObject();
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
    if (pChannel->Open(0) == 0) {
        return;
    }
    m_portWatch.Stop();
    m_awaitedLink.reset();
    pChannel->m_bConnected = 1;
    m_pCommObject = pChannel.release();
    m_serialLink = link;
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
    auto* pCaller = new CSocketComm;
    if (pListener->Accept(*pCaller) == 0) {
        delete pCaller;
        ShowBox("Failed to accept connection.", "Connection Failure", MB_ICONINFORMATION);
        return 1;
    }
    // One caller per Connect: the listener goes, the caller becomes the link.
    DeleteCommObject();
    m_pCommObject = pCaller;
    pCaller->m_bConnected = 1;
    m_testDataPage.OnLinkMade();
    SetTitle(IDS_CONNECTED);
    QString strAddress;
    UINT nPort = 0;
    pCaller->GetPeerName(strAddress, nPort);
    ShowBox(QStringLiteral("Accepted connection from:\n%1::%2").arg(strAddress).arg(nPort),
            "Connection Established", MB_ICONINFORMATION);
    return 1;
}

LRESULT CPropSht::OnCommReceive() {
    // The notification's arrival is when the bytes came, however long reading them takes.
    const auto arrived = CTrafficCount::Clock::now();
    CByteBuffer buffer;
    ReadPending(buffer);
    m_testDataPage.CountReceived(buffer.GetLength(), arrived);
    DeliverReceived(&buffer);
    return 1;
}

void CPropSht::ReadPending(CByteBuffer& rBuffer) {
    std::array<std::uint8_t, kReadSize> scratch;
    while (m_pCommObject != nullptr) {
        const int nRead = m_pCommObject->Receive(scratch.data(), kReadSize);
        if (nRead > 0) {
            rBuffer.Append(scratch.data(), static_cast<std::uint32_t>(nRead));
        }
        if (nRead != kReadSize || rBuffer.GetLength() + kReadSize > kMaxDelivery) {
            return;
        }
    }
}

void CPropSht::DeliverReceived(CByteBuffer* pData) {
    m_testDataPage.OnDataReceived(pData);
}

std::uint32_t CPropSht::Transmit(const CByteBuffer* pData) {
    if (m_pCommObject == nullptr || pData == nullptr) {
        ShowBox("Not connected to remote system.", "Transmit Failure", MB_ICONWARNING);
        return 0;
    }
    const SSendOutcome sent = SendThroughWindow(*pData);
    // The reply is timed from here, and the log holds the bytes: an answer may come, and the
    // user may look at the log, while the box below is open.
    m_testDataPage.RecordSent(*pData, sent.nSent);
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
    const std::uint64_t nDeletions = m_nCommDeletions;
    pChannel->SetWaitMonitor(&window);
    // Send takes an int count; a buffer beyond that range goes in pieces.
    SSendOutcome sent;
    while (sent.nSent < bytes.GetLength()) {
        const auto nPiece =
            static_cast<int>(std::min<std::uint32_t>(bytes.GetLength() - sent.nSent, INT_MAX));
        const int nTaken = pChannel->Send(bytes.GetData() + sent.nSent, nPiece);
        sent.nSent += static_cast<std::uint32_t>(nTaken);
        if (m_nCommDeletions != nDeletions) {
            // Deleted while it waited (its link closed): nothing of it is touched again.
            sent.nError = ECONNABORTED;
            sent.bCloseAsked = window.OwnerCloseRequested();
            return sent;
        }
        if (nTaken < nPiece) {
            sent.nError = pChannel->SendError();
            break;
        }
    }
    pChannel->SetWaitMonitor(nullptr);
    sent.bCloseAsked = window.OwnerCloseRequested();
    return sent;
}

void CPropSht::ShowIncompleteSend(std::uint32_t nSent, std::uint32_t nTotal, int nError) {
    const QString detail = QStringLiteral("Sent %1 of %2 bytes. %3")
                               .arg(nSent)
                               .arg(nTotal)
                               .arg(QString::fromStdString(SendErrorSentence(nError)));
    AfxMessageBoxEx(this, QStringLiteral("Transmission incomplete."),
                    QStringLiteral("Transmit Failure"), MB_ICONWARNING, detail);
}

void CPropSht::DeleteCommObject() {
    // The lines belong to the object: they are let go before it.
    m_serialLines.Detach();
    m_serialLink.reset();
    if (m_pCommObject != nullptr) {
        ++m_nCommDeletions;
    }
    delete std::exchange(m_pCommObject, nullptr);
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
