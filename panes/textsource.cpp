/*
 * Builds range, single-character and line-end queries on the virtual calls that each text source
 * implements.
 */
#include "panes/textsource.h"

#include <algorithm>
#include <limits>
#include <new>

QByteArray CTextSource::Chars(std::int64_t nStart, std::int64_t nEnd) const {
    const std::int64_t nLength = Length();
    nStart = std::clamp<std::int64_t>(nStart, 0, nLength);
    // The clamped nStart is the lower bound here, so a reversed range such as [8, 3) becomes [8,
    // 8) and yields nothing instead of a negative count.
    nEnd = std::clamp<std::int64_t>(nEnd, nStart, nLength);
    if (nEnd == nStart || nEnd - nStart > std::numeric_limits<qsizetype>::max() / 2) {
        return {};
    }
    try {
        QByteArray chars(static_cast<qsizetype>(nEnd - nStart), Qt::Uninitialized);
        Read(nStart, nEnd - nStart, chars.data());
        return chars;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

char CTextSource::At(std::int64_t nPos) const {
    char ch = 0;
    Read(nPos, 1, &ch);
    return ch;
}

std::int64_t CTextSource::LineEnd(std::int64_t nLine) const {
    return nLine + 1 < LineCount() ? LineStart(nLine + 1) : Length();
}
