// The main window's Run Check: a check file's steps over the current link.

#include "mainwnd/propsht.h"

#include "comm/udpcomm.h"
#include "common/messages.h"
#include "steps/checkscript.h"
#include "windowing/menu.h"
#include "windowing/msgbox.h"

#include <QFileDialog>

void CPropSht::OnRunCheck() {
    const auto linked = [this] { return m_pCommObject != nullptr && m_pCommObject->m_bConnected; };
    if (!linked()) {
        ShowBox("Not connected to remote system.", "Run Check", MB_ICONWARNING);
        return;
    }
    const QString strPath = QFileDialog::getOpenFileName(
        this, QStringLiteral("Run Check"), QString(), QStringLiteral("All Files (*)"));
    if (strPath.isEmpty()) {
        return;
    }
    // The window waits for no pipe: its check files and their files are regular ones.
    auto script = ReadCheckFile(strPath, std::nullopt, QString());
    if (const auto* pReason = std::get_if<QString>(&script)) {
        AfxMessageBoxEx(this, QStringLiteral("The check file could not be read."),
                        QStringLiteral("Run Check"), MB_ICONWARNING, *pReason);
        return;
    }
    // The dialog ran a loop of its own, in which the link may have gone.
    if (!linked()) {
        ShowBox("Not connected to remote system.", "Run Check", MB_ICONWARNING);
        return;
    }
    CMenu::EnableMenuItem(m_pMenuBar, ID_RUN_CHECK, false);
    m_windowCheck.Run(std::move(std::get<SCheckScript>(script).steps),
                      dynamic_cast<const CUdpComm*>(m_pCommObject) != nullptr);
}
