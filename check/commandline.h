#pragma once

#include <QStringList>

// `vexlin check` with the arguments that follow "check": a check run without any window, display,
// session bus or settings store, in the core application that the caller made. Returns the exit
// status: 0, 1 or 2 from a check, 64 for a usage error.
[[nodiscard]] int RunCheckCommand(const QStringList& args);
