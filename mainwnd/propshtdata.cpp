// The main window's Data menu: typing the bytes to send, saving what a pane of the Test Data page
// holds or the Conversation page's rows, the Record Timing switch, the responder.

#include "mainwnd/propsht.h"

#include "mainwnd/responderdlg.h"
#include "mainwnd/typedatadlg.h"

#include "common/bytebuffer.h"
#include "common/messages.h"
#include "common/settings.h"
#include "pages/filewriter.h"
#include "pages/takenreason.h"
#include "windowing/menu.h"
#include "windowing/msgbox.h"
#include "windowing/waitcursor.h"

#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>

// The typed bytes are copied into a buffer first, so that running out of memory ends the command
// before the page is switched or its transmit data replaced.
void CPropSht::OnTypeData() {
    CTypeDataDlg dlg(this);
    if (dlg.DoModal() != IDOK) {
        return;
    }
    CByteBuffer bytes;
    if (!bytes.Append(dlg.Bytes().data(), static_cast<std::uint32_t>(dlg.Bytes().size()))) {
        ShowBox("There is not enough memory to show the data.", "Not Enough Memory",
                MB_ICONWARNING);
        return;
    }
    // The typed bytes are shown where they will be sent from.
    if (SetActivePage(GetPageIndex(&m_testDataPage)) != FALSE && m_testDataPage.GetSafeHwnd()) {
        // Reached only when the page could be made active and has its window, because the pane
        // that takes the bytes belongs to that window.
        m_testDataPage.ReplaceTxData(bytes);
    }
}

void CPropSht::OnSaveData(bool bReceived) {
    const CDataPane& pane = bReceived ? m_testDataPage.m_rxPane : m_testDataPage.m_txPane;
    // A pane without a buffer and one with an empty buffer count alike as nothing to save. The
    // test also has to stand before the dereference of pane.Data() below.
    if (pane.Data() == nullptr || pane.Data()->IsEmpty()) {
        ShowBox("There is no data to save.", "Save Data", MB_ICONWARNING);
        return;
    }
    // Empty when the user cancelled or the write failed. SaveToChosenFile has already reported a
    // failure, so nothing more is said here.
    const std::optional<QString> strPath =
        SaveToChosenFile(bReceived ? QStringLiteral("Save Received Data As")
                                   : QStringLiteral("Save Data to Send As"),
                         QStringLiteral("data"), "Save Data", *pane.Data());
    if (const QString strShortfall = m_testDataPage.RxShortfall();
        strPath && bReceived && !strShortfall.isEmpty()) {
        // The file holds what the pane keeps, which is less than came.
        AfxMessageBoxEx(this,
                        QStringLiteral("Saved %1 bytes to \"%2\".")
                            .arg(QString::number(pane.Data()->GetLength()), *strPath),
                        QStringLiteral("Save Data"), MB_ICONINFORMATION, strShortfall);
    }
}

void CPropSht::OnSaveConversation(bool bAsCheck) {
    const char* pszCaption = bAsCheck ? "Save Conversation as Check" : "Save Conversation";
    // The rows are counted before any text is built, so an empty page never leads to a file
    // dialog.
    if (m_conversationPage.Rows().Count() == 0) {
        ShowBox("There is no conversation to save.", pszCaption, MB_ICONWARNING);
        return;
    }
    // The text is complete before the file dialog opens. Rows that arrive while the user picks a
    // name are therefore not in the file.
    CByteBuffer text;
    // Both ways of writing are brought to one result. AppendText only tells success from failure,
    // so NoLinkLine can come from AppendCheck alone.
    const ECheckFile made = bAsCheck ? m_conversationPage.AppendCheck(text)
                            : m_conversationPage.AppendText(text) ? ECheckFile::Written
                                                                  : ECheckFile::NoMemory;
    if (made == ECheckFile::NoLinkLine) {
        ShowBox("The rows of this link do not say how to reach its far end: no check can make it "
                "again.",
                pszCaption, MB_ICONWARNING);
    } else if (made == ECheckFile::NoMemory) {
        ShowBox("There is not enough memory to save the conversation.", pszCaption, MB_ICONWARNING);
    } else {
        (void)SaveToChosenFile(
            QString::fromUtf8(bAsCheck ? "Save Conversation as Check" : "Save Conversation As"),
            bAsCheck ? QStringLiteral("check") : QStringLiteral("conversation"), pszCaption, text);
    }
}

// Returns the path only when the file was written. Cancelling and failing both give nullopt, but
// only a failure shows a box, so callers need no message of their own. strWhat is put into that
// box's sentence: "check" gives "The check could not be saved to ...".
std::optional<QString> CPropSht::SaveToChosenFile(const QString& strTitle, const QString& strWhat,
                                                  const char* pszCaption,
                                                  const CByteBuffer& bytes) {
    const QString strPath =
        QFileDialog::getSaveFileName(this, strTitle, QString(), QStringLiteral("All Files (*)"));
    if (strPath.isEmpty()) {
        return std::nullopt;
    }
    // A file that a log, a timing file or the settings store writes stays theirs.
    const EFileRole writer = m_testDataPage.WriterOf(QFile::encodeName(strPath).toStdString());
    // Stays empty as long as nothing went wrong; a value is the reason that the box shows.
    std::optional<QString> failure;
    if (writer != EFileRole::None) {
        failure = TakenReason(strPath, writer);
    } else {
        // The cursor object lives only in this block, so it is gone before a failure box opens.
        const CWaitCursor wait;
        failure = WriteFileBytes(strPath, &bytes);
    }
    if (failure) {
        // All three texts go in with one arg call, so a "%1" or "%3" within the file name is not
        // taken for a placeholder.
        ShowBox(QStringLiteral("The %1 could not be saved to \"%2\".\n\n%3")
                    .arg(strWhat, strPath, *failure),
                pszCaption, MB_ICONWARNING);
        return std::nullopt;
    }
    return strPath;
}

// Any non-zero setting becomes 0, and 0 becomes 1. The page follows the new value first, then the
// menu's mark is set from the setting as it stands after that.
void CPropSht::OnRecordTiming() {
    g_settings.Timing = g_settings.Timing != 0 ? 0 : 1;
    m_testDataPage.FollowLogSwitches();
    ShowRecordTiming();
}

// Passes every popup of the bar to CheckMenuItem, so the code does not depend on which menu holds
// the item. Without a menu bar there is nothing to mark.
void CPropSht::ShowRecordTiming() {
    if (m_pMenuBar == nullptr) {
        return;
    }
    for (QAction* pPopup : m_pMenuBar->actions()) {
        if (QMenu* pMenu = pPopup->menu()) {
            CMenu::CheckMenuItem(pMenu, ID_RECORD_TIMING, g_settings.Timing != 0);
        }
    }
}

// The dialog works on m_responder itself. Its result is ignored because there is nothing to apply
// on OK or to take back on Cancel.
void CPropSht::OnResponder() {
    CResponderDlg dlg(m_responder, this);
    dlg.DoModal();
}

// The rules are loaded before the switch is set, so the responder is not turned on ahead of its
// rules. A problem with them raises a box only when the responder is on; otherwise its dialog
// shows it when opened.
void CPropSht::StartResponder() {
    m_responder.Load(QString::fromStdString(g_settings.ResponderFile));
    m_responder.SetOn(g_settings.ResponderOn != 0);
    if (m_responder.IsOn() && !m_responder.Problem().isEmpty()) {
        AfxMessageBoxEx(this, QStringLiteral("The responder's rules could not be read."),
                        QStringLiteral("Responder"), MB_ICONWARNING, m_responder.Problem());
    }
}
