/*
 * Drives a cloud device against a scripted local media service and checks both sides of a sync:
 * the listing requests that go out and the items that end up in the library. Most tests sign in
 * through signedInCloud, which returns once the first listing is in and the status poller is
 * quiet. They then note the peer's request count, trigger a refresh or poll, and pass that count
 * to listings to see just the later requests. The count has to be taken before the trigger. Work
 * finishes asynchronously, so the tests run the main run loop until a condition holds before they
 * check results.
 */
#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZMediaAPIPoller.h"
#include "app/Device/KZMediaAPITimedLongPoller.h"
#include "tests/support/cloud_device_test_fixture.h"
#include "platform/foundation/json.h"

namespace cloud_device_test {
namespace {

// A poller that says it polls the media-info status, as the cloud's pollers do while they run.
class PollingPoller : public KZMediaAPIPoller {
public:
    using KZMediaAPIPoller::KZMediaAPIPoller;
    // Raises the flag without a real poll, so a test can hand this poller and a made-up status
    // straight to the cloud's status callback.
    PollingPoller(std::shared_ptr<KZMediaAPIProtocol> client) : KZMediaAPIPoller(std::move(client)) {
        isPollingMediaInfoStatus_ = true;
    }
};

Value json(const std::string& text) {
    return NSJSONSerialization::JSONObjectWithData(NSData(text.begin(), text.end()));
}

class CloudSyncTest : public CloudDeviceTest {
protected:
    // The listing targets sent from the request index on.
    std::vector<std::string> listings(std::size_t from = 0) const {
        // Matches on the path alone but returns the whole target, because callers tell full
        // listings from incremental ones by the query ("start=" against "since="). An index at or
        // past the end gives an empty list.
        std::vector<std::string> targets;
        const auto requests = service.peer().requests();
        for (std::size_t i = from; i < requests.size(); ++i) {
            if (requests[i].path == "/v1/media_info") targets.push_back(requests[i].target);
        }
        return targets;
    }
    // Signs in and waits for the first listing to be in the library.
    std::shared_ptr<KZCloudDevice> signedInCloud(std::size_t expectedItems) {
        auto cloud = makeCloud();
        EXPECT_FALSE(signIn(cloud));
        // Both conditions are needed: the refresh flag may still be down before the first listing
        // starts, and the item count alone may be met while the refresh is running. For an
        // expected count of 0 an empty library already matches, so there the flag alone decides.
        EXPECT_TRUE(runMainRunLoopUntil([&] { return !cloud->isRefreshing() && cloudItems().size() == expectedItems; },
                                        kLibraryListingWait));
        // The status poller's own refreshes stay out of the tests' listings.
        cloud->mediaAPIPoller()->stopPolling();
        // A refresh that the poller began before it was stopped can still be under way. Draining,
        // waiting for the flag and draining again gets its requests out before a test takes its
        // baseline count.
        drainClient(cloud);
        EXPECT_TRUE(runMainRunLoopUntil([&] { return !cloud->isRefreshing(); }));
        drainClient(cloud);
        settleLibrary();
        return cloud;
    }
};

TEST_F(CloudSyncTest, ARefreshWithNobodySignedInDoesNothing) {
    auto cloud = makeCloud();
    // Empty options name no connect action, so the device gets as far as Reachable without a user.
    ConnectAnswer answer;
    cloud->connectWithOptions({}, answer.handler());
    ASSERT_TRUE(runMainRunLoopUntil([&] { return answer.calls > 0; }));
    ASSERT_EQ(cloud->state(), KZDeviceState_Reachable);
    const std::size_t requests = service.peer().requestCount();
    cloud->beginRefreshWithOptions(KZDeviceRefresh_Force);
    drainClient(cloud);
    // drainClient sends one request of its own, hence the baseline plus 1; a listing started by
    // the forced refresh would make it more.
    EXPECT_EQ(service.peer().requestCount(), requests + 1) << "only the test's own marker";
    EXPECT_FALSE(cloud->isRefreshing());
}

TEST_F(CloudSyncTest, ALibraryOfManyPagesArrivesWholeAndIsReconciledOnce) {
    struct Case {
        std::size_t pageLimit;
        std::size_t pages;
    } cases[] = {{1000, 3}, {200, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pageLimit);
        service.setLibrary(2500, 20);
        service.setPageLimit(c.pageLimit);
        int reconciliations = 0;
        NSNotificationCenter::defaultCenter().addObserver(this, KZMediaLibraryDidChangeNotification, Value(library),
                                                          [&](const NSNotification& note) {
                                                              // Counts only changes that carry inserted items, so
                                                              // several partial inserts would show up as more than
                                                              // one reconciliation.
                                                              if (note.userInfo.count(KZMediaItemsInsertedInfoKey)) ++reconciliations;
                                                          });
        const std::size_t from = service.peer().requestCount();
        auto cloud = signedInCloud(2500);
        // The observer holds a reference to this iteration's counter and has to go before the
        // counter leaves scope.
        NSNotificationCenter::defaultCenter().removeObserver(this);
        EXPECT_EQ(reconciliations, 1);
        std::vector<std::string> sent;
        // Incremental listings are left out, since the status poller may send one before
        // signedInCloud stops it.
        for (const auto& target : listings(from)) {
            if (target.find("since=") == std::string::npos) sent.push_back(target);
        }
        ASSERT_EQ(sent.size(), c.pages);
        EXPECT_NE(sent.back().find("start=" + std::to_string((c.pages - 1) * c.pageLimit)), std::string::npos) << sent.back();
        cloud->disconnect();
        // Both cases run in one fixture, so the stored library GUID is dropped before the next new
        // device signs in.
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(KZCloudDeviceLibraryGUIDKey);
    }
}

TEST_F(CloudSyncTest, AFailedPageLeavesTheEarlierLibrary) {
    service.setLibrary(3, 20);
    auto cloud = signedInCloud(3);
    // The page at 0 succeeds and the page at 1000 fails, so two requests go out and the rest of
    // the 2500 items are not asked for. The 3 earlier items must survive although a whole page of
    // new ones had already arrived.
    service.setLibrary(2500, 30);
    service.setFailingPageStart(1000);
    const std::size_t from = service.peer().requestCount();
    cloud->reconcileHub(true);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return listings(from).size() == 2 && !cloud->isRefreshing(); }));
    settleLibrary();
    EXPECT_EQ(cloudItems().size(), 3u) << "nothing of the failed listing is reconciled";
}

