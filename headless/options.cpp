/*
 * Reads a time in seconds, and prints a command's text or usage error, returning the exit status.
 */
#include "headless/options.h"

#include <QTextStream>

#include <algorithm>
#include <cmath>

std::optional<QString> SetSeconds(int& rnMs, const QString& strOption, const QString& strValue) {
    bool bOk = false;
    const double dSeconds = strValue.toDouble(&bOk);
    if (!bOk || !std::isfinite(dSeconds) || dSeconds <= 0 || dSeconds > 86400) {
        return QStringLiteral("%1 needs seconds above 0, not \"%2\"").arg(strOption, strValue);
    }
    // "0.0001" rounds to 0 ms and is raised to 1; a day, 86400000 ms, fits an int.
    rnMs = std::max(1, static_cast<int>(std::lround(dSeconds * 1000)));
    return std::nullopt;
}

int UsageError(const QString& strReason, const QString& strUsage) {
    QTextStream err(stderr);
    err << "vexlin: " << strReason << '\n' << strUsage;
    return kUsageError;
}

int PrintAndExit(const QString& strText) {
    QTextStream out(stdout);
    out << strText;
    return 0;
}
