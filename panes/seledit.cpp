#include "panes/seledit.h"

#include "common/messages.h"
#include "panes/seleditaccessible.h"
#include "platform/dialog.h"
#include "platform/waitcursor.h"
#include "platform/wnd.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace {

constexpr int kMargin = 2; // pixels left of the first column
constexpr int kCaretWidth = 1;
constexpr int kWaitCursorCopy = 1 << 20;
constexpr qsizetype kMaxToldText = 32 * 1024; // larger texts are not sent in text events
constexpr int kDefaultFrameMs = 16;           // when the screen does not say its refresh rate

bool HasPicture(unsigned char ch) {
    return ch >= 0x20 && !(ch >= 0x7F && ch < 0xA0);
}

enum class ECharClass { Space, LineBreak, Word };

ECharClass ClassOf(char ch) {
    if (ch == ' ' || ch == '\t') {
        return ECharClass::Space;
    }
    return (ch == '\r' || ch == '\n') ? ECharClass::LineBreak : ECharClass::Word;
}

} // namespace

CSelEdit::CSelEdit(QWidget* pParent) : QAbstractScrollArea(pParent) {
    InstallSelEditAccessible();
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    UpdateMetrics();
    UpdateScrollBars();
}

CSelEdit::~CSelEdit() = default;

void CSelEdit::SetText(const QByteArray& text) {
    const QByteArray& current = m_lines.Text();
    if (text.constData() == current.constData() && text.size() == current.size()) {
        return;
    }
    const bool bSelectionMoves = m_nSelAnchor != 0 || m_nCaret != 0;
    const int nFirstLine = GetFirstVisibleLine();
    // A view that shows the end of its text keeps showing the end, so that arriving data comes
    // into view; a new text in an empty edit (an import) shows its start unless the edit follows
    // new data.
    const bool bFollowEnd =
        (!current.isEmpty() || m_bFollowsNewData) && nFirstLine >= verticalScrollBar()->maximum();
    m_lines.Build(text);
    m_nSelAnchor = 0;
    m_nCaret = 0;
    m_nGoalColumn = -1;
    UpdateScrollBars();
    ScrollQuietly(bFollowEnd ? verticalScrollBar()->maximum() : nFirstLine);
    TextChanged();
    if (bSelectionMoves) {
        Report();
    }
}

void CSelEdit::GetSel(int& nStart, int& nEnd) const {
    nStart = std::min(m_nSelAnchor, m_nCaret);
    nEnd = std::max(m_nSelAnchor, m_nCaret);
}

void CSelEdit::SetSel(int nStart, int nEnd) {
    if (nEnd < 0) {
        nEnd = m_lines.Length();
    }
    m_nGoalColumn = -1;
    Select(nStart < 0 ? nEnd : nStart, nEnd);
}

void CSelEdit::ScrollCaret() {
    ScrollToPos(m_nCaret);
}

int CSelEdit::GetFirstVisibleLine() const {
    return verticalScrollBar()->value();
}

void CSelEdit::LineScroll(int nLines) {
    const std::int64_t nTarget = std::int64_t{GetFirstVisibleLine()} + nLines;
    ScrollQuietly(static_cast<int>(std::clamp<std::int64_t>(nTarget, 0, m_lines.LineCount())));
}

int CSelEdit::GetLineCount() const {
    return m_lines.LineCount();
}

