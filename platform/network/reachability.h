#pragma once

// A monitor of one kind of network reachability with a change notification, computed from the
// machine's interfaces and default routes.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/dispatch/queue.h"
#include "platform/dispatch/read_source.h"
#include "platform/foundation/ns_object.h"
#include "platform/network/network_interfaces.h"

// Posted on the main queue, with the monitor as object, when a notifying monitor's status changed.
inline const char* const kNetworkReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

enum NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

class Reachability : public NSObject {
public:
    enum class Kind {
        // A default route over an up, non-loopback interface: 2 when it is the cellular interface
        // only, else 1 (a wired network counts as the local network). Without one, a route to a
        // network of the machine's links (not link-local) counts the same way.
        Internet,
        // 1 when the local-network interface is up with an IPv4 address, else 0.
        LocalWiFi,
        // One host by name: a loopback host is reachable (1) while the loopback interface is up, any
        // other host as the internet is.
        Host,
    };
    using SnapshotSource = std::function<NetworkSnapshot()>;

    static std::shared_ptr<Reachability> reachabilityForInternetConnection();
    static std::shared_ptr<Reachability> reachabilityForLocalWiFi();
    // Reachability of a host name (a numeric address too), watched like the others.
    static std::shared_ptr<Reachability> reachabilityWithHostName(const std::string& hostName);
    // Tests: decides the status of every host monitor while set (none lets the network decide); call
    // evaluate() on a monitor afterwards to have a change announced.
    using HostStatusHook = std::function<std::optional<NetworkStatus>(const std::string& hostName)>;
    static void setHostStatusHook(HostStatusHook hook);
    // A monitor over another snapshot source (tests); the default reads the machine.
    Reachability(Kind kind, SnapshotSource source);
    Reachability(std::string hostName, SnapshotSource source);
    ~Reachability() override;

    static NetworkStatus statusForSnapshot(Kind kind, const NetworkSnapshot& snapshot);

    Kind kind() const { return kind_; }
    const std::string& hostName() const { return hostName_; }
    NetworkStatus currentReachabilityStatus() const;
    // Watches the kernel's link, address and route changes; true when watching.
    bool startNotifier();
    // Returns once no kernel change is being handled and none will be.
    void stopNotifier();
    // Computes the status again and posts the notification when it changed since the last
    // evaluation; the notifier calls it on every kernel change.
    void evaluate();

private:
    NetworkStatus computeStatus() const;

    const Kind kind_;
    const std::string hostName_;
    const SnapshotSource source_;
    const DispatchQueuePtr queue_;
    std::mutex mutex_;
    int socket_ = -1;
    DispatchReadSourcePtr readSource_;
    std::atomic<int> lastStatus_;
};

using ReachabilityPtr = std::shared_ptr<Reachability>;
