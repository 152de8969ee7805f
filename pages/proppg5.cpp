#include "pages/proppg5.h"

#include "common/messages.h"
#include "common/settings.h"
#include "io/commandlock.h"
#include "io/hostinfo.h"
#include "pages/linklabel.h"
#include "pages/menubutton.h"
#include "pages/pagehost.h"
#include "resources/resource.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CPropPg5::CPropPg5() : CPropertyPage(IDD_CONNECT_SETTINGS) {}

CPropPg5::~CPropPg5() = default;

BOOL CPropPg5::OnSetActive() {
    m_btnConnect->SetMenuId(IDR_CONNECT_POPUP);
    ShowLocalHost();
    UpdateData(FALSE);
    m_editLocalName->setReadOnly(true);
    m_editLocalAddress->setReadOnly(true);
    EnableLogPaths();
    UpdateConnectButtons();
    SetConnectType(g_settings.ConnectionType);
    return CPropertyPage::OnSetActive();
}

// Leaving the page pulls it into the settings (the base's pull).
BOOL CPropPg5::OnKillActive() {
    return CPropertyPage::OnKillActive();
}

void CPropPg5::UpdateConnectButtons() {
    const CConnectionHost* pHost = FindConnectionHost(this);
    if (pHost == nullptr || !GetSafeHwnd()) {
        return;
    }
    const bool bHasObject = pHost->HasCommObject();
    QPushButton* pNowEnabled = bHasObject ? m_btnDisconnect : m_btnConnect;
    QPushButton* pNowDisabled = bHasObject ? m_btnConnect : m_btnDisconnect;
    // The button the user just pressed may go disabled: the focus moves to its partner, not
    // to wherever Qt would pass it on.
    // The window's focus widget, not hasFocus(): after a message box the window may not be
    // active again yet.
    const bool bHadFocus = pNowDisabled->window()->focusWidget() == pNowDisabled;
    pNowEnabled->setEnabled(true);
    if (bHadFocus) {
        pNowEnabled->setFocus(Qt::OtherFocusReason);
    }
    pNowDisabled->setEnabled(false);
}

void CPropPg5::SetConnectType(int nType) {
    g_settings.ConnectionType = nType;
    if (!GetSafeHwnd()) {
        return; // the controls show the type when the page is first shown
    }
    m_btnConnect->SetCheckedItem(static_cast<std::uint32_t>(nType));
    m_labelConnectType->setText(LoadStringResource(static_cast<UINT>(nType)));
    // A UDP link's remote is the machine and port too.
    const bool bRemote = nType == static_cast<int>(ID_CONNECT_TCP_ACTIVE) ||
                         nType == static_cast<int>(ID_CONNECT_UDP);
    m_editMachine->setEnabled(bRemote);
    m_editPort->setEnabled(bRemote);
    m_chkTls->setEnabled(nType == static_cast<int>(ID_CONNECT_TCP_ACTIVE));
}

void CPropPg5::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_CONNECT_TYPE, m_labelConnectType);
    DDX_Control(pDX, IDC_DISCONNECT, m_btnDisconnect);
    DDX_Control(pDX, IDC_CONNECT, m_btnConnect);
    DDX_Control(pDX, IDC_MACHINE, m_editMachine);
    DDX_Control(pDX, IDC_PORT, m_editPort);
    DDX_Control(pDX, IDC_LOG_TX_VIEW, m_chkTxView);
    DDX_Control(pDX, IDC_LOG_RX_VIEW, m_chkRxView);
    DDX_Control(pDX, IDC_LOCAL_NAME, m_editLocalName);
    DDX_Control(pDX, IDC_LOCAL_ADDRESS, m_editLocalAddress);
    DDX_Control(pDX, IDC_TX_LOG_PATH, m_editTxLogPath);
    DDX_Control(pDX, IDC_RX_LOG_PATH, m_editRxLogPath);
    DDX_Control(pDX, IDC_LOG_TX_FILE, m_chkTxFile);
    DDX_Control(pDX, IDC_LOG_RX_FILE, m_chkRxFile);
    DDX_Control(pDX, IDC_TLS, m_chkTls);

    DDX_Text(pDX, IDC_LOCAL_ADDRESS, m_strLocalAddress);
    DDX_Text(pDX, IDC_LOCAL_NAME, m_strLocalName);

    DDX_Text(pDX, IDC_MACHINE, g_settings.Machine);
    DDX_Text(pDX, IDC_PORT, g_settings.Port);
    DDX_Text(pDX, IDC_RX_LOG_PATH, g_settings.RxLogPath);
    DDX_Text(pDX, IDC_TX_LOG_PATH, g_settings.TxLogPath);

    DDX_Check(pDX, IDC_LOG_RX_FILE, g_settings.LogRxFile);
    DDX_Check(pDX, IDC_LOG_TX_FILE, g_settings.LogTxFile);
    DDX_Check(pDX, IDC_LOG_RX_VIEW, g_settings.LogRxView);
    DDX_Check(pDX, IDC_LOG_TX_VIEW, g_settings.LogTxView);
    DDX_Check(pDX, IDC_TLS, g_settings.Tls);
}

