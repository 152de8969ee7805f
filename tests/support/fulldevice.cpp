/*
 * Makes a device node on first use and proves it by a one-byte write before giving out its path.
 * Both functions ask the same static SFullDevice, in which either strPath or strMissing is filled,
 * never both.
 */
#include "support/fulldevice.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

struct SFullDevice {
    QTemporaryDir folder;
    QString strPath;
    QString strMissing;

    SFullDevice() {
        const QString strNode = folder.filePath(QStringLiteral("full"));
        const QByteArray name = QFile::encodeName(strNode);
        // The system's full device is character device 1, 7.
        if (::mknod(name.constData(), S_IFCHR | 0666, ::makedev(1, 7)) != 0) {
            strMissing = QStringLiteral("cannot make a full device of the test's own: %1")
                             .arg(qt_error_string(errno));
            return;
        }
        const int hNode = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        const bool bFull = hNode >= 0 && ::write(hNode, "x", 1) < 0 && errno == ENOSPC;
        // Kept before close, which may change errno.
        const int nError = errno;
        if (hNode >= 0) {
            ::close(hNode);
        }
        if (!bFull) {
            strMissing = QStringLiteral("the test's own full device does not work here: %1")
                             .arg(qt_error_string(nError));
            return;
        }
        strPath = strNode;
    }
};

SFullDevice& Device() {
    // Built by whichever function is called first, and destroyed at exit, when QTemporaryDir
    // removes the folder with the node.
    static SFullDevice device;
    return device;
}

} // namespace

QString FullDevicePath() {
    return Device().strPath;
}

QString FullDeviceMissing() {
    return Device().strMissing;
}
