#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The link of a command without a window, as its option gave it: "--tcp HOST:PORT",
// "--listen PORT" or "--serial DEVICE[,LINESETTINGS]".
struct SLinkOption {
    enum class ELink { Tcp, Listen, Serial };
    ELink link = ELink::Tcp;
    QString strLinkArg; // as given after the option
    QString strHost;    // --tcp
    std::uint16_t nPort = 0;
    QString strDevice; // --serial
    QString strLineSettings = QStringLiteral("4800,E,7,1");
};

// Sets rLink from the link option strOption ("--tcp", "--listen", "--serial") with strValue; the
// reason when the value names no link ("--listen needs a port from 1 to 65535, not \"0\"") or a
// link was set before.
[[nodiscard]] std::optional<QString> SetLinkOption(SLinkOption& rLink, const QString& strOption,
                                                   const QString& strValue);