QWidget* CPropPg5::CreateControl(const DlgItem& item, QWidget* pParent) {
    if (item.nId == IDC_CONNECT) {
        return new CMenuButton(QString::fromUtf8(item.pszText), pParent);
    }
    if (item.nId == IDC_CONNECT_TYPE) {
        auto* pLink = new CLinkLabel(QString::fromUtf8(item.pszText), pParent);
        pLink->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        pLink->setAccessibleDescription(
            QStringLiteral("Click or press Enter to choose the connection type"));
        connect(pLink, &CLinkLabel::activated, this, &CPropPg5::OnConnectTypeLink);
        return pLink;
    }
    return CPropertyPage::CreateControl(item, pParent);
}

BOOL CPropPg5::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != BN_CLICKED) {
        return CPropertyPage::OnCommand(wParam, lParam);
    }
    switch (LOWORD(wParam)) {
    case IDC_LOG_RX_FILE:
    case IDC_LOG_TX_FILE:
        EnableLogPaths();
        return TRUE;
    case IDC_LOG_RX_VIEW:
        g_settings.LogRxView = m_chkRxView->isChecked() ? 1 : 0;
        return TRUE;
    case IDC_LOG_TX_VIEW:
        g_settings.LogTxView = m_chkTxView->isChecked() ? 1 : 0;
        return TRUE;
    case IDC_CONNECT:
        OnConnect();
        return TRUE;
    case IDC_DISCONNECT:
        OnDisconnect();
        return TRUE;
    default:
        return CPropertyPage::OnCommand(wParam, lParam);
    }
}

void CPropPg5::OnConnect() {
    UpdateData(TRUE);
    if (CConnectionHost* pHost = FindConnectionHost(this)) {
        pHost->OnSystemConnect();
    }
    UpdateConnectButtons();
}

// The type's name opens the Connect button's type menu, just below the name.
void CPropPg5::OnConnectTypeLink() {
    if (CCommandLock::IsHeld()) {
        return;
    }
    m_btnConnect->ShowPopup(
        m_labelConnectType->mapToGlobal(QPoint(0, m_labelConnectType->height())));
}

void CPropPg5::OnDisconnect() {
    if (CConnectionHost* pHost = FindConnectionHost(this)) {
        pHost->OnSystemDisconnect();
    }
    UpdateConnectButtons();
}

void CPropPg5::ShowLocalHost() {
    m_strLocalName = GetComputerName();
    m_strLocalAddress.clear();
    if (m_strLocalName.isEmpty()) {
        m_localLookup.Cancel();
        return;
    }
    m_localLookup.Start(m_strLocalName, [this](const std::vector<in_addr>& addresses) {
        ShowLocalAddress(addresses);
    });
}

void CPropPg5::ShowLocalAddress(const std::vector<in_addr>& addresses) {
    // The address a peer would call: the name's own first address may be loopback (as on a fresh
    // Debian system), which tells a caller on another machine nothing.
    const std::optional<in_addr> address = ChooseLocalAddress(addresses, InterfaceIPv4());
    m_strLocalAddress = address ? FormatIPv4(*address) : QString();
    // Only this box: a push would overwrite what the user is typing elsewhere on the page.
    if (m_editLocalAddress != nullptr) {
        m_editLocalAddress->setText(m_strLocalAddress);
    }
}

void CPropPg5::EnableLogPaths() {
    m_editRxLogPath->setEnabled(m_chkRxFile->isChecked());
    m_editTxLogPath->setEnabled(m_chkTxFile->isChecked());
}
