#pragma once

#include "io/signalpipe.h"

#include <QObject>

// While one lives, SIGTERM and SIGHUP end the window program in order instead of at once: they
// reach the event loop through a pipe, so they are handled in whichever loop runs (also a nested
// one: the wait of a send, a message box). Then every dialog, box and menu that is open, or that
// opens from then on, is dismissed as its Cancel does it: a send in progress ends as its Cancel
// ends it, with the bytes that went logged, and the main window's modal run ends. What the main
// window owns (the link, the traffic logs) closes once that run has returned. Its end gives the
// signals back what they did before. Only one lives at a time.
class CQuitOnSignal : public QObject {
    Q_OBJECT
public:
    CQuitOnSignal();
    ~CQuitOnSignal() override = default;
    CQuitOnSignal(const CQuitOnSignal&) = delete;
    CQuitOnSignal& operator=(const CQuitOnSignal&) = delete;

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override;

private:
    void Quit();

    CSignalPipe m_signals;
    bool m_bQuitting = false;
};
