#pragma once

// A loopback listener that never answers a new caller: its accept queue (backlog 0) is already
// full with a connection it does not accept, so the system drops the next caller's SYN and that
// caller waits as for a host that does not answer, until its connect time-out.
class CSilentListener {
public:
    CSilentListener();
    ~CSilentListener();
    CSilentListener(const CSilentListener&) = delete;
    CSilentListener& operator=(const CSilentListener&) = delete;

    // False when it could not be set up.
    [[nodiscard]] bool IsValid() const { return m_nPort > 0; }
    [[nodiscard]] int Port() const { return m_nPort; }

private:
    int m_hListener = -1;
    int m_hFiller = -1;
    int m_nPort = 0;
};
