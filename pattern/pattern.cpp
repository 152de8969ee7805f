/*
 * Puts two kinds of pattern behind one CPattern: token lists, which CTokenPattern builds and
 * matches, and regular expressions, which are only matched. The functions that read a text turn it
 * into a CPatternImpl or an error, and Made wraps the result. The form is const from then on and
 * shared by copies through the pointer, and Build and Match choose their way by which form the
 * variant holds.
 */
#include "pattern/pattern.h"

#include "pattern/hexpattern.h"
#include "pattern/tokenpattern.h"

#include <QRegularExpression>

namespace {
using EResult = SPatternMatch::EResult;

// A complete match is preferred, and a partial one is reported only when there is none. Anchoring
// keeps a match from starting later in the subject.
QRegularExpressionMatch MatchFromStart(const QRegularExpression& regex, const QString& subject) {
    return regex.match(subject, 0, QRegularExpression::PartialPreferCompleteMatch,
                       QRegularExpression::AnchorAtOffsetMatchOption);
}

bool CanBecomeMatch(const QRegularExpression& regex, const QString& subject) {
    const QRegularExpressionMatch match = MatchFromStart(regex, subject);
    return match.hasMatch() || match.hasPartialMatch();
}

// The longest start of subject that more text could still make a match of. A start that can
// become a match leaves every shorter one able to, so the longest is found by halving.
qsizetype LongestHopefulStart(const QRegularExpression& regex, const QString& subject) {
    // A start of length 0 counts as hopeful without a test. With "ab+c" and "abbx", the lengths 2
    // and 3 can still become a match and 4 cannot, so the result is 3.
    qsizetype nLow = 0;
    qsizetype nHigh = subject.size();
    while (nLow < nHigh) {
        // Rounding up is needed: with nLow 3 and nHigh 4, rounding down would try 3 again and
        // never end.
        const qsizetype nMiddle = nLow + (nHigh - nLow + 1) / 2;
        if (CanBecomeMatch(regex, subject.first(nMiddle))) {
            nLow = nMiddle;
        } else {
            nHigh = nMiddle - 1;
        }
    }
    return nLow;
}

CCaptures NamedGroups(const QRegularExpression& regex, const QRegularExpressionMatch& match) {
    CCaptures captures;
    for (const QString& strName : regex.namedCaptureGroups()) {
        // The list has an entry with an empty name for each unnamed group. A named group that took
        // part but matched no characters is kept, with empty bytes.
        if (!strName.isEmpty() && match.hasCaptured(strName)) {
            captures[strName] = match.captured(strName).toLatin1();
        }
    }
    return captures;
}

SPatternMatch MatchRegex(const QRegularExpression& regex, QByteArrayView bytes) {
    // Latin-1 gives one character per byte, so offsets in the subject are byte counts.
    const QString subject = QString::fromLatin1(bytes);
    const QRegularExpressionMatch match = MatchFromStart(regex, subject);
    SPatternMatch result;
    result.strWanted = regex.pattern();
    if (match.hasMatch()) {
        result.result = EResult::Matched;
        result.nLength = match.capturedEnd(0);
        result.captures = NamedGroups(regex, match);
        result.strWanted.clear();
    } else if (match.hasPartialMatch() || bytes.isEmpty()) {
        // No partial match is found in an empty subject, though any first byte may make one.
        result.result = EResult::NeedMore;
        result.nLength = bytes.size();
    } else {
        result.result = EResult::Mismatch;
        result.nLength = LongestHopefulStart(regex, subject);
    }
    return result;
}
} // namespace

// Stands outside the unnamed namespace because the header declares this class for CPattern to
// point to.
class CPatternImpl {
public:
    CPatternImpl(QString strText, CPatternTokens tokens)
        : m_strText(std::move(strText)), m_form(CTokenPattern(std::move(tokens))) {}
    CPatternImpl(QString strText, QRegularExpression regex)
        : m_strText(std::move(strText)), m_form(std::move(regex)) {}

    [[nodiscard]] std::variant<QByteArray, QString> Build(const CCaptures& captures) const {
        if (const auto* pTokens = std::get_if<CTokenPattern>(&m_form)) {
            return pTokens->Build(captures);
        }
        return QStringLiteral("a regular expression cannot be sent");
    }
    [[nodiscard]] SPatternMatch Match(QByteArrayView bytes, const CCaptures& captures) const {
        if (const auto* pTokens = std::get_if<CTokenPattern>(&m_form)) {
            return pTokens->Match(bytes, captures);
        }
        // Captures of earlier steps play no part in a regex.
        return MatchRegex(std::get<QRegularExpression>(m_form), bytes);
    }
    [[nodiscard]] const QString& Text() const { return m_strText; }

private:
    QString m_strText;
    std::variant<CTokenPattern, QRegularExpression> m_form;
};

namespace {
using CReadForm = std::variant<std::shared_ptr<const CPatternImpl>, SPatternError>;

CReadForm TokenForm(QStringView text, std::variant<CPatternTokens, SPatternError> read) {
    if (auto* pError = std::get_if<SPatternError>(&read)) {
        return *pError;
    }
    return std::make_shared<const CPatternImpl>(text.toString(),
                                                std::get<CPatternTokens>(std::move(read)));
}

CReadForm RegexForm(QStringView text) {
    QRegularExpression regex(text.toString());
    // An invalid regex never becomes a pattern, so MatchRegex can rely on a valid one.
    if (!regex.isValid()) {
        return SPatternError{regex.patternErrorOffset(), regex.errorString()};
    }
    // Does the compiling here, once, so that the first Match does not have to.
    regex.optimize();
    return std::make_shared<const CPatternImpl>(text.toString(), std::move(regex));
}
} // namespace

std::variant<CPattern, SPatternError> CPattern::FromHex(QStringView text) {
    return Made(TokenForm(text, ParseHexPattern(text)));
}

std::variant<CPattern, SPatternError> CPattern::FromText(QStringView text) {
    return Made(TokenForm(text, ParseTextPattern(text)));
}

std::variant<CPattern, SPatternError> CPattern::FromRegex(QStringView text) {
    return Made(RegexForm(text));
}

// Has no error to pass on and so needs no Made: the bytes are taken as they are and nothing is
// parsed.
CPattern CPattern::FromBytes(const QByteArray& bytes) {
    return CPattern(std::make_shared<const CPatternImpl>(QString(), LiteralTokens(bytes)));
}

std::variant<QByteArray, QString> CPattern::Build(const CCaptures& captures) const {
    return m_pImpl->Build(captures);
}

SPatternMatch CPattern::Match(QByteArrayView bytes, const CCaptures& captures) const {
    return m_pImpl->Match(bytes, captures);
}

const QString& CPattern::Text() const {
    return m_pImpl->Text();
}

CPattern::CPattern(std::shared_ptr<const CPatternImpl> pImpl) : m_pImpl(std::move(pImpl)) {}

std::variant<CPattern, SPatternError>
CPattern::Made(std::variant<std::shared_ptr<const CPatternImpl>, SPatternError> read) {
    if (auto* pError = std::get_if<SPatternError>(&read)) {
        return *pError;
    }
    return CPattern(std::get<0>(std::move(read)));
}
