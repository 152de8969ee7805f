#pragma once

#include "check/checkargs.h"

#include <QString>

#include <optional>

// The files a run writes, each of which must be no other file of the run.
enum class ECheckWriter { RxLog, TxLog, JUnit };

// Why the file that writer is to write may not be written: a role listed before it reads or
// writes the same file, by whatever name ("cannot write F: it is the file of --send"). The roles
// in their order: the steps' files (--send, --expect), --rx-log, --tx-log, --junit; so each pair
// is told once, by the later. Files to be read may be one (an echo sends and expects one file).
// Only regular files and files not made yet count: a device or a pipe (like /dev/null for both
// logs) holds no bytes that one role could destroy for another. None when the writer has a file
// of its own, or none at all.
[[nodiscard]] std::optional<QString> FileOfAnotherRole(const SCheckArgs& args, ECheckWriter writer);
