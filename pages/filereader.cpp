#include "pages/filereader.h"

#include "common/bytebuffer.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace {

// Large blocks keep the number of reads small for big files; one block lives at a time.
constexpr qint64 kBlockSize = 1 << 20;

} // namespace

EFileRead ReadFileBytes(const QString& strPath, std::uint32_t nLimit, CByteBuffer* pData) {
    if (!QFileInfo(strPath).isFile()) {
        return EFileRead::Read;
    }
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return EFileRead::Read;
    }
    if (file.size() > nLimit) {
        return EFileRead::TooLarge;
    }
    std::vector<char> block(static_cast<std::size_t>(std::min<qint64>(kBlockSize, nLimit + 1LL)));
    for (;;) {
        const qint64 nRead = file.read(block.data(), static_cast<qint64>(block.size()));
        if (nRead <= 0) {
            break;
        }
        // A file that grows while it is read may still pass the limit.
        if (nRead > nLimit - pData->GetLength()) {
            pData->Clear();
            return EFileRead::TooLarge;
        }
        if (!pData->Append(block.data(), static_cast<std::uint32_t>(nRead))) {
            pData->Clear();
            return EFileRead::NoMemory;
        }
    }
    return EFileRead::Read;
}
