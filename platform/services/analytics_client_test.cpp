/*
 * Runs the analytics client against an HTTP peer on the loopback interface and checks what is
 * sent, what is kept after a failure and what survives in the archive. The fixture points the
 * endpoint setting at the peer before each test, and flushAndWait drives a send to its end by
 * turning the main run loop. Tests that need to look at the middle of a send hold the peer's
 * answer back instead.
 */
#include "platform/services/analytics_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/foundation/json.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/loopback_http_peer.h"
#include "tests/support/temporary_home.h"

namespace {

class AnalyticsClientTest : public testing::Test {
protected:
    void SetUp() override {
        // The client reads this setting on every flush, so a test can change it later, even for a
        // client that already exists.
        NSUserDefaults::standardUserDefaults()->setObject(Value(peer_.urlFor("/track")), AnalyticsClientEndpointKey);
    }
    // Flushes from the main thread and turns its run loop until the send ended.
    static void flushAndWait(AnalyticsClient& client) {
        client.flush();
        // A fatal assertion needs a function returning void and leaves only this helper, so a test
        // goes on to its own checks after a timeout.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return !client.isFlushing(); }));
    }
    static Value batch(const LoopbackHTTPRequest& request) { return NSJSONSerialization::JSONObjectWithString(request.body); }

    TemporaryHome home_{"analytics-client"};
    LoopbackHTTPPeer peer_;
};

TEST_F(AnalyticsClientTest, AFlushSendsTheQueuedEventsWithTheirPropertiesAndEmptiesTheQueue) {
    auto client = std::make_shared<AnalyticsClient>("token-1", 0);
    client->track("Video_Play", {{"Status", Value("Play_Success")}, {"Origination", Value("Recent")}});
    client->track("Sign_Out", {});
    EXPECT_EQ(client->queuedEventCount(), 2u);
    // Tracking alone must not cause a request.
    EXPECT_TRUE(peer_.requests().empty());

    flushAndWait(*client);
    auto requests = peer_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/track");
    EXPECT_EQ(requests[0].headers["content-type"], "application/json");
    Value sent = batch(requests[0]);
    EXPECT_EQ(sent["token"], Value("token-1"));
    ASSERT_EQ(sent["events"].count(), 2u);
    EXPECT_EQ(sent["events"][0]["event"], Value("Video_Play"));
    EXPECT_EQ(sent["events"][0]["properties"]["Origination"], Value("Recent"));
    EXPECT_EQ(sent["events"][1]["event"], Value("Sign_Out"));
    EXPECT_EQ(client->queuedEventCount(), 0u);

    // The queue is empty now, so flush returns before starting a send and the request count stays
    // at 1.
    flushAndWait(*client);
    EXPECT_EQ(peer_.requests().size(), 1u) << "an empty queue sends nothing";
}

TEST_F(AnalyticsClientTest, LargeQueuesGoInBatchesOfFifty) {
    auto client = std::make_shared<AnalyticsClient>("token-1", 0);
    for (int i = 0; i < 120; ++i) client->track("E", {{"n", Value(i)}});
    flushAndWait(*client);
    auto requests = peer_.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(batch(requests[0])["events"].count(), 50u);
    EXPECT_EQ(batch(requests[2])["events"].count(), 20u);
    // The third batch starts at event 100, so its index 19 is event 119, the last one tracked.
    // This shows that order holds across batches.
    EXPECT_EQ(batch(requests[2])["events"][19]["properties"]["n"], Value(119));
}

TEST_F(AnalyticsClientTest, AFailedSendKeepsTheQueueAndItIsFlushingWhileASendRuns) {
    auto client = std::make_shared<AnalyticsClient>("token-1", 0);
    client->track("First", {});
    peer_.setResponse(500, "{\"error\":\"down\"}");
    // Keeps the answer back so that the send stays under way while the checks below run.
    peer_.hold();
    // From a thread whose run loop never turns: the send goes on by itself.
    std::thread([client] { client->flush(); }).join();
    // Once the request has arrived, the first event is in sending_, so the next one tracked is
    // sure to land in queue_ and not in the same batch.
    ASSERT_TRUE(peer_.waitForRequests(1));
    EXPECT_TRUE(client->isFlushing());
    client->track("Second", {});
    client->flush();  // a send is under way: nothing more
    peer_.release();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !client->isFlushing(); }));
    // Still one request: the second flush was ignored, and a failed batch ends the send without a
    // retry or a further batch.
    EXPECT_EQ(peer_.requests().size(), 1u);
    auto kept = client->queuedEvents();
    ASSERT_EQ(kept.size(), 2u);
    // The failed event went back in front of the one tracked during the send.
    EXPECT_EQ(kept[0].at("event"), Value("First"));
    EXPECT_EQ(kept[1].at("event"), Value("Second"));

    peer_.setResponse(200);
    flushAndWait(*client);
    // Both events now fit in a single batch, the failed one included.
    EXPECT_EQ(batch(peer_.requests().back())["events"].count(), 2u);
    EXPECT_EQ(client->queuedEventCount(), 0u);
}

