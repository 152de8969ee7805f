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
