/*
 * Checks the status rules, the change notifications and the netlink route parser, mostly on
 * invented data. The status tests build snapshots with machine() and either pass them to
 * statusForSnapshot or serve them through a source that a monitor reads again at each query. The
 * parser tests feed parseRoutes with messages assembled by NetlinkWriter, and one test reads the
 * real interfaces and routes. User defaults and the host hook are state beyond a single monitor,
 * so the fixture gives each of its tests a new home and the hook test clears the hook when done.
 */
#include "platform/network/reachability.h"

#include <gtest/gtest.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/network/route_socket.h"
#include "tests/support/temporary_home.h"

namespace {

// Both flags are needed to count as up; IFF_UP alone stands for a link that is enabled but has no
// carrier.
constexpr unsigned kUp = IFF_UP | IFF_RUNNING;

NetworkInterfaceAddress ipv4(const std::string& name, unsigned flags, const std::string& address) {
    return {name, flags, AF_INET, address, "255.255.255.0", {}};
}

// lo, a wired eth0, a cellular wwan0 and a wlan1 that is down, with default routes and routes to the
// links' own networks over the interfaces named.
NetworkSnapshot machine(std::vector<std::string> routeInterfaces, unsigned ethFlags = kUp,
                        std::vector<std::string> networkInterfaces = {}) {
    NetworkSnapshot snapshot;
    // The wlan1 entry has only a hardware address and lacks IFF_RUNNING, so it fails as a local
    // network on both counts.
    snapshot.interfaces = {ipv4("lo", kUp | IFF_LOOPBACK, "127.0.0.1"), ipv4("eth0", ethFlags, "192.168.1.20"),
                           ipv4("wwan0", kUp, "10.64.1.2"), {"wlan1", IFF_UP, AF_PACKET, "", "", {1, 2, 3, 4, 5, 6}}};
    // The order of the names is kept, and it matters: the local network is taken from the first
    // default route that qualifies.
    for (auto& name : routeInterfaces) snapshot.defaultRoutes.push_back({name, AF_INET});
    for (auto& name : networkInterfaces) snapshot.networkRoutes.push_back({name, AF_INET});
    return snapshot;
}

// Each test starts with empty user defaults in a home of its own.
class ReachabilityStatus : public testing::Test {
protected:
    // Settings left by one test would otherwise steer the interface choice in the next.
    TemporaryHome home_{"reachability"};
};

// Judges each snapshot twice, as internet and as local network, because the two can differ:
// without any route the internet is 0 while eth0, up with an IPv4 address, still gives 1 for the
// local network.
TEST_F(ReachabilityStatus, InternetAndLocalNetworkFromInterfacesAndRoutes) {
    struct Case {
        const char* what;
        NetworkSnapshot snapshot;
        NetworkStatus internet;
        NetworkStatus wifi;
    };
    NetworkSnapshot unreadable;
    unreadable.interfacesReadable = false;
    // Default routes decide before network routes: wwan0 as default with eth0 as network route
    // gives 2, since the second list is not consulted. For tun9 both results are 0: its default
    // route makes it the local interface, yet no entry shows it as up.
    const Case cases[] = {
        {"no route", machine({}), NotReachable, ReachableViaWiFi},
        {"a wired network's route without a default route", machine({}, kUp, {"eth0"}), ReachableViaWiFi, ReachableViaWiFi},
        {"a cellular network's route only", machine({}, kUp, {"wwan0"}), ReachableViaWWAN, ReachableViaWiFi},
        {"cellular default route and a wired network's route", machine({"wwan0"}, kUp, {"eth0"}), ReachableViaWWAN,
         ReachableViaWiFi},
        {"network route over a link without carrier", machine({}, IFF_UP, {"eth0"}), NotReachable, NotReachable},
        {"network route over loopback", machine({}, kUp, {"lo"}), NotReachable, ReachableViaWiFi},
        {"wired default route", machine({"eth0"}), ReachableViaWiFi, ReachableViaWiFi},
        {"cellular default route only", machine({"wwan0"}), ReachableViaWWAN, ReachableViaWiFi},
        {"cellular and wired routes", machine({"wwan0", "eth0"}), ReachableViaWiFi, ReachableViaWiFi},
        {"route over a link without carrier", machine({"eth0"}, IFF_UP), NotReachable, NotReachable},
        {"route over loopback", machine({"lo"}), NotReachable, ReachableViaWiFi},
        {"route over an unknown interface", machine({"tun9"}), NotReachable, NotReachable},
        {"interface list unreadable", unreadable, NotReachable, NotReachable},
    };
    for (const auto& c : cases) {
        // The row's text is printed on failure, as the line number is the same for every row.
        EXPECT_EQ(Reachability::statusForSnapshot(Reachability::Kind::Internet, c.snapshot), c.internet) << c.what;
        EXPECT_EQ(Reachability::statusForSnapshot(Reachability::Kind::LocalWiFi, c.snapshot), c.wifi) << c.what;
    }
}

TEST_F(ReachabilityStatus, InterfaceSettingsOverrideTheAutomaticChoice) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // wwan0 comes first in the routes but is passed over as cellular, which leaves eth0.
    EXPECT_EQ(localNetworkInterfaceName(machine({"wwan0", "eth0"})), "eth0");
    EXPECT_EQ(cellularInterfaceName(machine({})), "wwan0");

