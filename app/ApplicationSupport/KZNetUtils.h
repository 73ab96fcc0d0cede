#pragma once

#include <map>
#include <string>

#include "platform/foundation/value.h"
#include "platform/network/network_interfaces.h"

// This device's addresses. The local-network interface and the cellular interface are those that
// platform/network chooses (settings, else automatic); each operation reads the machine's
// interfaces, or the snapshot it is given.
class KZNetUtils {
public:
    // False for "" (no address), "0.0.0.0", "0:0:0:0:0:0:0:0" and "::"; true for any other text.
    static bool isIPAddressValid(const std::string& address);
    // An IPv4 address of 127.0.0.0/8, "::1" or an IPv4-mapped one of them: every user and program of this
    // machine connects from these.
    static bool isLoopbackAddress(const std::string& address);
    // Whether the Host header (a name or an address, with or without a port) names this machine: "localhost",
    // a loopback address, an address of one of its interfaces, or its host name (with or without ".local").
    // A name that only resolves here (a page's own name pointed at this machine) does not.
    static bool isHostOfThisMachine(const std::string& hostHeader);
    // Whether the dotted IPv4 address agrees with the local-network interface's IPv4 address in
    // every bit of its netmask; false without such an interface entry.
    static bool isIPAddressInCurrentSubnet(const std::string& address);
    static bool isIPAddressInCurrentSubnet(const std::string& address, const NetworkSnapshot& snapshot);
    // The local-network interface's last IPv4 address, else its last IPv6 address, else the same
    // of the cellular interface; "0.0.0.0" when none.
    static std::string currentIPAddress();
    static std::string currentIPAddress(const NetworkSnapshot& snapshot);
    // The local-network interface's IPv4 address with every bit outside its netmask set;
    // "0.0.0.0" when there is none.
    static std::string currentIPBroadcastAddress();
    static std::string currentIPBroadcastAddress(const NetworkSnapshot& snapshot);
    // Interface name to 6-byte MAC address on a system version below 7.0; empty on later versions.
    static std::map<std::string, NSData> allMACAddresses();
    static std::map<std::string, NSData> allMACAddresses(const NetworkSnapshot& snapshot);
};
