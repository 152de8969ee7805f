#include "comm/seriallines.h"

CSerialLineControl::CSerialLineControl(QObject* pParent) : QObject(pParent) {
    // A precise timer never fires early, so the lines are never read more than ten times a
    // second.
    m_pollTimer.setTimerType(Qt::PreciseTimer);
    m_pollTimer.setInterval(kPollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &CSerialLineControl::Poll);
    m_breakTimer.setSingleShot(true);
    m_breakTimer.setTimerType(Qt::PreciseTimer);
    m_breakTimer.setInterval(kBreakMs);
    connect(&m_breakTimer, &QTimer::timeout, this, &CSerialLineControl::EndBreak);
}

void CSerialLineControl::Attach(IModemLines* pLines) {
    Detach();
    if (pLines == nullptr) {
        return;
    }
    m_pLines = pLines;
    m_lines = m_pLines->ReadLines();
    if (m_lines) {
        m_pollTimer.start();
    }
    emit Changed();
}

void CSerialLineControl::Detach() {
    if (m_pLines == nullptr) {
        return;
    }
    if (m_breakTimer.isActive()) {
        m_breakTimer.stop();
        (void)m_pLines->SetBreak(false);
    }
    m_pollTimer.stop();
    m_pLines = nullptr;
    m_lines.reset();
    emit Changed();
}

QString CSerialLineControl::Text() const {
    return m_pLines != nullptr ? QString::fromStdString(ModemLinesText(m_lines)) : QString();
}

bool CSerialLineControl::CanToggleDtr() const {
    return m_pLines != nullptr && m_lines.has_value();
}

bool CSerialLineControl::CanToggleRts() const {
    return CanToggleDtr() && !m_pLines->DriverOwnsRts();
}

bool CSerialLineControl::CanSendBreak() const {
    return m_pLines != nullptr && !m_breakTimer.isActive();
}

std::optional<bool> CSerialLineControl::ToggleDtr() {
    return CanToggleDtr() ? Toggle(EModemOutput::Dtr) : std::nullopt;
}

std::optional<bool> CSerialLineControl::ToggleRts() {
    return CanToggleRts() ? Toggle(EModemOutput::Rts) : std::nullopt;
}

std::optional<bool> CSerialLineControl::Toggle(EModemOutput line) {
    const bool bHigh = !(line == EModemOutput::Dtr ? m_lines->bDtr : m_lines->bRts);
    // A refusal also shows in what the port reports next: the line as it was, or no lines at all.
    const bool bTaken = m_pLines->SetOutput(line, bHigh);
    Poll();
    return bTaken ? std::optional<bool>(bHigh) : std::nullopt;
}

bool CSerialLineControl::SendBreak() {
    if (!CanSendBreak() || !m_pLines->SetBreak(true)) {
        return false;
    }
    m_breakTimer.start();
    emit Changed();
    return true;
}

void CSerialLineControl::EndBreak() {
    if (m_pLines != nullptr) {
        (void)m_pLines->SetBreak(false);
        emit Changed();
    }
}

void CSerialLineControl::Poll() {
    if (m_pLines == nullptr) {
        return;
    }
    const std::optional<SModemLines> lines = m_pLines->ReadLines();
    if (!lines) {
        // No lines now means none to come (a pseudo-terminal, or a port that went away).
        m_pollTimer.stop();
    }
    if (lines != m_lines) {
        m_lines = lines;
        emit Changed();
    }
}
