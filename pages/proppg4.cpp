#include "pages/proppg4.h"

#include "common/bytebuffer.h"
#include "common/messages.h"
#include "common/settings.h"
#include "io/commandlock.h"
#include "pages/finddlg.h"
#include "pages/pagehost.h"
#include "pages/rxwindow.h"
#include "pages/takenreason.h"
#include "pages/timingline.h"
#include "panes/bytefind.h"
#include "panes/seledit.h"
#include "resources/resource.h"
#include "windowing/msgbox.h"
#include "windowing/progressctrl.h"
#include "windowing/waitcursor.h"
#include "windowing/winapp.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// Until the page is first shown the receive pane keeps the newest of this many bytes, or of the
// receive window when that is larger, so that the first display has something to show without
// holding all a long run brought.
constexpr std::uint32_t kRxBytesBeforeShown = 16u << 20;

std::uint32_t RxWindow() {
    return static_cast<std::uint32_t>(g_settings.RxViewBytes);
}

} // namespace

CPropPg4::CPropPg4() : CPropertyPage(IDD_TEST_DATA) {
    m_trafficTimer.setInterval(kTrafficInterval);
    // Redraws what came in since the last drawing; a spell without news stops the timer.
    connect(&m_trafficTimer, &QTimer::timeout, this, [this] {
        if (m_bTrafficDue) {
            ShowTrafficLine();
        } else {
            m_trafficTimer.stop();
        }
    });
    m_rxViewTimer.setInterval(kRxViewInterval);
    m_rxViewTimer.setSingleShot(true);
    connect(&m_rxViewTimer, &QTimer::timeout, this, &CPropPg4::FlushRxView);
    ShowTrafficLine();
}

CPropPg4::~CPropPg4() {
    // The page's window goes with the page: the panes give up their font and data first, then
    // the logs are closed, receive log first.
    m_rxPane.Release();
    m_txPane.Release();
    m_rxLog.Close();
    m_txLog.Close();
}

void CPropPg4::OnDataReceived(CByteBuffer* pData) {
    // A pane that cannot get memory for the new bytes or texts stays as it was; the bytes still
    // reach the receive log.
    if (g_settings.LogRxView != 0) {
        if (!GetSafeHwnd()) {
            m_rxPane.m_nMaxBytes = std::max(RxWindow(), kRxBytesBeforeShown);
        }
        const std::uint32_t nHeldBefore = RxHeld();
        if (m_rxPane.AddData(pData, nullptr)) {
            m_nRxReceived += pData->GetLength();
        }
        if (GetSafeHwnd()) {
            // The boxes read the bytes as they are, so growing and sliding texts wait for the
            // next frame; a pane that became shorter (a smaller window taking effect) is shown
            // at once so that no box keeps a caret or scroll place past the end.
            const std::uint32_t nHeld = RxHeld();
            m_bRxViewDue = true;
            if (nHeld < nHeldBefore) {
                FlushRxView();
            } else if (!m_rxViewTimer.isActive()) {
                m_rxViewTimer.start();
            }
        }
    }
    LogRxData(pData);
}

void CPropPg4::ShowRxView() {
    m_bRxViewDue = false;
    m_rxViewTimer.stop();
    m_rxPane.Show();
    m_rxPane.ShowSelection();
    ShowRxWindow();
    m_rxPosition.Follow(m_rxPane);
}

void CPropPg4::FlushRxView() {
    if (m_bRxViewDue) {
        ShowRxView();
    }
}

bool CPropPg4::eventFilter(QObject* pWatched, QEvent* pEvent) {
    // Keys, clicks and menus in a receive box act on what the pane holds now.
    switch (pEvent->type()) {
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::ContextMenu:
    case QEvent::FocusIn:
    case QEvent::Wheel:
        FlushRxView();
        break;
    default:
        break;
    }
    return CPropertyPage::eventFilter(pWatched, pEvent);
}

// A new link and a change of the lines are rare and show at once; the counts go through the
// schedule.
void CPropPg4::OnLinkEvent(const SLinkEvent& event) {
    if (event.kind == ELinkEvent::Made || event.kind == ELinkEvent::Accepted) {
        m_traffic.Restart(event.at);
        ShowTrafficLine();
    }
}

