#include "platform/network/dns_sd_thread.h"

#include <arpa/inet.h>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>
#include <avahi-common/timeval.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

void dnssdLogOff(const std::string& why) {
    static std::once_flag once;
    std::call_once(once, [&] { std::fprintf(stderr, "mirovo: service discovery is off: %s\n", why.c_str()); });
}

const char* dnssdDomain(const std::string& domain) {
    return domain.empty() || domain == "local." || domain == "local" ? nullptr : domain.c_str();
}

}  // namespace

struct DNSSDThread::State {
    // What a resolve's callbacks are given: the state and the resolve's number.
    struct Owner {
        State* state;
        std::uint64_t id;
    };
    struct Browse {
        std::string type;
        std::string domain;
        FoundHandler found;
        RemovedHandler removed;
        AvahiServiceBrowser* browser = nullptr;
    };
    struct Resolve {
        Owner* owner = nullptr;
        AvahiServiceResolver* resolver = nullptr;
        AvahiTimeout* timeout = nullptr;
        ResolvedHandler resolved;
        FailedHandler failed;
    };
    struct Task {
        State* state;
        std::function<void()> block;
        AvahiTimeout* timeout = nullptr;
    };

    AvahiThreadedPoll* poll = nullptr;
    AvahiClient* client = nullptr;
    pthread_t thread{};
    bool threadKnown = false;
    bool stopping = false;
    AvahiTimeout* reconnectTimeout = nullptr;
    std::uint64_t nextID = 1;
    std::map<std::uint64_t, Browse> browses;
    std::map<std::uint64_t, Resolve> resolves;
    std::vector<std::unique_ptr<Task>> tasks;

    const AvahiPoll* api() const { return avahi_threaded_poll_get(poll); }

