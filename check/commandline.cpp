#include "check/commandline.h"

#include "check/checkargs.h"
#include "check/checkfiles.h"
#include "check/checkreport.h"
#include "check/checkrunner.h"
#include "headless/options.h"
#include "io/signalpipe.h"

#include <QTextStream>

#include <csignal>

namespace {

QString SignalName(int nSignal) {
    switch (nSignal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("SIGTERM");
    }
}

} // namespace

int RunCheckCommand(const QStringList& args) {
    auto parsed = ParseCheckArgs(args);
    if (const auto* pError = std::get_if<SUsageError>(&parsed)) {
        return UsageError(pError->strReason, CheckUsage());
    }
    auto& checkArgs = std::get<SCheckArgs>(parsed);
    if (checkArgs.bHelp) {
        return PrintAndExit(CheckUsage());
    }
    const QString strJUnit = checkArgs.strJUnit;
    const QString strName = checkArgs.strName;
    QTextStream out(stdout);
    CCheckReport report(out, StepLabels(checkArgs.steps));
    // A report in the file of another role would destroy that file: the run does not start, and
    // nothing is written.
    if (const std::optional<QString> clash = FileOfAnotherRole(checkArgs, ECheckWriter::JUnit)) {
        report.Step({SStepOutcome::EStatus::Error, QStringLiteral("report: ") + *clash, 0, 0});
        return report.Finish();
    }
    CCheckRunner runner(std::move(checkArgs));
    // SIGINT, SIGTERM and SIGHUP (the terminal went) end the run in order: the link closed, the
    // logs flushed, the report written. SIGPIPE is ignored: a reader of the output that has gone
    // (`| head -n 1`) must not end the run, whose report and exit status still tell.
    const CSignalPipe caught({SIGINT, SIGTERM, SIGHUP},
                             [&runner](int nSignal) { runner.Interrupt(SignalName(nSignal)); });
    if (!caught.IsCatching() || std::signal(SIGPIPE, SIG_IGN) == SIG_ERR) {
        QTextStream(stderr) << "vexlin: cannot catch SIGINT and SIGTERM\n";
        return 2;
    }
    runner.Run(report);
    // The report is written before the summary, so that a report that cannot be written turns
    // the summary into a failure instead of following a "PASS".
    QString strError;
    if (!strJUnit.isEmpty() && !report.WriteJUnit(strJUnit, strName, strError)) {
        report.Step({SStepOutcome::EStatus::Error, QStringLiteral("report: ") + strError, 0, 0});
    }
    return report.Finish();
}
