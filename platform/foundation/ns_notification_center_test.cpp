/*
 * Checks who gets a notification, when it arrives and when deliveries stop. The filter and
 * self-removal tests deliver directly during the post; the queue test has to run the main run loop
 * before anything arrives. The exit test uses the shared default center in a child process, while
 * the others make their own center.
 */
#include "platform/foundation/ns_notification_center.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/foundation/ns_run_loop.h"

namespace {

// Globals, because an exit handler takes no arguments and cannot capture locals.
int exitProbeOwner = 0;
bool exitProbeSeen = false;

// Runs after the static objects made later are destroyed, as a queue thread does when it lets go of the
// last observer while the process exits.
void postAndRemoveAtExit() {
    NSNotificationCenter& center = NSNotificationCenter::defaultCenter();
    center.postNotificationName("ExitProbe");
    center.removeObserver(&exitProbeOwner);
    // Replaces the status given to std::exit: 0 reports that the observer was still called, 3 that
    // it was not.
    _exit(exitProbeSeen ? 0 : 3);
}

TEST(NSNotificationCenter, TheDefaultCenterOutlivesTheStaticObjectsAtExit) {
    // A fresh process, so that the exit handler is registered before the default center is made.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(postAndRemoveAtExit);
            NSNotificationCenter::defaultCenter().addObserver(&exitProbeOwner, "ExitProbe", Value(),
                                                              [](const NSNotification&) { exitProbeSeen = true; });
            std::exit(1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(NSNotificationCenter, FiltersByNameAndObject) {
    NSNotificationCenter center;
    std::vector<std::string> seen;
    int owner = 0;
    center.addObserver(&owner, "A", Value(), [&](const NSNotification& n) { seen.push_back("any:" + n.object.stringValue()); });
    center.addObserver(&owner, "A", Value("k1"), [&](const NSNotification& n) { seen.push_back("k1:" + n.object.stringValue()); });
    center.addObserver(&owner, "", Value(), [&](const NSNotification& n) { seen.push_back("all:" + n.name); });
    center.postNotificationName("A", Value("k1"));
    center.postNotificationName("A", Value("k2"));
    center.postNotificationName("B");
    // A with k1 passes the three filters, A with k2 fails the k1 one, and B reaches just the
    // registration with the empty name.
    EXPECT_EQ(seen, (std::vector<std::string>{"any:k1", "k1:k1", "all:A", "any:k2", "all:A", "all:B"}));
    seen.clear();
    center.removeObserver(&owner, "A");
    center.postNotificationName("A", Value("k1"));
    EXPECT_EQ(seen, (std::vector<std::string>{"all:A"}));
    center.removeObserver(&owner);
    center.postNotificationName("A");
    EXPECT_EQ(seen.size(), 1u);
}

TEST(NSNotificationCenter, QueueDeliveryIsAsynchronousAndStopsAfterRemoval) {
    NSNotificationCenter center;
    int delivered = 0;
    ValueDictionary info;
    auto token = center.addObserverForName("N", Value(), DispatchQueue::main(), [&](const NSNotification& n) {
        ++delivered;
        info = n.userInfo;
    });
    center.postNotificationName("N", Value(), {{"key", Value(3)}});
    EXPECT_EQ(delivered, 0);
    EXPECT_TRUE(runMainRunLoopUntil([&] { return delivered == 1; }));
    EXPECT_EQ(info["key"].integerValue(), 3);

    center.postNotificationName("N");
    // The delivery is already queued at this point; draining the queue below must find the
    // registration inactive and leave delivered at 1.
    center.removeObserver(token.get());
    NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now());
    while (DispatchQueue::drainMainQueue() > 0) {
    }
    EXPECT_EQ(delivered, 1);
}

TEST(NSNotificationCenter, ObserverMayRemoveItselfWhileBeingCalled) {
    NSNotificationCenter center;
    int calls = 0;
    int owner = 0;
    center.addObserver(&owner, "N", Value(), [&](const NSNotification&) {
        ++calls;
        // Would deadlock if the center held its lock during the call. The post in progress still
        // holds the registration, so this block is not destroyed while it runs.
        center.removeObserver(&owner);
    });
    center.postNotificationName("N");
    center.postNotificationName("N");
    EXPECT_EQ(calls, 1);
}

}  // namespace
