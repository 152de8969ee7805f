#include "mainwnd/udpdlg.h"

#include "mainwnd/persistedsettings.h"
#include "resources/resource.h"
#include "windowing/msgbox.h"

CUdpDlg::CUdpDlg(QWidget* pParent) : CDialog(IDD_UDP, pParent) {}

void CUdpDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Text(pDX, IDC_UDP_PORT, m_strPort);
}

void CUdpDlg::OnOK() {
    UpdateData(TRUE);
    if (IsUdpLocalPort(m_strPort)) {
        EndDialog(IDOK);
        return;
    }
    AfxMessageBoxEx(this,
                    QStringLiteral("Port value must be a number from 0 to 65535, or empty for any "
                                   "port."),
                    QStringLiteral("Port Value Error"), MB_ICONWARNING);
}
