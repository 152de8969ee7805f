#pragma once

#include <QTest>

// Whether this system resolves the name "localhost" to an IPv4 address. A minimal root file
// system has no /etc/hosts, and then nothing does.
[[nodiscard]] bool ResolvesLocalhost();

// Skips the current test, or the current row of a data-driven one, that needs the name
// "localhost" on a system that cannot resolve it.
#define VEXLIN_SKIP_WITHOUT_LOCALHOST()                                                            \
    do {                                                                                           \
        if (!ResolvesLocalhost()) {                                                                \
            QSKIP("this system cannot resolve the name \"localhost\" (is /etc/hosts missing?)");   \
        }                                                                                          \
    } while (false)

// A name that no resolver can find and that none asks a name server for: its first label is
// longer than the 63 bytes a name may have in a query, so the lookup fails at once, on any
// machine, without a packet leaving it.
[[nodiscard]] QString UnresolvableName();
