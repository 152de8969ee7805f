/*
 * Collects link traffic and events into m_rows and shows them through m_model, with the current
 * row's bytes copied into m_detail. Traffic can arrive before the page has a window: it is stored
 * at once, and ScheduleView leaves the view alone until there is one. Changes to the rows reach
 * the table through FollowRows, which the timer, the activation of the page, a clear, a new bound
 * and a search call. Typed entries and saved commands take separate paths to their bytes and meet
 * in Transmit, which passes them to the connection host. OnInitDialog has to run before the
 * methods that use the bound controls.
 */
#include "pages/conversationpage.h"

#include "common/boundednumber.h"
#include "common/bytebuffer.h"
#include "common/messages.h"
#include "common/settings.h"
#include "io/commandlock.h"
#include "pages/commandsdlg.h"
#include "pages/conversationview.h"
#include "pages/finddlg.h"
#include "pages/pagehost.h"
#include "pages/sendline.h"
#include "panes/bytefind.h"
#include "panes/seledit.h"
#include "resources/resource.h"
#include "windowing/msgbox.h"
#include "windowing/winapp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QShortcut>

#include <algorithm>
#include <memory>
#include <new>

namespace {

// Widened before the shift, so that the product is worked out in 64 bits: 16 MiB gives 16,777,216
// bytes, and 4096 MiB would not fit in 32.
std::uint64_t KeepBytes() {
    return static_cast<std::uint64_t>(g_settings.ConversationMiB) << 20;
}

std::chrono::milliseconds SplitAfter() {
    return std::chrono::milliseconds(g_settings.SplitAfterMs);
}

// The widths of the columns, in characters of the rows' font: a wall-clock time, a delta of a
// minute, a direction, a row's longest length, the hex of a row's first bytes or the words of a
// connect, and their ASCII (the last column takes what the view has beyond them).
constexpr int kColumnChars[] = {12, 8, 3, 7, 27, CConversationModel::kPreviewBytes + 1};
// What a cell adds around its text.
constexpr int kCellMargin = 8;

} // namespace

// m_rows has to be declared before m_model, because the model keeps a reference to it and already
// asks for First() in its constructor.
CConversationPage::CConversationPage()
    : CPropertyPage(IDD_CONVERSATION), m_rows(KeepBytes(), SplitAfter()), m_model(m_rows) {
    m_viewTimer.setInterval(kViewInterval);
    // Shows what came since the last showing; a spell without news stops the timer.
    connect(&m_viewTimer, &QTimer::timeout, this, [this] {
        if (m_bViewDue) {
            FollowRows();
        } else {
            m_viewTimer.stop();
        }
    });
}

CConversationPage::~CConversationPage() {
    m_detail.Release();
}

// A datagram goes in by a call of its own for both directions, while stream bytes go to
// AddReceived or AddSent. The rule line is passed on just for sent stream bytes.
void CConversationPage::OnTraffic(const STrafficChunk& chunk) {
    const bool bReceived = chunk.direction == ETrafficDirection::Received;
    if (chunk.datagram) {
        m_rows.AddDatagram(bReceived ? ERowKind::Received : ERowKind::Sent, chunk.bytes, chunk.at);
    } else if (bReceived) {
        m_rows.AddReceived(chunk.bytes, chunk.at);
    } else {
        m_rows.AddSent(chunk.bytes, chunk.at, chunk.nRuleLine);
    }
    ScheduleView();
}

void CConversationPage::OnLinkEvent(const SLinkEvent& event) {
    m_rows.AddEvent(event);
    ScheduleView();
}

// The first news after a quiet spell is shown at once, and what follows waits for the timer. With
// chunks at 0, 10 and 20 ms, the first is shown directly and starts the timer, the tick at 50 ms
// shows the other two together, and the tick at 100 ms finds nothing due and stops the timer.
// Without a window the rows simply gather; OnSetActive catches up.
void CConversationPage::ScheduleView() {
    if (!GetSafeHwnd()) {
        return;
    }
    m_bViewDue = true;
    if (!m_viewTimer.isActive()) {
        FollowRows();
        m_viewTimer.start();
    }
}

