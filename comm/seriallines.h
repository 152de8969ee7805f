#pragma once

#include "io/modemlines.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

// Works the modem lines of the open serial link for the window: reads the lines when attached and
// then at most ten times a second (never while detached), toggles DTR and RTS, and holds a break
// for a quarter of a second without blocking. A port without modem lines shows "lines: n/a",
// offers no toggles and is not read again; a break is still offered. Changed() tells of every
// change of the text or of what is offered.
class CSerialLineControl : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 100;
    static constexpr int kBreakMs = 250;

    explicit CSerialLineControl(QObject* pParent = nullptr);

    // Starts working pLines (nullptr detaches). The caller keeps pLines alive until Detach.
    void Attach(IModemLines* pLines);
    // Stops every timer and forgets the lines; a break under way is ended first.
    void Detach();

    // The input lines' text; empty while detached.
    [[nodiscard]] QString Text() const;
    [[nodiscard]] bool CanToggleDtr() const;
    // Not under RTS/CTS flow control, where the driver owns the line.
    [[nodiscard]] bool CanToggleRts() const;
    // Not while a break is under way.
    [[nodiscard]] bool CanSendBreak() const;

    // Each says what it did: the level a line was set to, whether a break began; none (false)
    // when it was not offered or the port refused.
    std::optional<bool> ToggleDtr();
    std::optional<bool> ToggleRts();
    bool SendBreak();

signals:
    void Changed();

private:
    void Poll();
    std::optional<bool> Toggle(EModemOutput line);
    void EndBreak();

    IModemLines* m_pLines = nullptr;
    std::optional<SModemLines> m_lines;
    QTimer m_pollTimer;
    QTimer m_breakTimer;
};
