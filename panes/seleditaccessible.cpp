/*
 * Answers assistive tools' questions about a CSelEdit by asking the edit for its text source,
 * selection and geometry on each call; the class keeps no copy of them. A query by offset goes
 * through SegmentAround, which checks the offset, and Segment, which finds the unit around it;
 * Answer then reports the bounds and reads the characters. Positions leave as int through Told,
 * since the edit counts in 64 bits. InstallSelEditAccessible has to run before Qt is first asked
 * for an edit's interface, or Qt falls back to what it offers for a base class.
 */
#include "panes/seleditaccessible.h"

#include "panes/seledit.h"

#include <QScrollBar>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

constexpr int kMaxValueText = 1 << 20; // a larger text is read by range only

// Qt tries the object's class name first and then those of its base classes, so an exact match is
// enough. nullptr lets Qt go on looking; an interface returned here belongs to Qt from then on.
QAccessibleInterface* CreateSelEditAccessible(const QString& className, QObject* pObject) {
    if (className != QLatin1String("CSelEdit")) {
        return nullptr;
    }
    auto* pEdit = qobject_cast<CSelEdit*>(pObject);
    return pEdit == nullptr ? nullptr : new CSelEditAccessible(pEdit);
}

// Punctuation counts as part of a word: "a,b" is one word here.
bool IsWordChar(char ch) {
    return ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n';
}

// Assistive tools count in int: a text beyond INT_MAX characters is told as its first INT_MAX.
int Told(std::int64_t nValue) {
    // The minimum is taken in 64 bits, before the cast: casting 3,000,000,000 first would give a
    // negative number, which the minimum would then keep.
    return static_cast<int>(std::min<std::int64_t>(nValue, std::numeric_limits<int>::max()));
}

} // namespace

void InstallSelEditAccessible() {
    // The initializer of a function-local static runs on the first call only, so calling this
    // again does not register the factory twice.
    static const bool s_bInstalled = [] {
        QAccessible::installFactory(&CreateSelEditAccessible);
        return true;
    }();
    Q_UNUSED(s_bInstalled);
}

CSelEditAccessible::CSelEditAccessible(CSelEdit* pEdit)
    : QAccessibleWidget(pEdit, QAccessible::EditableText) {}

CSelEdit* CSelEditAccessible::Edit() const {
    // The constructor accepts nothing but a CSelEdit, so widget() can be cast without a check.
    return static_cast<CSelEdit*>(widget());
}

void* CSelEditAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The cast picks the text interface's part of this object. With two base classes the parts
    // have different addresses, and a plain this turned into void* would point at the wrong one.
    if (type == QAccessible::TextInterface) {
        return static_cast<QAccessibleTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State CSelEditAccessible::state() const {
    // Starts from the widget's own state, so that general flags such as focus are kept.
    QAccessible::State st = QAccessibleWidget::state();
    st.readOnly = true;
    st.editable = false;
    st.multiLine = true;
    st.selectableText = true;
    return st;
}

QString CSelEditAccessible::text(QAccessible::Text type) const {
    if (type == QAccessible::Value) {
        const int nCount = characterCount();
        // A text of 1,048,576 characters is still given whole; one character more gives an empty
        // value, which spares building a huge string for a tool that merely asks for the value.
        return nCount <= kMaxValueText ? text(0, nCount) : QString();
    }
    return QAccessibleWidget::text(type);
}

void CSelEditAccessible::selection(int nSelectionIndex, int* pStart, int* pEnd) const {
    *pStart = 0;
    *pEnd = 0;
    // The edit has one selection at most, so its index is 0. Any other index, or an empty
    // selection, leaves both answers at the 0 set above.
    if (nSelectionIndex == 0) {
        std::int64_t nStart = 0;
        std::int64_t nEnd = 0;
        Edit()->GetSel(nStart, nEnd);
        if (nStart != nEnd) {
            *pStart = Told(nStart);
            *pEnd = Told(nEnd);
        }
    }
}

int CSelEditAccessible::selectionCount() const {
    std::int64_t nStart = 0;
    std::int64_t nEnd = 0;
    Edit()->GetSel(nStart, nEnd);
    return nStart != nEnd ? 1 : 0;
}

void CSelEditAccessible::addSelection(int nStart, int nEnd) {
    // There is no second selection to add, so the new range replaces the current one.
    setSelection(0, nStart, nEnd);
}

void CSelEditAccessible::removeSelection(int nSelectionIndex) {
    if (nSelectionIndex == 0) {
        const std::int64_t nCaret = Edit()->GetCaretPos();
        // Collapses the selection onto the caret, so the caret itself does not move.
        Edit()->SetSel(nCaret, nCaret);
    }
}

void CSelEditAccessible::setSelection(int nSelectionIndex, int nStart, int nEnd) {
    if (nSelectionIndex == 0) {
        // The numbers go on unclamped, so SetSel's meaning of negative ones holds here too: a
        // negative start removes the selection, a negative end means the end of the text.
        Edit()->SetSel(nStart, nEnd);
    }
}

int CSelEditAccessible::cursorPosition() const {
    return Told(Edit()->GetCaretPos());
}

void CSelEditAccessible::setCursorPosition(int nPosition) {
    Edit()->SetSel(nPosition, nPosition);
    // Must follow SetSel, because it scrolls to wherever the caret stands at that moment.
    Edit()->ScrollCaret();
}

QString CSelEditAccessible::text(int nStart, int nEnd) const {
    const int nCount = characterCount();
    nStart = std::clamp(nStart, 0, nCount);
    // The end is clamped against the start already clamped, so a reversed range comes out empty:
    // text(5, 2) reads [5, 5). Latin-1 gives one UTF-16 unit for each character, so offsets in the
    // result match those in the text.
    nEnd = std::clamp(nEnd, nStart, nCount);
    return QString::fromLatin1(Edit()->Source().Chars(nStart, nEnd));
}

// Expects nOffset within 0 to characterCount(); SegmentAround ensures this for offsets that come
// from outside.
void CSelEditAccessible::Segment(int nOffset, QAccessible::TextBoundaryType boundary, int& nStart,
                                 int& nEnd) const {
    const CTextSource& source = Edit()->Source();
    const int nCount = characterCount();
    switch (boundary) {
    case QAccessible::NoBoundary:
        nStart = 0;
        nEnd = nCount;
        return;
    case QAccessible::SentenceBoundary:
    case QAccessible::ParagraphBoundary:
    case QAccessible::LineBoundary: {
        // Sentences and paragraphs are not told apart from lines: asking for any of the three
        // gives the line that holds nOffset.
        const std::int64_t nLine = source.LineFromPos(nOffset);
        nStart = Told(source.LineStart(nLine));
        nEnd = std::min(Told(source.LineEnd(nLine)), nCount);
        return;
    }
    case QAccessible::WordBoundary:
        nStart = nOffset;
        nEnd = std::min(nOffset + 1, nCount);
        if (nOffset < nCount) {
            // A run of word characters, or of the characters between words.
            const bool bWord = IsWordChar(source.At(nOffset));
            // Both ends grow while the neighbour is of the same kind as the character at nOffset.
            // In "ab  cd", offset 1 gives [0, 2) and offset 2 gives the blanks, [2, 4).
            while (nStart > 0 && IsWordChar(source.At(nStart - 1)) == bWord) {
                --nStart;
            }
            while (nEnd < nCount && IsWordChar(source.At(nEnd)) == bWord) {
                ++nEnd;
            }
        }
        return;
    case QAccessible::CharBoundary:
        break;
    }
    // Boundary kinds without a case of their own end up here as well. CR and LF are two separate
    // characters.
    nStart = nOffset;
    nEnd = std::min(nOffset + 1, nCount);
}

// The segment around nOffset; false, with both answers -1, for an offset outside the text.
bool CSelEditAccessible::SegmentAround(int nOffset, QAccessible::TextBoundaryType boundary,
                                       int& nStart, int& nEnd, int* pStart, int* pEnd) const {
    // The offset right behind the last character is valid, since the caret can stand there. On
    // failure nStart and nEnd stay untouched, so callers return at once.
    if (nOffset < 0 || nOffset > characterCount()) {
        *pStart = *pEnd = -1;
        return false;
    }
    Segment(nOffset, boundary, nStart, nEnd);
    return true;
}

QString CSelEditAccessible::Answer(int nStart, int nEnd, int* pStart, int* pEnd) const {
    *pStart = nStart;
    *pEnd = nEnd;
    return text(nStart, nEnd);
}

QString CSelEditAccessible::textAtOffset(int nOffset, QAccessible::TextBoundaryType boundary,
                                         int* pStart, int* pEnd) const {
    int nStart = 0;
    int nEnd = 0;
    if (!SegmentAround(nOffset, boundary, nStart, nEnd, pStart, pEnd)) {
        return {};
    }
    return Answer(nStart, nEnd, pStart, pEnd);
}

QString CSelEditAccessible::textBeforeOffset(int nOffset, QAccessible::TextBoundaryType boundary,
                                             int* pStart, int* pEnd) const {
    int nStart = 0;
    int nEnd = 0;
    if (!SegmentAround(nOffset, boundary, nStart, nEnd, pStart, pEnd)) {
        return {};
    }
    // Nothing precedes the first unit: the answer is the empty range at 0, not the -1 of a bad
    // offset.
    if (nStart == 0) {
        return Answer(0, 0, pStart, pEnd);
    }
    // nStart - 1 is the last character before the current unit, so it lies in the preceding one.
    // For words that may be a run of blanks: in "ab  cd", offset 4 gives [2, 4).
    Segment(nStart - 1, boundary, nStart, nEnd);
    return Answer(nStart, nEnd, pStart, pEnd);
}

QString CSelEditAccessible::textAfterOffset(int nOffset, QAccessible::TextBoundaryType boundary,
                                            int* pStart, int* pEnd) const {
    const int nCount = characterCount();
    int nStart = 0;
    int nEnd = 0;
    if (!SegmentAround(nOffset, boundary, nStart, nEnd, pStart, pEnd)) {
        return {};
    }
    // The unit reaches the end of the text, so nothing follows, and the answer is the empty range
    // there.
    if (nEnd >= nCount) {
        return Answer(nCount, nCount, pStart, pEnd);
    }
    Segment(nEnd, boundary, nStart, nEnd);
    return Answer(nStart, nEnd, pStart, pEnd);
}

int CSelEditAccessible::characterCount() const {
    // The upper limit for offsets in this class; a longer text ends here for the tools.
    return Told(Edit()->Source().Length());
}

QRect CSelEditAccessible::characterRect(int nOffset) const {
    // An offset outside the text gives the rectangle of the nearest position in it. CharRect works
    // in viewport coordinates, so only the corner is mapped to the screen; the size carries over.
    const QRect local = Edit()->CharRect(std::clamp(nOffset, 0, characterCount()));
    return QRect(Edit()->viewport()->mapToGlobal(local.topLeft()), local.size());
}

int CSelEditAccessible::offsetAtPoint(const QPoint& point) const {
    // The point comes in screen coordinates. Outside the viewport, over a scroll bar for instance,
    // the answer is -1 rather than the nearest character.
    const QPoint local = Edit()->viewport()->mapFromGlobal(point);
    return Edit()->viewport()->rect().contains(local) ? Told(Edit()->PosAt(local)) : -1;
}

void CSelEditAccessible::scrollToSubstring(int nStart, int nEnd) {
    // The start comes last so that it has the final say when the view cannot show both ends.
    Edit()->ScrollToPos(nEnd);
    Edit()->ScrollToPos(nStart);
}

QString CSelEditAccessible::attributes(int /*nOffset*/, int* pStart, int* pEnd) const {
    // Plain text: one run without attributes.
    *pStart = 0;
    *pEnd = characterCount();
    return {};
}
