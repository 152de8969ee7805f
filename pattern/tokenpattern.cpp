#include "pattern/tokenpattern.h"

#include "pattern/checksums.h"
#include "pattern/tokenmatch.h"

namespace {
using EKind = SPatternToken::EKind;

qsizetype FixedSize(const SPatternToken& token) {
    switch (token.kind) {
    case EKind::Literal:
        return token.literal.size();
    case EKind::AnyByte:
        return 1;
    case EKind::Field:
        return FieldSize(token.field);
    case EKind::Capture:
        return token.nCount;
    default:
        return 0;
    }
}

bool Varies(const SPatternToken& token) {
    return token.kind == EKind::AnyRun || token.kind == EKind::CaptureRun ||
           token.kind == EKind::Insert;
}

struct SFieldPlace {
    const SPatternToken* pToken;
    qsizetype nPos;
};

std::variant<QByteArray, QString> BuildToken(const SPatternToken& token,
                                             const CCaptures& captures) {
    switch (token.kind) {
    case EKind::Literal:
        return token.literal;
    case EKind::Field:
        return QByteArray(FieldSize(token.field), '\0');
    case EKind::Insert: {
        const auto found = captures.find(token.strName);
        if (found == captures.end()) {
            return QStringLiteral("<%1> was not captured").arg(token.strName);
        }
        return found->second;
    }
    case EKind::Capture:
    case EKind::CaptureRun:
        return QStringLiteral("\"%1\" captures, which only an expect can").arg(token.strText);
    default:
        return QStringLiteral("\"%1\" matches any bytes and cannot be sent").arg(token.strText);
    }
}
} // namespace

CTokenPattern::CTokenPattern(CPatternTokens tokens)
    : m_tokens(std::move(tokens)), m_leastRest(m_tokens.size() + 1, 0),
      m_restVaries(m_tokens.size() + 1, false), m_liveNames(m_tokens.size() + 1) {
    QStringList inserted;
    for (std::size_t n = m_tokens.size(); n-- > 0;) {
        const SPatternToken& token = m_tokens[n];
        m_leastRest[n] = m_leastRest[n + 1] + FixedSize(token);
        m_restVaries[n] = m_restVaries[n + 1] || Varies(token);
        if (token.kind == EKind::Insert) {
            inserted.append(token.strName);
        }
        m_liveNames[n] = inserted;
    }
    // An insert's name is live only from its capture on; before, it comes from earlier steps.
    QStringList captured;
    for (std::size_t n = 0; n <= m_tokens.size(); ++n) {
        QStringList live;
        for (const QString& strName : m_liveNames[n]) {
            if (captured.contains(strName) && !live.contains(strName)) {
                live.append(strName);
            }
        }
        m_liveNames[n] = live;
        if (n < m_tokens.size() &&
            (m_tokens[n].kind == EKind::Capture || m_tokens[n].kind == EKind::CaptureRun)) {
            captured.append(m_tokens[n].strName);
        }
    }
}

std::variant<QByteArray, QString> CTokenPattern::Build(const CCaptures& captures) const {
    QByteArray bytes;
    std::vector<SFieldPlace> fields;
    for (const SPatternToken& token : m_tokens) {
        auto built = BuildToken(token, captures);
        if (const auto* pReason = std::get_if<QString>(&built)) {
            return *pReason;
        }
        if (token.kind == EKind::Field) {
            fields.push_back({&token, bytes.size()});
        }
        bytes += std::get<QByteArray>(built);
    }
    for (const auto& [pToken, nPos] : fields) {
        const qsizetype nAfter = bytes.size() - nPos - FieldSize(pToken->field);
        if (!IsLengthField(pToken->field)) {
            continue;
        }
        const auto length = LengthBytes(pToken->field, nAfter);
        if (!length) {
            return QStringLiteral("%1 cannot hold the %2 bytes after it")
                .arg(pToken->strText)
                .arg(nAfter);
        }
        bytes.replace(nPos, length->size(), *length);
    }
    for (const auto& [pToken, nPos] : fields) {
        if (!IsLengthField(pToken->field)) {
            const QByteArray sum = FieldChecksum(pToken->field, bytes.first(nPos));
            bytes.replace(nPos, sum.size(), sum);
        }
    }
    return bytes;
}

SPatternMatch CTokenPattern::Match(QByteArrayView bytes, const CCaptures& captures) const {
    return CTokenMatch(*this, bytes, captures).Run();
}
