#include "windowing/winapp.h"

#include "windowing/wnd.h"

namespace {

// The framework's Exit command, shared with the menus' ids.
constexpr UINT kIdAppExit = 57665;

CWinApp* g_pApp = nullptr;

} // namespace

CWinApp::CWinApp() {
    if (g_pApp == nullptr) {
        g_pApp = this;
    }
}

CWinApp::~CWinApp() {
    if (g_pApp == this) {
        g_pApp = nullptr;
    }
}

QString CWinApp::DescribeWriteFailure() const {
    if (m_pProfile == nullptr) {
        return QStringLiteral("No settings store was chosen.");
    }
    return QStringLiteral("The file \"%1\" could not be written: %2.")
        .arg(m_pProfile->FileName(), m_pProfile->LastWriteFailure());
}

BOOL CWinApp::OnCommand(UINT nId) {
    if (nId != kIdAppExit) {
        return FALSE;
    }
    if (CWnd* pMainWnd = AfxGetMainWnd()) {
        pMainWnd->close();
    }
    return TRUE;
}

void CWinApp::SetRegistryKey(const QString& company) {
    m_pProfile = std::make_unique<CProfile>(company);
}

QString CWinApp::GetProfileString(const QString& section, const QString& entry,
                                  const QString& defaultValue) const {
    return m_pProfile ? m_pProfile->GetProfileString(section, entry, defaultValue) : defaultValue;
}

int CWinApp::GetProfileInt(const QString& section, const QString& entry, int defaultValue) const {
    return m_pProfile ? m_pProfile->GetProfileInt(section, entry, defaultValue) : defaultValue;
}

bool CWinApp::WriteProfileString(const QString& section, const QString& entry,
                                 const QString& value) {
    return m_pProfile && m_pProfile->WriteProfileString(section, entry, value);
}

bool CWinApp::WriteProfileInt(const QString& section, const QString& entry, int value) {
    return m_pProfile && m_pProfile->WriteProfileInt(section, entry, value);
}

bool CWinApp::WriteProfileValues(const QString& section, const QVariantMap& values) {
    return m_pProfile && m_pProfile->WriteProfileValues(section, values);
}

CWinApp* AfxGetApp() {
    return g_pApp;
}
