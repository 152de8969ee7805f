#include "pattern/tokenmatch.h"

#include <algorithm>

namespace {
using EKind = SPatternToken::EKind;

template <typename T> void AppendRaw(QByteArray& bytes, const T& value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

QString Hex(QByteArrayView bytes) {
    return QString::fromLatin1(bytes.toByteArray().toHex(' ').toUpper());
}
} // namespace

CTokenMatch::CTokenMatch(const CTokenPattern& pattern, QByteArrayView bytes,
                         const CCaptures& earlier)
    : m_pattern(pattern), m_bytes(bytes), m_earlier(earlier) {}

SPatternMatch CTokenMatch::Run() {
    Go(0, SWay{});
    while (!m_places.empty()) {
        const auto place = m_places.begin();
        // A step may add ways to this same place, so each is copied out before it steps.
        for (std::size_t n = 0; n < place->second.ways.size(); ++n) {
            if (Step(place->first, place->second.ways[n])) {
                return std::move(*m_matched);
            }
        }
        m_places.erase(place);
    }
    SPatternMatch result;
    result.result =
        m_bNeedMore ? SPatternMatch::EResult::NeedMore : SPatternMatch::EResult::Mismatch;
    result.nLength = std::max<qsizetype>(m_failure.nAt, 0);
    result.strWanted = Wanted();
    return result;
}

void CTokenMatch::Go(qsizetype nPos, SWay way) {
    SPlace& place = m_places[nPos];
    if (place.futures.insert(Future(way)).second) {
        place.ways.push_back(std::move(way));
    }
}

QByteArray CTokenMatch::Future(const SWay& way) const {
    QByteArray future;
    AppendRaw(future, way.nToken);
    AppendRaw(future, way.nEnd);
    const CPatternTokens& tokens = m_pattern.Tokens();
    if (way.nToken < tokens.size() && tokens[way.nToken].kind == EKind::CaptureRun &&
        m_pattern.LiveNames(way.nToken + 1).contains(tokens[way.nToken].strName)) {
        AppendRaw(future, way.nRunStart);
    }
    for (const QString& strName : m_pattern.LiveNames(way.nToken)) {
        const auto found = way.captures.find(strName);
        const QByteArray value = found == way.captures.end() ? QByteArray() : found->second;
        AppendRaw(future, value.size());
        future += value;
    }
    return future;
}

bool CTokenMatch::Step(qsizetype nPos, SWay way) {
    const CPatternTokens& tokens = m_pattern.Tokens();
    if (way.nToken == tokens.size()) {
        if (way.nEnd < 0 || way.nEnd == nPos) {
            m_matched =
                SPatternMatch{SPatternMatch::EResult::Matched, nPos, std::move(way.captures), {}};
            return true;
        }
        // Only a length field can end the step later than the tokens do.
        Fail({nPos, way.nToken, way.nEnd, {}, false});
        return false;
    }
    const EKind kind = tokens[way.nToken].kind;
    if (kind == EKind::AnyRun || kind == EKind::CaptureRun) {
        StepRun(nPos, std::move(way));
    } else {
        StepFixed(nPos, std::move(way));
    }
    return false;
}

// The shortest run first: end it here, or take one byte more.
void CTokenMatch::StepRun(qsizetype nPos, SWay way) {
    const SPatternToken& token = m_pattern.Tokens()[way.nToken];
    if (way.nRunStart < 0) {
        way.nRunStart = nPos;
    }
    SWay ended = way;
    ++ended.nToken;
    ended.nRunStart = -1;
    if (token.kind == EKind::CaptureRun) {
        ended.captures[token.strName] =
            m_bytes.sliced(way.nRunStart, nPos - way.nRunStart).toByteArray();
    }
    Go(nPos, std::move(ended));
    if (way.nEnd >= 0 && nPos >= way.nEnd) {
        return;
    }
    if (nPos >= m_bytes.size()) {
        m_bNeedMore = true;
        return;
    }
    Go(nPos + 1, std::move(way));
}

std::optional<CTokenMatch::SWanted> CTokenMatch::WantedAt(qsizetype nPos, const SWay& way) {
    const SPatternToken& token = m_pattern.Tokens()[way.nToken];
    switch (token.kind) {
    case EKind::Literal:
        return SWanted{token.literal, token.literal.size()};
    case EKind::Field:
        if (IsLengthField(token.field)) {
            return SWanted{std::nullopt, FieldSize(token.field)};
        }
        return SWanted{ChecksumBefore(token.field, nPos), FieldSize(token.field)};
    case EKind::Insert:
        if (auto inserted = Inserted(way, token.strName)) {
            return SWanted{inserted, inserted->size()};
        }
        return std::nullopt;
    case EKind::Capture:
        return SWanted{std::nullopt, token.nCount};
    default:
        return SWanted{std::nullopt, 1};
    }
}

void CTokenMatch::StepFixed(qsizetype nPos, SWay way) {
    const SPatternToken& token = m_pattern.Tokens()[way.nToken];
    const std::optional<SWanted> wanted = WantedAt(nPos, way);
    if (!wanted) {
        Fail({nPos, way.nToken, nPos, {}, false});
        return;
    }
    const auto& [want, nSize] = *wanted;
    // A literal says which of its bytes is wrong; any other token is wanted as a whole.
    const bool bByByte = token.kind == EKind::Literal;
    const auto failAt = [&](qsizetype nOffset) {
        Fail({nPos + (bByByte ? nOffset : 0), way.nToken, nPos, want, false});
    };
    const bool bPastEnd = way.nEnd >= 0 && nPos + nSize > way.nEnd;
    const qsizetype nHere =
        std::min({nSize, m_bytes.size() - nPos, bPastEnd ? way.nEnd - nPos : nSize});
    if (want) {
        const char* pHere = m_bytes.constData() + nPos;
        const auto differ = std::mismatch(pHere, pHere + nHere, want->constData());
        if (differ.first != pHere + nHere) {
            failAt(differ.first - pHere);
            return;
        }
    }
    if (nHere < nSize) {
        m_bNeedMore = m_bNeedMore || !bPastEnd;
        failAt(nHere);
        return;
    }
    ++way.nToken;
    if (token.kind == EKind::Capture) {
        way.captures[token.strName] = m_bytes.sliced(nPos, nSize).toByteArray();
    }
    if (token.kind == EKind::Field && IsLengthField(token.field) && !SetEnd(nPos, nSize, way)) {
        return;
    }
    Go(nPos + nSize, std::move(way));
}

// Reads the length field at nPos; false when the rest of the pattern cannot take that many bytes.
bool CTokenMatch::SetEnd(qsizetype nPos, qsizetype nSize, SWay& way) {
    const SPatternToken& token = m_pattern.Tokens()[way.nToken - 1];
    const qsizetype nAfter = nPos + nSize;
    const qsizetype nLength = ReadLength(token.field, m_bytes.sliced(nPos, nSize));
    const qsizetype nLeast = m_pattern.LeastRest(way.nToken);
    const bool bVaries = m_pattern.RestVaries(way.nToken);
    qsizetype nFits = -1;
    if (way.nEnd >= 0 && nAfter + nLength != way.nEnd) {
        nFits = way.nEnd - nAfter;
    } else if (bVaries ? nLength < nLeast : nLength != nLeast) {
        nFits = nLeast;
    }
    if (nFits >= 0) {
        Fail(
            {nPos, way.nToken - 1, nPos, LengthBytes(token.field, nFits), bVaries && way.nEnd < 0});
        return false;
    }
    way.nEnd = nAfter + nLength;
    return true;
}

void CTokenMatch::Fail(SFailure failure) {
    if (failure.nAt > m_failure.nAt) {
        m_failure = std::move(failure);
    }
}

std::optional<QByteArray> CTokenMatch::Inserted(const SWay& way, const QString& strName) const {
    for (const CCaptures* pCaptures : {&way.captures, &m_earlier}) {
        const auto found = pCaptures->find(strName);
        if (found != pCaptures->end()) {
            return found->second;
        }
    }
    return std::nullopt;
}

QByteArray CTokenMatch::ChecksumBefore(EField field, qsizetype nPos) {
    auto [sum, bAdded] = m_sums.try_emplace(field, 0, CFieldSum(field));
    auto& [nSummed, fieldSum] = sum->second;
    fieldSum.Add(m_bytes.sliced(nSummed, nPos - nSummed));
    nSummed = nPos;
    return fieldSum.Bytes();
}

QString CTokenMatch::Wanted() const {
    const CPatternTokens& tokens = m_pattern.Tokens();
    if (m_failure.nToken >= tokens.size()) {
        const qsizetype nMissing = m_failure.nTokenPos - m_failure.nAt;
        return QStringLiteral("%1 more %2 that the length field counts")
            .arg(nMissing)
            .arg(nMissing == 1 ? QStringLiteral("byte") : QStringLiteral("bytes"));
    }
    const SPatternToken& token = tokens[m_failure.nToken];
    if (token.kind == EKind::Literal) {
        return Hex(token.literal.sliced(m_failure.nAt - m_failure.nTokenPos, 1));
    }
    if (m_failure.value) {
        return QStringLiteral("%1 = %2%3")
            .arg(token.strText, Hex(*m_failure.value),
                 m_failure.bOrMore ? QStringLiteral(" or more") : QString());
    }
    if (token.kind == EKind::Insert) {
        return QStringLiteral("%1, which was not captured").arg(token.strText);
    }
    return token.strText;
}
