/*
 * Gives each browser its own Avahi client and event thread, and turns raw browse events into one
 * report per service name. Once the client reaches the running state it creates the service
 * browser, whose new-service events each start a resolver. The first successful resolver marks the
 * name as reported and queues the found callback; the last removal queues the removed one. The
 * counts and marks in Entry belong to the event thread, while both callbacks run on the main
 * queue.
 */
#include "platform/network/net_service_browser.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>

#include "platform/dispatch/queue.h"

// Avahi's objects live on the browser's own event thread; the entry is what the callbacks see.
struct NetServiceBrowser::Entry {
    std::string domain;
    std::string type;
    Found found;
    Removed removed;
    // Cleared by the destructor, so that blocks still waiting on the main queue call nothing.
    std::atomic<bool> alive{true};
    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    AvahiServiceBrowser* browser = nullptr;
    std::weak_ptr<Entry> self;
    // A service is seen once per interface and protocol; it is reported found once, when its first
    // instance resolves, and removed when its last instance goes. Event thread only.
    std::map<std::string, int> instances;
    std::set<std::string> reported;
};

namespace {

void netBrowserLogOff(const std::string& why) {
    static std::once_flag once;
    std::call_once(once, [&] { std::fprintf(stderr, "mirovo: service discovery is off: %s\n", why.c_str()); });
}

// Null asks avahi for its default domain, so "local." gives null and "example.org" passes
// unchanged. The pointer is into `domain` and lives no longer than that string.
const char* netBrowserDomain(const std::string& domain) {
    return domain.empty() || domain == "local." || domain == "local" ? nullptr : domain.c_str();
}

void netBrowserResolved(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                        const char* name, const char* type, const char* domain, const char*,
                        const AvahiAddress* address, uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags,
                        void* userdata) {
    auto* entry = static_cast<NetServiceBrowser::Entry*>(userdata);
    // A resolver can answer after its service has gone or after another instance was reported;
    // both answers are dropped here.
    if (event == AVAHI_RESOLVER_FOUND && address && entry->instances.count(name) && !entry->reported.count(name)) {
        entry->reported.insert(name);
        NetServiceBrowser::Service service;
        service.name = name;
        service.type = type;
        service.domain = domain;
        char text[AVAHI_ADDRESS_STR_MAX] = {0};
        avahi_address_snprint(text, sizeof text, address);
        service.address = text;
        service.port = port;
        for (AvahiStringList* item = txt; item; item = avahi_string_list_get_next(item)) {
            char* key = nullptr;
            char* value = nullptr;
            if (avahi_string_list_get_pair(item, &key, &value, nullptr) == 0) {
                service.txt[key] = value ? value : "";
                avahi_free(key);
                avahi_free(value);
            }
        }
        DispatchQueue::main()->async([weak = entry->self, service = std::move(service)] {
            // The locked pointer keeps the entry and its callback in being while the callback
            // runs, even if that callback destroys the browser.
            auto alive = weak.lock();
            if (alive && alive->alive.load() && alive->found) alive->found(service);
        });
    }
    // A resolver serves for one answer, found or failed, and is freed here on either path.
    avahi_service_resolver_free(resolver);
}

void netBrowserEvent(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                     const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* userdata) {
    auto* entry = static_cast<NetServiceBrowser::Entry*>(userdata);
    if (event == AVAHI_BROWSER_NEW) {
        ++entry->instances[name];
        // IPv4 addresses only: receivers are reached by their numeric IPv4 address.
        avahi_service_resolver_new(entry->client, interface, protocol, name, type, domain, AVAHI_PROTO_INET,
                                   AvahiLookupFlags(0), &netBrowserResolved, entry);
    } else if (event == AVAHI_BROWSER_REMOVE) {
        auto at = entry->instances.find(name);
        // Seen over IPv4 and IPv6 on one interface, a name counts 2: the first removal leaves 1
        // and returns, the second reaches 0 and goes on.
        if (at == entry->instances.end() || --at->second > 0) return;
        entry->instances.erase(at);
        // A service that never resolved was never reported found, so its going is not reported
        // either.
        if (!entry->reported.erase(name)) return;
        DispatchQueue::main()->async([weak = entry->self, name = std::string(name)] {
            auto alive = weak.lock();
            if (alive && alive->alive.load() && alive->removed) alive->removed(name);
        });
    }
}

void netBrowserClientChanged(AvahiClient* client, AvahiClientState state, void* userdata) {
    auto* entry = static_cast<NetServiceBrowser::Entry*>(userdata);
    // The running state can be entered more than once, and the null check keeps that from making a
    // second browser. `client` is the parameter because this may run inside avahi_client_new,
    // before entry->client is set.
    if (state == AVAHI_CLIENT_S_RUNNING && !entry->browser) {
        entry->browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, entry->type.c_str(),
                                                   netBrowserDomain(entry->domain), AvahiLookupFlags(0),
                                                   &netBrowserEvent, entry);
    } else if (state == AVAHI_CLIENT_FAILURE || state == AVAHI_CLIENT_CONNECTING) {
        if (entry->browser) avahi_service_browser_free(entry->browser);
        entry->browser = nullptr;
        netBrowserLogOff("avahi-daemon is not running");
    }
}

}  // namespace

NetServiceBrowser::NetServiceBrowser(std::string domain, std::string type, Found found, Removed removed)
    : entry_(std::make_shared<Entry>()) {
    entry_->domain = std::move(domain);
    entry_->type = std::move(type);
    entry_->found = std::move(found);
    entry_->removed = std::move(removed);
    entry_->self = entry_;
    entry_->poll = avahi_threaded_poll_new();
    if (!entry_->poll) {
        netBrowserLogOff("no event loop for avahi");
        return;
    }
    int error = 0;
    // With AVAHI_CLIENT_NO_FAIL a missing daemon is no error: the client waits in the connecting
    // state and carries on when the daemon appears.
    entry_->client = avahi_client_new(avahi_threaded_poll_get(entry_->poll), AVAHI_CLIENT_NO_FAIL,
                                      &netBrowserClientChanged, entry_.get(), &error);
    if (!entry_->client) {
        netBrowserLogOff(avahi_strerror(error));
        avahi_threaded_poll_free(entry_->poll);
        // A null poll tells the destructor that there is nothing to release.
        entry_->poll = nullptr;
        return;
    }
    avahi_threaded_poll_start(entry_->poll);
}

// The order matters: once the thread has stopped no callback can touch the entry, so the rest is
// freed without a lock. The browser belongs to the client and the client uses the poll, hence
// browser, client, poll.
NetServiceBrowser::~NetServiceBrowser() {
    entry_->alive = false;
    if (!entry_->poll) return;
    avahi_threaded_poll_stop(entry_->poll);
    if (entry_->browser) avahi_service_browser_free(entry_->browser);
    avahi_client_free(entry_->client);
    avahi_threaded_poll_free(entry_->poll);
}
