/*
 * Checks the address, reachability, telephony and service helpers, mostly against hand-built data
 * instead of the machine's own network. Small builders make interface entries, snapshots, socket
 * addresses and TXT records, and the tests pass these to the overloads that accept them. Tests
 * that change settings derive from the fixture, which creates a temporary home before it fetches
 * the defaults. The test of the shared monitors is the exception: it asks for the live status and
 * so compares two answers instead of expecting a fixed one.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstring>

#include "app/ApplicationSupport/KZNetServiceHelpers.h"
#include "app/ApplicationSupport/KZNetUtils.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/ApplicationSupport/KZTelephony.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_device.h"
#include "tests/support/temporary_home.h"

namespace {

// Set in all the entries built here, so no expected result turns on an interface being down.
constexpr unsigned kUp = IFF_UP | IFF_RUNNING;

// The hardware address stays empty; the MAC test builds its link entries by hand for that reason.
NetworkInterfaceAddress entry(const std::string& name, int family, const std::string& address,
                              const std::string& netmask = "255.255.255.0") {
    return {name, kUp, family, address, netmask, {}};
}

// Each name in routes becomes an IPv4 default route. Without routes an interface can have an
// address and still count as not reachable.
NetworkSnapshot snapshot(std::vector<NetworkInterfaceAddress> interfaces, std::vector<std::string> routes = {}) {
    NetworkSnapshot s;
    s.interfaces = std::move(interfaces);
    for (auto& name : routes) s.defaultRoutes.push_back({name, AF_INET});
    return s;
}

class NetworkInformationTest : public testing::Test {
protected:
    // Must stay above defaults_: members are built in order of declaration, so the temporary home
    // exists when the defaults are fetched, and it is destroyed after the pointer is released.
    TemporaryHome home_{"network-information"};
    std::shared_ptr<NSUserDefaults> defaults_ = NSUserDefaults::standardUserDefaults();
};

// Here 1 is WiFi, 2 is WWAN and 0 is not reachable. A status is preferred when it is at least as
// good as the other, except that 0 is not preferred even to itself; 3 shows that an unknown status
// is refused.
TEST(KZReachability, NetworkStatusPreference) {
    const struct {
        int a, b;
        bool preferred;
    } cases[] = {{2, 1, false}, {2, 2, true}, {2, 0, true}, {1, 0, true}, {1, 1, true}, {1, 2, true},
                 {0, 0, false}, {0, 1, false}, {3, 0, false}};
    for (const auto& c : cases) EXPECT_EQ(KZReachability::isNetworkStatus(c.a, c.b), c.preferred) << c.a << "," << c.b;
}

TEST_F(NetworkInformationTest, StatusTextsAndConnectivityDescription) {
    NetworkSnapshot current = snapshot({entry("eth0", AF_INET, "192.168.1.20")});
    // The callback captures current by reference, so each later assignment changes what the same
    // monitor reports.
    Reachability monitor(Reachability::Kind::Internet, [&] { return current; });
    EXPECT_EQ(currentReachabilityStatusAsString(monitor), "NotReachable");
    EXPECT_EQ(KZReachability::currentInternetConnectivityDescription(monitor), "NA <== NotReachable");

    // Only the route is added; the address was there before, so the route alone turns the status
    // into WiFi.
    current.defaultRoutes = {{"eth0", AF_INET}};
    EXPECT_EQ(currentReachabilityStatusAsString(monitor), "ReachableViaWiFi");
    EXPECT_EQ(KZReachability::currentInternetConnectivityDescription(monitor), "WiFi <== ReachableViaWiFi");

    current = snapshot({entry("wwan0", AF_INET, "10.64.1.2")}, {"wwan0"});
    // Both settings are needed to put a chosen model in place of the real one, which keeps the LTE
    // answer independent of the test machine.
    defaults_->setBool(true, "forceHwMachine");
    defaults_->setObject(Value("iPhone4,1"), "hwMachine");
    EXPECT_EQ(currentReachabilityStatusAsString(monitor), "ReachableViaWWAN");
    EXPECT_FALSE(currentReachabilityStatusHasLTE(monitor));
    EXPECT_EQ(KZReachability::currentInternetConnectivityDescription(monitor), "3G <== ReachableViaWWAN + Model: iPhone4,1");
    // The status stays WWAN; only the model changes, and with it the answer from 3G to 4G/LTE.
    defaults_->setObject(Value("iPhone5,2"), "hwMachine");
    EXPECT_TRUE(currentReachabilityStatusHasLTE(monitor));
    EXPECT_EQ(KZReachability::currentInternetConnectivityDescription(monitor), "4G/LTE <== ReachableViaWWAN + Model: iPhone5,2");
}

TEST(KZReachability, SharedMonitorsAreCreatedOnce) {
    // Compares pointers, so a getter that made a new monitor on each call would fail.
    EXPECT_EQ(KZReachability::internetReachability(), KZReachability::internetReachability());
    EXPECT_EQ(KZReachability::wifiReachability()->kind(), Reachability::Kind::LocalWiFi);
    // The live status depends on the machine, so the test asks only that both ways of reading it
    // agree.
    EXPECT_EQ(KZReachability::internetAvailable(),
              KZReachability::internetReachability()->currentReachabilityStatus() != NotReachable);
}

TEST_F(NetworkInformationTest, CurrentIPAddressPrefersTheLocalNetwork) {
    NetworkSnapshot unreadable;
    unreadable.interfacesReadable = false;
    const struct {
        const char* what;
        NetworkSnapshot snapshot;
        const char* expected;
    } cases[] = {
        {"local IPv4, last one wins",
         snapshot({entry("eth0", AF_INET, "192.168.1.20"), entry("eth0", AF_INET6, "fe80::1"), entry("eth0", AF_INET, "192.168.1.21"),
                   entry("wwan0", AF_INET, "10.64.1.2")},
                  {"eth0"}),
         "192.168.1.21"},
        {"IPv6 when IPv4 is 0.0.0.0",
         snapshot({entry("eth0", AF_INET, "0.0.0.0"), entry("eth0", AF_INET6, "2001:db8::5")}, {"eth0"}), "2001:db8::5"},
        {"unspecified IPv6 skipped for cellular",
         snapshot({entry("eth0", AF_INET6, "::"), entry("wwan0", AF_INET, "10.64.1.2")}, {"eth0", "wwan0"}), "10.64.1.2"},
        {"cellular only", snapshot({{"lo", kUp | IFF_LOOPBACK, AF_INET, "127.0.0.1", "255.0.0.0", {}}, entry("wwan0", AF_INET, "10.64.1.2")}, {"wwan0"}),
         "10.64.1.2"},
        {"nothing", snapshot({}), "0.0.0.0"},
        {"list unreadable", unreadable, "0.0.0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(KZNetUtils::currentIPAddress(c.snapshot), c.expected) << c.what;
}

TEST_F(NetworkInformationTest, SubnetAndBroadcastOfTheLocalInterface) {
    auto lan = snapshot({entry("eth0", AF_INET, "192.168.1.20", "255.255.255.0")}, {"eth0"});
    EXPECT_EQ(KZNetUtils::currentIPBroadcastAddress(lan), "192.168.1.255");
    EXPECT_TRUE(KZNetUtils::isIPAddressInCurrentSubnet("192.168.1.200", lan));
    EXPECT_FALSE(KZNetUtils::isIPAddressInCurrentSubnet("192.168.2.20", lan));
    EXPECT_FALSE(KZNetUtils::isIPAddressInCurrentSubnet("not an address", lan));
    // A netmask that ends inside an octet: 240 leaves the low four bits free, so the third octet
    // goes from 2 to 15. A version that worked on whole octets would fail here.
    auto wide = snapshot({entry("eth0", AF_INET, "10.1.2.3", "255.255.240.0")}, {"eth0"});
    EXPECT_EQ(KZNetUtils::currentIPBroadcastAddress(wide), "10.1.15.255");

    // Subnet and broadcast do not fall back to the cellular interface, as currentIPAddress does.
    auto none = snapshot({entry("wwan0", AF_INET, "10.64.1.2")});
    EXPECT_EQ(KZNetUtils::currentIPBroadcastAddress(none), "0.0.0.0");
    EXPECT_FALSE(KZNetUtils::isIPAddressInCurrentSubnet("10.64.1.3", none));

    // The setting wins over the automatic choice. The snapshot has no wlan0 entry, so eth0 is not
    // used although it has a good address.
    defaults_->setObject(Value("wlan0"), NetworkLocalInterfaceKey);
    EXPECT_EQ(KZNetUtils::currentIPBroadcastAddress(lan), "0.0.0.0") << "the setting names another interface";
}

TEST(KZNetUtils, AddressValidity) {
    for (const char* invalid : {"", "0.0.0.0", "0:0:0:0:0:0:0:0", "::"}) EXPECT_FALSE(KZNetUtils::isIPAddressValid(invalid)) << invalid;
    // "anything" passes because the check rules out only the empty and unspecified texts, not bad
    // syntax.
    for (const char* valid : {"10.0.0.1", "fe80::1", "anything"}) EXPECT_TRUE(KZNetUtils::isIPAddressValid(valid)) << valid;
}

TEST_F(NetworkInformationTest, MACAddressesOnlyBelowSeven) {
    NetworkInterfaceAddress link{"eth0", kUp, AF_PACKET, "", "", {0x02, 0x11, 0x22, 0x33, 0x44, 0x55}};
    // Has no hardware address, so the six-byte rule must drop it.
    NetworkInterfaceAddress shortLink{"tun0", kUp, AF_PACKET, "", "", {}};
    // The IPv4 entry shares the name eth0 and must neither add to nor overwrite the link entry's
    // address.
    auto machine = snapshot({link, shortLink, entry("eth0", AF_INET, "192.168.1.20")});
    EXPECT_TRUE(KZNetUtils::allMACAddresses(machine).empty());
    // The same snapshot gave nothing under the default version; lowering the version is all that
    // opens the result.
    defaults_->setObject(Value("6.1"), UIDeviceSystemVersionKey);
    auto addresses = KZNetUtils::allMACAddresses(machine);
    ASSERT_EQ(addresses.size(), 1u);
    EXPECT_EQ(addresses["eth0"], link.hardwareAddress);
}

TEST_F(NetworkInformationTest, RadioTechnologyTableAndVersionRule) {
    auto telephony = std::make_shared<KZTelephony>();
    auto info = std::make_shared<CTTelephonyNetworkInfo>();
    telephony->setTelephonyInfo(info);
    EXPECT_EQ(telephony->currentRadioAccessTechnology(), 0) << "no radio";
    // The last row is a technology outside the known ones and gives 0, the same number as no
    // radio.
    const std::pair<const char*, int> table[] = {
        {CTRadioAccessTechnologyLTE, 3},           {CTRadioAccessTechnologyCDMA1x, 4},        {CTRadioAccessTechnologyEdge, 5},
        {CTRadioAccessTechnologyGPRS, 6},          {CTRadioAccessTechnologyCDMAEVDORev0, 9},  {CTRadioAccessTechnologyCDMAEVDORevA, 10},
        {CTRadioAccessTechnologyCDMAEVDORevB, 11}, {CTRadioAccessTechnologyHSDPA, 12},        {CTRadioAccessTechnologyHSUPA, 15},
        {CTRadioAccessTechnologyeHRPD, 19},        {CTRadioAccessTechnologyWCDMA, 20},        {"CTRadioAccessTechnologyNR", 0},
    };
    for (const auto& [technology, number] : table) {
        info->setCurrentRadioAccessTechnology(technology);
        EXPECT_EQ(telephony->currentRadioAccessTechnology(), number) << technology;
    }
    info->setCurrentRadioAccessTechnology(CTRadioAccessTechnologyLTE);
    // LTE is still set, so the 0 comes from the version alone. The next step shows that 7.0 itself
    // is already allowed.
    defaults_->setObject(Value("6.1.3"), UIDeviceSystemVersionKey);
    EXPECT_EQ(telephony->currentRadioAccessTechnology(), 0);
    defaults_->setObject(Value("7.0"), UIDeviceSystemVersionKey);
    EXPECT_EQ(telephony->currentRadioAccessTechnology(), 3);
    telephony->setTelephonyInfo(nullptr);
    EXPECT_EQ(telephony->currentRadioAccessTechnology(), 0);
    EXPECT_EQ(KZTelephony::sharedTelephony(), KZTelephony::sharedTelephony());
}

// Gives the raw bytes of a sockaddr_in or sockaddr_in6, with the port in network order, as a
// resolved service holds them.
NSData socketAddress(int family, const char* text, unsigned short port) {
    if (family == AF_INET) {
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, text, &address.sin_addr);
        auto* p = reinterpret_cast<const std::uint8_t*>(&address);
        return NSData(p, p + sizeof address);
    }
    sockaddr_in6 address = {};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    inet_pton(AF_INET6, text, &address.sin6_addr);
    auto* p = reinterpret_cast<const std::uint8_t*>(&address);
    return NSData(p, p + sizeof address);
}

TEST(NSNetServiceHelpers, AddressPortAndTypeTexts) {
    NSNetService service("local.", "_kzhub._tcp.", "Living room");
    EXPECT_EQ(IPAddressString(service), "");
    EXPECT_EQ(portString(service), "");
    EXPECT_EQ(IPAddressWithPortString(service), "");
    service.setAddresses({socketAddress(AF_INET6, "fe80::1", 8443), socketAddress(AF_INET, "192.168.1.7", 80), NSData{2, 0}});
    EXPECT_EQ(IPAddressString(service), "192.168.1.7");
    EXPECT_EQ(portString(service), "8443") << "the port of the first address";
    EXPECT_EQ(IPAddressWithPortString(service), "192.168.1.7:8443");
    // A port without an IPv4 address is not enough for the combined text.
    service.setAddresses({socketAddress(AF_INET6, "fe80::1", 8443)});
    EXPECT_EQ(IPAddressWithPortString(service), "");

    // "a_b.c" shows that the word starts after the underscore, wherever it stands, and ends at the
    // dot; a type with neither is taken whole.
    const std::pair<const char*, const char*> protocols[] = {
        {"_kzhub._tcp.", "kzhub"}, {"http._tcp", "http"}, {"plain", "plain"}, {"a_b.c", "b"}, {"", ""}};
    for (const auto& [type, word] : protocols) EXPECT_EQ(applicationProtocolString(NSNetService("", type, "n")), word) << type;
    // The underscore is one of the four characters, and a shorter type such as "_x" is used whole.
    EXPECT_EQ(serviceTypeString(NSNetService("", "_kzhub._tcp.", "Hub")), "Hub._kzh");
    EXPECT_EQ(serviceTypeString(NSNetService("", "_x", "Hub")), "Hub._x");
}

// Writes each entry as a length byte and its text. The length must fit in one byte, so entries may
// have at most 255 bytes.
NSData txt(std::initializer_list<std::string> entries) {
    NSData data;
    for (const auto& e : entries) {
        data.push_back(static_cast<std::uint8_t>(e.size()));
        data.insert(data.end(), e.begin(), e.end());
    }
    return data;
}

TEST(NSNetServiceHelpers, TXTRecordParsing) {
    // The literal is split after \xBC because the "c" of "che" would otherwise be read as another
    // hex digit. Four entries must vanish: the broken UTF-8, the flag without "=", the one with an
    // empty key and the second guid. "empty=" stays, with an empty value.
    NSData record = txt({"guid=abc", "name=K\xC3\xBC" "che", "bad=\xC3(", "flag", "=orphan", "empty=", "guid=second"});
    auto parsed = parseTXTData(record);
    EXPECT_EQ(parsed, (ValueDictionary{{"guid", Value("abc")}, {"name", Value("K\xC3\xBC" "che")}, {"empty", Value("")}}));

    NSData truncated = txt({"a=1"});
    // Claims 40 bytes where only three follow, so parsing ends here and keeps the entry read
    // before.
    truncated.push_back(40);
    truncated.insert(truncated.end(), {'b', '=', '2'});
    EXPECT_EQ(parseTXTData(truncated), (ValueDictionary{{"a", Value("1")}}));
    EXPECT_TRUE(parseTXTData({}).empty());
    // The explicit length 5 keeps the zero byte in the entry. The value is the three bytes after
    // "=", where reading it as a C string would give one.
    EXPECT_EQ(parseTXTData(txt({std::string("v=a\0b", 5)}))["v"].stringValue().size(), 3u) << "exactly the value's length";
}

}  // namespace
