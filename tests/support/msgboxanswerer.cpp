/*
 * A repeating 2 ms timer calls Look, which takes the active modal message box, records it once and
 * then, unless held, answers it. Release clears the hold and calls Look itself, so an open box is
 * answered without waiting for the next tick.
 */
#include "support/msgboxanswerer.h"

#include <QAbstractButton>
#include <QApplication>

CMessageBoxAnswerer::CMessageBoxAnswerer() {
    m_timer.setInterval(2);
    connect(&m_timer, &QTimer::timeout, this, &CMessageBoxAnswerer::Look);
    m_timer.start();
}

CMessageBoxAnswerer::~CMessageBoxAnswerer() = default;

QStringList CMessageBoxAnswerer::Texts() const {
    QStringList texts;
    for (const SeenMessageBox& box : m_seen) {
        texts << box.text;
    }
    return texts;
}

bool CMessageBoxAnswerer::IsBoxOpen() const {
    return !m_pOpen.isNull() && m_pOpen->isVisible();
}

void CMessageBoxAnswerer::Release() {
    m_bHold = false;
    Look();
}

void CMessageBoxAnswerer::Look() {
    auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (pBox == nullptr || !pBox->isVisible()) {
        return;
    }
    m_pOpen = pBox;
    // A box that is on top again after a nested one closed was recorded already.
    m_recorded.removeAll(nullptr);
    // Destroyed boxes have become null pointers, so a new box at a reused address is still
    // recorded. A box object shown again while it lives is not.
    if (!m_recorded.contains(pBox)) {
        m_recorded.append(pBox);
        QStringList buttons;
        for (const QAbstractButton* pButton : pBox->buttons()) {
            buttons << pButton->text();
        }
        m_seen.append({pBox->text(), pBox->windowTitle(), pBox->icon(), pBox->parentWidget(),
                       static_cast<int>(pBox->buttons().size()), pBox->textFormat(),
                       pBox->informativeText(), buttons});
    }
    if (m_bHold) {
        return;
    }
    for (QAbstractButton* pButton : pBox->buttons()) {
        // The text must match exactly, including any mnemonic ampersand. Without a match, the box
        // gets the default answer below.
        if (!m_strPress.isEmpty() && pButton->text() == m_strPress) {
            pButton->click();
            return;
        }
    }
    QAbstractButton* pOk = pBox->button(QMessageBox::Ok);
    if (pOk != nullptr) {
        pOk->click();
    } else {
        pBox->reject();
    }
}
