#pragma once

#include "io/asyncsocket.h"
#include "windowing/winapp.h"

class CWnd;

// The application object: initialises the socket layer, loads the persisted settings, and runs
// the main window modally. Nothing is written to the settings store at exit. A store whose file
// is not a regular file is not used (see CProfile): once the window shows, a box says that the
// program starts with its default settings. SIGTERM and SIGHUP end the run in order (see
// CQuitOnSignal); the program then exits with status 0. Help (F1 in the main window) shows a
// short guide to the program.
class CVexlinApp : public CWinApp {
public:
    using SocketInitFn = bool (*)();

    // pfnSocketInit initialises the socket layer; true when sockets can be used.
    explicit CVexlinApp(SocketInitFn pfnSocketInit = &AfxSocketInit);

    // Always false: the program ends when the main window's modal run is over, or at once when
    // the socket layer cannot be used (after telling the user).
    BOOL InitInstance() override;
    BOOL OnCommand(UINT nId) override;

private:
    void TellOfUnusableStore(CWnd* pMainWnd) const;
    void OnHelp();

    SocketInitFn m_pfnSocketInit;
};
