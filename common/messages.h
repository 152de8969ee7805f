#pragma once

// Private window messages and the command ids of the menus and buttons.

using UINT = unsigned int;

inline constexpr UINT WM_APP = 0x8000;
inline constexpr UINT WM_SEL_REPORT = WM_APP + 100;   // posted by an edit box to its page
inline constexpr UINT WM_COMM_RECEIVE = WM_APP + 101; // sent by a channel: data pending
inline constexpr UINT WM_COMM_CLOSE = WM_APP + 102;   // sent by a channel: the peer closed
inline constexpr UINT WM_COMM_ACCEPT = WM_APP + 103;  // sent by a listener: a caller waits

inline constexpr UINT ID_SYSTEM_CONNECT = 32773;
inline constexpr UINT ID_SYSTEM_DISCONNECT = 32774;
inline constexpr UINT ID_UPDATE_REGISTRY = 32776;
inline constexpr UINT ID_CONNECT_ASYNC_SERIAL = 32778;
inline constexpr UINT ID_CONNECT_TCP_PASSIVE = 32779;
inline constexpr UINT ID_CONNECT_TCP_ACTIVE = 32780;
inline constexpr UINT ID_MINIMIZE = 32781;
inline constexpr UINT ID_CONNECT_UDP = 32782;
// The Data menu
inline constexpr UINT ID_TYPE_DATA = 32790;
inline constexpr UINT ID_SAVE_TX_DATA = 32791;
inline constexpr UINT ID_SAVE_RX_DATA = 32792;
inline constexpr UINT ID_RECORD_TIMING = 32793;
// The serial link's items of the Data menu
inline constexpr UINT ID_TOGGLE_DTR = 32794;
inline constexpr UINT ID_TOGGLE_RTS = 32795;
inline constexpr UINT ID_SEND_BREAK = 32796;
// Runs a check file over the current link
inline constexpr UINT ID_RUN_CHECK = 32797;
// The Conversation page's items of the Data menu
inline constexpr UINT ID_SAVE_CONVERSATION = 32820;
inline constexpr UINT ID_SAVE_CONVERSATION_CHECK = 32821;
// The Data menu's responder
inline constexpr UINT ID_RESPONDER = 32810;
inline constexpr UINT ID_APP_ABOUT = 57664;
inline constexpr UINT ID_APP_EXIT = 57665;
inline constexpr UINT ID_HELP = 57670;
