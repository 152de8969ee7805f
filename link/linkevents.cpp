/*
 * Builds the records of what happened to a link, each with its words and, for some links that were
 * made, the line that names them for a later check. The public functions compose the texts and
 * pass them to Event, which stamps the time. A short send takes its reason from CLinkError, so it
 * reads as that class words it.
 */
#include "link/linkevents.h"

#include "link/linkerror.h"

namespace {

SLinkEvent Event(ELinkEvent kind, std::string strWhat, std::string strLink = {}) {
    SLinkEvent event;
    event.kind = kind;
    // The time is that of this call, so an event has to be built when the thing happens, not when
    // it is shown.
    event.at = TrafficClock::now();
    event.strWhat = std::move(strWhat);
    event.strLink = std::move(strLink);
    return event;
}

} // namespace

SLinkEvent ConnectedEvent(const std::string& strHost, unsigned nPort) {
    const std::string strPeer = strHost + ":" + std::to_string(nPort);
    return Event(ELinkEvent::Made, "Connected to " + strPeer, "tcp " + strPeer);
}

// The caller's own port appears only in the words; the link line keeps the listening port, as the
// same link is made again by listening.
SLinkEvent AcceptedEvent(const std::string& strAddress, unsigned nPeerPort, unsigned nListenPort) {
    return Event(ELinkEvent::Accepted,
                 "Accepted connection from " + strAddress + ":" + std::to_string(nPeerPort),
                 "listen " + std::to_string(nListenPort));
}

SLinkEvent SerialOpenedEvent(ELinkEvent kind, const std::string& strDevice,
                             const std::string& strLineSettings) {
    // Kinds other than Reopened read "Opened", while the event keeps the kind it was given.
    const char* pszVerb = kind == ELinkEvent::Reopened ? "Reopened " : "Opened ";
    return Event(kind, pszVerb + strDevice + " (" + strLineSettings + ")",
                 "serial " + strDevice + "," + strLineSettings);
}

SLinkEvent UdpOpenedEvent(unsigned nLocalPort, const std::string& strRemote) {
    return Event(ELinkEvent::Made,
                 "UDP on local port " + std::to_string(nLocalPort) +
                     (strRemote.empty() ? std::string() : " to " + strRemote),
                 strRemote.empty() ? std::string() : "udp " + strRemote);
}

SLinkEvent ListeningAgainEvent(unsigned nPort) {
    return Event(ELinkEvent::ListeningAgain, "Listening again on port " + std::to_string(nPort));
}

SLinkEvent ClosedEvent(ELinkEvent kind) {
    switch (kind) {
    case ELinkEvent::ClosedByPeer:
        return Event(kind, "Closed by the peer");
    case ELinkEvent::DeviceGone:
        return Event(kind, "Device gone");
    default:
        return Event(kind, "Closed by the user");
    }
}

// For 3 of 8 bytes and EPIPE this gives "Sent 3 of 8 bytes. The peer closed the connection."
std::string SendShortText(std::uint64_t nSent, std::uint64_t nTotal, int nError) {
    return "Sent " + std::to_string(nSent) + " of " + std::to_string(nTotal) + " bytes. " +
           CLinkError(CLinkError::EKind::Send, nError).Sentence().toStdString();
}

SLinkEvent SendShortEvent(std::uint64_t nSent, std::uint64_t nTotal, int nError) {
    SLinkEvent event = Event(ELinkEvent::SendShort, SendShortText(nSent, nTotal, nError));
    event.nReason = nError;
    event.nCount = nSent;
    event.nTotal = nTotal;
    return event;
}

SLinkEvent BreakSentEvent() {
    return Event(ELinkEvent::BreakSent, "Break sent");
}

// pszLine must not be null, as a std::string is built from it.
SLinkEvent LineToggledEvent(const char* pszLine, bool bHigh) {
    return Event(ELinkEvent::LineToggled, std::string(pszLine) + (bHigh ? " raised" : " lowered"));
}
