#pragma once

#include <QProgressBar>

#include <cstdint>

// A progress bar whose range may be any unsigned 32-bit length (scaled onto the bar) and whose
// position may be stepped millions of times cheaply: the bar is updated only when its drawn value
// changes, and repainted at once (without an event loop) at most a few dozen times a second, so
// it advances visibly during long work on the user-interface thread.
class CProgressCtrl : public QProgressBar {
    Q_OBJECT
public:
    explicit CProgressCtrl(QWidget* pParent = nullptr);

    void SetRange(std::uint32_t nLower, std::uint32_t nUpper);
    void SetPos(std::uint32_t nPos);
    void DeltaPos(std::uint32_t nStep); // stops at the upper end
    [[nodiscard]] std::uint32_t GetPos() const { return m_nPos; }
    [[nodiscard]] std::uint32_t GetUpper() const { return m_nUpper; }

private:
    void Show(bool bForce);

    std::uint32_t m_nLower = 0;
    std::uint32_t m_nUpper = 100;
    std::uint32_t m_nPos = 0;
    std::int64_t m_nLastPaintMs = 0;
};
