/*
 * Takes a free loopback port and fills its own accept queue by connecting to it. The port is
 * published last, so any failed step leaves it at 0 and the object invalid.
 */
#include "support/silentlistener.h"

#include "mainwnd/loopback.h"

#include <initializer_list>

CSilentListener::CSilentListener() {
    m_hListener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in any = LoopbackAddress(0);
    if (m_hListener < 0 ||
        bind(m_hListener, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
        listen(m_hListener, 0) != 0) {
        return;
    }
    // Port 0 let the system choose, so the real number is read back here.
    const int nPort = LocalPort(m_hListener);
    // The one connection that fills the queue; it completes, as the queue had room for it.
    m_hFiller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in peer = LoopbackAddress(nPort);
    if (m_hFiller < 0 ||
        connect(m_hFiller, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        return;
    }
    m_nPort = nPort;
}

CSilentListener::~CSilentListener() {
    // After a failed set-up either socket can still be -1.
    for (const int hSocket : {m_hFiller, m_hListener}) {
        if (hSocket >= 0) {
            close(hSocket);
        }
    }
}
