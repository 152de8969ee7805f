#include "pages/filereader.h"

#include "common/bytebuffer.h"
#include "link/inputfile.h"

#include <QFile>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Large blocks keep the number of reads small for big files; one block lives at a time.
constexpr std::size_t kBlockSize = 1 << 20;

// Opens the regular file at strPath; NotAFile for anything else, which is not opened, Failed
// (with file.Error()) when it cannot be looked at or opened.
EFileRead OpenRegular(CInputFile& file, const QString& strPath) {
    switch (file.Open(QFile::encodeName(strPath).toStdString())) {
    case CInputFile::EOpen::Opened:
        return EFileRead::Read;
    case CInputFile::EOpen::Refused:
    case CInputFile::EOpen::TimedOut:
        return EFileRead::NotAFile;
    case CInputFile::EOpen::Failed:
        break;
    }
    return EFileRead::Failed;
}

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
    if (const EFileRead opened = OpenRegular(file, strPath); opened != EFileRead::Read) {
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
    if (const EFileRead opened = OpenRegular(file, strPath); opened != EFileRead::Read) {
        return Outcome(opened, file, pnError);
    }
    const EFileRead result = ReadInto(file, nCount, nCount, pData, {});
    if (result == EFileRead::Read) {
        // What the system says, or what was read when it says less (a file whose size says 0).
        *pnLength = std::max<std::uint64_t>(file.Length(), pData->GetLength());
    }
    return Outcome(result, file, pnError);
}
