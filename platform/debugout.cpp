#include "platform/debugout.h"

// Debug messages are off by default: only warnings and worse pass without a logging rule.
Q_LOGGING_CATEGORY(lcSerial, "vexlin.serial", QtWarningMsg)

void OutputDebugString(const char* pszText) {
    if (pszText != nullptr) {
        qCDebug(lcSerial, "%s", pszText);
    }
}
