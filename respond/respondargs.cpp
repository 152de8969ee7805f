#include "respond/respondargs.h"

#include "headless/options.h"

#include <map>
#include <optional>

namespace {

using Setter = OptionSetter<SRespondArgs>;

std::optional<QString> SetText(QString& rField, const QString& option, const QString& value) {
    if (value.isEmpty()) {
        return QStringLiteral("%1 needs a value").arg(option);
    }
    rField = value;
    return std::nullopt;
}

std::optional<QString> SetCount(SRespondArgs& rArgs, const QString& option, const QString& value) {
    bool bOk = false;
    rArgs.nCount = value.toInt(&bOk);
    if (!bOk || rArgs.nCount < 1 || value.startsWith(u'+')) {
        return QStringLiteral("%1 needs a number of answers from 1, not \"%2\"").arg(option, value);
    }
    return std::nullopt;
}

const std::map<QString, Setter>& Options() {
    static const std::map<QString, Setter> s_options{
        {QStringLiteral("--listen"), SetLinkOption},
        {QStringLiteral("--tcp"), SetLinkOption},
        {QStringLiteral("--serial"), SetLinkOption},
        {QStringLiteral("--udp"), SetLinkOption},
        {QStringLiteral("--bind"), SetBindOption},
        {QStringLiteral("--rules"),
         [](auto& a, auto& o, auto& v) { return SetText(a.strRules, o, v); }},
        {QStringLiteral("--again"),
         [](auto& a, auto&, auto&) {
             a.bAgain = true;
             return std::optional<QString>();
         }},
        {QStringLiteral("--count"), SetCount},
        {QStringLiteral("--duration"),
         [](auto& a, auto& o, auto& v) { return SetSeconds(a.nDurationMs, o, v); }},
        {QStringLiteral("--rx-log"),
         [](auto& a, auto& o, auto& v) { return SetText(a.strRxLog, o, v); }},
        {QStringLiteral("--tx-log"),
         [](auto& a, auto& o, auto& v) { return SetText(a.strTxLog, o, v); }},
    };
    return s_options;
}

} // namespace

std::variant<SRespondArgs, QString> ParseRespondArgs(const QStringList& args) {
    SRespondArgs parsed;
    if (args.contains(QStringLiteral("--help"))) {
        parsed.bHelp = true;
        return parsed;
    }
    if (std::optional<QString> reason =
            ReadOptions(args, Options(), parsed, {QStringLiteral("--again")})) {
        return *reason;
    }
    if (parsed.link.strArg.isEmpty()) {
        return QStringLiteral("one of --listen, --tcp, --serial, --udp is needed");
    }
    if (std::optional<QString> reason = LinkOptionMismatch(parsed)) {
        return *reason;
    }
    if (parsed.strRules.isEmpty()) {
        return QStringLiteral("--rules is needed");
    }
    if (parsed.bAgain && parsed.link.kind != SLinkTarget::EKind::Listen) {
        return QStringLiteral("--again needs --listen");
    }
    return parsed;
}

QString RespondUsage() {
    return QStringLiteral(
        "Usage: vexlin respond (--listen PORT | --tcp HOST:PORT | --serial DEVICE[,LINESETTINGS]\n"
        "                      | --udp (HOST:PORT | any) [--bind PORT])\n"
        "                      --rules FILE [--again] [--count N] [--duration SECONDS]\n"
        "                      [--rx-log FILE] [--tx-log FILE]\n"
        "Answers what the link brings by the rules of FILE and prints a line for each exchange.\n"
        "A rule is an on-hex, on-text or on-regex line, then its reply-hex, reply-text, "
        "reply-file\n"
        "and delay lines; the first rule whose request matches answers it, and bytes that no rule\n"
        "matches are dropped. --again takes the next caller after one leaves. Over --udp, from\n"
        "the local port --bind (or one the system chooses), each datagram is a request of its\n"
        "own, and the answers go to HOST:PORT, or with \"any\" to the datagram's sender. It ends\n"
        "on SIGINT or SIGTERM, after N answers, after SECONDS, or when the peer closes (without\n"
        "--again).\n"
        "Exit status: 0 when it ended so; 2 the link could not be made or a log could not be\n"
        "written; 64 a usage or rules-file error.\n");
}
