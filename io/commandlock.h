#pragma once

#include "common/messages.h"

// While one is held, the commands of controls and menus (clicks, toggles, menu items, also those
// that a screen reader's actions cause) are dropped. The waits that keep the window painting but
// take no user input hold one: a command run inside such a wait could close or delete the very
// object that waits. Exit alone goes through: it asks the main window to close, which the wait's
// window refuses and takes as its Cancel (CWaitWindow). User-interface thread only; nests.
class CCommandLock {
public:
    CCommandLock() { ++s_nHeld; }
    ~CCommandLock() { --s_nHeld; }
    CCommandLock(const CCommandLock&) = delete;
    CCommandLock& operator=(const CCommandLock&) = delete;
    [[nodiscard]] static bool IsHeld() { return s_nHeld > 0; }
    // Whether a menu's command nId is dropped now.
    [[nodiscard]] static bool Drops(UINT nId) { return IsHeld() && nId != ID_APP_EXIT; }

private:
    static inline int s_nHeld = 0;
};