void CConversationPage::FollowRows() {
    m_bViewDue = false;
    // Asked before Follow adds rows: afterwards the old last row is no longer the end, and a view
    // that was following would seem to have been scrolled away.
    const bool bAtEnd = m_pView->ShowsEnd();
    if (m_model.Follow() && bAtEnd) {
        m_pView->scrollToBottom();
    }
    ShowKept();
    // A row that goes on growing shows its new bytes too.
    if (m_shownRow && m_rows.Holds(*m_shownRow) &&
        m_rows.Row(*m_shownRow).nLength != m_nShownLength) {
        ShowDetail();
    }
}

// With 1000 rows held of 1200 in total and 3 lost, the label reads "last 1000 of 1200 rows; 3 rows
// lost: not enough memory". With everything held and nothing lost it is empty. The text is set
// only when it differs, as this runs with every refresh.
void CConversationPage::ShowKept() {
    QString text;
    if (m_rows.Total() > m_rows.Count()) {
        text = QStringLiteral("last %1 of %2 rows").arg(m_rows.Count()).arg(m_rows.Total());
    }
    if (m_rows.Lost() > 0) {
        text += QStringLiteral("%1%2 rows lost: not enough memory")
                    .arg(text.isEmpty() ? QString() : QStringLiteral("; "))
                    .arg(m_rows.Lost());
    }
    if (auto* pKept = qobject_cast<QLabel*>(GetDlgItem(IDC_CONV_KEPT)); pKept->text() != text) {
        pKept->setText(text);
    }
}

bool CConversationPage::AppendText(CByteBuffer& rText) const {
    return AppendRowLines(m_rows, m_rows.First(), m_rows.End(), m_model.Clock(), rText);
}

ECheckFile CConversationPage::AppendCheck(CByteBuffer& rText) const {
    // An empty store has no last row, so End() - 1 below would name a row that does not exist.
    if (m_rows.Count() == 0) {
        return ECheckFile::NoLinkLine;
    }
    const std::uint64_t nRow = CurrentRow().value_or(m_rows.End() - 1);
    return AppendCheckFile(m_rows, m_rows.LinkBegin(nRow), m_rows.LinkEnd(nRow), rText);
}

// The view is null until the dialog's controls are bound, and AppendCheck may be called before
// that. The current index can also point at a row that the store has dropped since the last
// Follow, hence the Holds check: callers may use the result with Row and Bytes straight away.
std::optional<std::uint64_t> CConversationPage::CurrentRow() const {
    if (m_pView == nullptr) {
        return std::nullopt;
    }
    const QModelIndex current = m_pView->currentIndex();
    if (!current.isValid()) {
        return std::nullopt;
    }
    const std::uint64_t nRow = m_model.StoreRow(current.row());
    return m_rows.Holds(nRow) ? std::optional(nRow) : std::nullopt;
}

