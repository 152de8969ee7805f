/*
 * Parses a check file into an optional link target and a tree of steps. ReadCheckFile gathers the
 * bytes and finds the base directory, and ParseCheckScript splits the text and hands the lines to
 * CScriptReader. The reader moves one shared position, m_nNext, forward through the lines: first
 * over the link lines, then through Block, which calls Repeat for a nested body and is called back
 * by it. The first error ends the parse.
 */
#include "steps/checkscript.h"

#include "steps/makestep.h"
#include "steps/stepinput.h"

#include <QFileInfo>

#include <vector>

namespace {

// A check file is a short text; one this long is something else.
constexpr qint64 kMostFileBytes = 16 * 1024 * 1024;

using Lines = std::vector<SScriptLine>;

SScriptError ErrorAt(const SScriptLine& line, int nColumn, const QString& strReason) {
    return {line.nLine, nColumn, strReason};
}

// Reads the lines of a check file one after another: its link lines, then its steps, each repeat
// with the steps up to its "end".
class CScriptReader {
public:
    // Keeps a reference to the lines, which must outlive the reader; the body of a repeat also
    // relies on pointers into them.
    CScriptReader(const Lines& lines, QString strBaseDir)
        : m_lines(lines), m_strBaseDir(std::move(strBaseDir)) {}

    std::variant<SCheckScript, SScriptError> Read() {
        SCheckScript script;
        // Loops although one link is allowed, so that a second link line directly after the first
        // gets its own message here rather than the one in Step.
        while (m_nNext < m_lines.size() && LinkKind(m_lines[m_nNext].strName)) {
            const SScriptLine& line = m_lines[m_nNext++];
            if (script.link) {
                return ErrorAt(line, line.nColumn,
                               QStringLiteral("only one of tcp, listen, serial, udp"));
            }
            auto link = ParseLinkTarget(*LinkKind(line.strName), line.strName, line.strArg);
            if (const auto* pReason = std::get_if<QString>(&link)) {
                return ErrorAt(line, line.nArgColumn, *pReason);
            }
            script.link = std::get<SLinkTarget>(std::move(link));
        }
        if (std::optional<SScriptError> error = Block(script.steps, nullptr)) {
            return *error;
        }
        // There may be no line to blame, so the error points at the start of the file.
        if (script.steps.empty()) {
            return SScriptError{1, 1, QStringLiteral("no steps")};
        }
        return script;
    }

private:
    // The steps from the next line on into rSteps, up to the "end" of the repeat on line pRepeat,
    // or, without one, to the end of the file.
    std::optional<SScriptError> Block(StepList& rSteps, const SScriptLine* pRepeat) {
        while (m_nNext < m_lines.size()) {
            // The position moves on before the line is handled, so a nested Block starts at the
            // line after its repeat.
            const SScriptLine& line = m_lines[m_nNext++];
            if (line.strName == QLatin1String("end")) {
                if (pRepeat == nullptr) {
                    return ErrorAt(line, line.nColumn, QStringLiteral("end without repeat"));
                }
                if (!line.strArg.isEmpty()) {
                    return ErrorAt(line, line.nArgColumn, QStringLiteral("end takes no argument"));
                }
                return std::nullopt;
            }
            std::optional<SScriptError> error =
                line.strName == QLatin1String("repeat") ? Repeat(line, rSteps) : Step(line, rSteps);
            if (error) {
                return error;
            }
        }
        // The file ended inside a repeat; the error names the line that opened it, not the end of
        // the file.
        if (pRepeat != nullptr) {
            return ErrorAt(*pRepeat, pRepeat->nColumn, QStringLiteral("repeat without end"));
        }
        return std::nullopt;
    }

