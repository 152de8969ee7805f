#pragma once

#include <QTest>

#include <unistd.h>

// Skips the current test, or the current row of a data-driven one, that is about a file, folder
// or device whose mode keeps this user out: root is let in whatever the mode says, so the case
// can only be made for a normal user.
#define VEXLIN_SKIP_AS_ROOT()                                                                      \
    do {                                                                                           \
        if (::geteuid() == 0) {                                                                    \
            QSKIP("root is let into every file, folder and device whatever its mode; this case "   \
                  "needs a normal user");                                                          \
        }                                                                                          \
    } while (false)
