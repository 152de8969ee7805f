/*
 * Computes where a caret motion leads, reading the text source and changing nothing: Move takes a
 * selection and returns a new one. It settles the goal column, lets Moved find the target
 * position, and then places the anchor. Vertical motions end in PosAt, which keeps line and column
 * within the text, while word motions scan by character class. The caller has to pass the returned
 * goal column back in with the next move, or a run of vertical moves loses its column.
 */
#include "panes/textmotion.h"

#include <algorithm>

namespace {

enum class ECharClass { Space, LineBreak, Word };

// Line breaks are a class apart from blanks so that word motions can stop at them. Everything
// else, punctuation included, counts as Word.
ECharClass ClassOf(char ch) {
    if (ch == ' ' || ch == '\t') {
        return ECharClass::Space;
    }
    return (ch == '\r' || ch == '\n') ? ECharClass::LineBreak : ECharClass::Word;
}

bool IsVertical(CTextMotion::EMotion motion) {
    using EMotion = CTextMotion::EMotion;
    return motion == EMotion::LineUp || motion == EMotion::LineDown || motion == EMotion::PageUp ||
           motion == EMotion::PageDown;
}

} // namespace

CTextMotion::SSelection CTextMotion::Move(const SSelection& sel, EMotion motion, bool bExtend,
                                          int nPageRows) const {
    SSelection moved = sel;
    // The goal column outlives short lines: from column 30, a move down onto a line of 10
    // characters lands at column 10, and the next one onto a line of 40 returns to column 30. Any
    // other motion drops it, and the next vertical move takes the caret's own column.
    if (!IsVertical(motion)) {
        moved.nGoalColumn = -1;
    } else if (moved.nGoalColumn < 0) {
        moved.nGoalColumn = ColumnOf(sel.nCaret);
    }
    std::int64_t nPos = Moved(motion, sel.nCaret, moved.nGoalColumn, nPageRows);
    const std::int64_t nStart = std::min(sel.nAnchor, sel.nCaret);
    const std::int64_t nEnd = std::max(sel.nAnchor, sel.nCaret);
    // Without extending, left and right collapse a selection to its edge instead of stepping from
    // the caret: [3, 8) gives 3 or 8, whichever end the caret is at.
    if (!bExtend && nStart != nEnd && motion == EMotion::CharLeft) {
        nPos = nStart;
    } else if (!bExtend && nStart != nEnd && motion == EMotion::CharRight) {
        nPos = nEnd;
    }
    moved.nCaret = nPos;
    moved.nAnchor = bExtend ? sel.nAnchor : nPos;
    return moved;
}

std::int64_t CTextMotion::Moved(EMotion motion, std::int64_t nCaret, std::int64_t nGoalColumn,
                                int nPageRows) const {
    const std::int64_t nLength = m_text.Length();
    const std::int64_t nLine = m_text.LineFromPos(nCaret);
    switch (motion) {
    case EMotion::CharLeft:
        // CR LF is crossed in one step, so the caret does not stop between the two: with CR at 5
        // and LF at 6, left from 7 gives 5. CharRight does the same the other way.
        if (nCaret >= 2 && m_text.At(nCaret - 1) == '\n' && m_text.At(nCaret - 2) == '\r') {
            return nCaret - 2;
        }
        return std::max<std::int64_t>(0, nCaret - 1);
    case EMotion::CharRight:
        if (nCaret + 1 < nLength && m_text.At(nCaret) == '\r' && m_text.At(nCaret + 1) == '\n') {
            return nCaret + 2;
        }
        return std::min(nLength, nCaret + 1);
    case EMotion::WordLeft:
        return WordStart(nCaret);
    case EMotion::WordRight:
        return WordEnd(nCaret);
    case EMotion::LineUp:
        return VerticalMove(nCaret, -1, nGoalColumn);
    case EMotion::LineDown:
        return VerticalMove(nCaret, 1, nGoalColumn);
    case EMotion::PageUp:
        return VerticalMove(nCaret, -nPageRows, nGoalColumn);
    case EMotion::PageDown:
        return VerticalMove(nCaret, nPageRows, nGoalColumn);
    case EMotion::LineStart:
        return m_text.LineStart(nLine);
    case EMotion::LineEnd:
        return m_text.LineStart(nLine) + m_text.LineLength(nLine);
    case EMotion::TextStart:
        return 0;
    case EMotion::TextEnd:
        return nLength;
    }
    return nCaret;
}

