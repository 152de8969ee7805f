#pragma once

#include <csignal>

#include <sys/resource.h>

// While it lives, no file of this process may grow beyond nBytes: a write past that fails with
// EFBIG, as a write to a full disk fails with ENOSPC. Unlike a full disk it can be lifted at
// once, which makes room again without touching any file system of the machine.
class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t nBytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        m_pOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{nBytes, m_before.rlim_max};
        m_bSet = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~CFileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_pOldHandler);
    }
    CFileSizeLimit(const CFileSizeLimit&) = delete;
    CFileSizeLimit& operator=(const CFileSizeLimit&) = delete;
    [[nodiscard]] bool IsSet() const { return m_bSet; }

private:
    rlimit m_before{};
    void (*m_pOldHandler)(int) = SIG_DFL;
    bool m_bSet = false;
};
