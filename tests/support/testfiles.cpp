/*
 * Reads and writes whole files, and counts open descriptors by comparing the links in
 * /proc/self/fd with the file's resolved path.
 */
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QByteArray ReadWholeFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool WriteWholeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int OpenDescriptors(const QString& path) {
    // Those links hold resolved paths, so a path that goes through a symbolic link would otherwise
    // match none.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty()) {
        return 0;
    }
    int nCount = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System)) {
        nCount += fd.symLinkTarget() == target ? 1 : 0;
    }
    return nCount;
}
