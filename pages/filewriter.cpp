#include "pages/filewriter.h"

#include "common/bytebuffer.h"

#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

// True when something other than a regular file (a folder, a pipe, a device) is at strPath, a
// link followed. Such a thing is never replaced by a file of ours: that would take a device's
// node away from everyone on the machine, and opening a pipe would wait for a reader.
[[nodiscard]] bool NamesOtherThanAFile(const QString& strPath) {
    const QByteArray path = QFile::encodeName(strPath);
    struct stat info {};
    return !path.isEmpty() && ::stat(path.constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

} // namespace

std::optional<QString> WriteFileBytes(const QString& strPath, const CByteBuffer* pData) {
    if (NamesOtherThanAFile(strPath)) {
        return QStringLiteral("It is not a file: folders, pipes and devices cannot be saved to.");
    }
    // Unbuffered, and on until every byte is taken: a buffered write hands its bytes on at the
    // commit, where a write that took only part of them (a disk that filled up) went unnoticed
    // and the shortened file replaced the old one.
    QSaveFile file(strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return file.errorString();
    }
    const char* pNext =
        pData != nullptr ? reinterpret_cast<const char*>(pData->GetData()) : nullptr;
    qint64 nLeft = pData != nullptr ? static_cast<qint64>(pData->GetLength()) : 0;
    while (nLeft > 0) {
        const qint64 nWritten = file.write(pNext, nLeft);
        if (nWritten <= 0) {
            return file.errorString();
        }
        pNext += nWritten;
        nLeft -= nWritten;
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}
