#pragma once

#include "link/traffic.h"

#include <cstdint>
#include <string>

// The link events of a front end with their words and, for a link that is made, the link line by
// which a check reaches the same far end again (SLinkEvent). Each is timed now.

// A connect to HOST:PORT: "Connected to 127.0.0.1:7000", "tcp 127.0.0.1:7000".
[[nodiscard]] SLinkEvent ConnectedEvent(const std::string& strHost, unsigned nPort);
// A caller from ADDRESS:PORT taken by a listener on nListenPort:
// "Accepted connection from 127.0.0.1:40000", "listen 7000".
[[nodiscard]] SLinkEvent AcceptedEvent(const std::string& strAddress, unsigned nPeerPort,
                                       unsigned nListenPort);
// A serial port opened (Made) or opened again after it went away (Reopened):
// "Opened /dev/ttyS0 (4800,E,7,1)" or "Reopened /dev/ttyS0 (4800,E,7,1)",
// "serial /dev/ttyS0,4800,E,7,1".
[[nodiscard]] SLinkEvent SerialOpenedEvent(ELinkEvent kind, const std::string& strDevice,
                                           const std::string& strLineSettings);
// A UDP socket on local port nLocalPort, sending to HOST:PORT (strRemote) or, without one, to
// whoever sent last: "UDP on local port 7001 to 127.0.0.1:7000", "udp 127.0.0.1:7000"; "UDP on
// local port 7001" and no link line.
[[nodiscard]] SLinkEvent UdpOpenedEvent(unsigned nLocalPort, const std::string& strRemote);
// A passive link that listens on nPort again, its caller having left: "Listening again on port
// 7000".
[[nodiscard]] SLinkEvent ListeningAgainEvent(unsigned nPort);
// The end of a link: ClosedByPeer "Closed by the peer", ClosedHere "Closed by the user",
// DeviceGone "Device gone".
[[nodiscard]] SLinkEvent ClosedEvent(ELinkEvent kind);
// A send that the link took only nSent of nTotal bytes of, for the reason nError (errno):
// "Sent 10 of 16 bytes. The send was cancelled.", as the window's box words it.
[[nodiscard]] SLinkEvent SendShortEvent(std::uint64_t nSent, std::uint64_t nTotal, int nError);
// A break, or an output line raised or lowered: "Break sent", "DTR raised", "RTS lowered".
[[nodiscard]] SLinkEvent BreakSentEvent();
[[nodiscard]] SLinkEvent LineToggledEvent(const char* pszLine, bool bHigh);
// The detail of a short send's box and event: "Sent 10 of 16 bytes. The send was cancelled."
[[nodiscard]] std::string SendShortText(std::uint64_t nSent, std::uint64_t nTotal, int nError);
