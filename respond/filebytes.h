#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

// The most bytes a file of the responder may hold: it is kept in memory whole.
inline constexpr qsizetype kFileBytesLimit = qsizetype{64} * 1024 * 1024;

// The whole of a file that the responder reads (a rules file, the file of a reply-file line): a
// regular file, or, given pipeWaitMs, a pipe whose writer begins within that time. The reason
// when it cannot be read ("No such file or directory", "Is a directory", "it is not a regular
// file", "nothing to read within 5 s", "larger than 64 MiB").
[[nodiscard]] std::variant<QByteArray, QString> ReadFileBytes(const QString& strPath,
                                                              std::optional<int> pipeWaitMs);
