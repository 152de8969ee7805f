#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class CByteBuffer;

enum class EFileRead {
    Read,     // pData holds the file's bytes
    TooLarge, // the file holds more than the limit
    NoMemory, // the bytes did not fit in memory
    NotAFile, // a folder, a pipe, a device or a socket: nothing was opened or read
    Failed,   // the file could not be looked at, opened or read to its end: nothing is kept
};

// Fills the empty pData with the bytes of the file at strPath, at most nLimit of them; after a
// refusal pData is empty again. Only a regular file is read: anything else is refused before it
// is opened (a pipe or a device could block or never end). A file that cannot be opened, or whose
// read fails part of the way, is Failed, and *pnError (when given) says why as an errno value; a
// file that shrinks while it is read ends the bytes where it ends. onRead, when given, hears after
// every block how many bytes were read so far.
[[nodiscard]] EFileRead ReadFileBytes(const QString& strPath, std::uint32_t nLimit,
                                      CByteBuffer* pData,
                                      const std::function<void(std::uint32_t)>& onRead = {},
                                      int* pnError = nullptr);

// Fills the empty pData with the first nCount bytes of the regular file at strPath (all of them
// when it holds fewer) and sets *pnLength to the length the file has: the rest is not read.
// Refusals and failures as ReadFileBytes, TooLarge aside.
[[nodiscard]] EFileRead ReadFileHead(const QString& strPath, std::uint32_t nCount,
                                     CByteBuffer* pData, std::uint64_t* pnLength,
                                     int* pnError = nullptr);
