#include "platform/network/reachability.h"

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

Reachability::Reachability(Kind kind, SnapshotSource source)
    : kind_(kind),
      source_(std::move(source)),
      queue_(DispatchQueue::create("com.mirovo.network.reachability")),
      lastStatus_(statusForSnapshot(kind_, source_())) {}

Reachability::~Reachability() {
    stopNotifier();
}

NetworkStatus Reachability::statusForSnapshot(Kind kind, const NetworkSnapshot& snapshot) {
    if (!snapshot.interfacesReadable) return NotReachable;
    if (kind == Kind::LocalWiFi) {
        std::string local = localNetworkInterfaceName(snapshot);
        if (local.empty() || !isInterfaceUp(snapshot, local)) return NotReachable;
        for (const auto& entry : snapshot.interfaces) {
            if (entry.name == local && entry.family == AF_INET) return ReachableViaWiFi;
        }
        return NotReachable;
    }
    std::string cellular = cellularInterfaceName(snapshot);
    bool viaCellular = false;
    for (const auto& route : snapshot.defaultRoutes) {
        if (!isInterfaceUp(snapshot, route.interfaceName) || isLoopbackInterface(snapshot, route.interfaceName)) continue;
        if (route.interfaceName != cellular) return ReachableViaWiFi;
        viaCellular = true;
    }
    return viaCellular ? ReachableViaWWAN : NotReachable;
}

NetworkStatus Reachability::currentReachabilityStatus() const {
    return statusForSnapshot(kind_, source_());
}

bool Reachability::startNotifier() {
    std::lock_guard lock(mutex_);
    if (readSource_) return true;
    socket_ = openRouteChangeSocket();
    if (socket_ < 0) return false;
    lastStatus_ = statusForSnapshot(kind_, source_());
    readSource_ = DispatchReadSource::create(socket_, queue_);
    int fd = socket_;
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
    readSource_->cancel();
    readSource_.reset();
    // A handler still running reads the socket on the queue: close it after that.
    queue_->async([fd = socket_] { close(fd); });
    socket_ = -1;
}

void Reachability::evaluate() {
    int status = statusForSnapshot(kind_, source_());
    if (lastStatus_.exchange(status) == status) return;
    std::weak_ptr<NSObject> weak = weak_from_this();
    DispatchQueue::main()->async([weak] {
        if (auto self = weak.lock()) {
            NSNotificationCenter::defaultCenter().postNotificationName(kNetworkReachabilityChangedNotification, Value(self));
        }
    });
}