TEST_F(CloudSyncTest, ARefusedChangeSetBecomesAFullListingAndRefreshesWaitForTheRunningOne) {
    service.setLibrary(3, 20);
    auto cloud = signedInCloud(3);

    // A change set answered 400 is listed again in full from index 0.
    service.changeLibrary({"item-9"}, {"item-0"}, 21);
    // The scripted 400 answers just the first listing; the second one gets the service's regular
    // answer.
    service.peer().script("GET", "/v1/media_info", LoopbackMediaAPIAnswer::json(400, "{}"));
    std::size_t from = service.peer().requestCount();
    cloud->beginRefreshWithOptions(KZDeviceRefresh_Hint);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return listings(from).size() == 2 && !cloud->isRefreshing(); }));
    auto sent = listings(from);
    EXPECT_NE(sent[0].find("since=20"), std::string::npos) << sent[0];
    EXPECT_EQ(sent[1], "/v1/media_info?start=0&count=1000");
    settleLibrary();
    EXPECT_EQ(cloudItems().size(), 3u);

    // Refreshes asked for while a listing runs follow it once, the full one winning.
    service.setHoldListings(true);
    from = service.peer().requestCount();
    cloud->reconcileHub(true);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return listings(from).size() == 1; }));
    cloud->reconcileHub(false);
    cloud->reconcileHub(true);
    cloud->beginRefreshWithOptions(KZDeviceRefresh_Hint);
    // Gives a wrongly started second listing time to reach the peer before the count is checked.
    settle();
    EXPECT_EQ(listings(from).size(), 1u);
    // Holding is turned off before the release; otherwise the follow-up listing would be held as
    // well and the wait below would run out.
    service.setHoldListings(false);
    service.peer().release();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return listings(from).size() == 2 && !cloud->isRefreshing(); }));
    // Flushes the client so that a third listing, if one were queued, would be counted.
    drainClient(cloud);
    sent = listings(from);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].find("since="), std::string::npos) << "the full listing: " << sent[1];
}

