#include "headless/runlog.h"

#include <QFile>

#include <cerrno>
#include <utility>

CRunLog::CRunLog(int nWaitMs, QString strWait) : m_strWait(std::move(strWait)) {
    m_log.SetRoomWait(nWaitMs);
}

bool CRunLog::Open(const QString& strPath, QString& rstrError) {
    m_strPath = strPath;
    m_strFile = QFile::encodeName(strPath).toStdString();
    // An empty delivery opens the file, and so empties it.
    return Log(nullptr, 0, rstrError);
}

bool CRunLog::Write(const char* pBytes, qint64 nLength, QString& rstrError) {
    return nLength == 0 || Log(pBytes, nLength, rstrError);
}

bool CRunLog::Log(const char* pBytes, qint64 nLength, QString& rstrError) {
    if (m_strPath.isEmpty() ||
        !m_log.Log(pBytes, static_cast<std::size_t>(nLength), m_strFile, true)) {
        return true;
    }
    // A full pipe fails only once its reader took nothing for the whole wait.
    const int nError = m_log.GetFailure().nError;
    const QString strReason = nError == EAGAIN
                                  ? QStringLiteral("its reader took nothing for %1").arg(m_strWait)
                                  : qt_error_string(nError);
    rstrError = QStringLiteral("cannot write %1: %2").arg(m_strPath, strReason);
    return false;
}
