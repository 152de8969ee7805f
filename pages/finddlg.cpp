/*
 * Fills the field from m_strText, selects it, and reads the entry back through the same exchange.
 */
#include "pages/finddlg.h"

#include <QLineEdit>

CFindDlg::CFindDlg(QWidget* pParent, int nTemplateId) : CDialog(nTemplateId, pParent) {}

BOOL CFindDlg::OnInitDialog() {
    const BOOL bResult = CDialog::OnInitDialog();
    // selectAll reaches only text already in the field, so the base set-up runs first.
    if (auto* pText = qobject_cast<QLineEdit*>(GetDlgItem(IDC_FIND_TEXT))) {
        pText->selectAll();
    }
    return bResult;
}

void CFindDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_FIND_TEXT, m_strText);
}
