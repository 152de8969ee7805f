/*
 * Draws a read-only text from a CTextSource in cells of equal width and handles its caret,
 * selection, scrolling, copying and accessibility events. Keys, mouse and SetSel all end in
 * Select, which clamps both ends, repaints and reports to the parent; a new source goes through
 * NewText, which resets the selection and decides where the view stands. Positions are 64-bit
 * character offsets, narrowed to int only for Qt. Vertical scrolling ends in scrollContentsBy,
 * where m_bQuietScroll decides whether the parent gets EN_VSCROLL. Rows and columns are found by
 * dividing by the font metrics, so UpdateMetrics has to run before UpdateScrollBars.
 */
#include "panes/seledit.h"

#include "common/messages.h"
#include "panes/paneviews.h"
#include "panes/seleditaccessible.h"
#include "windowing/dialog.h"
#include "windowing/msgbox.h"
#include "windowing/waitcursor.h"
#include "windowing/wnd.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace {

constexpr int kMargin = 2; // pixels left of the first column
constexpr int kCaretWidth = 1;
constexpr std::int64_t kWaitCursorCopy = 1 << 20;
constexpr std::int64_t kAskBeforeCopy = std::int64_t{64} << 20; // characters
constexpr qsizetype kMaxToldText = 32 * 1024; // larger texts are not sent in text events
constexpr int kDefaultFrameMs = 16;           // when the screen does not say its refresh rate

// Latin-1 has control codes at 0x00..0x1F and 0x7F..0x9F; the other codes count as drawable, the
// space included.
bool HasPicture(unsigned char ch) {
    return ch >= 0x20 && !(ch >= 0x7F && ch < 0xA0);
}