    // The setting wins even when it is the worse choice: wlan1 is not running, so the status is 0
    // although eth0 would have given 1.
    defaults->setObject(Value("wlan1"), NetworkLocalInterfaceKey);
    EXPECT_EQ(Reachability::statusForSnapshot(Reachability::Kind::LocalWiFi, machine({"eth0"})), NotReachable);
    // Naming eth0 as cellular turns its default route from 1 into 2.
    defaults->setObject(Value("eth0"), NetworkCellularInterfaceKey);
    EXPECT_EQ(Reachability::statusForSnapshot(Reachability::Kind::Internet, machine({"eth0"})), ReachableViaWWAN);
}

TEST_F(ReachabilityStatus, MonitorReadsItsSourceAndPostsOnlyChanges) {
    NetworkSnapshot current = machine({});
    // The source captures current by reference, so assigning to it later acts like a change of the
    // network. The monitor must be owned by a shared_ptr, because evaluate reaches it through
    // weak_from_this when posting.
    auto monitor = std::make_shared<Reachability>(Reachability::Kind::Internet, [&] { return current; });
    int posts = 0;
    // Filtered by object, so only this monitor's posts are counted.
    auto token = NSNotificationCenter::defaultCenter().addObserverForName(
        kNetworkReachabilityChangedNotification, Value(monitor), nullptr, [&](const NSNotification&) { ++posts; });
    EXPECT_EQ(monitor->currentReachabilityStatus(), NotReachable);
    // The constructor already stored 0 as the last status, so this evaluation finds no change and
    // posts nothing.
    monitor->evaluate();
    current = machine({"wwan0"});
    EXPECT_EQ(monitor->currentReachabilityStatus(), ReachableViaWWAN);
    // The query above did not update the stored status, so the first call sees 0 become 2 and
    // posts; the second finds 2 again and stays silent.
    monitor->evaluate();
    monitor->evaluate();
    // Posts are queued on the main queue, so the count moves only once the run loop has run.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return posts == 1; }));
    current = machine({"eth0"});
    monitor->evaluate();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return posts == 2; }));
    // The observer refers to the local posts counter and must be gone before that goes out of
    // scope.
    NSNotificationCenter::defaultCenter().removeObserver(token.get());
}

