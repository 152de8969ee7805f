#include "respond/filebytes.h"

#include "link/inputfile.h"

#include <QFile>

#include <cerrno>

namespace {

constexpr qsizetype kReadStep = 64 * 1024;

QString LimitText() {
    return QStringLiteral("larger than %1 MiB").arg(kFileBytesLimit / (1024 * 1024));
}

std::variant<QByteArray, QString> ReadOpened(CInputFile& rFile) {
    QByteArray bytes;
    for (;;) {
        const qsizetype nHad = bytes.size();
        if (nHad > kFileBytesLimit) {
            return LimitText();
        }
        bytes.resize(nHad + kReadStep);
        const std::optional<std::size_t> nRead =
            rFile.Read(bytes.data() + nHad, static_cast<std::size_t>(kReadStep));
        if (!nRead) {
            return qt_error_string(rFile.Error());
        }
        bytes.resize(nHad + static_cast<qsizetype>(*nRead));
        if (*nRead == 0) {
            return bytes;
        }
    }
}

} // namespace

std::variant<QByteArray, QString> ReadFileBytes(const QString& strPath,
                                                std::optional<int> pipeWaitMs) {
    CInputFile file;
    switch (file.Open(QFile::encodeName(strPath).toStdString(), pipeWaitMs)) {
    case CInputFile::EOpen::Opened:
        if (file.Kind() == EInputKind::Regular &&
            file.Length() > static_cast<std::uint64_t>(kFileBytesLimit)) {
            return LimitText();
        }
        return ReadOpened(file);
    case CInputFile::EOpen::Refused:
        return file.Kind() == EInputKind::Folder ? qt_error_string(EISDIR)
                                                 : QStringLiteral("it is not a regular file");
    case CInputFile::EOpen::TimedOut:
        return QStringLiteral("nothing to read within %1 s").arg(pipeWaitMs.value_or(0) / 1000.0);
    case CInputFile::EOpen::Failed:
        break;
    }
    return qt_error_string(file.Error());
}
