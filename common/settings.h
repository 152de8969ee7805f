#pragma once

#include <string>

// The process-wide settings record. The first eight fields are persisted in the per-user store;
// the last three live for the run only. Strings are UTF-8. A switch counts as on when it is not 0.
struct Settings {
    std::string Machine;
    std::string Port;
    std::string RxLogPath;
    std::string TxLogPath;
    int LogRxFile = 0;
    int LogTxFile = 0;
    int LogRxView = 0;
    int LogTxView = 0;

    int ConnectionType = 0;
    std::string ConnectParam;
    std::string LineSettings;
};

// The one record of the process, read and written on the user-interface thread only.
inline Settings g_settings;
