#pragma once

// A communication channel: one open link of the program. It never reads on its own initiative and
// never touches the user interface; it tells the application's main window about its link with
// WM_COMM_RECEIVE (data pending), WM_COMM_CLOSE (peer closed) and WM_COMM_ACCEPT (a caller waits
// on a listener), each sent with wParam and lParam 0. The handlers of WM_COMM_CLOSE and
// WM_COMM_ACCEPT may delete the notifying channel, so a channel uses nothing of itself after such
// a send returns.
class CCommObject {
public:
    CCommObject() = default;
    virtual ~CCommObject() = default;
    CCommObject(const CCommObject&) = delete;
    CCommObject& operator=(const CCommObject&) = delete;

    // Prepares the link; nPort is the implementation's (TCP: local port to bind, serial: ignored).
    // Nonzero on success.
    virtual int Open(int nPort) = 0;
    virtual void Close() = 0;
    // Writes nLength bytes; the count each implementation states, 0 when nothing could be sent.
    virtual int Send(const void* pBytes, int nLength) = 0;
    // Reads up to nMax pending bytes without waiting; how many, 0 for none.
    virtual int Receive(void* pBuffer, int nMax) = 0;
    // Reports the last platform error to the diagnostic output; never to the user.
    virtual void ReportError() = 0;

    // 1 while the channel counts as a connected link.
    int m_bConnected = 0;
};
