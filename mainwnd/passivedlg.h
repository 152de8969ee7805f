#pragma once

#include "windowing/dialog.h"

#include <string>

// Asks for the TCP port to listen on (template 133). OK is refused with a warning, and the dialog
// stays open, unless the text starts with a number above 0; the text is kept exactly as typed.
class CPassiveDlg : public CDialog {
    Q_OBJECT
public:
    explicit CPassiveDlg(QWidget* pParent = nullptr);

    std::string m_strPort;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};
