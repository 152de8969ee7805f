/*
 * Writes raw log bytes to a file, flushing each delivery; Open comes before Write, and without an
 * open file Write does nothing and succeeds.
 */
#include "check/checklog.h"

#include <fcntl.h>

bool OpenToWrite(QFile& rFile, const QString& strPath, QString& rstrError) {
    const int hFile = ::open(QFile::encodeName(strPath).constData(),
                             O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (hFile < 0) {
        rstrError = QStringLiteral("cannot write %1: %2").arg(strPath, qt_error_string(errno));
        return false;
    }
    rFile.setFileName(strPath);
    return rFile.open(hFile, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
}

bool CCheckLog::Open(const QString& strPath, QString& rstrError) {
    // A file opened by its handle has no name of its own: the log keeps the one it was given.
    m_strPath = strPath;
    return strPath.isEmpty() || OpenToWrite(m_file, strPath, rstrError);
}

bool CCheckLog::Write(const char* pBytes, qint64 nLength, QString& rstrError) {
    if (!m_file.isOpen() || nLength == 0) {
        return true;
    }
    // The flush brings out errors that buffering would hide until later.
    if (m_file.write(pBytes, nLength) != nLength || !m_file.flush()) {
        rstrError = QStringLiteral("cannot write %1: %2").arg(m_strPath, m_file.errorString());
        // The message is taken before the close. Once closed, later calls return true at the top,
        // so the failure is reported only once.
        m_file.close();
        return false;
    }
    return true;
}
