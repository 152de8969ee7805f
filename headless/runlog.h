#pragma once

#include "link/trafficlog.h"

#include <QString>

#include <string>

// The raw log of one direction of a run without a window (a check, a responder), written as the
// window writes its logs (CTrafficLog): the bytes themselves, one delivery after another, no
// header. The file is emptied when the run starts and every delivery is on the disk before Write
// returns, so an interrupted run leaves all it saw. A pipe whose reader falls behind is waited
// for, up to the given time each time it takes nothing. Without a path it logs nothing.
class CRunLog {
public:
    // nWaitMs: how long a write into a full pipe waits for its reader; strWait: that time in
    // words ("5 s"), for the reason when the reader took nothing.
    CRunLog(int nWaitMs, QString strWait);

    // False, with the reason ("cannot write F: REASON"), when the file cannot be made.
    [[nodiscard]] bool Open(const QString& strPath, QString& rstrError);
    // False, with the reason, when the write failed (the disk is full); the log stops then.
    [[nodiscard]] bool Write(const char* pBytes, qint64 nLength, QString& rstrError);
    void Close() { m_log.Close(); }

private:
    [[nodiscard]] bool Log(const char* pBytes, qint64 nLength, QString& rstrError);

    QString m_strWait;
    QString m_strPath;
    std::string m_strFile; // the path as the system takes it
    CTrafficLog m_log;
};