bool CSelEdit::event(QEvent* pEvent) {
    if (pEvent->type() == QEvent::ShortcutOverride) {
        // Keys the edit handles itself must not trigger a window's shortcut instead.
        auto* pKey = static_cast<QKeyEvent*>(pEvent);
        EMotion motion{};
        bool bExtend = false;
        if (pKey == QKeySequence::Copy || pKey == QKeySequence::SelectAll ||
            FindMotion(pKey, motion, bExtend)) {
            pEvent->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(pEvent);
}

void CSelEdit::paintEvent(QPaintEvent* pEvent) {
    QPainter painter(viewport());
    const QPalette& pal = palette();
    const QColor highlight = pal.color(QPalette::Active, QPalette::Highlight);
    const QColor highlightedText = pal.color(QPalette::Active, QPalette::HighlightedText);
    const QRect area = pEvent->rect();
    const int nFirst = GetFirstVisibleLine();
    const int nTop = nFirst + std::max(0, area.top()) / m_nLineHeight;
    const int nBottom = std::min(m_lines.LineCount() - 1, nFirst + area.bottom() / m_nLineHeight);
    const int nScrollX = horizontalScrollBar()->value();
    const int nColFirst = std::max(0, qFloor((nScrollX - kMargin) / m_nCharWidth));
    const int nColCount = qCeil(viewport()->width() / m_nCharWidth) + 2;
    int nSelStart = 0;
    int nSelEnd = 0;
    GetSel(nSelStart, nSelEnd);

    for (int nLine = nTop; nLine <= nBottom; ++nLine) {
        const int nStart = m_lines.LineStart(nLine);
        const int nLength = m_lines.LineLength(nLine);
        const int nFrom = std::min(nColFirst, nLength);
        const int nTo = std::min(nLength, nColFirst + nColCount);
        const qreal y = (nLine - nFirst) * m_nLineHeight;
        painter.setPen(pal.color(QPalette::Text));
        DrawCells(painter, nStart + nFrom, nTo - nFrom, QPointF(ColumnX(nFrom), y + m_nAscent));
        const int nSelFrom = std::clamp(nSelStart - nStart, nFrom, nTo);
        const int nSelTo = std::clamp(nSelEnd - nStart, nFrom, nTo);
        if (nSelFrom < nSelTo) {
            const QRectF cells(ColumnX(nSelFrom), y, (nSelTo - nSelFrom) * m_nCharWidth,
                               m_nLineHeight);
            painter.fillRect(cells, highlight);
            painter.setPen(highlightedText);
            DrawCells(painter, nStart + nSelFrom, nSelTo - nSelFrom,
                      QPointF(cells.left(), y + m_nAscent));
        }
    }
    if (hasFocus() && m_bCaretShown) {
        const QRect caret(CharRect(m_nCaret).topLeft(), QSize(kCaretWidth, m_nLineHeight));
        painter.fillRect(caret, pal.color(QPalette::Text));
    }
}

void CSelEdit::resizeEvent(QResizeEvent* pEvent) {
    QAbstractScrollArea::resizeEvent(pEvent);
    UpdateScrollBars();
}

void CSelEdit::changeEvent(QEvent* pEvent) {
    QAbstractScrollArea::changeEvent(pEvent);
    if (pEvent->type() == QEvent::FontChange) {
        UpdateMetrics();
        UpdateScrollBars();
        viewport()->update();
    }
}

bool CSelEdit::FindMotion(const QKeyEvent* pEvent, EMotion& motion, bool& bExtend) {
    struct CBinding {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        EMotion motion;
    };
    static constexpr std::array<CBinding, 12> kBindings{{
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, EMotion::CharLeft},
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, EMotion::CharRight},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, EMotion::WordLeft},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, EMotion::WordRight},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, EMotion::LineUp},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, EMotion::LineDown},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, EMotion::PageUp},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, EMotion::PageDown},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, EMotion::LineStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, EMotion::LineEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument,
         EMotion::TextStart},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, EMotion::TextEnd},
    }};
    for (const CBinding& binding : kBindings) {
        if (pEvent->matches(binding.move) || pEvent->matches(binding.select)) {
            motion = binding.motion;
            bExtend = pEvent->matches(binding.select);
            return true;
        }
    }
    return false;
}

