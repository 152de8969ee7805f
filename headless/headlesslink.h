#pragma once

#include "comm/socketcomm.h"
#include "comm/tlscomm.h"
#include "headless/linkoptions.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>

class CLinkError;
class CStallMonitor;
class CUdpComm;

// The links of a command without a window, made with link/linkopener.h, each with the words of
// the line that tells why it could not be made ("cannot connect to HOST:PORT: Connection
// refused"). A link that is made is the caller's, and hands its waits to the monitor.

// The window's sentence for a failed link, as the end of one line: without its full stop, and
// "failed" where it knows no reason.
[[nodiscard]] QString LinkReason(const CLinkError& error);

// Connects to the link's HOST:PORT; strGivenUp is the reason when the monitor gave up the wait.
[[nodiscard]] std::variant<std::unique_ptr<CSocketComm>, QString>
ConnectTo(const SLinkTarget& link, CStallMonitor& monitor, const QString& strGivenUp);
// The same over TLS, checked as options say: a certificate that does not verify is a reason that
// gives the problem and the certificate's SHA-256 fingerprint.
[[nodiscard]] std::variant<std::unique_ptr<CTlsComm>, QString>
ConnectTlsTo(const SLinkTarget& link, const STlsOptions& options, CStallMonitor& monitor,
             const QString& strGivenUp);
// A UDP socket bound to the option's --bind port (any without one), whose remote is the option's
// HOST:PORT once its name was looked up ("cannot connect to HOST:PORT: why"; strGivenUp as for
// ConnectTo), or without a remote for "--udp any" ("cannot bind port 5020: why").
[[nodiscard]] std::variant<std::unique_ptr<CUdpComm>, QString>
OpenUdpSocket(const SLinkOption& option, CStallMonitor& monitor, const QString& strGivenUp);
// A listener on the link's port, on every local address.
[[nodiscard]] std::variant<std::unique_ptr<CSocketComm>, QString> ListenOn(const SLinkTarget& link);
// The caller that waits on rListener.
[[nodiscard]] std::variant<std::unique_ptr<CSocketComm>, QString>
TakeCaller(CSocketComm& rListener, CStallMonitor& monitor);
// The link's serial port, open with its line settings and counted as connected.
[[nodiscard]] std::variant<std::unique_ptr<CCommObject>, QString>
OpenSerialPort(const SLinkTarget& link, CStallMonitor& monitor);

// Makes the link that was made rpChannel (which lets go of the one it had); the reason when none
// was made, leaving rpChannel as it was.
template <class Channel>
[[nodiscard]] std::optional<QString> KeepLink(std::variant<std::unique_ptr<Channel>, QString> made,
                                              std::unique_ptr<CCommObject>& rpChannel) {
    if (const auto* pReason = std::get_if<QString>(&made)) {
        return *pReason;
    }
    rpChannel = std::get<std::unique_ptr<Channel>>(std::move(made));
    return std::nullopt;
}