// The pane gets a copy of its own, so it does not depend on the store keeping the row. An event,
// or no current row, leaves pBytes null and the length 0. The length is recorded even when the
// copy fails, so FollowRows tries again once the row has grown, not at every refresh.
void CConversationPage::ShowDetail() {
    m_shownRow = CurrentRow();
    m_nShownLength = 0;
    std::unique_ptr<CByteBuffer> pBytes;
    if (m_shownRow && m_rows.Row(*m_shownRow).kind != ERowKind::Event) {
        const std::span<const std::uint8_t> bytes = m_rows.Bytes(*m_shownRow);
        pBytes.reset(new (std::nothrow) CByteBuffer);
        // Without memory for the copy the pane shows nothing rather than another row's bytes.
        if (pBytes && !pBytes->Append(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) {
            pBytes.reset();
        }
        m_nShownLength = static_cast<std::uint32_t>(bytes.size());
    }
    m_detail.Adopt(std::move(pBytes));
    m_detail.Show();
    m_detail.ShowRange(0, 0);
}

// The fields are filled again from the settings at each activation, and FollowRows brings in the
// rows that arrived while there was no window to show them.
BOOL CConversationPage::OnSetActive() {
    m_detail.InitFont();
    ShowFields();
    FollowRows();
    return CPropertyPage::OnSetActive();
}

BOOL CConversationPage::OnInitDialog() {
    // The first push binds the controls to their members.
    const BOOL bResult = CPropertyPage::OnInitDialog();
    const std::pair<int, const char*> names[] = {
        {IDC_CONV_ROWS, "Conversation"},
        {IDC_CONV_HEX, "Row bytes (hex)"},
        {IDC_CONV_ASCII, "Row bytes (ASCII)"},
    };
    for (const auto& [nId, pszName] : names) {
        GetDlgItem(nId)->setAccessibleName(QString::fromUtf8(pszName));
    }
    // The model has to be set before selectionModel() is connected below, since a view gets a new
    // selection model with each setModel.
    m_pView->setModel(&m_model);
    // The rows in the panes' fixed-pitch face, so that the hex of rows stands in columns; the
    // widths are the user's from here on.
    m_detail.InitFont();
    m_pView->setFont(*m_detail.m_pFont);
    m_pView->verticalHeader()->setDefaultSectionSize(m_pView->fontMetrics().height() + 2);
    // Each width is that many zeros in the rows' font plus the margin, so the time column has room
    // for 12 digits and 8 pixels more. It has to follow setFont, or the widths would be measured
    // in another face.
    for (int nColumn = 0; nColumn < static_cast<int>(std::size(kColumnChars)); ++nColumn) {
        m_pView->setColumnWidth(nColumn, m_pView->fontMetrics().horizontalAdvance(
                                             QString(kColumnChars[nColumn], QLatin1Char('0'))) +
                                             kCellMargin);
    }
    connect(m_pView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CConversationPage::ShowDetail);
    connect(m_pView, &CConversationView::CopyRequested, this, &CConversationPage::CopyRows);
    connect(m_pKeep, &QLineEdit::editingFinished, this, &CConversationPage::OnKeepEntered);
    connect(m_pSplit, &QLineEdit::editingFinished, this, &CConversationPage::OnSplitEntered);
    connect(m_pSendLine, &CSendLine::SendRequested, this, &CConversationPage::OnSendRequested);
    connect(m_pSendLine, &CSendLine::RecallRequested, this, &CConversationPage::OnRecall);
    // Typing ends a walk through the recent entries. ShowEntry also changes the text, but raises
    // m_bShowingEntry so that showing a recalled entry does not end the walk it belongs to.
    connect(m_pSendLine, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_bShowingEntry) {
            m_recall.Reset();
        }
    });
    connect(m_pFormat, &QComboBox::currentIndexChanged, this, &CConversationPage::FollowFormat);
    // The connection reports changes from now on; the format selected at the start needs this
    // call.
    FollowFormat();
    // Index 0 belongs to Ctrl+1 and index 8 to Ctrl+9. All nine keys exist however many commands
    // are saved, and SendCommand ignores an index beyond the list, so the keys need no update
    // after an edit.
    for (std::size_t n = 0; n < 9; ++n) {
        auto* pKey = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + n)),
                                   this, [this, n] { SendCommand(n); });
        pKey->setContext(Qt::WidgetWithChildrenShortcut);
    }
    const std::pair<QKeySequence, bool> findKeys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_F), false},
        {QKeySequence(Qt::Key_F3), true},
    };
    for (const auto& [key, bAgain] : findKeys) {
        auto* pKey = new QShortcut(key, this, [this, bFindAgain = bAgain] { OnFind(bFindAgain); });
        pKey->setContext(Qt::WidgetWithChildrenShortcut);
    }
    if (const CWinApp* pApp = AfxGetApp()) {
        m_commands = LoadSavedCommands(*pApp);
    }
    ShowCommands();
    m_places.Take(this, m_pView, GetDlgItem(IDC_CONV_HEX));
    return bResult;
}

