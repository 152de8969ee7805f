#pragma once

#include <QByteArray>

// Growing a byte array without ending the run when memory runs out (a memory limit, or an input
// that never ends): false, and the array as it was, when the room cannot be had.
[[nodiscard]] bool TryReserve(QByteArray& rBytes, qsizetype nCapacity);
[[nodiscard]] bool TryResize(QByteArray& rBytes, qsizetype nSize);
