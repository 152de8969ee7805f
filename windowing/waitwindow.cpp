#include "windowing/waitwindow.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

CWaitWindow::CWaitWindow(QWidget* pOwner, const QString& caption, const QString& text)
    : QDialog(pOwner), m_delay(this), m_text(text), m_ownerClose(pOwner, [this] {
          m_bOwnerCloseRequested = true;
          Cancel();
      }) {
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    auto* pLayout = new QVBoxLayout(this);
    m_pLabel = new QLabel(text, this);
    m_pLabel->setTextFormat(Qt::PlainText);
    // Room for the counts of a large send, so that the window does not grow as they change.
    m_pLabel->setMinimumWidth(m_pLabel->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 36);
    pLayout->addWidget(m_pLabel);
    auto* pButtons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_pCancel = pButtons->button(QDialogButtonBox::Cancel);
    connect(m_pCancel, &QPushButton::clicked, this, &CWaitWindow::Cancel);
    pLayout->addWidget(pButtons);
    // A coarse timer may run out a little early; the window must not.
    m_delay.setTimerType(Qt::PreciseTimer);
    m_delay.setSingleShot(true);
    m_delay.setInterval(kDelayMs);
    connect(&m_delay, &QTimer::timeout, this, &CWaitWindow::OnDelayOver);
}

CWaitWindow::~CWaitWindow() = default;

void CWaitWindow::SetText(const QString& text) {
    m_text = text;
    // A hidden window takes the text when it appears: a fast send reports often.
    if (isVisible()) {
        m_pLabel->setText(text);
    }
}

void CWaitWindow::WaitBegins(std::function<void()> wake) {
    m_wake = std::move(wake);
    if (!m_bDelayStarted) {
        m_bDelayStarted = true;
        m_delay.start();
    }
    // The delay ran out between two waits: this wait starts with the window up, and its loop
    // reads TakesUserInput before it runs, so it needs no waking.
    if (m_bDelayOver && !isVisible() && !m_bCancelled) {
        ShowNow();
    }
}

void CWaitWindow::WaitEnds() {
    m_wake = nullptr;
}

void CWaitWindow::Progress(std::int64_t nDone, std::int64_t nTotal) {
    if (!m_progressFormat.isEmpty()) {
        SetText(m_progressFormat.arg(nDone).arg(nTotal));
    }
}

void CWaitWindow::reject() {
    Cancel();
}

void CWaitWindow::OnDelayOver() {
    m_bDelayOver = true;
    if (m_wake && !m_bCancelled) {
        ShowNow();
        // The wait runs its loop again, now letting user input through to this window.
        WakeTheWait();
    }
}

void CWaitWindow::ShowNow() {
    m_pLabel->setText(m_text);
    show();
    activateWindow();
    m_pCancel->setFocus();
}

void CWaitWindow::Cancel() {
    m_bCancelled = true;
    WakeTheWait();
}

void CWaitWindow::WakeTheWait() const {
    if (m_wake) {
        m_wake();
    }
}
