#pragma once

#include "pattern/hexpattern.h"
#include "pattern/pattern.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

// A read hex or text pattern with what a match needs to know of it beforehand.
class CTokenPattern {
public:
    explicit CTokenPattern(CPatternTokens tokens);

    // Lengths first, then the checksums in order, so that a checksum covers the lengths.
    [[nodiscard]] std::variant<QByteArray, QString> Build(const CCaptures& captures) const;
    [[nodiscard]] SPatternMatch Match(QByteArrayView bytes, const CCaptures& captures) const;

    [[nodiscard]] const CPatternTokens& Tokens() const { return m_tokens; }
    // The fewest bytes that the tokens from nToken on take (an insert counts as none).
    [[nodiscard]] qsizetype LeastRest(std::size_t nToken) const { return m_leastRest[nToken]; }
    // Whether the tokens from nToken on can take a varying number of bytes.
    [[nodiscard]] bool RestVaries(std::size_t nToken) const { return m_restVaries[nToken]; }
    // The names that this pattern captures before nToken and inserts from nToken on.
    [[nodiscard]] const QStringList& LiveNames(std::size_t nToken) const {
        return m_liveNames[nToken];
    }

private:
    CPatternTokens m_tokens;
    std::vector<qsizetype> m_leastRest;
    std::vector<bool> m_restVaries;
    std::vector<QStringList> m_liveNames;
};
