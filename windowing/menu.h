#pragma once

#include "io/wintypes.h"

#include <QPoint>

class CWnd;
class QMenu;
class QMenuBar;
class QWidget;

// Builds Qt menus from the menu templates of resources/. Choosing a command item sends
// WM_COMMAND with the item's id to the owner window. An item's shortcut works while the owner's
// window is active; a check item's mark is the program's to set (CheckMenuItem).
class CMenu {
public:
    // A menu bar of all popups of menu nMenuId; nullptr for an unknown id.
    [[nodiscard]] static QMenuBar* LoadMenuBar(int nMenuId, CWnd* pOwner);
    // Popup nIndex of menu nMenuId, parented to pParent; nullptr for an unknown id.
    [[nodiscard]] static QMenu* LoadPopup(int nMenuId, int nIndex, CWnd* pOwner, QWidget* pParent);
    // Checks the command item nId of pMenu (and its sub-menus).
    static void CheckMenuItem(QMenu* pMenu, UINT nId, bool bChecked);
    // Enables or disables the command item nId in every popup of pBar.
    static void EnableMenuItem(QMenuBar* pBar, UINT nId, bool bEnabled);
    // Shows pMenu at the screen point and waits until it closes; a chosen command reaches the
    // owner given when the menu was loaded.
    static void TrackPopupMenu(QMenu* pMenu, const QPoint& screenPoint);
};
