/*
 * Turns the std::bad_alloc of a growing QByteArray into a false result, so that a caller can
 * handle it without exceptions.
 */
#include "steps/bytesroom.h"

#include <new>

bool TryReserve(QByteArray& rBytes, qsizetype nCapacity) {
    try {
        rBytes.reserve(nCapacity);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool TryResize(QByteArray& rBytes, qsizetype nSize) {
    try {
        rBytes.resize(nSize);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
