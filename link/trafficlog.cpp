#include "link/trafficlog.h"

#include "common/bytebuffer.h"
#include "link/outputfile.h"

#include <cerrno>

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

CTrafficLog::~CTrafficLog() {
    Close();
}

bool CTrafficLog::Log(const CByteBuffer& data, const std::string& strPath, bool bRecord,
                      const TakenCheck& checkTaken) {
    return Log(data.GetData(), data.GetLength(), strPath, bRecord, checkTaken);
}

bool CTrafficLog::Log(const void* pData, std::size_t nLength, const std::string& strPath,
                      bool bRecord, const TakenCheck& checkTaken) {
    if (strPath != m_strPath) {
        Close();
        m_strPath = strPath;
    }
    Follow(bRecord);
    m_nLastWritten = 0;
    if (!bRecord || m_bFailed) {
        return false;
    }
    const EFileRole takenBy = m_hFile < 0 && checkTaken ? checkTaken(strPath) : EFileRole::None;
    if (takenBy != EFileRole::None) {
        Fail(true, EBUSY);
        m_failure.takenBy = takenBy;
        return true;
    }
    if (m_hFile < 0) {
        // Without waiting: a named pipe without a reader would hold the window in open() for
        // ever, and one whose reader falls behind in write(); either fails the log instead.
        const SOutputFile opened = OpenOutputFile(m_strPath);
        m_hFile = opened.hFile;
        if (m_hFile < 0) {
            Fail(true, opened.nError);
            return true;
        }
    }
    if (const int nError = Write(pData, nLength); nError != 0) {
        Fail(false, nError);
        return true;
    }
    return false;
}

void CTrafficLog::Follow(bool bRecord) {
    if (!bRecord) {
        m_bFailed = false;
        m_failure = {};
    }
    m_bRecord = bRecord;
}

void CTrafficLog::Close() {
    if (m_hFile >= 0) {
        ::close(m_hFile);
        m_hFile = -1;
    }
    m_nLength = 0;
    m_nLastWritten = 0;
    m_bFailed = false;
    m_failure = {};
}

std::optional<SFileIdentity> CTrafficLog::OpenIdentity() const {
    struct stat open {};
    if (m_hFile < 0 || ::fstat(m_hFile, &open) != 0 || !S_ISREG(open.st_mode)) {
        return std::nullopt;
    }
    return IdentifyHandle(m_hFile);
}

CTrafficLog::State CTrafficLog::GetState() const {
    if (m_bFailed) {
        return State::Failed;
    }
    if (m_hFile < 0) {
        return State::Idle;
    }
    return m_bRecord ? State::Recording : State::Paused;
}

// Unbuffered: each delivery goes to the file at once, and nothing waits in memory.
int CTrafficLog::Write(const void* pData, std::size_t nLength) {
    const auto* pNext = static_cast<const char*>(pData);
    std::size_t nLeft = nLength;
    while (nLeft > 0) {
        const ssize_t nWritten = ::write(m_hFile, pNext, nLeft);
        if (nWritten < 0 && errno == EINTR) {
            continue;
        }
        if (nWritten < 0 && errno == EAGAIN) {
            if (const int nError = WaitForRoom(); nError != 0) {
                return nError;
            }
            continue;
        }
        if (nWritten <= 0) {
            return nWritten == 0 ? ENOSPC : errno;
        }
        pNext += nWritten;
        nLeft -= static_cast<std::size_t>(nWritten);
        m_nLength += static_cast<std::uint64_t>(nWritten);
        m_nLastWritten += static_cast<std::uint64_t>(nWritten);
    }
    return 0;
}

int CTrafficLog::WaitForRoom() const {
    if (m_nRoomWaitMs <= 0) {
        return EAGAIN;
    }
    pollfd room{m_hFile, POLLOUT, 0};
    const int nReady = ::poll(&room, 1, m_nRoomWaitMs);
    if (nReady < 0) {
        return errno;
    }
    // A reader that has gone shows as an error; the next write says which.
    return nReady == 0 ? EAGAIN : 0;
}

// A file whose write failed stays open, to be continued once the log records again.
void CTrafficLog::Fail(bool bOpening, int nError) {
    m_bFailed = true;
    m_failure = {bOpening, nError};
}
