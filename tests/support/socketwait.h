#pragma once

#include "platform/asyncsocket.h"

// Waits, without running the event loop (so that no notification is delivered meanwhile), until
// nBytes are pending on hSocket, or a generous time-out passed; true when they are.
bool WaitPending(SOCKET hSocket, int nBytes);

// Lets the event loop run a while with nothing to wait for, so that a notification that should
// not come would come.
void ProcessEventsForAWhile();
