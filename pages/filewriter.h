#pragma once

#include <QString>

#include <optional>

class CByteBuffer;

// Writes the bytes (none for nullptr) to the file at strPath as they are, replacing what it held.
// The file is written aside and put in place only when every byte reached the disk, so a failed
// save leaves an existing file as it was. A folder, pipe or device at strPath (or at the end of
// a link there) is left alone and refused. Returns the reason when it could not be written.
[[nodiscard]] std::optional<QString> WriteFileBytes(const QString& strPath,
                                                    const CByteBuffer* pData);
