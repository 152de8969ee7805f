#pragma once

#include "windowing/dialog.h"

#include <string>

// Asks for the TCP port to listen on (template 133), and whether to listen again when the caller
// leaves. OK is refused with a warning, and the dialog stays open, unless the text starts with a
// number above 0; the text is kept exactly as typed. The switch opens as the caller set it.
class CPassiveDlg : public CDialog {
    Q_OBJECT
public:
    explicit CPassiveDlg(QWidget* pParent = nullptr);

    std::string m_strPort;
    int m_bListenAgain = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
};
