#include "headless/linkoptions.h"

#include "io/linesettings.h"

#include <variant>

namespace {

using Result = std::variant<SLinkOption, QString>;

std::optional<std::uint16_t> ParsePort(const QString& text, bool bZeroAllowed) {
    bool bOk = false;
    const uint nPort = text.toUInt(&bOk);
    if (!bOk || nPort > 65535 || (nPort == 0 && !bZeroAllowed) || text.startsWith(u'+')) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(nPort);
}

// --tcp or --udp; "--udp any" has no remote and answers whoever sent the last datagram.
Result ReadRemote(SLinkOption link, SLinkOption::ELink kind, const QString& option,
                  const QString& value) {
    if (kind == SLinkOption::ELink::Udp && value == QLatin1String("any")) {
        link.link = kind;
        return link;
    }
    const qsizetype nColon = value.lastIndexOf(u':');
    const auto nPort = nColon > 0 ? ParsePort(value.mid(nColon + 1), false) : std::nullopt;
    if (!nPort) {
        return QStringLiteral("%1 needs HOST:PORT with a port from 1 to 65535, not \"%2\"")
            .arg(option, value);
    }
    link.link = kind;
    link.strHost = value.left(nColon);
    link.nPort = *nPort;
    return link;
}

Result ReadListen(SLinkOption link, const QString& value) {
    const auto nPort = ParsePort(value, false);
    if (!nPort) {
        return QStringLiteral("--listen needs a port from 1 to 65535, not \"%1\"").arg(value);
    }
    link.link = SLinkOption::ELink::Listen;
    link.nPort = *nPort;
    return link;
}

Result ReadSerial(SLinkOption link, const QString& value) {
    const qsizetype nComma = value.indexOf(u',');
    link.link = SLinkOption::ELink::Serial;
    link.strDevice = nComma < 0 ? value : value.left(nComma);
    if (link.strDevice.isEmpty()) {
        return QStringLiteral("--serial needs a device");
    }
    if (nComma >= 0) {
        link.strLineSettings = value.mid(nComma + 1);
        if (!IsUsableLineSettings(link.strLineSettings.toStdString())) {
            return QStringLiteral("bad line settings \"%1\" (like 4800,E,7,1)")
                .arg(link.strLineSettings);
        }
    }
    return link;
}

Result ReadLink(SLinkOption link, const QString& option, const QString& value) {
    if (option == QLatin1String("--tcp")) {
        return ReadRemote(std::move(link), SLinkOption::ELink::Tcp, option, value);
    }
    if (option == QLatin1String("--udp")) {
        return ReadRemote(std::move(link), SLinkOption::ELink::Udp, option, value);
    }
    if (option == QLatin1String("--listen")) {
        return ReadListen(std::move(link), value);
    }
    return ReadSerial(std::move(link), value);
}

} // namespace

std::optional<QString> SetLinkOption(SLinkOption& rLink, const QString& strOption,
                                     const QString& strValue) {
    if (!rLink.strLinkArg.isEmpty()) {
        return QStringLiteral("only one of --tcp, --listen, --serial, --udp");
    }
    // No link was read yet: rLink holds the defaults and a --bind that came first.
    SLinkOption link = rLink;
    link.strLinkArg = strValue;
    Result read = ReadLink(std::move(link), strOption, strValue);
    if (auto* pReason = std::get_if<QString>(&read)) {
        return *pReason;
    }
    rLink = std::get<SLinkOption>(std::move(read));
    return std::nullopt;
}

std::optional<QString> SetBindOption(SLinkOption& rLink, const QString& strOption,
                                     const QString& strValue) {
    rLink.nBindPort = ParsePort(strValue, true);
    if (!rLink.nBindPort) {
        return QStringLiteral("%1 needs a port from 0 to 65535, not \"%2\"")
            .arg(strOption, strValue);
    }
    return std::nullopt;
}

std::optional<QString> LinkOptionMismatch(const SLinkOption& link) {
    if (link.nBindPort && link.link != SLinkOption::ELink::Udp) {
        return QStringLiteral("--bind goes with --udp");
    }
    return std::nullopt;
}
