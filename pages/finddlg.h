#pragma once

#include "resources/resource.h"
#include "windowing/dialog.h"

#include <QString>

// Asks what to find in a pane (template IDD_FIND), or in the rows of a conversation (template
// IDD_FIND_ROWS, which says what it finds there): one field, which starts with the text of the
// last find, selected, so that typing replaces it and Enter finds it again.
class CFindDlg : public CDialog {
    Q_OBJECT
public:
    explicit CFindDlg(QWidget* pParent = nullptr, int nTemplateId = IDD_FIND);

    QString m_strText;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
};
