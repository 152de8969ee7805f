/*
 * Turns the text of a rules file into rules, stopping at the first line that is wrong.
 * ReadScriptLines splits the text, and CRulesReader takes the lines in order: a request line opens
 * a rule, and the other lines add a step to the rule opened last. Two tables map line names to the
 * pattern readers for their arguments. Files named by reply-file lines are read during parsing, so
 * the finished rules hold their bytes. Errors carry a line and column until ReadRulesFile puts
 * them into one text with the path.
 */
#include "respond/rules.h"

#include "respond/filebytes.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <map>

namespace {

using Pattern = std::variant<CPattern, SPatternError>;
using PatternReader = std::function<Pattern(QStringView)>;

// Where a line's argument cannot be read, and why.
SScriptError AtArgument(const SScriptLine& line, qsizetype nIndex, const QString& strReason) {
    // The index counts from the start of the argument: with an argument at column 10, index 3 is
    // reported as column 13.
    return {line.nLine, line.nArgColumn + static_cast<int>(nIndex), strReason};
}

// The pattern of a line's argument, or where it cannot be read.
std::variant<CPattern, SScriptError> ReadPattern(const SScriptLine& line,
                                                 const PatternReader& read) {
    Pattern pattern = read(line.strArg);
    if (const auto* pError = std::get_if<SPatternError>(&pattern)) {
        return AtArgument(line, pError->nIndex, pError->strReason);
    }
    return std::get<CPattern>(std::move(pattern));
}

// Built at the first call and shared afterwards. A new kind of request needs an entry here and its
// name in the error texts of Read and ReadRules.
const std::map<QString, PatternReader>& Requests() {
    static const std::map<QString, PatternReader> s_requests{
        {QStringLiteral("on-hex"), CPattern::FromHex},
        {QStringLiteral("on-text"), CPattern::FromText},
        {QStringLiteral("on-regex"), CPattern::FromRegex},
    };
    return s_requests;
}

// reply-file and delay are not in this table because their arguments are not patterns; Read names
// them itself.
const std::map<QString, PatternReader>& Replies() {
    static const std::map<QString, PatternReader> s_replies{
        {QStringLiteral("reply-hex"), CPattern::FromHex},
        {QStringLiteral("reply-text"), CPattern::FromText},
    };
    return s_replies;
}

// Reads the lines into rules, one after the other.
class CRulesReader {
public:
    CRulesReader(QString strDir, std::optional<int> pipeWaitMs)
        : m_strDir(std::move(strDir)), m_pipeWaitMs(pipeWaitMs) {}

    // The order of the checks decides the message: an unknown name is reported as unknown even
    // before the first rule, and a known step there as misplaced.
    [[nodiscard]] std::optional<SScriptError> Read(const SScriptLine& line) {
        if (const auto request = Requests().find(line.strName); request != Requests().end()) {
            return Begin(line, request->second);
        }
        const bool bReply =
            Replies().contains(line.strName) || line.strName == QLatin1String("reply-file");
        if (!bReply && line.strName != QLatin1String("delay")) {
            return SScriptError{line.nLine, line.nColumn,
                                QStringLiteral("unknown line \"%1\" (on-hex, on-text, on-regex, "
                                               "reply-hex, reply-text, reply-file, delay)")
                                    .arg(line.strName)};
        }
        // The Add methods append to m_rules.rules.back(), which is undefined on an empty vector,
        // so this check must come before them.
        if (m_rules.rules.empty()) {
            return SScriptError{line.nLine, line.nColumn,
                                QStringLiteral("%1 before the first on- line").arg(line.strName)};
        }
        if (const auto reply = Replies().find(line.strName); reply != Replies().end()) {
            return AddStep(ReadPattern(line, reply->second));
        }
        return line.strName == QLatin1String("delay") ? AddDelay(line) : AddFile(line);
    }

    // Callable on an rvalue alone, since it moves the rules out and leaves the reader spent.
    [[nodiscard]] SRules Rules() && { return std::move(m_rules); }

private:
    std::optional<SScriptError> Begin(const SScriptLine& line, const PatternReader& read) {
        std::variant<CPattern, SScriptError> request = ReadPattern(line, read);
        if (auto* pError = std::get_if<SScriptError>(&request)) {
            return *pError;
        }
        // Added once its pattern has been read, with no steps yet; a rule that stays this way
        // answers nothing.
        m_rules.rules.push_back({line.nLine, std::get<CPattern>(std::move(request)), {}});
        return std::nullopt;
    }