void CPropPg4::OnTraffic(const STrafficChunk& chunk) {
    const bool bReceived = chunk.direction == ETrafficDirection::Received;
    if (bReceived) {
        m_traffic.AddReceived(chunk.bytes.size(), chunk.at);
        RecordTiming(m_rxLog, m_rxTimes, EFileRole::ReceiveTiming, "rx", g_settings.LogRxFile != 0,
                     chunk.at);
    } else {
        m_traffic.AddSent(chunk.bytes.size(), chunk.at);
        RecordTiming(m_txLog, m_txTimes, EFileRole::TransmitTiming, "tx", g_settings.LogTxFile != 0,
                     chunk.at);
    }
    ScheduleTrafficLine();
}

void CPropPg4::RecordSent(const CByteBuffer& given, std::uint32_t nAccepted) {
    // The log records exactly what left: a raw log that held bytes that never went would
    // mislead whoever debugs from it. Nothing sent, nothing logged.
    if (nAccepted == given.GetLength()) {
        LogTxData(&given);
    } else if (nAccepted > 0) {
        CByteBuffer accepted;
        if (accepted.Append(given.GetData(), nAccepted)) {
            LogTxData(&accepted);
        }
    }
}

void CPropPg4::ShowLineState(const QString& text) {
    m_strLineState = text;
    ShowTrafficLine();
}

void CPropPg4::ScheduleTrafficLine() {
    m_bTrafficDue = true;
    if (!m_trafficTimer.isActive()) {
        ShowTrafficLine();
        m_trafficTimer.start();
    }
}

void CPropPg4::ShowTrafficLine() {
    m_bTrafficDue = false;
    m_strTraffic = m_traffic.Text();
    if (!m_strLineState.isEmpty()) {
        m_strTraffic += QStringLiteral("   ") + m_strLineState;
    }
    // A read-only edit: a line longer than the page can show is still there whole, to scroll,
    // select and read out; it shows from its start.
    if (auto* pLine = qobject_cast<QLineEdit*>(GetDlgItem(IDC_TRAFFIC))) {
        pLine->setText(m_strTraffic);
        pLine->setCursorPosition(0);
    }
}

BOOL CPropPg4::OnSetActive() {
    // What arrived before the first display stays until the next delivery makes room.
    m_rxPane.m_nMaxBytes = RxWindow();
    m_rxPane.InitFont();
    m_txPane.InitFont();
    CheckDlgButton(m_chkRxAll, true);
    CheckDlgButton(m_chkRxSelection, false);
    if (g_settings.LogTxView == 0) {
        m_txPane.Clear();
    }
    if (g_settings.LogRxView == 0) {
        m_rxPane.Clear();
        m_nRxReceived = 0;
    }
    FollowLogSwitches();
    UpdateData(FALSE);
    if (GetSafeHwnd()) {
        ShowKeepLast();
        ShowRxWindow();
        ShowPositions();
    }
    return CPropertyPage::OnSetActive();
}

