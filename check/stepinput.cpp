/*
 * Supplies a step's bytes piece by piece, from memory or from a regular file that stays open. The
 * constructor tries to open a regular file early; Ready opens one that is not open yet, or reads a
 * whole pipe into m_bytes. From then on m_hFile tells the sources apart: not negative means the
 * file, negative means m_bytes. So a step with a file needs a successful Ready before Length and
 * Piece.
 */
#include "check/stepinput.h"

#include "check/bytesroom.h"

#include <QFile>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The first room a pipe's bytes get; it doubles as they fill it.
constexpr qsizetype kFirstRoom = 64 * 1024;

bool SameTime(const timespec& first, const timespec& second) {
    return first.tv_sec == second.tv_sec && first.tv_nsec == second.tv_nsec;
}

} // namespace

CStepInput::CStepInput(const SCheckStep& step) : m_strFile(step.strFile), m_bytes(step.bytes) {
    struct stat info {};
    // Only a regular file is opened here: opening a pipe would release its writer before the
    // step reads it.
    if (!m_strFile.isEmpty() && ::stat(QFile::encodeName(m_strFile).constData(), &info) == 0 &&
        S_ISREG(info.st_mode)) {
        (void)OpenRegular();
    }
}

CStepInput::~CStepInput() {
    if (m_hFile >= 0) {
        ::close(m_hFile);
    }
}

std::optional<QString> CStepInput::Ready(int nTimeoutMs, const QString& strTimeout) {
    if (m_strFile.isEmpty() || m_hFile >= 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::stat(QFile::encodeName(m_strFile).constData(), &info) != 0) {
        return qt_error_string(errno);
    }
    // Files and pipes end; a device may not.
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) {
        return QStringLiteral("devices cannot be read");
    }
    if (S_ISFIFO(info.st_mode)) {
        return ReadPipe(nTimeoutMs, strTimeout);
    }
    // Other kinds end here too: a directory is refused by OpenRegular, which leaves EISDIR in
    // errno for the text.
    return OpenRegular() ? std::nullopt : std::optional<QString>(qt_error_string(errno));
}

// For a file this is its size when it was opened, so the length stays the same even if the file
// grows later.
qint64 CStepInput::Length() const {
    return m_hFile >= 0 ? static_cast<qint64>(m_opened.st_size) : m_bytes.size();
}

// The view points into m_bytes or m_piece, and the next call for a file overwrites m_piece.
// nOffset must lie within 0..Length(): of 10 bytes, offset 8 leaves at most 2, and offset 10 gives
// an empty view.
std::optional<QByteArrayView> CStepInput::Piece(qint64 nOffset, QString& rstrError) {
    const qint64 nLength = std::clamp<qint64>(Length() - nOffset, 0, kPiece);
    if (m_hFile < 0) {
        return QByteArrayView(m_bytes).sliced(nOffset, nLength);
    }
    if (!TryResize(m_piece, kPiece)) {
        rstrError = CannotRead(ENOMEM);
        return std::nullopt;
    }
    qint64 nRead = 0;
    while (nRead < nLength) {
        const ssize_t n = ::pread(m_hFile, m_piece.data() + nRead,
                                  static_cast<std::size_t>(nLength - nRead), nOffset + nRead);
        // An interrupted read (EINTR) passes this test, counts as 0 bytes below and is tried
        // again.
        if (n < 0 && errno != EINTR) {
            rstrError = CannotRead(errno);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        nRead += std::max<ssize_t>(n, 0);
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

bool CStepInput::OpenRegular() {
    // Without waiting, should a pipe have taken the file's place.
    const int hFile =
        ::open(QFile::encodeName(m_strFile).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info {};
    // Checks the descriptor, not the path, so what is judged is the very file that was opened.
    if (hFile < 0 || ::fstat(hFile, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int nError = hFile < 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        if (hFile >= 0) {
            ::close(hFile);
        }
        // Set again after the close, which may overwrite errno; Ready makes its text from it.
        errno = nError;
        return false;
    }
    m_hFile = hFile;
    m_opened = info;
    return true;
}

std::optional<QString> CStepInput::ReadPipe(int nTimeoutMs, const QString& strTimeout) {
    // A plain open would wait for the pipe's writer for ever, deaf even to Ctrl+C.
    const int hPipe =
        ::open(QFile::encodeName(m_strFile).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (hPipe < 0) {
        return qt_error_string(errno);
    }
    pollfd ready{hPipe, POLLIN, 0};
    if (::poll(&ready, 1, nTimeoutMs) <= 0) {
        ::close(hPipe);
        return QStringLiteral("nothing to read within %1").arg(strTimeout);
    }
    ::fcntl(hPipe, F_SETFL, ::fcntl(hPipe, F_GETFL) & ~O_NONBLOCK);
    std::optional<QString> failure;
    qsizetype nHave = 0;
    while (!failure) {
        // The room grows from 65536 to 131072 bytes and so on, up to one byte above kPipeLimit. It
        // is therefore always larger than nHave here, and a read of 0 bytes can only mean the end
        // of the pipe.
        if (nHave == m_bytes.size() &&
            !TryResize(m_bytes, std::min(std::max(2 * nHave, kFirstRoom), kPipeLimit + 1))) {
            failure = QStringLiteral("not enough memory for more than %1 bytes").arg(nHave);
            break;
        }
        const ssize_t nRead =
            ::read(hPipe, m_bytes.data() + nHave, static_cast<std::size_t>(m_bytes.size() - nHave));
        if (nRead == 0) {
            break;
        }
        if (nRead < 0 && errno != EINTR) {
            failure = qt_error_string(errno);
        }
        nHave += std::max<ssize_t>(nRead, 0);
        // The one byte of room above the limit tells a pipe that gives exactly kPipeLimit bytes,
        // which is accepted, from one that gives more.
        if (nHave > kPipeLimit) {
            failure = QStringLiteral("a pipe may give at most %1 bytes").arg(kPipeLimit);
        }
    }
    ::close(hPipe);
    if (failure) {
        m_bytes.clear();
        return failure;
    }
    // Cuts off the unfilled room, since Length takes the size of m_bytes.
    m_bytes.resize(nHave);
    return std::nullopt;
}

std::optional<QString> CStepInput::Change() const {
    struct stat now {};
    if (::fstat(m_hFile, &now) != 0) {
        return CannotRead(errno);
    }
    if (now.st_size < m_opened.st_size) {
        return QStringLiteral("%1 shrank from %2 to %3 bytes during the run")
            .arg(m_strFile)
            .arg(m_opened.st_size)
            .arg(now.st_size);
    }
    // The modification time also reveals a rewrite that kept the size.
    if (now.st_size != m_opened.st_size || !SameTime(now.st_mtim, m_opened.st_mtim)) {
        return QStringLiteral("%1 changed during the run").arg(m_strFile);
    }
    return std::nullopt;
}

QString CStepInput::CannotRead(int nError) const {
    return QStringLiteral("cannot read %1: %2").arg(m_strFile, qt_error_string(nError));
}
