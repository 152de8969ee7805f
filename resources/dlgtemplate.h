#pragma once

#include "io/wintypes.h"

#include <QString>

#include <span>

// Dialog templates, menu templates and the string table: tables in resources.cpp, looked up by id.
// Positions and sizes are in dialog units of the template's font.

enum class CtlKind {
    GroupBox,
    Label, // static text
    Edit,  // single line unless Style::Multiline
    PushButton,
    DefPushButton, // the button Enter presses
    CheckBox,      // automatic check box; Style::PushLike draws it as a button
    DropList,      // drop-down list without free typing; items from the template
    DropDown,      // drop-down list that also takes typed text; items from the template
    Progress,      // progress bar (CProgressCtrl)
    Icon,          // the program's icon
};

namespace Style {
inline constexpr unsigned None = 0;
inline constexpr unsigned TabStop = 1u << 0;
inline constexpr unsigned Border = 1u << 1;
inline constexpr unsigned Multiline = 1u << 2;
inline constexpr unsigned ReadOnly = 1u << 3;
inline constexpr unsigned Center = 1u << 4;  // text centred
inline constexpr unsigned Right = 1u << 5;   // text right-aligned
inline constexpr unsigned VScroll = 1u << 6; // vertical scroll bar
inline constexpr unsigned AutoHScroll = 1u << 7;
inline constexpr unsigned NoHideSel = 1u << 8; // selection stays visible without focus
inline constexpr unsigned WantReturn = 1u << 9;
inline constexpr unsigned PushLike = 1u << 10;
inline constexpr unsigned MultiLineText = 1u << 11; // button text on two lines
inline constexpr unsigned Sunken = 1u << 12;
inline constexpr unsigned Sorted = 1u << 13; // list items sorted
inline constexpr unsigned Disabled = 1u << 14;
} // namespace Style

struct DlgItem {
    int nId; // -1 for controls that the program never addresses
    CtlKind kind;
    const char* pszText; // UTF-8; nullptr for none
    int x, y, cx, cy;    // dialog units
    unsigned style;
    std::span<const char* const> items = {}; // initial items of a drop-down list
};

struct DlgTemplate {
    int nId;
    const char* pszCaption;
    int cx, cy;          // dialog units
    const char* pszFace; // "MS Sans Serif" stands for the system's user-interface font
    int nPointSize;
    std::span<const DlgItem> items;
};

struct MenuItem {
    UINT nId;                             // 0 for a separator
    const char* pszText;                  // with & before the mnemonic; nullptr for a separator
    std::span<const MenuItem> popup = {}; // items of a popup; empty for a command
    const char* pszShortcut = nullptr;    // key sequence in portable text ("Ctrl+T"); or none
    bool bCheckable = false;              // a command that shows a check mark
};

struct MenuTemplate {
    int nId;
    std::span<const MenuItem> items; // top level: popups
};

// nullptr (or an empty string) for an unknown id.
[[nodiscard]] const DlgTemplate* FindDialogTemplate(int nId);
[[nodiscard]] const MenuTemplate* FindMenuTemplate(int nId);
[[nodiscard]] QString LoadStringResource(UINT nId);
