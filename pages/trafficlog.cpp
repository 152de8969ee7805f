#include "pages/trafficlog.h"

#include "common/bytebuffer.h"

#include <new>

void CTrafficLog::Log(const CByteBuffer& data, const std::string& strPath, bool bRecord) {
    if (m_pStream && strPath != m_strPath) {
        Close();
    }
    m_strPath = strPath;
    m_bRecord = bRecord;
    if (!bRecord) {
        return;
    }
    if (!m_pStream) {
        Open();
    }
    if (!m_pStream || !m_pStream->is_open()) {
        return;
    }
    // A stream in a failed state (a write that did not fit on the disk) writes nothing more, so
    // the file keeps exactly the bytes that were logged before the failure.
    if (!data.IsEmpty()) {
        m_pStream->write(reinterpret_cast<const char*>(data.GetData()), data.GetLength());
    }
    m_pStream->flush();
}

void CTrafficLog::Close() {
    m_pStream.reset();
}

CTrafficLog::State CTrafficLog::GetState() const {
    if (!m_pStream) {
        return State::Idle;
    }
    if (!m_pStream->is_open()) {
        return State::Failed;
    }
    return m_bRecord ? State::Recording : State::Paused;
}

void CTrafficLog::Open() {
    // Without memory for the stream the log stays idle and tries again at the next delivery.
    m_pStream.reset(new (std::nothrow) std::ofstream);
    if (!m_pStream) {
        return;
    }
    // Unbuffered: each delivery goes to the file in one write, and nothing waits in memory.
    m_pStream->rdbuf()->pubsetbuf(nullptr, 0);
    m_pStream->open(m_strPath, std::ios::out | std::ios::binary | std::ios::trunc);
}
