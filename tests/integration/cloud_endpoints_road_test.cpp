// A signed-in cloud client end to end on the loopback cloud: it lists the library in full, a timed
// poll and a long poll each see a changed stamp and the differential listing brings the change, and a
// share, a collection addition and a referral run through to their outcomes. Every request carries
// the signature the peer recomputes on its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZAuthHelper.h"
#include "app/Device/KZMediaAPIClient.h"
#include "app/Device/KZMediaAPIPoller.h"
#include "app/Device/KZMediaAPITimedLongPoller.h"
#include "app/Device/KZReferralManager.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/media_api_completion.h"
#include "tests/support/media_api_signature_check.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/ui_test_environment.h"

namespace {

// One long test drives a media client against a scripted loopback peer, and its stages depend on
// one another. Each answer is scripted before the call that consumes it, the stamp one listing
// leaves on the client becomes the since of the next, and the item the timed poll finds is later
// added to a collection. The poller delegate turns status answers into differential listings and
// keeps their results under a mutex for the test to wait on. Delayed blocks are held in a queue
// and released by hand. At the end the peer's recorded requests are compared as one ordered list.
const char* const kCloudRoadSigningKey = "cldkey";

// The JSON is joined without escaping, so the arguments must hold no quotes or backslashes. The
// status decides where a differential listing puts the item: "active" lands in activeItems,
// "deleted" in deletedItems.
std::string cloudRoadItem(const std::string& id, const std::string& title, const std::string& status = "active") {
    return R"({"id":")" + id + R"(","title":")" + title + R"(","media_type":"video","status":")" + status + R"("})";
}

// What the cloud device does with a status answer: a stamp newer than the last listing starts a
// differential listing with it.
class CloudRoadPollerDelegate : public KZMediaAPIPollerDelegate {
public:
    explicit CloudRoadPollerDelegate(std::shared_ptr<KZMediaAPIClient> client) : client_(std::move(client)) {}
    double pollTimeoutInterval() const override { return -1.0; }
    void mediaAPIPollerStatusRetrievalSuccessWithDictionary(KZMediaAPIPoller&, const Value& answer) override {
        // The larger of the two stamps counts: 9 and 4 give 9, 9 and 12 give 12.
        Value stamp = answer["mod_date"].integerValue() > answer["devices_mod_date"].integerValue() ? answer["mod_date"]
                                                                                                   : answer["devices_mod_date"];
        // With no stored stamp any answer starts a listing. Otherwise an equal or older one is
        // dropped, so a status answer that repeats 9 after the listing for 9 does not list again.
        Value stored = client_->contentModDateOnLastRetrieval();
        if (stored && stamp.integerValue() <= stored.integerValue()) return;
        // Has to come before the listing: the scripted listing answers carry no stamp of their
        // own, yet the client must hold 9 afterwards. The request still asks since the previous
        // stamp, so handing over 9 goes out as since=5.
        client_->setTimestampJustAcquiredByPollToBeUsedForContentRefresh(stamp);
        client_->retrieveHubContent(
            [this](const std::shared_ptr<KZHubContentResult>& result, const NSErrorPtr&) {
                // The completion captures this, so the delegate must live until the listing has
                // answered. A null result takes a slot too and is caught by the test's assertion
                // on it.
                std::lock_guard lock(mutex_);
                listings_.push_back(result);
            },
            true, 0, 50);
    }
    // Listings are numbered from 0 in order of arrival, across both pollers. Returns null when the
    // listing does not arrive in time.
    std::shared_ptr<KZHubContentResult> waitForListing(std::size_t index) {
        bool arrived = runMainRunLoopUntil([&] {
            std::lock_guard lock(mutex_);
            return listings_.size() > index;
        });
        if (!arrived) return nullptr;
        // The predicate gave up its lock after each check so that the completion could add a
        // result; reading the vector needs the lock again.
        std::lock_guard lock(mutex_);
        return listings_[index];
    }

private:
    std::shared_ptr<KZMediaAPIClient> client_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<KZHubContentResult>> listings_;
};

// An element that is no KZMediaItem is skipped and shortens the list, while an item without a
// title still shows up as an empty string.
std::vector<std::string> cloudRoadTitles(const ValueArray& items) {
    std::vector<std::string> titles;
    for (const auto& value : items) {
        if (auto item = value.asObjectOf<KZMediaItem>()) titles.push_back(item->title().value_or(""));
    }
    return titles;
}

class CloudEndpointsRoad : public testing::Test {
protected:
    void SetUp() override {
        // The signature check at the end of the test uses the same constant, so the client's
        // setting and the expected value cannot drift apart.
        KZApplicationSettings::sharedInstance()->writeString(kCloudRoadSigningKey, KZAuthHelperSharedSigningKeySetting, false);
        NSURLConnection::setTestTrustedCertificateFile(LoopbackMediaAPIPeer::tlsCertificateFile());
        UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
        // The client was built from this device; here the device gets the client in return.
        registered.cloud->setMediaAPIClient(client);
        // Set by hand because this test never runs a sign-in.
        registered.cloud->setState(KZDeviceState_Connected);
        // The timed poller's five seconds pass when the test says so.
        client->setDelayedDispatch([this](double, const DispatchQueuePtr& queue, std::function<void()> block) {
            std::lock_guard lock(delaysMutex);
            delays.emplace_back(queue, std::move(block));
        });
    }
    void TearDown() override { NSURLConnection::setTestTrustedCertificateFile(""); }
    // Releases the oldest held block and returns false if none turns up in time. It waits first
    // because the poller may ask for its delay only after the test has called this.
    bool stepDelay() {
        if (!runMainRunLoopUntil([&] {
                std::lock_guard lock(delaysMutex);
                return !delays.empty();
            })) {
            return false;
        }
        std::lock_guard lock(delaysMutex);
        // The pair is moved into a new object, not bound by reference, so it survives the
        // pop_front that follows.
        auto [queue, block] = std::move(delays.front());
        delays.pop_front();
        // Handed to its queue instead of being called here: a block that asks for another delay
        // locks delaysMutex, which this method still holds.
        queue->async(std::move(block));
        return true;
    }

