/*
 * Lets the user choose a serial port with its line settings, flow control and asserted lines, and
 * turns the choice into texts and back. The caller fills the members before DoModal and reads them
 * after IDOK. On opening, the system's ports are added, then defaults are selected, then the
 * members' values replace those defaults where they can be used. OnOK goes the other way and
 * writes the members only once the baud rate has been accepted.
 */
#include "mainwnd/serialdlg.h"

#include "io/linesettings.h"
#include "io/serialports.h"
#include "resources/resource.h"

#include <QCheckBox>
#include <QComboBox>

#include <array>
#include <utility>

namespace {
// Selects the first item that begins with text, as a list box's prefix search does.
void SelectFirstBeginningWith(QComboBox* pList, const QString& text) {
    if (pList == nullptr) {
        return;
    }
    // The first match in list order wins and case is ignored: "1" would select "1.5" if that stood
    // above "1". Without a match the selection stays as it was.
    const int nIndex = pList->findText(text, Qt::MatchStartsWith);
    if (nIndex >= 0) {
        pList->setCurrentIndex(nIndex);
    }
}

// Selects the item that reads text exactly; false when there is none.
bool SelectExactly(QComboBox* pList, const QString& text) {
    // MatchFixedString alone ignores case, so the case flag is needed for an exact match. A null
    // list counts as not found.
    const int nIndex = pList != nullptr
                           ? pList->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive)
                           : -1;
    if (nIndex >= 0) {
        pList->setCurrentIndex(nIndex);
    }
    return nIndex >= 0;
}

// Keeps a sorted list sorted, comparing as the list's own sort does (case ignored).
void InsertSorted(QComboBox* pList, const QString& text, const QString& strData) {
    // Stepping past equal texts puts a new item behind them. With "COM1" and "COM3" listed, "COM2"
    // goes in at index 1. The order is that of text, not numbers, so "COM10" comes before "COM2".
    // The caller must have checked the list for null.
    int nIndex = 0;
    while (nIndex < pList->count() &&
           QString::compare(pList->itemText(nIndex), text, Qt::CaseInsensitive) <= 0) {
        ++nIndex;
    }
    pList->insertItem(nIndex, text, strData);
}

[[nodiscard]] QString SelectedText(const QComboBox* pList) {
    return pList != nullptr ? pList->currentText() : QString();
}

// SelectExactly looks for these words in the parity list, so they must match its items letter for
// letter. Their first letters must stay distinct, since OnOK writes only the first one. A value
// not in the table gives an empty text.
[[nodiscard]] QString ParityText(EParity parity) {
    constexpr std::array<std::pair<EParity, const char*>, 5> kTexts{{{EParity::None, "No"},
                                                                     {EParity::Odd, "Odd"},
                                                                     {EParity::Even, "Even"},
                                                                     {EParity::Mark, "Mark"},
                                                                     {EParity::Space, "Space"}}};
    for (const auto& [value, pszText] : kTexts) {
        if (value == parity) {
            return QString::fromLatin1(pszText);
        }
    }
    return {};
}

[[nodiscard]] QString StopBitsText(EStopBits stopBits) {
    switch (stopBits) {
    case EStopBits::OneAndHalf:
        return QStringLiteral("1.5");
    case EStopBits::Two:
        return QStringLiteral("2");
    case EStopBits::One:
        break;
    }
    // One stop bit leaves the switch to come here, as would a value outside the enumeration.
    return QStringLiteral("1");
}

void SetChecked(QCheckBox* pBox, bool bChecked) {
    if (pBox != nullptr) {
        pBox->setChecked(bChecked);
    }
}
} // namespace

CSerialDlg::CSerialDlg(QWidget* pParent) : CDialog(IDD_SERIAL, pParent) {}

// Binds the controls only. The values of the members travel through SelectMembers and OnOK
// instead.
void CSerialDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_PARITY, m_pParity);
    DDX_Control(pDX, IDC_STOP_BITS, m_pStopBits);
    DDX_Control(pDX, IDC_DATA_BITS, m_pDataBits);
    DDX_Control(pDX, IDC_COM_PORT, m_pComPort);
    DDX_Control(pDX, IDC_BAUD_RATE, m_pBaudRate);
    DDX_Control(pDX, IDC_FLOW_CONTROL, m_pFlowControl);
    DDX_Control(pDX, IDC_ASSERT_DTR, m_pAssertDtr);
    DDX_Control(pDX, IDC_ASSERT_RTS, m_pAssertRts);
    DDX_Control(pDX, IDC_REOPEN, m_pReopen);
}

BOOL CSerialDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // The order matters: a stored port can be found by its path only after the system's ports are
    // listed, and the defaults would overwrite the members' values if they came later.
    AddSystemPorts();
    SelectDefaults();
    SelectMembers();
    if (m_pFlowControl != nullptr) {
        connect(m_pFlowControl, &QComboBox::currentIndexChanged, this, &CSerialDlg::EnableRts);
    }
    // The selections above were made before the signal was connected, so the RTS box is set by
    // hand once.
    EnableRts();
    return TRUE;
}

void CSerialDlg::AddSystemPorts() {
    if (m_pComPort == nullptr) {
        return;
    }
    // A label already listed is not added a second time, and the item there keeps its own data.
    // New items carry the port's path as data, which PortPath reads back.
    for (const SSerialPortChoice& port : AvailableSerialPorts()) {
        if (m_pComPort->findText(port.strLabel, Qt::MatchFixedString | Qt::MatchCaseSensitive) <
            0) {
            InsertSorted(m_pComPort, port.strLabel, port.strPath);
        }
    }
}

