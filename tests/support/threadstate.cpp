#include "support/threadstate.h"

#include <QDir>
#include <QFile>

#include <sys/syscall.h>

#include <optional>

namespace {

// The number of the system call the thread is blocked in; nothing while it runs or is gone.
[[nodiscard]] std::optional<long> BlockedCall(pid_t nThread) {
    // The file names the call a blocked thread waits in, and reads "running" otherwise.
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(nThread));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    bool bNumber = false;
    const long nCall = file.readAll().split(' ').value(0).trimmed().toLong(&bNumber);
    return bNumber ? std::optional<long>(nCall) : std::nullopt;
}

[[nodiscard]] bool IsPollCall(long nCall) {
#ifdef SYS_poll
    // Some architectures, such as arm64, have no poll call and go through ppoll.
    if (nCall == SYS_poll) {
        return true;
    }
#endif
    return nCall == SYS_ppoll;
}

} // namespace

QSet<pid_t> ThreadIds() {
    QSet<pid_t> ids;
    for (const QString& name : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs)) {
        bool bNumber = false;
        const int nId = name.toInt(&bNumber);
        // Skips "." and "..", which are listed too.
        if (bNumber) {
            ids.insert(nId);
        }
    }
    return ids;
}

bool SleepsInPoll(pid_t nThread) {
    const std::optional<long> call = BlockedCall(nThread);
    return call && IsPollCall(*call);
}

bool SleepsOnALock(pid_t nThread) {
    return BlockedCall(nThread) == SYS_futex;
}
