/*
 * Gives the numbers that tie the tables in resources.cpp to the code that looks them up. A
 * template, menu or string id is a key of one table, and each table has its own lookup, so such an
 * id has to be unique only among the entries of its own table. A control id is a key within one
 * template: the same number may name different controls in different dialogs, and several do. A
 * new control therefore needs a number that is free in its own template, and a new dialog needs an
 * entry in kDialogs besides its id here.
 */
#pragma once

// Ids of the dialog templates, menus, strings, icon and controls.

// Dialog templates
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_TEST_DATA = 108;
inline constexpr int IDD_CONNECT_SETTINGS = 130;
inline constexpr int IDD_PASSIVE = 133;
inline constexpr int IDD_SERIAL = 134;
inline constexpr int IDD_UDP = 135;
inline constexpr int IDD_TYPE_DATA = 140;
inline constexpr int IDD_FIND = 141;
inline constexpr int IDD_CONVERSATION = 160;
inline constexpr int IDD_COMMANDS = 161;
inline constexpr int IDD_FIND_ROWS = 162;
inline constexpr int IDD_RESPONDER = 150;

// Menus
inline constexpr int IDR_MAINMENU = 109;
// Menu ids are searched by FindMenuTemplate alone, so 109 and 110 have to differ from each other,
// not from the dialog ids around them.
inline constexpr int IDR_CONNECT_POPUP = 110;

// Icon
inline constexpr int IDR_MAINFRAME = 128;

// Strings (the connection-type labels use the type's command id, 32778-32780 and 32782)
inline constexpr unsigned IDS_SOCKETS_INIT_FAILED = 103;
// Strings share one table with the labels of the connection types, so a new string id must avoid
// those command ids as well as its neighbours here.
inline constexpr unsigned IDS_CAPTION = 104;
inline constexpr unsigned IDS_NOT_CONNECTED = 105;
inline constexpr unsigned IDS_CONNECTED = 106;
inline constexpr unsigned IDS_LISTENING = 107;

// Test Data page (template 108)
inline constexpr int IDC_IMPORT_FILE = 1002;
inline constexpr int IDC_SEND_ALL = 1003;
inline constexpr int IDC_RX_HEX = 1004;
inline constexpr int IDC_CLEAR_RX = 1006;
inline constexpr int IDC_EXPECTED_DATA = 1007;
inline constexpr int IDC_RX_ASCII = 1008;
inline constexpr int IDC_TX_HEX = 1009;
inline constexpr int IDC_TX_ASCII = 1010;
inline constexpr int IDC_SEND_SELECTION = 1011;
// The same number as IDC_LOCAL_ADDRESS; the two controls are in different templates, 108 and 130.
inline constexpr int IDC_RX_SELECTION = 1040;
inline constexpr int IDC_RX_ALL = 1041;
inline constexpr int IDC_PROGRESS = 1046;
inline constexpr int IDC_TRAFFIC = 1060;
inline constexpr int IDC_RX_KEEP = 1080;
inline constexpr int IDC_RX_KEPT = 1081;
inline constexpr int IDC_TX_POSITION = 1084;
inline constexpr int IDC_RX_POSITION = 1085;

// Connect Settings page (template 130)
inline constexpr int IDC_MACHINE = 1000;
// 1001 is also the port edit of the passive and the UDP dialog, so the number alone does not tell
// which dialog a control belongs to.
inline constexpr int IDC_PORT = 1001;
inline constexpr int IDC_TLS = 1026;
inline constexpr int IDC_RX_LOG_PATH = 1022;
inline constexpr int IDC_TX_LOG_PATH = 1023;
inline constexpr int IDC_LOG_RX_FILE = 1024;
inline constexpr int IDC_LOG_TX_FILE = 1025;
inline constexpr int IDC_LOG_RX_VIEW = 1037;
inline constexpr int IDC_LOG_TX_VIEW = 1038;
inline constexpr int IDC_LOCAL_NAME = 1039;
inline constexpr int IDC_LOCAL_ADDRESS = 1040;
inline constexpr int IDC_CONNECT = 1044;
inline constexpr int IDC_DISCONNECT = 1045;
inline constexpr int IDC_CONNECT_TYPE = 1047;

