/*
 * Runs the whole window program inside InitInstance: sockets first, then the stored settings into
 * g_settings, then the main window's modal run, which returns when the window closes. Commands
 * that arrive meanwhile pass through OnCommand, which answers help itself and leaves the others to
 * the base class.
 */
#include "app/vexlinapp.h"

#include "app/quitonsignal.h"

#include "common/messages.h"
#include "common/settings.h"
#include "mainwnd/persistedsettings.h"
#include "mainwnd/propsht.h"
#include "resources/resource.h"
#include "windowing/modalfocus.h"
#include "windowing/msgbox.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

// InitInstance calls the pointer without a null test, so it must name a real function.
CVexlinApp::CVexlinApp(SocketInitFn pfnSocketInit) : m_pfnSocketInit(pfnSocketInit) {}

BOOL CVexlinApp::InitInstance() {
    if (!m_pfnSocketInit()) {
        AfxMessageBox(IDS_SOCKETS_INIT_FAILED);
        return FALSE;
    }
    SetRegistryKey(QStringLiteral("Quorvane Systems"));
    LoadPersistedSettings(*this, g_settings);

    // Both guards are declared before pMainWnd, so they still live when the window is destroyed.
    const CQuitOnSignal quitOnSignal;
    const CModalFocusReturn focusReturn;
    auto pMainWnd = std::make_unique<CPropSht>();
    // Hands over a plain pointer; pMainWnd stays the owner. It is set before the modal run because
    // OnHelp asks for the main window as its box's parent.
    AfxSetMainWnd(pMainWnd.get());
    // Must come before DoModal, which does not return until the window is done.
    if (GetProfile()->IsNotRegularFile()) {
        TellOfUnusableStore(pMainWnd.get());
    }
    pMainWnd->DoModal();
    pMainWnd.reset();
    return FALSE;
}

BOOL CVexlinApp::OnCommand(UINT nId) {
    if (nId == ID_HELP) {
        OnHelp();
        return TRUE;
    }
    return CWinApp::OnCommand(nId);
}

// The window is also the timer's context object: if it is destroyed first, Qt drops the call, so
// the captured pointer is not used after its end.
void CVexlinApp::TellOfUnusableStore(CWnd* pMainWnd) const {
    // Once the window shows: its modal run handles the queued call.
    QTimer::singleShot(0, pMainWnd, [pMainWnd, strFile = GetProfile()->FileName()] {
        AfxMessageBoxEx(
            pMainWnd,
            QStringLiteral("The settings file \"%1\" is not a regular file; Vexlin starts with "
                           "its default settings.")
                .arg(strFile),
            QCoreApplication::applicationName(), MB_ICONWARNING);
    });
}

// The guide quotes menu entries, labels and shortcuts word for word, so renaming one means
// changing this text too.
void CVexlinApp::OnHelp() {
    AfxMessageBoxEx(
        AfxGetMainWnd(),
        QStringLiteral(
            "Vexlin opens one link at a time and shows every byte sent and received as hex and "
            "ASCII.\n\n"
            "Connect Settings: click the connection type's name below the settings, or right-click "
            "Connect (or press Shift+F10 on it), to choose TCP/IP Active, TCP/IP Passive or "
            "AsyncSerial. For TCP/IP Active enter the machine and port. "
            "Connect opens the link, DisConnect ends it; the title shows the state.\n\n"
            "Test Data: Import File loads the bytes to send; Send All or Send Selection sends "
            "them. Expected Data compares the received bytes with a file.\n\n"
            "Conversation: both directions and the link's events as rows in the order of time. "
            "Enter in the Send line sends it; Edit Commands keeps commands for Ctrl+1 to Ctrl+9; "
            "Ctrl+F finds in the rows.\n\n"
            "Data > Save Data to Send As and Save Received Data As write a pane's bytes to a "
            "file; Save Conversation As writes the rows, Save Conversation as Check a check "
            "file that plays a link's rows again.\n\n"
            "File > Update Registry keeps the settings for the next start."),
        QStringLiteral("Vexlin Help"), MB_ICONINFORMATION);
}
