#pragma once

#include "windowing/dialog.h"

#include <string>

// Asks for the local port of a UDP link (template 135, in the passive dialog's pattern). It opens
// on m_strPort as the caller set it; OK is refused with a warning, and the dialog stays open,
// unless the text is empty or a whole number from 0 to 65535 (empty and 0: a port of the
// system's choice), which is kept exactly as typed.
class CUdpDlg : public CDialog {
    Q_OBJECT
public:
    explicit CUdpDlg(QWidget* pParent = nullptr);

    std::string m_strPort;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};
