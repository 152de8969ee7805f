#include "check/checklog.h"

#include <fcntl.h>
#include <sys/stat.h>

bool CCheckLog::Open(const QString& strPath, QString& rstrError) {
    if (strPath.isEmpty()) {
        return true;
    }
    // Without waiting: a named pipe without a reader would hold the run in open() for ever.
    const int hFile = ::open(QFile::encodeName(strPath).constData(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (hFile < 0) {
        rstrError = QStringLiteral("cannot write %1: %2").arg(strPath, qt_error_string(errno));
        return false;
    }
    m_file.setFileName(strPath);
    return m_file.open(hFile, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
}

bool CCheckLog::HasOpen(const QString& strPath) const {
    struct stat open {};
    struct stat named {};
    return m_file.isOpen() && ::fstat(m_file.handle(), &open) == 0 && S_ISREG(open.st_mode) &&
           ::stat(QFile::encodeName(strPath).constData(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool CCheckLog::Write(const char* pBytes, qint64 nLength, QString& rstrError) {
    if (!m_file.isOpen() || nLength == 0) {
        return true;
    }
    if (m_file.write(pBytes, nLength) != nLength || !m_file.flush()) {
        rstrError =
            QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
        m_file.close();
        return false;
    }
    return true;
}
