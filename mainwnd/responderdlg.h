#pragma once

#include "windowing/dialog.h"

class CWindowResponder;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTreeWidget;

// The responder's dialog (template 150): the rules file, chosen (Browse...) or named and read
// (Load), its text, which Save writes to the file and reads as the rules; why the rules cannot be
// read, or why the last answer was not whole; Answer; and the hits of each rule, as they come.
// What it changes holds at once and stays when it closes: the responder goes on answering. The
// file and the switch are also kept as "Responder File" and "Responder On".
class CResponderDlg : public CDialog {
    Q_OBJECT
public:
    CResponderDlg(CWindowResponder& rResponder, QWidget* pParent = nullptr);

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    QWidget* CreateControl(const DlgItem& item, QWidget* pParent) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void OnBrowse();
    void OnLoad();
    void OnSave();
    void OnAnswer();
    // Shows the file's text (none when it cannot be read) after the responder read it.
    void ShowText();
    void ShowState();

    CWindowResponder& m_rResponder;
    QLineEdit* m_editFile = nullptr;
    QPlainTextEdit* m_editText = nullptr;
    QLabel* m_labelProblem = nullptr;
    QAbstractButton* m_checkAnswer = nullptr;
    QTreeWidget* m_listHits = nullptr;
};