    void startBrowser(std::uint64_t id, Browse& browse) {
        if (!client || avahi_client_get_state(client) != AVAHI_CLIENT_S_RUNNING || browse.browser) return;
        browse.browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, browse.type.c_str(),
                                                   dnssdDomain(browse.domain), AvahiLookupFlags(0), &State::browserEvent, this);
        if (browse.browser) browserIDs[browse.browser] = id;
    }
    void freeBrowser(Browse& browse) {
        if (!browse.browser) return;
        browserIDs.erase(browse.browser);
        avahi_service_browser_free(browse.browser);
        browse.browser = nullptr;
    }

    std::map<const AvahiServiceBrowser*, std::uint64_t> browserIDs;

    static void clientChanged(AvahiClient* client, AvahiClientState clientState, void* userdata) {
        auto* state = static_cast<State*>(userdata);
        if (!state->client) state->client = client;
        if (clientState == AVAHI_CLIENT_S_RUNNING) {
            for (auto& [id, browse] : state->browses) state->startBrowser(id, browse);
        } else if (clientState == AVAHI_CLIENT_FAILURE || clientState == AVAHI_CLIENT_CONNECTING) {
            for (auto& [id, browse] : state->browses) state->freeBrowser(browse);
            dnssdLogOff("avahi-daemon is not running");
            // A lost bus connection is not retried by the client itself: a new client is made later.
            if (clientState == AVAHI_CLIENT_FAILURE) state->scheduleReconnect();
        }
    }

    // Makes the client; without a bus to reach, tries again a second later.
    void connect() {
        int error = 0;
        AvahiClient* made = avahi_client_new(api(), AVAHI_CLIENT_NO_FAIL, &State::clientChanged, this, &error);
        if (made) {
            client = made;
            return;
        }
        client = nullptr;
        dnssdLogOff(avahi_strerror(error));
        scheduleReconnect();
    }
    void scheduleReconnect() {
        if (stopping || reconnectTimeout) return;
        timeval later{};
        avahi_elapse_time(&later, 1000, 0);
        reconnectTimeout = api()->timeout_new(api(), &later, &State::reconnect, this);
    }
    static void reconnect(AvahiTimeout*, void* userdata) {
        auto* state = static_cast<State*>(userdata);
        state->api()->timeout_free(state->reconnectTimeout);
        state->reconnectTimeout = nullptr;
        if (state->stopping) return;
        // Freeing the client frees its resolvers too; their time-outs still report them as failed.
        for (auto& [id, resolve] : state->resolves) resolve.resolver = nullptr;
        for (auto& [id, browse] : state->browses) state->freeBrowser(browse);
        if (state->client) avahi_client_free(state->client);
        state->client = nullptr;
        state->connect();
    }

    static void browserEvent(AvahiServiceBrowser* browser, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event,
                             const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* userdata) {
        auto* state = static_cast<State*>(userdata);
        auto owner = state->browserIDs.find(browser);
        if (owner == state->browserIDs.end()) return;
        auto found = state->browses.find(owner->second);
        if (found == state->browses.end()) return;
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) return;
        Found service{NSNetService(domain ? domain : "local.", type ? type : "", name ? name : ""), interface};
        // Copies: a handler may cancel its own browse.
        if (event == AVAHI_BROWSER_NEW) {
            auto handler = found->second.found;
            if (handler) handler(service);
        } else {
            auto handler = found->second.removed;
            if (handler) handler(service);
        }
    }

    static void resolverEvent(AvahiServiceResolver* resolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                              const char* name, const char* type, const char* domain, const char*, const AvahiAddress* address,
                              uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* userdata) {
        auto* owner = static_cast<Owner*>(userdata);
        State* state = owner->state;
        auto found = state->resolves.find(owner->id);
        if (found == state->resolves.end() || found->second.resolver != resolver) return;
        Resolve resolve = std::move(found->second);
        state->resolves.erase(found);
        if (resolve.timeout) state->api()->timeout_free(resolve.timeout);
        avahi_service_resolver_free(resolver);
        delete owner;
        if (event != AVAHI_RESOLVER_FOUND || !address || address->proto != AVAHI_PROTO_INET) {
            if (resolve.failed) resolve.failed();
            return;
        }
        NSNetService service(domain ? domain : "local.", type ? type : "", name ? name : "", port);
        sockaddr_in socket{};
        socket.sin_family = AF_INET;
        socket.sin_port = htons(port);
        socket.sin_addr.s_addr = address->data.ipv4.address;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&socket);
        service.setAddresses({NSData(bytes, bytes + sizeof socket)});
        // The TXT record in its wire form: each string after its length byte, in order.
        NSData record;
        std::vector<AvahiStringList*> items;
        for (AvahiStringList* item = txt; item; item = avahi_string_list_get_next(item)) items.push_back(item);
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            const std::size_t size = std::min<std::size_t>(avahi_string_list_get_size(*it), 255);
            record.push_back(static_cast<std::uint8_t>(size));
            const std::uint8_t* text = avahi_string_list_get_text(*it);
            record.insert(record.end(), text, text + size);
        }
        service.setTXTRecordData(std::move(record));
        if (resolve.resolved) resolve.resolved(service);
    }

    static void resolveTimedOut(AvahiTimeout*, void* userdata) {
        auto* owner = static_cast<Owner*>(userdata);
        State* state = owner->state;
        auto found = state->resolves.find(owner->id);
        if (found == state->resolves.end()) return;
        Resolve resolve = std::move(found->second);
        state->resolves.erase(found);
        if (resolve.timeout) state->api()->timeout_free(resolve.timeout);
        if (resolve.resolver) avahi_service_resolver_free(resolve.resolver);
        delete owner;
        if (resolve.failed) resolve.failed();
    }

    static void runTask(AvahiTimeout*, void* userdata) {
        auto* task = static_cast<Task*>(userdata);
        State* state = task->state;
        if (!state->threadKnown) {
            state->thread = pthread_self();
            state->threadKnown = true;
        }
        if (state->stopping) return;
        std::function<void()> block = std::move(task->block);
        state->api()->timeout_free(task->timeout);
        state->tasks.erase(std::remove_if(state->tasks.begin(), state->tasks.end(),
                                          [task](const std::unique_ptr<Task>& kept) { return kept.get() == task; }),
                           state->tasks.end());
        if (block) block();
    }
};

DNSSDThread::DNSSDThread(std::string) : state_(std::make_shared<State>()) {
    state_->poll = avahi_threaded_poll_new();
    if (!state_->poll) {
        dnssdLogOff("no event loop for avahi");
        return;
    }
    state_->connect();
    avahi_threaded_poll_start(state_->poll);
    perform([] {});
}

