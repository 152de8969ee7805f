#include "check/checkargs.h"

#include "steps/checkscript.h"
#include "steps/makestep.h"
#include "steps/stepoutcome.h"

#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace {

std::optional<QString> SetBind(SCheckArgs& rArgs, const QString& value) {
    bool bOk = false;
    const uint nPort = value.toUInt(&bOk);
    if (!bOk || nPort > 65535 || value.startsWith(u'+')) {
        return QStringLiteral("--bind needs a port from 0 to 65535, not \"%1\"").arg(value);
    }
    rArgs.nBindPort = static_cast<std::uint16_t>(nPort);
    return std::nullopt;
}

std::optional<QString> SetLink(SCheckArgs& rArgs, const QString& option, const QString& value) {
    auto link = ParseLinkTarget(*LinkKind(option.mid(2)), option, value);
    if (const auto* pReason = std::get_if<QString>(&link)) {
        return *pReason;
    }
    rArgs.link = std::get<SLinkTarget>(std::move(link));
    return std::nullopt;
}

// The step that option ("--send-hex") makes of value, numbered after those given before it.
std::optional<QString> AddStep(SCheckArgs& rArgs, const QString& option, const QString& value) {
    auto made = MakeStep(option.mid(2), value, static_cast<int>(rArgs.steps.size()) + 1, QString());
    if (const auto* pError = std::get_if<SStepError>(&made)) {
        return pError->bInPattern ? QStringLiteral("%1: column %2 of \"%3\": %4")
                                        .arg(option)
                                        .arg(pError->nIndex + 1)
                                        .arg(value, pError->strReason)
                                  : QStringLiteral("%1 %2").arg(option, pError->strReason);
    }
    rArgs.steps.push_back(std::get<SStep>(std::move(made)));
    return std::nullopt;
}

std::optional<QString> SetTimeout(SCheckArgs& rArgs, const QString& value) {
    bool bOk = false;
    const double dSeconds = value.toDouble(&bOk);
    if (!bOk || !std::isfinite(dSeconds) || dSeconds <= 0 || dSeconds > 86400) {
        return QStringLiteral("--timeout needs seconds above 0, not \"%1\"").arg(value);
    }
    rArgs.nTimeoutMs = std::max(1, static_cast<int>(std::lround(dSeconds * 1000)));
    return std::nullopt;
}

std::optional<QString> SetSettle(SCheckArgs& rArgs, const QString& value) {
    bool bOk = false;
    const int nMs = value.toInt(&bOk);
    if (!bOk || nMs < 0 || nMs > 3'600'000) {
        return QStringLiteral("--settle needs milliseconds from 0, not \"%1\"").arg(value);
    }
    rArgs.nSettleMs = nMs;
    return std::nullopt;
}

std::optional<QString> SetText(QString& rField, const QString& option, const QString& value) {
    if (value.isEmpty()) {
        return QStringLiteral("%1 needs a value").arg(option);
    }
    rField = value;
    return std::nullopt;
}

using Setter =
    std::function<std::optional<QString>(SCheckArgs&, const QString& option, const QString& value)>;

const std::map<QString, Setter>& Options() {
    static const std::map<QString, Setter> s_options{
        {QStringLiteral("--bind"), [](auto& a, auto&, auto& v) { return SetBind(a, v); }},
        {QStringLiteral("--timeout"), [](auto& a, auto&, auto& v) { return SetTimeout(a, v); }},
        {QStringLiteral("--settle"), [](auto& a, auto&, auto& v) { return SetSettle(a, v); }},
        {QStringLiteral("--rx-log"),
         [](auto& a, auto& o, auto& v) { return SetText(a.strRxLog, o, v); }},
        {QStringLiteral("--tx-log"),
         [](auto& a, auto& o, auto& v) { return SetText(a.strTxLog, o, v); }},
        {QStringLiteral("--junit"),
         [](auto& a, auto& o, auto& v) { return SetText(a.strJUnit, o, v); }},
        {QStringLiteral("--name"),
         [](auto& a, auto& o, auto& v) { return SetText(a.strName, o, v); }},
    };
    return s_options;
}

bool IsStepOption(const QString& option) {
    return option.startsWith(QLatin1String("--")) && IsStepName(option.mid(2));
}

bool IsLinkOption(const QString& option) {
    return option.startsWith(QLatin1String("--")) && LinkKind(option.mid(2));
}

bool IsFileOption(const QString& option) {
    return option == QLatin1String("--file") || option == QLatin1String("-f");
}

// Takes the steps, and unless the command line named one (rbHasLink) the link, from the check
// file.
std::optional<QString> ReadFileSteps(SCheckArgs& rArgs, const QString& strFile, bool& rbHasLink) {
    if (!rArgs.steps.empty()) {
        return QStringLiteral("the steps come from --file or from the command line, not both");
    }
    auto script = ReadCheckFile(strFile, rArgs.nTimeoutMs, SecondsText(rArgs.nTimeoutMs));
    if (const auto* pReason = std::get_if<QString>(&script)) {
        return *pReason;
    }
    SCheckScript& read = std::get<SCheckScript>(script);
    rArgs.steps = std::move(read.steps);
    if (!rbHasLink && read.link) {
        rArgs.link = *read.link;
        rbHasLink = true;
    }
    return std::nullopt;
}

// All the steps inside one repeat of nRounds.
void Repeat(StepList& rSteps, int nRounds) {
    SStep repeat;
    repeat.kind = SStep::EKind::Repeat;
    repeat.strName = QStringLiteral("repeat");
    repeat.strArg = QString::number(nRounds);
    repeat.nRounds = nRounds;
    repeat.body = std::move(rSteps);
    rSteps = {std::move(repeat)};
}

} // namespace

