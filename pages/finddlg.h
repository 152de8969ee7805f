#pragma once

#include "windowing/dialog.h"

#include <QString>

// Asks what to find in a pane (template IDD_FIND): one field, which starts with the text of the
// last find, selected, so that typing replaces it and Enter finds it again.
class CFindDlg : public CDialog {
    Q_OBJECT
public:
    explicit CFindDlg(QWidget* pParent = nullptr);

    QString m_strText;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};