// Passive dialog (template 133)
inline constexpr int IDC_PASSIVE_PORT = 1001;
// Equal to IDC_IMPORT_FILE of the Test Data page.
inline constexpr int IDC_LISTEN_AGAIN = 1002;

// UDP dialog (template 135)
inline constexpr int IDC_UDP_PORT = 1001;

// Serial dialog (template 134)
inline constexpr int IDC_COM_PORT = 1049;
inline constexpr int IDC_BAUD_RATE = 1050;
inline constexpr int IDC_STOP_BITS = 1053;
inline constexpr int IDC_DATA_BITS = 1054;
inline constexpr int IDC_PARITY = 1055;
inline constexpr int IDC_FLOW_CONTROL = 1056;
inline constexpr int IDC_ASSERT_DTR = 1057;
inline constexpr int IDC_ASSERT_RTS = 1058;
inline constexpr int IDC_REOPEN = 1059;

// Type Data dialog (template 140)
inline constexpr int IDC_TYPE_BYTES = 1070;
inline constexpr int IDC_TYPE_PROBLEM = 1071;
inline constexpr int IDC_TYPE_FORMAT = 1072;
inline constexpr int IDC_TYPE_LINE_END = 1073;
inline constexpr int IDC_TYPE_COUNT = 1074;
inline constexpr int IDC_TYPE_RECENT = 1075;

// Find dialogs (templates 141 and 162)
inline constexpr int IDC_FIND_TEXT = 1090;

// Conversation page (template 160)
inline constexpr int IDC_CONV_KEEP = 1200;
inline constexpr int IDC_CONV_SPLIT = 1201;
inline constexpr int IDC_CONV_WALL_CLOCK = 1202;
inline constexpr int IDC_CONV_CLEAR = 1203;
inline constexpr int IDC_CONV_KEPT = 1204;
inline constexpr int IDC_CONV_ROWS = 1205;
inline constexpr int IDC_CONV_HEX = 1206;
inline constexpr int IDC_CONV_ASCII = 1207;
inline constexpr int IDC_CONV_SEND = 1208;
inline constexpr int IDC_CONV_FORMAT = 1209;
inline constexpr int IDC_CONV_LINE_END = 1210;
inline constexpr int IDC_CONV_NOTE = 1211;
inline constexpr int IDC_CONV_EDIT_COMMANDS = 1212;
// The saved commands' buttons, in their order: IDC_CONV_COMMAND + 0 .. 11.
inline constexpr int IDC_CONV_COMMAND = 1220;

// Edit Commands dialog (template 161)
inline constexpr int IDC_COMMANDS_LIST = 1240;
// The ids of this dialog start at 1240, clear of the twelve command buttons, which take 1220 to
// 1231.
inline constexpr int IDC_COMMANDS_NAME = 1241;
inline constexpr int IDC_COMMANDS_FORMAT = 1242;
inline constexpr int IDC_COMMANDS_BYTES = 1243;
inline constexpr int IDC_COMMANDS_PROBLEM = 1244;
inline constexpr int IDC_COMMANDS_ADD = 1245;
inline constexpr int IDC_COMMANDS_DELETE = 1246;
inline constexpr int IDC_COMMANDS_UP = 1247;
inline constexpr int IDC_COMMANDS_DOWN = 1248;
// Responder dialog (template 150)
inline constexpr int IDC_RESPONDER_FILE = 1100;
inline constexpr int IDC_RESPONDER_BROWSE = 1101;
inline constexpr int IDC_RESPONDER_LOAD = 1102;
inline constexpr int IDC_RESPONDER_TEXT = 1103;
inline constexpr int IDC_RESPONDER_SAVE = 1104;
inline constexpr int IDC_RESPONDER_PROBLEM = 1105;
inline constexpr int IDC_RESPONDER_ANSWER = 1106;
inline constexpr int IDC_RESPONDER_HITS = 1107;
