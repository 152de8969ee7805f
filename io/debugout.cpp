#include "io/debugout.h"

#include <cerrno>

// Debug messages are off by default: only warnings and worse pass without a logging rule.
Q_LOGGING_CATEGORY(lcSerial, "vexlin.serial", QtWarningMsg)

void OutputDebugString(const char* pszText) {
    // Telling of a failure must not change its reason: the first use of a category reads the
    // logging rules from files that need not exist, which sets errno.
    const int nError = errno;
    if (pszText != nullptr) {
        qCDebug(lcSerial, "%s", pszText);
    }
    errno = nError;
}
