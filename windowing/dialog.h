#pragma once

#include "resources/dlgtemplate.h"
#include "windowing/dataexchange.h"
#include "windowing/wnd.h"

#include <QHash>
#include <QPointer>

class QPushButton;

// A dialog built from a template. The controls exist from Create() (or DoModal) on; until then
// GetSafeHwnd() is false and GetDlgItem finds nothing. Buttons report BN_CLICKED through
// OnCommand; OK and Cancel (id 1 and 2, Enter on the default button, Escape, the close box) end a
// modal run through OnOK / OnCancel. Dialogs use the system's user-interface font; the template's
// size is the dialog's client size.
class CDialog : public CWnd {
    Q_OBJECT
public:
    explicit CDialog(int nTemplateId, QWidget* pParent = nullptr);
    ~CDialog() override;

    // Runs the dialog modally, centred over its owner; returns IDOK or IDCANCEL. A dialog ended
    // already in OnInitDialog returns at once without being shown.
    virtual INT_PTR DoModal();
    void EndDialog(int nResult);

    // Builds the controls from the template and runs OnInitDialog, both only the first time.
    bool Create();
    [[nodiscard]] bool GetSafeHwnd() const { return m_bCreated; }

    [[nodiscard]] QWidget* GetDlgItem(int nId) const { return m_controls.value(nId, nullptr); }
    // Push (false): members to controls. Pull (true): controls to members.
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // Converts dialog units of this dialog's font to pixels, each coordinate rounded on its own.
    [[nodiscard]] QRect MapDialogRect(const QRect& dlu) const;

    int MessageBox(const QString& text, const QString& caption, UINT nType = MB_OK);

protected:
    virtual BOOL OnInitDialog(); // the default pushes the members (UpdateData(FALSE))
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual void OnOK();     // pull, then EndDialog(IDOK)
    virtual void OnCancel(); // EndDialog(IDCANCEL)
    // Makes the widget for one template item. Override to put a class of one's own in place of
    // the standard control (the returned widget is parented to pParent and owned by Qt).
    virtual QWidget* CreateControl(const DlgItem& item, QWidget* pParent);

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void closeEvent(QCloseEvent* pEvent) override;
    [[nodiscard]] const DlgTemplate* Template() const { return m_pTemplate; }

private:
    void reject() override; // every Qt path to Cancel goes through OnCancel
    void ApplyTemplateSize();
    void BuildControls();
    void Register(const DlgItem& item, QWidget* pWidget);
    void ApplyStyle(const DlgItem& item, QWidget* pWidget);
    void PressDefaultButton();

    const DlgTemplate* m_pTemplate;
    QHash<int, QWidget*> m_controls;
    QPointer<QPushButton> m_pDefButton;
    bool m_bCreated = false;
    bool m_bEnded = false;
};

// The template id of a control made by a dialog's builder; -1 for other widgets.
[[nodiscard]] int GetDlgCtrlID(const QWidget* pControl);
