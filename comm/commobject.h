#pragma once

class IModemLines;
class IWaitMonitor;

// A communication channel: one open link of the program. It never reads on its own initiative and
// never touches the user interface; it tells the message target (AfxGetMsgTarget: the main
// window, or the check runner where there is no window) about its link with
// WM_COMM_RECEIVE (data pending), WM_COMM_CLOSE (peer closed) and WM_COMM_ACCEPT (a caller waits
// on a listener), each sent with wParam and lParam 0. Their handlers may delete the notifying
// channel (nested loops, see docs/ARCHITECTURE.md), so a channel uses nothing of itself after such
// a send returns.
class CCommObject {
public:
    CCommObject() = default;
    virtual ~CCommObject() = default;
    CCommObject(const CCommObject&) = delete;
    CCommObject& operator=(const CCommObject&) = delete;

    // Prepares the link; nPort is the implementation's (TCP: local port to bind, serial: ignored).
    // Nonzero on success; OpenError says why it failed.
    virtual int Open(int nPort) = 0;
    // Why the last Open failed: an errno value, or a value of the channel's own beyond errno's
    // range; 0 after an Open that succeeded.
    [[nodiscard]] virtual int OpenError() const = 0;
    virtual void Close() = 0;
    // Writes nLength bytes and returns how many the link accepted (0..nLength). It never gives
    // up on its own: while the link takes no more it waits, telling the wait monitor, until the
    // link takes more, fails, or the monitor's user cancels. SendError says why it stopped short.
    virtual int Send(const void* pBytes, int nLength) = 0;
    // Why the last Send stopped short: an errno value (ECANCELED for a cancel, ENOTCONN when
    // there is no link to send on); 0 after a full send.
    [[nodiscard]] virtual int SendError() const = 0;
    // Who hears of the waits of Send and may cancel them; nullptr (the default): nobody. The
    // monitor must outlive the calls made while it is set.
    virtual void SetWaitMonitor(IWaitMonitor* pMonitor) = 0;
    // Reads up to nMax pending bytes without waiting; how many, 0 for none.
    virtual int Receive(void* pBuffer, int nMax) = 0;
    // Reports the last platform error to the diagnostic output; never to the user.
    virtual void ReportError() = 0;
    // The link's modem lines and break while it can be worked; nullptr for a link that has none
    // (TCP) and for one that is not open.
    [[nodiscard]] virtual IModemLines* ModemLines() { return nullptr; }

    // 1 while the channel counts as a connected link.
    int m_bConnected = 0;
};
