#pragma once

#include "io/wintypes.h"

#include <QString>

#include <string>

class CDialog;
class QAbstractButton;
class QWidget;

// Moves values between a dialog's members and its controls, found by id. Push (members to
// controls) changes a control only where its value differs; pull (controls to members) reads
// them. A missing control leaves the member alone.

// Direction and owner of one data exchange.
class CDataExchange {
public:
    CDataExchange(CDialog* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    BOOL m_bSaveAndValidate;
    CDialog* m_pDlgWnd;
};

// Edit or static text with a string (UTF-8 or Qt).
void DDX_Text(CDataExchange* pDX, int nIDC, QString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, std::string& value);
// A check box with 1 (checked) or 0; pushing any value but 0 checks the box.
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);
// Sets a check box as the program, without a BN_CLICKED (which tells of the user's changes).
void CheckDlgButton(QAbstractButton* pButton, bool bChecked);

// The control with id nIDC of the exchange's dialog; nullptr when there is none.
[[nodiscard]] QWidget* ExchangedControl(const CDataExchange* pDX, int nIDC);

// Binds a member to the control with id nIDC (the member then points at it).
template <class T> void DDX_Control(CDataExchange* pDX, int nIDC, T*& pControl) {
    pControl = dynamic_cast<T*>(ExchangedControl(pDX, nIDC));
}
