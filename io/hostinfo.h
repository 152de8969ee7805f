#pragma once

#include <QString>

#include <netinet/in.h>

#include <optional>
#include <vector>

// The local computer's name, whole however long; empty when it cannot be read.
[[nodiscard]] QString GetComputerName();
// The IPv4 addresses a name (or dotted address) resolves to, in the resolver's order; none when it
// resolves to none, is empty or holds a NUL. It waits as long as the system's resolver takes, so
// it runs on the name-lookup worker (CNameLookup), never on the user-interface thread.
[[nodiscard]] std::vector<in_addr> ResolveIPv4(const QString& hostName);
// The address of a dotted IPv4 text, without any lookup; nothing for any other text.
[[nodiscard]] std::optional<in_addr> ParseDottedIPv4(const QString& text);
// Whether text is an IPv6 address, bare ("::1") or in brackets ("[::1]"), with or without a zone
// ("fe80::1%eth0"), which the IPv4 connect cannot reach; without any lookup.
[[nodiscard]] bool IsIPv6Address(const QString& text);
// The IPv4 addresses of the computer's interfaces that are up, loopback left out.
[[nodiscard]] std::vector<in_addr> InterfaceIPv4();
// The local address to show, one that others can reach where there is one: the first of the
// computer name's addresses that is not loopback, else the first interface address, else the
// name's first address (loopback); nothing when both lists are empty.
[[nodiscard]] std::optional<in_addr> ChooseLocalAddress(const std::vector<in_addr>& resolved,
                                                        const std::vector<in_addr>& interfaces);
// The address in dotted decimal.
[[nodiscard]] QString FormatIPv4(const in_addr& address);
