#include "comm/serialcomm.h"

#include "common/messages.h"
#include "io/debugout.h"
#include "io/serialtermios.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// The channel whose reader runs on this thread; null on every other thread.
thread_local const CSerialComm* t_pReaderOf = nullptr;

constexpr std::array<std::pair<int, const char*>, 9> kErrorTexts{{
    {ENOENT, "Unable to open communication port."},
    {ENXIO, "Unable to open communication port."},
    {ENODEV, "Unable to open communication port."},
    {ENOMEM, "Not enough memory."},
    {EINPROGRESS, "Overlapped I/O operation in progress."},
    {EAGAIN, "Overlapped I/O operation in progress."},
    {ETIMEDOUT, "Operation not completed; timed out."},
    {EFAULT, "Invalid buffer."},
    {0, nullptr},
}};

} // namespace

const char* SerialErrorText(int nError) {
    for (const auto& [nCode, pszText] : kErrorTexts) {
        if (nCode == nError) {
            return pszText;
        }
    }
    return "ERROR!!";
}

CSerialComm::CSerialComm(const std::string& strDevice, const std::string& strSettings,
                         const CLineControl& control)
    : m_strDeviceName(strDevice), m_strCommSettings(strSettings), m_lineControl(control) {}

CSerialComm::~CSerialComm() {
    Close();
}

int CSerialComm::Open(int /*nPort*/) {
    if (m_port.IsOpen()) {
        // The port that is open stays as it is.
        m_nOpenError = EBUSY;
        Report(EBUSY);
        return 0;
    }
    const auto settings = ParseLineSettings(m_strCommSettings);
    if (!settings) {
        return FailOpen(EINVAL);
    }
    if (!SystemRunsStopBits(settings->stopBits)) {
        return FailOpen(kUnsupportedStopBits);
    }
    if (!m_port.Open(SerialDevicePath(m_strDeviceName)) ||
        !m_port.Configure(*settings, m_lineControl.flow)) {
        return FailOpen(errno);
    }
    AssertLines();
    if (const int nError = StartReader(); nError != 0) {
        return FailOpen(nError);
    }
    m_nOpenError = 0;
    return 1;
}

int CSerialComm::FailOpen(int nError) {
    m_nOpenError = nError;
    Report(nError);
    Close();
    return 0;
}

// A port without modem lines (a pseudo-terminal) refuses these; that never fails the link.
void CSerialComm::AssertLines() {
    (void)m_port.SetOutput(EModemOutput::Dtr, m_lineControl.bAssertDtr);
    if (!m_port.DriverOwnsRts()) {
        (void)m_port.SetOutput(EModemOutput::Rts, m_lineControl.bAssertRts);
    }
}

int CSerialComm::StartReader() {
    m_hWakeEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_hWakeEvent < 0) {
        return errno;
    }
    m_pSendGate = std::make_unique<CSendGate>();
    m_bStopped = false;
    m_bReadFailed = false;
    m_nReadState = kRead;
    try {
        m_readerThread = std::thread(&CSerialComm::ReaderThreadProc, this);
    } catch (const std::system_error& error) {
        // No thread to be had: the channel simply does not open.
        return error.code().value();
    }
    return 0;
}

void CSerialComm::Close() {
    StopReader();
    if (t_pReaderOf == this) {
        // The reader cannot wait for itself; it leaves the port to the owner's Close.
        return;
    }
    if (m_port.IsWriting()) {
        m_nSendError = ECANCELED;
    }
    if (m_readerThread.joinable()) {
        m_readerThread.join();
    }
    m_pSendGate.reset();
    if (!m_port.Close()) {
        ReportError();
    }
    if (m_hWakeEvent >= 0) {
        ::close(m_hWakeEvent);
        m_hWakeEvent = -1;
    }
}

void CSerialComm::StopReader() {
    m_bStopped = true;
    Wake();
    // Frees a reader that waits in its notification, so that no one waits on the other.
    if (m_pSendGate) {
        m_pSendGate->Cancel();
    }
}

void CSerialComm::Wake() const {
    if (m_hWakeEvent >= 0) {
        const std::uint64_t nOne = 1;
        (void)::write(m_hWakeEvent, &nOne, sizeof nOne);
    }
}

