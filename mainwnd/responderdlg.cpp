/*
 * Edits the rules file of a responder that belongs to the caller and shows how that responder is
 * doing. Load and Save both end in the responder reading the file again, so its rules come from
 * the file and not straight from the text box. The chosen path and the Answer switch are written
 * to g_settings as well as to the responder, and the two must stay in step. The problem line and
 * the hit list are filled once at opening and again at each Changed signal.
 */
#include "mainwnd/responderdlg.h"

#include "common/bytebuffer.h"
#include "common/settings.h"
#include "mainwnd/windowresponder.h"
#include "pages/filewriter.h"
#include "resources/resource.h"
#include "respond/filebytes.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

// Only a reference is kept, so the responder must outlive the dialog.
CResponderDlg::CResponderDlg(CWindowResponder& rResponder, QWidget* pParent)
    : CDialog(IDD_RESPONDER, pParent), m_rResponder(rResponder) {}

// The base call has to come first: the control pointers start as null and are used without a check
// right after it.
BOOL CResponderDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    m_editFile->setText(m_rResponder.File());
    CheckDlgButton(m_checkAnswer, m_rResponder.IsOn());
    ShowText();
    ShowState();
    // The direct ShowState call above fills the dialog at opening, since no signal need come by
    // then. Qt drops the connection when the dialog is destroyed.
    connect(&m_rResponder, &CWindowResponder::Changed, this, &CResponderDlg::ShowState);
    return TRUE;
}

void CResponderDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_RESPONDER_FILE, m_editFile);
    DDX_Control(pDX, IDC_RESPONDER_TEXT, m_editText);
    DDX_Control(pDX, IDC_RESPONDER_PROBLEM, m_labelProblem);
    DDX_Control(pDX, IDC_RESPONDER_ANSWER, m_checkAnswer);
    DDX_Control(pDX, IDC_RESPONDER_HITS, m_listHits);
}

// Makes the two controls whose Qt classes DoDataExchange expects, a plain text editor and a tree;
// the base class makes the others.
QWidget* CResponderDlg::CreateControl(const DlgItem& item, QWidget* pParent) {
    if (item.nId == IDC_RESPONDER_TEXT) {
        auto* pEdit = new QPlainTextEdit(pParent);
        // Tab moves on to the next control instead of being typed, so the keyboard can leave the
        // box.
        pEdit->setTabChangesFocus(true);
        // Without wrapping, a line of the file stays one line on screen, which suits the line
        // numbers in the hit list.
        pEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
        return pEdit;
    }
    if (item.nId == IDC_RESPONDER_HITS) {
        auto* pList = new QTreeWidget(pParent);
        pList->setRootIsDecorated(false);
        pList->setHeaderLabels(
            {QStringLiteral("Line"), QStringLiteral("Request"), QStringLiteral("Hits")});
        // By default the last column takes the spare width. That is turned off so that the Request
        // column, section 1, gets it.
        pList->header()->setStretchLastSection(false);
        pList->header()->setSectionResizeMode(1, QHeaderView::Stretch);
        return pList;
    }
    return CDialog::CreateControl(item, pParent);
}

BOOL CResponderDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
    case IDC_RESPONDER_BROWSE:
        OnBrowse();
        return TRUE;
    case IDC_RESPONDER_LOAD:
        OnLoad();
        return TRUE;
    case IDC_RESPONDER_SAVE:
        OnSave();
        return TRUE;
    case IDC_RESPONDER_ANSWER:
        OnAnswer();
        return TRUE;
    default:
        return CDialog::OnCommand(wParam, lParam);
    }
}

// The file dialog starts in the folder of the current path: "/home/a/rules.txt" opens "/home/a". A
// chosen file is loaded at once; cancelling changes nothing.
void CResponderDlg::OnBrowse() {
    const QString strPath = QFileDialog::getOpenFileName(this, QStringLiteral("Open Rules File"),
                                                         QFileInfo(m_editFile->text()).path(),
                                                         QStringLiteral("All Files (*)"));
    if (!strPath.isEmpty()) {
        m_editFile->setText(strPath);
        OnLoad();
    }
}

