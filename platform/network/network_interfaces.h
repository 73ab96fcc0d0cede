#pragma once

// The machine's network interfaces and default routes, and the two interfaces the app cares about:
// the local network (the phone's Wi-Fi) and the cellular one.

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

// One entry of the interface list: an interface with one of its addresses (IPv4, IPv6) or its
// link-level record (hardware address).
struct NetworkInterfaceAddress {
    std::string name;
    unsigned flags = 0;  // IFF_UP, IFF_RUNNING, IFF_LOOPBACK, ...
    int family = 0;      // AF_INET, AF_INET6, AF_PACKET; 0 for an entry without an address
    std::string address;  // text form for IPv4 and IPv6
    std::string netmask;  // text form for IPv4 and IPv6
    NSData hardwareAddress;  // AF_PACKET entries
};

// A route and the interface it leaves over.
struct NetworkRoute {
    std::string interfaceName;
    int family = 0;
};

struct NetworkRoutes {
    std::vector<NetworkRoute> defaults;  // destination prefix length 0
    std::vector<NetworkRoute> networks;  // to the networks of the machine's links, link-local ones left out
};

struct NetworkSnapshot {
    // False when the interface list could not be read.
    bool interfacesReadable = true;
    std::vector<NetworkInterfaceAddress> interfaces;
    std::vector<NetworkRoute> defaultRoutes;
    std::vector<NetworkRoute> networkRoutes;
};

// The interface list through getifaddrs; nullopt when it cannot be read.
std::optional<std::vector<NetworkInterfaceAddress>> readNetworkInterfaces();
// The unicast routes of the main table, IPv4 and IPv6, read from a netlink route socket; empty
// when the socket cannot be used.
NetworkRoutes readRoutes();
NetworkSnapshot currentNetworkSnapshot();

// User-default keys naming the local-network and the cellular interface; empty or absent chooses
// automatically (see below).
inline const char* const NetworkLocalInterfaceKey = "NetworkLocalInterface";
inline const char* const NetworkCellularInterfaceKey = "NetworkCellularInterface";

// Up and running (IFF_UP and IFF_RUNNING).
bool isInterfaceUp(const NetworkSnapshot& snapshot, const std::string& name);
bool isLoopbackInterface(const NetworkSnapshot& snapshot, const std::string& name);
// The setting, else the first interface whose name starts with "wwan"; "" when there is none.
std::string cellularInterfaceName(const NetworkSnapshot& snapshot);
// The setting, else the interface of the first default route that is neither cellular nor loopback,
// else the first up, non-loopback interface with an IPv4 address; "" when there is none.
std::string localNetworkInterfaceName(const NetworkSnapshot& snapshot);
