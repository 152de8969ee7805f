#pragma once

#include "platform/textcontrol.h"
#include "platform/wintypes.h"

#include <QAbstractScrollArea>
#include <QByteArray>

#include <vector>

// A read-only multi-line edit for large Latin-1 texts. It shares its text (no copy), indexes the
// line starts, and paints only the visible lines in its fixed-pitch font, without wrapping.
// Positions are character offsets into the text, CR LF counting as two. It offers what an edit
// box offers: a caret, mouse and keyboard selection, Ctrl+A, Ctrl+C (the selected text as shown),
// scrolling by lines, and the accessible text interface. While it has the focus it posts
// WM_SEL_REPORT (wParam: this edit; lParam: 1 when the selection is non-empty) to its parent
// window after every change of selection or scroll position, and it tells the parent of
// vertical scrolling with WM_COMMAND / EN_VSCROLL.
class CSelEdit : public QAbstractScrollArea, public CTextControl {
    Q_OBJECT
public:
    explicit CSelEdit(QWidget* pParent = nullptr);
    ~CSelEdit() override;

    [[nodiscard]] QByteArray GetText() const override { return m_text; }
    void SetText(const QByteArray& text) override;

    // The selection [nStart, nEnd); the caret stands at nEnd.
    void GetSel(int& nStart, int& nEnd) const;
    void SetSel(int nStart, int nEnd);
    void ScrollCaret();
    [[nodiscard]] int GetFirstVisibleLine() const;
    // Scrolls by nLines (down when positive); stops at the first and the last line.
    void LineScroll(int nLines);
    [[nodiscard]] int GetLineCount() const;

private:
    QByteArray m_text;
    std::vector<int> m_lineStarts;
    int m_nSelAnchor = 0;
    int m_nCaret = 0;
};
