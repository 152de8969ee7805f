#include "check/checkargs.h"

#include "common/byteentry.h"
#include "headless/options.h"

#include <map>
#include <optional>

namespace {

using Result = std::variant<SCheckArgs, SUsageError>;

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

using Setter = OptionSetter<SCheckArgs>;

const std::map<QString, Setter>& Options() {
    using K = SCheckStep::EKind;
    static const std::map<QString, Setter> s_options{
        {QStringLiteral("--tcp"), SetLinkOption},
        {QStringLiteral("--udp"), SetLinkOption},
        {QStringLiteral("--bind"), SetBindOption},
        {QStringLiteral("--listen"), SetLinkOption},
        {QStringLiteral("--serial"), SetLinkOption},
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
        {QStringLiteral("--timeout"),
         [](auto& a, auto& o, auto& v) { return SetSeconds(a.nTimeoutMs, o, v); }},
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

} // namespace

std::variant<SCheckArgs, SUsageError> ParseCheckArgs(const QStringList& args) {
    SCheckArgs parsed;
    if (args.contains(QStringLiteral("--help"))) {
        parsed.bHelp = true;
        return parsed;
    }
    if (const std::optional<QString> reason = ReadOptions(args, Options(), parsed)) {
        return SUsageError{*reason};
    }
    if (parsed.strLinkArg.isEmpty()) {
        return SUsageError{QStringLiteral("one of --tcp, --listen, --serial, --udp is needed")};
    }
    if (const std::optional<QString> reason = LinkOptionMismatch(parsed)) {
        return SUsageError{*reason};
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
        "                    | --udp (HOST:PORT | any) [--bind PORT])\n"
        "                    STEP... [--timeout SECONDS] [--settle MS] [--rx-log FILE]\n"
        "                    [--tx-log FILE] [--junit FILE] [--name NAME]\n"
        "STEP:  --send FILE | --send-hex HEX | --send-text TEXT\n"
        "       --expect FILE | --expect-hex HEX | --expect-text TEXT\n"
        "Without arguments the window opens. The steps run in their order; an expect step waits\n"
        "up to --timeout (default 5) for its bytes, then --settle ms (default 100) for more, and\n"
        "compares exactly. Over --udp, from the local port --bind (or one the system chooses),\n"
        "each send step is one datagram, to HOST:PORT or with \"any\" to the sender of the last\n"
        "datagram, and each expect step takes the next datagram that came, whole, without a\n"
        "settle time. LINESETTINGS defaults to 4800,E,7,1. HEX is pairs of hex digits\n"
        "(\"01 02 ff\", \"0x01,0x02\", \"0102FF\"); TEXT takes the escapes \\r \\n \\t \\0 \\\\ "
        "\\xHH.\n"
        "Exit status: 0 every step passed; 1 a comparison failed or timed out; 2 the link could\n"
        "not be made, a send failed, a file could not be read or written, the peer closed, or\n"
        "the run was interrupted; 64 a usage error.\n");
}