void CSelEdit::keyPressEvent(QKeyEvent* pEvent) {
    EMotion motion{};
    bool bExtend = false;
    if (pEvent == QKeySequence::SelectAll) {
        SelectAll();
    } else if (pEvent == QKeySequence::Copy) {
        CopyToClipboard();
    } else if (FindMotion(pEvent, motion, bExtend)) {
        MoveCaret(motion, bExtend);
    } else if (pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter ||
               (!pEvent->text().isEmpty() && pEvent->text().front().isPrint())) {
        // Read-only: typing changes nothing, and Enter stays in the edit as in any multi-line
        // edit, instead of pressing the window's default button.
        pEvent->accept();
    } else {
        QAbstractScrollArea::keyPressEvent(pEvent);
    }
}

void CSelEdit::mousePressEvent(QMouseEvent* pEvent) {
    if (pEvent->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(pEvent);
        return;
    }
    const int nPos = PosAt(pEvent->position().toPoint());
    const bool bExtend = pEvent->modifiers().testFlag(Qt::ShiftModifier);
    m_nGoalColumn = -1;
    Select(bExtend ? m_nSelAnchor : nPos, nPos);
    ScrollCaret();
    m_bDragging = true;
}

void CSelEdit::mouseMoveEvent(QMouseEvent* pEvent) {
    if (m_bDragging && pEvent->buttons().testFlag(Qt::LeftButton)) {
        DragTo(pEvent->position().toPoint());
    }
}

void CSelEdit::mouseReleaseEvent(QMouseEvent* pEvent) {
    if (pEvent->button() == Qt::LeftButton) {
        m_bDragging = false;
        m_dragTimer.stop();
    }
}

void CSelEdit::mouseDoubleClickEvent(QMouseEvent* pEvent) {
    if (pEvent->button() == Qt::LeftButton) {
        SelectWordAt(PosAt(pEvent->position().toPoint()));
        m_bDragging = false;
    }
}

void CSelEdit::contextMenuEvent(QContextMenuEvent* pEvent) {
    QMenu menu(this);
    QAction* pCopy = menu.addAction(QStringLiteral("&Copy"));
    pCopy->setShortcut(QKeySequence::Copy);
    pCopy->setEnabled(m_nSelAnchor != m_nCaret);
    QAction* pSelectAll = menu.addAction(QStringLiteral("Select &All"));
    pSelectAll->setShortcut(QKeySequence::SelectAll);
    const QAction* pChosen = menu.exec(pEvent->globalPos());
    if (pChosen == pCopy) {
        CopyToClipboard();
    } else if (pChosen == pSelectAll) {
        SelectAll();
    }
}

void CSelEdit::focusInEvent(QFocusEvent* pEvent) {
    QAbstractScrollArea::focusInEvent(pEvent);
    RestartBlink();
    viewport()->update();
}

void CSelEdit::focusOutEvent(QFocusEvent* pEvent) {
    QAbstractScrollArea::focusOutEvent(pEvent);
    m_blinkTimer.stop();
    m_bDragging = false;
    m_dragTimer.stop();
    viewport()->update();
}

void CSelEdit::timerEvent(QTimerEvent* pEvent) {
    if (pEvent->timerId() == m_blinkTimer.timerId()) {
        m_bCaretShown = !m_bCaretShown;
        viewport()->update(CharRect(m_nCaret));
    } else if (pEvent->timerId() == m_dragTimer.timerId()) {
        DragTo(m_dragPoint);
    } else if (pEvent->timerId() == m_frameTimer.timerId()) {
        if (std::exchange(m_bTextPending, false)) {
            ShowText();
        } else {
            m_frameTimer.stop();
        }
    } else {
        QAbstractScrollArea::timerEvent(pEvent);
    }
}

void CSelEdit::scrollContentsBy(int /*nDx*/, int nDy) {
    viewport()->update();
    if (nDy == 0) {
        return;
    }
    if (!m_bQuietScroll) {
        if (CWnd* pParent = GetParentWnd(this)) {
            const auto nId = static_cast<UINT>(GetDlgCtrlID(this));
            pParent->SendMessage(WM_COMMAND, MAKEWPARAM(nId, EN_VSCROLL),
                                 reinterpret_cast<LPARAM>(this));
        }
    }
    Report();
}

