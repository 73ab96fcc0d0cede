// Browsing against the real avahi-daemon of a private network namespace, with services published by
// the platform's own publisher.

#include "platform/network/net_service_browser.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/foundation/ns_run_loop.h"
#include "platform/network/net_service_publisher.h"
#include "tests/support/avahi_namespace.h"

// Follows one service from its announcement to its withdrawal, running the main run loop until the
// queued callbacks have filled `found` and `removed`. The browser starts before the publisher, so
// the service arrives as a new event. A second service of another type is published alongside to
// show that the browser keeps to its own type. Outside the namespace the test only starts itself
// again inside it.
TEST(NetServiceBrowserNamespace, APublishedServiceIsFoundWithAddressPortAndTXTAndGoesWhenWithdrawn) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    ASSERT_TRUE(runMainRunLoopUntil(&NetServicePublisher::serviceDiscoveryRunning));

    std::map<std::string, NetServiceBrowser::Service> found;
    std::vector<std::string> removed;
    NetServiceBrowser browser(
        "local.", "_kz-browse._tcp", [&](const NetServiceBrowser::Service& service) { found[service.name] = service; },
        [&](const std::string& name) { removed.push_back(name); });

    NetServicePublisher publisher("local.", "_kz-browse._tcp", "Box one", 8009);
    publisher.setTXTRecord({{"id", "abc"}, {"fn", "Living room"}});
    publisher.publish([](bool, const std::string&) {});
    NetServicePublisher other("local.", "_kz-other._tcp", "Not browsed", 1);
    other.publish([](bool, const std::string&) {});

    ASSERT_TRUE(runMainRunLoopUntil([&] { return found.count("Box one") == 1; }));
    const auto& service = found["Box one"];
    EXPECT_EQ(service.port, 8009);
    // Maps compare by key, so the order in which the TXT pairs travel does not matter.
    EXPECT_EQ(service.txt, (std::map<std::string, std::string>{{"fn", "Living room"}, {"id", "abc"}}));
    EXPECT_FALSE(service.address.empty());
    // IPv6 text always holds a colon, IPv4 text never does.
    EXPECT_EQ(service.address.find(':'), std::string::npos) << "an IPv4 address: " << service.address;

    publisher.stop();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !removed.empty(); }));
    EXPECT_EQ(removed.front(), "Box one");
    EXPECT_EQ(found.count("Not browsed"), 0u);
}
