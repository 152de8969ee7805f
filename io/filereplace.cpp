#include "io/filereplace.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the system follows in one path.
constexpr int kMaxLinks = 40;
// New names tried before giving up, should files of those names be there.
constexpr int kNameTries = 16;

QString SystemReason(int nError) {
    return qt_error_string(nError);
}

QString NotRegularReason(mode_t mode) {
    return S_ISDIR(mode) ? SystemReason(EISDIR) : QStringLiteral("Not a regular file");
}

QByteArray FolderOf(const QByteArray& path) {
    const qsizetype nSlash = path.lastIndexOf('/');
    return nSlash <= 0 ? QByteArray(nSlash == 0 ? "/" : ".") : path.left(nSlash);
}

// Makes each missing folder of the path folder; the errno value of the first step that fails, 0
// when all of them are there.
int MakeFolders(const QByteArray& folder) {
    for (qsizetype nSlash = folder.indexOf('/', 1);; nSlash = folder.indexOf('/', nSlash + 1)) {
        const QByteArray part = nSlash < 0 ? folder : folder.left(nSlash);
        struct stat info {};
        if (::stat(part.constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) {
                return ENOTDIR;
            }
        } else if (errno != ENOENT || ::mkdir(part.constData(), 0777) != 0) {
            return errno;
        }
        if (nSlash < 0) {
            return 0;
        }
    }
}

// The name that path leads to once its links are followed (a link to a name not made yet leads
// to that name); empty, with the errno value in rnError, when a link cannot be read or the links
// go round.
QByteArray FollowLinks(QByteArray path, int& rnError) {
    for (int nLinks = 0; nLinks <= kMaxLinks; ++nLinks) {
        struct stat info {};
        if (::lstat(path.constData(), &info) != 0) {
            rnError = errno == ENOENT ? 0 : errno;
            return rnError == 0 ? path : QByteArray();
        }
        if (!S_ISLNK(info.st_mode)) {
            return path;
        }
        QByteArray target(static_cast<qsizetype>(info.st_size) + 1, '\0');
        const ssize_t nLength = ::readlink(path.constData(), target.data(), target.size());
        if (nLength < 0) {
            rnError = errno;
            return {};
        }
        target.truncate(nLength);
        path = target.startsWith('/') ? target : FolderOf(path) + '/' + target;
    }
    rnError = ELOOP;
    return {};
}

qint64 Milliseconds(const timespec& time) {
    return static_cast<qint64>(time.tv_sec) * 1000 + time.tv_nsec / 1000000;
}

// A new file beside the one it is to replace; removed again unless it took that one's place.
class CNewFile {
public:
    explicit CNewFile(const QByteArray& target) : m_target(target) {
        const QByteArray folder = FolderOf(target);
        const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
        for (int nTry = 0; nTry < kNameTries && m_hFile < 0; ++nTry) {
            m_name = folder + "/." + name + '.' +
                     QByteArray::number(QRandomGenerator::global()->generate(), 16);
            m_hFile = ::open(m_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            m_nError = m_hFile < 0 ? errno : 0;
            if (m_nError != EEXIST) {
                break;
            }
        }
        m_bMade = m_hFile >= 0;
    }
    ~CNewFile() {
        if (m_hFile >= 0) {
            ::close(m_hFile);
        }
        if (m_bMade && !m_bPlaced) {
            ::unlink(m_name.constData());
        }
    }
    CNewFile(const CNewFile&) = delete;
    CNewFile& operator=(const CNewFile&) = delete;

    // Why it could not be made; 0 when it was.
    [[nodiscard]] int Error() const { return m_nError; }

    // Writes every byte and syncs them, with the old file's permissions and a later time; the
    // errno value of the step that failed, or 0.
    int Fill(const QByteArray& content, const std::optional<struct stat>& old) {
        for (qsizetype nDone = 0; nDone < content.size();) {
            const ssize_t nWritten =
                ::write(m_hFile, content.constData() + nDone, content.size() - nDone);
            if (nWritten < 0 && errno == EINTR) {
                continue;
            }
            if (nWritten <= 0) {
                return nWritten < 0 ? errno : ENOSPC;
            }
            nDone += nWritten;
        }
        if (old && ::fchmod(m_hFile, old->st_mode & 07777) != 0) {
            return errno;
        }
        if (const int nError = old ? FollowTime(*old) : 0) {
            return nError;
        }
        return ::fsync(m_hFile) == 0 ? 0 : errno;
    }

    // Closes the file and renames it over the target, then syncs the folder that holds both; the
    // errno value of the step that failed, or 0.
    int TakePlace() {
        const int hFile = std::exchange(m_hFile, -1);
        if (::close(hFile) != 0) {
            return errno;
        }
        if (::rename(m_name.constData(), m_target.constData()) != 0) {
            return errno;
        }
        m_bPlaced = true;
        const int hFolder =
            ::open(FolderOf(m_target).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (hFolder < 0) {
            return errno;
        }
        // Some file systems cannot sync a folder (EINVAL); they need not.
        const int nError = ::fsync(hFolder) == 0 || errno == EINVAL ? 0 : errno;
        ::close(hFolder);
        return nError;
    }

private:
    int FollowTime(const struct stat& old) const {
        struct stat now {};
        if (::fstat(m_hFile, &now) != 0) {
            return errno;
        }
        const qint64 nOldMs = Milliseconds(old.st_mtim);
        if (Milliseconds(now.st_mtim) > nOldMs) {
            return 0;
        }
        const qint64 nLaterMs = nOldMs + 1;
        const timespec times[2] = {
            {0, UTIME_OMIT},
            {static_cast<time_t>(nLaterMs / 1000), static_cast<long>(nLaterMs % 1000) * 1000000}};
        return ::futimens(m_hFile, times) == 0 ? 0 : errno;
    }

    QByteArray m_target;
    QByteArray m_name;
    int m_hFile = -1;
    int m_nError = 0;
    bool m_bMade = false;
    bool m_bPlaced = false;
};

} // namespace

QString WhyNoRegularFile(const QString& strPath) {
    struct stat info {};
    if (::stat(QFile::encodeName(strPath).constData(), &info) != 0) {
        return errno == ENOENT ? QString() : SystemReason(errno);
    }
    return S_ISREG(info.st_mode) ? QString() : NotRegularReason(info.st_mode);
}

QString ReplaceFileContent(const QString& strPath, const QByteArray& content) {
    const QByteArray path = QFile::encodeName(strPath);
    if (const int nError = MakeFolders(FolderOf(path))) {
        return SystemReason(nError);
    }
    int nError = 0;
    const QByteArray target = FollowLinks(path, nError);
    if (nError != 0) {
        return SystemReason(nError);
    }
    std::optional<struct stat> old;
    if (struct stat info{}; ::stat(target.constData(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) {
            return NotRegularReason(info.st_mode);
        }
        old = info;
    } else if (errno != ENOENT) {
        return SystemReason(errno);
    }
    CNewFile file(target);
    nError = file.Error();
    if (nError == 0) {
        nError = file.Fill(content, old);
    }
    if (nError == 0) {
        nError = file.TakePlace();
    }
    return nError == 0 ? QString() : SystemReason(nError);
}