void CConversationPage::resizeEvent(QResizeEvent* pEvent) {
    CPropertyPage::resizeEvent(pEvent);
    // Place gets the page's growth beyond its minimum size: a page 500 high with a minimum of 400
    // passes 100.
    m_places.Place(height() - minimumHeight(), width() - minimumWidth(), m_pView);
}

void CConversationPage::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_CONV_ROWS, m_pView);
    DDX_Control(pDX, IDC_CONV_KEEP, m_pKeep);
    DDX_Control(pDX, IDC_CONV_SPLIT, m_pSplit);
    DDX_Control(pDX, IDC_CONV_SEND, m_pSendLine);
    DDX_Control(pDX, IDC_CONV_FORMAT, m_pFormat);
    DDX_Control(pDX, IDC_CONV_LINE_END, m_pLineEnd);
    DDX_Control(pDX, IDC_CONV_HEX, m_detail.m_editHex);
    DDX_Control(pDX, IDC_CONV_ASCII, m_detail.m_editAscii);
    // The panes are drawn on a push to the controls, and after they are bound above: the very
    // first push is also what gives m_detail its two edits.
    if (pDX->m_bSaveAndValidate == FALSE) {
        m_detail.Show();
        m_detail.ShowSelection();
    }
}

// The table, the send line and the two panes need classes of their own, matching the member types
// that DoDataExchange binds them to. Other items are left to the base class.
QWidget* CConversationPage::CreateControl(const DlgItem& item, QWidget* pParent) {
    switch (item.nId) {
    case IDC_CONV_ROWS:
        return new CConversationView(pParent);
    case IDC_CONV_SEND:
        return new CSendLine(pParent);
    case IDC_CONV_HEX:
    case IDC_CONV_ASCII: {
        auto* pEdit = new CSelEdit(pParent);
        // As in the Test Data page's panes: the ASCII box carries the scroll bar for both.
        pEdit->setVerticalScrollBarPolicy(item.nId == IDC_CONV_ASCII ? Qt::ScrollBarAlwaysOn
                                                                     : Qt::ScrollBarAlwaysOff);
        pEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        return pEdit;
    }
    default:
        return CPropertyPage::CreateControl(item, pParent);
    }
}

LRESULT CConversationPage::WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    if (nMsg == WM_SEL_REPORT) {
        m_detail.OnSelReport(wParam, lParam);
        return 1;
    }
    return CPropertyPage::WindowProc(nMsg, wParam, lParam);
}

BOOL CConversationPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT nId = LOWORD(wParam);
    // Scrolling either pane moves the other one, so the hex and the ASCII of the same bytes stay
    // side by side.
    if (HIWORD(wParam) == EN_VSCROLL && (nId == IDC_CONV_ASCII || nId == IDC_CONV_HEX)) {
        nId == IDC_CONV_ASCII ? m_detail.SyncScroll() : m_detail.SyncScrollFromHex();
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && nId == IDC_CONV_CLEAR) {
        OnClear();
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && nId == IDC_CONV_EDIT_COMMANDS) {
        OnEditCommands();
        return TRUE;
    }
    // The command buttons have consecutive ids, and the distance from the first is the index into
    // m_commands: IDC_CONV_COMMAND + 3 sends the fourth command, the same one as Ctrl+4.
    if (HIWORD(wParam) == BN_CLICKED && nId >= IDC_CONV_COMMAND &&
        nId < IDC_CONV_COMMAND + kMaxSavedCommands) {
        SendCommand(nId - IDC_CONV_COMMAND);
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && nId == IDC_CONV_WALL_CLOCK) {
        auto* pWall = qobject_cast<QAbstractButton*>(GetDlgItem(IDC_CONV_WALL_CLOCK));
        m_model.SetWallClock(pWall->isChecked());
        return TRUE;
    }
    return CPropertyPage::OnCommand(wParam, lParam);
}

