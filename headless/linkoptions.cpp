/*
 * Fills an SLinkOption from the command line. The setters may run in either order, so whether
 * --bind fits the link is checked apart, in LinkOptionMismatch, after the last option.
 */
#include "headless/linkoptions.h"

#include <variant>

std::optional<QString> SetLinkOption(SLinkOption& rLink, const QString& strOption,
                                     const QString& strValue) {
    // This also refuses the same option given twice.
    if (!rLink.link.strArg.isEmpty()) {
        return QStringLiteral("only one of --tcp, --listen, --serial, --udp");
    }
    // "--tcp" is looked up as "tcp"; the result is dereferenced unchecked, so strOption must name
    // a link kind.
    auto link = ParseLinkTarget(*LinkKind(strOption.mid(2)), strOption, strValue);
    if (const auto* pReason = std::get_if<QString>(&link)) {
        return *pReason;
    }
    rLink.link = std::get<SLinkTarget>(std::move(link));
    return std::nullopt;
}

std::optional<QString> SetBindOption(SLinkOption& rLink, const QString& strOption,
                                     const QString& strValue) {
    bool bOk = false;
    const uint nPort = strValue.toUInt(&bOk);
    // toUInt refuses "-1" but takes "+80", hence the separate test.
    if (!bOk || nPort > 65535 || strValue.startsWith(u'+')) {
        return QStringLiteral("%1 needs a port from 0 to 65535, not \"%2\"")
            .arg(strOption, strValue);
    }
    rLink.nBindPort = static_cast<std::uint16_t>(nPort);
    return std::nullopt;
}

std::optional<QString> LinkOptionMismatch(const SLinkOption& link) {
    if (link.nBindPort && link.link.kind != SLinkTarget::EKind::Udp) {
        return QStringLiteral("--bind goes with --udp");
    }
    return std::nullopt;
}
