/*
 * Compares the bytes that a peer sends with what an expect step wants, either a pattern or the
 * content of an input. Take looks at the pending bytes and returns how many it used up; Consume
 * counts those, and End fixes the outcome, after which Take returns 0. The pattern matcher
 * consumes nothing until its whole match is there, so it has to be given the same bytes again with
 * the new ones behind them. The input matcher consumes equal bytes at once and must not be given
 * them a second time.
 */
#include "steps/expectmatch.h"

#include "steps/failureline.h"
#include "steps/stepinput.h"

#include <algorithm>
#include <utility>

void IExpectMatch::Consume(QByteArrayView bytes) {
    constexpr qsizetype kTail = kShownBytes / 2;
    m_nConsumed += bytes.size();
    // The tail is 8 bytes. That many new bytes push out the old tail entirely; fewer are joined to
    // it, so 6 kept and 5 new make 11, of which the last 8 stay.
    if (bytes.size() >= kTail) {
        m_tail = bytes.last(kTail).toByteArray();
    } else {
        m_tail = (m_tail + bytes.toByteArray()).right(kTail);
    }
}

void IExpectMatch::End(EState state, QString strWhy, CCaptures captured) {
    m_state = state;
    m_strWhy = std::move(strWhy);
    m_captured = std::move(captured);
}

qsizetype CPatternExpect::Take(QByteArrayView pending) {
    if (State() != EState::NeedMore) {
        return 0;
    }
    SPatternMatch match = m_pattern.Match(pending, m_rCaptures);
    switch (match.result) {
    case SPatternMatch::EResult::Matched:
        Consume(pending.first(match.nLength));
        End(EState::Matched, {}, std::move(match.captures));
        return match.nLength;
    case SPatternMatch::EResult::Mismatch:
        End(EState::Mismatch, Where(QStringLiteral("first difference at"), pending, match));
        break;
    case SPatternMatch::EResult::NeedMore:
        break;
    }
    return 0;
}

std::optional<qint64> CPatternExpect::Length() const {
    // Bytes that the pattern can be built into are all it matches.
    const auto built = m_pattern.Build(m_rCaptures);
    if (const auto* pBytes = std::get_if<QByteArray>(&built)) {
        return pBytes->size();
    }
    return std::nullopt;
}

QString CPatternExpect::HowFar(QByteArrayView pending) const {
    if (Length()) {
        return {};
    }
    // Take keeps no partial result, so the pattern is matched once more to learn how far it got.
    return Where(QStringLiteral("matching up to"), pending, m_pattern.Match(pending, m_rCaptures));
}

QString CPatternExpect::Where(const QString& strHead, QByteArrayView bytes,
                              const SPatternMatch& match) const {
    // The match length serves as the split point and as the offset shown, which works because a
    // pattern consumes nothing before it matches: the bytes still begin at the step's first one.
    const QString strAround = BytesAround(bytes.first(match.nLength), bytes.sliced(match.nLength));
    // What a regex wants at a place is no part of it: the line tells only how far it matches.
    return m_bRegex ? PlaceText(QStringLiteral("the regex matches up to"), match.nLength, strAround,
                                QString())
                    : PlaceText(strHead, match.nLength, strAround, match.strWanted);
}

qsizetype CInputExpect::Take(QByteArrayView pending) {
    qsizetype nTaken = 0;
    const qint64 nLength = m_rInput.Length();
    // Each turn goes to the end of the current piece or of the received bytes, whichever comes
    // first. With 10 equal bytes pending and 4 left in the piece, one turn takes 4 and the next
    // goes on in a new piece.
    while (State() == EState::NeedMore && nTaken < pending.size() && Consumed() < nLength) {
        if (!Reach(Consumed())) {
            return nTaken;
        }
        const QByteArrayView expected = m_piece.sliced(Consumed() - m_nPieceStart);
        const QByteArrayView received =
            pending.sliced(nTaken, std::min(pending.size() - nTaken, expected.size()));
        // received was cut to at most the length of expected, so the comparison cannot run past
        // the end of expected.
        const auto diff = std::mismatch(received.begin(), received.end(), expected.begin());
        const qsizetype nEqual = diff.first - received.begin();
        Consume(received.first(nEqual));
        nTaken += nEqual;
        if (nEqual < received.size()) {
            Differ(pending.sliced(nTaken), expected.sliced(nEqual));
        }
    }
    // The end is looked at once, also for an empty input: the file must still be as it was.
    if (State() == EState::NeedMore && Consumed() == nLength && Reach(nLength)) {
        End(EState::Matched);
    }
    return nTaken;
}

std::optional<qint64> CInputExpect::Length() const {
    return m_rInput.Length();
}

bool CInputExpect::Reach(qint64 nOffset) {
    // An empty piece holds no offset, so the first call fetches one. The offset just past the last
    // byte is in no piece either, so the final look in Take reaches the input again.
    if (m_nPieceStart <= nOffset && nOffset < m_nPieceStart + m_piece.size()) {
        return true;
    }
    QString strError;
    const std::optional<QByteArrayView> piece = m_rInput.Piece(nOffset, strError);
    if (!piece) {
        End(EState::Failed, strError);
        return false;
    }
    // For a file this view points into a buffer that the next call of Piece overwrites, so no part
    // of an older piece may be used after this.
    m_piece = *piece;
    m_nPieceStart = nOffset;
    return true;
}

// Consumed() is the offset of the difference, as Take has already counted the equal bytes before
// it. After 3 equal bytes the tail holds 3, which leaves room for 13 from the difference on.
void CInputExpect::Differ(QByteArrayView at, QByteArrayView expected) {
    // As many expected bytes as received ones are shown from the difference on.
    const qsizetype nShown = std::min({at.size(), expected.size(), kShownBytes - Tail().size()});
    End(EState::Mismatch,
        DifferenceText(Consumed(), BytesAround(Tail(), at), HexText(expected.first(nShown))));
}