// Netlink messages built by hand for the route parser.
class NetlinkWriter {
public:
    // Appends one RTM_NEWROUTE message. The header is written with length 0 and patched at the
    // end, when the size is known. A route with one four-byte attribute takes 16 bytes of header,
    // 12 of rtmsg and 8 of attribute, 36 in all.
    void route(unsigned char dstLen, unsigned char type, unsigned char table, std::vector<std::pair<unsigned short, NSData>> attributes,
               int family = AF_INET) {
        // Messages follow one another in the same buffer, so padding and length are measured from
        // this message's start.
        std::size_t start = bytes_.size();
        append(nlmsghdr{0, RTM_NEWROUTE, NLM_F_MULTI, 1, 0});
        rtmsg route = {};
        route.rtm_family = static_cast<unsigned char>(family);
        route.rtm_dst_len = dstLen;
        route.rtm_type = type;
        route.rtm_table = table;
        append(route);
        for (auto& [kind, payload] : attributes) {
            // The stored length covers the attribute header and payload but not the padding: a
            // two-byte payload is recorded as 6 and then padded to 8.
            rtattr attribute{static_cast<unsigned short>(RTA_LENGTH(payload.size())), kind};
            append(attribute);
            bytes_.insert(bytes_.end(), payload.begin(), payload.end());
            bytes_.resize(start + NLMSG_ALIGN(bytes_.size() - start));
        }
        auto length = static_cast<std::uint32_t>(bytes_.size() - start);
        // The length is the first field of nlmsghdr, so it goes to the very start of the message.
        // Copying through an offset stays valid after the buffer has grown and moved.
        std::memcpy(bytes_.data() + start, &length, sizeof length);
    }
    // Netlink carries these integers in host byte order, so the bytes are copied unswapped.
    static NSData u32(std::uint32_t v) {
        NSData d(4);
        std::memcpy(d.data(), &v, 4);
        return d;
    }
    // Builds a multipath payload: one bare rtnexthop per interface index, back to back. Each
    // records its own size of 8 bytes, so two hops take 16.
    static NSData hops(std::vector<int> indexes) {
        NSData d;
        for (int index : indexes) {
            rtnexthop hop{sizeof(rtnexthop), 0, 0, index};
            auto* p = reinterpret_cast<const std::uint8_t*>(&hop);
            d.insert(d.end(), p, p + sizeof hop);
        }
        return d;
    }
    NSData& bytes() { return bytes_; }

private:
    // Copies the object's raw bytes, so it suits only plain structures such as the netlink
    // headers.
    template <class T>
    void append(const T& value) {
        auto* p = reinterpret_cast<const std::uint8_t*>(&value);
        bytes_.insert(bytes_.end(), p, p + sizeof value);
    }
    NSData bytes_;
};

// Eight messages go in and four routes come out: the IPv4 default over 3, the network over 7, and
// one route for each hop, 4 and 5. The two link-local networks, the local table, the unreachable
// route and the short attribute yield nothing.
TEST(RouteParser, KeepsMainTableUnicastRoutesAndChecksLengths) {
    NetlinkWriter writer;
    writer.route(0, RTN_UNICAST, RT_TABLE_MAIN, {{RTA_OIF, NetlinkWriter::u32(3)}});
    writer.route(24, RTN_UNICAST, RT_TABLE_MAIN, {{RTA_DST, NSData{10, 79, 0, 0}}, {RTA_OIF, NetlinkWriter::u32(7)}});
    writer.route(16, RTN_UNICAST, RT_TABLE_MAIN, {{RTA_DST, NSData{169, 254, 0, 0}}, {RTA_OIF, NetlinkWriter::u32(10)}});
    NSData linkLocal(16, 0);
    linkLocal[0] = 0xfe;
    linkLocal[1] = 0x80;
    writer.route(64, RTN_UNICAST, RT_TABLE_MAIN, {{RTA_DST, linkLocal}, {RTA_OIF, NetlinkWriter::u32(11)}}, AF_INET6);
    // The header leaves the table unspecified and the attribute names the local table, so this is
    // not a main-table route despite its prefix length 0.
    writer.route(0, RTN_UNICAST, RT_TABLE_UNSPEC, {{RTA_TABLE, NetlinkWriter::u32(RT_TABLE_LOCAL)}, {RTA_OIF, NetlinkWriter::u32(8)}});
    writer.route(0, RTN_UNREACHABLE, RT_TABLE_MAIN, {{RTA_OIF, NetlinkWriter::u32(9)}});
    // There is no RTA_OIF here; the interfaces come from the hops, and one message has to yield
    // two routes of the same family.
    writer.route(0, RTN_UNICAST, RT_TABLE_MAIN, {{RTA_MULTIPATH, NetlinkWriter::hops({4, 5})}}, AF_INET6);
    // An interface index needs four bytes, and this attribute carries two.
    writer.route(0, RTN_UNICAST, RT_TABLE_MAIN, {{RTA_OIF, NSData{1, 0}}});
    auto routes = parseRoutes(writer.bytes().data(), writer.bytes().size());
    // Fatal on a mismatch, because the lines below index into the result.
    ASSERT_EQ(routes.size(), 4u);
    EXPECT_EQ(routes[0].interfaceIndex, 3u);
    EXPECT_EQ(routes[0].family, AF_INET);
    EXPECT_TRUE(routes[0].isDefault);
    EXPECT_EQ(routes[1].interfaceIndex, 7u) << "the link's own network";
    EXPECT_FALSE(routes[1].isDefault);
    EXPECT_EQ(routes[2].interfaceIndex, 4u);
    EXPECT_EQ(routes[3].interfaceIndex, 5u);
    EXPECT_EQ(routes[3].family, AF_INET6);
    EXPECT_TRUE(routes[3].isDefault);

    // A message whose length runs past the end is dropped, not read.
    NetlinkWriter truncated;
    truncated.route(0, RTN_UNICAST, RT_TABLE_MAIN, {{RTA_OIF, NetlinkWriter::u32(3)}});
    // Tries every shorter length from 0 up to one byte less than the whole message, so the cut
    // falls in turn inside the header, the rtmsg and the attribute.
    for (std::size_t cut = 0; cut < truncated.bytes().size(); ++cut) {
        NSData part(truncated.bytes().begin(), truncated.bytes().begin() + std::ptrdiff_t(cut));
        EXPECT_TRUE(parseRoutes(part.data(), part.size()).empty()) << cut;
    }

    // A last message whose unaligned length ends within the data, followed by nothing more: the
    // step to the next message must not run past the end.
    const std::uint8_t unaligned[] = {0x29, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5a, 0x84, 0x84, 0, 0x84, 0x84,
                                      0x10, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x5a, 0x84, 0x84,
                                      0, 0x84, 0x84, 0x10, 0, 0, 0, 0x10, 0, 0, 0};
    // The copy holds just these bytes, so a read beyond them leaves the vector's contents instead
    // of landing in neighbouring data.
    std::vector<std::uint8_t> exact(std::begin(unaligned), std::end(unaligned));
    EXPECT_TRUE(parseRoutes(exact.data(), exact.size()).empty());
}

