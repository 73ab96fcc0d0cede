// Publishing against the real avahi-daemon of a private network namespace, read back with avahi-browse.

#include "platform/network/net_service_publisher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "platform/foundation/ns_run_loop.h"
#include "tests/support/avahi_namespace.h"

namespace {

// Checks the publisher from the outside: the result callbacks fill a PublisherTestOutcome, while
// avahi-browse tells what the daemon really announces. Both arrive with a delay, so the tests run
// the main run loop until a condition holds. One test goes through publication, TXT update,
// withdrawal and a name clash, the other covers a namespace without a daemon.
const char* const kPublisherTestType = "_kz-media._tcp";

struct PublisherTestOutcome {
    // Empty until the callback has run, which tells "no answer yet" from a failure.
    std::optional<bool> published;
    std::string error;
};

// The callback holds a reference, so the outcome must outlive every result that can still be
// delivered.
NetServicePublisher::Result publisherTestRecord(PublisherTestOutcome& outcome) {
    return [&outcome](bool published, const std::string& error) {
        outcome.published = published;
        outcome.error = error;
    };
}

std::optional<AvahiNamespace::BrowsedService> publisherTestFind(const std::string& name) {
    for (const auto& service : AvahiNamespace::browse(kPublisherTestType))
        if (service.name == name) return service;
    return std::nullopt;
}

// Sorting both sides' order away is needed because the TXT strings need not come back in the order
// they were set.
std::vector<std::string> publisherTestSorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
}

}  // namespace

TEST(NetServicePublisherNamespace, APublishedServiceShowsWithItsPortAndTXTRecordUntilItIsWithdrawn) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    ASSERT_TRUE(runMainRunLoopUntil(&NetServicePublisher::serviceDiscoveryRunning));

    NetServicePublisher publisher("local.", kPublisherTestType, "Mirovo on test box", 4321);
    publisher.setTXTRecord({{"type", "mobile"}, {"model", "x86_64"}});
    PublisherTestOutcome outcome;
    publisher.publish(publisherTestRecord(outcome));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return outcome.published.has_value(); }));
    ASSERT_TRUE(*outcome.published) << outcome.error;

    auto seen = publisherTestFind("Mirovo on test box");
    ASSERT_TRUE(seen) << "avahi-browse does not list the service";
    EXPECT_EQ(seen->port, 4321);
    EXPECT_EQ(publisherTestSorted(seen->txt), (std::vector<std::string>{"model=x86_64", "type=mobile"}));

    // A TXT change reaches the network without a new publication.
    publisher.setTXTRecord({{"type", "mobile"}, {"user", "ABC"}});
    // Each check browses anew; the old record may be seen for a while, so a mismatch means trying
    // again rather than failing.
    EXPECT_TRUE(runMainRunLoopUntil([&] {
        auto now = publisherTestFind("Mirovo on test box");
        return now && publisherTestSorted(now->txt) == std::vector<std::string>{"type=mobile", "user=ABC"};
    }));

    publisher.stop();
    EXPECT_TRUE(runMainRunLoopUntil([&] { return !publisherTestFind("Mirovo on test box"); }));

    // Published again, it comes back; a second service of the same name is renamed, not refused.
    PublisherTestOutcome again;
    // The same object publishes after stop(): a new group is made, and the raised generation does
    // not block the new result.
    publisher.publish(publisherTestRecord(again));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return again.published.has_value(); }));
    EXPECT_TRUE(*again.published) << again.error;
    // Both services come from this host, so the clash shows while the twin is being added, before
    // its group is committed.
    NetServicePublisher twin("local.", kPublisherTestType, "Mirovo on test box", 4322);
    PublisherTestOutcome twinOutcome;
    twin.publish(publisherTestRecord(twinOutcome));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return twinOutcome.published.has_value(); }));
    EXPECT_TRUE(*twinOutcome.published) << twinOutcome.error;
    // The exact new name is avahi's choice; the test asks only that it differs and, below, that it
    // can be browsed.
    EXPECT_NE(twin.publishedName(), "Mirovo on test box");
    EXPECT_TRUE(runMainRunLoopUntil([&] { return publisherTestFind(twin.publishedName()).has_value(); }));
}

TEST(NetServicePublisherNamespace, WithoutAvahiDaemonAPublicationFailsWithAReason) {
    // The namespace is started without daemons, so the client never gets to the running state.
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside(AvahiNamespace::Daemons::None);

    EXPECT_FALSE(NetServicePublisher::serviceDiscoveryRunning());
    NetServicePublisher publisher("local.", kPublisherTestType, "Mirovo on lonely box", 4321);
    PublisherTestOutcome outcome;
    publisher.publish(publisherTestRecord(outcome));
    // The failure is known inside publish() but delivered through the main queue, so the loop has
    // to run here too.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return outcome.published.has_value(); }));
    EXPECT_FALSE(*outcome.published);
    EXPECT_FALSE(outcome.error.empty());
}