int CSerialComm::Send(const void* pBytes, int nLength) {
    m_nSendError = 0;
    if (nLength <= 0) {
        return 0;
    }
    if (!IsUsable()) {
        m_nSendError = ENOTCONN;
        return 0;
    }
    if (pBytes == nullptr) {
        m_nSendError = errno = EFAULT;
        ReportError();
        return 0;
    }
    // While the line takes no more, the write waits in an event loop that handles the reader's
    // WM_COMM_RECEIVE (a posted message), so that the window reads the port meanwhile: a device
    // that answers what it is sent would otherwise stall both directions. That loop takes no user
    // input but the wait window's, so no Connect or Disconnect by keyboard or mouse, and a close
    // request of the window system only ends the window's modal run, which returns after this
    // call. Two things can still delete the channel meanwhile: the accessibility tree's
    // Disconnect, and the handler of the WM_COMM_CLOSE that the reader sends when the device goes
    // away. Then the channel's Close abandons the wait, the write ends with EBADF, and nothing of
    // the channel is used any more.
    const std::size_t nWritten =
        m_port.Write(pBytes, static_cast<std::size_t>(nLength), m_pWaitMonitor);
    if (nWritten == static_cast<std::size_t>(nLength)) {
        // Also over the reason that a Send refused meanwhile left.
        m_nSendError = 0;
    } else if (errno != EBADF) {
        m_nSendError = errno;
        ReportError();
    }
    return static_cast<int>(nWritten);
}

int CSerialComm::Receive(void* pBuffer, int nMax) {
    if (!IsUsable() || pBuffer == nullptr || nMax <= 0) {
        return 0;
    }
    if (m_nReadState.exchange(kRead) == kUnread) {
        Wake();
    }
    const ssize_t nRead = m_port.Read(pBuffer, static_cast<std::size_t>(nMax));
    if (nRead < 0 && (errno == EIO || errno == ENXIO || errno == ENODEV)) {
        // The device is gone, though the port may not have said so yet.
        m_bReadFailed = true;
        Wake();
    }
    return nRead > 0 ? static_cast<int>(nRead) : 0;
}

void CSerialComm::ReportError() {
    Report(errno);
}

void CSerialComm::Report(int nError) {
    if (const char* pszText = SerialErrorText(nError)) {
        OutputDebugString(pszText);
    }
}

IModemLines* CSerialComm::ModemLines() {
    return IsUsable() ? &m_port : nullptr;
}

void CSerialComm::ReaderThreadProc() {
    t_pReaderOf = this;
    const bool bDeviceGone = WatchPort();
    // Closed by its reader: Send and Receive move nothing from here on.
    m_bStopped = true;
    if (bDeviceGone) {
        NotifyClosed();
    }
    // The owner's Close releases the port.
    CSerialComm::Close();
}

// Notifies the window of what arrives until the channel stops (false) or the device goes away
// (true).
bool CSerialComm::WatchPort() {
    for (;;) {
        const short nEvents = WaitForPort();
        if (nEvents == 0) {
            return false;
        }
        const bool bInput = (nEvents & POLLIN) != 0;
        if (bInput && !Notify()) {
            return false;
        }
        const bool bHungUp = (nEvents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        // A device may still hold bytes that came before its hang-up, more than one delivery
        // takes: they go to the window first. A dead descriptor is not waited on again.
        if (m_bReadFailed.load() || (bHungUp && !(bInput && m_port.Pending() > 0))) {
            return true;
        }
    }
}

// The device went away: the window is told as a TCP peer close tells it. Its handler may delete
// this channel, whose Close then releases the wait here and joins this thread.
void CSerialComm::NotifyClosed() {
    if (CMsgTarget* pTarget = AfxGetMsgTarget()) {
        (void)pTarget->SendMessageFromThread(WM_COMM_CLOSE, 0, 0, *m_pSendGate);
    }
}

// Sends WM_COMM_RECEIVE and waits until the message target has handled it. False when the
// channel stops meanwhile or there is no target to tell.
bool CSerialComm::Notify() {
    CMsgTarget* pTarget = AfxGetMsgTarget();
    m_nReadState = kNotifying;
    if (pTarget == nullptr ||
        !pTarget->SendMessageFromThread(WM_COMM_RECEIVE, 0, 0, *m_pSendGate)) {
        return false;
    }
    int nExpected = kNotifying;
    m_nReadState.compare_exchange_strong(nExpected, kUnread);
    return true;
}

// Waits until the port reports something and returns what; 0 when the channel stops, POLLERR
// once a read found the device gone. While a notification is unread, only the wake event is
// watched.
short CSerialComm::WaitForPort() {
    std::array<pollfd, 2> waitFor{{{-1, POLLIN, 0}, {m_hWakeEvent, POLLIN, 0}}};
    while (!m_bStopped.load()) {
        waitFor[0].fd = m_nReadState.load() == kUnread ? -1 : m_port.Handle();
        if (::poll(waitFor.data(), waitFor.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return POLLERR;
        }
        if (waitFor[1].revents != 0) {
            std::uint64_t nCount = 0;
            (void)::read(m_hWakeEvent, &nCount, sizeof nCount);
            if (m_bReadFailed.load()) {
                return POLLERR;
            }
            continue;
        }
        if (waitFor[0].revents != 0) {
            return waitFor[0].revents;
        }
    }
    return 0;
}
