// The main window's commands that choose the connection type and those of its menu bar.

#include "mainwnd/aboutdlg.h"
#include "mainwnd/passivedlg.h"
#include "mainwnd/persistedsettings.h"
#include "mainwnd/propsht.h"
#include "mainwnd/serialdlg.h"

#include "common/messages.h"
#include "common/settings.h"
#include "platform/winapp.h"

// The type changes as soon as it is chosen; its parameters change only when a dialog ends
// with OK.

void CPropSht::OnConnectTcpActive() {
    m_connectSettingsPage.SetConnectType(static_cast<int>(ID_CONNECT_TCP_ACTIVE));
}

void CPropSht::OnConnectTcpPassive() {
    m_connectSettingsPage.SetConnectType(static_cast<int>(ID_CONNECT_TCP_PASSIVE));
    CPassiveDlg dlg(this);
    if (dlg.DoModal() == IDOK) {
        g_settings.ConnectParam = dlg.m_strPort;
    }
}

void CPropSht::OnConnectAsyncSerial() {
    m_connectSettingsPage.SetConnectType(static_cast<int>(ID_CONNECT_ASYNC_SERIAL));
    CSerialDlg dlg(this);
    if (dlg.DoModal() == IDOK) {
        g_settings.ConnectParam = dlg.m_strPortName;
        g_settings.LineSettings = dlg.m_strLineSettings;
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
    if (CWinApp* pApp = AfxGetApp()) {
        SavePersistedSettings(*pApp, g_settings);
    }
}

void CPropSht::OnAppAbout() {
    CAboutDlg dlg(this);
    dlg.DoModal();
}
