#pragma once

#include "platform/asyncsocket.h"
#include "platform/linesettings.h"
#include "platform/serialtermios.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/types.h>

// The device a port name stands for: "COMn" (n from 1, "com" in any case) is /dev/ttyS(n-1);
// every other name is a path, taken as it is.
[[nodiscard]] std::string SerialDevicePath(const std::string& strName);

// One serial port on a non-blocking descriptor, held by this program alone while open. Every
// operation that fails leaves errno saying why.
class CSerialPort {
public:
    CSerialPort() = default;
    ~CSerialPort();
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;

    // Opens the terminal device at strPath and takes it for this program alone, remembering its
    // line settings for Close. Refused, holding nothing: a missing or absent device (ENOENT, or
    // ENODEV for a device that is there but cannot be opened), anything that is not a terminal
    // (a directory, a regular file, a pipe), a port held by another descriptor (EBUSY, also for
    // root), a port already open here (EBUSY).
    [[nodiscard]] bool Open(const std::string& strPath);
    // A raw line with the framing of settings. False when the line cannot run it.
    [[nodiscard]] bool Configure(const CLineSettings& settings) const;
    // What has arrived, at most nMax bytes, without waiting. 0 (or -1 with EAGAIN) when nothing
    // has, and also once the device hung up (or -1 with EIO): only a wait on the descriptor
    // tells the two apart.
    [[nodiscard]] ssize_t Read(void* pBuffer, std::size_t nMax) const;
    // How many bytes have arrived and wait to be read; 0 also when that cannot be told (a port
    // that hung up).
    [[nodiscard]] int Pending() const;
    // Writes all nLength bytes. While the line takes no more it waits with a CWriteWait, so that
    // the thread's other events (posted messages among them) are handled meanwhile, but no user
    // input. It gives up when the line took nothing for nTimeoutMs plus nPerByteMs for each byte
    // still to go. False with ETIMEDOUT when the time ran out, ECANCELED when the wait was ended
    // from outside, EBADF when a handler that ran meanwhile closed the port (or deleted it: then
    // nothing of it is touched any more), EALREADY for a Write made while another one waits, or
    // with the error of the failed write.
    [[nodiscard]] bool Write(const void* pBytes, std::size_t nLength, std::int64_t nTimeoutMs,
                             std::int64_t nPerByteMs = 0);
    // Ends a Write's wait that is under way, puts the saved line settings back, releases the port
    // and closes the descriptor; nothing when not open. False when closing the descriptor failed;
    // the port is released all the same.
    bool Close();

    [[nodiscard]] bool IsOpen() const { return m_hPort >= 0; }
    // The descriptor for waiting on input; -1 when not open.
    [[nodiscard]] int Handle() const { return m_hPort; }

private:
    [[nodiscard]] bool TakeExclusively() const;

    int m_hPort = -1;
    CSavedLine m_savedLine;
    // The wait of the Write under way, for Close to abandon.
    CWriteWait* m_pWait = nullptr;
};
