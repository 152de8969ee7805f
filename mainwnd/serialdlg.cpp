#include "mainwnd/serialdlg.h"

#include "platform/serialports.h"
#include "resources/resource.h"

#include <QComboBox>

namespace {
// Selects the first item that begins with text, as a list box's prefix search does.
void SelectFirstBeginningWith(QComboBox* pList, const QString& text) {
    if (pList == nullptr) {
        return;
    }
    const int nIndex = pList->findText(text, Qt::MatchStartsWith);
    if (nIndex >= 0) {
        pList->setCurrentIndex(nIndex);
    }
}

// Keeps a sorted list sorted, comparing as the list's own sort does (case ignored).
void InsertSorted(QComboBox* pList, const QString& text) {
    int nIndex = 0;
    while (nIndex < pList->count() &&
           QString::compare(pList->itemText(nIndex), text, Qt::CaseInsensitive) <= 0) {
        ++nIndex;
    }
    pList->insertItem(nIndex, text);
}

[[nodiscard]] QString SelectedText(const QComboBox* pList) {
    return pList != nullptr ? pList->currentText() : QString();
}
} // namespace

CSerialDlg::CSerialDlg(QWidget* pParent) : CDialog(IDD_SERIAL, pParent) {}

void CSerialDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_PARITY, m_pParity);
    DDX_Control(pDX, IDC_STOP_BITS, m_pStopBits);
    DDX_Control(pDX, IDC_DATA_BITS, m_pDataBits);
    DDX_Control(pDX, IDC_COM_PORT, m_pComPort);
    DDX_Control(pDX, IDC_BAUD_RATE, m_pBaudRate);
}

BOOL CSerialDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    AddSystemPorts();
    SelectFirstBeginningWith(m_pComPort, QStringLiteral("COM1"));
    SelectFirstBeginningWith(m_pBaudRate, QStringLiteral("4800"));
    SelectFirstBeginningWith(m_pParity, QStringLiteral("Even"));
    SelectFirstBeginningWith(m_pDataBits, QStringLiteral("7"));
    SelectFirstBeginningWith(m_pStopBits, QStringLiteral("1"));
    return TRUE;
}

void CSerialDlg::AddSystemPorts() {
    if (m_pComPort == nullptr) {
        return;
    }
    for (const QString& port : AvailableSerialPorts()) {
        if (m_pComPort->findText(port, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0) {
            InsertSorted(m_pComPort, port);
        }
    }
}

void CSerialDlg::OnOK() {
    m_strPortName = SelectedText(m_pComPort).toStdString();
    m_strLineSettings = QStringLiteral("%1,%2,%3,%4")
                            .arg(SelectedText(m_pBaudRate), SelectedText(m_pParity).left(1),
                                 SelectedText(m_pDataBits), SelectedText(m_pStopBits))
                            .toStdString();
    EndDialog(IDOK);
}
