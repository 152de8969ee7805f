#pragma once

#include "io/modemlines.h"

#include <QStringList>

#include <optional>

// Modem lines that only remember: what is read counts, what is set is noted ("DTR 0", "RTS 1",
// "break 1") and, unless refused, shows in the next read.
class CFakeModemLines : public IModemLines {
public:
    std::optional<SModemLines> m_lines = SModemLines{true, true, false, false, false, false};
    bool m_bOwnsRts = false;
    bool m_bRefuse = false;
    mutable int m_nReads = 0;
    QStringList m_calls;

    [[nodiscard]] std::optional<SModemLines> ReadLines() const override {
        ++m_nReads;
        return m_lines;
    }
    [[nodiscard]] bool SetOutput(EModemOutput line, bool bHigh) override {
        const bool bDtr = line == EModemOutput::Dtr;
        m_calls << QStringLiteral("%1 %2").arg(bDtr ? "DTR" : "RTS").arg(bHigh ? 1 : 0);
        if (m_bRefuse || !m_lines) {
            return false;
        }
        (bDtr ? m_lines->bDtr : m_lines->bRts) = bHigh;
        return true;
    }
    [[nodiscard]] bool SetBreak(bool bOn) override {
        m_calls << QStringLiteral("break %1").arg(bOn ? 1 : 0);
        return !m_bRefuse;
    }
    [[nodiscard]] bool DriverOwnsRts() const override { return m_bOwnsRts; }
};
