#pragma once

#include "common/settings.h"
#include "io/linesettings.h"

#include <QString>

#include <string>
#include <string_view>

class CWinApp;

// The values kept in section "App Info" of the per-user store, in the order they are read at
// start and written by Update Registry: the eight of every store (four strings, then four
// switches), then the receive window ("Rx View Bytes", a number of 1..268435456), then the
// connection's, Record Timing, then the Conversation page's Keep ("Conversation MiB", 1..1024) and
// split after ("Split After", 0..60000 ms), each with the default that a missing value yields. The
// connection's values are strings (the connection type as its command id, "32780"), except the
// Listen Again and Reopen switches; a stored one that is not valid also yields its default.
inline constexpr const char* kAppInfoSection = "App Info";

// A string value that must pass pIsValid.
struct SCheckedText {
    std::string& value;
    const char* pszDefault;
    bool (*pIsValid)(std::string_view);
};

// A number stored as its decimal text, which must pass pIsValid.
struct SNumberText {
    int& value;
    int nDefault;
    bool (*pIsValid)(int);
};

[[nodiscard]] bool IsRxViewBytes(int nBytes);
[[nodiscard]] bool IsConversationMiB(int nMiB);
[[nodiscard]] bool IsSplitAfterMs(int nMs);
[[nodiscard]] bool IsConnectionType(int nType);
[[nodiscard]] bool IsFlowControlName(std::string_view str);
[[nodiscard]] bool IsLinesText(std::string_view str);
// Empty, or a whole number from 0 to 65535, blanks around it allowed.
[[nodiscard]] bool IsUdpLocalPort(std::string_view str);

template <class Visitor> void VisitPersistedSettings(Settings& settings, Visitor&& visit) {
    visit("Machine", settings.Machine);
    visit("Port", settings.Port);
    visit("Rx Log", settings.RxLogPath);
    visit("Tx Log", settings.TxLogPath);
    visit("LogRx File", settings.LogRxFile, 0);
    visit("LogTx File", settings.LogTxFile, 0);
    visit("LogRx View", settings.LogRxView, 1);
    visit("LogTx View", settings.LogTxView, 1);
    visit("Rx View Bytes",
          SNumberText{settings.RxViewBytes, static_cast<int>(kRxViewBytesDefault), IsRxViewBytes});
    visit("Connection Type", SNumberText{settings.ConnectionType, 32780, IsConnectionType});
    visit("Passive Port", settings.PassivePort);
    visit("Listen Again", settings.ListenAgain, 0);
    visit("UDP Local Port", SCheckedText{settings.UdpLocalPort, "", IsUdpLocalPort});
    visit("COM Port", settings.ComPort);
    visit("Line Settings", SCheckedText{settings.LineSettings, "", IsUsableLineSettings});
    visit("Flow Control", SCheckedText{settings.FlowControl, "None", IsFlowControlName});
    visit("Lines", SCheckedText{settings.Lines, "DTR,RTS", IsLinesText});
    visit("Reopen", settings.Reopen, 1);
    visit("Timing", settings.Timing, 0);
    visit("TLS", settings.Tls, 0);
    visit("Conversation MiB",
          SNumberText{settings.ConversationMiB, kConversationMiBDefault, IsConversationMiB});
    visit("Split After", SNumberText{settings.SplitAfterMs, kSplitAfterMsDefault, IsSplitAfterMs});
    visit("Responder File", settings.ResponderFile);
    visit("Responder On", settings.ResponderOn, 0);
}

// Reads the values from the application's store; a value not stored, or not valid, gives its
// default. The shared connection parameter then follows the stored type: the passive port for
// TCP/IP Passive, the serial port for AsyncSerial.
void LoadPersistedSettings(const CWinApp& app, Settings& settings);
// Writes the values in one step; false when the store refused them (none is then stored).
[[nodiscard]] bool SavePersistedSettings(CWinApp& app, Settings& settings);
