#pragma once

#include <QString>

#include <netinet/in.h>

#include <vector>

class CNameLookup;
class CWriteWait;
class IWaitMonitor;

// How the look-up of a host that a socket connects to ended.
struct SConnectAddresses {
    enum class EEnd { Found, Failed, Abandoned };
    EEnd end = EEnd::Failed;
    // Found: the host's IPv4 addresses, in the resolver's order; never empty.
    std::vector<in_addr> addresses;
    // Failed: kHostNotFound, kIPv6NotSupported, or ECANCELED when the monitor's user cancelled.
    int nError = 0;
};

// The addresses a connect to host tries: a dotted IPv4 address as it is, an IPv6 address refused
// at once (the resolver would find no IPv4 address for it, and say no more than of a name it does
// not know), and a name looked up with rLookup on the name-lookup worker while rWait waits, told
// to pMonitor. Abandoned when the owner of the wait was closed meanwhile, and perhaps deleted:
// the caller then touches nothing of it.
[[nodiscard]] SConnectAddresses LookUpForConnect(const QString& host, CNameLookup& rLookup,
                                                 CWriteWait& rWait, IWaitMonitor* pMonitor);
