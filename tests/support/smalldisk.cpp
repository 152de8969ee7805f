/*
 * Mounts a tmpfs in a temporary folder and fills it on demand with one growing file. m_strPath is
 * set only once the mount has succeeded, so it also tells the destructor whether there is
 * something to unmount.
 */
#include "support/smalldisk.h"

#include <QFile>

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

CSmallDisk::CSmallDisk() {
    const QString strMount = m_folder.filePath(QStringLiteral("disk"));
    const QByteArray mount = QFile::encodeName(strMount);
    if (!m_folder.isValid() || ::mkdir(mount.constData(), 0700) != 0) {
        m_strMissing = QStringLiteral("cannot make a folder for a small disk of the test's own");
        return;
    }
    if (::mount("tmpfs", mount.constData(), "tmpfs", MS_NODEV | MS_NOSUID | MS_NOEXEC,
                "size=256k,mode=0700") != 0) {
        m_strMissing = QStringLiteral("cannot mount a small disk of the test's own: %1")
                           .arg(qt_error_string(errno));
        return;
    }
    m_strPath = strMount;
}

CSmallDisk::~CSmallDisk() {
    // This runs before m_folder is destroyed, so the folder is removed after the unmount.
    // MNT_DETACH lets the unmount go through even while a file there is open.
    if (!m_strPath.isEmpty()) {
        ::umount2(QFile::encodeName(m_strPath).constData(), MNT_DETACH);
    }
}

// Needs a mounted disk, since the filler's path is built from m_strPath. A later call appends to
// the same filler.
bool CSmallDisk::FillLeaving(qint64 nFree) const {
    const QByteArray filler = QFile::encodeName(m_strPath + QStringLiteral("/filler"));
    const int hFile = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (hFile < 0) {
        return false;
    }
    const std::array<char, 4096> page{};
    struct statvfs info {};
    bool bFilled = false;
    // Free space is measured before each page is written, so a disk already at or below nFree gets
    // nothing more. A failed or short write ends the loop with false.
    while (!bFilled && ::fstatvfs(hFile, &info) == 0) {
        const auto nLeft = static_cast<qint64>(info.f_bavail) * static_cast<qint64>(info.f_frsize);
        bFilled = nLeft <= nFree;
        if (!bFilled &&
            ::write(hFile, page.data(), page.size()) != static_cast<ssize_t>(page.size())) {
            break;
        }
    }
    ::close(hFile);
    return bFilled;
}
