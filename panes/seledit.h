#pragma once

#include "io/wintypes.h"
#include "panes/textmotion.h"
#include "panes/textsource.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QByteArray>
#include <QRawFont>

#include <array>
#include <cstdint>
#include <optional>

class CSelEditAccessible;
class QPainter;

// A read-only multi-line edit for large Latin-1 texts. It reads its text from a text source that
// its owner keeps (a pane's view of its bytes) and paints only
// the visible lines in its fixed-pitch font, without wrapping. Positions are 64-bit character
// offsets into the text, CR LF counting as two. It offers what an edit box offers: a caret, mouse
// and keyboard selection, Ctrl+A, Ctrl+C (the selected text as shown; more than 64 MiB of it only
// after asking), scrolling by lines, and the accessible text interface. While it has the focus it
// posts WM_SEL_REPORT (wParam: this edit; lParam: 1 when the selection is non-empty) to its
// parent window after every change of selection or scroll position, and it tells the parent of
// vertical scrolling with WM_COMMAND / EN_VSCROLL.
//
// A new text (a source shown anew) empties the selection, puts the caret at 0 and keeps the first
// visible line as far as the new text reaches; pushing the same text again changes nothing.
// Characters that have no picture (controls, DEL, C1) show as a box. A text that changes faster
// than the screen refreshes is shown (painted and told to assistive tools) at most once a frame:
// the first change at once, later ones together when the frame ends.
class CSelEdit : public QAbstractScrollArea {
    Q_OBJECT
public:
    // While a drag stands outside the view, the view scrolls a line every kDragScrollMs.
    static constexpr int kDragScrollMs = 50;

    explicit CSelEdit(QWidget* pParent = nullptr);
    ~CSelEdit() override;

    // Shows pSource's text as a new text. The owner keeps pSource alive while the edit shows it
    // and calls this again whenever that text has changed; nullptr shows an empty text.
    void ShowSource(const CTextSource* pSource);
    [[nodiscard]] const CTextSource& Source() const { return *m_pSource; }

    // The selection [nStart, nEnd); the caret stands at nEnd.
    void GetSel(std::int64_t& nStart, std::int64_t& nEnd) const;
    // Selects from nStart to nEnd, the caret at nEnd (nStart may be the greater). A negative
    // nStart removes the selection; a negative nEnd means the end of the text.
    void SetSel(std::int64_t nStart, std::int64_t nEnd);
    // Scrolls until the caret is visible; like the user's scrolling, it tells the parent
    // (EN_VSCROLL) when the first visible line changes.
    void ScrollCaret();
    [[nodiscard]] int GetFirstVisibleLine() const;
    // Scrolls by nLines (down when positive); stops at the first and the last line. It does not
    // tell the parent, so that a pane can move one edit after the other without an echo.
    void LineScroll(int nLines);
    [[nodiscard]] int GetLineCount() const;
    // Where the caret stands: the moving end of the selection.
    [[nodiscard]] std::int64_t GetCaretPos() const { return m_nCaret; }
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
    using EMotion = CTextMotion::EMotion;

    [[nodiscard]] static bool FindMotion(const QKeyEvent* pEvent, EMotion& motion, bool& bExtend);
    void UpdateMetrics();
    void UpdateScrollBars();
    void NewText(const CTextSource* pSource);
    void Select(std::int64_t nAnchor, std::int64_t nCaret);
    void MoveCaret(EMotion motion, bool bExtend);
    void SelectWordAt(std::int64_t nPos);
    void SelectAll();
    void CopyToClipboard();
    // Whether a copy of nChars characters may go ahead: a large one asks the user first.
    [[nodiscard]] bool MayCopy(std::int64_t nChars);
    void ScrollToPos(std::int64_t nPos);
    void ScrollQuietly(int nFirstLine);
    void DragTo(const QPoint& point);
    void Report();
    void TextChanged();
    void ShowText();
    void NotifyTextChanged();
    [[nodiscard]] int FrameMs() const;
    void RestartBlink();

    [[nodiscard]] int VisibleRows() const;
    [[nodiscard]] std::int64_t PosAt(const QPoint& point) const;
    [[nodiscard]] QRect CharRect(std::int64_t nPos) const;
    [[nodiscard]] qreal ColumnX(std::int64_t nColumn) const;
    void DrawCells(QPainter& painter, std::int64_t nPos, int nLength, const QPointF& origin) const;

    const CTextSource* m_pSource;
    std::int64_t m_nSelAnchor = 0;
    std::int64_t m_nCaret = 0;
    std::int64_t m_nGoalColumn = -1; // column that vertical moves keep to; -1: the caret's own
    qreal m_nCharWidth = 1;
    int m_nLineHeight = 1;
    int m_nAscent = 0;
    // The pane's text is Latin-1 in a fixed-pitch face, one glyph a cell: painting places the
    // glyphs itself instead of laying out text.
    QRawFont m_rawFont;
    std::array<quint32, 256> m_glyphs{}; // the glyph shown for each character
    std::array<bool, 256> m_dimmed{};    // whether it is a dimmed stand-in
    // The text assistive tools last heard of; none when it was too large to tell.
    std::optional<QByteArray> m_toldText = QByteArray();
    bool m_bTextPending = false; // a change waits for the end of the frame
    bool m_bQuietScroll = false;
    bool m_bFollowsNewData = false;
    bool m_bShownEmpty = true; // the text shown last was empty
    bool m_bDragging = false;
    bool m_bCaretShown = true;
    QPoint m_dragPoint;
    QBasicTimer m_blinkTimer;
    QBasicTimer m_dragTimer;
    QBasicTimer m_frameTimer;
};
