#pragma once

#include <QLoggingCategory>

// Diagnostics of the serial channel; silent unless enabled (QT_LOGGING_RULES="vexlin.serial=true").
Q_DECLARE_LOGGING_CATEGORY(lcSerial)

// Writes text to the serial channel's diagnostic output, without a line end of its own; errno is
// as before.
void OutputDebugString(const char* pszText);
