/*
 * Reads hex and text patterns into a flat list of tokens, or into an error that points at a
 * character of the given text. For hex, CHexReader looks at the character at m_nPos, lets one
 * reading method handle that token and move m_nPos past it, and checks the run captures once the
 * whole list is there. Text patterns skip the reader and become one literal. Byte entry parsing
 * works on UTF-8 while callers count UTF-16 units, so its error positions are converted back.
 */
#include "pattern/hexpattern.h"

#include "common/byteentry.h"

#include <QSet>

namespace {
using EKind = SPatternToken::EKind;

SPatternError Error(qsizetype nIndex, const QString& strReason) {
    return SPatternError{nIndex, strReason};
}

// The index in text of the character that starts at byte nByte of its UTF-8 form.
qsizetype IndexOfUtf8Byte(QStringView text, qsizetype nByte) {
    // For a text that starts with "é", byte 2 becomes index 1, since that letter takes two bytes
    // in UTF-8 but one QChar.
    return QString::fromUtf8(text.toUtf8().first(nByte)).size();
}

// The view owns nothing, so callers keep the QByteArray in a named variable until parsing is done.
std::string_view View(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QByteArray Bytes(const SByteEntry& entry) {
    return QByteArray(reinterpret_cast<const char*>(entry.bytes.data()),
                      static_cast<qsizetype>(entry.bytes.size()));
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u',' || c == u'\r' || c == u'\n';
}

// The same rule as the named groups of a regular expression, so that a regex capture can be put in.
bool IsName(QStringView name) {
    if (name.isEmpty() || name.size() > 32 || name[0].isDigit()) {
        return false;
    }
    return std::all_of(name.begin(), name.end(), [](QChar c) {
        // isLetterOrNumber alone would accept letters of any script, so the code is held below
        // 128.
        return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'_';
    });
}

// Reads a text of tokens from left to right.
class CHexReader {
public:
    explicit CHexReader(QStringView text) : m_text(text) {}

    // Stops at the first error. The tokens are moved out at the end, so a reader serves for one
    // call.
    std::variant<CPatternTokens, SPatternError> Read() {
        while (m_nPos < m_text.size()) {
            if (auto error = ReadToken()) {
                return *error;
            }
        }
        if (auto error = CheckRuns()) {
            return *error;
        }
        return std::move(m_tokens);
    }

private:
    std::optional<SPatternError> ReadToken() {
        switch (m_text[m_nPos].unicode()) {
        case u'?':
            if (m_text.sliced(m_nPos).startsWith(u"??")) {
                Add(EKind::AnyByte, 2);
                return std::nullopt;
            }
            return Error(m_nPos, QStringLiteral("\"?\" stands only as \"??\""));
        case u'*':
            Add(EKind::AnyRun, 1);
            return std::nullopt;
        case u'[':
            return ReadField();
        case u'<':
            return ReadCapture();
        default:
            // Blanks come here too, as does a stray "]" or ">", which is left for the hex entry to
            // judge.
            return ReadBytes();
        }
    }

    // Takes nLength characters at m_nPos as one token and steps past them. Callers raise their
    // errors before this, while m_nPos is still at the token's start, and fill in the other
    // members through m_tokens.back() afterwards.
    void Add(EKind kind, qsizetype nLength) {
        SPatternToken token;
        token.kind = kind;
        token.strText = m_text.sliced(m_nPos, nLength).toString();
        token.nIndex = m_nPos;
        m_tokens.push_back(std::move(token));
        m_nPos += nLength;
    }

    // The bracketed token at m_nPos, closed by cClose; an error when it is not closed.
    std::variant<QStringView, SPatternError> Bracketed(QChar cClose) const {
        const qsizetype nClose = m_text.indexOf(cClose, m_nPos);
        if (nClose < 0) {
            qsizetype nEnd = m_nPos + 1;
            // The message quotes only up to the next blank: "[crc32 01" is reported as "[crc32".
            while (nEnd < m_text.size() && !IsBlank(m_text[nEnd])) {
                ++nEnd;
            }
            return Error(
                m_nPos,
                QStringLiteral("unclosed \"%1\"").arg(m_text.sliced(m_nPos, nEnd - m_nPos)));
        }
        return m_text.sliced(m_nPos + 1, nClose - m_nPos - 1);
    }

    std::optional<SPatternError> ReadField() {
        const auto bracketed = Bracketed(u']');
        if (const auto* pError = std::get_if<SPatternError>(&bracketed)) {
            return *pError;
        }
        const QStringView name = std::get<QStringView>(bracketed);
        const auto field = FieldByName(name);
        if (!field) {
            return Error(m_nPos, QStringLiteral("unknown field \"[%1]\"").arg(name));
        }
        Add(EKind::Field, name.size() + 2);
        m_tokens.back().field = *field;
        return std::nullopt;
    }

    // For "<tid:2>" inner is "tid:2", nColon is 3 and the name is "tid"; Add then takes 5 + 2
    // characters, the 2 for the brackets. Without a colon the token is an insert, and whether its
    // name was captured is not checked here, because an earlier step may have captured it.
    std::optional<SPatternError> ReadCapture() {
        const auto bracketed = Bracketed(u'>');
        if (const auto* pError = std::get_if<SPatternError>(&bracketed)) {
            return *pError;
        }
        const QStringView inner = std::get<QStringView>(bracketed);
        const qsizetype nColon = inner.indexOf(u':');
        const QStringView name = nColon < 0 ? inner : inner.first(nColon);
        if (!IsName(name)) {
            return Error(m_nPos + 1, QStringLiteral("bad name \"<%1>\"").arg(inner));
        }
        // Only captures are held to one use of a name; an insert may repeat.
        if (nColon >= 0 && m_captured.contains(name.toString())) {
            return Error(m_nPos, QStringLiteral("\"<%1>\" is captured twice").arg(name));
        }
        const std::optional<EKind> kind = nColon < 0 ? EKind::Insert : CaptureKind(inner, nColon);
        if (!kind) {
            // Points just after the colon: in "<tid:0>" that is 5 characters from the "<".
            return Error(m_nPos + 2 + nColon, QStringLiteral("bad byte count \"<%1>\"").arg(inner));
        }
        Add(*kind, inner.size() + 2);
        m_tokens.back().strName = name.toString();
        m_tokens.back().nCount = *kind == EKind::Capture ? inner.sliced(nColon + 1).toInt() : 0;
        if (*kind != EKind::Insert) {
            m_captured.insert(name.toString());
        }
        return std::nullopt;
    }

    static std::optional<EKind> CaptureKind(QStringView inner, qsizetype nColon) {
        const QStringView count = inner.sliced(nColon + 1);
        if (count == u"*") {
            return EKind::CaptureRun;
        }
        bool bNumber = false;
        const int nCount = count.toInt(&bNumber);
        // toInt would also take a sign, as in "+4", so the first character has to be a digit. An
        // empty count already fails bNumber, which keeps count[0] within range.
        if (!bNumber || nCount < 1 || !count[0].isDigit()) {
            return std::nullopt;
        }
        return EKind::Capture;
    }

    // Plain bytes up to the next token of another kind, read as typed hex entry.
    std::optional<SPatternError> ReadBytes() {
        // The character at m_nPos is none of the four below, so the run holds at least one
        // character and Read moves on.
        qsizetype nEnd = m_nPos;
        while (nEnd < m_text.size() && !QStringView(u"?*[<").contains(m_text[nEnd])) {
            ++nEnd;
        }
        const QStringView run = m_text.sliced(m_nPos, nEnd - m_nPos);
        const QByteArray utf8 = run.toUtf8();
        const SByteEntry entry = ParseHexEntry(View(utf8));
        if (entry.nBadPos) {
            return Error(m_nPos + IndexOfUtf8Byte(run, qsizetype(*entry.nBadPos)),
                         QStringLiteral("not a hex byte"));
        }
        // An empty literal would satisfy CheckRuns without giving the run capture a byte to end
        // at.
        if (!entry.bytes.empty()) {
            AddLiteral(Bytes(entry), m_nPos);
        }
        m_nPos = nEnd;
        return std::nullopt;
    }

    void AddLiteral(const QByteArray& bytes, qsizetype nIndex) {
        if (m_tokens.empty() || m_tokens.back().kind != EKind::Literal) {
            SPatternToken token;
            token.nIndex = nIndex;
            m_tokens.push_back(std::move(token));
        }
        m_tokens.back().literal += bytes;
    }

    // A run capture ends where its byte comes, so it needs one after it.
    std::optional<SPatternError> CheckRuns() const {
        // Done on the full list, since the token after a run capture is not known yet when the
        // capture is read.
        for (std::size_t n = 0; n < m_tokens.size(); ++n) {
            const bool bFollowed =
                n + 1 < m_tokens.size() && m_tokens[n + 1].kind == EKind::Literal;
            if (m_tokens[n].kind == EKind::CaptureRun && !bFollowed) {
                return Error(
                    m_tokens[n].nIndex,
                    QStringLiteral("\"%1\" must be followed by a byte").arg(m_tokens[n].strText));
            }
        }
        return std::nullopt;
    }

    QStringView m_text;
    qsizetype m_nPos = 0;
    CPatternTokens m_tokens;
    QSet<QString> m_captured;
};
} // namespace

std::variant<CPatternTokens, SPatternError> ParseHexPattern(QStringView text) {
    return CHexReader(text).Read();
}

std::variant<CPatternTokens, SPatternError> ParseTextPattern(QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    const SByteEntry entry = ParseTextEntry(View(utf8));
    if (entry.nBadPos) {
        return Error(IndexOfUtf8Byte(text, qsizetype(*entry.nBadPos)),
                     QStringLiteral("bad escape"));
    }
    return LiteralTokens(Bytes(entry));
}

CPatternTokens LiteralTokens(const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return {};
    }
    SPatternToken token;
    token.literal = bytes;
    return {token};
}
