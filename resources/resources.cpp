// The program's resources: dialog templates, menus and the string table.

#include "resources/dlgtemplate.h"
#include "resources/resource.h"

#include "common/messages.h"

#include <array>

namespace {

using namespace Style;

// Style sets that several controls share. Each Style constant but None is a single bit, so sets
// combine with | and an item can add to one: the ASCII panes take kPaneEdit | VScroll, the hex
// panes beside them kPaneEdit alone. This set is 1 + 2 + 128 = 131; without Multiline the edit
// holds one line.
constexpr unsigned kPlainEdit = Border | AutoHScroll | TabStop;
// The pane edits are tab stops so that a keyboard user can reach them to select bytes.
constexpr unsigned kPaneEdit = Multiline | ReadOnly | NoHideSel | WantReturn | Border | TabStop;
// For the local name and address. It leaves out TabStop, unlike the sets around it, so these two
// edits are not stops for the Tab key.
constexpr unsigned kLocalEdit = Center | Multiline | AutoHScroll | Border;
// Does not contain Sorted: a list with this set alone keeps the order of its array, and an item
// that wants its entries sorted adds the flag, as Parity, Data Bits and Stop Bits do.
constexpr unsigned kList = VScroll | TabStop;

// About box
constexpr std::array kAboutItems{
    DlgItem{IDR_MAINFRAME, CtlKind::Icon, "Vexlin", 11, 17, 21, 20, None},
    DlgItem{-1, CtlKind::Label, "Vexlin Version 1.0", 40, 10, 130, 8, None},
    DlgItem{-1, CtlKind::Label, "Copyright (C) 2026 Quorvane Systems", 40, 22, 130, 8, None},
    DlgItem{-1, CtlKind::Label, "Tools for testing communication protocols.", 40, 32, 130, 8, None},
    DlgItem{-1, CtlKind::Label, "Quorvane Systems - Test Tools Group\nsupport@quorvane.example", 20,
            50, 195, 18, Center},
    DlgItem{IDOK, CtlKind::DefPushButton, "OK", 178, 7, 50, 14, TabStop},
};

// Test Data page
constexpr std::array kTestDataItems{
    DlgItem{-1, CtlKind::Label, "Data to Send", 4, 7, 45, 8, None},
    DlgItem{IDC_TX_HEX, CtlKind::Edit, nullptr, 4, 16, 211, 55, kPaneEdit},
    DlgItem{IDC_TX_ASCII, CtlKind::Edit, nullptr, 215, 16, 81, 55, kPaneEdit | VScroll},
    DlgItem{IDC_TX_POSITION, CtlKind::Edit, nullptr, 4, 72, 292, 10, ReadOnly | AutoHScroll},
    DlgItem{IDC_IMPORT_FILE, CtlKind::PushButton, "Import File", 114, 84, 50, 12, TabStop},
    DlgItem{IDC_SEND_SELECTION, CtlKind::PushButton, "Send Selection", 174, 84, 57, 12, TabStop},
    DlgItem{IDC_SEND_ALL, CtlKind::PushButton, "Send All", 234, 84, 50, 12, TabStop},
    // Before the received data's own label, which names the edit after it: Tab reaches the box
    // above the received data before the data. The box starts under Import File and ends where
    // the received data start.
    DlgItem{-1, CtlKind::Label, "Keep last", 60, 97, 32, 8, None},
    DlgItem{IDC_RX_KEEP, CtlKind::Edit, nullptr, 94, 96, 48, 10, kPlainEdit},
    DlgItem{-1, CtlKind::Label, "bytes", 145, 97, 21, 8, None},
    DlgItem{IDC_RX_KEPT, CtlKind::Label, nullptr, 170, 97, 126, 8, None},
    DlgItem{-1, CtlKind::Label, "Data Received", 4, 97, 51, 8, None},
    DlgItem{IDC_RX_HEX, CtlKind::Edit, nullptr, 4, 106, 211, 55, kPaneEdit},
    DlgItem{IDC_RX_ASCII, CtlKind::Edit, nullptr, 215, 106, 81, 55, kPaneEdit | VScroll},
    DlgItem{IDC_RX_POSITION, CtlKind::Edit, nullptr, 4, 162, 292, 10, ReadOnly | AutoHScroll},
    DlgItem{IDC_CLEAR_RX, CtlKind::PushButton, "Clear Rx Data", 225, 174, 59, 12, TabStop},
    DlgItem{-1, CtlKind::GroupBox, "Compare", 4, 174, 151, 44, None},
    DlgItem{IDC_RX_SELECTION, CtlKind::CheckBox, "Rx Selection", 14, 187, 56, 10,
            PushLike | TabStop},
    DlgItem{IDC_RX_ALL, CtlKind::CheckBox, "Rx All", 14, 199, 56, 10, PushLike | TabStop},
    DlgItem{IDC_EXPECTED_DATA, CtlKind::PushButton, "Expected Data", 81, 191, 61, 14, TabStop},
    DlgItem{IDC_PROGRESS, CtlKind::Progress, "Import progress", 4, 82, 86, 6, Border},
    DlgItem{IDC_TRAFFIC, CtlKind::Edit, nullptr, 4, 220, 292, 10, ReadOnly | AutoHScroll},
};

// Connect Settings page
constexpr std::array kConnectItems{
    DlgItem{-1, CtlKind::GroupBox, "Connect to TCP/IP port", 7, 7, 157, 76, None},
    DlgItem{-1, CtlKind::Label, "Machine Name (or IP Address)", 15, 21, 97, 8, None},
    DlgItem{IDC_MACHINE, CtlKind::Edit, nullptr, 15, 30, 140, 12, kPlainEdit},
    DlgItem{-1, CtlKind::Label, "Machine Port", 14, 48, 43, 8, None},
    DlgItem{IDC_PORT, CtlKind::Edit, nullptr, 14, 57, 50, 12, kPlainEdit},
    DlgItem{IDC_TLS, CtlKind::CheckBox, "Use TLS", 72, 58, 60, 10, TabStop},
    DlgItem{-1, CtlKind::GroupBox, "Local Machine", 170, 7, 123, 76, None},
    DlgItem{-1, CtlKind::Label, "Machine Name", 182, 21, 52, 8, None},
    DlgItem{IDC_LOCAL_NAME, CtlKind::Edit, nullptr, 181, 30, 105, 12, kLocalEdit},
    DlgItem{-1, CtlKind::Label, "IP Address", 182, 49, 52, 8, None},
    DlgItem{IDC_LOCAL_ADDRESS, CtlKind::Edit, nullptr, 181, 58, 105, 12, kLocalEdit},
    DlgItem{-1, CtlKind::GroupBox, "Advanced", 7, 84, 286, 91, None},
    DlgItem{-1, CtlKind::Label, "Record all transmitted data to:", 45, 96, 95, 8, None},
    DlgItem{IDC_LOG_TX_FILE, CtlKind::CheckBox, nullptr, 27, 108, 8, 8, TabStop},
    DlgItem{IDC_TX_LOG_PATH, CtlKind::Edit, nullptr, 45, 105, 155, 14, kPlainEdit},
    DlgItem{-1, CtlKind::Label, "Record all received data to:", 45, 123, 88, 8, None},
    DlgItem{IDC_LOG_RX_FILE, CtlKind::CheckBox, nullptr, 27, 135, 8, 8, TabStop},
    DlgItem{IDC_RX_LOG_PATH, CtlKind::Edit, nullptr, 45, 132, 155, 14, kPlainEdit},
    DlgItem{-1, CtlKind::GroupBox, nullptr, 210, 95, 70, 59, None},
    DlgItem{IDC_LOG_TX_VIEW, CtlKind::CheckBox, "Log to Test\nTx Data View", 217, 104, 58, 16,
            MultiLineText | TabStop},
    DlgItem{IDC_LOG_RX_VIEW, CtlKind::CheckBox, "Log to Test\nRx Data View", 217, 131, 58, 16,
            MultiLineText | TabStop},
    DlgItem{-1, CtlKind::Label,
            "NOTE: These options will overwrite old copies of the same named files.", 51, 153, 143,
            18, Center | Sunken},
    DlgItem{IDC_DISCONNECT, CtlKind::PushButton, "DisConnect", 179, 181, 50, 14, TabStop},
    DlgItem{IDC_CONNECT, CtlKind::DefPushButton, "Connect", 233, 181, 50, 14, TabStop},
    DlgItem{IDC_CONNECT_TYPE, CtlKind::Label, "Connect type goes here", 31, 184, 123, 11,
            Center | TabStop},
};

// Passive connection dialog
constexpr std::array kPassiveItems{
    DlgItem{-1, CtlKind::GroupBox, nullptr, 7, 7, 175, 31, None},
    DlgItem{-1, CtlKind::Label, "Accept Connection on TCP/IP port", 16, 19, 113, 8, None},
    DlgItem{IDC_PASSIVE_PORT, CtlKind::Edit, nullptr, 133, 17, 40, 12, Right | Border | TabStop},
    // Below the buttons, which keep their place; Tab reaches it right after the port.
    DlgItem{IDC_LISTEN_AGAIN, CtlKind::CheckBox, "Listen again when the caller leaves", 7, 64, 175,
            10, TabStop},
    DlgItem{IDOK, CtlKind::DefPushButton, "OK", 68, 44, 50, 14, TabStop},
    DlgItem{IDCANCEL, CtlKind::PushButton, "Cancel", 123, 44, 50, 14, TabStop},
};

// UDP local port dialog, in the passive dialog's pattern
constexpr std::array kUdpItems{
    DlgItem{-1, CtlKind::GroupBox, nullptr, 7, 7, 175, 31, None},
    DlgItem{-1, CtlKind::Label, "Local UDP port (empty or 0: any)", 16, 19, 113, 8, None},
    DlgItem{IDC_UDP_PORT, CtlKind::Edit, nullptr, 133, 17, 40, 12, Right | Border | TabStop},
    DlgItem{IDOK, CtlKind::DefPushButton, "OK", 68, 44, 50, 14, TabStop},
    DlgItem{IDCANCEL, CtlKind::PushButton, "Cancel", 123, 44, 50, 14, TabStop},
};

// Serial connection dialog. The COM Port list also takes a typed device path, so it is as wide
// as the dialog allows; the Baud Rate list takes a typed rate. The flow control, the lines and
// the reopen switch sit to the right of the framing, which keeps its place.
constexpr std::array<const char*, 4> kComPorts{"COM1", "COM2", "COM3", "COM4"};
// Shown in exactly this order, because the Baud Rate item uses kList without Sorted; note that
// 256000 stands before 230400. Sorting the entries as text would put 1000000 ahead of 110. The
// size is written out: a 26th rate without a changed size does not compile, while a size larger
// than the number of rates would leave null pointers at the end of the list.
constexpr std::array<const char*, 25> kBaudRates{
    "110",    "300",    "600",     "1200",    "2400",    "4800",    "9600",   "14400",  "19200",
    "38400",  "56000",  "57600",   "115200",  "128000",  "256000",  "230400", "460800", "500000",
    "576000", "921600", "1000000", "1500000", "2000000", "3000000", "4000000"};
// The Parity item adds Sorted, so a position in the drop-down is not a position in this array: No
// is the first entry here but the third in Even, Mark, No, Odd, Space. Code that maps a choice to
// a setting has to go by the text or by the sorted order.
constexpr std::array<const char*, 5> kParities{"No", "Odd", "Even", "Mark", "Space"};
// Sorted as well, but already in sorted order, so both positions agree.
constexpr std::array<const char*, 2> kDataBits{"7", "8"};
// Also in sorted order as written: 1, 1.5, 2. An entry added out of order would move in the list.
constexpr std::array<const char*, 3> kStopBits{"1", "1.5", "2"};
// Used without Sorted, so the first entry, None, is also the first in the list.
constexpr std::array<const char*, 3> kFlowControls{"None", "RTS/CTS", "XON/XOFF"};

// The order of the items matters as much as their positions: Tab follows it, and a label names the
// control after it, so a new control goes in directly behind its label. COM Port and Baud Rate are
// DropDown and accept typed text; the other lists are DropList and offer only their entries. The
// height of 50 is not space kept free for a list: Data Bits at y 83 would reach 133, while the
// buttons start at 122.
constexpr std::array kSerialItems{
    DlgItem{-1, CtlKind::Label, "COM Port", 8, 7, 32, 8, None},
    DlgItem{IDC_COM_PORT, CtlKind::DropDown, nullptr, 8, 15, 148, 50, kList | Sorted, kComPorts},
    DlgItem{IDC_REOPEN, CtlKind::CheckBox, "Reopen when the port returns", 164, 17, 121, 10,
            TabStop},
    DlgItem{-1, CtlKind::GroupBox, "Settings", 7, 35, 150, 71, None},
    DlgItem{-1, CtlKind::Label, "Baud Rate", 27, 48, 35, 8, None},
    DlgItem{IDC_BAUD_RATE, CtlKind::DropDown, nullptr, 27, 56, 48, 50, kList, kBaudRates},
    DlgItem{-1, CtlKind::Label, "Parity", 92, 48, 18, 8, None},
    DlgItem{IDC_PARITY, CtlKind::DropList, nullptr, 92, 56, 48, 50, kList | Sorted, kParities},
    DlgItem{-1, CtlKind::Label, "Data Bits", 27, 75, 30, 8, None},
    DlgItem{IDC_DATA_BITS, CtlKind::DropList, nullptr, 27, 83, 48, 50, kList | Sorted, kDataBits},
    DlgItem{-1, CtlKind::Label, "Stop Bits", 92, 75, 29, 8, None},
    DlgItem{IDC_STOP_BITS, CtlKind::DropList, nullptr, 92, 83, 48, 50, kList | Sorted, kStopBits},
    DlgItem{-1, CtlKind::GroupBox, "Lines", 164, 35, 121, 71, None},
    DlgItem{-1, CtlKind::Label, "Flow Control", 172, 48, 45, 8, None},
    DlgItem{IDC_FLOW_CONTROL, CtlKind::DropList, nullptr, 172, 56, 70, 50, kList, kFlowControls},
    DlgItem{IDC_ASSERT_DTR, CtlKind::CheckBox, "Assert DTR", 172, 75, 60, 10, TabStop},
    DlgItem{IDC_ASSERT_RTS, CtlKind::CheckBox, "Assert RTS", 172, 87, 60, 10, TabStop},
    DlgItem{IDOK, CtlKind::DefPushButton, "OK", 45, 122, 50, 14, TabStop},
    DlgItem{IDCANCEL, CtlKind::PushButton, "Cancel", 101, 122, 50, 14, TabStop},
};

// Type Data dialog
constexpr std::array<const char*, 2> kEntryFormats{"Hex", "Text"};
// Shared by the Type Data dialog and the Conversation page, so an entry added or moved here
// changes the Line End list of both.
constexpr std::array<const char*, 4> kLineEnds{"None", "CR", "LF", "CR LF"};

// The Bytes edit has WantReturn so that Enter starts a new line there instead of pressing OK, the
// default button. The problem label has no text and the Recent list no entries in the template;
// the count starts as "0 bytes". The count label is right-aligned and ends at 141 + 112 = 253, the
// same edge as the Bytes edit (7 + 246) and Cancel (203 + 50), so a change of width has to move
// all three.
constexpr std::array kTypeDataItems{
    DlgItem{-1, CtlKind::Label, "Bytes", 7, 7, 40, 8, None},
    DlgItem{IDC_TYPE_BYTES, CtlKind::Edit, nullptr, 7, 17, 246, 62,
            Multiline | WantReturn | VScroll | Border | TabStop},
    DlgItem{IDC_TYPE_PROBLEM, CtlKind::Label, nullptr, 7, 81, 246, 8, None},
    DlgItem{-1, CtlKind::Label, "Format", 7, 93, 40, 8, None},
    DlgItem{IDC_TYPE_FORMAT, CtlKind::DropList, nullptr, 7, 102, 60, 50, kList, kEntryFormats},
    DlgItem{-1, CtlKind::Label, "Line End", 74, 93, 40, 8, None},
    DlgItem{IDC_TYPE_LINE_END, CtlKind::DropList, nullptr, 74, 102, 60, 50, kList, kLineEnds},
    DlgItem{IDC_TYPE_COUNT, CtlKind::Label, "0 bytes", 141, 104, 112, 8, Right},
    DlgItem{-1, CtlKind::Label, "Recent", 7, 119, 40, 8, None},
    DlgItem{IDC_TYPE_RECENT, CtlKind::DropDown, nullptr, 7, 128, 127, 80, kList},
    DlgItem{IDOK, CtlKind::DefPushButton, "OK", 149, 128, 50, 14, TabStop},
    DlgItem{IDCANCEL, CtlKind::PushButton, "Cancel", 203, 128, 50, 14, TabStop},
};

// Find in a pane (Ctrl+F on the Test Data page)
constexpr std::array kFindItems{
    DlgItem{-1, CtlKind::Label, "Find what", 7, 9, 36, 8, None},
    DlgItem{IDC_FIND_TEXT, CtlKind::Edit, nullptr, 45, 7, 168, 12, kPlainEdit},
    DlgItem{-1, CtlKind::Label,
            "In the hex box, hex pairs such as 0D 0A find those bytes; any other text finds its "
            "characters.",
            7, 24, 206, 16, None},
    DlgItem{IDOK, CtlKind::DefPushButton, "Find", 109, 44, 50, 14, TabStop},
    DlgItem{IDCANCEL, CtlKind::PushButton, "Cancel", 163, 44, 50, 14, TabStop},
};

// Conversation page: the rows of the links in order of time, the bytes of the selected row below
// them as a pane shows them.
constexpr std::array kConversationItems{
    DlgItem{-1, CtlKind::Label, "Keep", 4, 6, 18, 8, None},
    DlgItem{IDC_CONV_KEEP, CtlKind::Edit, nullptr, 24, 4, 30, 12, kPlainEdit},
    DlgItem{-1, CtlKind::Label, "MiB", 57, 6, 14, 8, None},
    DlgItem{-1, CtlKind::Label, "Split after", 76, 6, 36, 8, None},
    DlgItem{IDC_CONV_SPLIT, CtlKind::Edit, nullptr, 113, 4, 34, 12, kPlainEdit},
    DlgItem{-1, CtlKind::Label, "ms", 150, 6, 10, 8, None},
    DlgItem{IDC_CONV_WALL_CLOCK, CtlKind::CheckBox, "Wall clock", 166, 5, 52, 10, TabStop},
    DlgItem{IDC_CONV_CLEAR, CtlKind::PushButton, "Clear", 246, 4, 50, 12, TabStop},
    DlgItem{IDC_CONV_KEPT, CtlKind::Label, nullptr, 4, 19, 292, 8, None},
    DlgItem{IDC_CONV_ROWS, CtlKind::Edit, nullptr, 4, 29, 292, 80, Border | TabStop},
    DlgItem{IDC_CONV_HEX, CtlKind::Edit, nullptr, 4, 111, 211, 47, kPaneEdit},
    DlgItem{IDC_CONV_ASCII, CtlKind::Edit, nullptr, 215, 111, 81, 47, kPaneEdit | VScroll},
    DlgItem{IDC_CONV_COMMAND + 0, CtlKind::PushButton, nullptr, 4, 161, 47, 12, TabStop},
    DlgItem{IDC_CONV_COMMAND + 1, CtlKind::PushButton, nullptr, 53, 161, 47, 12, TabStop},
    DlgItem{IDC_CONV_COMMAND + 2, CtlKind::PushButton, nullptr, 102, 161, 47, 12, TabStop},
    DlgItem{IDC_CONV_COMMAND + 3, CtlKind::PushButton, nullptr, 151, 161, 47, 12, TabStop},
    DlgItem{IDC_CONV_COMMAND + 4, CtlKind::PushButton, nullptr, 200, 161, 47, 12, TabStop},
    DlgItem{IDC_CONV_COMMAND + 5, CtlKind::PushButton, nullptr, 249, 161, 47, 12, TabStop},
    DlgItem{IDC_CONV_COMMAND + 6, CtlKind::PushButton, nullptr, 4, 175, 47, 12, TabStop},
    DlgItem{IDC_CONV_COMMAND + 7, CtlKind::PushButton, nullptr, 53, 175, 47, 12, TabStop},
    DlgItem{IDC_CONV_COMMAND + 8, CtlKind::PushButton, nullptr, 102, 175, 47, 12, TabStop},
    DlgItem{IDC_CONV_COMMAND + 9, CtlKind::PushButton, nullptr, 151, 175, 47, 12, TabStop},
    DlgItem{IDC_CONV_COMMAND + 10, CtlKind::PushButton, nullptr, 200, 175, 47, 12, TabStop},
    DlgItem{IDC_CONV_COMMAND + 11, CtlKind::PushButton, nullptr, 249, 175, 47, 12, TabStop},
    DlgItem{-1, CtlKind::Label, "Send", 4, 193, 20, 8, None},
    DlgItem{IDC_CONV_SEND, CtlKind::Edit, nullptr, 26, 190, 148, 24,
            Multiline | WantReturn | VScroll | Border | TabStop},
    DlgItem{-1, CtlKind::Label, "Format", 178, 190, 40, 8, None},
    DlgItem{IDC_CONV_FORMAT, CtlKind::DropList, nullptr, 178, 199, 40, 50, kList, kEntryFormats},
    DlgItem{-1, CtlKind::Label, "Line End", 222, 190, 40, 8, None},
    DlgItem{IDC_CONV_LINE_END, CtlKind::DropList, nullptr, 222, 199, 40, 50, kList, kLineEnds},
    DlgItem{IDC_CONV_NOTE, CtlKind::Label, nullptr, 4, 219, 224, 8, None},
    DlgItem{IDC_CONV_EDIT_COMMANDS, CtlKind::PushButton, "Edit Commands...", 232, 217, 64, 12,
            TabStop},
};

// Edit Commands dialog (the Conversation page's saved commands)
constexpr std::array kCommandsItems{
    DlgItem{-1, CtlKind::Label, "Commands", 7, 7, 60, 8, None},
    DlgItem{IDC_COMMANDS_LIST, CtlKind::Edit, nullptr, 7, 17, 100, 104, Border | TabStop},
    DlgItem{-1, CtlKind::Label, "Name", 114, 7, 40, 8, None},
    DlgItem{IDC_COMMANDS_NAME, CtlKind::Edit, nullptr, 114, 17, 139, 12, kPlainEdit},
    DlgItem{-1, CtlKind::Label, "Format", 114, 34, 40, 8, None},
    DlgItem{IDC_COMMANDS_FORMAT, CtlKind::DropList, nullptr, 114, 43, 60, 50, kList, kEntryFormats},
    DlgItem{-1, CtlKind::Label, "Bytes", 114, 60, 40, 8, None},
    DlgItem{IDC_COMMANDS_BYTES, CtlKind::Edit, nullptr, 114, 69, 139, 34,
            Multiline | WantReturn | VScroll | Border | TabStop},
    DlgItem{IDC_COMMANDS_PROBLEM, CtlKind::Label, nullptr, 114, 106, 139, 16, None},
    DlgItem{IDC_COMMANDS_ADD, CtlKind::PushButton, "Add", 7, 126, 46, 14, TabStop},
    DlgItem{IDC_COMMANDS_DELETE, CtlKind::PushButton, "Delete", 57, 126, 46, 14, TabStop},
    DlgItem{IDC_COMMANDS_UP, CtlKind::PushButton, "Move Up", 107, 126, 46, 14, TabStop},
    DlgItem{IDC_COMMANDS_DOWN, CtlKind::PushButton, "Move Down", 157, 126, 46, 14, TabStop},
    DlgItem{IDOK, CtlKind::DefPushButton, "OK", 149, 146, 50, 14, TabStop},
    DlgItem{IDCANCEL, CtlKind::PushButton, "Cancel", 203, 146, 50, 14, TabStop},
};

// Find in the rows of a conversation (Ctrl+F on the Conversation page)
constexpr std::array kFindRowsItems{
    DlgItem{-1, CtlKind::Label, "Find what", 7, 9, 36, 8, None},
    DlgItem{IDC_FIND_TEXT, CtlKind::Edit, nullptr, 45, 7, 168, 12, kPlainEdit},
    DlgItem{-1, CtlKind::Label,
            "Hex pairs such as 0D 0A find those bytes; any other text finds its characters, also "
            "in the words of an event.",
            7, 24, 206, 16, None},
    DlgItem{IDOK, CtlKind::DefPushButton, "Find", 109, 44, 50, 14, TabStop},
    DlgItem{IDCANCEL, CtlKind::PushButton, "Cancel", 163, 44, 50, 14, TabStop},
};

// The responder (Data > Responder...)
constexpr std::array kResponderItems{
    DlgItem{-1, CtlKind::Label, "Rules File", 7, 9, 40, 8, None},
    DlgItem{IDC_RESPONDER_FILE, CtlKind::Edit, nullptr, 50, 7, 163, 12, kPlainEdit},
    DlgItem{IDC_RESPONDER_BROWSE, CtlKind::PushButton, "Browse...", 217, 7, 50, 12, TabStop},
    DlgItem{IDC_RESPONDER_LOAD, CtlKind::PushButton, "Load", 271, 7, 42, 12, TabStop},
    DlgItem{-1, CtlKind::Label, "Rules", 7, 25, 40, 8, None},
    DlgItem{IDC_RESPONDER_TEXT, CtlKind::Edit, nullptr, 7, 35, 306, 90,
            Multiline | WantReturn | VScroll | Border | TabStop},
    DlgItem{IDC_RESPONDER_PROBLEM, CtlKind::Label, nullptr, 7, 128, 306, 16, None},
    DlgItem{IDC_RESPONDER_SAVE, CtlKind::PushButton, "Save", 7, 146, 50, 14, TabStop},
    DlgItem{IDC_RESPONDER_ANSWER, CtlKind::CheckBox, "Answer", 71, 148, 60, 10, TabStop},
    DlgItem{-1, CtlKind::Label, "Hits", 7, 166, 40, 8, None},
    DlgItem{IDC_RESPONDER_HITS, CtlKind::Edit, nullptr, 7, 176, 306, 60, Border | TabStop},
    DlgItem{IDOK, CtlKind::DefPushButton, "Close", 263, 242, 50, 14, TabStop},
};

// Used by every entry of kDialogs, each time with 8 points. Positions and sizes count in units of
// this font, so another face or point size rescales whole dialogs, not just their text.
constexpr const char* kDialogFace = "MS Sans Serif";

// Joins each template id to its caption, size, font and items. The items are held as a span, a
// pointer and a length without a copy, which works because the arrays above live as long as the
// program. The size has to enclose the items: in Type Data, Cancel ends at 253 across and 142
// down, and a margin of 7 gives 260 by 149. An id without an entry here is unknown to
// FindDialogTemplate; with two entries for one id, the first would win.
constexpr std::array kDialogs{
    DlgTemplate{IDD_ABOUTBOX, "About Vexlin...", 235, 80, kDialogFace, 8, kAboutItems},
    DlgTemplate{IDD_TEST_DATA, "Test Data", 300, 231, kDialogFace, 8, kTestDataItems},
    DlgTemplate{IDD_CONNECT_SETTINGS, "Connect Settings", 300, 200, kDialogFace, 8, kConnectItems},
    DlgTemplate{IDD_PASSIVE, "TCP/IP Passive Connection", 189, 80, kDialogFace, 8, kPassiveItems},
    DlgTemplate{IDD_SERIAL, "Asynchronous Serial Connection", 292, 143, kDialogFace, 8,
                kSerialItems},
    DlgTemplate{IDD_UDP, "UDP Local Port", 189, 65, kDialogFace, 8, kUdpItems},
    DlgTemplate{IDD_TYPE_DATA, "Type Data", 260, 149, kDialogFace, 8, kTypeDataItems},
    DlgTemplate{IDD_FIND, "Find", 220, 65, kDialogFace, 8, kFindItems},
    DlgTemplate{IDD_CONVERSATION, "Conversation", 300, 231, kDialogFace, 8, kConversationItems},
    DlgTemplate{IDD_COMMANDS, "Edit Commands", 260, 167, kDialogFace, 8, kCommandsItems},
    DlgTemplate{IDD_FIND_ROWS, "Find", 220, 65, kDialogFace, 8, kFindRowsItems},
    DlgTemplate{IDD_RESPONDER, "Responder", 320, 263, kDialogFace, 8, kResponderItems},
};

// An entry with id 0 and no text is a separator. Entries that give only an id and a text take the
// defaults of MenuItem: no popup, no shortcut, no check mark.
constexpr std::array kFileMenu{
    MenuItem{ID_MINIMIZE, "&Minimize"},
    MenuItem{0, nullptr},
    MenuItem{ID_UPDATE_REGISTRY, "&Update Registry"},
    MenuItem{ID_APP_EXIT, "E&xit"},
};
// Members are filled by position, so an entry with a shortcut first passes {} for the popup, and
// Record Timing passes nullptr for the shortcut to reach bCheckable. It is the one checkable
// command in these menus; the DTR and RTS toggles show no check mark. The pages use Ctrl+F to open
// their find dialogs without an entry here, so a new shortcut has to avoid that key as well as
// those listed.
constexpr std::array kDataMenu{
    MenuItem{ID_TYPE_DATA, "&Type Data to Send...", {}, "Ctrl+T"},
    MenuItem{ID_SAVE_TX_DATA, "Save Data to &Send As..."},
    MenuItem{ID_SAVE_RX_DATA, "Save &Received Data As...", {}, "Ctrl+S"},
    MenuItem{ID_SAVE_CONVERSATION, "Save Con&versation As..."},
    MenuItem{ID_SAVE_CONVERSATION_CHECK, "Save Conversation as Chec&k..."},
    MenuItem{0, nullptr},
    MenuItem{ID_RECORD_TIMING, "Record &Timing", {}, nullptr, true},
    MenuItem{ID_RESPONDER, "Res&ponder..."},
    MenuItem{0, nullptr},
    MenuItem{ID_TOGGLE_DTR, "Toggle &DTR"},
    MenuItem{ID_TOGGLE_RTS, "Toggle &RTS"},
    MenuItem{ID_SEND_BREAK, "Send &Break"},
    MenuItem{0, nullptr},
    MenuItem{ID_RUN_CHECK, "Run &Check..."},
};
constexpr std::array kHelpMenu{
    MenuItem{ID_HELP, "Vexlin &Help", {}, "F1"},
    MenuItem{ID_APP_ABOUT, "&About Vexlin..."},
};
// These entries have id 0 like a separator, but carry a text and a popup. Code that walks the
// tables therefore cannot recognise a separator by its id alone.
constexpr std::array kMainMenu{
    MenuItem{0, "&File", kFileMenu},
    MenuItem{0, "&Data", kDataMenu},
    MenuItem{0, "&Help", kHelpMenu},
};

// The command ids here are also string ids: kStrings holds a label for each of the four types. A
// new type needs an entry in both tables, or LoadStringResource returns an empty string for its
// label.
constexpr std::array kConnectTypes{
    MenuItem{ID_CONNECT_TCP_ACTIVE, "&TCP/IP Active"},
    MenuItem{ID_CONNECT_TCP_PASSIVE, "&TCP/IP Passive"},
    MenuItem{0, nullptr},
    MenuItem{ID_CONNECT_ASYNC_SERIAL, "&AsyncSerial"},
    MenuItem{0, nullptr},
    MenuItem{ID_CONNECT_UDP, "&UDP/IP"},
};
// The extra level is there because the top level of a MenuTemplate consists of popups. The
// connection types are reached through items[0].popup; the outer entry is only their container.
constexpr std::array kConnectPopup{
    MenuItem{0, "_POPUP_", kConnectTypes},
};

// A menu can be found only if it is listed here. The popups inside a menu have no id of their own
// and are reached through the spans of its items.
constexpr std::array kMenus{
    MenuTemplate{IDR_MAINMENU, kMainMenu},
    MenuTemplate{IDR_CONNECT_POPUP, kConnectPopup},
};

// One text of the string table with its key. The text is a UTF-8 literal that stays in place;
// LoadStringResource makes a QString from it at each call.
struct StringEntry {
    UINT nId;
    const char* pszText;
};

// The first five entries use IDS_ constants, the last four the command ids of the connection
// types. Both kinds are keys of this one table, and a repeated number would hide the later text.
constexpr std::array kStrings{
    StringEntry{IDS_SOCKETS_INIT_FAILED, "Windows sockets initialization failed."},
    StringEntry{IDS_CAPTION, "Vexlin"},
    StringEntry{IDS_NOT_CONNECTED, "Vexlin - [ Not Connected ]"},
    StringEntry{IDS_CONNECTED, "Vexlin - [ Connected ]"},
    StringEntry{IDS_LISTENING, "Vexlin - [ Listening"},
    StringEntry{ID_CONNECT_ASYNC_SERIAL, "Asynchronous serial conenction"},
    StringEntry{ID_CONNECT_TCP_PASSIVE, "TCP/IP passive connection"},
    StringEntry{ID_CONNECT_TCP_ACTIVE, "TCP/IP active connection"},
    StringEntry{ID_CONNECT_UDP, "UDP/IP datagrams"},
};

} // namespace

