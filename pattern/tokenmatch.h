#pragma once

#include "pattern/checksums.h"
#include "pattern/pattern.h"
#include "pattern/tokenpattern.h"

#include <QByteArray>
#include <QByteArrayView>

#include <map>
#include <optional>
#include <set>
#include <vector>

// One match of a token pattern against the bytes so far. Every way through the pattern is followed
// at once, place by place from the first byte on, so the first way that reaches the pattern's end
// is the shortest match. Ways that stand at the same token and place and have the same future
// (the same end that a length field set, the same captured bytes that a later insert uses) merge,
// so a few "*" cost about tokens times bytes, not bytes to the power of the stars.
class CTokenMatch {
public:
    CTokenMatch(const CTokenPattern& pattern, QByteArrayView bytes, const CCaptures& earlier);
    [[nodiscard]] SPatternMatch Run();

private:
    struct SWay {
        std::size_t nToken = 0;
        qsizetype nEnd = -1;      // where a length field ends the step, or -1
        qsizetype nRunStart = -1; // where the run of the current "*" or "<NAME:*>" began
        CCaptures captures;       // made by this pattern so far
    };
    struct SPlace {
        std::vector<SWay> ways;
        std::set<QByteArray> futures;
    };
    // The way that came furthest before it could not go on.
    struct SFailure {
        qsizetype nAt = -1;
        std::size_t nToken = 0;
        qsizetype nTokenPos = 0;         // at the pattern's end: where the length ends it
        std::optional<QByteArray> value; // the bytes a field or insert wanted
        bool bOrMore = false;            // a length field wanted at least value
    };

    // What a token of fixed size wants at a place: its bytes, unless any will do, and how many.
    struct SWanted {
        std::optional<QByteArray> bytes;
        qsizetype nSize = 0;
    };

    void Go(qsizetype nPos, SWay way);
    [[nodiscard]] QByteArray Future(const SWay& way) const;
    [[nodiscard]] bool Step(qsizetype nPos, SWay way);
    void StepRun(qsizetype nPos, SWay way);
    void StepFixed(qsizetype nPos, SWay way);
    // Nothing for an insert of a name that nothing captured.
    [[nodiscard]] std::optional<SWanted> WantedAt(qsizetype nPos, const SWay& way);
    [[nodiscard]] bool SetEnd(qsizetype nPos, qsizetype nSize, SWay& way);
    void Fail(SFailure failure);
    [[nodiscard]] std::optional<QByteArray> Inserted(const SWay& way, const QString& strName) const;
    [[nodiscard]] QByteArray ChecksumBefore(EField field, qsizetype nPos);
    [[nodiscard]] QString Wanted() const;

    const CTokenPattern& m_pattern;
    QByteArrayView m_bytes;
    const CCaptures& m_earlier;
    std::map<qsizetype, SPlace> m_places;
    // Places are visited in order, so each checksum runs on from where it was asked last.
    std::map<EField, std::pair<qsizetype, CFieldSum>> m_sums;
    std::optional<SPatternMatch> m_matched;
    bool m_bNeedMore = false;
    SFailure m_failure;
};
