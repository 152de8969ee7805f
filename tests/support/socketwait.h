#pragma once

#include "io/asyncsocket.h"

// Waits, without running the event loop (so that no notification is delivered meanwhile), until
// nBytes are pending on hSocket, or a generous time-out passed; true when they are.
bool WaitPending(SOCKET hSocket, int nBytes);

// Runs the event loop until a marker arrives: a byte written now to a socket pair of its own.
// The loop hands out every ready socket in the same pass and queued calls before the next, so by
// the time the marker arrives, every notification that was due when it was written has been
// delivered: one that has not come by then does not come. False if the marker never arrived.
[[nodiscard]] bool DeliverDueNotifications();
