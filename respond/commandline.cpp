#include "respond/commandline.h"

#include "headless/options.h"
#include "io/signalpipe.h"
#include "respond/respondargs.h"
#include "respond/respondfiles.h"
#include "respond/respondrunner.h"

#include <QTextStream>

#include <csignal>

namespace {

// How long a rules file or reply file that is a pipe may take to begin.
constexpr int kPipeWaitMs = 5000;

int Refuse(const QString& strReason, int nExit) {
    QTextStream(stderr) << "vexlin: " << strReason << '\n';
    return nExit;
}

} // namespace

int RunRespondCommand(const QStringList& args) {
    std::variant<SRespondArgs, QString> parsed = ParseRespondArgs(args);
    if (const auto* pReason = std::get_if<QString>(&parsed)) {
        return UsageError(*pReason, RespondUsage());
    }
    SRespondArgs& respondArgs = std::get<SRespondArgs>(parsed);
    if (respondArgs.bHelp) {
        return PrintAndExit(RespondUsage());
    }
    std::variant<SRules, QString> rules = ReadRulesFile(respondArgs.strRules, kPipeWaitMs);
    if (const auto* pReason = std::get_if<QString>(&rules)) {
        return Refuse(*pReason, kUsageError);
    }
    // A log in a file that the rules read would destroy it: nothing is written.
    if (const std::optional<QString> clash =
            LogInAFileOfTheRun(respondArgs, std::get<SRules>(rules))) {
        return Refuse(QStringLiteral("log: ") + *clash, 2);
    }
    CRespondRunner runner(std::move(respondArgs), std::get<SRules>(std::move(rules)).rules);
    // SIGINT, SIGTERM and SIGHUP (the terminal went) end the run in order: the link closed, the
    // logs complete. SIGPIPE is ignored: a reader of the output that has gone must not end it.
    const CSignalPipe caught({SIGINT, SIGTERM, SIGHUP}, [&runner](int) { runner.Interrupt(); });
    if (!caught.IsCatching() || std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        return Refuse(QStringLiteral("cannot catch SIGINT and SIGTERM"), 2);
    }
    return runner.Run();
}
