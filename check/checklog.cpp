#include "check/checklog.h"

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
