#pragma once

#include <string>

// A file opened for writing: its handle, or -1 and the errno value that says why not.
struct SOutputFile {
    int hFile = -1;
    int nError = 0;
};

// Opens (and empties, or makes) strPath for writing, with the usual protection (what the umask
// leaves of read and write for all), and without waiting: a named pipe without a reader fails at
// once (ENXIO) instead of holding the caller in open() for ever, and a write to one whose reader
// falls behind fails (EAGAIN) instead of waiting in write(). The caller closes the handle.
[[nodiscard]] SOutputFile OpenOutputFile(const std::string& strPath);