// The table has to let go of the cleared rows before ShowDetail asks for the current one; it then
// finds none and empties the pane.
void CConversationPage::OnClear() {
    m_rows.Clear();
    FollowRows();
    ShowDetail();
}

void CConversationPage::ShowFields() {
    m_pKeep->setText(QString::number(g_settings.ConversationMiB));
    m_pSplit->setText(QString::number(g_settings.SplitAfterMs));
}

// Runs when editing of a field ends, by Enter or by loss of focus. On a bad number the field goes
// back to the stored setting before the box opens, and the caller gets nothing, so it leaves both
// setting and rows as they were.
std::optional<int> CConversationPage::EnteredNumber(QLineEdit* pField, int nMin, int nMax,
                                                    const QString& strUnit,
                                                    const QString& strCaption) {
    // The box takes the focus from the field: that must not check the field once more.
    if (m_bCheckingField) {
        return std::nullopt;
    }
    const QScopedValueRollback checking(m_bCheckingField, true);
    const std::optional<std::uint64_t> nValue =
        ParseBoundedNumber(pField->text().toStdString(), static_cast<std::uint64_t>(nMin),
                           static_cast<std::uint64_t>(nMax));
    if (!nValue) {
        ShowFields();
        MessageBox(
            QStringLiteral("Enter a number of %1 from %2 to %3.").arg(strUnit).arg(nMin).arg(nMax),
            strCaption, MB_ICONWARNING);
        return std::nullopt;
    }
    // The value fits an int, as it is bounded by nMax.
    return static_cast<int>(*nValue);
}

void CConversationPage::OnKeepEntered() {
    if (const std::optional<int> nMiB =
            EnteredNumber(m_pKeep, kConversationMiBMin, kConversationMiBMax, QStringLiteral("MiB"),
                          QStringLiteral("Keep"))) {
        // KeepBytes reads the setting, so that is stored first. FollowRows comes last because a
        // smaller bound can drop rows that the table still counts.
        g_settings.ConversationMiB = *nMiB;
        m_rows.SetBound(KeepBytes());
        FollowRows();
    }
}

void CConversationPage::OnSplitEntered() {
    if (const std::optional<int> nMs =
            EnteredNumber(m_pSplit, 0, kSplitAfterMsMax, QStringLiteral("milliseconds"),
                          QStringLiteral("Split after"))) {
        g_settings.SplitAfterMs = *nMs;
        m_rows.SetSplitAfter(SplitAfter());
    }
}

// The selection lists its rows in no promised order, so they are sorted to come out as the table
// shows them. Rows dropped since the last Follow are passed over, and when no line results the
// clipboard keeps what it had.
void CConversationPage::CopyRows() {
    QModelIndexList selected = m_pView->selectionModel()->selectedRows();
    std::sort(selected.begin(), selected.end());
    QString text;
    for (const QModelIndex& index : selected) {
        const std::uint64_t nRow = m_model.StoreRow(index.row());
        if (m_rows.Holds(nRow)) {
            text +=
                QString::fromStdString(RowLine(m_rows, nRow, m_model.Clock())) + QLatin1Char('\n');
        }
    }
    if (!text.isEmpty()) {
        QApplication::clipboard()->setText(text);
    }
}

// A combo box without a selection reports -1, which is raised to 0 and so becomes the first
// choice. The casts need the items of both boxes in the order of their enums.
STypedEntry CConversationPage::TypedEntry() const {
    return {m_pSendLine->toPlainText().toStdString(),
            static_cast<EEntryFormat>(std::max(m_pFormat->currentIndex(), 0)),
            static_cast<ELineEnd>(std::max(m_pLineEnd->currentIndex(), 0))};
}