std::int64_t CTextMotion::VerticalMove(std::int64_t nCaret, std::int64_t nLines,
                                       std::int64_t nGoalColumn) const {
    const std::int64_t nLine = m_text.LineFromPos(nCaret) + nLines;
    return PosAt(nLine, nGoalColumn);
}

std::int64_t CTextMotion::WordStart(std::int64_t nPos) const {
    // Blanks before the caret go first, then the word before them: in "ab cd  ", from 7 over the
    // blanks to 5 and on to 3.
    while (nPos > 0 && ClassOf(m_text.At(nPos - 1)) == ECharClass::Space) {
        --nPos;
    }
    if (nPos > 0 && ClassOf(m_text.At(nPos - 1)) == ECharClass::LineBreak) {
        const std::int64_t nLine = m_text.LineFromPos(nPos);
        // From the start of a line the motion stops at the end of the line above, crossing the
        // whole break at once. Without this stop it would run on into that line's last word.
        return nPos == m_text.LineStart(nLine) && nLine > 0
                   ? m_text.LineStart(nLine - 1) + m_text.LineLength(nLine - 1)
                   : nPos - 1;
    }
    while (nPos > 0 && ClassOf(m_text.At(nPos - 1)) == ECharClass::Word) {
        --nPos;
    }
    return nPos;
}

std::int64_t CTextMotion::WordEnd(std::int64_t nPos) const {
    const std::int64_t nLength = m_text.Length();
    if (nPos < nLength && ClassOf(m_text.At(nPos)) == ECharClass::LineBreak) {
        // Relies on the source clamping a line number past the end to the last line, as
        // CTextBuffer does: a start not beyond nPos then means that no line follows.
        const std::int64_t nNext = m_text.LineStart(m_text.LineFromPos(nPos) + 1);
        if (nNext <= nPos) {
            return nLength; // a line break that ends the text
        }
        nPos = nNext;
    } else {
        while (nPos < nLength && ClassOf(m_text.At(nPos)) == ECharClass::Word) {
            ++nPos;
        }
    }
    // Blanks behind the word or the break are skipped too, so the caret lands on the next word: in
    // "ab  cd", 0 leads to 4.
    while (nPos < nLength && ClassOf(m_text.At(nPos)) == ECharClass::Space) {
        ++nPos;
    }
    return nPos;
}

std::pair<std::int64_t, std::int64_t> CTextMotion::WordAt(std::int64_t nPos) const {
    const std::int64_t nLength = m_text.Length();
    nPos = std::clamp<std::int64_t>(nPos, 0, nLength);
    // Stepping back at the end of the text also keeps At from being asked for a character that
    // does not exist.
    if (nPos == nLength || (nPos > 0 && ClassOf(m_text.At(nPos)) != ECharClass::Word)) {
        --nPos; // a click right behind a word takes that word
    }
    // An empty text arrives with nPos at -1 and gives the empty range {0, 0}. The test for it
    // comes first, so At is not called with -1.
    if (nPos < 0 || ClassOf(m_text.At(nPos)) == ECharClass::LineBreak) {
        return {nPos + 1, nPos + 1};
    }
    // The run may be blanks instead of a word: in "ab  cd", position 3 steps back to 2 and gives
    // [2, 4).
    const ECharClass kind = ClassOf(m_text.At(nPos));
    std::int64_t nStart = nPos;
    std::int64_t nEnd = nPos + 1;
    while (nStart > 0 && ClassOf(m_text.At(nStart - 1)) == kind) {
        --nStart;
    }
    while (nEnd < nLength && ClassOf(m_text.At(nEnd)) == kind) {
        ++nEnd;
    }
    return {nStart, nEnd};
}

std::int64_t CTextMotion::PosAt(std::int64_t nLine, std::int64_t nColumn) const {
    // Needs a source with at least one line. A column beyond the line's length gives the line's
    // end.
    nLine = std::clamp<std::int64_t>(nLine, 0, m_text.LineCount() - 1);
    return m_text.LineStart(nLine) + std::clamp<std::int64_t>(nColumn, 0, m_text.LineLength(nLine));
}

std::int64_t CTextMotion::ColumnOf(std::int64_t nPos) const {
    // Columns count characters, so a tab is one column.
    return nPos - m_text.LineStart(m_text.LineFromPos(nPos));
}
