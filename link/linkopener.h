#pragma once

#include "io/wintypes.h"
#include "link/linkerror.h"

#include <QString>

#include <optional>

class CCommObject;
class CSocketComm;
class CTlsComm;
class CUdpComm;
class IWaitMonitor;

// Opening a link of each kind, for every front end: each gives no error when the link is made,
// and the failure with its reason when it is not. The caller makes the channel and owns it
// throughout, so that it may hold it as its current one while the link is made.

// Connects rChannel to strHost:nPort (a host name or dotted IPv4 address). pMonitor hears of the
// waits of the name lookup and the connect, and may cancel them (nullptr: nobody); the channel
// is told of it only for the time of the connect. A channel that connected counts as connected.
[[nodiscard]] std::optional<CLinkError> ConnectLink(CSocketComm& rChannel, const QString& strHost,
                                                    UINT nPort, IWaitMonitor* pMonitor);
// Makes rListener listen on every local address on nPort for callers.
[[nodiscard]] std::optional<CLinkError> ListenLink(CSocketComm& rListener, int nPort);
// Takes the caller that waits on rListener into rCaller, a fresh channel, which then counts as
// connected.
[[nodiscard]] std::optional<CLinkError> AcceptLink(CSocketComm& rListener, CSocketComm& rCaller);
// Binds rChannel to nLocalPort (0: any) and, when strHost is not empty, makes strHost:nPort its
// remote, looking the name up while pMonitor hears of the wait (as ConnectLink does). A link that
// was made counts as connected.
[[nodiscard]] std::optional<CLinkError> OpenUdpLink(CUdpComm& rChannel, int nLocalPort,
                                                    const QString& strHost, UINT nPort,
                                                    IWaitMonitor* pMonitor);
// Opens the serial port that rChannel was made for, with its line settings. Whether it counts as
// connected is left to the caller.
[[nodiscard]] std::optional<CLinkError> OpenSerialLink(CCommObject& rChannel);
// Connects rChannel to strHost:nPort and runs its TLS handshake, in the same waits as ConnectLink.
// No error when the handshake was done: the link is made when the peer's certificate was
// verified or is the accepted one (the channel counts as connected), and otherwise waits for the
// caller, who reads the channel's Peer and either accepts the certificate (CTlsComm::AcceptPeer)
// or deletes the channel.
[[nodiscard]] std::optional<CLinkError> ConnectTlsLink(CTlsComm& rChannel, const QString& strHost,
                                                       UINT nPort, IWaitMonitor* pMonitor);
