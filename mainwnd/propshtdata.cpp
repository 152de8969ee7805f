// The main window's Data menu: saving what a pane of the Test Data page holds.

#include "mainwnd/propsht.h"

#include "common/bytebuffer.h"
#include "pages/filewriter.h"
#include "platform/msgbox.h"
#include "platform/waitcursor.h"

#include <QFileDialog>

void CPropSht::OnSaveData(bool bReceived) {
    const CDataPane& pane = bReceived ? m_testDataPage.m_rxPane : m_testDataPage.m_txPane;
    if (pane.Data() == nullptr || pane.Data()->IsEmpty()) {
        ShowBox("There is no data to save.", "Save Data", MB_ICONWARNING);
        return;
    }
    const QString strPath =
        QFileDialog::getSaveFileName(this,
                                     bReceived ? QStringLiteral("Save Received Data As")
                                               : QStringLiteral("Save Data to Send As"),
                                     QString(), QStringLiteral("All Files (*)"));
    if (strPath.isEmpty()) {
        return;
    }
    std::optional<QString> failure;
    {
        const CWaitCursor wait;
        failure = WriteFileBytes(strPath, pane.Data());
    }
    if (failure) {
        ShowBox(
            QStringLiteral("The data could not be saved to \"%1\".\n\n%2").arg(strPath, *failure),
            "Save Data", MB_ICONWARNING);
    }
}