// These choices stand wherever a member is empty or unusable. Accepted unchanged, they make the
// line settings "4800,E,7,1", provided the lists hold those items.
void CSerialDlg::SelectDefaults() {
    SelectFirstBeginningWith(m_pComPort, QStringLiteral("COM1"));
    SelectFirstBeginningWith(m_pBaudRate, QStringLiteral("4800"));
    SelectFirstBeginningWith(m_pParity, QStringLiteral("Even"));
    SelectFirstBeginningWith(m_pDataBits, QStringLiteral("7"));
    SelectFirstBeginningWith(m_pStopBits, QStringLiteral("1"));
    SelectFirstBeginningWith(m_pFlowControl, QStringLiteral("None"));
    SetChecked(m_pAssertDtr, true);
    SetChecked(m_pAssertRts, true);
    SetChecked(m_pReopen, true);
}

void CSerialDlg::SelectMembers() {
    if (!m_strPortName.empty() && m_pComPort != nullptr) {
        const QString strPort = QString::fromStdString(m_strPortName);
        // The name is looked up as a path first, because PortPath stores the path of a listed port
        // and not its label. Next it is tried as a label. A port that is not listed now is put
        // into the edit field as text, so it is not lost.
        const int nIndex = m_pComPort->findData(strPort);
        if (nIndex >= 0) {
            m_pComPort->setCurrentIndex(nIndex);
        } else if (!SelectExactly(m_pComPort, strPort)) {
            m_pComPort->setEditText(strPort);
        }
    }
    SelectLineSettings();
    // A text that is not in the list leaves the default "None" selected.
    SelectExactly(m_pFlowControl, QString::fromStdString(m_strFlowControl));
    // The two ticks come from the flow control and the lines text together, not from the lines
    // text alone.
    const CLineControl control = LineControlFromText(m_strFlowControl, m_strLines);
    SetChecked(m_pAssertDtr, control.bAssertDtr);
    SetChecked(m_pAssertRts, control.bAssertRts);
    SetChecked(m_pReopen, m_bReopen != 0);
}

void CSerialDlg::SelectLineSettings() {
    // Unusable settings leave the defaults in place. The check also has to come before the next
    // line, which dereferences the parsed result without testing it.
    if (!IsUsableLineSettings(m_strLineSettings)) {
        return;
    }
    const CLineSettings settings = *ParseLineSettings(m_strLineSettings);
    const QString strRate = QString::number(settings.nBaudRate);
    // A rate that is not among the items is still kept, as text in the edit field. The three
    // selections below have no such fallback: a value not listed leaves the default.
    if (!SelectExactly(m_pBaudRate, strRate) && m_pBaudRate != nullptr) {
        m_pBaudRate->setEditText(strRate);
    }
    SelectExactly(m_pParity, ParityText(settings.parity));
    SelectExactly(m_pDataBits, QString::number(settings.nDataBits));
    SelectExactly(m_pStopBits, StopBitsText(settings.stopBits));
}

// Under RTS/CTS the driver owns RTS, so there is nothing to choose for it.
void CSerialDlg::EnableRts() {
    // Only the use of the box is blocked. It keeps its tick, which OnOK still reads, and the same
    // tick is there when another flow control is chosen.
    if (m_pAssertRts != nullptr) {
        m_pAssertRts->setEnabled(SelectedText(m_pFlowControl) !=
                                 QString::fromLatin1(FlowControlName(EFlowControl::RtsCts)));
    }
}

// A listed system port opens by its path; anything else is taken as typed.
QString CSerialDlg::PortPath() const {
    // The port is looked up by its text and not by the current index, because typing in the field
    // can change the text while the index stays on the earlier item.
    const QString strText = SelectedText(m_pComPort);
    const int nIndex =
        m_pComPort != nullptr
            ? m_pComPort->findText(strText, Qt::MatchFixedString | Qt::MatchCaseSensitive)
            : -1;
    const QString strPath = nIndex >= 0 ? m_pComPort->itemData(nIndex).toString() : QString();
    // An item without a path of its own, such as one that was in the list before the system's
    // ports were added, gives its label.
    return strPath.isEmpty() ? strText : strPath;
}

void CSerialDlg::OnOK() {
    const auto nRate = ParseBaudRate(SelectedText(m_pBaudRate).toStdString());
    // A refused rate keeps the dialog open, with no member changed yet.
    if (!nRate) {
        MessageBox(QStringLiteral("The baud rate must be a whole number from %1 to %2.")
                       .arg(kMinBaudRate)
                       .arg(kMaxBaudRate),
                   QStringLiteral("Baud Rate Error"), MB_ICONWARNING);
        return;
    }
    m_strPortName = PortPath().toStdString();
    // For example, rate 9600, parity "No", 8 data bits and 1 stop bit give "9600,N,8,1".
    // SelectLineSettings takes this form apart when the dialog opens again.
    m_strLineSettings = QStringLiteral("%1,%2,%3,%4")
                            .arg(QString::number(*nRate), SelectedText(m_pParity).left(1),
                                 SelectedText(m_pDataBits), SelectedText(m_pStopBits))
                            .toStdString();
    m_strFlowControl = SelectedText(m_pFlowControl).toStdString();
    // A missing check box counts as a line that is not asserted.
    m_strLines = AssertedLinesText(m_pAssertDtr != nullptr && m_pAssertDtr->isChecked(),
                                   m_pAssertRts != nullptr && m_pAssertRts->isChecked());
    m_bReopen = m_pReopen != nullptr && m_pReopen->isChecked() ? 1 : 0;
    // Comes last because the caller reads the members as soon as DoModal returns IDOK.
    EndDialog(IDOK);
}
