#include "steps/stepinput.h"

#include "steps/bytesroom.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// The first room a pipe's bytes get; it doubles as they fill it.
constexpr qsizetype kFirstRoom = 64 * 1024;

bool SameTime(const timespec& first, const timespec& second) {
    return first.tv_sec == second.tv_sec && first.tv_nsec == second.tv_nsec;
}

// Why a file of that kind is not read. Files and pipes end; a device may not.
QString RefusalReason(EInputKind kind) {
    switch (kind) {
    case EInputKind::Device:
        return QStringLiteral("devices cannot be read");
    case EInputKind::Folder:
        return qt_error_string(EISDIR);
    case EInputKind::Other:
        // A socket, as opening it would say.
        return qt_error_string(ENXIO);
    case EInputKind::Pipe:
        // Where nothing may wait for a writer.
        return QStringLiteral("pipes cannot be read here");
    case EInputKind::Regular:
        break;
    }
    // Replaced by something else between the look and the open.
    return qt_error_string(EINVAL);
}

} // namespace

CStepInput::CStepInput(QString strFile, QByteArray bytes)
    : m_strFile(std::move(strFile)), m_bytes(std::move(bytes)) {
    // Only a regular file is opened here: opening a pipe would release its writer before the
    // step reads it.
    if (!m_strFile.isEmpty()) {
        (void)m_file.Open(QFile::encodeName(m_strFile).toStdString());
    }
}

bool CStepInput::IsReady() const {
    return m_strFile.isEmpty() || m_file.IsOpen() || m_bPipeRead;
}

std::optional<QString> CStepInput::Ready(std::optional<int> nPipeWaitMs,
                                         const QString& strTimeout) {
    if (IsReady()) {
        return std::nullopt;
    }
    switch (m_file.Open(QFile::encodeName(m_strFile).toStdString(), nPipeWaitMs)) {
    case CInputFile::EOpen::Opened:
        return m_file.Kind() == EInputKind::Pipe ? ReadPipe() : std::nullopt;
    case CInputFile::EOpen::Refused:
        return RefusalReason(m_file.Kind());
    case CInputFile::EOpen::TimedOut:
        return QStringLiteral("nothing to read within %1").arg(strTimeout);
    case CInputFile::EOpen::Failed:
        break;
    }
    return qt_error_string(m_file.Error());
}

qint64 CStepInput::Length() const {
    return m_file.IsOpen() ? static_cast<qint64>(m_file.Length()) : m_bytes.size();
}

std::optional<QByteArrayView> CStepInput::Piece(qint64 nOffset, QString& rstrError) {
    const qint64 nLength = std::clamp<qint64>(Length() - nOffset, 0, kPiece);
    if (!m_file.IsOpen()) {
        return QByteArrayView(m_bytes).sliced(nOffset, nLength);
    }
    if (!TryResize(m_piece, kPiece)) {
        rstrError = CannotRead(ENOMEM);
        return std::nullopt;
    }
    qint64 nRead = 0;
    while (nRead < nLength) {
        const std::optional<std::size_t> read =
            m_file.ReadAt(m_piece.data() + nRead, static_cast<std::size_t>(nLength - nRead),
                          static_cast<std::uint64_t>(nOffset + nRead));
        if (!read) {
            rstrError = CannotRead(m_file.Error());
            return std::nullopt;
        }
        if (*read == 0) {
            break;
        }
        nRead += static_cast<qint64>(*read);
    }
    // Looked at after the read: the bytes read are the file's as it was opened only when the file
    // did not change meanwhile.
    if (const std::optional<QString> change = Change()) {
        rstrError = *change;
        return std::nullopt;
    }
    if (nRead < nLength) {
        rstrError = QStringLiteral("%1 shrank during the run").arg(m_strFile);
        return std::nullopt;
    }
    return QByteArrayView(m_piece.constData(), nLength);
}

// Reads the pipe that m_file has open to its end, and lets it go.
std::optional<QString> CStepInput::ReadPipe() {
    std::optional<QString> failure;
    qsizetype nHave = 0;
    while (!failure) {
        if (nHave == m_bytes.size() &&
            !TryResize(m_bytes, std::min(std::max(2 * nHave, kFirstRoom), kPipeLimit + 1))) {
            failure = QStringLiteral("not enough memory for more than %1 bytes").arg(nHave);
            break;
        }
        const std::optional<std::size_t> read =
            m_file.Read(m_bytes.data() + nHave, static_cast<std::size_t>(m_bytes.size() - nHave));
        if (!read) {
            failure = qt_error_string(m_file.Error());
            break;
        }
        if (*read == 0) {
            break;
        }
        nHave += static_cast<qsizetype>(*read);
        if (nHave > kPipeLimit) {
            failure = QStringLiteral("a pipe may give at most %1 bytes").arg(kPipeLimit);
        }
    }
    m_file.Close();
    if (failure) {
        m_bytes.clear();
        return failure;
    }
    m_bytes.resize(nHave);
    m_bPipeRead = true;
    return std::nullopt;
}

std::optional<QString> CStepInput::Change() {
    const std::optional<struct stat> now = m_file.Now();
    if (!now) {
        return CannotRead(m_file.Error());
    }
    const struct stat& opened = m_file.Opened();
    if (now->st_size < opened.st_size) {
        return QStringLiteral("%1 shrank from %2 to %3 bytes during the run")
            .arg(m_strFile)
            .arg(opened.st_size)
            .arg(now->st_size);
    }
    if (now->st_size != opened.st_size || !SameTime(now->st_mtim, opened.st_mtim)) {
        return QStringLiteral("%1 changed during the run").arg(m_strFile);
    }
    return std::nullopt;
}

QString CStepInput::CannotRead(int nError) const {
    return QStringLiteral("cannot read %1: %2").arg(m_strFile, qt_error_string(nError));
}
