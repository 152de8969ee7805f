#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

// The link that a command without a window names on its command line (--tcp 10.0.0.7:502), or a
// check in the first lines of its check file (tcp 10.0.0.7:502).
struct SLinkTarget {
    enum class EKind { Tcp, Listen, Serial, Udp };
    EKind kind = EKind::Tcp;
    QString strArg;  // as written after its name
    QString strHost; // Tcp, Udp; empty for a udp link without a remote ("any")
    std::uint16_t nPort = 0;
    QString strDevice; // Serial
    QString strLineSettings = QStringLiteral("4800,E,7,1");
};

// The kind of link that a name names: "tcp", "listen", "serial", "udp"; none for another name.
[[nodiscard]] std::optional<SLinkTarget::EKind> LinkKind(const QString& strName);

// The link of that kind that strArg names: "HOST:PORT" (Tcp, Udp), "any" (Udp), "PORT",
// "DEVICE[,LINESETTINGS]". Else the reason, in words that begin with strShown, the name as the user
// wrote it ("--tcp needs HOST:PORT with a port from 1 to 65535, not \"host\"").
[[nodiscard]] std::variant<SLinkTarget, QString>
ParseLinkTarget(SLinkTarget::EKind kind, const QString& strShown, const QString& strArg);
