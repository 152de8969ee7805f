#pragma once

#include "comm/commobject.h"
#include "io/msgtarget.h"
#include "io/serialport.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>

// The text ReportError writes for an errno value; nullptr for 0, which writes nothing.
[[nodiscard]] const char* SerialErrorText(int nError);

// OpenError() after an Open whose line settings ask for stop bits that the serial lines of this
// system cannot be set to; outside errno's range.
inline constexpr int kUnsupportedStopBits = 11002;

// A serial port as a channel. Open takes the port for this program alone and starts a reader
// thread that waits for input and then sends WM_COMM_RECEIVE to the message target, waiting
// until the target has handled it. Every byte that arrives stays in the port until Receive takes
// it. After a notification the next one comes only once Receive was called again, so a window that
// does not read is not flooded.
//
// When the device goes away (an adapter unplugged, the far end of a pseudo-terminal closed: a
// hang-up, or EIO, ENXIO or ENODEV on a read), the reader first notifies what the port still
// holds, then ends and sends WM_COMM_CLOSE once, as a TCP peer close does; its handler may delete
// the channel. The system drops what a device had not given before its hang-up. When input
// arrives while there is no message target to tell, the reader ends without a word. Either way the
// channel then counts as closed by its reader: Send and Receive return 0, nothing more is
// notified, and m_bConnected stays as it is until the owner deletes the channel.
//
// Close (also run by the destructor) may come at any time on the owner's thread, also from the
// handler of the channel's own notification: it releases the waiting reader, ends it and frees
// the port, and never waits on a reader that is blocked in its notification.
class CSerialComm : public CCommObject {
public:
    // control gives the flow control and the output lines' state right after Open.
    CSerialComm(const std::string& strDevice, const std::string& strSettings,
                const CLineControl& control = {});
    ~CSerialComm() override;

    // nPort is ignored. 1 when the port is open, configured and its reader runs; 0 after a
    // failure, holding nothing. Line settings with stop bits that this system cannot run fail
    // before the device is opened (kUnsupportedStopBits).
    int Open(int nPort) override;
    [[nodiscard]] int OpenError() const override { return m_nOpenError; }
    void Close() override;
    // Writes the bytes and returns how many the line took. While the line takes no more it waits,
    // handling every event but user input (unless the wait monitor's window shows), so that the
    // reader's notifications are handled and the window reads meanwhile. It never gives up on
    // its own: a line held by flow control waits until the monitor's user cancels. A failed,
    // cancelled or refused write (another Send waiting) is reported and SendError says why; a
    // Close (or the deletion of the channel) meanwhile ends the write unreported. 0 with ENOTCONN
    // when the port is not open or the channel was closed by its reader; 0 for nLength not above 0.
    int Send(const void* pBytes, int nLength) override;
    [[nodiscard]] int SendError() const override { return m_nSendError; }
    void SetWaitMonitor(IWaitMonitor* pMonitor) override { m_pWaitMonitor = pMonitor; }
    // Up to nMax bytes that have arrived; 0 for none, a failure, or a port that is not open.
    int Receive(void* pBuffer, int nMax) override;
    // Writes the text for errno to the serial diagnostics.
    void ReportError() override;
    // The port's lines while it is open and its reader has not ended.
    [[nodiscard]] IModemLines* ModemLines() override;

private:
    std::string m_strDeviceName;
    std::string m_strCommSettings;

    // Whether the window has read since the last notification.
    enum EReadState : int { kRead, kNotifying, kUnread };

    // Keeps nError as the reason of the failed Open, writes its text to the serial diagnostics,
    // lets go of what the open held, and returns 0.
    int FailOpen(int nError);
    static void Report(int nError);
    void AssertLines();
    // 0 once the reader runs, else the errno value of what it lacked.
    [[nodiscard]] int StartReader();
    void StopReader();
    void ReaderThreadProc();
    [[nodiscard]] bool WatchPort();
    [[nodiscard]] bool Notify();
    void NotifyClosed();
    [[nodiscard]] short WaitForPort();
    void Wake() const;
    [[nodiscard]] bool IsUsable() const { return m_port.IsOpen() && !m_bStopped.load(); }

    CLineControl m_lineControl;
    CSerialPort m_port;
    IWaitMonitor* m_pWaitMonitor = nullptr;
    int m_nOpenError = 0;
    int m_nSendError = 0;
    // Wakes the reader: to stop, or because the window read after an unread notification.
    int m_hWakeEvent = -1;
    std::unique_ptr<CSendGate> m_pSendGate;
    std::atomic<bool> m_bStopped{false};
    // A read found the device gone.
    std::atomic<bool> m_bReadFailed{false};
    std::atomic<int> m_nReadState{kRead};
    std::thread m_readerThread;
};