std::vector<SFileClaim> CPropPg4::Claims(EFileRole except, bool bPlanned) const {
    std::vector<SFileClaim> claims;
    const auto add = [&](EFileRole role, const CTrafficLog& log, const std::string& strPath,
                         bool bOn) {
        if (role == except) {
            return;
        }
        // A changed path lets the open file go at the log's next record: it is no longer the
        // log's to keep.
        const std::optional<SFileIdentity> open =
            log.GetPath() == strPath ? log.OpenIdentity() : std::nullopt;
        const std::optional<SFileIdentity> planned =
            bPlanned && bOn ? ClaimedIdentity(strPath) : std::nullopt;
        for (const std::optional<SFileIdentity>& identity : {open, planned}) {
            if (identity) {
                claims.push_back({role, *identity});
            }
        }
    };
    const bool bRx = g_settings.LogRxFile != 0 && !g_settings.RxLogPath.empty();
    const bool bTx = g_settings.LogTxFile != 0 && !g_settings.TxLogPath.empty();
    const bool bTiming = g_settings.Timing != 0;
    add(EFileRole::ReceiveLog, m_rxLog, g_settings.RxLogPath, bRx);
    add(EFileRole::TransmitLog, m_txLog, g_settings.TxLogPath, bTx);
    add(EFileRole::ReceiveTiming, m_rxTimes, g_settings.RxLogPath + kTimingSuffix, bRx && bTiming);
    add(EFileRole::TransmitTiming, m_txTimes, g_settings.TxLogPath + kTimingSuffix, bTx && bTiming);
    const CWinApp* pApp = AfxGetApp();
    const CProfile* pProfile = pApp != nullptr ? pApp->GetProfile() : nullptr;
    if (except != EFileRole::Settings && pProfile != nullptr) {
        if (const std::optional<SFileIdentity> identity =
                ClaimedIdentity(QFile::encodeName(pProfile->FileName()).toStdString())) {
            claims.push_back({EFileRole::Settings, *identity});
        }
    }
    return claims;
}

CTrafficLog::TakenCheck CPropPg4::CheckFor(EFileRole role) const {
    return [this, role](const std::string& strPath) {
        return FindClaim(Claims(role, false), strPath);
    };
}

EFileRole CPropPg4::WriterOf(const std::string& strPath) const {
    return FindClaim(Claims(EFileRole::None, true), strPath);
}

void CPropPg4::FollowLogSwitches() {
    const bool bRx = g_settings.LogRxFile != 0;
    const bool bTx = g_settings.LogTxFile != 0;
    const bool bTiming = g_settings.Timing != 0;
    m_rxLog.Follow(bRx);
    m_txLog.Follow(bTx);
    m_rxTimes.Follow(bRx && bTiming);
    m_txTimes.Follow(bTx && bTiming);
}

void CPropPg4::LogRxData(CByteBuffer* pData) {
    const bool bRecord = g_settings.LogRxFile != 0;
    if (m_rxLog.Log(*pData, g_settings.RxLogPath, bRecord, CheckFor(EFileRole::ReceiveLog))) {
        ReportLogFailure(m_rxLog, EFileRole::ReceiveLog,
                         QStringLiteral("Cannot write the receive log."));
    }
}

void CPropPg4::LogTxData(const CByteBuffer* pData) {
    const bool bRecord = g_settings.LogTxFile != 0;
    if (m_txLog.Log(*pData, g_settings.TxLogPath, bRecord, CheckFor(EFileRole::TransmitLog))) {
        ReportLogFailure(m_txLog, EFileRole::TransmitLog,
                         QStringLiteral("Cannot write the transmit log."));
    }
}

// The companion file is itself a log of text: it starts afresh with its raw log, follows the
// switches, and fails, and is reported, as a log does. It times what reached the raw log, also
// the part of a delivery that went in before a write failed, so that its chunks still add up to
// the raw log once that continues.
void CPropPg4::RecordTiming(const CTrafficLog& log, CTrafficLog& times, EFileRole role,
                            const char* pszDirection, bool bLogOn, TrafficClock::time_point at) {
    const bool bOn = bLogOn && g_settings.Timing != 0;
    times.Follow(bOn);
    const std::uint64_t nLength = log.GetLastWritten();
    if (!bOn || nLength == 0) {
        return;
    }
    const std::uint64_t nOffset = log.GetLength() - nLength;
    const std::string strPath = log.GetPath() + kTimingSuffix;
    if (nOffset == 0 || times.GetPath() != strPath) {
        times.Close();
    }
    const std::chrono::duration<double> sinceLink = at - m_traffic.LinkStart();
    std::string strLine = TimingLine(sinceLink.count(), pszDirection, nOffset, nLength);
    if (times.GetState() == CTrafficLog::State::Idle) {
        strLine.insert(0, kTimingHeader);
    }
    CByteBuffer line;
    if (!line.Append(strLine.data(), static_cast<std::uint32_t>(strLine.size()))) {
        return;
    }
    if (times.Log(line, strPath, true, CheckFor(role))) {
        ReportLogFailure(times, role, QStringLiteral("Cannot write the timing file."));
    }
}

