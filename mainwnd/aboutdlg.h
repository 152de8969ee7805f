#pragma once

#include "windowing/dialog.h"

// The About box (template 100): the program's icon, name and version, and the maker's notice.
class CAboutDlg : public CDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* pParent = nullptr);
};
