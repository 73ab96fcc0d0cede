#pragma once

// One thread that browses and resolves DNS-SD services through avahi-daemon (Avahi's threaded event
// loop): work handed to perform() runs there, and so do every browse and resolve callback. Browses and
// resolves are made and cancelled on that thread only. Without a running avahi-daemon nothing is found,
// and the log says once that discovery is off.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/network/ns_net_service.h"

class DNSSDThread {
public:
    // A service as browsing sees it: its name, type and domain, and where it was seen.
    struct Found {
        NSNetService service;
        int interfaceIndex = -1;
    };
    using FoundHandler = std::function<void(const Found&)>;
    using RemovedHandler = std::function<void(const Found&)>;
    using ResolvedHandler = std::function<void(const NSNetService&)>;
    using FailedHandler = std::function<void()>;

    // Starts the thread and connects to the daemon (again whenever it comes back).
    explicit DNSSDThread(std::string name);
    ~DNSSDThread();
    DNSSDThread(const DNSSDThread&) = delete;
    DNSSDThread& operator=(const DNSSDThread&) = delete;

    // Runs the block on the thread, soon; not waited for.
    void perform(std::function<void()> block);
    bool isCurrent() const;

    // On the thread: browses the type in the domain ("local." is the link-local domain) for IPv4
    // services; a number to cancel it by.
    std::uint64_t browse(const std::string& type, const std::string& domain, FoundHandler found, RemovedHandler removed);
    void cancelBrowse(std::uint64_t browse);
    // On the thread: resolves a found service's address, port and TXT record; fails after the seconds.
    std::uint64_t resolve(const Found& found, double timeoutSeconds, ResolvedHandler resolved, FailedHandler failed);
    void cancelResolve(std::uint64_t resolve);

    struct State;

private:
    std::shared_ptr<State> state_;
};
