#include "app/ApplicationSupport/KZNetUtils.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include <optional>

#include "app/Categories/NSString+KZ.h"
#include "platform/foundation/ns_string_compare.h"
#include "platform/uikit/ui_device.h"

namespace {

// inet_pton takes only the full four-part form, so "10.1" or a host name gives none. The result is
// in host order and needs htonl before it goes back to inet_ntop.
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
        // An entry whose address or netmask does not parse is passed over, and a later entry of
        // the same interface may still serve.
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
        // Later entries overwrite earlier ones, so the last of each family counts; interfaceIPv4
        // stops at the first usable entry instead.
        if (entry.family == AF_INET) ipv4 = entry.address;
        if (entry.family == AF_INET6) ipv6 = entry.address;
    }
    if (!ipv4.empty() && ipv4 != "0.0.0.0") return ipv4;
    // An interface without an IPv6 entry leaves the text empty, which this check rejects too.
    if (KZNetUtils::isIPAddressValid(ipv6)) return ipv6;
    return "";
}

}  // namespace

bool KZNetUtils::isIPAddressValid(const std::string& address) {
    return !address.empty() && address != "0.0.0.0" && address != "0:0:0:0:0:0:0:0" && address != "::";
}

namespace {

// The address's bytes (4 or 16, a zone left out); empty for a text that is no address.
std::string addressBytes(const std::string& text) {
    // "fe80::1%eth0" becomes "fe80::1"; without a '%' find gives npos and the whole text is kept.
    const std::string bare = text.substr(0, text.find('%'));
    in_addr v4{};
    if (::inet_pton(AF_INET, bare.c_str(), &v4) == 1) return std::string(reinterpret_cast<const char*>(&v4), sizeof v4);
    in6_addr v6{};
    if (::inet_pton(AF_INET6, bare.c_str(), &v6) == 1) return std::string(reinterpret_cast<const char*>(&v6), sizeof v6);
    return "";
}

bool allDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The host part of a Host header, lower-cased and without a final dot; none when the header is malformed.
std::optional<std::string> hostOfHostHeader(const std::string& header) {
    std::string host = header;
    if (!host.empty() && host[0] == '[') {
        const auto close = host.find(']');
        if (close == std::string::npos) return std::nullopt;
        const std::string rest = host.substr(close + 1);
        if (!rest.empty() && (rest[0] != ':' || !allDigits(rest.substr(1)))) return std::nullopt;
        // For "[::1]:8080" the bracket closes at index 4, so three characters from index 1 give
        // "::1".
        host = host.substr(1, close - 1);
    } else if (const auto colon = host.rfind(':'); colon != std::string::npos) {
        // A second colon means an IPv6 address without brackets, whose port could not be told
        // apart. "host:" is refused as well, since allDigits wants at least one digit.
        if (host.find(':') != colon || !allDigits(host.substr(colon + 1))) return std::nullopt;
        host.resize(colon);
    }
    host = lowercaseASCIIString(host);
    if (!host.empty() && host.back() == '.') host.pop_back();
    // ":80" and "." end up here with nothing left.
    if (host.empty()) return std::nullopt;
    return host;
}

}  // namespace

bool KZNetUtils::isLoopbackAddress(const std::string& address) {
    const std::string bytes = addressBytes(address);
    if (bytes.size() == 4) return static_cast<unsigned char>(bytes[0]) == 127;
    if (bytes.size() != 16) return false;
    in6_addr v6{};
    std::memcpy(&v6, bytes.data(), sizeof v6);
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

bool KZNetUtils::isHostOfThisMachine(const std::string& hostHeader) {
    const auto host = hostOfHostHeader(hostHeader);
    if (!host) return false;
    if (*host == "localhost" || isLoopbackAddress(*host)) return true;
    // The zeroed buffer is one byte longer than the size passed on, so the name is terminated even
    // when it fills the space.
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) == 0 && name[0]) {
        const std::string machine = lowercaseASCIIString(name);
        if (*host == machine || *host == machine + ".local") return true;
    }
    const std::string bytes = addressBytes(*host);
    // Needed before the comparison below: the empty bytes of a plain name would equal those of an
    // interface entry whose address does not parse.
    if (bytes.empty()) return false;
    const auto interfaces = readNetworkInterfaces();
    if (!interfaces) return false;
    return std::any_of(interfaces->begin(), interfaces->end(), [&](const NetworkInterfaceAddress& entry) {
        return (entry.family == AF_INET || entry.family == AF_INET6) && addressBytes(entry.address) == bytes;
    });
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
        // The size test drops link entries without a six-byte address, such as those of some
        // tunnels.
        if (entry.family == AF_PACKET && entry.hardwareAddress.size() == 6) addresses[entry.name] = entry.hardwareAddress;
    }
    return addresses;
}
