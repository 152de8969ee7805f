#pragma once

#include "panes/textsource.h"

#include <cstdint>
#include <utility>

// How a caret moves over a text: by character (a CR LF counting as one step), word, line, page,
// to either end of a line or of the text, and where a click lands. It knows nothing of widgets;
// the edit supplies the page height in rows.
class CTextMotion {
public:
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

    // A selection from nAnchor to nCaret. Vertical moves keep to nGoalColumn (-1: none yet; the
    // first vertical move takes the caret's own column).
    struct SSelection {
        std::int64_t nAnchor = 0;
        std::int64_t nCaret = 0;
        std::int64_t nGoalColumn = -1;
        friend bool operator==(const SSelection&, const SSelection&) = default;
    };

    explicit CTextMotion(const CTextSource& text) : m_text(text) {}

    // The selection after motion: extended (the anchor stays) or collapsed onto the new caret.
    // Without extending, a left or right arrow first collapses a selection to that side.
    [[nodiscard]] SSelection Move(const SSelection& sel, EMotion motion, bool bExtend,
                                  int nPageRows) const;
    // Ctrl+Left: back over spaces, then over one line break or one run of word characters.
    [[nodiscard]] std::int64_t WordStart(std::int64_t nPos) const;
    // Ctrl+Right: over one run of word characters or one line break, then over spaces.
    [[nodiscard]] std::int64_t WordEnd(std::int64_t nPos) const;
    // What a double click at nPos selects, as [start, end): the run of word characters or of
    // spaces there (a click right behind a word takes that word); on a line break, nothing.
    [[nodiscard]] std::pair<std::int64_t, std::int64_t> WordAt(std::int64_t nPos) const;
    // The position of column nColumn of line nLine, both clamped to the text.
    [[nodiscard]] std::int64_t PosAt(std::int64_t nLine, std::int64_t nColumn) const;
    [[nodiscard]] std::int64_t ColumnOf(std::int64_t nPos) const;

private:
    [[nodiscard]] std::int64_t Moved(EMotion motion, std::int64_t nCaret, std::int64_t nGoalColumn,
                                     int nPageRows) const;
    [[nodiscard]] std::int64_t VerticalMove(std::int64_t nCaret, std::int64_t nLines,
                                            std::int64_t nGoalColumn) const;

    const CTextSource& m_text;
};
