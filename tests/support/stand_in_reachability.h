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
