#include "headless/linkoptions.h"

#include "io/linesettings.h"

#include <variant>

namespace {

using Result = std::variant<SLinkOption, QString>;

std::optional<std::uint16_t> ParsePort(const QString& text) {
    bool bOk = false;
    const uint nPort = text.toUInt(&bOk);
    if (!bOk || nPort > 65535 || nPort == 0 || text.startsWith(u'+')) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(nPort);
}

Result ReadTcp(SLinkOption link, const QString& value) {
    const qsizetype nColon = value.lastIndexOf(u':');
    const auto nPort = nColon > 0 ? ParsePort(value.mid(nColon + 1)) : std::nullopt;
    if (!nPort) {
        return QStringLiteral("--tcp needs HOST:PORT with a port from 1 to 65535, not \"%1\"")
            .arg(value);
    }
    link.link = SLinkOption::ELink::Tcp;
    link.strHost = value.left(nColon);
    link.nPort = *nPort;
    return link;
}

Result ReadListen(SLinkOption link, const QString& value) {
    const auto nPort = ParsePort(value);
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

} // namespace

std::optional<QString> SetLinkOption(SLinkOption& rLink, const QString& strOption,
                                     const QString& strValue) {
    if (!rLink.strLinkArg.isEmpty()) {
        return QStringLiteral("only one of --tcp, --listen, --serial");
    }
    SLinkOption link;
    link.strLinkArg = strValue;
    Result read = strOption == QLatin1String("--tcp")      ? ReadTcp(link, strValue)
                  : strOption == QLatin1String("--listen") ? ReadListen(link, strValue)
                                                           : ReadSerial(link, strValue);
    if (auto* pReason = std::get_if<QString>(&read)) {
        return *pReason;
    }
    rLink = std::get<SLinkOption>(std::move(read));
    return std::nullopt;
}
