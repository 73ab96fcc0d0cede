/*
 * Takes a snapshot of the host's interface addresses and routes, and answers questions from it
 * without asking the system again. Interfaces are kept as one entry per address, so one name can
 * occur several times. The choice of the cellular and the local network interface puts a name from
 * the user defaults first and falls back on the snapshot; the local choice depends on the cellular
 * one, which it must avoid.
 */
#include "platform/network/network_interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <utility>

#include "platform/foundation/ns_user_defaults.h"

namespace {

// A null address or a family other than IPv4 and IPv6 gives an empty string.
std::string addressText(const sockaddr* address) {
    if (!address) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6) {
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    }
    return text;
}

// Returns the first entry of that name, which is enough for flags but not for addresses. The
// pointer is into the snapshot and must not outlive it.
const NetworkInterfaceAddress* findInterface(const NetworkSnapshot& snapshot, const std::string& name) {
    for (const auto& entry : snapshot.interfaces) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

bool hasIPv4(const NetworkSnapshot& snapshot, const std::string& name) {
    for (const auto& entry : snapshot.interfaces) {
        if (entry.name == name && entry.family == AF_INET) return true;
    }
    return false;
}

}  // namespace

// No value means the system call failed, which differs from an empty list. An interface without an
// address still gets an entry with its name and flags.
std::optional<std::vector<NetworkInterfaceAddress>> readNetworkInterfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::vector<NetworkInterfaceAddress> result;
    for (ifaddrs* item = list; item; item = item->ifa_next) {
        NetworkInterfaceAddress entry;
        entry.name = item->ifa_name ? item->ifa_name : "";
        entry.flags = item->ifa_flags;
        if (item->ifa_addr) {
            entry.family = item->ifa_addr->sa_family;
            if (entry.family == AF_PACKET) {
                const auto* link = reinterpret_cast<const sockaddr_ll*>(item->ifa_addr);
                // The stated length can exceed the field's 8 bytes: a 20-byte hardware address is
                // cut to 8, a 6-byte one is kept whole.
                std::size_t length = std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
                entry.hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
            } else {
                entry.address = addressText(item->ifa_addr);
                entry.netmask = addressText(item->ifa_netmask);
            }
        }
        result.push_back(std::move(entry));
    }
    freeifaddrs(list);
    return result;
}

NetworkSnapshot currentNetworkSnapshot() {
    NetworkSnapshot snapshot;
    auto interfaces = readNetworkInterfaces();
    snapshot.interfacesReadable = interfaces.has_value();
    if (interfaces) snapshot.interfaces = std::move(*interfaces);
    NetworkRoutes routes = readRoutes();
    snapshot.defaultRoutes = std::move(routes.defaults);
    snapshot.networkRoutes = std::move(routes.networks);
    return snapshot;
}

bool isInterfaceUp(const NetworkSnapshot& snapshot, const std::string& name) {
    const auto* entry = findInterface(snapshot, name);
    // IFF_UP says the interface is switched on, IFF_RUNNING that it is operational; an unplugged
    // cable can leave only the first. An unknown name counts as down.
    return entry && (entry->flags & IFF_UP) && (entry->flags & IFF_RUNNING);
}

bool isLoopbackInterface(const NetworkSnapshot& snapshot, const std::string& name) {
    const auto* entry = findInterface(snapshot, name);
    return entry && (entry->flags & IFF_LOOPBACK);
}

std::string cellularInterfaceName(const NetworkSnapshot& snapshot) {
    std::string configured = NSUserDefaults::standardUserDefaults()->stringForKey(NetworkCellularInterfaceKey);
    // A configured name is returned as it is, even when the snapshot has no such interface.
    if (!configured.empty()) return configured;
    for (const auto& entry : snapshot.interfaces) {
        // Matches only at the start of the name: "wwan0" fits, "xwwan0" does not.
        if (entry.name.rfind("wwan", 0) == 0) return entry.name;
    }
    return {};
}

std::string localNetworkInterfaceName(const NetworkSnapshot& snapshot) {
    std::string configured = NSUserDefaults::standardUserDefaults()->stringForKey(NetworkLocalInterfaceKey);
    if (!configured.empty()) return configured;
    std::string cellular = cellularInterfaceName(snapshot);
    // The first default route that is neither cellular nor loopback wins: with routes over wwan0
    // and then eth0, the answer is eth0.
    for (const auto& route : snapshot.defaultRoutes) {
        if (route.interfaceName != cellular && !isLoopbackInterface(snapshot, route.interfaceName)) {
            return route.interfaceName;
        }
    }
    // Without such a route, as on a network with no gateway, an interface that is up and has an
    // IPv4 address serves instead.
    for (const auto& entry : snapshot.interfaces) {
        if (entry.name != cellular && entry.family == AF_INET && !(entry.flags & IFF_LOOPBACK) &&
            isInterfaceUp(snapshot, entry.name) && hasIPv4(snapshot, entry.name)) {
            return entry.name;
        }
    }
    return {};
}
