/*
 * Hands bytes to the log of one path and turns a failed write into a sentence naming that path.
 */
#include "check/runlog.h"

#include <QFile>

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
    // m_log.Log answers true for a failure. With an empty path nothing is written and the call
    // succeeds.
    if (m_strPath.isEmpty() ||
        !m_log.Log(pBytes, static_cast<std::size_t>(nLength), m_strFile, true)) {
        return true;
    }
    rstrError = QStringLiteral("cannot write %1: %2")
                    .arg(m_strPath, qt_error_string(m_log.GetFailure().nError));
    return false;
}
