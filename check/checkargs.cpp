#include "check/checkargs.h"

#include "common/byteentry.h"
#include "io/linesettings.h"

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

// --tcp or --udp.
std::optional<QString> SetRemote(SCheckArgs& rArgs, SCheckArgs::ELink link, const QString& option,
                                 const QString& value) {
    const qsizetype nColon = value.lastIndexOf(u':');
    const auto nPort = nColon > 0 ? ParsePort(value.mid(nColon + 1), false) : std::nullopt;
    if (!nPort) {
        return QStringLiteral("%1 needs HOST:PORT with a port from 1 to 65535, not \"%2\"")
            .arg(option, value);
    }
    rArgs.link = link;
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

std::optional<QString> SetBind(SCheckArgs& rArgs, const QString& value) {
    rArgs.nBindPort = ParsePort(value, true);
    if (!rArgs.nBindPort) {
        return QStringLiteral("--bind needs a port from 0 to 65535, not \"%1\"").arg(value);
    }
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

std::optional<QString> AddEntry(SCheckArgs& rArgs, SCheckStep::EKind kind, const QString& option,
                                const QString& value, bool bHex) {
    const QByteArray utf8 = value.toUtf8();
    const std::string_view text(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    SByteEntry entry = bHex ? ParseHexEntry(text) : ParseTextEntry(text);
    if (entry.nBadPos) {
        return QStringLiteral("%1: bad input at position %2 of \"%3\"")
            .arg(option)
            .arg(*entry.nBadPos + 1)
            .arg(value);
    }
    const QByteArray bytes(reinterpret_cast<const char*>(entry.bytes.data()),
                           static_cast<qsizetype>(entry.bytes.size()));
    rArgs.steps.push_back({kind, QString(), bytes});
    return std::nullopt;
}

std::optional<QString> AddFile(SCheckArgs& rArgs, SCheckStep::EKind kind, const QString& option,
                               const QString& value) {
    if (value.isEmpty()) {
        return QStringLiteral("%1 needs a file name").arg(option);
    }
    rArgs.steps.push_back({kind, value, {}});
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
    using K = SCheckStep::EKind;
    static const std::map<QString, Setter> s_options{
        {QStringLiteral("--tcp"),
         [](auto& a, auto& o, auto& v) { return SetRemote(a, SCheckArgs::ELink::Tcp, o, v); }},
        {QStringLiteral("--udp"),
         [](auto& a, auto& o, auto& v) { return SetRemote(a, SCheckArgs::ELink::Udp, o, v); }},
        {QStringLiteral("--bind"), [](auto& a, auto&, auto& v) { return SetBind(a, v); }},
        {QStringLiteral("--listen"), [](auto& a, auto&, auto& v) { return SetListen(a, v); }},
        {QStringLiteral("--serial"), [](auto& a, auto&, auto& v) { return SetSerial(a, v); }},
        {QStringLiteral("--send"),
         [](auto& a, auto& o, auto& v) { return AddFile(a, K::Send, o, v); }},
        {QStringLiteral("--send-hex"),
         [](auto& a, auto& o, auto& v) { return AddEntry(a, K::Send, o, v, true); }},
        {QStringLiteral("--send-text"),
         [](auto& a, auto& o, auto& v) { return AddEntry(a, K::Send, o, v, false); }},
        {QStringLiteral("--expect"),
         [](auto& a, auto& o, auto& v) { return AddFile(a, K::Expect, o, v); }},
        {QStringLiteral("--expect-hex"),
         [](auto& a, auto& o, auto& v) { return AddEntry(a, K::Expect, o, v, true); }},
        {QStringLiteral("--expect-text"),
         [](auto& a, auto& o, auto& v) { return AddEntry(a, K::Expect, o, v, false); }},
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

bool IsLinkOption(const QString& option) {
    return option == QLatin1String("--tcp") || option == QLatin1String("--listen") ||
           option == QLatin1String("--serial") || option == QLatin1String("--udp");
}

} // namespace

std::variant<SCheckArgs, SUsageError> ParseCheckArgs(const QStringList& args) {
    SCheckArgs parsed;
    if (args.contains(QStringLiteral("--help"))) {
        parsed.bHelp = true;
        return parsed;
    }
    bool bHasLink = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        QString option = args.at(i);
        std::optional<QString> value;
        if (const qsizetype nEquals = option.indexOf(u'=');
            option.startsWith(u'-') && nEquals > 0) {
            value = option.mid(nEquals + 1);
            option.truncate(nEquals);
        }
        const auto found = Options().find(option);
        if (found == Options().end()) {
            return SUsageError{QStringLiteral("unknown argument \"%1\"").arg(args.at(i))};
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                return SUsageError{QStringLiteral("%1 needs a value").arg(option)};
            }
            value = args.at(++i);
        }
        if (IsLinkOption(option)) {
            if (bHasLink) {
                return SUsageError{QStringLiteral("only one of --tcp, --listen, --serial, --udp")};
            }
            bHasLink = true;
            parsed.strLinkArg = *value;
        }
        if (const auto reason = found->second(parsed, option, *value)) {
            return SUsageError{*reason};
        }
    }
    if (!bHasLink) {
        return SUsageError{QStringLiteral("one of --tcp, --listen, --serial, --udp is needed")};
    }
    if (parsed.nBindPort && parsed.link != SCheckArgs::ELink::Udp) {
        return SUsageError{QStringLiteral("--bind goes with --udp")};
    }
    if (parsed.steps.empty()) {
        return SUsageError{QStringLiteral("at least one step (--send..., --expect...) is needed")};
    }
    if (parsed.strName.isEmpty()) {
        parsed.strName = parsed.strLinkArg;
    }
    return parsed;
}

QString CheckUsage() {
    return QStringLiteral(
        "Usage: vexlin\n"
        "       vexlin --help | --version\n"
        "       vexlin check (--tcp HOST:PORT | --listen PORT | --serial DEVICE[,LINESETTINGS]\n"
        "                    | --udp HOST:PORT [--bind PORT])\n"
        "                    STEP... [--timeout SECONDS] [--settle MS] [--rx-log FILE]\n"
        "                    [--tx-log FILE] [--junit FILE] [--name NAME]\n"
        "STEP:  --send FILE | --send-hex HEX | --send-text TEXT\n"
        "       --expect FILE | --expect-hex HEX | --expect-text TEXT\n"
        "Without arguments the window opens. The steps run in their order; an expect step waits\n"
        "up to --timeout (default 5) for its bytes, then --settle ms (default 100) for more, and\n"
        "compares exactly. Over --udp (from the local port --bind, default any) each send step is\n"
        "one datagram, and each expect step takes the next datagram that came, whole, without a\n"
        "settle time. LINESETTINGS defaults to 4800,E,7,1. HEX is pairs of hex digits\n"
        "(\"01 02 ff\", \"0x01,0x02\", \"0102FF\"); TEXT takes the escapes \\r \\n \\t \\0 \\\\ "
        "\\xHH.\n"
        "Exit status: 0 every step passed; 1 a comparison failed or timed out; 2 the link could\n"
        "not be made, a send failed, a file could not be read or written, the peer closed, or\n"
        "the run was interrupted; 64 a usage error.\n");
}