    std::optional<SScriptError> Repeat(const SScriptLine& line, StepList& rSteps) {
        const auto rounds = RepeatRounds(line.strArg);
        if (const auto* pError = std::get_if<SStepError>(&rounds)) {
            return ErrorAt(line, line.nArgColumn, QStringLiteral("repeat ") + pError->strReason);
        }
        SStep repeat;
        repeat.kind = SStep::EKind::Repeat;
        repeat.strName = line.strName;
        repeat.strArg = line.strArg;
        repeat.nRounds = std::get<int>(rounds);
        // The nested call consumes the lines up to and including the matching end, and the outer
        // Block goes on after it. In repeat, A, repeat, B, end, end, the first end closes the
        // inner repeat and the second the outer one.
        if (std::optional<SScriptError> error = Block(repeat.body, &line)) {
            return error;
        }
        // A body without steps is refused, so a repeat in the finished script has something to
        // run.
        if (repeat.body.empty()) {
            return ErrorAt(line, line.nColumn, QStringLiteral("repeat holds no steps"));
        }
        rSteps.push_back(std::move(repeat));
        return std::nullopt;
    }

    std::optional<SScriptError> Step(const SScriptLine& line, StepList& rSteps) {
        // Tested before the step names, so that a late link line is called misplaced rather than
        // unknown.
        if (LinkKind(line.strName)) {
            return ErrorAt(line, line.nColumn,
                           QStringLiteral("%1 must come before the steps").arg(line.strName));
        }
        if (!IsStepName(line.strName)) {
            return ErrorAt(line, line.nColumn,
                           QStringLiteral("unknown step \"%1\"").arg(line.strName));
        }
        // Steps are numbered from 1 through the whole file, bodies of repeats included. A repeat
        // takes no number: in A, repeat, B, end, C the numbers are 1, 2 and 3.
        auto made = MakeStep(line.strName, line.strArg, m_nNumber + 1, m_strBaseDir);
        if (const auto* pError = std::get_if<SStepError>(&made)) {
            const QString strSeparator =
                pError->bInPattern ? QStringLiteral(": ") : QStringLiteral(" ");
            // The index within the argument is added to the argument's column, so the error points
            // into a long pattern and not just at its start.
            return ErrorAt(line, line.nArgColumn + static_cast<int>(pError->nIndex),
                           line.strName + strSeparator + pError->strReason);
        }
        // Counted after the step was made, which matches the number passed to MakeStep above.
        ++m_nNumber;
        rSteps.push_back(std::get<SStep>(std::move(made)));
        return std::nullopt;
    }

    const Lines& m_lines;
    QString m_strBaseDir;
    std::size_t m_nNext = 0;
    int m_nNumber = 0;
};

} // namespace

std::variant<SCheckScript, SScriptError> ParseCheckScript(QByteArrayView text,
                                                          const QString& strBaseDir) {
    auto lines = ReadScriptLines(text);
    if (const auto* pError = std::get_if<SScriptError>(&lines)) {
        return *pError;
    }
    return CScriptReader(std::get<Lines>(lines), strBaseDir).Read();
}

std::variant<SCheckScript, QString>
ReadCheckFile(const QString& strPath, std::optional<int> nPipeWaitMs, const QString& strTimeout) {
    CStepInput input(strPath, QByteArray());
    if (const std::optional<QString> reason = input.Ready(nPipeWaitMs, strTimeout)) {
        return QStringLiteral("cannot read %1: %2").arg(strPath, *reason);
    }
    // Checked before the loop below, so an oversized input is refused without being gathered in
    // memory.
    if (input.Length() > kMostFileBytes) {
        return QStringLiteral("cannot read %1: a check file may hold at most %2 bytes")
            .arg(strPath)
            .arg(kMostFileBytes);
    }
    QByteArray text;
    QString strError;
    // A piece may be shorter than what is left, so the next one is asked for at the number of
    // bytes gathered so far.
    while (text.size() < input.Length()) {
        const std::optional<QByteArrayView> piece = input.Piece(text.size(), strError);
        if (!piece) {
            return strError;
        }
        text += *piece;
    }
    // The files that it names are where it is, not where the program runs.
    QString strBaseDir = QFileInfo(strPath).path();
    // QFileInfo gives "." for a name without a directory, which becomes an empty base here;
    // "checks/a.txt" gives "checks".
    if (strBaseDir == QLatin1String(".")) {
        strBaseDir.clear();
    }
    auto script = ParseCheckScript(text, strBaseDir);
    if (const auto* pError = std::get_if<SScriptError>(&script)) {
        // Puts the path before the line and column, which the parser knows without the file's
        // name.
        return pError->Text(strPath);
    }
    return std::get<SCheckScript>(std::move(script));
}