void CSelEdit::UpdateMetrics() {
    const QFontMetricsF metrics(font());
    m_nCharWidth = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('0')));
    m_nLineHeight = std::max(1, qCeil(metrics.lineSpacing()));
    m_nAscent = qCeil(metrics.ascent());
    m_rawFont = QRawFont::fromFont(font());
    // The box keeps every character one cell wide; a face without it falls back to a dot.
    QChar chNoPicture = QLatin1Char('.');
    for (const char16_t ch : {u'\u25AF', u'\u00B7'}) {
        if (m_rawFont.supportsCharacter(QChar(ch)) &&
            qFuzzyCompare(metrics.horizontalAdvance(QChar(ch)), m_nCharWidth)) {
            chNoPicture = QChar(ch);
            break;
        }
    }
    QString shown(static_cast<qsizetype>(m_glyphs.size()), chNoPicture);
    for (int ch = 0; ch < static_cast<int>(shown.size()); ++ch) {
        if (HasPicture(static_cast<unsigned char>(ch)) && m_rawFont.supportsCharacter(QChar(ch))) {
            shown[ch] = QChar(ch);
        }
    }
    const QList<quint32> glyphs = m_rawFont.glyphIndexesForString(shown);
    for (std::size_t n = 0; n < m_glyphs.size(); ++n) {
        m_glyphs[n] = n < static_cast<std::size_t>(glyphs.size()) ? glyphs[qsizetype(n)] : 0;
    }
}

void CSelEdit::UpdateScrollBars() {
    const QScopedValueRollback quiet(m_bQuietScroll, true);
    const int nRows = VisibleRows();
    QScrollBar* pVertical = verticalScrollBar();
    pVertical->setRange(0, std::max(0, m_lines.LineCount() - nRows));
    pVertical->setPageStep(nRows);
    const int nContentWidth =
        2 * kMargin + qCeil(m_lines.MaxLineLength() * m_nCharWidth) + kCaretWidth;
    QScrollBar* pHorizontal = horizontalScrollBar();
    pHorizontal->setRange(0, std::max(0, nContentWidth - viewport()->width()));
    pHorizontal->setPageStep(viewport()->width());
    pHorizontal->setSingleStep(qCeil(m_nCharWidth));
}

void CSelEdit::Select(int nAnchor, int nCaret) {
    const int nLength = m_lines.Length();
    nAnchor = std::clamp(nAnchor, 0, nLength);
    nCaret = std::clamp(nCaret, 0, nLength);
    if (nAnchor == m_nSelAnchor && nCaret == m_nCaret) {
        RestartBlink();
        return;
    }
    int nOldStart = 0;
    int nOldEnd = 0;
    GetSel(nOldStart, nOldEnd);
    const int nOldCaret = m_nCaret;
    m_nSelAnchor = nAnchor;
    m_nCaret = nCaret;
    RestartBlink();
    viewport()->update();
    if (QAccessible::isActive()) {
        int nStart = 0;
        int nEnd = 0;
        GetSel(nStart, nEnd);
        if (nStart != nOldStart || nEnd != nOldEnd) {
            QAccessibleTextSelectionEvent selectionEvent(this, nStart, nEnd);
            selectionEvent.setCursorPosition(m_nCaret);
            QAccessible::updateAccessibility(&selectionEvent);
        }
        if (m_nCaret != nOldCaret) {
            QAccessibleTextCursorEvent cursorEvent(this, m_nCaret);
            QAccessible::updateAccessibility(&cursorEvent);
        }
    }
    Report();
}

