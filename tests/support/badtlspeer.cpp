/*
 * Serves one connection on a thread started last in the constructor, once the listener and the
 * stop event it uses exist.
 */
#include "support/badtlspeer.h"

#include <sys/eventfd.h>

#include <cstdint>

CBadTlsPeer::CBadTlsPeer(EBehaviour behaviour)
    : m_listener(ListenOnLoopback()), m_nPort(LocalPort(m_listener.Get())),
      m_stop(::eventfd(0, EFD_CLOEXEC)) {
    m_thread = std::thread([this, behaviour] { Run(behaviour); });
}

CBadTlsPeer::~CBadTlsPeer() {
    // Nothing reads the event back, so it stays readable and ends the wait in Run even when
    // written before that wait begins.
    const std::uint64_t nOne = 1;
    (void)!::write(m_stop.Get(), &nOne, sizeof nOne);
    m_thread.join();
}

void CBadTlsPeer::Run(EBehaviour behaviour) {
    CFd caller = AcceptCaller(m_listener.Get());
    if (!caller.IsValid() || ReadUpTo(caller.Get(), 1).isEmpty()) {
        return;
    }
    switch (behaviour) {
    case EBehaviour::Reset: {
        // Lingering for zero seconds makes the close send a reset instead of an orderly end.
        const linger abort{1, 0};
        ::setsockopt(caller.Get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        return;
    }
    case EBehaviour::Close:
        return;
    case EBehaviour::Garbage:
        (void)WriteAll(caller.Get(), "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
        break;
    case EBehaviour::Silent:
        break;
    }
    (void)WaitReadable(m_stop.Get(), -1);
}
