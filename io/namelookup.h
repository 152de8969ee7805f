#pragma once

#include <QString>

#include <netinet/in.h>

#include <functional>
#include <memory>
#include <vector>

struct SLookupJob;

// One host-name lookup, made on the process's one name-lookup worker thread so that a slow
// resolver never holds the user-interface thread. The worker takes lookups one after the other;
// its result comes back on the user-interface thread, from the event loop (never from within
// Start), as the name's IPv4 addresses in the resolver's order, none when it does not resolve.
//
// A resolver call cannot be interrupted. A lookup cancelled (or destroyed) while the worker is in
// its call therefore only drops the result: the worker finishes the call, throws the result away
// and goes on with the next lookup. When the application object goes, the worker is told to stop;
// it is joined if it is idle, and left to end on its own after the call in hand if a resolver
// still holds it, so that quitting never waits for a slow name server. Such a worker touches
// nothing but the state it shares with no one else any more.
class CNameLookup {
public:
    using Done = std::function<void(const std::vector<in_addr>& addresses)>;
    // The function the worker resolves with, called on the worker thread.
    using Resolver = std::function<std::vector<in_addr>(const QString& hostName)>;

    CNameLookup();
    ~CNameLookup();
    CNameLookup(const CNameLookup&) = delete;
    CNameLookup& operator=(const CNameLookup&) = delete;

    // Looks up hostName; fnDone runs once with the result unless Cancel, another Start or the
    // destructor comes first. Needs the application object.
    void Start(const QString& hostName, Done fnDone);
    // The result of the lookup under way is dropped; fnDone never runs.
    void Cancel();

    // Lookups started from now on resolve with resolver. Each front end installs the system's,
    // ResolveIPv4, as it starts; until one is installed a lookup finds no address. User-interface
    // thread only.
    static void SetResolver(Resolver resolver);
    // Stops the worker as the application object's destruction does: lookups under way are
    // dropped, and the call returns without waiting for a resolver. A later Start begins a new
    // worker.
    static void ShutDown();

private:
    std::shared_ptr<SLookupJob> m_pJob;
};
