#include "check/checklog.h"

#include <sys/stat.h>

bool CCheckLog::Open(const QString& strPath, QString& rstrError) {
    if (strPath.isEmpty()) {
        return true;
    }
    m_file.setFileName(strPath);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        rstrError = QStringLiteral("cannot write %1: %2").arg(strPath, m_file.errorString());
        return false;
    }
    return true;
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
