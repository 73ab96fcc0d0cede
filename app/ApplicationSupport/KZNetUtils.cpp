#include "app/ApplicationSupport/KZNetUtils.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <optional>

#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_device.h"

namespace {

std::optional<in_addr_t> parseIPv4(const std::string& text) {
    in_addr address = {};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
    return ntohl(address.s_addr);
}

// The first IPv4 entry of the interface, as address and netmask in host order.
std::optional<std::pair<in_addr_t, in_addr_t>> interfaceIPv4(const NetworkSnapshot& snapshot, const std::string& name) {
    if (name.empty() || !snapshot.interfacesReadable) return std::nullopt;
    for (const auto& entry : snapshot.interfaces) {
        if (entry.name != name || entry.family != AF_INET) continue;
        auto address = parseIPv4(entry.address);
        auto netmask = parseIPv4(entry.netmask);
        if (address && netmask) return std::make_pair(*address, *netmask);
    }
    return std::nullopt;
}

std::string candidateAddress(const NetworkSnapshot& snapshot, const std::string& name) {
    if (name.empty()) return "";
    std::string ipv4;
    std::string ipv6;
    for (const auto& entry : snapshot.interfaces) {
        if (entry.name != name) continue;
        if (entry.family == AF_INET) ipv4 = entry.address;
        if (entry.family == AF_INET6) ipv6 = entry.address;
    }
    if (!ipv4.empty() && ipv4 != "0.0.0.0") return ipv4;
    if (KZNetUtils::isIPAddressValid(ipv6)) return ipv6;
    return "";
}

}  // namespace

bool KZNetUtils::isIPAddressValid(const std::string& address) {
    return !address.empty() && address != "0.0.0.0" && address != "0:0:0:0:0:0:0:0" && address != "::";
}

bool KZNetUtils::isIPAddressInCurrentSubnet(const std::string& address) {
    return isIPAddressInCurrentSubnet(address, currentNetworkSnapshot());
}

bool KZNetUtils::isIPAddressInCurrentSubnet(const std::string& address, const NetworkSnapshot& snapshot) {
    auto local = interfaceIPv4(snapshot, localNetworkInterfaceName(snapshot));
    auto other = parseIPv4(address);
    if (!local || !other) return false;
    return (local->first & local->second) == (*other & local->second);
}

std::string KZNetUtils::currentIPAddress() {
    return currentIPAddress(currentNetworkSnapshot());
}

std::string KZNetUtils::currentIPAddress(const NetworkSnapshot& snapshot) {
    if (!snapshot.interfacesReadable) return "0.0.0.0";
    std::string local = candidateAddress(snapshot, localNetworkInterfaceName(snapshot));
    if (!local.empty()) return local;
    std::string cellular = candidateAddress(snapshot, cellularInterfaceName(snapshot));
    return cellular.empty() ? "0.0.0.0" : cellular;
}

std::string KZNetUtils::currentIPBroadcastAddress() {
    return currentIPBroadcastAddress(currentNetworkSnapshot());
}

std::string KZNetUtils::currentIPBroadcastAddress(const NetworkSnapshot& snapshot) {
    auto local = interfaceIPv4(snapshot, localNetworkInterfaceName(snapshot));
    if (!local) return "0.0.0.0";
    in_addr broadcast = {htonl(local->first | ~local->second)};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &broadcast, text, sizeof text);
    return text;
}

std::map<std::string, NSData> KZNetUtils::allMACAddresses() {
    return allMACAddresses(currentNetworkSnapshot());
}

std::map<std::string, NSData> KZNetUtils::allMACAddresses(const NetworkSnapshot& snapshot) {
    std::map<std::string, NSData> addresses;
    if (NSStringCompareNumeric(UIDevice::currentDevice()->systemVersion(), "7.0") >= 0) return addresses;
    for (const auto& entry : snapshot.interfaces) {
        if (entry.family == AF_PACKET && entry.hardwareAddress.size() == 6) addresses[entry.name] = entry.hardwareAddress;
    }
    return addresses;
}