// The box comes once the current delivery or send has been handled: run inside the receive
// notification it would hold a serial reader there for as long as it is open.
void CPropPg4::ReportLogFailure(const CTrafficLog& log, EFileRole role, const QString& strText) {
    const QString strPath = QString::fromStdString(log.GetPath());
    const CTrafficLog::SFailure& failure = log.GetFailure();
    const QString strReason = QString::fromLocal8Bit(std::strerror(failure.nError));
    QString strDetail;
    if (strPath.isEmpty()) {
        strDetail = QStringLiteral("No file name is set for it.");
    } else if (failure.takenBy != EFileRole::None) {
        strDetail = TakenReason(strPath, failure.takenBy, role);
    } else if (failure.bOpening) {
        strDetail =
            QStringLiteral("The file \"%1\" could not be opened: %2.").arg(strPath, strReason);
    } else {
        strDetail = QStringLiteral("Writing to \"%1\" failed: %2.").arg(strPath, strReason);
    }
    QTimer::singleShot(0, this, [this, strText, strDetail] {
        AfxMessageBoxEx(this, strText, QStringLiteral("Log File Error"), MB_ICONWARNING, strDetail);
    });
}

BOOL CPropPg4::OnInitDialog() {
    // The edits' labels name only the hex boxes; a screen reader needs all four told apart.
    const std::pair<int, const char*> names[] = {
        {IDC_TX_HEX, "Data to Send (hex)"},
        {IDC_TX_ASCII, "Data to Send (ASCII)"},
        {IDC_RX_HEX, "Data Received (hex)"},
        {IDC_RX_ASCII, "Data Received (ASCII)"},
        {IDC_TRAFFIC, "Traffic"},
        {IDC_TX_POSITION, "Data to Send position"},
        {IDC_RX_POSITION, "Data Received position"},
    };
    for (const auto& [nId, pszName] : names) {
        GetDlgItem(nId)->setAccessibleName(QString::fromUtf8(pszName));
    }
    m_txPosition.Attach(qobject_cast<QLineEdit*>(GetDlgItem(IDC_TX_POSITION)));
    m_rxPosition.Attach(qobject_cast<QLineEdit*>(GetDlgItem(IDC_RX_POSITION)));
    if (auto* pKeep = qobject_cast<QLineEdit*>(GetDlgItem(IDC_RX_KEEP))) {
        connect(pKeep, &QLineEdit::editingFinished, this, &CPropPg4::OnKeepLastEntered);
    }
    m_places.Take(this, GetDlgItem(IDC_TX_HEX), GetDlgItem(IDC_RX_HEX));
    PlaceControls();
    return CPropertyPage::OnInitDialog();
}

void CPropPg4::resizeEvent(QResizeEvent* pEvent) {
    CPropertyPage::resizeEvent(pEvent);
    PlaceControls();
}

void CPropPg4::PlaceControls() {
    // The traffic line runs to the page's right edge: with the serial lines it is longer than
    // the narrowest page shows.
    m_places.Place(height() - minimumHeight(), width() - minimumWidth(), GetDlgItem(IDC_TRAFFIC));
}

void CPropPg4::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
    DDX_Control(pDX, IDC_RX_SELECTION, m_chkRxSelection);
    DDX_Control(pDX, IDC_RX_ALL, m_chkRxAll);
    DDX_Text(pDX, IDC_TRAFFIC, m_strTraffic);

    DDX_Control(pDX, IDC_TX_HEX, m_txPane.m_editHex);
    DDX_Control(pDX, IDC_TX_ASCII, m_txPane.m_editAscii);
    DDX_Control(pDX, IDC_RX_HEX, m_rxPane.m_editHex);
    DDX_Control(pDX, IDC_RX_ASCII, m_rxPane.m_editAscii);
    // The panes' texts are views of their bytes: loading shows them anew, with the selections
    // they had (a switch of pages keeps them), saving has nothing to take back.
    if (pDX->m_bSaveAndValidate == FALSE) {
        for (CDataPane* pPane : {&m_txPane, &m_rxPane}) {
            pPane->Show();
            pPane->ShowSelection();
        }
    }
}

