/*
 * Announces services through one Avahi client shared by the whole process. Each publisher
 * registers its Entry with the session; publish() stores the result callback and commits an entry
 * group, and avahi later reports on its own thread whether the group was established, collided or
 * failed. A collision picks another name and commits again, with the callback still waiting. The
 * session's lock guards what both sides touch: public methods take it themselves, while avahi's
 * callbacks already run with it held. Results leave through the main queue.
 */
#include "platform/network/net_service_publisher.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>
#include <avahi-common/thread-watch.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <utility>

#include "platform/dispatch/queue.h"

struct NetServicePublisher::Entry {
    std::string domain;
    std::string type;
    // Renamed on a collision, possibly by avahi's thread, so later readers need the lock.
    std::string name;
    int port = 0;
    TXTRecord txt;
    // The rest is read and written under the session's lock (avahi's callbacks hold it).
    AvahiEntryGroup* group = nullptr;
    // The callback of a publish() not yet answered; empty once it has been handed over or stop()
    // has run.
    Result pending;
    // Results of an earlier publication are dropped once stop() has run.
    std::atomic<unsigned> generation{0};
    std::weak_ptr<Entry> self;
};

namespace {

// One connection to avahi-daemon for the process, with its own event thread. It reconnects by itself
// when the daemon starts or restarts; the entry groups of a lost daemon are dropped.
class AvahiSession {
public:
    // Never deleted, so a publisher destroyed late in the process's exit still finds its session.
    static AvahiSession& shared() {
        static AvahiSession* session = new AvahiSession;
        return *session;
    }

    // For threads other than avahi's own, which holds this lock during callbacks. Without a poll
    // there is no event thread, and locking does nothing.
    void lock() {
        if (poll_) avahi_threaded_poll_lock(poll_);
    }
    void unlock() {
        if (poll_) avahi_threaded_poll_unlock(poll_);
    }
    // Under the lock.
    AvahiClient* runningClient() const {
        // A client exists even while the daemon is away, so its state has to be asked as well.
        return client_ && avahi_client_get_state(client_) == AVAHI_CLIENT_S_RUNNING ? client_ : nullptr;
    }
    std::string whyNotRunning() const { return why_; }
    void add(NetServicePublisher::Entry* entry) { entries_.insert(entry); }
    void remove(NetServicePublisher::Entry* entry) { entries_.erase(entry); }

private:
    AvahiSession() {
        poll_ = avahi_threaded_poll_new();
        if (!poll_) {
            why_ = "no event loop for avahi";
            return;
        }
        int error = 0;
        client_ = avahi_client_new(avahi_threaded_poll_get(poll_), AVAHI_CLIENT_NO_FAIL, &AvahiSession::clientChanged,
                                   this, &error);
        if (!client_) {
            why_ = avahi_strerror(error);
            avahi_threaded_poll_free(poll_);
            poll_ = nullptr;
            return;
        }
        // Set before the thread starts and left alone afterwards; it is read only when
        // runningClient() gives null.
        why_ = "avahi-daemon is not running";
        avahi_threaded_poll_start(poll_);
    }

    // Runs on avahi's thread, or inside avahi_client_new.
    static void clientChanged(AvahiClient*, AvahiClientState state, void* userdata) {
        auto* self = static_cast<AvahiSession*>(userdata);
        if (state == AVAHI_CLIENT_CONNECTING || state == AVAHI_CLIENT_FAILURE) {
            // These groups belong to the lost connection. With the pointer cleared, the next
            // publish() makes a new group instead of using a dead one.
            for (NetServicePublisher::Entry* entry : self->entries_) {
                if (entry->group) avahi_entry_group_free(entry->group);
                entry->group = nullptr;
            }
        }
    }

    AvahiThreadedPoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    std::string why_;
    std::set<NetServicePublisher::Entry*> entries_;
};

void netServiceLogDiscoveryOff(const std::string& why) {
    static std::once_flag once;
    std::call_once(once, [&] { std::fprintf(stderr, "mirovo: service discovery is off: %s\n", why.c_str()); });
}

// Under the session's lock: hands the pending result to the main queue, where it is dropped when the
// publisher is gone or stopped since.
void netServiceReport(NetServicePublisher::Entry* entry, bool published, std::string error) {
    // Each publish() is answered at most once: the first report empties `pending`, and a later
    // state change finds nothing to call.
    if (!entry->pending) return;
    auto result = std::move(entry->pending);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly for the
    // check above.
    entry->pending = nullptr;
    // The generation is captured now and compared on delivery: queued at 0, with stop() raising it
    // to 1 before the main queue gets there, the result is dropped.
    DispatchQueue::main()->async([result = std::move(result), published, error = std::move(error),
                                  generation = entry->generation.load(), weak = entry->self] {
        auto alive = weak.lock();
        if (alive && alive->generation.load() == generation) result(published, error);
    });
}

// An empty record gives a null list. The caller frees the list.
AvahiStringList* netServiceTXTList(const NetServicePublisher::TXTRecord& record) {
    AvahiStringList* list = nullptr;
    for (const auto& [key, value] : record) list = avahi_string_list_add_pair(list, key.c_str(), value.c_str());
    return list;
}

const char* netServiceDomain(const std::string& domain) {
    return domain.empty() || domain == "local." || domain == "local" ? nullptr : domain.c_str();
}

}  // namespace

namespace {

void netServiceGroupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata);

// Under the session's lock: "name" becomes "name #2", "name #2" becomes "name #3".
void netServiceTakeAlternativeName(NetServicePublisher::Entry* entry) {
    char* next = avahi_alternative_service_name(entry->name.c_str());
    // Avahi returns a newly allocated string; it is copied into the entry and then freed.
    entry->name = next;
    avahi_free(next);
}

// Under the session's lock: adds the service to a new or emptied group and commits it.
bool netServiceCommit(NetServicePublisher::Entry* entry, AvahiClient* client, std::string* error) {
    if (!entry->group) entry->group = avahi_entry_group_new(client, &netServiceGroupChanged, entry);
    if (!entry->group) {
        *error = avahi_strerror(avahi_client_errno(client));
        return false;
    }
    AvahiStringList* txt = netServiceTXTList(entry->txt);
    // Starting from the collision status lets the loop run a first time, with the name as it
    // stands.
    int status = AVAHI_ERR_COLLISION;
    // A name this host publishes already is taken at once; take the next one.
    for (int attempt = 0; status == AVAHI_ERR_COLLISION && attempt < 100; ++attempt) {
        // With "Box" and "Box #2" both taken on this host, attempts 0 and 1 collide and attempt 2
        // adds "Box #3". The new name stays in the entry, so TXT updates and publishedName() use
        // it too. After 100 collisions the status is still negative and the commit fails below.
        if (attempt > 0) netServiceTakeAlternativeName(entry);
        status = avahi_entry_group_add_service_strlst(entry->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                      static_cast<AvahiPublishFlags>(0), entry->name.c_str(),
                                                      entry->type.c_str(), netServiceDomain(entry->domain), nullptr,
                                                      static_cast<std::uint16_t>(entry->port), txt);
    }
    avahi_string_list_free(txt);
    if (status >= 0) status = avahi_entry_group_commit(entry->group);
    if (status < 0) {
        *error = avahi_strerror(status);
        // The group is emptied but kept, so another publish() can fill it again.
        avahi_entry_group_reset(entry->group);
        return false;
    }
    return true;
}