// Saturates instead of wrapping: 3,000,000,000 becomes 2,147,483,647. A wrapped, negative line
// count would give the scroll bar an empty range.
int ToInt(std::int64_t nValue) {
    return static_cast<int>(std::clamp<std::int64_t>(nValue, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// What an edit without a source shows: the text of no bytes, which is empty.
const CTextSource& NoText() {
    // Has to be declared before s_text, since the view keeps a reference to this pointer and reads
    // it in every query.
    static const std::unique_ptr<CByteBuffer> s_pNoBytes;
    static const CAsciiView s_text(s_pNoBytes);
    return s_text;
}

} // namespace

CSelEdit::CSelEdit(QWidget* pParent) : QAbstractScrollArea(pParent), m_pSource(&NoText()) {
    InstallSelEditAccessible();
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    verticalScrollBar()->setSingleStep(1);
    UpdateMetrics();
    UpdateScrollBars();
}

CSelEdit::~CSelEdit() = default;

// The edit keeps the bare pointer and does not own the source, which must therefore outlive its
// use here. Passing the same source again is how changed bytes become visible: it renews the
// scroll ranges and repaints. Null shows the empty text.
void CSelEdit::ShowSource(const CTextSource* pSource) {
    NewText(pSource != nullptr ? pSource : &NoText());
}

void CSelEdit::NewText(const CTextSource* pSource) {
    // Taken before the reset below, so that the parent hears of a selection change only when there
    // was a selection or a caret away from 0.
    const bool bSelectionMoves = m_nSelAnchor != 0 || m_nCaret != 0;
    const int nFirstLine = GetFirstVisibleLine();
    // A view that shows the end of its text keeps showing the end, so that arriving data comes
    // into view; a new text in an empty edit (an import) shows its start unless the edit follows
    // new data.
    const bool bFollowEnd =
        (!m_bShownEmpty || m_bFollowsNewData) && nFirstLine >= verticalScrollBar()->maximum();
    m_pSource = pSource;
    m_bShownEmpty = pSource->Length() == 0;
    // The old positions may lie past the end of the new text, so both go to 0 before the text
    // event reads the caret.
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

void CSelEdit::GetSel(std::int64_t& nStart, std::int64_t& nEnd) const {
    nStart = std::min(m_nSelAnchor, m_nCaret);
    nEnd = std::max(m_nSelAnchor, m_nCaret);
}

// The second argument is where the caret goes, so SetSel(20, 4) selects 4 to 20 with the caret at
// 4. A negative nEnd means the end of the text; a negative nStart gives an empty selection at
// nEnd.
void CSelEdit::SetSel(std::int64_t nStart, std::int64_t nEnd) {
    if (nEnd < 0) {
        nEnd = m_pSource->Length();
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
    // Summed in 64 bits, so that a large nLines cannot overflow; the clamp makes the cast fit and
    // the scroll bar then cuts the value to its own maximum. The scroll is quiet, so the parent
    // gets no EN_VSCROLL for it.
    const std::int64_t nTarget = std::int64_t{GetFirstVisibleLine()} + nLines;
    ScrollQuietly(static_cast<int>(std::clamp<std::int64_t>(nTarget, 0, GetLineCount())));
}

int CSelEdit::GetLineCount() const {
    return ToInt(m_pSource->LineCount());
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
    // The Active group is named on purpose of the look: a selection keeps its full colours while
    // the edit has no focus, as when the user works in the other edit of a pair.
    const QColor highlight = pal.color(QPalette::Active, QPalette::Highlight);
    const QColor highlightedText = pal.color(QPalette::Active, QPalette::HighlightedText);
    const QRect area = pEvent->rect();
    const int nFirst = GetFirstVisibleLine();
    const int nTop = nFirst + std::max(0, area.top()) / m_nLineHeight;
    const int nBottom = std::min(GetLineCount() - 1, nFirst + area.bottom() / m_nLineHeight);
    const int nScrollX = horizontalScrollBar()->value();
    const std::int64_t nColFirst = std::max(0, qFloor((nScrollX - kMargin) / m_nCharWidth));
    // Two columns more than fit, so that characters cut by the left or right edge of the view are
    // still drawn.
    const std::int64_t nColCount = qCeil(viewport()->width() / m_nCharWidth) + 2;
    std::int64_t nSelStart = 0;
    std::int64_t nSelEnd = 0;
    GetSel(nSelStart, nSelEnd);

    for (int nLine = nTop; nLine <= nBottom; ++nLine) {
        const std::int64_t nStart = m_pSource->LineStart(nLine);
        const std::int64_t nLength = m_pSource->LineLength(nLine);
        const std::int64_t nFrom = std::min(nColFirst, nLength);
        const std::int64_t nTo = std::min(nLength, nColFirst + nColCount);
        const qreal y = (nLine - nFirst) * m_nLineHeight;
        painter.setPen(pal.color(QPalette::Text));
        DrawCells(painter, nStart + nFrom, static_cast<int>(nTo - nFrom),
                  QPointF(ColumnX(nFrom), y + m_nAscent));
        const std::int64_t nSelFrom = std::clamp(nSelStart - nStart, nFrom, nTo);
        const std::int64_t nSelTo = std::clamp(nSelEnd - nStart, nFrom, nTo);
        if (nSelFrom < nSelTo) {
            const QRectF cells(ColumnX(nSelFrom), y, qreal(nSelTo - nSelFrom) * m_nCharWidth,
                               m_nLineHeight);
            painter.fillRect(cells, highlight);
            painter.setPen(highlightedText);
            DrawCells(painter, nStart + nSelFrom, static_cast<int>(nSelTo - nSelFrom),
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
        // The order matters: the ranges are computed from the new character width and line height.
        UpdateMetrics();
        UpdateScrollBars();
        viewport()->update();
    }
}

// Translates a key event into a motion, and into whether the selection grows with it, by the
// platform's own key bindings. It changes no state, so event can use it to claim a key and
// keyPressEvent to act on it. On false, both outputs keep their values.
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
    const std::int64_t nPos = PosAt(pEvent->position().toPoint());
    const bool bExtend = pEvent->modifiers().testFlag(Qt::ShiftModifier);
    m_nGoalColumn = -1;
    // With Shift the anchor stays and only the caret moves; otherwise both go to the clicked
    // position, which empties the selection and sets the anchor for a drag.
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
        // No drag follows a double click, so moving the mouse before the button is released leaves
        // the word selected.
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
    // Null when the menu is dismissed, which matches neither action.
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
    // The button may be released while another widget has the focus, so the drag and its repeating
    // timer end here.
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
        // A frame with waiting text shows it and lets the timer run on, so the next text waits for
        // a full frame again. A frame with nothing waiting stops the timer, and the next
        // TextChanged shows its text at once.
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
    // Only scrolls that start in this edit send EN_VSCROLL. Were quiet ones to send it too, a
    // parent that answers by calling LineScroll on a second edit would be called again from inside
    // that call.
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
    // At least 1, because painting and PosAt divide by it. The width of '0' stands for every
    // character, so columns line up with the glyphs only in a fixed-pitch font.
    m_nCharWidth = std::max<qreal>(1, metrics.horizontalAdvance(QLatin1Char('0')));
    m_nLineHeight = std::max(1, qCeil(metrics.lineSpacing()));
    m_nAscent = qCeil(metrics.ascent());
    m_rawFont = QRawFont::fromFont(font());
    const auto fitsCell = [this, &metrics](QChar ch) {
        return m_rawFont.supportsCharacter(ch) &&
               qFuzzyCompare(metrics.horizontalAdvance(ch), m_nCharWidth);
    };
    // A character without a picture of its own is drawn as its control picture (a small "DC4"
    // for 0x14) where the face has one, and otherwise as a dimmed dot: the screen tells it from
    // a real dot, and nothing looks like the box of a missing glyph.
    QString shown(static_cast<qsizetype>(m_glyphs.size()), QLatin1Char('.'));
    for (int ch = 0; ch < static_cast<int>(shown.size()); ++ch) {
        const QChar controlPicture(static_cast<char16_t>(0x2400 + ch));
        const bool bOwn =
            HasPicture(static_cast<unsigned char>(ch)) && m_rawFont.supportsCharacter(QChar(ch));
        // Only codes below 0x20 get a control picture, at 0x2400 plus the code, and only if it is
        // as wide as a cell. So 0x14 may show as U+2414, while 0x85 becomes a dimmed dot.
        const bool bControlPicture = !bOwn && ch < 0x20 && fitsCell(controlPicture);
        if (bOwn || bControlPicture) {
            shown[ch] = bOwn ? QChar(ch) : controlPicture;
        }
        m_dimmed[static_cast<std::size_t>(ch)] = !bOwn && !bControlPicture;
    }
    const QList<quint32> glyphs = m_rawFont.glyphIndexesForString(shown);
    for (std::size_t n = 0; n < m_glyphs.size(); ++n) {
        // The string holds one UTF-16 unit for each byte value, so the glyph at index n belongs to
        // byte n and DrawCells can look it up directly.
        m_glyphs[n] = n < static_cast<std::size_t>(glyphs.size()) ? glyphs[qsizetype(n)] : 0;
    }
}

void CSelEdit::UpdateScrollBars() {
    // A smaller range can move the scroll value, and that must not look like a scroll by the user.
    // The rollback restores the former value, not false, so a nested call, such as from a resize
    // when a bar appears, leaves the outer one quiet.
    const QScopedValueRollback quiet(m_bQuietScroll, true);
    const int nRows = VisibleRows();
    QScrollBar* pVertical = verticalScrollBar();
    // The maximum is the first line that still fills the view: 100 lines and 20 rows give 0..80,
    // and a text shorter than the view gives 0..0.
    pVertical->setRange(0, std::max(0, GetLineCount() - nRows));
    pVertical->setPageStep(nRows);
    // For 52 characters of 8 pixels this is 4 + 416 + 1 = 421, so a view 300 pixels wide can
    // scroll by 121. The caret's width is included so that it still shows after the last
    // character.
    const int nContentWidth =
        2 * kMargin + qCeil(qreal(m_pSource->MaxLineLength()) * m_nCharWidth) + kCaretWidth;
    QScrollBar* pHorizontal = horizontalScrollBar();
    pHorizontal->setRange(0, std::max(0, nContentWidth - viewport()->width()));
    pHorizontal->setPageStep(viewport()->width());
    pHorizontal->setSingleStep(qCeil(m_nCharWidth));
}

void CSelEdit::Select(std::int64_t nAnchor, std::int64_t nCaret) {
    const std::int64_t nLength = m_pSource->Length();
    nAnchor = std::clamp<std::int64_t>(nAnchor, 0, nLength);
    nCaret = std::clamp<std::int64_t>(nCaret, 0, nLength);
    // Nothing moved, so there is no event and no report; only the caret is made visible again.
    if (nAnchor == m_nSelAnchor && nCaret == m_nCaret) {
        RestartBlink();
        return;
    }
    std::int64_t nOldStart = 0;
    std::int64_t nOldEnd = 0;
    GetSel(nOldStart, nOldEnd);
    const std::int64_t nOldCaret = m_nCaret;
    m_nSelAnchor = nAnchor;
    m_nCaret = nCaret;
    RestartBlink();
    viewport()->update();
    if (QAccessible::isActive()) {
        std::int64_t nStart = 0;
        std::int64_t nEnd = 0;
        GetSel(nStart, nEnd);
        // Range and caret are compared separately: going from anchor 4, caret 10 to anchor 10,
        // caret 4 covers the same characters, so only the cursor event is sent.
        if (nStart != nOldStart || nEnd != nOldEnd) {
            QAccessibleTextSelectionEvent selectionEvent(this, ToInt(nStart), ToInt(nEnd));
            selectionEvent.setCursorPosition(ToInt(m_nCaret));
            QAccessible::updateAccessibility(&selectionEvent);
        }
        if (m_nCaret != nOldCaret) {
            QAccessibleTextCursorEvent cursorEvent(this, ToInt(m_nCaret));
            QAccessible::updateAccessibility(&cursorEvent);
        }
    }
    Report();
}

void CSelEdit::MoveCaret(EMotion motion, bool bExtend) {
    const CTextMotion::SSelection moved =
        CTextMotion(*m_pSource)
            .Move({m_nSelAnchor, m_nCaret, m_nGoalColumn}, motion, bExtend, VisibleRows());
    // The view moves by a page before the caret is scrolled to, so the caret tends to keep its row
    // on the screen. Left to ScrollCaret alone, the view would move only far enough to bring the
    // caret in at its edge.
    if (motion == EMotion::PageUp || motion == EMotion::PageDown) {
        const int nPage = motion == EMotion::PageUp ? -VisibleRows() : VisibleRows();
        verticalScrollBar()->setValue(GetFirstVisibleLine() + nPage);
    }
    Select(moved.nAnchor, moved.nCaret);
    // Stored after Select, which leaves the goal column alone. Going through SetSel would reset it
    // to -1, and repeated up or down moves would lose the column they started from.
    m_nGoalColumn = moved.nGoalColumn;
    ScrollCaret();
}

void CSelEdit::SelectWordAt(std::int64_t nPos) {
    const auto [nStart, nEnd] = CTextMotion(*m_pSource).WordAt(nPos);
    SetSel(nStart, nEnd);
}

void CSelEdit::SelectAll() {
    SetSel(0, m_pSource->Length());
}

// Only the selection is built, and a large one only after the user agreed to wait for it.
void CSelEdit::CopyToClipboard() {
    std::int64_t nStart = 0;
    std::int64_t nEnd = 0;
    GetSel(nStart, nEnd);
    if (nStart == nEnd || !MayCopy(nEnd - nStart)) {
        return;
    }
    // Held in an optional outside the if, so that a wait cursor, once set, lasts until the
    // function returns.
    std::optional<CWaitCursor> wait;
    if (nEnd - nStart > kWaitCursorCopy) {
        wait.emplace();
    }
    const QByteArray chars = m_pSource->Chars(nStart, nEnd);
    // A result of any other size than asked for is taken as a failed allocation, and the clipboard
    // keeps what it had.
    if (chars.size() != nEnd - nStart) {
        AfxMessageBoxEx(window(),
                        QStringLiteral("There is not enough memory to copy the selection."),
                        QStringLiteral("Not Enough Memory"), MB_ICONWARNING);
        return;
    }
    QApplication::clipboard()->setText(QString::fromLatin1(chars));
}

// Asks only above 67,108,864 characters, which in the hex text (54 for 16 bytes) is a little under
// 20 million bytes. No is the default button, so pressing Enter does not start the copy.
bool CSelEdit::MayCopy(std::int64_t nChars) {
    if (nChars <= kAskBeforeCopy) {
        return true;
    }
    const QString text =
        QStringLiteral("The selection holds %1 characters. Copying them may take a while and "
                       "needs much memory. Copy them?")
            .arg(QLocale().toString(qlonglong{nChars}));
    // The box is a child of the window. Should the window be destroyed while exec runs, the
    // QPointer turns null and the delete below does nothing instead of freeing the box twice.
    QPointer<QMessageBox> pBox =
        new QMessageBox(QMessageBox::Question, QStringLiteral("Copy"), text,
                        QMessageBox::Yes | QMessageBox::No, window());
    pBox->setTextFormat(Qt::PlainText);
    pBox->setDefaultButton(QMessageBox::No);
    const bool bYes = pBox->exec() == QMessageBox::Yes;
    delete pBox.data();
    return bYes;
}

void CSelEdit::ScrollToPos(std::int64_t nPos) {
    const std::int64_t nLine = m_pSource->LineFromPos(nPos);
    const int nFirst = GetFirstVisibleLine();
    const int nRows = VisibleRows();
    if (nLine < nFirst) {
        verticalScrollBar()->setValue(static_cast<int>(nLine));
    } else if (nLine >= nFirst + nRows) {
        verticalScrollBar()->setValue(static_cast<int>(nLine - nRows + 1));
    }
    QScrollBar* pHorizontal = horizontalScrollBar();
    const int nX = qFloor(qreal(nPos - m_pSource->LineStart(nLine)) * m_nCharWidth) + kMargin;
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
    // Remembered for the drag timer, which repeats the last point while the mouse rests outside
    // the view and sends no move events.
    m_dragPoint = point;
    const int nDirection = point.y() < 0 ? -1 : (point.y() >= viewport()->height() ? 1 : 0);
    if (nDirection == 0) {
        m_dragTimer.stop();
    } else if (!m_dragTimer.isActive()) {
        m_dragTimer.start(kDragScrollMs, this);
    }
    // Outside the view the selection grows by one line a step, so the view scrolls steadily.
    const int nY = nDirection < 0 ? -1 : nDirection > 0 ? VisibleRows() * m_nLineHeight : point.y();
    const std::int64_t nPos = PosAt(QPoint(point.x(), nY));
    Select(m_nSelAnchor, nPos);
    ScrollCaret();
}

// Only the focused edit reports. When the parent mirrors a selection into another edit, that edit
// stays silent, which keeps the two from answering each other without end. The message is posted,
// so the parent handles it later and finds the selection as it is by then.
void CSelEdit::Report() {
    if (!hasFocus()) {
        return;
    }
    if (CWnd* pParent = GetParentWnd(this)) {
        pParent->PostMessage(WM_SEL_REPORT, reinterpret_cast<WPARAM>(this),
                             m_nSelAnchor != m_nCaret ? 1 : 0);
    }
}

// Limits repaints to one a frame when texts arrive quickly. The first is shown at once and starts
// the timer; three more within that frame only set m_bTextPending, and the next tick shows the
// newest state once.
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
    const bool bTellable = m_pSource->Length() <= kMaxToldText;
    const QByteArray text = bTellable ? m_pSource->Chars(0, m_pSource->Length()) : QByteArray();
    // The event needs the old text as well as the new one. After a text over the limit m_toldText
    // is empty, so the next small text is only remembered, and the one after it is told again.
    if (QAccessible::isActive() && bTellable && m_toldText) {
        QAccessibleTextUpdateEvent event(this, 0, QString::fromLatin1(*m_toldText),
                                         QString::fromLatin1(text));
        event.setCursorPosition(ToInt(m_nCaret));
        QAccessible::updateAccessibility(&event);
    }
    // A large text is not held here: it would be a copy of what the source computes.
    m_toldText = bTellable ? std::optional(text) : std::nullopt;
}

int CSelEdit::FrameMs() const {
    const QScreen* pScreen = screen();
    const qreal nRate = pScreen != nullptr ? pScreen->refreshRate() : 0;
    // Rounded up, so 60 Hz gives 17 ms; a rate below 1, or no screen, gives the default.
    return nRate >= 1 ? std::max(1, qCeil(1000 / nRate)) : kDefaultFrameMs;
}

void CSelEdit::RestartBlink() {
    m_bCaretShown = true;
    const int nFlashMs = QGuiApplication::styleHints()->cursorFlashTime();
    // The flash time covers one on and one off phase, hence the half: 1000 gives a toggle every
    // 500 ms. At 0 the timer stays off and the caret shows steadily.
    if (hasFocus() && nFlashMs > 0) {
        m_blinkTimer.start(nFlashMs / 2, this);
    } else {
        m_blinkTimer.stop();
    }
}

int CSelEdit::VisibleRows() const {
    // Counts whole rows only, so a row cut off at the bottom is not taken as visible. At least 1,
    // so that page moves still advance in a very low view.
    return std::max(1, viewport()->height() / m_nLineHeight);
}

std::int64_t CSelEdit::PosAt(const QPoint& point) const {
    // Plain division rounds towards zero and would put points just above the view in row 0. With a
    // line height of 16, y from -1 to -16 gives row -1, and -17 gives row -2.
    const int nRow =
        point.y() < 0 ? -1 - (-point.y() - 1) / m_nLineHeight : point.y() / m_nLineHeight;
    const qreal nX = point.x() - kMargin + horizontalScrollBar()->value();
    // Rounding picks the nearest gap between characters: at 8 pixels a character, x = 13 gives
    // column 2, behind the character whose right half was hit.
    return CTextMotion(*m_pSource)
        .PosAt(std::int64_t{GetFirstVisibleLine()} + nRow, qRound64(nX / m_nCharWidth));
}

QRect CSelEdit::CharRect(std::int64_t nPos) const {
    const std::int64_t nLine = m_pSource->LineFromPos(nPos);
    const std::int64_t nColumn = nPos - m_pSource->LineStart(nLine);
    return QRect(qFloor(ColumnX(nColumn)),
                 static_cast<int>(nLine - GetFirstVisibleLine()) * m_nLineHeight,
                 qCeil(m_nCharWidth), m_nLineHeight);
}

qreal CSelEdit::ColumnX(std::int64_t nColumn) const {
    // Multiplies the fractional width by the column instead of adding up rounded widths, so no
    // error builds up along a line; PosAt undoes the same formula.
    return kMargin - horizontalScrollBar()->value() + qreal(nColumn) * m_nCharWidth;
}

void CSelEdit::DrawCells(QPainter& painter, std::int64_t nPos, int nLength,
                         const QPointF& origin) const {
    if (nLength <= 0) {
        return;
    }
    // Two runs: the characters as they are, and the dimmed stand-ins of those without a picture.
    std::array<QList<quint32>, 2> glyphs;
    std::array<QList<QPointF>, 2> positions;
    const QByteArray chars = m_pSource->Chars(nPos, nPos + nLength);
    const auto* pChars = reinterpret_cast<const unsigned char*>(chars.constData());
    for (int n = 0; n < static_cast<int>(chars.size()); ++n) {
        const std::size_t nRun = m_dimmed[pChars[n]] ? 1 : 0;
        glyphs[nRun].append(m_glyphs[pChars[n]]);
        // Each glyph is placed on the cell grid by its index in the text, so the two runs
        // interleave without overlapping, whatever advance the font gives a glyph.
        positions[nRun].append(QPointF(n * m_nCharWidth, 0));
    }
    for (std::size_t nRun = 0; nRun < glyphs.size(); ++nRun) {
        if (glyphs[nRun].isEmpty()) {
            continue;
        }
        QGlyphRun run;
        run.setRawFont(m_rawFont);
        run.setGlyphIndexes(glyphs[nRun]);
        run.setPositions(positions[nRun]);
        if (nRun == 1) {
            // Dimming starts from the caller's pen, so it suits both normal and highlighted text,
            // and the pen is put back for whatever is drawn next.
            const QPen pen = painter.pen();
            QColor dimmed = pen.color();
            dimmed.setAlphaF(dimmed.alphaF() * 0.45F);
            painter.setPen(dimmed);
            painter.drawGlyphRun(origin, run);
            painter.setPen(pen);
        } else {
            painter.drawGlyphRun(origin, run);
        }
    }
}
