#pragma once

#include "panes/lineindex.h"
#include "platform/textcontrol.h"
#include "platform/wintypes.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QByteArray>
#include <QRawFont>

#include <array>
#include <optional>

class CSelEditAccessible;
class QPainter;

// A read-only multi-line edit for large Latin-1 texts. It shares its text (no copy), indexes the
// line starts, and paints only the visible lines in its fixed-pitch font, without wrapping.
// Positions are character offsets into the text, CR LF counting as two. It offers what an edit
// box offers: a caret, mouse and keyboard selection, Ctrl+A, Ctrl+C (the selected text as shown),
// scrolling by lines, and the accessible text interface. While it has the focus it posts
// WM_SEL_REPORT (wParam: this edit; lParam: 1 when the selection is non-empty) to its parent
// window after every change of selection or scroll position, and it tells the parent of
// vertical scrolling with WM_COMMAND / EN_VSCROLL.
//
// A new text (one that does not share the current one's data) empties the selection, puts the
// caret at 0 and keeps the first visible line as far as the new text reaches; pushing the same
// text again changes nothing. Characters that have no picture (controls, DEL, C1) show as a box.
// A text that changes faster than the screen refreshes is shown (painted and told to assistive
// tools) at most once a frame: the first change at once, later ones together when the frame ends.
class CSelEdit : public QAbstractScrollArea, public CTextControl {
    Q_OBJECT
public:
    // While a drag stands outside the view, the view scrolls a line every kDragScrollMs.
    static constexpr int kDragScrollMs = 50;

    explicit CSelEdit(QWidget* pParent = nullptr);
    ~CSelEdit() override;

    [[nodiscard]] QByteArray GetText() const override { return m_lines.Text(); }
    void SetText(const QByteArray& text) override;

    // The selection [nStart, nEnd); the caret stands at nEnd.
    void GetSel(int& nStart, int& nEnd) const;
    // Selects from nStart to nEnd, the caret at nEnd (nStart may be the greater). A negative
    // nStart removes the selection; a negative nEnd means the end of the text.
    void SetSel(int nStart, int nEnd);
    // Scrolls until the caret is visible; like the user's scrolling, it tells the parent
    // (EN_VSCROLL) when the first visible line changes.
    void ScrollCaret();
    [[nodiscard]] int GetFirstVisibleLine() const;
    // Scrolls by nLines (down when positive); stops at the first and the last line. It does not
    // tell the parent, so that a pane can move one edit after the other without an echo.
    void LineScroll(int nLines);
    [[nodiscard]] int GetLineCount() const;
    // Where the caret stands: the moving end of the selection.
    [[nodiscard]] int GetCaretPos() const { return m_nCaret; }
    // An edit that follows new data treats an empty text as showing its end, so that the first
    // text it gets after being empty shows its last line, as every later one does while the user
    // has not scrolled away from the end.
    void SetFollowsNewData(bool bFollows) { m_bFollowsNewData = bFollows; }

protected:
    bool event(QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;
    void changeEvent(QEvent* pEvent) override;
    void keyPressEvent(QKeyEvent* pEvent) override;
    void mousePressEvent(QMouseEvent* pEvent) override;
    void mouseMoveEvent(QMouseEvent* pEvent) override;
    void mouseReleaseEvent(QMouseEvent* pEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* pEvent) override;
    void contextMenuEvent(QContextMenuEvent* pEvent) override;
    void focusInEvent(QFocusEvent* pEvent) override;
    void focusOutEvent(QFocusEvent* pEvent) override;
    void timerEvent(QTimerEvent* pEvent) override;
    void scrollContentsBy(int nDx, int nDy) override;

private:
    friend class CSelEditAccessible;

    enum class EMotion {
        CharLeft,
        CharRight,
        WordLeft,
        WordRight,
        LineUp,
        LineDown,
        PageUp,
        PageDown,
        LineStart,
        LineEnd,
        TextStart,
        TextEnd
    };

    [[nodiscard]] static bool FindMotion(const QKeyEvent* pEvent, EMotion& motion, bool& bExtend);
    void UpdateMetrics();
    void UpdateScrollBars();
    void Select(int nAnchor, int nCaret);
    void MoveCaret(EMotion motion, bool bExtend);
    [[nodiscard]] int MovedPos(EMotion motion) const;
    [[nodiscard]] int VerticalMove(int nLines) const;
    [[nodiscard]] int WordStart(int nPos) const;
    [[nodiscard]] int WordEnd(int nPos) const;
    void SelectWordAt(int nPos);
    void SelectAll();
    void CopyToClipboard() const;
    void ScrollToPos(int nPos);
    void ScrollQuietly(int nFirstLine);
    void DragTo(const QPoint& point);
    void Report();
    void TextChanged();
    void ShowText();
    void NotifyTextChanged();
    [[nodiscard]] int FrameMs() const;
    void RestartBlink();

    [[nodiscard]] int VisibleRows() const;
    [[nodiscard]] int PosAt(const QPoint& point) const;
    [[nodiscard]] QRect CharRect(int nPos) const;
    [[nodiscard]] qreal ColumnX(int nColumn) const;
    void DrawCells(QPainter& painter, int nPos, int nLength, const QPointF& origin) const;

    CLineIndex m_lines;
    int m_nSelAnchor = 0;
    int m_nCaret = 0;
    int m_nGoalColumn = -1; // column that vertical moves keep to; -1: the caret's own
    qreal m_nCharWidth = 1;
    int m_nLineHeight = 1;
    int m_nAscent = 0;
    // The pane's text is Latin-1 in a fixed-pitch face, one glyph a cell: painting places the
    // glyphs itself instead of laying out text.
    QRawFont m_rawFont;
    std::array<quint32, 256> m_glyphs{}; // the glyph shown for each character
    // The text assistive tools last heard of; none when it was too large to tell.
    std::optional<QByteArray> m_toldText = QByteArray();
    bool m_bTextPending = false; // a change waits for the end of the frame
    bool m_bQuietScroll = false;
    bool m_bFollowsNewData = false;
    bool m_bDragging = false;
    bool m_bCaretShown = true;
    QPoint m_dragPoint;
    QBasicTimer m_blinkTimer;
    QBasicTimer m_dragTimer;
    QBasicTimer m_frameTimer;
};
