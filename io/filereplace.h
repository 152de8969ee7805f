#pragma once

#include <QByteArray>
#include <QString>

// Why strPath cannot be read or replaced as a regular file, found without opening it (opening a
// named pipe would wait for a writer): "Is a directory" for a folder, "Not a regular file" for a
// named pipe, a device or a socket, the system's words when the path cannot be looked at. Empty
// for a regular file and for a name that does not exist (yet). Links are followed.
[[nodiscard]] QString WhyNoRegularFile(const QString& strPath);

// Puts content in place of the file strPath names, so that the file holds either all it held
// before or all of content, whatever happens meanwhile (a full disk, a crash, a power cut): the
// bytes go to a new file beside it, which takes its place only once every byte is written and
// synced to the disk. A symbolic link is followed and kept; the file it leads to is replaced.
// Missing folders on the way to strPath are made. A path that WhyNoRegularFile refuses is refused
// before anything is written. The new file keeps the old one's permissions, and its modification
// time is later than the old one's even within one millisecond, so that a reader that tells a
// changed file by its size and time (QSettings does) sees the change. Returns why it failed, in
// the system's words; empty when the content is in place.
[[nodiscard]] QString ReplaceFileContent(const QString& strPath, const QByteArray& content);
