#pragma once

#include "io/fileidentity.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

// The files the window writes, each by the role of its writer, so that no two writers, and no
// save, take one file by whatever name: two writers in one file would write over each other's
// bytes, and a save would put another file where a log writes.
enum class EFileRole {
    None,
    ReceiveLog,
    TransmitLog,
    ReceiveTiming,
    TransmitTiming,
    Settings,
};

struct SFileClaim {
    EFileRole role = EFileRole::None;
    SFileIdentity identity;
};

// The identity strPath gives a claim: none for a device or a pipe, which several writers may
// share, and for a path that cannot be known.
[[nodiscard]] std::optional<SFileIdentity> ClaimedIdentity(const std::string& strPath);
// The role of the claim on the file strPath names; None when no claim has it.
[[nodiscard]] EFileRole FindClaim(const std::vector<SFileClaim>& claims,
                                  const std::string& strPath);
// Why the writer in role taker (None for a save) may not have strPath: holder has it.
[[nodiscard]] QString TakenReason(const QString& strPath, EFileRole holder,
                                  EFileRole taker = EFileRole::None);