    // The order of these members matters: the registered cloud needs the peer's port, and the
    // client needs the registered cloud.
    UITestEnvironment environment{"cloud-endpoints-road"};
    LoopbackMediaAPIPeer peer{true};
    RegisteredTestCloud registered{"cloud.localhost:" + std::to_string(peer.port()), KZCloudEnvironmentDev, "road-guid",
                                   "road-token"};
    std::shared_ptr<KZMediaAPIClient> client = KZMediaAPIClient::initWithDevice(registered.cloud, "v1", true);
    std::mutex delaysMutex;
    std::deque<std::pair<DispatchQueuePtr, std::function<void()>>> delays;
};

TEST_F(CloudEndpointsRoad, ListPollShareCollectAndRefer) {
    // The full listing.
    peer.script("GET", "/v1/media_info/status", LoopbackMediaAPIAnswer::json(200, R"({"mod_date":5,"devices_mod_date":4})"));
    peer.script("GET", "/v1/media_info",
                LoopbackMediaAPIAnswer::json(200, "{\"results\":[" + cloudRoadItem("c1", "Beach") + "],\"total\":1}"));
    RecordedCompletion<std::shared_ptr<KZHubContentResult>, NSErrorPtr> full;
    client->retrieveHubContent(full.completion(), false, 0, 50);
    ASSERT_TRUE(full.wait());
    ASSERT_TRUE(full.get<0>());
    EXPECT_EQ(cloudRoadTitles(full.get<0>()->mediaItems), std::vector<std::string>{"Beach"});

    // A timed poll sees stamp 9; the difference brings the new item.
    auto delegate = std::make_shared<CloudRoadPollerDelegate>(client);
    auto timed = KZMediaAPITimedPoller::initWithMediaAPIClient(client);
    timed->setDelegate(delegate);
    peer.script("GET", "/v1/media_info/status", LoopbackMediaAPIAnswer::json(200, R"({"mod_date":9,"devices_mod_date":4})"));
    peer.script("GET", "/v1/media_info",
                LoopbackMediaAPIAnswer::json(200, "{\"results\":[" + cloudRoadItem("c2", "Harbour") + "]}"));
    timed->startPolling();
    // One delay is released, so the timed poller asks for the status once.
    ASSERT_TRUE(stepDelay());
    auto timedChange = delegate->waitForListing(0);
    // Stopped before the assertion, which may leave the test early, and before the long poller
    // starts with the same delegate.
    timed->stopPolling();
    ASSERT_TRUE(timedChange);
    EXPECT_EQ(cloudRoadTitles(timedChange->activeItems), std::vector<std::string>{"Harbour"});
    EXPECT_EQ(client->contentModDateOnLastRetrieval(), Value(9));

    // A long poll sees stamp 12; the difference brings a deletion.
    auto longPoller = KZMediaAPITimedLongPoller::initWithMediaAPIClient(client);
    longPoller->setDelegate(delegate);
    peer.script("GET", "/v1/media_info/status", LoopbackMediaAPIAnswer::json(200, R"({"mod_date":9,"devices_mod_date":12})"));
    // Answers the long poll's follow-up request with silence, so no further stamp reaches the
    // delegate.
    LoopbackMediaAPIAnswer quiet;
    quiet.silent = true;
    peer.script("GET", "/v1/media_info/status", quiet);
    peer.script("GET", "/v1/media_info",
                LoopbackMediaAPIAnswer::json(200, "{\"results\":[" + cloudRoadItem("c1", "Beach", "deleted") + "]}"));
    longPoller->startPolling();
    // Index 1, because the shared delegate already holds the timed poll's listing at 0.
    auto longChange = delegate->waitForListing(1);
    longPoller->stopPolling();
    ASSERT_TRUE(longChange);
    EXPECT_EQ(cloudRoadTitles(longChange->deletedItems), std::vector<std::string>{"Beach"});
    EXPECT_EQ(client->contentModDateOnLastRetrieval(), Value(12));

    // A share and a collection addition.
    peer.script("POST", "/v1/media_info/c2/share/recipients", LoopbackMediaAPIAnswer::json(200, R"({"id":"share-1"})"));
    RecordedCompletion<Value, NSErrorPtr> shared;
    client->sendShareRequestForAssetID(
        "c2", {Value(ValueDictionary{{"type", "email"}, {"id", ""}, {"email", "f@x.example"}, {"delivery_type", ""}})},
        std::nullopt, 0, 1, shared.completion());
    ASSERT_TRUE(shared.wait());
    EXPECT_FALSE(shared.get<1>());
    EXPECT_EQ(shared.get<0>()["id"], Value("share-1"));
    peer.script("POST", "/v1/media_info/col1/items", LoopbackMediaAPIAnswer::json(200, ""));
    RecordedCompletion<NSErrorPtr> added;
    auto harbour = timedChange->activeItems[0].asObjectOf<KZMediaItem>();
    client->addEntities({harbour}, "col1", added.completion());
    ASSERT_TRUE(added.wait());
    EXPECT_FALSE(added.get<0>());

    // A referral, through to its notification.
    std::atomic<int> referred{0};
    // Registered before the referral is sent, or a quick notification could be missed. The block
    // captures the local counter by reference, so the observer is removed before the test body
    // ends.
    NSNotificationCenter::defaultCenter().addObserver(this, KZReferralManagerReferringSuceededNotification, Value(),
                                                      [&](const NSNotification&) { ++referred; });
    peer.script("POST", "/v1/users/road-guid/referrals",
                LoopbackMediaAPIAnswer::json(200, R"({"referrals":[{"type":"email","id":"f@x.example"}]})"));
    auto referrals = std::make_shared<KZReferralManager>();
    referrals->sendReferralToRecipients({"f@x.example"}, KZReferralDestinationEmail);
    EXPECT_TRUE(runMainRunLoopUntil([&] { return referred.load() == 1; }));
    NSNotificationCenter::defaultCenter().removeObserver(this);

    auto requests = peer.requests();
    std::vector<std::string> targets;
    for (const auto& request : requests) {
        targets.push_back(request.method + " " + request.target);
        EXPECT_EQ(request.header("authorization"), "KZCToken road-token");
        EXPECT_EQ(request.header("x-kzc-authorization"), peerExpectedCloudSignature(request, kCloudRoadSigningKey))
            << request.target;
    }
    // The long poll asks again at once, racing the listing it started and the stop: left out here.
    targets.erase(std::remove(targets.begin(), targets.end(), "GET /v1/media_info/status?since=12"), targets.end());
    // The since values trace the stamps: the second listing asks since 5 and the third since 9.
    // The timed poll asks for the status without a since, the long poll with one.
    EXPECT_EQ(targets, (std::vector<std::string>{
                           "GET /v1/media_info/status", "GET /v1/media_info?start=0&count=50", "GET /v1/media_info/status",
                           "GET /v1/media_info?start=0&count=50&since=5&status=deleted,active",
                           "GET /v1/media_info/status?since=9",
                           "GET /v1/media_info?start=0&count=50&since=9&status=deleted,active",
                           "POST /v1/media_info/c2/share/recipients", "POST /v1/media_info/col1/items",
                           "POST /v1/users/road-guid/referrals"}));
}

}  // namespace
