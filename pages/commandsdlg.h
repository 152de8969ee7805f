#pragma once

#include "pages/savedcommands.h"
#include "windowing/dialog.h"

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;

// Edits the Conversation page's saved commands (template IDD_COMMANDS): the list in the order of
// their buttons, and the name, format and bytes of the one selected. Add (up to
// kMaxSavedCommands), Delete, Move Up and Move Down work on the list. OK takes the commands only
// when each has a name and bytes that can be read; otherwise it selects the first that has not
// and says why.
class CCommandsDlg : public CDialog {
    Q_OBJECT
public:
    explicit CCommandsDlg(QWidget* pParent = nullptr);

    // The commands the dialog starts with, and after OK the edited ones.
    std::vector<SSavedCommand> m_commands;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    QWidget* CreateControl(const DlgItem& item, QWidget* pParent) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void FillList(int nCurrent);
    void ShowCurrent();
    void TakeFields();
    void ShowProblem();
    void Move(int nStep);
    [[nodiscard]] int Current() const;
    // Why the command cannot be kept as it is; empty when it can.
    [[nodiscard]] static QString ProblemOf(const SSavedCommand& command);

    QListWidget* m_pList = nullptr;
    QLineEdit* m_pName = nullptr;
    QComboBox* m_pFormat = nullptr;
    QPlainTextEdit* m_pBytes = nullptr;
    QLabel* m_pProblem = nullptr;
    bool m_bShowing = false;
};
