/*
 * Opens a chosen file for reading and hands out its bytes. Open stats the path, refuses the kinds
 * it does not read, opens the rest and checks the kind again on the descriptor; a pipe then goes
 * through WaitForWriter before it counts as opened. An Open that gives anything but Opened leaves
 * no descriptor behind. Read, ReadAt and Now work on that descriptor, so they need an Open that
 * succeeded.
 */
#include "link/inputfile.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

EInputKind KindOf(const struct stat& info) {
    if (S_ISREG(info.st_mode)) {
        return EInputKind::Regular;
    }
    if (S_ISFIFO(info.st_mode)) {
        return EInputKind::Pipe;
    }
    if (S_ISDIR(info.st_mode)) {
        return EInputKind::Folder;
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return EInputKind::Device;
    }
    return EInputKind::Other;
}

} // namespace

CInputFile::~CInputFile() {
    Close();
}

CInputFile::EOpen CInputFile::Open(const std::string& strPath, std::optional<int> pipeWaitMs) {
    Close();
    m_nError = 0;
    struct stat info {};
    // c_str() ends at the first NUL, so a path such as "a\0b" would otherwise open "a".
    if (strPath.empty() || strPath.find('\0') != std::string::npos) {
        return Fail(ENOENT);
    }
    if (::stat(strPath.c_str(), &info) != 0) {
        return Fail(errno);
    }
    m_kind = KindOf(info);
    const bool bPipe = m_kind == EInputKind::Pipe && pipeWaitMs;
    if (m_kind != EInputKind::Regular && !bPipe) {
        return EOpen::Refused;
    }
    // O_NONBLOCK lets a pipe open before it has a writer, and O_NOCTTY keeps a terminal put in the
    // file's place from becoming the controlling one.
    m_hFile = ::open(strPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (m_hFile < 0 || ::fstat(m_hFile, &m_opened) != 0) {
        return Fail(errno);
    }
    if (KindOf(m_opened) != m_kind) {
        m_kind = KindOf(m_opened);
        Close();
        return EOpen::Refused;
    }
    return bPipe ? WaitForWriter(*pipeWaitMs) : EOpen::Opened;
}

void CInputFile::Close() {
    if (m_hFile >= 0) {
        ::close(m_hFile);
        m_hFile = -1;
    }
}

std::optional<struct stat> CInputFile::Now() {
    struct stat now {};
    if (::fstat(m_hFile, &now) != 0) {
        m_nError = errno;
        return std::nullopt;
    }
    return now;
}

std::optional<std::size_t> CInputFile::Read(char* pBuffer, std::size_t nMax) {
    for (;;) {
        const ssize_t nRead = ::read(m_hFile, pBuffer, nMax);
        if (nRead >= 0) {
            return static_cast<std::size_t>(nRead);
        }
        if (errno != EINTR) {
            m_nError = errno;
            return std::nullopt;
        }
    }
}

// pread leaves the file position alone, so calls may be mixed with Read without moving it.
std::optional<std::size_t> CInputFile::ReadAt(char* pBuffer, std::size_t nMax,
                                              std::uint64_t nOffset) {
    for (;;) {
        const ssize_t nRead = ::pread(m_hFile, pBuffer, nMax, static_cast<off_t>(nOffset));
        if (nRead >= 0) {
            return static_cast<std::size_t>(nRead);
        }
        if (errno != EINTR) {
            m_nError = errno;
            return std::nullopt;
        }
    }
}

CInputFile::EOpen CInputFile::Fail(int nError) {
    // The reason was passed by value, so an errno set by close cannot replace it.
    Close();
    m_nError = nError;
    return EOpen::Failed;
}

// A pipe opened without waiting has no writer yet, perhaps: its first bytes, or its writer's
// close, are waited for here within the time, after which its reads wait for their bytes.
CInputFile::EOpen CInputFile::WaitForWriter(int nWaitMs) {
    pollfd ready{m_hFile, POLLIN, 0};
    // A hang-up also makes poll return above 0, so a writer that closes without sending counts as
    // begun.
    if (::poll(&ready, 1, nWaitMs) <= 0) {
        Close();
        return EOpen::TimedOut;
    }
    ::fcntl(m_hFile, F_SETFL, ::fcntl(m_hFile, F_GETFL) & ~O_NONBLOCK);
    return EOpen::Opened;
}
