// The main window's commands that choose the connection type and those of its menu bar.

#include "mainwnd/aboutdlg.h"
#include "mainwnd/passivedlg.h"
#include "mainwnd/persistedsettings.h"
#include "mainwnd/propsht.h"
#include "mainwnd/serialdlg.h"
#include "mainwnd/udpdlg.h"

#include "common/messages.h"
#include "common/settings.h"
#include "windowing/msgbox.h"
#include "windowing/winapp.h"

namespace {

// The store's file and the system's reason, for the box of an Update Registry that failed.
QString DescribeSaveFailure(const CWinApp& app) {
    const CProfile* pProfile = app.GetProfile();
    if (pProfile == nullptr) {
        return QStringLiteral("No settings store was chosen.");
    }
    return QStringLiteral("The file \"%1\" could not be written: %2.")
        .arg(pProfile->FileName(), pProfile->LastWriteFailure());
}

} // namespace

// The type changes as soon as it is chosen; its parameters change only when a dialog ends
// with OK.

void CPropSht::OnConnectTcpActive() {
    m_connectSettingsPage.SetConnectType(static_cast<int>(ID_CONNECT_TCP_ACTIVE));
}

void CPropSht::OnConnectTcpPassive() {
    m_connectSettingsPage.SetConnectType(static_cast<int>(ID_CONNECT_TCP_PASSIVE));
    CPassiveDlg dlg(this);
    dlg.m_bListenAgain = g_settings.ListenAgain;
    if (dlg.DoModal() == IDOK) {
        g_settings.ConnectParam = dlg.m_strPort;
        g_settings.PassivePort = dlg.m_strPort;
        g_settings.ListenAgain = dlg.m_bListenAgain;
    }
}

void CPropSht::OnConnectAsyncSerial() {
    m_connectSettingsPage.SetConnectType(static_cast<int>(ID_CONNECT_ASYNC_SERIAL));
    // The dialog opens on the serial settings confirmed last (or stored).
    CSerialDlg dlg(this);
    dlg.m_strPortName = g_settings.ComPort;
    dlg.m_strLineSettings = g_settings.LineSettings;
    dlg.m_strFlowControl = g_settings.FlowControl;
    dlg.m_strLines = g_settings.Lines;
    dlg.m_bReopen = g_settings.Reopen;
    if (dlg.DoModal() == IDOK) {
        g_settings.ConnectParam = dlg.m_strPortName;
        g_settings.LineSettings = dlg.m_strLineSettings;
        g_settings.ComPort = dlg.m_strPortName;
        g_settings.FlowControl = dlg.m_strFlowControl;
        g_settings.Lines = dlg.m_strLines;
        g_settings.Reopen = dlg.m_bReopen;
    }
}

void CPropSht::OnConnectUdp() {
    m_connectSettingsPage.SetConnectType(static_cast<int>(ID_CONNECT_UDP));
    // The dialog opens on the port confirmed last (or stored).
    CUdpDlg dlg(this);
    dlg.m_strPort = g_settings.UdpLocalPort;
    if (dlg.DoModal() == IDOK) {
        g_settings.UdpLocalPort = dlg.m_strPort;
    }
}

void CPropSht::OnMinimize() {
    showMinimized();
}

void CPropSht::OnUpdateRegistry() {
    // A page that was never shown has no controls to take values from.
    if (m_testDataPage.GetSafeHwnd()) {
        m_testDataPage.UpdateData(TRUE);
    }
    if (m_connectSettingsPage.GetSafeHwnd()) {
        m_connectSettingsPage.UpdateData(TRUE);
    }
    CWinApp* pApp = AfxGetApp();
    if (pApp != nullptr && !SavePersistedSettings(*pApp, g_settings)) {
        AfxMessageBoxEx(this, QStringLiteral("The settings could not be saved."),
                        QStringLiteral("Update Registry"), MB_ICONWARNING,
                        DescribeSaveFailure(*pApp));
    }
}

void CPropSht::OnAppAbout() {
    CAboutDlg dlg(this);
    dlg.DoModal();
}