void CSelEdit::MoveCaret(EMotion motion, bool bExtend) {
    const bool bVertical = motion == EMotion::LineUp || motion == EMotion::LineDown ||
                           motion == EMotion::PageUp || motion == EMotion::PageDown;
    if (!bVertical) {
        m_nGoalColumn = -1;
    } else if (m_nGoalColumn < 0) {
        m_nGoalColumn = m_nCaret - m_lines.LineStart(m_lines.LineFromPos(m_nCaret));
    }
    int nPos = MovedPos(motion);
    int nStart = 0;
    int nEnd = 0;
    GetSel(nStart, nEnd);
    if (!bExtend && nStart != nEnd && motion == EMotion::CharLeft) {
        nPos = nStart; // an arrow first collapses the selection to its side
    } else if (!bExtend && nStart != nEnd && motion == EMotion::CharRight) {
        nPos = nEnd;
    }
    if (motion == EMotion::PageUp || motion == EMotion::PageDown) {
        const int nPage = motion == EMotion::PageUp ? -VisibleRows() : VisibleRows();
        verticalScrollBar()->setValue(GetFirstVisibleLine() + nPage);
    }
    const int nGoal = m_nGoalColumn;
    Select(bExtend ? m_nSelAnchor : nPos, nPos);
    m_nGoalColumn = nGoal;
    ScrollCaret();
}

int CSelEdit::MovedPos(EMotion motion) const {
    const QByteArray& text = m_lines.Text();
    const int nLength = m_lines.Length();
    const int nLine = m_lines.LineFromPos(m_nCaret);
    switch (motion) {
    case EMotion::CharLeft:
        if (m_nCaret >= 2 && text.at(m_nCaret - 1) == '\n' && text.at(m_nCaret - 2) == '\r') {
            return m_nCaret - 2;
        }
        return std::max(0, m_nCaret - 1);
    case EMotion::CharRight:
        if (m_nCaret + 1 < nLength && text.at(m_nCaret) == '\r' && text.at(m_nCaret + 1) == '\n') {
            return m_nCaret + 2;
        }
        return std::min(nLength, m_nCaret + 1);
    case EMotion::WordLeft:
        return WordStart(m_nCaret);
    case EMotion::WordRight:
        return WordEnd(m_nCaret);
    case EMotion::LineUp:
        return VerticalMove(-1);
    case EMotion::LineDown:
        return VerticalMove(1);
    case EMotion::PageUp:
        return VerticalMove(-VisibleRows());
    case EMotion::PageDown:
        return VerticalMove(VisibleRows());
    case EMotion::LineStart:
        return m_lines.LineStart(nLine);
    case EMotion::LineEnd:
        return m_lines.LineStart(nLine) + m_lines.LineLength(nLine);
    case EMotion::TextStart:
        return 0;
    case EMotion::TextEnd:
        return nLength;
    }
    return m_nCaret;
}

int CSelEdit::VerticalMove(int nLines) const {
    const int nLine =
        std::clamp(m_lines.LineFromPos(m_nCaret) + nLines, 0, m_lines.LineCount() - 1);
    return m_lines.LineStart(nLine) + std::min(m_nGoalColumn, m_lines.LineLength(nLine));
}

// Ctrl+Left: back over spaces, then over one line break or one run of word characters.
int CSelEdit::WordStart(int nPos) const {
    const QByteArray& text = m_lines.Text();
    while (nPos > 0 && ClassOf(text.at(nPos - 1)) == ECharClass::Space) {
        --nPos;
    }
    if (nPos > 0 && ClassOf(text.at(nPos - 1)) == ECharClass::LineBreak) {
        const int nLine = m_lines.LineFromPos(nPos);
        return nPos == m_lines.LineStart(nLine) && nLine > 0
                   ? m_lines.LineStart(nLine - 1) + m_lines.LineLength(nLine - 1)
                   : nPos - 1;
    }
    while (nPos > 0 && ClassOf(text.at(nPos - 1)) == ECharClass::Word) {
        --nPos;
    }
    return nPos;
}

