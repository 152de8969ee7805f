/*
 * Polls for the active modal wait window, records what it shows and cancels it with one click when
 * the condition agrees.
 */
#include "support/waitwindowanswerer.h"

#include "windowing/waitwindow.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <utility>

void ClickThroughWindow(QWidget* pWidget) {
    QWidget* pTop = pWidget->window();
    // The click goes to the native window, so the top-level window must have one already.
    QTest::mouseClick(pTop->windowHandle(), Qt::LeftButton, {},
                      pWidget->mapTo(pTop, pWidget->rect().center()));
}

CWaitWindowAnswerer::CWaitWindowAnswerer(std::function<bool(const CWaitWindow&)> cancelWhen)
    : m_cancelWhen(std::move(cancelWhen)) {
    m_clock.start();
    m_timer.setInterval(2);
    connect(&m_timer, &QTimer::timeout, this, &CWaitWindowAnswerer::Look);
    m_timer.start();
}

CWaitWindowAnswerer::~CWaitWindowAnswerer() = default;

void CWaitWindowAnswerer::Look() {
    auto* pWindow = qobject_cast<CWaitWindow*>(QApplication::activeModalWidget());
    if (pWindow == nullptr || !pWindow->isVisible() || m_bClicked) {
        return;
    }
    if (m_nShownAfterMs < 0) {
        m_nShownAfterMs = m_clock.elapsed();
        m_caption = pWindow->windowTitle();
        m_pOwner = pWindow->parentWidget();
        m_bModal = pWindow->windowModality() == Qt::ApplicationModal;
    }
    const auto* pLabel = pWindow->findChild<QLabel*>();
    const QString text = pLabel != nullptr ? pLabel->text() : QString();
    // Compared with the last text alone, so A, B, A is recorded as three entries.
    if (m_texts.isEmpty() || m_texts.back() != text) {
        m_texts << text;
    }
    // A refusal leaves the window for the next tick, 2 ms later; an empty condition cancels at
    // once.
    if (m_cancelWhen && !m_cancelWhen(*pWindow)) {
        return;
    }
    auto* pButtons = pWindow->findChild<QDialogButtonBox*>();
    QPushButton* pCancel =
        pButtons != nullptr ? pButtons->button(QDialogButtonBox::Cancel) : nullptr;
    if (pCancel != nullptr) {
        // Set before the click, whose handling can run events and so this function again.
        m_bClicked = true;
        ClickThroughWindow(pCancel);
    }
}
