#include "pages/filereader.h"

#include "common/bytebuffer.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Large blocks keep the number of reads small for big files; one block lives at a time.
constexpr std::size_t kBlockSize = 1 << 20;

// A file opened for reading, or not: its descriptor is -1 when it could not be opened.
class CInputFile {
public:
    CInputFile() = default;
    ~CInputFile() {
        if (m_hFd >= 0) {
            ::close(m_hFd);
        }
    }
    CInputFile(const CInputFile&) = delete;
    CInputFile& operator=(const CInputFile&) = delete;

    // NotAFile when strPath names something other than a regular file, Failed (with Error())
    // when it cannot be looked at or opened. Its kind is looked at before it is opened, as
    // opening a device may already act on it, and again once it is open, in case it was
    // replaced in between.
    [[nodiscard]] EFileRead Open(const QString& strPath) {
        const QByteArray path = QFile::encodeName(strPath);
        struct stat info {};
        if (path.isEmpty() || path.contains('\0')) {
            return Fail(ENOENT);
        }
        if (::stat(path.constData(), &info) != 0) {
            return Fail(errno);
        }
        if (!S_ISREG(info.st_mode)) {
            return EFileRead::NotAFile;
        }
        // Without waiting: a pipe put there meanwhile would wait for a writer.
        m_hFd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (m_hFd < 0 || ::fstat(m_hFd, &info) != 0) {
            return Fail(errno);
        }
        m_nLength = static_cast<std::uint64_t>(info.st_size);
        return S_ISREG(info.st_mode) ? EFileRead::Read : EFileRead::NotAFile;
    }

    [[nodiscard]] std::uint64_t Length() const { return m_nLength; }
    // Why the last open or read failed, as an errno value.
    [[nodiscard]] int Error() const { return m_nError; }

    // Up to nMax bytes, 0 at the end; nothing after a read error, which Error() then gives.
    [[nodiscard]] std::optional<std::size_t> Read(char* pBuffer, std::size_t nMax) {
        for (;;) {
            const ssize_t nRead = ::read(m_hFd, pBuffer, nMax);
            if (nRead >= 0) {
                return static_cast<std::size_t>(nRead);
            }
            if (errno != EINTR) {
                Fail(errno);
                return std::nullopt;
            }
        }
    }

private:
    EFileRead Fail(int nError) {
        m_nError = nError;
        return EFileRead::Failed;
    }

    int m_hFd = -1;
    std::uint64_t m_nLength = 0;
    int m_nError = 0;
};

// Appends blocks read from file to pData until the end, or until nStop bytes were read; a
// read past nLimit (a file that grows while it is read) gives TooLarge, a read error Failed.
EFileRead ReadInto(CInputFile& file, std::uint64_t nLimit, std::uint64_t nStop, CByteBuffer* pData,
                   const std::function<void(std::uint32_t)>& onRead) {
    std::vector<char> block(static_cast<std::size_t>(std::min<std::uint64_t>(kBlockSize, nStop)));
    while (pData->GetLength() < nStop) {
        const std::size_t nWant = static_cast<std::size_t>(
            std::min<std::uint64_t>(block.size(), nStop - pData->GetLength()));
        const std::optional<std::size_t> read = file.Read(block.data(), nWant);
        if (!read) {
            pData->Clear();
            return EFileRead::Failed;
        }
        const std::size_t nRead = *read;
        if (nRead == 0) {
            break;
        }
        if (nRead > nLimit - pData->GetLength()) {
            pData->Clear();
            return EFileRead::TooLarge;
        }
        if (!pData->Append(block.data(), static_cast<std::uint32_t>(nRead))) {
            pData->Clear();
            return EFileRead::NoMemory;
        }
        if (onRead) {
            onRead(pData->GetLength());
        }
    }
    return EFileRead::Read;
}

} // namespace

namespace {

// Passes the failure's reason on to whoever asked for it.
EFileRead Outcome(EFileRead result, const CInputFile& file, int* pnError) {
    if (pnError != nullptr) {
        *pnError = result == EFileRead::Failed ? file.Error() : 0;
    }
    return result;
}

} // namespace

EFileRead ReadFileBytes(const QString& strPath, std::uint32_t nLimit, CByteBuffer* pData,
                        const std::function<void(std::uint32_t)>& onRead, int* pnError) {
    CInputFile file;
    if (const EFileRead opened = file.Open(strPath); opened != EFileRead::Read) {
        return Outcome(opened, file, pnError);
    }
    if (file.Length() > nLimit) {
        return Outcome(EFileRead::TooLarge, file, pnError);
    }
    // One byte beyond the limit is asked for, so that a file that grew is noticed.
    return Outcome(ReadInto(file, nLimit, std::uint64_t{nLimit} + 1, pData, onRead), file, pnError);
}

EFileRead ReadFileHead(const QString& strPath, std::uint32_t nCount, CByteBuffer* pData,
                       std::uint64_t* pnLength, int* pnError) {
    *pnLength = 0;
    CInputFile file;
    if (const EFileRead opened = file.Open(strPath); opened != EFileRead::Read) {
        return Outcome(opened, file, pnError);
    }
    const EFileRead result = ReadInto(file, nCount, nCount, pData, {});
    if (result == EFileRead::Read) {
        // What the system says, or what was read when it says less (a file whose size says 0).
        *pnLength = std::max<std::uint64_t>(file.Length(), pData->GetLength());
    }
    return Outcome(result, file, pnError);
}
