#pragma once

#include "respond/respondargs.h"
#include "respond/rules.h"

#include <QString>

#include <optional>

// Why a log of the run may not be written: it is a file that the rules read (the rules file, the
// file of a reply-file line), or, for the transmit log, the receive log, by whatever name
// ("cannot write F: it is the file of --rules"). Only regular files and files not made yet count:
// a device or a pipe (like /dev/null for both logs) holds no bytes that a log could destroy. None
// when the logs have files of their own, or there are none.
[[nodiscard]] std::optional<QString> LogInAFileOfTheRun(const SRespondArgs& args,
                                                        const SRules& rules);