QWidget* CPropPg4::CreateControl(const DlgItem& item, QWidget* pParent) {
    switch (item.nId) {
    case IDC_TX_HEX:
    case IDC_TX_ASCII:
    case IDC_RX_HEX:
    case IDC_RX_ASCII: {
        auto* pEdit = new CSelEdit(pParent);
        // Only the ASCII boxes carry a scroll bar; the hex box beside each follows it.
        pEdit->setVerticalScrollBarPolicy(
            (item.style & Style::VScroll) != 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        pEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        AddFindKeys(pEdit);
        if (item.nId == IDC_RX_HEX || item.nId == IDC_RX_ASCII) {
            pEdit->SetFollowsNewData(true);
            // Keys and focus come to the box, mouse and wheel to its viewport.
            pEdit->installEventFilter(this);
            pEdit->viewport()->installEventFilter(this);
        }
        return pEdit;
    }
    default:
        return CPropertyPage::CreateControl(item, pParent);
    }
}

LRESULT CPropPg4::WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    if (nMsg == WM_SEL_REPORT) {
        // A report reads the boxes afresh: they first show the bytes the selection refers to.
        FlushRxView();
        // Each pane acts only on reports of its own edits.
        m_rxPane.OnSelReport(wParam, lParam);
        m_txPane.OnSelReport(wParam, lParam);
        ShowPositions();
        return 1;
    }
    return CPropertyPage::WindowProc(nMsg, wParam, lParam);
}

BOOL CPropPg4::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT nId = LOWORD(wParam);
    // Comparisons, Clear, Keep last, saving and scrolling see the pane as it is now.
    FlushRxView();
    if (HIWORD(wParam) == EN_VSCROLL) {
        return OnVScroll(nId);
    }
    if (HIWORD(wParam) != BN_CLICKED) {
        return CPropertyPage::OnCommand(wParam, lParam);
    }
    switch (nId) {
    case IDC_IMPORT_FILE:
        OnImportFile();
        return TRUE;
    case IDC_SEND_ALL:
        OnSendAll();
        return TRUE;
    case IDC_SEND_SELECTION:
        OnSendSelection();
        return TRUE;
    case IDC_CLEAR_RX:
        OnClearRxData();
        return TRUE;
    case IDC_EXPECTED_DATA:
        OnExpectedData();
        return TRUE;
    case IDC_RX_SELECTION:
        OnRxSelection();
        return TRUE;
    case IDC_RX_ALL:
        OnRxAll();
        return TRUE;
    default:
        return CPropertyPage::OnCommand(wParam, lParam);
    }
}

// Scrolling either edit of a pane brings the other to the same line, so that each row of the
// two edits shows the same bytes.
BOOL CPropPg4::OnVScroll(UINT nId) {
    switch (nId) {
    case IDC_RX_ASCII:
        m_rxPane.SyncScroll();
        return TRUE;
    case IDC_TX_ASCII:
        m_txPane.SyncScroll();
        return TRUE;
    case IDC_RX_HEX:
        m_rxPane.SyncScrollFromHex();
        return TRUE;
    case IDC_TX_HEX:
        m_txPane.SyncScrollFromHex();
        return TRUE;
    default:
        return FALSE;
    }
}

QString CPropPg4::AskForFile() {
    return QFileDialog::getOpenFileName(this, QString(), QString(),
                                        QStringLiteral("All Files (*)"));
}

EFileRead CPropPg4::ReadChosenFile(const QString& strPath, CByteBuffer* pData, int* pnError,
                                   CProgressCtrl* pProgress) {
    const CWaitCursor wait;
    if (pProgress == nullptr) {
        return ReadFileBytes(strPath, kMaxFileLength, pData, {}, pnError);
    }
    // The bar's range is the length the file has now; it scales it onto its steps.
    const qint64 nLength = QFileInfo(strPath).size();
    pProgress->SetRange(0,
                        static_cast<std::uint32_t>(std::clamp<qint64>(nLength, 0, kMaxFileLength)));
    return ReadFileBytes(
        strPath, kMaxFileLength, pData,
        [pProgress](std::uint32_t nRead) { pProgress->SetPos(nRead); }, pnError);
}

