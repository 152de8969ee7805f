#pragma once

#include "mainwnd/loopback.h"

#include <thread>

// A TCP listener on 127.0.0.1 whose one caller gets no TLS server: once the caller's first bytes
// (its ClientHello) have come, the peer, on a thread of its own, resets the connection, closes
// it, answers with bytes that are no TLS (an HTTP answer) and keeps the connection open, or says
// nothing at all; it lets go when it is destroyed.
class CBadTlsPeer {
public:
    enum class EBehaviour { Reset, Close, Garbage, Silent };

    explicit CBadTlsPeer(EBehaviour behaviour);
    ~CBadTlsPeer();
    CBadTlsPeer(const CBadTlsPeer&) = delete;
    CBadTlsPeer& operator=(const CBadTlsPeer&) = delete;

    [[nodiscard]] int Port() const { return m_nPort; }

private:
    void Run(EBehaviour behaviour);

    CFd m_listener;
    int m_nPort = 0;
    // Written when the peer is destroyed, to end its wait.
    CFd m_stop;
    std::thread m_thread;
};
