#include "windowing/progressctrl.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {

constexpr std::int64_t kPaintIntervalMs = 33; // about 30 repaints a second
constexpr std::uint32_t kMaxBarSteps = 0xFFFF;

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CProgressCtrl::CProgressCtrl(QWidget* pParent) : QProgressBar(pParent) {
    setTextVisible(false);
    SetRange(m_nLower, m_nUpper);
}

void CProgressCtrl::SetRange(std::uint32_t nLower, std::uint32_t nUpper) {
    m_nLower = nLower;
    m_nUpper = nUpper < nLower ? nLower : nUpper;
    m_nPos = std::clamp(m_nPos, m_nLower, m_nUpper);
    const std::uint32_t nSpan = m_nUpper - m_nLower;
    // A bar is a few hundred pixels wide: 65,535 steps are finer than it can draw, and keep the
    // drawn value from changing on every one of millions of small steps.
    m_nShift = 0;
    while ((nSpan >> m_nShift) > kMaxBarSteps) {
        ++m_nShift;
    }
    // An empty range keeps a one-step bar: Qt draws 0..0 as a busy indicator.
    const int nMaximum = nSpan == 0 ? 1 : static_cast<int>(nSpan >> m_nShift);
    m_nShown = BarValue();
    setRange(0, nMaximum);
    setValue(m_nShown);
}

void CProgressCtrl::SetPos(std::uint32_t nPos) {
    m_nPos = std::clamp(nPos, m_nLower, m_nUpper);
    Show(true);
}

void CProgressCtrl::DeltaPos(std::uint32_t nStep) {
    m_nPos = nStep >= m_nUpper - m_nPos ? m_nUpper : m_nPos + nStep;
    Show(m_nPos == m_nUpper);
}

int CProgressCtrl::BarValue() const {
    return static_cast<int>((m_nPos - m_nLower) >> m_nShift);
}

void CProgressCtrl::Show(bool bForce) {
    const int nValue = BarValue();
    if (nValue == m_nShown) {
        return;
    }
    const std::int64_t nNow = NowMs();
    if (!bForce && nNow - m_nLastPaintMs < kPaintIntervalMs) {
        ShowDeferred();
        return;
    }
    m_nLastPaintMs = nNow;
    m_nShown = nValue;
    // QProgressBar repaints at once (synchronously) when the new value changes what it draws.
    setValue(nValue);
    // The work that steps the bar runs on the user-interface thread: let the window repaint
    // (what a closed dialog uncovered, the bar itself) and the links deliver, but take no input.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Work that stops stepping before the end (or between steps) still gets its last value drawn.
void CProgressCtrl::ShowDeferred() {
    if (m_bDeferred) {
        return;
    }
    m_bDeferred = true;
    QTimer::singleShot(kPaintIntervalMs, this, [this] {
        m_bDeferred = false;
        Show(true);
    });
}
