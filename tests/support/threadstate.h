#pragma once

#include <QSet>

#include <sys/types.h>

// The ids of this process's threads right now.
[[nodiscard]] QSet<pid_t> ThreadIds();

// Whether the thread sleeps in poll(), that is: it waits for a descriptor and has nothing to do
// until one becomes ready. A thread that would still act on what is already pending never sleeps
// there, so once a thread does, whatever it was going to post has been posted.
[[nodiscard]] bool SleepsInPoll(pid_t nThread);
// Whether the thread sleeps on a lock or a condition (a futex): it waits for another thread.
[[nodiscard]] bool SleepsOnALock(pid_t nThread);
