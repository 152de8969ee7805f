/*
 * Turns the kind and argument of a link into an SLinkTarget, or into a one-line reason why that
 * fails. ParseLinkTarget sets the kind and the raw argument, then passes the target by value to
 * the parser for that kind, which fills in its own fields and returns it. A host is kept as text
 * and not looked up here.
 */
#include "steps/linktarget.h"

#include "io/linesettings.h"

namespace {

using Parsed = std::variant<SLinkTarget, QString>;

std::optional<std::uint16_t> ParsePort(const QString& text) {
    bool bOk = false;
    const uint nPort = text.toUInt(&bOk);
    // toUInt accepts a leading plus, so that is turned down separately. The range is checked
    // before the cast, which would otherwise turn 65537 into port 1.
    if (!bOk || nPort == 0 || nPort > 65535 || text.startsWith(u'+')) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(nPort);
}

// Tcp or Udp; "udp any" has no remote and answers whoever sent the last datagram.
Parsed Remote(SLinkTarget link, const QString& strShown) {
    // Only udp may say "any"; for tcp it goes on to the check below and is refused for want of a
    // colon.
    if (link.kind == SLinkTarget::EKind::Udp && link.strArg == QLatin1String("any")) {
        return link;
    }
    // The last colon splits, so a host may contain colons itself: "::1:502" gives host "::1" and
    // port 502. A colon at index 0 would leave the host empty and is refused.
    const qsizetype nColon = link.strArg.lastIndexOf(u':');
    const auto nPort = nColon > 0 ? ParsePort(link.strArg.mid(nColon + 1)) : std::nullopt;
    if (!nPort) {
        return QStringLiteral("%1 needs HOST:PORT with a port from 1 to 65535, not \"%2\"")
            .arg(strShown, link.strArg);
    }
    link.strHost = link.strArg.left(nColon);
    link.nPort = *nPort;
    return link;
}

Parsed Listen(SLinkTarget link, const QString& strShown) {
    const auto nPort = ParsePort(link.strArg);
    if (!nPort) {
        return QStringLiteral("%1 needs a port from 1 to 65535, not \"%2\"")
            .arg(strShown, link.strArg);
    }
    link.nPort = *nPort;
    return link;
}

Parsed Serial(SLinkTarget link, const QString& strShown) {
    // The first comma splits, since the line settings have commas of their own: "ttyS0,9600,N,8,1"
    // gives the device "ttyS0" and the settings "9600,N,8,1".
    const qsizetype nComma = link.strArg.indexOf(u',');
    link.strDevice = nComma < 0 ? link.strArg : link.strArg.left(nComma);
    if (link.strDevice.isEmpty()) {
        return QStringLiteral("%1 needs a device").arg(strShown);
    }
    // Without a comma the default of SLinkTarget stays. With one, the text after it replaces the
    // default, even when empty, and has to pass the check.
    if (nComma >= 0) {
        link.strLineSettings = link.strArg.mid(nComma + 1);
        if (!IsUsableLineSettings(link.strLineSettings.toStdString())) {
            return QStringLiteral("bad line settings \"%1\" (like 4800,E,7,1)")
                .arg(link.strLineSettings);
        }
    }
    return link;
}

} // namespace

std::optional<SLinkTarget::EKind> LinkKind(const QString& strName) {
    if (strName == QLatin1String("tcp")) {
        return SLinkTarget::EKind::Tcp;
    }
    if (strName == QLatin1String("listen")) {
        return SLinkTarget::EKind::Listen;
    }
    if (strName == QLatin1String("serial")) {
        return SLinkTarget::EKind::Serial;
    }
    if (strName == QLatin1String("udp")) {
        return SLinkTarget::EKind::Udp;
    }
    return std::nullopt;
}

std::variant<SLinkTarget, QString> ParseLinkTarget(SLinkTarget::EKind kind, const QString& strShown,
                                                   const QString& strArg) {
    SLinkTarget link;
    link.kind = kind;
    link.strArg = strArg;
    switch (kind) {
    case SLinkTarget::EKind::Tcp:
    case SLinkTarget::EKind::Udp:
        return Remote(std::move(link), strShown);
    case SLinkTarget::EKind::Listen:
        return Listen(std::move(link), strShown);
    case SLinkTarget::EKind::Serial:
        break;
    }
    return Serial(std::move(link), strShown);
}
