#include "mainwnd/typedatadlg.h"

#include "common/settings.h"
#include "resources/resource.h"
#include "windowing/msgbox.h"
#include "windowing/winapp.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStringEncoder>

namespace {

// The line under the entry: where it cannot be read, or that Recent will not keep it.
QString ProblemText(const SEntryBytes& read, std::string_view text) {
    if (read.bad) {
        return QString::fromStdString(UnreadableEntryText(*read.bad));
    }
    if (!CRecentEntries::Keeps(text)) {
        return QStringLiteral("Larger than 64 KiB: it is sent, but not kept in Recent.");
    }
    return {};
}

} // namespace

CTypeDataDlg::CTypeDataDlg(QWidget* pParent) : CDialog(IDD_TYPE_DATA, pParent) {}

BOOL CTypeDataDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    if (const CWinApp* pApp = AfxGetApp()) {
        // Without an application object the recent list stays empty and the dialog still works.
        m_recent.Load(*pApp);
    }
    FillRecentList();
    {
        const QSignalBlocker quietFormat(m_listFormat);
        const QSignalBlocker quietLineEnd(m_listLineEnd);
        m_listFormat->setCurrentIndex(g_settings.TypeFormat);
        m_listLineEnd->setCurrentIndex(g_settings.TypeLineEnd);
    }
    connect(m_editBytes, &QPlainTextEdit::textChanged, this, &CTypeDataDlg::OnEntryChanged);
    connect(m_listFormat, &QComboBox::currentIndexChanged, this, &CTypeDataDlg::OnEntryChanged);
    connect(m_listLineEnd, &QComboBox::currentIndexChanged, this, &CTypeDataDlg::OnEntryChanged);
    // Activated reports only a choice made by the user, even of the row already selected, so
    // FillRecentList does not set it off.
    connect(m_listRecent, &QComboBox::activated, this, &CTypeDataDlg::OnRecentChosen);
    // The stored choices were set before the connections were made, so the first reading is
    // started here.
    OnEntryChanged();
    m_editBytes->setFocus(Qt::OtherFocusReason);
    return TRUE;
}

void CTypeDataDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_TYPE_BYTES, m_editBytes);
    DDX_Control(pDX, IDC_TYPE_FORMAT, m_listFormat);
    DDX_Control(pDX, IDC_TYPE_LINE_END, m_listLineEnd);
    DDX_Control(pDX, IDC_TYPE_RECENT, m_listRecent);
    DDX_Control(pDX, IDC_TYPE_COUNT, m_labelCount);
    DDX_Control(pDX, IDC_TYPE_PROBLEM, m_labelProblem);
    DDX_Control(pDX, IDOK, m_btnOk);
}

// Only the byte editor is built here; the other controls are left to the base class.
QWidget* CTypeDataDlg::CreateControl(const DlgItem& item, QWidget* pParent) {
    if (item.nId != IDC_TYPE_BYTES) {
        return CDialog::CreateControl(item, pParent);
    }
    auto* pEdit = new QPlainTextEdit(pParent);
    // Tab moves on through the dialog; a tab character is typed as \t.
    pEdit->setTabChangesFocus(true);
    return pEdit;
}

void CTypeDataDlg::OnOK() {
    SEntryBytes read = ReadEntry();
    if (read.bad) {
        return;
    }
    m_bytes = std::move(read.bytes);
    g_settings.TypeFormat = m_listFormat->currentIndex();
    g_settings.TypeLineEnd = m_listLineEnd->currentIndex();
    // The store is written only when Recent changed (each write takes the window's time); a
    // text too large to keep is not even copied.
    const std::string_view text = EntryText();
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && !text.empty() && CRecentEntries::Keeps(text) &&
        m_recent.Add({std::string(text), Format(), LineEnd()}) && !m_recent.Save(*pApp)) {
        AfxMessageBoxEx(this, QStringLiteral("The entry is sent, but Recent could not be saved."),
                        QStringLiteral("Type Data"), MB_ICONWARNING, pApp->DescribeWriteFailure());
    }
    EndDialog(IDOK);
}

// The text stays valid until the next call.
std::string_view CTypeDataDlg::EntryText() {
    const QString text = m_editBytes->toPlainText();
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    // This is an upper bound, not the exact length. The buffer only grows, so its size says
    // nothing about the text; the length comes from where the encoder stopped.
    const auto nRoom = static_cast<std::size_t>(toUtf8.requiredSpace(text.size()));
    if (m_strUtf8.size() < nRoom) {
        m_strUtf8.resize(nRoom);
    }
    const char* pEnd = toUtf8.appendToBuffer(m_strUtf8.data(), text);
    return {m_strUtf8.data(), static_cast<std::size_t>(pEnd - m_strUtf8.data())};
}

EEntryFormat CTypeDataDlg::Format() const {
    // A list without a selection has index -1, which is raised to 0, here Hex. The cast needs the
    // list's items in the order of the enum.
    return static_cast<EEntryFormat>(std::max(m_listFormat->currentIndex(), 0));
}

ELineEnd CTypeDataDlg::LineEnd() const {
    return static_cast<ELineEnd>(std::max(m_listLineEnd->currentIndex(), 0));
}

SEntryBytes CTypeDataDlg::ReadEntry() {
    return ReadTypedEntry(EntryText(), Format(), LineEnd());
}

void CTypeDataDlg::OnEntryChanged() {
    const std::string_view text = EntryText();
    const SEntryBytes read = ReadTypedEntry(text, Format(), LineEnd());
    m_listLineEnd->setEnabled(Format() == EEntryFormat::Text);
    m_labelCount->setText(QStringLiteral("%1 bytes").arg(read.bytes.size()));
    m_labelProblem->setText(ProblemText(read, text));
    m_btnOk->setEnabled(!read.bad);
}

void CTypeDataDlg::OnRecentChosen(int nIndex) {
    if (nIndex < 0 || static_cast<std::size_t>(nIndex) >= m_recent.Entries().size()) {
        return;
    }
    const STypedEntry& entry = m_recent.Entries()[static_cast<std::size_t>(nIndex)];
    {
        // With these signals let through, the old text would be read under the new format before
        // the new text is in place.
        const QSignalBlocker quietFormat(m_listFormat);
        const QSignalBlocker quietLineEnd(m_listLineEnd);
        m_listFormat->setCurrentIndex(static_cast<int>(entry.format));
        m_listLineEnd->setCurrentIndex(static_cast<int>(entry.lineEnd));
    }
    // Setting the text tells OnEntryChanged, which reads all three.
    m_editBytes->setPlainText(QString::fromStdString(entry.strText));
}

void CTypeDataDlg::FillRecentList() {
    // The rows must follow the order of Entries(), which OnRecentChosen indexes by row.
    m_listRecent->clear();
    for (const STypedEntry& entry : m_recent.Entries()) {
        // One line per entry in the list; the entry itself keeps its line breaks.
        m_listRecent->addItem(
            QString::fromStdString(entry.strText).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    }
    // A combo box selects the first item added to it; clearing that keeps the newest entry from
    // looking chosen.
    m_listRecent->setCurrentIndex(-1);
}
