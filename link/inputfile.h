#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <sys/stat.h>

// What a path names, as far as reading it goes.
enum class EInputKind {
    Regular,
    Pipe,
    Folder,
    Device,
    Other, // a socket
};

// A chosen file opened for reading, for the window's Import and comparison and for the steps of
// `vexlin check`. What the path names is looked at before anything opens it, as opening a device
// may already act on it and opening a pipe waits for its writer: a regular file is opened, a pipe
// only for a caller that gives its writer a time to begin, and anything else is refused
// unopened. Nothing waits in open(), even for a pipe put in the file's place meanwhile.
class CInputFile {
public:
    enum class EOpen {
        Opened,   // a regular file, or a pipe whose writer began
        Refused,  // nothing is open: Kind() says what the path names
        TimedOut, // a pipe whose writer gave nothing within the time: nothing is open
        Failed,   // the path could not be looked at or opened: Error() says why
    };

    CInputFile() = default;
    ~CInputFile();
    CInputFile(const CInputFile&) = delete;
    CInputFile& operator=(const CInputFile&) = delete;

    // Opens what strPath names: a regular file at once; a pipe only with pipeWaitMs, once its
    // writer has given bytes or closed it within that many milliseconds. Its kind is looked at
    // again once it is open, in case it was replaced in between. Any file open before is closed.
    [[nodiscard]] EOpen Open(const std::string& strPath,
                             std::optional<int> pipeWaitMs = std::nullopt);
    void Close();
    [[nodiscard]] bool IsOpen() const { return m_hFile >= 0; }
    // What the path named at the last Open.
    [[nodiscard]] EInputKind Kind() const { return m_kind; }
    // Why the last open or read failed, as an errno value.
    [[nodiscard]] int Error() const { return m_nError; }
    // The open file as it was when it was opened: its length, its time of change.
    [[nodiscard]] const struct stat& Opened() const { return m_opened; }
    [[nodiscard]] std::uint64_t Length() const {
        return static_cast<std::uint64_t>(m_opened.st_size);
    }
    // The open file as it is now; none, with Error(), when it cannot be looked at.
    [[nodiscard]] std::optional<struct stat> Now();

    // Up to nMax bytes from where the previous read ended, 0 at the end; a pipe's read waits for
    // its writer. None after a read error, which Error() then gives.
    [[nodiscard]] std::optional<std::size_t> Read(char* pBuffer, std::size_t nMax);
    // Up to nMax bytes of a regular file from nOffset on, 0 at its end; as Read otherwise.
    [[nodiscard]] std::optional<std::size_t> ReadAt(char* pBuffer, std::size_t nMax,
                                                    std::uint64_t nOffset);

private:
    [[nodiscard]] EOpen Fail(int nError);
    [[nodiscard]] EOpen WaitForWriter(int nWaitMs);

    int m_hFile = -1;
    EInputKind m_kind = EInputKind::Other;
    struct stat m_opened {};
    int m_nError = 0;
};
