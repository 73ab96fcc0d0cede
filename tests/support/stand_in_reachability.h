#pragma once

#include <net/if.h>
#include <sys/socket.h>

#include <functional>
#include <memory>
#include <utility>

#include "platform/network/network_interfaces.h"
#include "platform/network/reachability.h"

// An internet reachability over a stand-in network: a wired interface with a default route while
// `online` answers true, no interface otherwise.
inline ReachabilityPtr standInInternetReachability(std::function<bool()> online = [] { return true; }) {
    return std::make_shared<Reachability>(Reachability::Kind::Internet, [online = std::move(online)] {
        NetworkSnapshot snapshot;
        if (online()) {
            snapshot.interfaces.push_back({"eth9", IFF_UP | IFF_RUNNING, AF_INET, "10.0.0.2", "255.0.0.0", {}});
            snapshot.defaultRoutes.push_back({"eth9", AF_INET});
        }
        return snapshot;
    });
}

// The network a stand-in phone is on.
enum class StandInNetwork { None, WiFi, Cellular };

// A monitor of the kind over a stand-in phone's interfaces: "wlan9" with a default route on Wi-Fi,
// "wwan9" (the cellular interface) with one on cellular, nothing without a network.
inline ReachabilityPtr standInNetworkReachability(Reachability::Kind kind, std::function<StandInNetwork()> network) {
    return std::make_shared<Reachability>(kind, [network = std::move(network)] {
        NetworkSnapshot snapshot;
        const char* name = nullptr;
        switch (network()) {
        case StandInNetwork::WiFi: name = "wlan9"; break;
        case StandInNetwork::Cellular: name = "wwan9"; break;
        case StandInNetwork::None: break;
        }
        if (name) {
            snapshot.interfaces.push_back({name, IFF_UP | IFF_RUNNING, AF_INET, "10.0.0.2", "255.0.0.0", {}});
            snapshot.defaultRoutes.push_back({name, AF_INET});
        }
        return snapshot;
    });
}
