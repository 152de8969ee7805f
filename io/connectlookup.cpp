/*
 * Turns a host into IPv4 addresses, settling literal addresses on the spot and waiting only for
 * names.
 */
#include "io/connectlookup.h"

#include "io/asyncsocket.h"
#include "io/hostinfo.h"
#include "io/namelookup.h"
#include "io/writewait.h"

#include <cerrno>
#include <optional>

SConnectAddresses LookUpForConnect(const QString& host, CNameLookup& rLookup, CWriteWait& rWait,
                                   IWaitMonitor* pMonitor) {
    using EEnd = SConnectAddresses::EEnd;
    if (const std::optional<in_addr> address = ParseDottedIPv4(host)) {
        return {EEnd::Found, {*address}, 0};
    }
    if (IsIPv6Address(host)) {
        return {EEnd::Failed, {}, kIPv6NotSupported};
    }
    std::optional<std::vector<in_addr>> found;
    // The callback writes to the local variable found, so no look-up may still be pending when
    // this function returns.
    rLookup.Start(host, [&rWait, &found](const std::vector<in_addr>& addresses) {
        found = addresses;
        rWait.Finish();
    });
    if (rWait.Wait(-1, pMonitor) == EWriteWait::Abandoned) {
        // The owner's Close dropped the lookup too.
        return {EEnd::Abandoned, {}, 0};
    }
    // The wait ended without an answer, so the look-up is still pending and must be dropped. An
    // empty list is different: the look-up did answer.
    if (!found) {
        rLookup.Cancel();
        return {EEnd::Failed, {}, ECANCELED};
    }
    if (found->empty()) {
        return {EEnd::Failed, {}, kHostNotFound};
    }
    return {EEnd::Found, std::move(*found), 0};
}
