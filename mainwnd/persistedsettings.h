#pragma once

#include "common/settings.h"

#include <string>

class CWinApp;

// The eight values kept in section "App Info" of the per-user store, in the order they are read
// at start and written by Update Registry: the four strings, then the four switches, each with
// the default that a missing value yields.
inline constexpr const char* kAppInfoSection = "App Info";

template <class Visitor> void VisitPersistedSettings(Settings& settings, Visitor&& visit) {
    visit("Machine", settings.Machine);
    visit("Port", settings.Port);
    visit("Rx Log", settings.RxLogPath);
    visit("Tx Log", settings.TxLogPath);
    visit("LogRx File", settings.LogRxFile, 0);
    visit("LogTx File", settings.LogTxFile, 0);
    visit("LogRx View", settings.LogRxView, 1);
    visit("LogTx View", settings.LogTxView, 1);
}

// Reads the eight values from the application's store; a value not stored gives its default.
void LoadPersistedSettings(const CWinApp& app, Settings& settings);
// Writes the eight values; a value the store refuses is dropped silently.
void SavePersistedSettings(CWinApp& app, Settings& settings);
