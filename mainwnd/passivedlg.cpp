/*
 * Ties the port text and the switch to their controls, and lets OK close the dialog only for a
 * usable port.
 */
#include "mainwnd/passivedlg.h"

#include "common/leadingdigits.h"
#include "resources/resource.h"
#include "windowing/msgbox.h"

CPassiveDlg::CPassiveDlg(QWidget* pParent) : CDialog(IDD_PASSIVE, pParent) {}

void CPassiveDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_PASSIVE_PORT, m_strPort);
    DDX_Check(pDX, IDC_LISTEN_AGAIN, m_bListenAgain);
}

void CPassiveDlg::OnOK() {
    // Copies the controls into the members first, so the check sees what was just typed.
    UpdateData(TRUE);
    if (LeadingDigitsToInt(m_strPort) > 0) {
        EndDialog(IDOK);
        return;
    }
    AfxMessageBoxEx(this, QStringLiteral("Port value must be a positive integer number."),
                    QStringLiteral("Port Value Error"), MB_ICONWARNING);
}
