#pragma once

#include <QSocketNotifier>

#include <csignal>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

// While one lives, the caught it was given no longer end the process: each one that arrives is
// written to a pipe by the handler and handed to onSignal from the event loop, in whichever loop
// runs (also a nested one: the wait of a send, a message box), so that the program can end in
// order. Its end gives the caught back what they did before. Only one lives at a time.
class CSignalPipe {
public:
    CSignalPipe(std::initializer_list<int> caught, std::function<void(int nSignal)> onSignal);
    ~CSignalPipe();
    CSignalPipe(const CSignalPipe&) = delete;
    CSignalPipe& operator=(const CSignalPipe&) = delete;

    // False, with errno set, when the pipe or a handler could not be made: the caught then do
    // what they did before.
    [[nodiscard]] bool IsCatching() const { return m_pNotifier != nullptr; }

private:
    void Drain();
    void Restore();

    std::function<void(int)> m_onSignal;
    std::vector<std::pair<int, struct sigaction>> m_previous;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
};