// Searches the table from the front and returns a pointer to the entry itself. The pointer stays
// valid for the whole run and the caller must not delete it. Id 162 is found at the eleventh
// entry; 109, which is a menu id, matches none of the twelve and gives nullptr, so a caller has to
// check before it uses the result.
const DlgTemplate* FindDialogTemplate(int nId) {
    // The loop variable must stay a reference: with a copy, the returned address would point to a
    // variable that is gone after the return.
    for (const DlgTemplate& dlg : kDialogs) {
        if (dlg.nId == nId) {
            return &dlg;
        }
    }
    return nullptr;
}

// Works like FindDialogTemplate on the menu table, with the same lifetime of the result and the
// same need for a reference in the loop.
const MenuTemplate* FindMenuTemplate(int nId) {
    for (const MenuTemplate& menu : kMenus) {
        if (menu.nId == nId) {
            return &menu;
        }
    }
    // Reached also for IDR_MAINFRAME (128), which has the prefix of the menu ids but names the
    // icon.
    return nullptr;
}

// Returns a new QString that the caller owns, so changing it leaves the table as it was. The
// search takes the first match: 105 passes two entries and returns the title for the unconnected
// state.
QString LoadStringResource(UINT nId) {
    for (const StringEntry& entry : kStrings) {
        if (entry.nId == nId) {
            return QString::fromUtf8(entry.pszText);
        }
    }
    // A null QString, for which isEmpty() is true. No entry of the table has an empty text, so an
    // empty result means that the id is not listed.
    return {};
}
