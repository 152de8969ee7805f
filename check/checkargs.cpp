#include "check/checkargs.h"

#include "io/linesettings.h"
#include "steps/makestep.h"

#include <cmath>
#include <functional>
#include <map>
#include <optional>

namespace {

using Result = std::variant<SCheckArgs, SUsageError>;

std::optional<std::uint16_t> ParsePort(const QString& text, bool bZeroAllowed) {
    bool bOk = false;
    const uint nPort = text.toUInt(&bOk);
    if (!bOk || nPort > 65535 || (nPort == 0 && !bZeroAllowed) || text.startsWith(u'+')) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(nPort);
}

std::optional<QString> SetTcp(SCheckArgs& rArgs, const QString& value) {
    const qsizetype nColon = value.lastIndexOf(u':');
    const auto nPort = nColon > 0 ? ParsePort(value.mid(nColon + 1), false) : std::nullopt;
    if (!nPort) {
        return QStringLiteral("--tcp needs HOST:PORT with a port from 1 to 65535, not \"%1\"")
            .arg(value);
    }
    rArgs.link = SCheckArgs::ELink::Tcp;
    rArgs.strHost = value.left(nColon);
    rArgs.nPort = *nPort;
    return std::nullopt;
}

std::optional<QString> SetListen(SCheckArgs& rArgs, const QString& value) {
    const auto nPort = ParsePort(value, false);
    if (!nPort) {
        return QStringLiteral("--listen needs a port from 1 to 65535, not \"%1\"").arg(value);
    }
    rArgs.link = SCheckArgs::ELink::Listen;
    rArgs.nPort = *nPort;
    return std::nullopt;
}

std::optional<QString> SetSerial(SCheckArgs& rArgs, const QString& value) {
    const qsizetype nComma = value.indexOf(u',');
    rArgs.link = SCheckArgs::ELink::Serial;
    rArgs.strDevice = nComma < 0 ? value : value.left(nComma);
    if (rArgs.strDevice.isEmpty()) {
        return QStringLiteral("--serial needs a device");
    }
    if (nComma >= 0) {
        rArgs.strLineSettings = value.mid(nComma + 1);
        if (!IsUsableLineSettings(rArgs.strLineSettings.toStdString())) {
            return QStringLiteral("bad line settings \"%1\" (like 4800,E,7,1)")
                .arg(rArgs.strLineSettings);
        }
    }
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
        {QStringLiteral("--tcp"), [](auto& a, auto&, auto& v) { return SetTcp(a, v); }},
        {QStringLiteral("--listen"), [](auto& a, auto&, auto& v) { return SetListen(a, v); }},
        {QStringLiteral("--serial"), [](auto& a, auto&, auto& v) { return SetSerial(a, v); }},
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
    return option == QLatin1String("--tcp") || option == QLatin1String("--listen") ||
           option == QLatin1String("--serial");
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
        const bool bRepeat = option == QLatin1String("--repeat");
        if (found == Options().end() && !bStep && !bRepeat) {
            return SUsageError{QStringLiteral("unknown argument \"%1\"").arg(args.at(i))};
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                return SUsageError{QStringLiteral("%1 needs a value").arg(option)};
            }
            value = args.at(++i);
        }
        if (bStep) {
            if (const auto reason = AddStep(parsed, option, *value)) {
                return SUsageError{*reason};
            }
            continue;
        }
        if (bRepeat) {
            if (nRounds) {
                return SUsageError{QStringLiteral("--repeat may be given once")};
            }
            const auto rounds = RepeatRounds(*value);
            if (const auto* pError = std::get_if<SStepError>(&rounds)) {
                return SUsageError{QStringLiteral("--repeat ") + pError->strReason};
            }
            nRounds = std::get<int>(rounds);
            continue;
        }
        if (IsLinkOption(option)) {
            if (bHasLink) {
                return SUsageError{QStringLiteral("only one of --tcp, --listen, --serial")};
            }
            bHasLink = true;
            parsed.strLinkArg = *value;
        }
        if (const auto reason = found->second(parsed, option, *value)) {
            return SUsageError{*reason};
        }
    }
    if (!bHasLink) {
        return SUsageError{QStringLiteral("one of --tcp, --listen, --serial is needed")};
    }
    if (parsed.steps.empty()) {
        return SUsageError{QStringLiteral("at least one step (--send..., --expect...) is needed")};
    }
    if (parsed.strName.isEmpty()) {
        parsed.strName = parsed.strLinkArg;
    }
    if (nRounds) {
        SStep repeat;
        repeat.kind = SStep::EKind::Repeat;
        repeat.strName = QStringLiteral("repeat");
        repeat.strArg = QString::number(*nRounds);
        repeat.nRounds = *nRounds;
        repeat.body = std::move(parsed.steps);
        parsed.steps = {std::move(repeat)};
    }
    return parsed;
}

QString CheckUsage() {
    return QStringLiteral(
        "Usage: vexlin\n"
        "       vexlin --help | --version\n"
        "       vexlin check (--tcp HOST:PORT | --listen PORT | --serial DEVICE[,LINESETTINGS])\n"
        "                    STEP... [--timeout SECONDS] [--settle MS] [--rx-log FILE]\n"
        "                    [--tx-log FILE] [--junit FILE] [--name NAME]\n"
        "                    [--repeat N]\n"
        "STEP:  --send FILE | --send-hex HEX | --send-text TEXT\n"
        "       --expect FILE | --expect-hex HEX | --expect-text TEXT | --wait MS\n"
        "Without arguments the window opens. The steps run in their order, --repeat N times; an\n"
        "expect step passes as soon as its bytes came (within --timeout, default 5 s); bytes\n"
        "beyond them before the next send, or within --settle ms (default 100) after the last\n"
        "expect, fail it. LINESETTINGS defaults to 4800,E,7,1. HEX is pairs of hex digits\n"
        "(\"01 02 ff\", \"0x01,0x02\", \"0102FF\"); TEXT takes the escapes \\r \\n \\t \\0 \\\\ "
        "\\xHH.\n"
        "Exit status: 0 every step passed; 1 a comparison failed or timed out; 2 the link could\n"
        "not be made, a send failed, a file could not be read or written, the peer closed, or\n"
        "the run was interrupted; 64 a usage error.\n");
}
