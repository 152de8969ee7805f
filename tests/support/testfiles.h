#pragma once

#include <QByteArray>
#include <QString>

// Files as a test sets them up and looks at them afterwards.

// The whole file; "<missing>" when it cannot be opened, so that a missing file fails a
// comparison readably.
[[nodiscard]] QByteArray ReadWholeFile(const QString& path);
// Creates or truncates the file and writes the bytes; false unless every byte was written.
[[nodiscard]] bool WriteWholeFile(const QString& path, const QByteArray& bytes);
// How many of this process's descriptors are open on the file (0 for a file that does not
// exist): shows whether the code under test keeps a file open or has closed it.
[[nodiscard]] int OpenDescriptors(const QString& path);
