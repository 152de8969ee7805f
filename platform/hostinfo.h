#pragma once

#include <QString>

// The local computer's name, whole however long; empty when it cannot be read.
[[nodiscard]] QString GetComputerName();
// The first IPv4 address that name resolves to, in dotted decimal; empty when it resolves to none.
[[nodiscard]] QString FirstIPv4Address(const QString& hostName);
