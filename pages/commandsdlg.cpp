#include "pages/commandsdlg.h"

#include "common/messages.h"
#include "resources/resource.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

CCommandsDlg::CCommandsDlg(QWidget* pParent) : CDialog(IDD_COMMANDS, pParent) {}

BOOL CCommandsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    FillList(m_commands.empty() ? -1 : 0);
    connect(m_pList, &QListWidget::currentRowChanged, this, &CCommandsDlg::ShowCurrent);
    connect(m_pName, &QLineEdit::textChanged, this, &CCommandsDlg::TakeFields);
    connect(m_pFormat, &QComboBox::currentIndexChanged, this, &CCommandsDlg::TakeFields);
    connect(m_pBytes, &QPlainTextEdit::textChanged, this, &CCommandsDlg::TakeFields);
    ShowCurrent();
    m_pList->setFocus(Qt::OtherFocusReason);
    return TRUE;
}

void CCommandsDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_COMMANDS_LIST, m_pList);
    DDX_Control(pDX, IDC_COMMANDS_NAME, m_pName);
    DDX_Control(pDX, IDC_COMMANDS_FORMAT, m_pFormat);
    DDX_Control(pDX, IDC_COMMANDS_BYTES, m_pBytes);
    DDX_Control(pDX, IDC_COMMANDS_PROBLEM, m_pProblem);
}

QWidget* CCommandsDlg::CreateControl(const DlgItem& item, QWidget* pParent) {
    if (item.nId == IDC_COMMANDS_LIST) {
        return new QListWidget(pParent);
    }
    if (item.nId == IDC_COMMANDS_BYTES) {
        auto* pEdit = new QPlainTextEdit(pParent);
        pEdit->setTabChangesFocus(true);
        return pEdit;
    }
    return CDialog::CreateControl(item, pParent);
}

BOOL CCommandsDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (HIWORD(wParam) != BN_CLICKED) {
        return CDialog::OnCommand(wParam, lParam);
    }
    const int nCurrent = Current();
    switch (LOWORD(wParam)) {
    case IDC_COMMANDS_ADD:
        if (m_commands.size() < kMaxSavedCommands) {
            m_commands.push_back(
                {"Command " + std::to_string(m_commands.size() + 1), EEntryFormat::Hex, {}});
            FillList(static_cast<int>(m_commands.size()) - 1);
            m_pName->setFocus(Qt::OtherFocusReason);
            m_pName->selectAll();
        }
        return TRUE;
    case IDC_COMMANDS_DELETE:
        if (nCurrent >= 0) {
            m_commands.erase(m_commands.begin() + nCurrent);
            FillList(std::min(nCurrent, static_cast<int>(m_commands.size()) - 1));
        }
        return TRUE;
    case IDC_COMMANDS_UP:
        Move(-1);
        return TRUE;
    case IDC_COMMANDS_DOWN:
        Move(1);
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

void CCommandsDlg::Move(int nStep) {
    const int nCurrent = Current();
    const int nOther = nCurrent + nStep;
    if (nCurrent < 0 || nOther < 0 || nOther >= static_cast<int>(m_commands.size())) {
        return;
    }
    std::swap(m_commands[static_cast<std::size_t>(nCurrent)],
              m_commands[static_cast<std::size_t>(nOther)]);
    FillList(nOther);
}

void CCommandsDlg::OnOK() {
    const auto bad =
        std::find_if(m_commands.begin(), m_commands.end(),
                     [](const SSavedCommand& command) { return !ProblemOf(command).isEmpty(); });
    if (bad != m_commands.end()) {
        m_pList->setCurrentRow(static_cast<int>(bad - m_commands.begin()));
        return;
    }
    EndDialog(IDOK);
}

int CCommandsDlg::Current() const {
    const int nRow = m_pList->currentRow();
    return nRow >= 0 && nRow < static_cast<int>(m_commands.size()) ? nRow : -1;
}

void CCommandsDlg::FillList(int nCurrent) {
    {
        const QSignalBlocker quiet(m_pList);
        m_pList->clear();
        for (const SSavedCommand& command : m_commands) {
            m_pList->addItem(QString::fromStdString(command.strName));
        }
        m_pList->setCurrentRow(nCurrent);
    }
    ShowCurrent();
}

void CCommandsDlg::ShowCurrent() {
    const int nCurrent = Current();
    {
        const QScopedValueRollback showing(m_bShowing, true);
        const SSavedCommand shown =
            nCurrent >= 0 ? m_commands[static_cast<std::size_t>(nCurrent)] : SSavedCommand{};
        m_pName->setText(QString::fromStdString(shown.strName));
        m_pFormat->setCurrentIndex(static_cast<int>(shown.format));
        m_pBytes->setPlainText(QString::fromStdString(shown.strBytes));
    }
    for (QWidget* pField : {static_cast<QWidget*>(m_pName), static_cast<QWidget*>(m_pFormat),
                            static_cast<QWidget*>(m_pBytes), GetDlgItem(IDC_COMMANDS_DELETE),
                            GetDlgItem(IDC_COMMANDS_UP), GetDlgItem(IDC_COMMANDS_DOWN)}) {
        pField->setEnabled(nCurrent >= 0);
    }
    GetDlgItem(IDC_COMMANDS_ADD)->setEnabled(m_commands.size() < kMaxSavedCommands);
    ShowProblem();
}

void CCommandsDlg::TakeFields() {
    const int nCurrent = Current();
    if (m_bShowing || nCurrent < 0) {
        return;
    }
    SSavedCommand& command = m_commands[static_cast<std::size_t>(nCurrent)];
    command.strName = m_pName->text().toStdString();
    command.format = static_cast<EEntryFormat>(std::max(m_pFormat->currentIndex(), 0));
    command.strBytes = m_pBytes->toPlainText().toStdString();
    m_pList->item(nCurrent)->setText(m_pName->text());
    ShowProblem();
}

void CCommandsDlg::ShowProblem() {
    const int nCurrent = Current();
    m_pProblem->setText(nCurrent >= 0 ? ProblemOf(m_commands[static_cast<std::size_t>(nCurrent)])
                                      : QString());
}

QString CCommandsDlg::ProblemOf(const SSavedCommand& command) {
    if (command.strName.empty()) {
        return QStringLiteral("Give the command a name.");
    }
    const SEntryBytes read = CommandBytes(command);
    if (read.bad) {
        return QString::fromStdString(UnreadableEntryText(*read.bad));
    }
    return read.bytes.empty() ? QStringLiteral("Give the command its bytes.") : QString();
}
