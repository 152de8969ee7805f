#pragma once

#include "io/linesettings.h"
#include "io/modemlines.h"
#include "io/serialtermios.h"
#include "io/writewait.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

// The device a port name stands for: "COMn" (n from 1, "com" in any case) is /dev/ttyS(n-1);
// every other name is a path, taken as it is.
[[nodiscard]] std::string SerialDevicePath(const std::string& strName);

// One serial port on a non-blocking descriptor, held by this program alone while open. Every
// operation that fails leaves errno saying why.
class IWaitMonitor;

class CSerialPort : public IModemLines {
public:
    CSerialPort() = default;
    ~CSerialPort() override;
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens the terminal device at strPath and takes it for this program alone, remembering its
    // line settings for Close. Refused, holding nothing: a missing or absent device (ENOENT, or
    // ENODEV for a device that is there but cannot be opened), anything that is not a terminal
    // (a directory, a regular file, a pipe), a port held by another descriptor (EBUSY, also for
    // root), a port already open here (EBUSY).
    [[nodiscard]] bool Open(const std::string& strPath);
    // A raw line with the framing of settings and the flow control flow. False when the line
    // cannot run it.
    [[nodiscard]] bool Configure(const CLineSettings& settings,
                                 EFlowControl flow = EFlowControl::None);
    // What has arrived, at most nMax bytes, without waiting. 0 (or -1 with EAGAIN) when nothing
    // has, and also once the device hung up (or -1 with EIO): only a wait on the descriptor
    // tells the two apart.
    [[nodiscard]] ssize_t Read(void* pBuffer, std::size_t nMax) const;
    // How many bytes have arrived and wait to be read; 0 also when that cannot be told (a port
    // that hung up).
    [[nodiscard]] int Pending() const;
    // Writes all nLength bytes and returns how many the line took, nLength after a full write.
    // While the line takes no more it waits with its CWriteWait, so that the thread's other
    // events (posted messages among them) are handled meanwhile, but no user input (unless the
    // monitor's window shows). It never gives up on its own: a line that takes nothing keeps it
    // waiting until the monitor's user cancels. When fewer went, errno says why: ECANCELED for a
    // cancel (or a wait ended from outside), EBADF when a handler that ran meanwhile closed the
    // port (or deleted it: then nothing of it is touched any more), EALREADY for a Write made
    // while another one waits, or the error of the failed write.
    [[nodiscard]] std::size_t Write(const void* pBytes, std::size_t nLength,
                                    IWaitMonitor* pMonitor = nullptr);
    // Ends a Write's wait that is under way and a break, puts the saved line settings back,
    // releases the port and closes the descriptor; nothing when not open. False when closing the
    // descriptor failed; the port is released all the same.
    bool Close();

    [[nodiscard]] bool IsOpen() const { return m_hPort >= 0; }
    // Whether a Write waits for the line (this is inside its wait).
    [[nodiscard]] bool IsWriting() const { return m_wait.IsWaiting(); }
    // The descriptor for waiting on input; -1 when not open.
    [[nodiscard]] int Handle() const { return m_hPort; }

    // The modem lines (IModemLines); a port that is not open has none.
    [[nodiscard]] std::optional<SModemLines> ReadLines() const override;
    [[nodiscard]] bool SetOutput(EModemOutput line, bool bHigh) override;
    [[nodiscard]] bool SetBreak(bool bOn) override;
    [[nodiscard]] bool DriverOwnsRts() const override { return m_bRtsFlow; }

private:
    [[nodiscard]] bool TakeExclusively() const;

    int m_hPort = -1;
    bool m_bRtsFlow = false;
    bool m_bBreakOn = false;
    CSavedLine m_savedLine;
    // The wait of the Write under way, for Close to abandon.
    CWriteWait m_wait;
};