    std::optional<SScriptError> AddStep(std::variant<CPattern, SScriptError> reply) {
        if (auto* pError = std::get_if<SScriptError>(&reply)) {
            return *pError;
        }
        m_rules.rules.back().steps.emplace_back(std::get<CPattern>(std::move(reply)));
        return std::nullopt;
    }

    std::optional<SScriptError> AddDelay(const SScriptLine& line) {
        bool bOk = false;
        const int nMs = line.strArg.toInt(&bOk);
        // Both ends are allowed, so 0 and 3600000 pass. The plus sign needs its own test because
        // toInt would accept "+5" as 5.
        if (!bOk || nMs < 0 || nMs > kMaxDelayMs || line.strArg.startsWith(u'+')) {
            return AtArgument(line, 0,
                              QStringLiteral("delay needs milliseconds from 0 to %1, not \"%2\"")
                                  .arg(kMaxDelayMs)
                                  .arg(line.strArg));
        }
        m_rules.rules.back().steps.emplace_back(SDelay{nMs});
        return std::nullopt;
    }

    std::optional<SScriptError> AddFile(const SScriptLine& line) {
        // Without this check an empty name would resolve to the directory itself and fail later
        // with a less helpful reason.
        if (line.strArg.isEmpty()) {
            return AtArgument(line, 0, QStringLiteral("reply-file needs a file name"));
        }
        // QDir::filePath leaves an absolute name as it is and puts the directory before a relative
        // one.
        const QString strPath = QDir(m_strDir).filePath(line.strArg);
        std::variant<QByteArray, QString> bytes = ReadFileBytes(strPath, m_pipeWaitMs);
        if (const auto* pReason = std::get_if<QString>(&bytes)) {
            return AtArgument(line, 0,
                              QStringLiteral("cannot read %1: %2").arg(line.strArg, *pReason));
        }
        // Keeps the resolved path rather than the name as written, because LogInAFileOfTheRun
        // looks the file up by it. A file named on two lines is listed twice.
        m_rules.replyFiles << strPath;
        m_rules.rules.back().steps.emplace_back(
            CPattern::FromBytes(std::get<QByteArray>(std::move(bytes))));
        return std::nullopt;
    }

    QString m_strDir;
    std::optional<int> m_pipeWaitMs;
    SRules m_rules;
};

// The last line of the text (1 for none): where a rule was looked for in vain.
int LastLine(QByteArrayView text) {
    // Text after the last newline counts as one more line: "a\nb" and "a\nb\n" both give 2, and an
    // empty text gives 0, which is raised to 1 below.
    const qsizetype nLines = text.count('\n') + (text.isEmpty() || text.endsWith('\n') ? 0 : 1);
    return static_cast<int>(std::max<qsizetype>(1, nLines));
}

} // namespace

std::variant<SRules, SScriptError> ReadRules(QByteArrayView text, const QString& strDir,
                                             std::optional<int> pipeWaitMs) {
    std::variant<std::vector<SScriptLine>, SScriptError> lines = ReadScriptLines(text);
    if (const auto* pError = std::get_if<SScriptError>(&lines)) {
        return *pError;
    }
    CRulesReader reader(strDir, pipeWaitMs);
    for (const SScriptLine& line : std::get<std::vector<SScriptLine>>(lines)) {
        if (std::optional<SScriptError> error = reader.Read(line)) {
            return *error;
        }
    }
    SRules rules = std::move(reader).Rules();
    // Reached when the text gave no script lines at all, since a first line that opens no rule has
    // already failed in Read.
    if (rules.rules.empty()) {
        return SScriptError{LastLine(text), 1,
                            QStringLiteral("no rule: a rule begins with on-hex, on-text or "
                                           "on-regex")};
    }
    return rules;
}

std::variant<SRules, QString> ReadRulesFile(const QString& strPath, std::optional<int> pipeWaitMs) {
    std::variant<QByteArray, QString> text = ReadFileBytes(strPath, pipeWaitMs);
    if (const auto* pReason = std::get_if<QString>(&text)) {
        return QStringLiteral("cannot read %1: %2").arg(strPath, *pReason);
    }
    // The directory of the rules file becomes the base for its reply-file names: for
    // "conf/a.rules" that is "conf", wherever the program runs. The pipe wait applies to those
    // files as well as to the rules file.
    std::variant<SRules, SScriptError> rules =
        ReadRules(std::get<QByteArray>(text), QFileInfo(strPath).path(), pipeWaitMs);
    if (const auto* pError = std::get_if<SScriptError>(&rules)) {
        return pError->Text(strPath);
    }
    return std::get<SRules>(std::move(rules));
}
