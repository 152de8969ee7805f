#pragma once

#include <QProgressBar>

#include <cstdint>

// A progress bar whose range may be any unsigned 32-bit length (scaled onto the bar) and whose
// position may be stepped millions of times cheaply: the bar is updated only when its drawn value
// changes, and repainted at once at most a few dozen times a second, each time also letting the
// window repaint and the links deliver (no user input), so that it advances visibly and the
// window stays alive during long work on the user-interface thread. SetRange, SetPos and
// reaching the upper end always show at once. The position stays within the range; an upper end
// below the lower one makes the range empty, and an empty range draws an empty bar.
class CProgressCtrl : public QProgressBar {
    Q_OBJECT
public:
    explicit CProgressCtrl(QWidget* pParent = nullptr);

    void SetRange(std::uint32_t nLower, std::uint32_t nUpper);
    void SetPos(std::uint32_t nPos);
    void DeltaPos(std::uint32_t nStep); // stops at the upper end

protected:
    // Unscaled, for bars derived for tests.
    [[nodiscard]] std::uint32_t GetPos() const { return m_nPos; }
    [[nodiscard]] std::uint32_t GetUpper() const { return m_nUpper; }

private:
    [[nodiscard]] int BarValue() const;
    void Show(bool bForce);
    void ShowDeferred();

    std::uint32_t m_nLower = 0;
    std::uint32_t m_nUpper = 100;
    std::uint32_t m_nPos = 0;
    int m_nShift = 0; // the range is divided by 2^m_nShift onto the bar's steps
    int m_nShown = 0; // the bar's value as last set
    std::int64_t m_nLastPaintMs = 0;
    bool m_bDeferred = false; // a change held back by the rate limit waits for the event loop
};