// Ctrl+Right: over one run of word characters or one line break, then over spaces.
int CSelEdit::WordEnd(int nPos) const {
    const QByteArray& text = m_lines.Text();
    const int nLength = m_lines.Length();
    if (nPos < nLength && ClassOf(text.at(nPos)) == ECharClass::LineBreak) {
        nPos = m_lines.LineStart(m_lines.LineFromPos(nPos) + 1);
        if (nPos <= m_nCaret) {
            return nLength;
        }
    } else {
        while (nPos < nLength && ClassOf(text.at(nPos)) == ECharClass::Word) {
            ++nPos;
        }
    }
    while (nPos < nLength && ClassOf(text.at(nPos)) == ECharClass::Space) {
        ++nPos;
    }
    return nPos;
}

void CSelEdit::SelectWordAt(int nPos) {
    const QByteArray& text = m_lines.Text();
    const int nLength = m_lines.Length();
    if (nPos == nLength || (nPos > 0 && ClassOf(text.at(nPos)) != ECharClass::Word)) {
        --nPos; // a click right behind a word takes that word
    }
    if (nPos < 0 || ClassOf(text.at(nPos)) == ECharClass::LineBreak) {
        SetSel(nPos + 1, nPos + 1);
        return;
    }
    const ECharClass kind = ClassOf(text.at(nPos));
    int nStart = nPos;
    int nEnd = nPos + 1;
    while (nStart > 0 && ClassOf(text.at(nStart - 1)) == kind) {
        --nStart;
    }
    while (nEnd < nLength && ClassOf(text.at(nEnd)) == kind) {
        ++nEnd;
    }
    SetSel(nStart, nEnd);
}

void CSelEdit::SelectAll() {
    SetSel(0, m_lines.Length());
}

void CSelEdit::CopyToClipboard() const {
    int nStart = 0;
    int nEnd = 0;
    GetSel(nStart, nEnd);
    if (nStart == nEnd) {
        return;
    }
    std::optional<CWaitCursor> wait;
    if (nEnd - nStart > kWaitCursorCopy) {
        wait.emplace();
    }
    QApplication::clipboard()->setText(
        QString::fromLatin1(m_lines.Text().constData() + nStart, nEnd - nStart));
}

void CSelEdit::ScrollToPos(int nPos) {
    const int nLine = m_lines.LineFromPos(nPos);
    const int nFirst = GetFirstVisibleLine();
    const int nRows = VisibleRows();
    if (nLine < nFirst) {
        verticalScrollBar()->setValue(nLine);
    } else if (nLine >= nFirst + nRows) {
        verticalScrollBar()->setValue(nLine - nRows + 1);
    }
    QScrollBar* pHorizontal = horizontalScrollBar();
    const int nX = qFloor((nPos - m_lines.LineStart(nLine)) * m_nCharWidth) + kMargin;
    if (nX - kMargin < pHorizontal->value()) {
        pHorizontal->setValue(nX - kMargin);
    } else if (nX + kCaretWidth + kMargin > pHorizontal->value() + viewport()->width()) {
        pHorizontal->setValue(nX + kCaretWidth + kMargin - viewport()->width());
    }
}

void CSelEdit::ScrollQuietly(int nFirstLine) {
    const QScopedValueRollback quiet(m_bQuietScroll, true);
    verticalScrollBar()->setValue(nFirstLine);
}

void CSelEdit::DragTo(const QPoint& point) {
    m_dragPoint = point;
    const int nDirection = point.y() < 0 ? -1 : (point.y() >= viewport()->height() ? 1 : 0);
    if (nDirection == 0) {
        m_dragTimer.stop();
    } else if (!m_dragTimer.isActive()) {
        m_dragTimer.start(kDragScrollMs, this);
    }
    // Outside the view the selection grows by one line a step, so the view scrolls steadily.
    const int nY = nDirection < 0 ? -1 : nDirection > 0 ? VisibleRows() * m_nLineHeight : point.y();
    const int nPos = PosAt(QPoint(point.x(), nY));
    Select(m_nSelAnchor, nPos);
    ScrollCaret();
}