void CResponderDlg::OnLoad() {
    // The path is kept before the file is read, so it stays in the settings even if the reading
    // fails.
    g_settings.ResponderFile = m_editFile->text().toStdString();
    m_rResponder.Load(m_editFile->text());
    // Replaces what the text box holds, including edits that were not saved.
    ShowText();
}

void CResponderDlg::OnSave() {
    QString strPath = m_editFile->text();
    if (strPath.isEmpty()) {
        // Without a path there is no file to write to, so a name is asked for; cancelling that
        // ends the save.
        strPath = QFileDialog::getSaveFileName(this, QStringLiteral("Save Rules File As"),
                                               QString(), QStringLiteral("All Files (*)"));
        if (strPath.isEmpty()) {
            return;
        }
        m_editFile->setText(strPath);
    }
    // Written as UTF-8 because ShowText decodes the file as UTF-8.
    const QByteArray text = m_editText->toPlainText().toUtf8();
    CByteBuffer bytes;
    std::optional<QString> failure;
    if (!bytes.Append(text.constData(), static_cast<std::uint32_t>(text.size()))) {
        failure = QStringLiteral("There is not enough memory.");
    } else {
        failure = WriteFileBytes(strPath, &bytes);
    }
    if (failure) {
        // After a failure the setting and the loaded rules stay as they were. The message stands
        // until the next ShowState overwrites the label.
        m_labelProblem->setText(
            QStringLiteral("The rules could not be saved to \"%1\". %2").arg(strPath, *failure));
        return;
    }
    g_settings.ResponderFile = strPath.toStdString();
    // The responder takes the new rules from the file just written. ShowText is not needed, as the
    // box already holds that text.
    m_rResponder.Load(strPath);
}

void CResponderDlg::OnAnswer() {
    const bool bOn = m_checkAnswer->isChecked();
    g_settings.ResponderOn = bOn ? 1 : 0;
    m_rResponder.SetOn(bOn);
}

// Reads the file itself instead of asking the responder for its rules, so a text whose rules have
// a problem can still be seen and corrected.
void CResponderDlg::ShowText() {
    const QString strPath = m_rResponder.File();
    // An empty path gives an empty text without trying to read a file.
    const std::variant<QByteArray, QString> text =
        strPath.isEmpty() ? std::variant<QByteArray, QString>(QByteArray())
                          : ReadFileBytes(strPath, std::nullopt);
    const auto* pText = std::get_if<QByteArray>(&text);
    m_editText->setPlainText(pText != nullptr ? QString::fromUtf8(*pText) : QString());
}

void CResponderDlg::ShowState() {
    // A problem with the rules goes before the last problem in answering; with neither, the label
    // is cleared.
    m_labelProblem->setText(m_rResponder.Problem().isEmpty() ? m_rResponder.LastProblem()
                                                             : m_rResponder.Problem());
    const CResponder& engine = m_rResponder.Engine();
    // The list is built anew each time. Hits()[n] counts for Rules()[n], so the two must keep the
    // same order and length.
    m_listHits->clear();
    for (std::size_t n = 0; n < engine.Rules().size(); ++n) {
        const SRule& rule = engine.Rules()[n];
        // The new item adds itself to the list, which owns it and deletes it at the next clear.
        new QTreeWidgetItem(m_listHits, {QString::number(rule.nLine), rule.request.Text(),
                                         QString::number(engine.Hits()[n])});
    }
    // The closing row counts bytes, not requests, and has no line number; without rules it is left
    // out.
    if (!engine.Rules().empty()) {
        new QTreeWidgetItem(m_listHits, {QString(), QStringLiteral("no rule matched (bytes)"),
                                         QString::number(m_rResponder.Unmatched())});
    }
}