TEST_F(CloudSyncTest, StatusPollsListAsTheConsultSettingSays) {
    service.setLibrary(3, 20);
    auto cloud = signedInCloud(3);
    PollingPoller poller(cloud->mediaAPIClient());
    // The library was listed at stamp 20. With the consult setting off, even the older stamp 5
    // starts a full listing. With it on, 20 and 19 are not newer and start nothing, while a
    // devices stamp of 25 is enough by itself to ask for the changes since 20.
    struct Case {
        bool consult;
        const char* status;
        const char* listing;  // what the poll starts; nullptr: nothing
    } cases[] = {
        {false, R"({"mod_date":5})", "/v1/media_info?start=0&count=1000"},
        {true, R"({"mod_date":20,"devices_mod_date":4})", nullptr},
        {true, R"({"mod_date":19})", nullptr},
        {true, R"({"mod_date":20,"devices_mod_date":25})", "since=20"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        KZApplicationSettings::sharedInstance()->writeBool(c.consult, "consultCloudTimestampBeforeReconcile", false);
        const std::size_t from = service.peer().requestCount();
        cloud->mediaAPIPollerStatusRetrievalSuccessWithDictionary(poller, json(c.status));
        if (c.listing) {
            ASSERT_TRUE(runMainRunLoopUntil([&] { return !listings(from).empty() && !cloud->isRefreshing(); }));
            EXPECT_NE(listings(from).front().find(c.listing), std::string::npos) << listings(from).front();
        }
        // For the cases that expect nothing, the drain must come before the check, or a listing
        // still on its way out would be missed.
        drainClient(cloud);
        if (!c.listing) {
            EXPECT_TRUE(listings(from).empty());
        }
    }
}

TEST_F(CloudSyncTest, ALongPollAfterAFailedListingAsksAgainForTheChangesNotListed) {
    // Set before signing in, so that the cloud's poller is the timed long poller the cast below
    // requires.
    KZApplicationSettings::sharedInstance()->writeBool(true, "longPollerEnabled", false);
    KZApplicationSettings::sharedInstance()->writeBool(true, "consultCloudTimestampBeforeReconcile", false);
    service.setLibrary(3, 20);
    auto cloud = signedInCloud(3);
    auto poller = std::dynamic_pointer_cast<KZMediaAPITimedLongPoller>(cloud->mediaAPIPoller());
    ASSERT_TRUE(poller);
    service.changeLibrary({"item-7"}, {}, 21);
    service.peer().script("GET", "/v1/media_info", LoopbackMediaAPIAnswer::json(500, "{}"));
    const std::size_t from = service.peer().requestCount();
    poller->startPolling();
    // The status answers stamp 21, its listing fails; the next status is answered because nothing of 21
    // is listed yet, and the listing that follows brings the change.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return listings(from).size() == 2 && !cloud->isRefreshing(); },
                                    std::chrono::seconds(15)));
    poller->stopPolling();
    drainClient(cloud);
    settleLibrary();
    // The second request repeats since=20 because the failed listing must not move the stamp
    // forward; only the successful one brings it to 21.
    for (const auto& target : listings(from)) EXPECT_NE(target.find("since=20"), std::string::npos) << target;
    EXPECT_EQ(cloudItems().size(), 4u);
    EXPECT_EQ(cloud->mediaAPIClient()->contentModDateOnLastRetrieval(), Value(21));
}

TEST_F(CloudSyncTest, PositionsGoBackOnlyForTheUsersOwnItems) {
    auto cloud = signedInCloud(0);
    std::vector<KZMediaItemPtr> items;
    // Share state 5 is 1 + 4, so it combines the states of the other two items. Positions are
    // expected for the states that contain 1.
    for (const auto& [id, share] : std::vector<std::pair<std::string, int>>{{"own", 1}, {"shared-to-me", 4}, {"both", 5}}) {
        std::atomic<bool> done{false};
        library->insertItemWithProperties({{KZMediaItemPropertyPersistentID, id},
                                           {KZMediaItemPropertyDeviceID, "KZCloudDevice"},
                                           {KZMediaItemPropertyShareState, share}},
                                          [&](const KZMediaItemPtr& item, const NSErrorPtr&) {
                                              // The item is stored before the flag is raised, so
                                              // the waiting loop cannot go on without it.
                                              items.push_back(item);
                                              done = true;
                                          });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return done.load(); }));
    }
    // The items are saved once before the position is set, so the second save carries a change to
    // stored items rather than new ones.
    std::atomic<bool> saved{false};
    library->saveWithCompletion([&](const NSErrorPtr&) { saved = true; });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return saved.load(); }));
    for (const auto& item : items) item->setValue(Value(42.5), KZMediaItemPropertyLastPlayedPosition);
    saved = false;
    library->saveWithCompletion([&](const NSErrorPtr&) { saved = true; });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return saved.load() && service.positions().size() == 2; }));
    // Two positions have arrived by now; draining lets a third, for the shared item, show up
    // before the count is checked.
    drainClient(cloud);
    const auto positions = service.positions();
    EXPECT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions.count("shared-to-me"), 0u);
    // The position 42.5 reaches the service multiplied by 1000.
    EXPECT_EQ(positions.at("own"), 42500);
    EXPECT_EQ(positions.at("both"), 42500);
}

}  // namespace
}  // namespace cloud_device_test
