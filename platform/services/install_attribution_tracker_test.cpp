/*
 * Runs the tracker against a loopback HTTP peer and checks both ends: the requests the peer
 * received and the calls the delegate got. The fixture stores the peer's address as endpoint and
 * starts a tracker; each test measures actions, waits with settle() and then counts. Fresh
 * trackers made inside the tests have no requests under way, so what holds them back is the state
 * in the user defaults or their not being started.
 */
#include "platform/services/install_attribution_tracker.h"

#include <gtest/gtest.h>

#include "platform/foundation/json.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/network/digest.h"
#include "platform/services/service_settings.h"
#include "tests/support/loopback_http_peer.h"
#include "tests/support/temporary_home.h"

namespace {

class RecordingAttributionDelegate : public InstallAttributionTrackerDelegate {
public:
    void attributionTrackerDidSucceed(const std::string& data) override { successes.push_back(data); }
    void attributionTrackerDidFail(const NSErrorPtr& error) override { failures.push_back(error); }
    std::vector<std::string> successes;
    std::vector<NSErrorPtr> failures;
};

class AttributionTest : public testing::Test {
protected:
    void SetUp() override {
        // Stored in the user defaults, where serviceSetting() looks first.
        NSUserDefaults::standardUserDefaults()->setObject(Value(peer_.urlFor("/report")), InstallAttributionEndpointKey);
        tracker_->startTracker("18562", "conversion-key-0123");
        tracker_->setDelegate(delegate_);
    }
    // The order matters: the empty sync waits for the reports already queued, and only then are
    // their delegate calls on the main queue, for the run loop pass to deliver.
    void settle() {
        tracker_->sendQueue()->sync([] {});
        NSRunLoop::mainRunLoop().runOnce(std::chrono::steady_clock::now());
    }

    // Declared first, so it is set up before the other members and taken down after them.
    TemporaryHome home_{"attribution"};
    LoopbackHTTPPeer peer_;
    std::shared_ptr<InstallAttributionTracker> tracker_ = std::make_shared<InstallAttributionTracker>();
    std::shared_ptr<RecordingAttributionDelegate> delegate_ = std::make_shared<RecordingAttributionDelegate>();
};

TEST_F(AttributionTest, InstallUpdateAndOpenAreReportedOnceEachAndSignedWithoutTheKey) {
    tracker_->measureInstall();
    tracker_->measureUpdate();
    tracker_->measureAction("open");
    settle();
    // The first "open" has ended by now, so the remembered key stops this one, not the set of
    // requests under way.
    tracker_->measureAction("open");
    settle();
    auto requests = peer_.requests();
    ASSERT_EQ(requests.size(), 3u);
    std::vector<std::string> actions;
    for (const auto& request : requests) {
        Value report = NSJSONSerialization::JSONObjectWithString(request.body);
        actions.push_back(report["action"].stringValue());
        EXPECT_EQ(report["advertiser_id"], Value("18562"));
        EXPECT_EQ(report["debug"], Value(false));
        EXPECT_EQ(request.body.find("conversion-key"), std::string::npos);
        NSData signature = hmacSHA256Digest("conversion-key-0123", request.body.data(), request.body.size());
        // The peer's header map is read with lower-case names.
        EXPECT_EQ(request.headers.at("x-attribution-signature"), hexString(signature));
    }
    EXPECT_EQ(actions, (std::vector<std::string>{"install", "update", "open"}));
    EXPECT_EQ(delegate_->successes.size(), 3u);
    // Four were measured though three were sent, as the repeated "open" is still recorded.
    EXPECT_EQ(tracker_->measuredActions().size(), 4u);

    // Remembered across trackers; allowed duplicates are sent again, in debug mode.
    auto next = std::make_shared<InstallAttributionTracker>();
    next->startTracker("18562", "conversion-key-0123");
    // This tracker has sent nothing itself; the key "install" left in the user defaults holds it
    // back.
    next->measureInstall();
    next->sendQueue()->sync([] {});
    EXPECT_EQ(peer_.requests().size(), 3u);
    next->setAllowDuplicateRequests(true);
    next->setDebugMode(true);
    next->measureInstall();
    next->sendQueue()->sync([] {});
    ASSERT_EQ(peer_.requests().size(), 4u);
    EXPECT_EQ(NSJSONSerialization::JSONObjectWithString(peer_.requests()[3].body)["debug"], Value(true));
}

TEST_F(AttributionTest, NothingIsSentWithoutAnEndpointOrBeforeTheStartAndAFailureIsReportedAndRetried) {
    // With an empty endpoint send() gives up before posting and frees the key, which lets the same
    // tracker send "install" further down.
    NSUserDefaults::standardUserDefaults()->setObject(Value(""), InstallAttributionEndpointKey);
    tracker_->measureInstall();
    settle();
    auto unstarted = std::make_shared<InstallAttributionTracker>();
    NSUserDefaults::standardUserDefaults()->setObject(Value(peer_.urlFor("/report")), InstallAttributionEndpointKey);
    unstarted->measureInstall();
    unstarted->sendQueue()->sync([] {});
    EXPECT_TRUE(peer_.requests().empty());

    // A 503 is an answer outside 200 to 299, so it fails and is not remembered.
    peer_.setResponse(503, "busy");
    tracker_->measureInstall();
    settle();
    ASSERT_EQ(delegate_->failures.size(), 1u);
    EXPECT_EQ(delegate_->failures[0]->domain(), InstallAttributionErrorDomain);
    EXPECT_EQ(delegate_->failures[0]->code(), 503);
    peer_.setResponse(200);
    tracker_->measureInstall();
    settle();
    // One request was answered with 503 and one with 200; the two early attempts never reached the
    // peer.
    EXPECT_EQ(peer_.requests().size(), 2u);
    EXPECT_EQ(delegate_->successes.size(), 1u);
}

}  // namespace
