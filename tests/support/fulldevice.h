#pragma once

#include <QString>

// A full device of the test's own: a character node like the system's full device (every write
// fails with "No space left on device"), made once per process in a temporary folder, so that no
// test writes into a device of the machine, whatever the code under test does with the path.
// Empty where such a node cannot be made (a normal user may not make device nodes; a folder on a
// file system mounted without devices cannot use one); FullDeviceMissing then says why.
[[nodiscard]] QString FullDevicePath();
[[nodiscard]] QString FullDeviceMissing();

// Skips the current test, or the current row, where the process has no full device of its own.
#define VEXLIN_SKIP_WITHOUT_FULL_DEVICE()                                                          \
    do {                                                                                           \
        if (FullDevicePath().isEmpty()) {                                                          \
            QSKIP(qPrintable(FullDeviceMissing()));                                                \
        }                                                                                          \
    } while (false)