// Depends on the machine only for a readable interface list with a loopback entry. A machine
// without routes passes too, as the loops then have nothing to check.
TEST(RouteParser, ReadsTheMachinesRoutesAndInterfaces) {
    auto interfaces = readNetworkInterfaces();
    ASSERT_TRUE(interfaces.has_value());
    bool loopback = false;
    for (const auto& entry : *interfaces) loopback = loopback || (entry.flags & IFF_LOOPBACK);
    EXPECT_TRUE(loopback);
    const NetworkRoutes routes = readRoutes();
    // The kernel reports a route's interface by index, so a name here shows that the index was
    // resolved.
    for (const auto& route : routes.defaults) EXPECT_FALSE(route.interfaceName.empty());
    for (const auto& route : routes.networks) EXPECT_FALSE(route.interfaceName.empty());
}

}  // namespace

namespace {

TEST(HostReachability, LoopbackHostsFollowTheLoopbackInterfaceOthersTheInternetAndTheHookDecidesFirst) {
    NetworkSnapshot snapshot = machine({"eth0"});
    // Both monitors read the same snapshot by reference, so one assignment changes what each of
    // them sees. They can live on the stack because this test only queries them and expects no
    // notification.
    auto source = [&snapshot] { return snapshot; };
    Reachability loopback("127.0.0.1", source);
    Reachability named("service.example", source);
    EXPECT_EQ(loopback.kind(), Reachability::Kind::Host);
    EXPECT_EQ(loopback.hostName(), "127.0.0.1");
    EXPECT_EQ(loopback.currentReachabilityStatus(), ReachableViaWiFi);
    EXPECT_EQ(named.currentReachabilityStatus(), ReachableViaWiFi);
    snapshot = machine({});
    EXPECT_EQ(loopback.currentReachabilityStatus(), ReachableViaWiFi);
    EXPECT_EQ(named.currentReachabilityStatus(), NotReachable);
    // With no loopback entry left, even the loopback host is unreachable.
    snapshot.interfaces.clear();
    EXPECT_EQ(loopback.currentReachabilityStatus(), NotReachable);

    // The hook answers for one name only; for the other it returns nullopt, and the monitor falls
    // back to the snapshot, which still gives 0.
    Reachability::setHostStatusHook([](const std::string& host) -> std::optional<NetworkStatus> {
        if (host == "service.example") return ReachableViaWWAN;
        return std::nullopt;
    });
    EXPECT_EQ(named.currentReachabilityStatus(), ReachableViaWWAN);
    EXPECT_EQ(loopback.currentReachabilityStatus(), NotReachable);
    // The hook is shared by the whole process and would keep deciding for host monitors in later
    // tests.
    Reachability::setHostStatusHook(nullptr);
    EXPECT_EQ(named.currentReachabilityStatus(), NotReachable);
}

}  // namespace
