#pragma once

#include <QString>

#include <cstdint>

class CByteBuffer;

enum class EFileRead {
    Read,     // pData holds the file's bytes (none for a file that cannot be read)
    TooLarge, // the file holds more than the limit
    NoMemory, // the bytes did not fit in memory
};

// Fills the empty pData with the bytes of the file at strPath, at most nLimit of them; after a
// refusal pData is empty again. A file that cannot be opened, or that is not a regular file (a
// pipe or a device could block or never end), reads as empty; a read error or a file that shrinks
// while it is read ends the bytes where reading stopped.
[[nodiscard]] EFileRead ReadFileBytes(const QString& strPath, std::uint32_t nLimit,
                                      CByteBuffer* pData);
