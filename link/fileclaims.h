#pragma once

#include "io/fileidentity.h"

#include <optional>
#include <string>
#include <vector>

// The files a front end reads and writes, each by the role it has there, so that no writer takes
// the file of another role by whatever name: two writers in one file would write over each
// other's bytes, and a log in a file that is sent, compared or saved would destroy it.
enum class EFileRole {
    None,
    ReceiveLog,
    TransmitLog,
    ReceiveTiming,  // the window's timing file of the receive log
    TransmitTiming, // the window's timing file of the transmit log
    Settings,       // the window's settings store
    SendFile,       // the file of a check's --send step
    ExpectFile,     // the file of a check's --expect step
    Report,         // the check's --junit report
};

struct SFileClaim {
    EFileRole role = EFileRole::None;
    SFileIdentity identity;
};

// The identity strPath gives a claim: that of a regular file, or of one not made yet. None for a
// device or a pipe, which holds no bytes that one role could destroy for another (like /dev/null
// for both logs), and for a path that cannot be known.
[[nodiscard]] std::optional<SFileIdentity> ClaimedIdentity(const std::string& strPath);
// The role of the first claim on the file strPath names; None when no claim has it, or when
// strPath gives no claim's identity.
[[nodiscard]] EFileRole FindClaim(const std::vector<SFileClaim>& claims,
                                  const std::string& strPath);