// Runs on avahi's thread with the lock held.
void netServiceGroupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata) {
    auto* entry = static_cast<NetServicePublisher::Entry*>(userdata);
    // While avahi_entry_group_new is still running, entry->group is null and the call is let
    // through; otherwise only the entry's current group counts.
    if (entry->group && entry->group != group) return;
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        netServiceReport(entry, true, {});
        break;
    case AVAHI_ENTRY_GROUP_COLLISION: {
        // Another host holds the name: take the next one and try again.
        netServiceTakeAlternativeName(entry);
        avahi_entry_group_reset(group);
        std::string error;
        // On success nothing is reported yet: the callback waits for the renamed group to be
        // established or to fail.
        if (!netServiceCommit(entry, avahi_entry_group_get_client(group), &error)) netServiceReport(entry, false, error);
        break;
    }
    case AVAHI_ENTRY_GROUP_FAILURE:
        netServiceReport(entry, false, avahi_strerror(avahi_client_errno(avahi_entry_group_get_client(group))));
        break;
    default:
        break;
    }
}

}  // namespace

// Only registers the entry, so that the session can drop its group when the daemon is lost.
// Nothing is announced before publish().
NetServicePublisher::NetServicePublisher(std::string domain, std::string type, std::string name, int port)
    : entry_(std::make_shared<Entry>()) {
    entry_->domain = std::move(domain);
    entry_->type = std::move(type);
    entry_->name = std::move(name);
    entry_->port = port;
    entry_->self = entry_;
    AvahiSession& session = AvahiSession::shared();
    session.lock();
    session.add(entry_.get());
    session.unlock();
}

// stop() frees the group first, so no avahi object still points at the entry when it leaves the
// session and is destroyed.
NetServicePublisher::~NetServicePublisher() {
    stop();
    AvahiSession& session = AvahiSession::shared();
    session.lock();
    session.remove(entry_.get());
    session.unlock();
}

// A callback still pending from an earlier call is replaced and never runs. Failures known at once
// also go through the main queue, so `result` is not called from inside publish().
void NetServicePublisher::publish(Result result) {
    AvahiSession& session = AvahiSession::shared();
    session.lock();
    entry_->pending = std::move(result);
    AvahiClient* client = session.runningClient();
    std::string error;
    if (!client) {
        error = session.whyNotRunning();
        netServiceLogDiscoveryOff(error);
        netServiceReport(entry_.get(), false, error);
    } else {
        // Without the reset the group would still hold the service of the previous publication.
        if (entry_->group) avahi_entry_group_reset(entry_->group);
        if (!netServiceCommit(entry_.get(), client, &error)) netServiceReport(entry_.get(), false, error);
    }
    session.unlock();
}

void NetServicePublisher::setTXTRecord(TXTRecord record) {
    AvahiSession& session = AvahiSession::shared();
    session.lock();
    entry_->txt = std::move(record);
    // Without a filled group the record is just stored, and the next commit takes it along.
    // Otherwise name, type and domain must match those committed, so that avahi finds the service
    // to update.
    if (entry_->group && !avahi_entry_group_is_empty(entry_->group)) {
        AvahiStringList* txt = netServiceTXTList(entry_->txt);
        avahi_entry_group_update_service_txt_strlst(entry_->group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC,
                                                    static_cast<AvahiPublishFlags>(0), entry_->name.c_str(),
                                                    entry_->type.c_str(), netServiceDomain(entry_->domain), txt);
        avahi_string_list_free(txt);
    }
    session.unlock();
}

void NetServicePublisher::stop() {
    AvahiSession& session = AvahiSession::shared();
    session.lock();
    // Two kinds of result are dropped: raising the generation silences one already queued,
    // clearing `pending` one not yet reported.
    ++entry_->generation;
    entry_->pending = nullptr;
    if (entry_->group) avahi_entry_group_free(entry_->group);
    entry_->group = nullptr;
    session.unlock();
}

// Returns a copy made under the lock, since a collision may rename the entry at any moment.
std::string NetServicePublisher::publishedName() const {
    AvahiSession& session = AvahiSession::shared();
    session.lock();
    std::string name = entry_->name;
    session.unlock();
    return name;
}

// Tells the state at this moment only, and the first call creates the session. A caller that needs
// the daemon should ask repeatedly.
bool NetServicePublisher::serviceDiscoveryRunning() {
    AvahiSession& session = AvahiSession::shared();
    session.lock();
    const bool running = session.runningClient() != nullptr;
    session.unlock();
    return running;
}