void CConversationPage::ShowEntry(const STypedEntry& entry) {
    const QScopedValueRollback showing(m_bShowingEntry, true);
    m_pFormat->setCurrentIndex(static_cast<int>(entry.format));
    m_pLineEnd->setCurrentIndex(static_cast<int>(entry.lineEnd));
    m_pSendLine->setPlainText(QString::fromStdString(entry.strText));
    m_pSendLine->moveCursor(QTextCursor::End);
}

// A line end can be chosen for the Text format alone. ShowEntry gets here too, through the format
// box's change signal.
void CConversationPage::FollowFormat() {
    m_pLineEnd->setEnabled(m_pFormat->currentIndex() == static_cast<int>(EEntryFormat::Text));
}

// Loading happens on the first step back only, so the list stays the same during a walk and the
// position in it keeps its meaning. Older also receives what is in the line at the moment. When
// there is no entry to go to, the line is left as it stands.
void CConversationPage::OnRecall(bool bOlder) {
    CWinApp* pApp = AfxGetApp();
    // Each recall starts from the entries as the store has them now: the Type Data dialog adds
    // to them too.
    if (bOlder && !m_recall.IsRecalling() && pApp != nullptr) {
        m_recent.Load(*pApp);
    }
    const std::optional<STypedEntry> entry =
        bOlder ? m_recall.Older(m_recent.Entries(), TypedEntry()) : m_recall.Newer();
    if (entry) {
        ShowEntry(*entry);
    }
}

// While the command lock is held Enter does nothing. An entry that cannot be read stops before
// Transmit, and a readable one first clears the note of an earlier failure.
void CConversationPage::OnSendRequested() {
    if (CCommandLock::IsHeld()) {
        return;
    }
    const STypedEntry entry = TypedEntry();
    const SEntryBytes read = ReadTypedEntry(entry.strText, entry.format, entry.lineEnd);
    if (read.bad) {
        Note(QString::fromStdString(UnreadableEntryText(*read.bad)));
        return;
    }
    Note({});
    Transmit(read.bytes);
    // Kept for Up and Down and the Type Data dialog, after the bytes went: the store's write
    // takes its time.
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && !read.bytes.empty() && CRecentEntries::Keeps(entry.strText)) {
        // Loaded again before adding, because the Type Data dialog may have stored entries since;
        // saving an older list would lose them. Nothing is written when Add reports false.
        m_recent.Load(*pApp);
        if (m_recent.Add(entry) && !m_recent.Save(*pApp)) {
            Note(QStringLiteral("Sent, but Recent could not be saved: %1")
                     .arg(pApp->DescribeWriteFailure()));
        }
    }
}

// No bytes and no memory for the buffer each get a box here. The count that the host returns is
// dropped, since the host itself warns when fewer bytes went. The buffer lives on this stack, so
// it is valid just for the length of the call.
void CConversationPage::Transmit(const std::vector<std::uint8_t>& bytes) {
    CByteBuffer buffer;
    if (bytes.empty()) {
        MessageBox(QStringLiteral("No data to transmit"), QStringLiteral("Data Error"),
                   MB_ICONWARNING);
    } else if (!buffer.Append(bytes.data(), static_cast<std::uint32_t>(bytes.size()))) {
        MessageBox(QStringLiteral("There is not enough memory to send the data."),
                   QStringLiteral("Not Enough Memory"), MB_ICONWARNING);
    } else if (CConnectionHost* pHost = FindConnectionHost(this)) {
        (void)pHost->Transmit(&buffer);
    }
}

void CConversationPage::Note(const QString& text) {
    qobject_cast<QLabel*>(GetDlgItem(IDC_CONV_NOTE))->setText(text);
}

