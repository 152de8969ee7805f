#include "pages/filewriter.h"

#include "common/bytebuffer.h"

#include <QSaveFile>

std::optional<QString> WriteFileBytes(const QString& strPath, const CByteBuffer* pData) {
    QSaveFile file(strPath);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    if (pData != nullptr && !pData->IsEmpty()) {
        const auto nLength = static_cast<qint64>(pData->GetLength());
        if (file.write(reinterpret_cast<const char*>(pData->GetData()), nLength) != nLength) {
            return file.errorString();
        }
    }
    if (!file.commit()) {
        return file.errorString();
    }
    return std::nullopt;
}