DNSSDThread::~DNSSDThread() {
    if (!state_->poll) return;
    const bool onThread = isCurrent();
    // Avahi's loop cannot be stopped from its own thread: when the last owner lets go inside one of
    // its callbacks, everything but the loop goes now, and a short-lived thread stops and frees the
    // loop once the callback has returned.
    if (!onThread) avahi_threaded_poll_stop(state_->poll);
    state_->stopping = true;
    if (state_->reconnectTimeout && onThread) state_->api()->timeout_free(state_->reconnectTimeout);
    state_->reconnectTimeout = nullptr;
    for (auto& [id, resolve] : state_->resolves) {
        if (resolve.resolver) avahi_service_resolver_free(resolve.resolver);
        if (resolve.timeout && onThread) state_->api()->timeout_free(resolve.timeout);
        delete resolve.owner;
    }
    state_->resolves.clear();
    for (auto& [id, browse] : state_->browses) state_->freeBrowser(browse);
    state_->browses.clear();
    if (state_->client) avahi_client_free(state_->client);
    state_->client = nullptr;
    if (!onThread) {
        avahi_threaded_poll_free(state_->poll);
        return;
    }
    std::thread([state = state_] {
        avahi_threaded_poll_stop(state->poll);
        avahi_threaded_poll_free(state->poll);
    }).detach();
}

bool DNSSDThread::isCurrent() const {
    return state_->threadKnown && pthread_equal(state_->thread, pthread_self());
}

void DNSSDThread::perform(std::function<void()> block) {
    if (!state_->poll) return;
    const bool onThread = isCurrent();
    if (!onThread) avahi_threaded_poll_lock(state_->poll);
    auto task = std::make_unique<State::Task>();
    task->state = state_.get();
    task->block = std::move(block);
    timeval now{};
    avahi_elapse_time(&now, 0, 0);
    task->timeout = state_->api()->timeout_new(state_->api(), &now, &State::runTask, task.get());
    state_->tasks.push_back(std::move(task));
    if (!onThread) avahi_threaded_poll_unlock(state_->poll);
}

std::uint64_t DNSSDThread::browse(const std::string& type, const std::string& domain, FoundHandler found,
                                  RemovedHandler removed) {
    const std::uint64_t id = state_->nextID++;
    auto& entry = state_->browses[id];
    entry.type = type;
    entry.domain = domain;
    entry.found = std::move(found);
    entry.removed = std::move(removed);
    state_->startBrowser(id, entry);
    return id;
}

void DNSSDThread::cancelBrowse(std::uint64_t browse) {
    auto found = state_->browses.find(browse);
    if (found == state_->browses.end()) return;
    state_->freeBrowser(found->second);
    state_->browses.erase(found);
}

std::uint64_t DNSSDThread::resolve(const Found& found, double timeoutSeconds, ResolvedHandler resolved, FailedHandler failed) {
    const std::uint64_t id = state_->nextID++;
    auto* owner = new State::Owner{state_.get(), id};
    auto& entry = state_->resolves[id];
    entry.owner = owner;
    entry.resolved = std::move(resolved);
    entry.failed = std::move(failed);
    if (state_->client && avahi_client_get_state(state_->client) == AVAHI_CLIENT_S_RUNNING) {
        const NSNetService& service = found.service;
        entry.resolver = avahi_service_resolver_new(
            state_->client, found.interfaceIndex < 0 ? AVAHI_IF_UNSPEC : found.interfaceIndex, AVAHI_PROTO_INET,
            service.name().c_str(), service.type().c_str(), dnssdDomain(service.domain()), AVAHI_PROTO_INET,
            AvahiLookupFlags(0), &State::resolverEvent, owner);
    }
    timeval deadline{};
    avahi_elapse_time(&deadline, static_cast<unsigned>(timeoutSeconds * 1000), 0);
    entry.timeout = state_->api()->timeout_new(state_->api(), &deadline, &State::resolveTimedOut, owner);
    return id;
}

void DNSSDThread::cancelResolve(std::uint64_t resolve) {
    auto found = state_->resolves.find(resolve);
    if (found == state_->resolves.end()) return;
    if (found->second.resolver) avahi_service_resolver_free(found->second.resolver);
    if (found->second.timeout) state_->api()->timeout_free(found->second.timeout);
    delete found->second.owner;
    state_->resolves.erase(found);
}