TEST_F(AnalyticsClientTest, WithoutAnEndpointOrAnswerNothingLeavesAndTheQueueIsKept) {
    NSUserDefaults::standardUserDefaults()->setObject(Value(""), AnalyticsClientEndpointKey);
    auto client = std::make_shared<AnalyticsClient>("token-1", 0);
    client->track("E", {});
    client->flush();
    // Holds without turning the run loop, because flush returned before it marked a send as
    // running.
    EXPECT_FALSE(client->isFlushing());
    EXPECT_EQ(client->queuedEventCount(), 1u);

    // A scheme other than http and https is refused.
    NSUserDefaults::standardUserDefaults()->setObject(Value("file:///etc/passwd"), AnalyticsClientEndpointKey);
    // This time a send does start and fails on the client's queue, so the run loop has to be
    // turned until the event is back.
    flushAndWait(*client);
    EXPECT_EQ(client->queuedEventCount(), 1u);
    EXPECT_TRUE(peer_.requests().empty());
}

// Uses different limits for the two hooks, three events in the queue and two in the archive, so
// that the test can tell which one did the trimming.
class TrimmingDelegate : public AnalyticsClientDelegate {
public:
    // Runs before the new event is added, so trimming to 2 leaves 3 afterwards. Tracking 0 to 4
    // thus ends with 2, 3 and 4.
    void analyticsWillCacheEvent(AnalyticsClient&, std::deque<ValueDictionary>& queue) override {
        while (queue.size() >= 3) queue.pop_front();
    }
    void analyticsWillArchiveEvents(AnalyticsClient&, std::vector<ValueDictionary>& events) override {
        // Drops from the front, so the newest two remain: 2, 3, 4 becomes 3, 4.
        if (events.size() > 2) events.erase(events.begin(), events.end() - 2);
    }
};

TEST_F(AnalyticsClientTest, TheDelegateTrimsTheQueueAndTheArchiveWhichANewClientReadsOnce) {
    // The client holds its delegate weakly, so the test has to keep this pointer for the hooks to
    // be called.
    auto delegate = std::make_shared<TrimmingDelegate>();
    auto client = std::make_shared<AnalyticsClient>("token-2", 0);
    client->setDelegate(delegate);
    for (int i = 0; i < 5; ++i) client->track("E", {{"n", Value(i)}});
    auto queued = client->queuedEvents();
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[0].at("properties")["n"], Value(2));

    // The client archives from its observer during this call, so the file can be checked right
    // after it.
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
    const std::string path = AnalyticsClient::archivePathForToken("token-2");
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(path.find("token-2"), std::string::npos) << "the token is not part of the file name";
    // Destroying the first client removes its observers, so it cannot write the archive again
    // behind the second one.
    client.reset();

    auto again = std::make_shared<AnalyticsClient>("token-2", 0);
    auto restored = again->queuedEvents();
    ASSERT_EQ(restored.size(), 2u);
    EXPECT_EQ(restored[0].at("properties")["n"], Value(3));
    EXPECT_EQ(restored[1].at("properties")["n"], Value(4));
    // Reading the archive consumed it; a third client of this token would start empty.
    EXPECT_FALSE(std::filesystem::exists(path));
    // Another token maps to another file, so it sees none of these events.
    EXPECT_EQ(std::make_shared<AnalyticsClient>("token-3", 0)->queuedEventCount(), 0u);
}

}  // namespace
