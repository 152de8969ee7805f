#pragma once

#include "mainwnd/loopback.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>

struct ssl_st;
struct ssl_ctx_st;
struct bio_st;

// The far end of a TLS channel in tests: a TLS server on 127.0.0.1 and a port the system chooses,
// presenting the certificate and key given to its one caller. It runs on the test's own thread
// from socket notifications, so that it answers while the channel under test waits in a nested
// event loop. It speaks OpenSSL through memory buffers and plain socket calls of its own, sharing
// nothing with the channel. Write hands bytes to the link and returns at once; Read waits (running
// the event loop) until so many bytes came or a generous time passed, and returns what came.
class CTlsPeer {
public:
    CTlsPeer(const QString& certFile, const QString& keyFile);
    ~CTlsPeer();
    CTlsPeer(const CTlsPeer&) = delete;
    CTlsPeer& operator=(const CTlsPeer&) = delete;

    [[nodiscard]] int Port() const { return m_nPort; }
    // Writes back everything it takes, as an echo server does: while much of its answer waits
    // for the channel to take it, it takes no more.
    void SetEcho(bool bEcho) { m_bEcho = bEcho; }
    void Write(const QByteArray& bytes);
    // Writes bytes straight to the socket, beside the session (a record that does not decrypt).
    void WriteRaw(const QByteArray& bytes);
    [[nodiscard]] QByteArray Read(int nBytes);
    // While paused the peer takes nothing from the link; what it holds back comes afterwards.
    void Pause(bool bPaused);
    // Ends the session (close_notify) and the connection; bReset: resets the connection instead.
    void Close(bool bReset = false);
    // Closes as Close does once it has taken nBytes.
    void CloseAfter(qsizetype nBytes, bool bReset);
    // Whether the handshake with the caller is done.
    [[nodiscard]] bool HandshakeDone() const;

private:
    void OnCaller();
    // Moves what can be moved: the socket's bytes into the session, the session's bytes to the
    // received ones (or back, for an echo), the bytes to write into the session, and the
    // session's output to the socket.
    void Turn();
    void TakeFromSocket();
    void PutToSocket();
    [[nodiscard]] bool HoldsBack() const;

    CFd m_listener;
    int m_nPort = 0;
    std::unique_ptr<QSocketNotifier> m_pAcceptNotifier;
    CFd m_caller;
    std::unique_ptr<QSocketNotifier> m_pReadNotifier;
    std::unique_ptr<QSocketNotifier> m_pWriteNotifier;
    ssl_ctx_st* m_pContext = nullptr;
    ssl_st* m_pSsl = nullptr;
    bio_st* m_pFromSocket = nullptr; // owned by the session
    bio_st* m_pToSocket = nullptr;   // owned by the session
    QByteArray m_received;
    QByteArray m_outbox;
    // Encrypted bytes that the socket did not take yet.
    QByteArray m_wire;
    bool m_bEcho = false;
    bool m_bPaused = false;
    bool m_bCallerGone = false;
    qsizetype m_nCloseAfter = -1;
    bool m_bResetAtClose = false;
    // The close after so many bytes runs from here, outside the notification that saw them.
    QObject m_later;
};
