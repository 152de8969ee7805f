#pragma once

#include <cstdint>
#include <string>

// How many received bytes the receive pane keeps ("Keep last"), and the values it takes.
inline constexpr std::uint32_t kRxViewBytesDefault = 500;
inline constexpr std::uint32_t kRxViewBytesMin = 1;
inline constexpr std::uint32_t kRxViewBytesMax = 268435456;

// The Conversation page: how many MiB of rows it keeps ("Keep"), and after how many quiet
// milliseconds received bytes start a new row ("Split after").
inline constexpr int kConversationMiBDefault = 64;
inline constexpr int kConversationMiBMin = 1;
inline constexpr int kConversationMiBMax = 1024;
inline constexpr int kSplitAfterMsDefault = 20;
inline constexpr int kSplitAfterMsMax = 60000;

// The process-wide settings record. The first eight fields are persisted in the per-user store;
// ConnectParam lives for the run only; the rest are stored after the eight (see
// mainwnd/persistedsettings.h). Strings are UTF-8. A switch counts as on when it is not 0.
struct Settings {
    std::string Machine;
    std::string Port;
    std::string RxLogPath;
    std::string TxLogPath;
    int LogRxFile = 0;
    int LogTxFile = 0;
    int LogRxView = 0;
    int LogTxView = 0;
    int RxViewBytes = static_cast<int>(kRxViewBytesDefault); // stored after the eight

    int ConnectionType = 0;
    std::string ConnectParam;
    std::string LineSettings;

    // The passive port and the serial port last confirmed, each kept apart from the shared
    // ConnectParam so that both are remembered.
    std::string PassivePort;
    std::string ComPort;
    // Whether a passive link listens again on its port when its caller leaves.
    int ListenAgain = 0;
    // The local port of a UDP link as typed: empty or 0 for one of the system's choice.
    std::string UdpLocalPort;
    // The serial link's flow control ("None", "RTS/CTS", "XON/XOFF") and the lines it raises at
    // Open ("DTR,RTS" or a part of it).
    std::string FlowControl = "None";
    std::string Lines = "DTR,RTS";
    // Whether a serial port that went away is reopened when it returns.
    int Reopen = 1;
    // Whether each traffic log being recorded gets its timing file (Record Timing).
    int Timing = 0;
    // Whether a TCP/IP Active link speaks TLS ("Use TLS").
    int Tls = 0;
    int ConversationMiB = kConversationMiBDefault;
    int SplitAfterMs = kSplitAfterMsDefault;
    // The responder's rules file, and whether it answers (Data > Responder...).
    std::string ResponderFile;
    int ResponderOn = 0;

    // The Type Data dialog's last Format and Line End (their list indexes), for the run only.
    int TypeFormat = 0;
    int TypeLineEnd = 0;
};

// The one record of the process, read and written on the user-interface thread only.
inline Settings g_settings;
