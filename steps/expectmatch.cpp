#include "steps/expectmatch.h"

#include "steps/failureline.h"
#include "steps/stepinput.h"

#include <algorithm>
#include <utility>

void IExpectMatch::Consume(QByteArrayView bytes) {
    constexpr qsizetype kTail = kShownBytes / 2;
    m_nConsumed += bytes.size();
    if (bytes.size() >= kTail) {
        m_tail = bytes.last(kTail).toByteArray();
    } else {
        m_tail = (m_tail + bytes.toByteArray()).right(kTail);
    }
}

void IExpectMatch::End(EState state, QString strWhy) {
    m_state = state;
    m_strWhy = std::move(strWhy);
}

qsizetype CInputExpect::Take(QByteArrayView pending) {
    qsizetype nTaken = 0;
    const qint64 nLength = m_rInput.Length();
    while (State() == EState::NeedMore && nTaken < pending.size() && Consumed() < nLength) {
        if (!Reach(Consumed())) {
            return nTaken;
        }
        const QByteArrayView expected = m_piece.sliced(Consumed() - m_nPieceStart);
        const QByteArrayView received =
            pending.sliced(nTaken, std::min(pending.size() - nTaken, expected.size()));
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
    if (m_nPieceStart <= nOffset && nOffset < m_nPieceStart + m_piece.size()) {
        return true;
    }
    QString strError;
    const std::optional<QByteArrayView> piece = m_rInput.Piece(nOffset, strError);
    if (!piece) {
        End(EState::Failed, strError);
        return false;
    }
    m_piece = *piece;
    m_nPieceStart = nOffset;
    return true;
}

void CInputExpect::Differ(QByteArrayView at, QByteArrayView expected) {
    // As many expected bytes as received ones are shown from the difference on.
    const qsizetype nShown = std::min({at.size(), expected.size(), kShownBytes - Tail().size()});
    End(EState::Mismatch,
        DifferenceText(Consumed(), BytesAround(Tail(), at), HexText(expected.first(nShown))));
}