void CPropPg4::ShowRefusal(EFileRead result, const QString& strPath, int nError) {
    const QString strName = QFileInfo(strPath).fileName();
    if (result == EFileRead::Failed) {
        MessageBox(QStringLiteral("The file \"%1\" cannot be read: %2.")
                       .arg(strName, qt_error_string(nError)),
                   QStringLiteral("Cannot Read File"), MB_ICONWARNING);
    } else if (result == EFileRead::NotAFile) {
        MessageBox(QStringLiteral("\"%1\" is not a file that can be loaded: folders, pipes and "
                                  "devices cannot be read.")
                       .arg(strName),
                   QStringLiteral("Not a File"), MB_ICONWARNING);
    } else if (result == EFileRead::TooLarge) {
        MessageBox(QStringLiteral("The file \"%1\" is too large. Files of up to %2 bytes can be "
                                  "loaded.")
                       .arg(strName, QLocale().toString(qulonglong{kMaxFileLength})),
                   QStringLiteral("File Too Large"), MB_ICONWARNING);
    } else {
        MessageBox(
            QStringLiteral("There is not enough memory to load the file \"%1\".").arg(strName),
            QStringLiteral("Not Enough Memory"), MB_ICONWARNING);
    }
}

void CPropPg4::OnImportFile() {
    const QString strPath = AskForFile();
    if (strPath.isEmpty()) {
        return;
    }
    // Read beside the pane's bytes, which stay as they are until the file is in.
    auto pBytes = std::make_unique<CByteBuffer>();
    int nError = 0;
    const EFileRead result = ReadChosenFile(strPath, pBytes.get(), &nError, m_progress);
    if (result != EFileRead::Read) {
        m_progress->SetPos(0);
        ShowRefusal(result, strPath, nError);
        return;
    }
    ShowTxData(std::move(pBytes));
}

void CPropPg4::ReplaceTxData(const CByteBuffer& bytes) {
    auto pBytes = std::make_unique<CByteBuffer>();
    if (!pBytes->Assign(bytes)) {
        MessageBox(QStringLiteral("There is not enough memory to show the data."),
                   QStringLiteral("Not Enough Memory"), MB_ICONWARNING);
        return;
    }
    ShowTxData(std::move(pBytes));
}

void CPropPg4::ShowTxData(std::unique_ptr<CByteBuffer> pBytes) {
    // The bar ends at its maximum, also for a file that changed while it was read.
    m_progress->SetRange(0, pBytes->GetLength());
    m_progress->SetPos(pBytes->GetLength());
    // With the view switch off the bytes are dropped and the pane stays empty. The texts are
    // views of the bytes: nothing is built, the pane shows them at once.
    if (g_settings.LogTxView != 0) {
        m_txPane.Adopt(std::move(pBytes));
    } else {
        m_txPane.Clear();
    }
    // New bytes to send show from their start, wherever the boxes showed the old ones.
    m_txPane.Show();
    m_txPane.ShowRange(0, 0);
    m_txPosition.Follow(m_txPane);
    m_progress->SetPos(0);
}

void CPropPg4::OnSendAll() {
    SendData(false);
}

void CPropPg4::OnSendSelection() {
    SendData(true);
}

void CPropPg4::SendData(bool bSelectionOnly) {
    // Send All goes out of the pane's own bytes: a copy of a large import first would hold back
    // the first byte for as long as the copy takes.
    const CByteBuffer* pData = bSelectionOnly ? m_txPane.GetData(true) : m_txPane.Data();
    if (pData == nullptr || pData->IsEmpty()) {
        MessageBox(QStringLiteral("No data to transmit"), QStringLiteral("Data Error"),
                   MB_ICONWARNING);
        return;
    }
    // The host records what went (RecordSent) before it says anything about the send.
    if (CConnectionHost* pHost = FindConnectionHost(this)) {
        (void)pHost->Transmit(pData);
    }
}

