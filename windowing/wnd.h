#pragma once

#include "common/messages.h"
#include "io/msgtarget.h"
#include "io/wintypes.h"

#include <QDialog>

// A window that takes numbered messages (see CMsgTarget for how they travel). Dialogs, property
// sheets and pages derive from it; their message and command maps are the switch in their
// WindowProc / OnCommand overrides.
class CWnd : public QDialog, public CMsgTarget {
    Q_OBJECT
public:
    explicit CWnd(QWidget* pParent = nullptr);
    ~CWnd() override;

    [[nodiscard]] CWnd* GetParent() const;
    void SetWindowText(const QString& text) { setWindowTitle(text); }

protected:
    // The message map. The default hands WM_COMMAND to OnCommand and answers 0 to the rest.
    LRESULT WindowProc(UINT nMsg, WPARAM wParam, LPARAM lParam) override;
    // WM_COMMAND: the low word of wParam is the command or control id, the high word the
    // notification code. Returns TRUE when handled. The default hands the command to the parent
    // window, so unhandled commands travel up to the main window; a window without a parent
    // hands commands (notification code 0) to the application.
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
};

// The nearest window (CWnd) among pWidget's ancestors, pWidget excluded; nullptr for none.
[[nodiscard]] CWnd* GetParentWnd(const QWidget* pWidget);

// The application's main window, or none. Setting it also makes it the target that channels
// notify (AfxGetMsgTarget).
[[nodiscard]] CWnd* AfxGetMainWnd();
void AfxSetMainWnd(CWnd* pWnd);
