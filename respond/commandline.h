#pragma once

#include <QStringList>

// `vexlin respond` with the arguments that follow "respond": a responder without any window,
// display, session bus or settings store, in the core application that the caller made. Returns
// the exit status: 0 when it ended as asked (a signal, the count, the duration) or the peer
// closed, 2 when the link could not be made or a log could not be written, 64 for a usage or
// rules-file error.
[[nodiscard]] int RunRespondCommand(const QStringList& args);