std::variant<SCheckArgs, SUsageError> ParseCheckArgs(const QStringList& args) {
    SCheckArgs parsed;
    if (args.contains(QStringLiteral("--help"))) {
        parsed.bHelp = true;
        return parsed;
    }
    bool bHasLink = false;
    std::optional<int> nRounds;
    std::optional<QString> file;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString option = args.at(i);
        std::optional<QString> value;
        if (const qsizetype nEquals = option.indexOf(u'=');
            option.startsWith(u'-') && nEquals > 0) {
            value = option.mid(nEquals + 1);
            option.truncate(nEquals);
        }
        const auto found = Options().find(option);
        const bool bStep = IsStepOption(option);
        const bool bLink = IsLinkOption(option);
        const bool bRepeat = option == QLatin1String("--repeat");
        const bool bFile = IsFileOption(option);
        if (found == Options().end() && !bStep && !bLink && !bRepeat && !bFile) {
            return SUsageError{QStringLiteral("unknown argument \"%1\"").arg(args.at(i))};
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                return SUsageError{QStringLiteral("%1 needs a value").arg(option)};
            }
            value = args.at(++i);
        }
        std::optional<QString> reason;
        if (bStep) {
            reason = AddStep(parsed, option, *value);
        } else if (bLink) {
            reason = bHasLink ? QStringLiteral("only one of --tcp, --listen, --serial, --udp")
                              : SetLink(parsed, option, *value);
            bHasLink = true;
        } else if (bRepeat) {
            const auto rounds = RepeatRounds(*value);
            if (nRounds) {
                reason = QStringLiteral("--repeat may be given once");
            } else if (const auto* pError = std::get_if<SStepError>(&rounds)) {
                reason = QStringLiteral("--repeat ") + pError->strReason;
            } else {
                nRounds = std::get<int>(rounds);
            }
        } else if (bFile) {
            reason = file               ? QStringLiteral("--file may be given once")
                     : value->isEmpty() ? QStringLiteral("--file needs a file name")
                                        : std::optional<QString>();
            file = *value;
        } else {
            reason = found->second(parsed, option, *value);
        }
        if (reason) {
            return SUsageError{*reason};
        }
    }
    // The file is read once every option is known: its pipe waits as long as --timeout says.
    if (file) {
        if (const std::optional<QString> reason = ReadFileSteps(parsed, *file, bHasLink)) {
            return SUsageError{*reason};
        }
    }
    if (!bHasLink) {
        return SUsageError{QStringLiteral("one of --tcp, --listen, --serial, --udp is needed")};
    }
    if (parsed.nBindPort && parsed.link.kind != SLinkTarget::EKind::Udp) {
        return SUsageError{QStringLiteral("--bind goes with --udp")};
    }
    if (parsed.steps.empty()) {
        return SUsageError{QStringLiteral("at least one step (--send..., --expect...) is needed")};
    }
    if (parsed.strName.isEmpty()) {
        parsed.strName = parsed.link.strArg;
    }
    if (nRounds) {
        Repeat(parsed.steps, *nRounds);
    }
    return parsed;
}

QString CheckUsage() {
    return QStringLiteral(
        "Usage: vexlin\n"
        "       vexlin --help | --version\n"
        "       vexlin check [LINK] (STEP... | --file FILE) [--repeat N] [--timeout SECONDS]\n"
        "                    [--settle MS] [--rx-log FILE] [--tx-log FILE] [--junit FILE]\n"
        "                    [--name NAME]\n"
        "LINK:  --tcp HOST:PORT | --listen PORT | --serial DEVICE[,LINESETTINGS]\n"
        "       | --udp HOST:PORT [--bind PORT]\n"
        "STEP:  --send FILE | --send-hex HEX | --send-text TEXT | --wait MS\n"
        "       --expect FILE | --expect-hex HEX | --expect-text TEXT | --expect-regex RE\n"
        "Without arguments the window opens. The steps run in their order, the whole list\n"
        "--repeat N times. An expect passes as soon as what came matches it, within --timeout\n"
        "(default 5 s); bytes beyond its match fail it if they come before the next send, or\n"
        "within --settle ms (default 100) after the last expect. Over --udp (from the local port\n"
        "--bind, default any) each send step is one datagram, and each expect step takes the next\n"
        "datagram that came, whole, without a settle time.\n"
        "--file (-f) reads the steps from a check file: one a line, written as here without the\n"
        "dashes (\"send-hex 01 03 [crc16-modbus]\"), \"repeat N\" ... \"end\", \"#\" comments, "
        "and\n"
        "a first line \"tcp HOST:PORT\", \"listen PORT\", \"serial DEVICE[,LINESETTINGS]\" or\n"
        "\"udp HOST:PORT\" that LINK overrides; files are named relative to it. LINESETTINGS\n"
        "defaults to 4800,E,7,1.\n"
        "HEX: pairs of hex digits (\"01 02 ff\", \"0x01,0x02\"); ?? any byte; * any run of bytes;\n"
        "[crc16-modbus] [crc16-ccitt] [crc32] [sum8] [xor8] [lrc8] over the step's bytes before;\n"
        "[len8] [len16be] [len16le] of the bytes after; <NAME:N> captures N bytes, <NAME> puts\n"
        "them in. TEXT takes the escapes \\r \\n \\t \\0 \\\\ \\xHH. RE: a regular expression "
        "over\n"
        "the bytes as Latin-1, anchored at the first byte not yet taken; named groups capture.\n"
        "Exit status: 0 every step passed; 1 a comparison failed or timed out; 2 the link could\n"
        "not be made, a send failed, a file could not be read or written, the peer closed, or\n"
        "the run was interrupted; 64 a usage error.\n");
}