// The dialog has a button for each possible command, and those beyond the list are hidden. With 3
// commands, buttons 0..2 show and the rest disappear. The tooltip names a key for the first nine,
// as the tenth has no shortcut.
void CConversationPage::ShowCommands() {
    for (std::size_t n = 0; n < kMaxSavedCommands; ++n) {
        auto* pButton =
            qobject_cast<QAbstractButton*>(GetDlgItem(IDC_CONV_COMMAND + static_cast<int>(n)));
        const bool bShown = n < m_commands.size();
        pButton->setVisible(bShown);
        if (bShown) {
            const SSavedCommand& command = m_commands[n];
            pButton->setText(QString::fromStdString(command.strName));
            pButton->setToolTip(n < 9 ? QStringLiteral("%1 (Ctrl+%2)")
                                            .arg(QString::fromStdString(command.strBytes))
                                            .arg(n + 1)
                                      : QString::fromStdString(command.strBytes));
        }
    }
}

void CConversationPage::SendCommand(std::size_t nIndex) {
    // The index can lie beyond the list: with 3 commands, Ctrl+5 asks for index 4.
    if (nIndex >= m_commands.size() || CCommandLock::IsHeld()) {
        return;
    }
    const SSavedCommand& command = m_commands[nIndex];
    const SEntryBytes read = CommandBytes(command);
    if (read.bad) {
        Note(QStringLiteral("\"%1\": %2")
                 .arg(QString::fromStdString(command.strName),
                      QString::fromStdString(UnreadableEntryText(*read.bad))));
        return;
    }
    Note({});
    Transmit(read.bytes);
}

// The dialog edits a copy, so leaving it without OK changes nothing. After OK the new commands are
// in use at once, also when storing them fails; the box then gives the reason.
void CConversationPage::OnEditCommands() {
    CCommandsDlg dlg(this);
    dlg.m_commands = m_commands;
    if (dlg.DoModal() != IDOK) {
        return;
    }
    m_commands = dlg.m_commands;
    ShowCommands();
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && !SaveSavedCommands(*pApp, m_commands)) {
        AfxMessageBoxEx(this, QStringLiteral("The commands could not be saved."),
                        QStringLiteral("Edit Commands"), MB_ICONWARNING,
                        pApp->DescribeWriteFailure());
    }
}

// The search starts in the current row, or in the first row held when there is none. If the last
// match was in that row, it goes on one byte after the start of the match: after a hit at offset 4
// it looks from 5, so overlapping matches are found too. Moving to another row makes it start at
// that row's first byte.
void CConversationPage::OnFind(bool bAgain) {
    if (CCommandLock::IsHeld()) {
        return;
    }
    if (!bAgain || m_strFind.isEmpty()) {
        CFindDlg dlg(this, IDD_FIND_ROWS);
        dlg.m_strText = m_strFind;
        if (dlg.DoModal() != IDOK || dlg.m_strText.isEmpty()) {
            return;
        }
        m_strFind = dlg.m_strText;
    }
    // What came while the dialog was open is searched too.
    FollowRows();
    const std::optional<std::uint64_t> nCurrent = CurrentRow();
    const std::uint64_t nFrom = nCurrent.value_or(m_rows.First());
    std::uint32_t nOffset = 0;
    if (m_lastFound && nCurrent == m_lastFound->nRow) {
        nOffset = m_lastFound->nOffset + 1;
    }
    const std::vector<std::uint8_t> pattern = CByteFind::Pattern(m_strFind.toStdString(), true);
    // A miss empties m_lastFound, so the next search begins at offset 0 of the current row again.
    m_lastFound = m_rows.Find(pattern, nFrom, nOffset);
    if (!m_lastFound) {
        Note(QStringLiteral("Not found."));
        return;
    }
    Note({});
    // TableRow fits here because FollowRows has just brought the table level with the store.
    const QModelIndex found = m_model.index(m_model.TableRow(m_lastFound->nRow), 0);
    m_pView->selectionModel()->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    m_pView->scrollTo(found);
    // Has to come after the selection: a change of row runs ShowDetail, which fills the pane and
    // resets its range to 0, 0. For a second match in the same row the pane already holds the
    // bytes and just the range moves.
    m_detail.ShowRange(m_lastFound->nOffset,
                       m_lastFound->nOffset + static_cast<std::uint32_t>(pattern.size()));
}
