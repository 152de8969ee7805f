#pragma once

#include "steps/linktarget.h"

#include <QString>

#include <cstdint>
#include <optional>

// The link of a command without a window, as its options gave it: "--tcp HOST:PORT",
// "--listen PORT", "--serial DEVICE[,LINESETTINGS]" or "--udp HOST:PORT" (or "--udp any") with
// "--bind PORT".
struct SLinkOption {
    SLinkTarget link;                       // its strArg is empty until a link option is read
    std::optional<std::uint16_t> nBindPort; // --bind, with --udp; 0: any
};

// Sets rLink's link from the link option strOption ("--tcp", "--listen", "--serial", "--udp")
// with strValue; the reason when the value names no link ("--listen needs a port from 1 to
// 65535, not \"0\"") or a link was set before.
[[nodiscard]] std::optional<QString> SetLinkOption(SLinkOption& rLink, const QString& strOption,
                                                   const QString& strValue);
// Sets the local port of a UDP link from "--bind" (0 to 65535), before or after the link option;
// the reason when strValue is no such port.
[[nodiscard]] std::optional<QString> SetBindOption(SLinkOption& rLink, const QString& strOption,
                                                   const QString& strValue);
// Once every option was read: the reason when they do not fit the link ("--bind goes with
// --udp").
[[nodiscard]] std::optional<QString> LinkOptionMismatch(const SLinkOption& link);