void CPropPg4::OnClearRxData() {
    m_rxPane.Clear();
    m_nRxReceived = 0;
    UpdateData(FALSE);
    ShowRxView();
}

void CPropPg4::ShowPositions() {
    m_txPosition.Follow(m_txPane);
    m_rxPosition.Follow(m_rxPane);
}

void CPropPg4::AddFindKeys(CSelEdit* pEdit) {
    const std::pair<QKeySequence, bool> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_F), false},
        {QKeySequence(Qt::Key_F3), true},
    };
    for (const auto& [key, bAgain] : keys) {
        auto* pAction = new QAction(pEdit);
        pAction->setShortcut(key);
        pAction->setShortcutContext(Qt::WidgetShortcut);
        connect(pAction, &QAction::triggered, this,
                [this, pEdit, bFindAgain = bAgain] { OnFind(pEdit, bFindAgain); });
        pEdit->addAction(pAction);
    }
}

// Hex pairs look for bytes only in a hex box; what the user reads in the ASCII box is text.
void CPropPg4::OnFind(CSelEdit* pEdit, bool bAgain) {
    if (CCommandLock::IsHeld()) {
        return;
    }
    if (!bAgain || m_strFind.isEmpty()) {
        CFindDlg dlg(this);
        dlg.m_strText = m_strFind;
        if (dlg.DoModal() != IDOK || dlg.m_strText.isEmpty()) {
            return;
        }
        m_strFind = dlg.m_strText;
    }
    // What arrived while the dialog was open is searched too.
    FlushRxView();
    const bool bRx = pEdit == m_rxPane.m_editHex || pEdit == m_rxPane.m_editAscii;
    CDataPane& pane = bRx ? m_rxPane : m_txPane;
    CPositionLine& line = bRx ? m_rxPosition : m_txPosition;
    if (pane.FindNext(CByteFind::Pattern(m_strFind.toStdString(), pEdit == pane.m_editHex))) {
        line.Restore(pane);
    } else {
        line.Say(QStringLiteral("Not found."));
    }
}

void CPropPg4::OnKeepLastEntered() {
    auto* pKeep = qobject_cast<QLineEdit*>(GetDlgItem(IDC_RX_KEEP));
    // The box takes the focus from the field: that must not check the field once more.
    if (pKeep == nullptr || m_bCheckingKeepLast) {
        return;
    }
    const QScopedValueRollback checking(m_bCheckingKeepLast, true);
    const std::optional<std::uint32_t> nBytes = ParseRxViewBytes(pKeep->text().toStdString());
    if (!nBytes) {
        ShowKeepLast();
        MessageBox(QStringLiteral("Enter a number of bytes from %1 to %2.")
                       .arg(kRxViewBytesMin)
                       .arg(kRxViewBytesMax),
                   QStringLiteral("Keep last"), MB_ICONWARNING);
        return;
    }
    g_settings.RxViewBytes = static_cast<int>(*nBytes);
    m_rxPane.SetLimit(*nBytes);
    ShowRxView();
    ShowKeepLast();
}

void CPropPg4::ShowKeepLast() {
    if (auto* pKeep = qobject_cast<QLineEdit*>(GetDlgItem(IDC_RX_KEEP))) {
        pKeep->setText(QString::number(RxWindow()));
    }
}

QString CPropPg4::RxShortfall() const {
    return QString::fromStdString(DescribeRxShortfall(RxHeld(), m_nRxReceived));
}

std::uint32_t CPropPg4::RxHeld() const {
    return m_rxPane.HasData() ? m_rxPane.Data()->GetLength() : 0;
}

std::uint64_t CPropPg4::RxDropped() const {
    return m_nRxReceived - RxHeld();
}

void CPropPg4::ShowRxWindow() {
    if (auto* pKept = qobject_cast<QLabel*>(GetDlgItem(IDC_RX_KEPT))) {
        const std::uint32_t nHeld = RxHeld();
        const QString text = QString::fromStdString(DescribeRxWindow(nHeld, m_nRxReceived));
        if (pKept->text() != text) {
            pKept->setText(text);
        }
    }
}
