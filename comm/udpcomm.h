#pragma once

#include "comm/commobject.h"
#include "io/datagramsocket.h"

#include <optional>

// Why a send on a UDP link without a remote stopped before any datagram had come, so that nobody
// was there to answer; beyond errno's range (11002 is the serial port's kUnsupportedStopBits, and
// the values around 11001 are the socket layer's).
inline constexpr int kNoDatagramYet = 11020;

// The UDP channel: a socket bound to a local port and, when given one, connected to a remote. A
// channel with a remote sends there and hears only from there; one without answers whoever sent
// the last datagram.
//
// Each Send is one datagram. Each WM_COMM_RECEIVE (sent only while m_bConnected is set) brings
// one datagram: within it Receive returns that datagram whole, when nMax holds it, and then 0, so
// a receive pump that reads until a short or empty read hands on exactly one datagram, an empty
// one too. An error that the system reports for the remote (the ICMP "port unreachable" of a
// closed port, ECONNREFUSED) is kept and becomes the reason of the next Send, which sends nothing;
// the link stays open.
class CUdpComm : public CCommObject, public CDatagramSocket {
public:
    // The most bytes a datagram holds over IPv4.
    static constexpr int kMaxDatagram = 65507;

    // Binds every local address on nPort (0: the system chooses); 0 when the port is outside
    // 0..65535 or cannot be had.
    int Open(int nPort) override;
    [[nodiscard]] int OpenError() const override { return m_nOpenError; }
    // The remote is made with CDatagramSocket::Connect.
    void Close() override;
    // Sends the bytes as one datagram to the remote, or without one to the sender of the last
    // datagram; nLength when it went, else 0 with the reason in SendError: EMSGSIZE above
    // kMaxDatagram bytes, kNoDatagramYet without anyone to answer, the error the system reported
    // for the remote, or the socket's (see CDatagramSocket::SendTo).
    int Send(const void* pBytes, int nLength) override;
    [[nodiscard]] int SendError() const override { return m_nSendError; }
    void SetWaitMonitor(IWaitMonitor* pMonitor) override {
        CDatagramSocket::SetWaitMonitor(pMonitor);
    }
    int Receive(void* pBuffer, int nMax) override;
    // UDP failures show only in the results.
    void ReportError() override {}

    // Who sent the datagram that the current WM_COMM_RECEIVE took; nothing while it took none.
    [[nodiscard]] const std::optional<sockaddr_in>& DeliveredFrom() const {
        return m_deliveredFrom;
    }
    // Where a datagram sent now goes: the remote, else whoever sent the last datagram; nothing
    // before one came.
    [[nodiscard]] std::optional<sockaddr_in> Destination() const;

protected:
    void OnReceive() override;
    void OnError(int nError) override;

private:
    // Where the current WM_COMM_RECEIVE is: its datagram not yet read, or read (the next Receive
    // returns 0 and ends it); None outside one, where each Receive reads one datagram.
    enum class EDelivery { None, Pending, Taken };

    EDelivery m_delivery = EDelivery::None;
    std::optional<sockaddr_in> m_deliveredFrom;
    std::optional<sockaddr_in> m_lastSender;
    // The error the system reported for the remote, until a Send gives it as its reason.
    int m_nReportedError = 0;
    int m_nOpenError = 0;
    int m_nSendError = 0;
};