void CSelEdit::Report() {
    if (!hasFocus()) {
        return;
    }
    if (CWnd* pParent = GetParentWnd(this)) {
        pParent->PostMessage(WM_SEL_REPORT, reinterpret_cast<WPARAM>(this),
                             m_nSelAnchor != m_nCaret ? 1 : 0);
    }
}

void CSelEdit::TextChanged() {
    if (m_frameTimer.isActive()) {
        m_bTextPending = true;
        return;
    }
    ShowText();
    m_frameTimer.start(FrameMs(), this);
}

void CSelEdit::ShowText() {
    viewport()->update();
    NotifyTextChanged();
}

void CSelEdit::NotifyTextChanged() {
    const QByteArray& text = m_lines.Text();
    const bool bTellable = text.size() <= kMaxToldText;
    if (QAccessible::isActive() && bTellable && m_toldText) {
        QAccessibleTextUpdateEvent event(this, 0, QString::fromLatin1(*m_toldText),
                                         QString::fromLatin1(text));
        event.setCursorPosition(m_nCaret);
        QAccessible::updateAccessibility(&event);
    }
    // A large text is not held here once the edit has let go of it.
    m_toldText = bTellable ? std::optional(text) : std::nullopt;
}

int CSelEdit::FrameMs() const {
    const QScreen* pScreen = screen();
    const qreal nRate = pScreen != nullptr ? pScreen->refreshRate() : 0;
    return nRate >= 1 ? std::max(1, qCeil(1000 / nRate)) : kDefaultFrameMs;
}

void CSelEdit::RestartBlink() {
    m_bCaretShown = true;
    const int nFlashMs = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && nFlashMs > 0) {
        m_blinkTimer.start(nFlashMs / 2, this);
    } else {
        m_blinkTimer.stop();
    }
}

int CSelEdit::VisibleRows() const {
    return std::max(1, viewport()->height() / m_nLineHeight);
}

int CSelEdit::PosAt(const QPoint& point) const {
    const int nRow =
        point.y() < 0 ? -1 - (-point.y() - 1) / m_nLineHeight : point.y() / m_nLineHeight;
    const std::int64_t nWanted = std::int64_t{GetFirstVisibleLine()} + nRow;
    const int nLine =
        static_cast<int>(std::clamp<std::int64_t>(nWanted, 0, m_lines.LineCount() - 1));
    const qreal nX = point.x() - kMargin + horizontalScrollBar()->value();
    const int nColumn = std::clamp(qRound(nX / m_nCharWidth), 0, m_lines.LineLength(nLine));
    return m_lines.LineStart(nLine) + nColumn;
}

QRect CSelEdit::CharRect(int nPos) const {
    const int nLine = m_lines.LineFromPos(nPos);
    const int nColumn = nPos - m_lines.LineStart(nLine);
    return QRect(qFloor(ColumnX(nColumn)), (nLine - GetFirstVisibleLine()) * m_nLineHeight,
                 qCeil(m_nCharWidth), m_nLineHeight);
}

qreal CSelEdit::ColumnX(int nColumn) const {
    return kMargin - horizontalScrollBar()->value() + nColumn * m_nCharWidth;
}

void CSelEdit::DrawCells(QPainter& painter, int nPos, int nLength, const QPointF& origin) const {
    if (nLength <= 0) {
        return;
    }
    QList<quint32> glyphs(nLength);
    QList<QPointF> positions(nLength);
    const auto* pChars = reinterpret_cast<const unsigned char*>(m_lines.Text().constData()) + nPos;
    for (int n = 0; n < nLength; ++n) {
        glyphs[n] = m_glyphs[pChars[n]];
        positions[n] = QPointF(n * m_nCharWidth, 0);
    }
    QGlyphRun run;
    run.setRawFont(m_rawFont);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(origin, run);
}
