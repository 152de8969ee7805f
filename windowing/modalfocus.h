#pragma once

#include <QObject>

// While it lives, a modal window that closes while it has the keyboard hands the keyboard back
// to the window it was opened over. Window managers do that by themselves; without one the X
// server gives the keyboard to the root window, where the program's shortcuts and mnemonics
// stop working until the user clicks into a window. A modal window that closes while the user
// works in another window takes nothing from that window.
class CModalFocusReturn : public QObject {
public:
    CModalFocusReturn();
    ~CModalFocusReturn() override;
    CModalFocusReturn(const CModalFocusReturn&) = delete;
    CModalFocusReturn& operator=(const CModalFocusReturn&) = delete;

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override;
};
