/*
 * Turns a snapshot of interfaces and routes into a status of 0, 1 or 2 and posts a notification
 * when it changes. Each query takes the status afresh; for a host monitor the hook is asked first,
 * and loopback hosts are judged by the loopback interface alone. A started notifier waits for
 * kernel messages on queue_ and calls evaluate, which compares with lastStatus_ and posts on the
 * main queue. mutex_ guards socket_ and readSource_; lastStatus_ is atomic because evaluate runs
 * without that lock.
 */
#include "platform/network/reachability.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/foundation/ns_notification_center.h"
#include "platform/network/route_socket.h"

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
    return std::make_shared<Reachability>(Kind::Internet, currentNetworkSnapshot);
}

std::shared_ptr<Reachability> Reachability::reachabilityForLocalWiFi() {
    return std::make_shared<Reachability>(Kind::LocalWiFi, currentNetworkSnapshot);
}

std::shared_ptr<Reachability> Reachability::reachabilityWithHostName(const std::string& hostName) {
    return std::make_shared<Reachability>(hostName, currentNetworkSnapshot);
}

namespace {

std::mutex& hostHookMutex() {
    static std::mutex mutex;
    return mutex;
}

Reachability::HostStatusHook& hostHook() {
    static Reachability::HostStatusHook hook;
    return hook;
}

bool isLoopbackHostName(const std::string& host) {
    if (host == "localhost" || host == "::1" || host == "[::1]") return true;
    const std::string suffix = ".localhost";
    if (host.size() > suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0) return true;
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

}  // namespace

void Reachability::setHostStatusHook(HostStatusHook hook) {
    std::lock_guard lock(hostHookMutex());
    hostHook() = std::move(hook);
}

// lastStatus_ is declared last in the class, so kind_, hostName_ and source_ are ready when
// computeStatus runs here.
Reachability::Reachability(Kind kind, SnapshotSource source)
    : kind_(kind),
      source_(std::move(source)),
      queue_(DispatchQueue::create("com.mirovo.network.reachability")),
      lastStatus_(computeStatus()) {}

Reachability::Reachability(std::string hostName, SnapshotSource source)
    : kind_(Kind::Host),
      hostName_(std::move(hostName)),
      source_(std::move(source)),
      queue_(DispatchQueue::create("com.mirovo.network.reachability")),
      lastStatus_(computeStatus()) {}

NetworkStatus Reachability::computeStatus() const {
    if (kind_ != Kind::Host) return statusForSnapshot(kind_, source_());
    {
        // The hook runs with this mutex held, so it must not query a host monitor or replace the
        // hook itself.
        std::lock_guard lock(hostHookMutex());
        if (hostHook()) {
            if (auto status = hostHook()(hostName_)) return *status;
        }
    }
    const NetworkSnapshot snapshot = source_();
    if (!isLoopbackHostName(hostName_)) return statusForSnapshot(Kind::Internet, snapshot);
    for (const auto& entry : snapshot.interfaces) {
        if (isLoopbackInterface(snapshot, entry.name) && isInterfaceUp(snapshot, entry.name)) return ReachableViaWiFi;
    }
    return NotReachable;
}

Reachability::~Reachability() {
    stopNotifier();
}

NetworkStatus Reachability::statusForSnapshot(Kind kind, const NetworkSnapshot& snapshot) {
    if (!snapshot.interfacesReadable) return NotReachable;
    if (kind == Kind::LocalWiFi) {
        std::string local = localNetworkInterfaceName(snapshot);
        // A setting can name an interface that is down or has no IPv4 address, so both are
        // checked.
        if (local.empty() || !isInterfaceUp(snapshot, local)) return NotReachable;
        for (const auto& entry : snapshot.interfaces) {
            if (entry.name == local && entry.family == AF_INET) return ReachableViaWiFi;
        }
        return NotReachable;
    }
    const std::string cellular = cellularInterfaceName(snapshot);
    auto statusOverRoutes = [&](const std::vector<NetworkRoute>& routes) {
        bool viaCellular = false;
        for (const auto& route : routes) {
            if (!isInterfaceUp(snapshot, route.interfaceName) || isLoopbackInterface(snapshot, route.interfaceName)) continue;
            // One usable route over a non-cellular interface settles the answer, wherever it
            // stands in the list: wwan0 then eth0 gives 1, wwan0 alone gives 2.
            if (route.interfaceName != cellular) return ReachableViaWiFi;
            viaCellular = true;
        }
        return viaCellular ? ReachableViaWWAN : NotReachable;
    };
    const NetworkStatus status = statusOverRoutes(snapshot.defaultRoutes);
    if (status != NotReachable) return status;
    // A network without a gateway still carries connections to the hosts on it (a service on the
    // same network answers), so its route counts when there is no default route.
    return statusOverRoutes(snapshot.networkRoutes);
}

// Leaves lastStatus_ alone, so asking does not swallow a notification that is still due.
NetworkStatus Reachability::currentReachabilityStatus() const {
    return computeStatus();
}

bool Reachability::startNotifier() {
    std::lock_guard lock(mutex_);
    if (readSource_) return true;
    // The socket opens before the status is computed, so that a change in between is waiting there
    // and leads to another evaluation.
    socket_ = openRouteChangeSocket();
    if (socket_ < 0) return false;
    lastStatus_ = computeStatus();
    readSource_ = DispatchReadSource::create(socket_, queue_);
    int fd = socket_;
    // A strong reference would form a cycle through readSource_ and its handler, and the
    // destructor that stops the notifier would not run.
    std::weak_ptr<NSObject> weak = weak_from_this();
    readSource_->setEventHandler([fd, weak] {
        drainRouteChangeSocket(fd);
        if (auto self = std::static_pointer_cast<Reachability>(weak.lock())) self->evaluate();
    });
    readSource_->resume();
    return true;
}

void Reachability::stopNotifier() {
    std::lock_guard lock(mutex_);
    if (!readSource_) return;
    // The source's handler reads the socket before anything else: once the cancel has returned, none
    // reads it any more, also when the notifier is stopped from inside the handler.
    readSource_->cancel();
    readSource_.reset();
    close(socket_);
    socket_ = -1;
}

void Reachability::evaluate() {
    int status = computeStatus();
    // The exchange stores and compares in one step, so when two evaluations race, a change is
    // announced once.
    if (lastStatus_.exchange(status) == status) return;
    std::weak_ptr<NSObject> weak = weak_from_this();
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) {
            NSNotificationCenter::defaultCenter().postNotificationName(kNetworkReachabilityChangedNotification, Value(self));
        }
    });
}
