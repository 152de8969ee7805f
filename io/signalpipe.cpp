/*
 * Turns asynchronous signals into ordinary calls from the event loop. The handler writes just the
 * signal's number to a pipe, and a socket notifier on the read end has Drain read the numbers back
 * and call m_onSignal. The pipe is shared by the process, since a handler receives no object.
 */
#include "io/signalpipe.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

extern "C" void WriteSignalToPipe(int nSignal) {
    // The interrupted code may be about to read errno.
    const int nSavedErrno = errno;
    const auto cSignal = static_cast<char>(nSignal);
    (void)!::write(g_signalPipe[1], &cSignal, 1);
    errno = nSavedErrno;
}

void ClosePipe() {
    for (int& hEnd : g_signalPipe) {
        if (hEnd >= 0) {
            ::close(hEnd);
        }
        hEnd = -1;
    }
}

} // namespace

CSignalPipe::CSignalPipe(std::initializer_list<int> caught,
                         std::function<void(int nSignal)> onSignal)
    : m_onSignal(std::move(onSignal)) {
    // Non-blocking on both ends: Drain's loop stops at an empty pipe, and a full one cannot hold
    // up the handler.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = WriteSignalToPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int nSignal : caught) {
        struct sigaction previous {};
        if (::sigaction(nSignal, &action, &previous) != 0) {
            const int nError = errno;
            Restore();
            ClosePipe();
            errno = nError;
            return;
        }
        m_previous.emplace_back(nSignal, previous);
    }
    m_pNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, [this] { Drain(); });
}

CSignalPipe::~CSignalPipe() {
    if (m_pNotifier) {
        // Handlers go back first, so that none writes to a closed pipe; the notifier goes before
        // the descriptor it watches.
        Restore();
        m_pNotifier.reset();
        ClosePipe();
    }
}

void CSignalPipe::Drain() {
    char cSignal = 0;
    while (::read(g_signalPipe[0], &cSignal, 1) == 1) {
        m_onSignal(static_cast<unsigned char>(cSignal));
    }
}

void CSignalPipe::Restore() {
    for (const auto& [nSignal, previous] : m_previous) {
        ::sigaction(nSignal, &previous, nullptr);
    }
    m_previous.clear();
}
