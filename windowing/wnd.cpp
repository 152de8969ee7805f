#include "windowing/wnd.h"

#include "windowing/winapp.h"

#include <atomic>

namespace {
std::atomic<CWnd*> g_pMainWnd{nullptr};
} // namespace

CWnd::CWnd(QWidget* pParent) : QDialog(pParent) {}

CWnd::~CWnd() {
    CWnd* pSelf = this;
    g_pMainWnd.compare_exchange_strong(pSelf, nullptr);
}

CWnd* CWnd::GetParent() const {
    return GetParentWnd(this);
}

LRESULT CWnd::WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) {
    return nMsg == WM_COMMAND ? OnCommand(wParam, lParam) : 0;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (CWnd* pParent = GetParent()) {
        return static_cast<BOOL>(pParent->SendMessage(WM_COMMAND, wParam, lParam));
    }
    // Only commands (menu items, clicks) reach the application, not a control's other
    // notifications that happen to share a command's id.
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr || HIWORD(wParam) != BN_CLICKED) {
        return FALSE;
    }
    return pApp->OnCommand(LOWORD(wParam));
}

CWnd* GetParentWnd(const QWidget* pWidget) {
    for (QWidget* pAncestor = pWidget != nullptr ? pWidget->parentWidget() : nullptr;
         pAncestor != nullptr; pAncestor = pAncestor->parentWidget()) {
        if (auto* pWnd = qobject_cast<CWnd*>(pAncestor)) {
            return pWnd;
        }
    }
    return nullptr;
}

CWnd* AfxGetMainWnd() {
    return g_pMainWnd.load();
}

void AfxSetMainWnd(CWnd* pWnd) {
    g_pMainWnd.store(pWnd);
    AfxSetMsgTarget(pWnd);
}
