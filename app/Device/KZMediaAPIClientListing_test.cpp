/*
 * Runs the media API client and its pollers against loopback servers that give scripted answers
 * and record what was asked. The fixtures build on one another: the listing fixture owns the peer,
 * a registered cloud and the client, and the poller fixtures add a recording delegate and a long
 * poller. Scripted answers are used up in order, so they have to be queued before the request that
 * takes them. Time is controlled by the tests: the timed poller's delays are stepped by hand and
 * the long poller's clock is advanced. The limit tests at the end stand apart, with servers of
 * their own and, for the time-out, real waiting.
 */
#include "app/Device/KZMediaAPIClient.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <deque>
#include <fstream>
#include <thread>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/Device/KZHubOperation.h"
#include "app/Device/KZMediaAPIPoller.h"
#include "app/Device/KZMediaAPITimedLongPoller.h"
#include "app/Device/KZRuzizoTimedPoller.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/endless_answer_server.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/loopback_scripted_server.h"
#include "tests/support/media_api_completion.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/temporary_home.h"

namespace {

using ListingAnswer = RecordedCompletion<std::shared_ptr<KZHubContentResult>, NSErrorPtr>;

const char* const kListingStatusPath = "/v1/media_info/status";
// Scripts name the path alone. Requests arrive with a query, such as "?start=0&count=50", which
// targets() keeps.
const char* const kListingPath = "/v1/media_info";

// Holds one object for each branch of the parsers: a collection, an active, an uploading and a
// deleted item, and an entry that is no dictionary. It has a "total" but no "count", which shows
// whether the fall-back was applied.
const char* const kListingBody = R"({"results":[
    {"id":"c1","type":"collection","title":"Trips"},
    {"id":"i1","type":"video","title":"Beach","status":"active"},
    {"id":"i2","type":"video","title":"Upload","status":"uploading"},
    {"id":"i3","type":"video","title":"Gone","status":"deleted"},
    "not an object"],
  "total":4,"total_active_media":2})";

// Gives an empty string for a value that holds no media entity, so a wrong object shows up as a
// mismatch in the compared list and not as a crash.
std::string persistentIDOf(const Value& value) {
    auto entity = value.asObjectOf<KZMediaEntity>();
    return entity ? entity->persistentId().stringValue() : "";
}

std::vector<std::string> listedIDs(const ValueArray& values) {
    std::vector<std::string> ids;
    for (const auto& value : values) ids.push_back(persistentIDOf(value));
    return ids;
}

class MediaAPIListingTest : public testing::Test {
protected:
    // The certificate and the setting belong to the whole process. The setting is written here
    // because another test turns it on, and TearDown takes the certificate back.
    void SetUp() override {
        NSURLConnection::setTestTrustedCertificateFile(LoopbackMediaAPIPeer::tlsCertificateFile());
        KZApplicationSettings::sharedInstance()->writeBool(false, "displayUnvelUploadingItemsInGUI", false);
    }
    void TearDown() override { NSURLConnection::setTestTrustedCertificateFile(""); }

    // Starts a listing of items 0 to 50 and waits for its completion. The result is null on
    // failure; a given error pointer is overwritten in both cases, with null after a success.
    std::shared_ptr<KZHubContentResult> list(const std::shared_ptr<KZMediaAPIClient>& client, bool differential,
                                             NSErrorPtr* error = nullptr) {
        ListingAnswer answer;
        client->retrieveHubContent(answer.completion(), differential, 0, 50);
        EXPECT_TRUE(answer.wait());
        if (error) *error = answer.get<1>();
        return answer.get<0>();
    }
    // In the order of arrival, so comparing the whole list also proves that no extra request was
    // sent.
    std::vector<std::string> targets() const {
        std::vector<std::string> all;
        for (const auto& request : peer.requests()) all.push_back(request.target);
        return all;
    }

    // The order of these members matters: the cloud needs the peer's port and the client needs the
    // cloud. Destruction runs the other way, so the client goes before the peer it talks to.
    TemporaryHome home{"media-api-listing"};
    LoopbackMediaAPIPeer peer{true};
    RegisteredTestCloud registered{"cloud.localhost:" + std::to_string(peer.port()), KZCloudEnvironmentStage, "guid", "tok"};
    std::shared_ptr<KZMediaAPIClient> client = KZMediaAPIClient::initWithDevice(registered.cloud, "v1", true);
};

TEST_F(MediaAPIListingTest, ContentStampIsTheGreaterOfTheTwo) {
    // The last four bodies hold no usable stamp: a string, an empty object, text that is no JSON,
    // and an array. The completion still has to come, with an empty stamp.
    struct Case {
        const char* body;
        Value stamp;
    } cases[] = {
        {R"({"mod_date":5,"devices_mod_date":7})", Value(7)}, {R"({"mod_date":9,"devices_mod_date":7})", Value(9)},
        {R"({"mod_date":5})", Value(5)},  {R"({"devices_mod_date":3})", Value(3)},
        {R"({"mod_date":"5"})", Value()}, {"{}", Value()},
        {"not JSON", Value()},            {"[1,2]", Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        peer.script("GET", kListingStatusPath, LoopbackMediaAPIAnswer::json(200, c.body));
        RecordedCompletion<Value, NSErrorPtr> stamp;
        client->fetchMediaInfoStatusContentModDate(stamp.completion());
        ASSERT_TRUE(stamp.wait());
        EXPECT_EQ(stamp.get<0>(), c.stamp);
    }
    // The token given to the registered cloud has to appear in the header of the client's
    // requests.
    EXPECT_EQ(peer.requests().back().header("authorization"), "KZCToken tok");
}

// The steps depend on each other through the stored stamp, which goes from none to 5, stays at 5,
// then becomes 7 and 9. They cannot be reordered or run singly.
TEST_F(MediaAPIListingTest, FullThenDifferentialListingsFollowTheStamp) {
    // Full: items without the uploading and the deleted one, the collection as an editable group, the stamp kept.
    peer.script("GET", kListingStatusPath, LoopbackMediaAPIAnswer::json(200, R"({"mod_date":5})"));
    // A full listing takes two scripted answers, first the status and then the listing.
    peer.script("GET", kListingPath, LoopbackMediaAPIAnswer::json(200, kListingBody));
    auto full = list(client, false);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->isResultOfDiffRequest, Value(false));
    EXPECT_EQ(listedIDs(full->mediaItems), std::vector<std::string>{"i1"});
    ASSERT_EQ(full->mediaItemGroups.size(), 1u);
    EXPECT_TRUE(full->mediaItemGroups[0].asObjectOf<KZMediaItemGroup>()->editable());
    // The body has no "count", so the full parser takes the 4 from "total".
    EXPECT_EQ(full->count, Value(4));
    EXPECT_EQ(full->totalActiveMedia, Value(2));
    EXPECT_EQ(client->contentModDateOnLastRetrieval(), Value(5));

    // The same stamp again: nothing is listed.
    peer.script("GET", kListingStatusPath, LoopbackMediaAPIAnswer::json(200, R"({"mod_date":5})"));
    // No listing is scripted for this step, because the client must stop after the status answer.
    // The code 0 and the text tell this outcome from a real failure.
    NSErrorPtr error;
    EXPECT_FALSE(list(client, true, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 0);
    EXPECT_EQ(error->localizedDescription(), "Content mod date unchanged - skipping data refetch.");

    // A new stamp: the difference since the stored one, deletions among the deleted items.
    peer.script("GET", kListingStatusPath, LoopbackMediaAPIAnswer::json(200, R"({"mod_date":5,"devices_mod_date":7})"));
    // The same body as in the full listing, so the differences checked below come from the parser:
    // "i3" now appears, among the deleted items.
    peer.script("GET", kListingPath, LoopbackMediaAPIAnswer::json(200, kListingBody));
    auto diff = list(client, true);
    ASSERT_TRUE(diff);
    EXPECT_EQ(diff->isResultOfDiffRequest, Value(true));
    EXPECT_EQ(listedIDs(diff->activeItems), std::vector<std::string>{"i1"});
    EXPECT_EQ(listedIDs(diff->deletedItems), std::vector<std::string>{"i3"});
    EXPECT_EQ(listedIDs(diff->activeGroups), std::vector<std::string>{"c1"});
    EXPECT_TRUE(diff->deletedGroups.empty());
    EXPECT_FALSE(diff->count);  // no fall-back to "total" here
    EXPECT_EQ(client->contentModDateOnLastRetrieval(), Value(7));

    // A stamp a poll acquired: listed at once, stored, forgotten.
    client->setTimestampJustAcquiredByPollToBeUsedForContentRefresh(Value(9));
    // A bare empty array is a valid listing without objects, so the stamp of 9 is stored all the
    // same.
    peer.script("GET", kListingPath, LoopbackMediaAPIAnswer::json(200, "[]"));
    ASSERT_TRUE(list(client, true));
    EXPECT_EQ(client->contentModDateOnLastRetrieval(), Value(9));
    EXPECT_FALSE(client->timestampJustAcquiredByPollToBeUsedForContentRefresh());

    // Four listings make six requests: two for the full one, one for the unchanged stamp, two for
    // the difference, and one where a poll had supplied the stamp. The last asks since 7, the
    // stored stamp; the 9 is only what gets stored afterwards.
    EXPECT_EQ(targets(), (std::vector<std::string>{
                             "/v1/media_info/status", "/v1/media_info?start=0&count=50", "/v1/media_info/status",
                             "/v1/media_info/status", "/v1/media_info?start=0&count=50&since=5&status=deleted,active",
                             "/v1/media_info?start=0&count=50&since=7&status=deleted,active"}));
}

// The full listing stores stamp 5. The acquired 6 then lets the second listing run without a
// status request, so no answer is scripted for one.
TEST_F(MediaAPIListingTest, UploadingItemsFollowTheSetting) {
    KZApplicationSettings::sharedInstance()->writeBool(true, "displayUnvelUploadingItemsInGUI", false);
    peer.script("GET", kListingStatusPath, LoopbackMediaAPIAnswer::json(200, R"({"mod_date":5})"));
    peer.script("GET", kListingPath, LoopbackMediaAPIAnswer::json(200, kListingBody));
    auto full = list(client, false);
    ASSERT_TRUE(full);
    EXPECT_EQ(listedIDs(full->mediaItems), (std::vector<std::string>{"i1", "i2"}));
    client->setTimestampJustAcquiredByPollToBeUsedForContentRefresh(Value(6));
    peer.script("GET", kListingPath, LoopbackMediaAPIAnswer::json(200, kListingBody));
    auto diff = list(client, true);
    ASSERT_TRUE(diff);
    EXPECT_EQ(listedIDs(diff->activeItems), (std::vector<std::string>{"i1", "i2"}));
    // With uploads shown they must also be asked for, since a difference contains only the states
    // named in the request.
    EXPECT_NE(peer.requests().back().target.find("&since=5&status=deleted,active,uploading"), std::string::npos);
}

// A positive code is the expected HTTP status, -1 accepts any error, and 0 means the listing
// succeeds. The successful case has to stay last: it stores stamp 11, and the failing cases check
// that nothing is stored.
TEST_F(MediaAPIListingTest, FailedListingsKeepTheStamp) {
    struct Case {
        const char* name;
        LoopbackMediaAPIAnswer answer;
        long code;
    } cases[] = {
        {"not modified", LoopbackMediaAPIAnswer::json(304, ""), 304},
        {"server error", LoopbackMediaAPIAnswer::json(500, "oops"), 500},
        {"no JSON", LoopbackMediaAPIAnswer::json(200, "<html>"), -1},
        {"wrong shapes", LoopbackMediaAPIAnswer::json(200, R"({"results":"x","count":"y"})"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, because the client forgets it when the listing is sent, even if
        // that fails. It also spares each case a scripted status answer.
        client->setTimestampJustAcquiredByPollToBeUsedForContentRefresh(Value(11));
        peer.script("GET", kListingPath, c.answer);
        NSErrorPtr error;
        auto result = list(client, true, &error);
        if (c.code == 0) {
            // "results" is a string here, so there are no objects to read, but the answer is valid
            // JSON and counts as an empty listing.
            ASSERT_TRUE(result);
            EXPECT_TRUE(result->activeItems.empty());
            EXPECT_EQ(client->contentModDateOnLastRetrieval(), Value(11));
            continue;
        }
        EXPECT_FALSE(result);
        ASSERT_TRUE(error);
        if (c.code > 0) {
            EXPECT_EQ(error->code(), c.code);
        }
        EXPECT_FALSE(client->contentModDateOnLastRetrieval());
    }
}

TEST_F(MediaAPIListingTest, AConnectionFailureWithoutAnswerReportsStatusZero) {
    int closedPort = 0;
    {
        // The peer is created only to obtain a port and is gone at the end of the block, so
        // connecting to that port finds no listener.
        LoopbackMediaAPIPeer gone(true);
        closedPort = gone.port();
    }
    RegisteredTestCloud unreachable("cloud.localhost:" + std::to_string(closedPort), KZCloudEnvironmentStage, "guid", "tok");
    auto unreachableClient = KZMediaAPIClient::initWithDevice(unreachable.cloud, "v1", true);
    NSErrorPtr error;
    EXPECT_FALSE(list(unreachableClient, false, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "");
    // A refused connection is neither a time-out nor a cancellation, so the listing is attempted
    // after the failed stamp request. Its failure has no response, hence status 0 in place of the
    // connection's own code.
    EXPECT_EQ(error->code(), 0);
    EXPECT_FALSE(unreachableClient->contentModDateOnLastRetrieval());
}

// A stamp request ended unanswered (here cancelled, as the device does when its peer leaves a request
// unanswered) ends the listing with its error, full or differential: the listing would wait on the same
// peer ahead of whatever is asked next.
TEST_F(MediaAPIListingTest, AStampRequestEndedUnansweredListsNothing) {
    for (bool differential : {false, true}) {
        SCOPED_TRACE(differential ? "differential" : "full");
        LoopbackMediaAPIAnswer held = LoopbackMediaAPIAnswer::json(200, R"({"mod_date":5})");
        // A held answer waits for release(), which guarantees that the stamp request is still open
        // when it is cancelled.
        held.hold = true;
        peer.script("GET", kListingStatusPath, held);
        // Both passes share one peer, so requests are counted from here and not from zero.
        const std::size_t before = peer.requestCount();
        ListingAnswer answer;
        client->retrieveHubContent(answer.completion(), differential, 0, 50);
        // Cancelling before the request has reached the peer might find nothing to cancel.
        ASSERT_TRUE(peer.waitForRequests(before + 1));
        client->cancelCurrentHubRequest();
        ASSERT_TRUE(answer.wait());
        EXPECT_FALSE(answer.get<0>());
        ASSERT_TRUE(answer.get<1>());
        EXPECT_EQ(answer.get<1>()->code(), NSURLErrorCancelled);
        peer.release();
        // The condition never holds, so this simply runs the loop for 100 ms and gives an unwanted
        // listing request time to arrive.
        runMainRunLoopUntil([] { return false; }, std::chrono::milliseconds(100));
        EXPECT_EQ(peer.requestCount(), before + 1) << "the listing was asked for";
    }
}

TEST_F(MediaAPIListingTest, PhonesAreAlwaysListedInFull) {
    LoopbackMediaAPIPeer hubPeer;
    auto phone = std::make_shared<TestHubDevice>("phone-2", KZDeviceType_Mobile, hubPeer.hostAndPort());
    auto phoneClient = KZMediaAPIClient::initWithDevice(phone, "webapi", true);
    phoneClient->setTimestampJustAcquiredByPollToBeUsedForContentRefresh(Value(4));
    // A bare array, as a phone may send it. "p1" has no status and is listed, while "p2" is
    // deleted and must be dropped, as in any full listing.
    hubPeer.script("GET", "/webapi/media_info",
                   LoopbackMediaAPIAnswer::json(200, R"([{"id":"p1","type":"video"},{"id":"p2","status":"deleted"}])"));
    auto result = list(phoneClient, true);
    ASSERT_TRUE(result);
    // Neither range nor stamp is added to a phone's path.
    EXPECT_EQ(hubPeer.requests().back().target, "/webapi/media_info");
    EXPECT_EQ(result->isResultOfDiffRequest, Value(false));
    EXPECT_EQ(listedIDs(result->mediaItems), std::vector<std::string>{"p1"});
    EXPECT_TRUE(result->deletedItems.empty());
    EXPECT_EQ(phoneClient->contentModDateOnLastRetrieval(), Value(4));
}

// The client's delays, run when the test says so.
class SteppedMediaAPIDelays {
public:
    // The client keeps a function that points at this object. Polling has to be stopped before the
    // object goes out of scope, or the next delay would be stored in a destroyed queue.
    explicit SteppedMediaAPIDelays(KZMediaAPIClient& client) {
        client.setDelayedDispatch([this](double seconds, const DispatchQueuePtr& queue, std::function<void()> block) {
            std::lock_guard lock(mutex_);
            pending_.push_back({seconds, queue, std::move(block)});
        });
    }
    bool waitForPending() {
        // The main run loop keeps turning during the wait, so blocks meant for the main thread can
        // run.
        return runMainRunLoopUntil([this] {
            std::lock_guard lock(mutex_);
            return !pending_.empty();
        });
    }
    // Runs the oldest delayed block on its queue; returns its delay.
    double step() {
        // Call waitForPending first: taking the front of an empty queue is undefined. The block is
        // only queued here, so its effect has to be awaited separately. The returned delay is what
        // the client asked for; no time passes.
        std::lock_guard lock(mutex_);
        auto next = std::move(pending_.front());
        pending_.pop_front();
        next.queue->async(std::move(next.block));
        return next.seconds;
    }
    std::size_t pendingCount() {
        std::lock_guard lock(mutex_);
        return pending_.size();
    }

private:
    struct Pending {
        double seconds;
        DispatchQueuePtr queue;
        std::function<void()> block;
    };
    std::mutex mutex_;
    std::deque<Pending> pending_;
};

// Keeps what a poller reports, in order. It refers to the peer without owning it, so the peer has
// to outlive it.
class RecordingPollerDelegate : public KZMediaAPIPollerDelegate {
public:
    explicit RecordingPollerDelegate(const LoopbackMediaAPIPeer& peer) : peer_(peer) {}
    double pollTimeoutInterval() const override { return 10; }
    void mediaAPIPollerWillPollMediaInfoStatus(KZMediaAPIPoller&) override {
        std::lock_guard lock(mutex);
        // Stores how many requests the peer had seen at the time of the announcement, which shows
        // later whether the announcement came before the request.
        requestsAtWillPoll.push_back(peer_.requestCount());
    }
    void mediaAPIPollerStatusRetrievalSuccessWithDictionary(KZMediaAPIPoller&, const Value& answer) override {
        std::lock_guard lock(mutex);
        successes.push_back(answer);
        successesOnMain.push_back(DispatchQueue::isMainThread());
    }
    void mediaAPIPollerStatusRetrievalFailureWithError(KZMediaAPIPoller&, const NSErrorPtr& error) override {
        std::lock_guard lock(mutex);
        failures.push_back(error);
    }
    // Takes the mutex itself, so it must not be called with the mutex held.
    std::size_t reports() {
        std::lock_guard lock(mutex);
        return successes.size() + failures.size();
    }
    bool waitForReports(std::size_t count) {
        return runMainRunLoopUntil([&] { return reports() >= count; });
    }

    std::mutex mutex;
    std::vector<std::size_t> requestsAtWillPoll;
    std::vector<Value> successes;
    std::vector<bool> successesOnMain;
    std::vector<NSErrorPtr> failures;

private:
    const LoopbackMediaAPIPeer& peer_;
};

class MediaAPIPollerTest : public MediaAPIListingTest {
protected:
    void SetUp() override {
        MediaAPIListingTest::SetUp();
        // Status polls are sent only while the application is active. The state sits in a shared
        // object, so TearDown sets it back for the tests that follow.
        UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
    }
    void TearDown() override {
        UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
        MediaAPIListingTest::TearDown();
    }
    std::shared_ptr<RecordingPollerDelegate> delegate = std::make_shared<RecordingPollerDelegate>(peer);
};

TEST_F(MediaAPIPollerTest, TheTimedPollerReportsEachAnswerAndAsksAgainAfterFiveSeconds) {
    SteppedMediaAPIDelays delays(*client);
    auto poller = KZMediaAPITimedPoller::initWithMediaAPIClient(client);
    poller->setDelegate(delegate);
    // The peer sends this as its Date header, and the poller is expected to add it to the reported
    // dictionary under "Date".
    peer.setDate("Thu, 17 Dec 2026 12:00:00 GMT");
    peer.script("GET", kListingStatusPath, LoopbackMediaAPIAnswer::json(200, R"({"mod_date":5})"));
    peer.script("GET", kListingStatusPath, LoopbackMediaAPIAnswer::json(500, "oops"));
    peer.script("GET", kListingStatusPath, LoopbackMediaAPIAnswer::json(200, "not JSON"));
    poller->startPolling();
    // Starting twice must not start a second cycle; the single pending delay below proves it.
    poller->startPolling();
    ASSERT_TRUE(delays.waitForPending());
    EXPECT_EQ(delays.pendingCount(), 1u);
    // The first poll is due at once. The later ones come 5 seconds after an answer, whether that
    // was a success or a failure.
    EXPECT_EQ(delays.step(), 0);
    ASSERT_TRUE(delegate->waitForReports(1));
    ASSERT_EQ(delegate->successes.size(), 1u);
    EXPECT_TRUE(delegate->successesOnMain[0]);
    EXPECT_EQ(delegate->successes[0]["mod_date"], Value(5));
    EXPECT_EQ(delegate->successes[0]["Date"], Value("Thu, 17 Dec 2026 12:00:00 GMT"));

    ASSERT_TRUE(delays.waitForPending());
    EXPECT_EQ(delays.step(), 5);
    ASSERT_TRUE(delegate->waitForReports(2));
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0]->domain(), "hub");
    EXPECT_EQ(delegate->failures[0]->code(), 500);
    // For an HTTP error the body becomes the description.
    EXPECT_EQ(delegate->failures[0]->localizedDescription(), "oops");

    ASSERT_TRUE(delays.waitForPending());
    EXPECT_EQ(delays.step(), 5);
    ASSERT_TRUE(delegate->waitForReports(3));
    ASSERT_EQ(delegate->failures.size(), 2u);
    EXPECT_NE(delegate->failures[1]->localizedDescription().find(" not JSON"), std::string::npos);

    // Every poll was announced before its request.
    ASSERT_TRUE(delays.waitForPending());
    // The fourth announcement was made with three requests sent and the fourth still waiting in
    // the delays.
    EXPECT_EQ(delegate->requestsAtWillPoll, (std::vector<std::size_t>{0, 1, 2, 3}));
    // Stopping does not withdraw the delay already handed out. Its block still runs and brings a
    // fourth report, but after that no further poll may be scheduled.
    poller->stopPolling();
    delays.step();
    ASSERT_TRUE(delegate->waitForReports(4));
    runMainRunLoopUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(delays.pendingCount(), 0u);
}

TEST_F(MediaAPIPollerTest, InTheBackgroundTheTimedPollerSendsNothingAndFails) {
    SteppedMediaAPIDelays delays(*client);
    auto poller = KZMediaAPITimedPoller::initWithMediaAPIClient(client);
    poller->setDelegate(delegate);
    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Background);
    poller->startPolling();
    // Two rounds show that a failure in the background does not end the polling.
    for (int cycle = 0; cycle < 2; ++cycle) {
        ASSERT_TRUE(delays.waitForPending());
        delays.step();
        ASSERT_TRUE(delegate->waitForReports(cycle + 1));
    }
    poller->stopPolling();
    EXPECT_EQ(peer.requestCount(), 0u);
    ASSERT_EQ(delegate->failures.size(), 2u);
    EXPECT_EQ(delegate->failures[0]->domain(), "hub");
    // No request was sent, so there is no status to report and the code is 0.
    EXPECT_EQ(delegate->failures[0]->code(), 0);
    EXPECT_EQ(delegate->failures[0]->localizedDescription(), "Request for status failed.");
}

TEST_F(MediaAPIPollerTest, TheFactoryChoosesByDeviceAndSetting) {
    auto settings = KZApplicationSettings::sharedInstance();
    auto desktop = std::make_shared<TestHubDevice>("pc-user", KZDeviceType_PC, "127.0.0.1:1");
    auto drive = std::make_shared<TestHubDevice>("drive", KZDeviceType_Ruzizo, "127.0.0.1:1");
    settings->writeBool(true, "longPollerEnabled", false);
    // The setting matters for the cloud only: with it on, the cloud gets the long poller, while a
    // PC keeps the timed one. A Ruzizo device gets its own kind, which is neither of the two.
    EXPECT_TRUE(std::dynamic_pointer_cast<KZMediaAPITimedLongPoller>(
        KZMediaAPIPoller::pollerWithMediaAPIClient(client, registered.cloud)));
    EXPECT_TRUE(std::dynamic_pointer_cast<KZMediaAPITimedPoller>(KZMediaAPIPoller::pollerWithMediaAPIClient(client, desktop)));
    auto drivePoller = KZMediaAPIPoller::pollerWithMediaAPIClient(client, drive);
    EXPECT_FALSE(std::dynamic_pointer_cast<KZMediaAPITimedPoller>(drivePoller));
    EXPECT_FALSE(std::dynamic_pointer_cast<KZMediaAPITimedLongPoller>(drivePoller));
    EXPECT_TRUE(std::dynamic_pointer_cast<KZRuzizoTimedPoller>(drivePoller));
    // With the setting off, the cloud falls back to the timed poller. It also leaves the shared
    // setting off for later tests.
    settings->writeBool(false, "longPollerEnabled", false);
    auto timed = KZMediaAPIPoller::pollerWithMediaAPIClient(client, registered.cloud);
    ASSERT_TRUE(std::dynamic_pointer_cast<KZMediaAPITimedPoller>(timed));
    EXPECT_EQ(timed->pollingInterval(), 5);
}

// The same path as the listing's status request. Long polls differ in their host, which starts
// with "events.", and in their "since" query.
const char* const kLongPollPath = "/v1/media_info/status";

LoopbackMediaAPIAnswer silentLongPoll() {
    LoopbackMediaAPIAnswer answer;
    // Placed last in a script, this parks the poller on an open request, so that the number of
    // requests stays fixed while the test checks it.
    answer.silent = true;
    return answer;
}

class MediaAPILongPollerTest : public MediaAPIPollerTest {
protected:
    // The delegate is set first, so the first announcement is not lost.
    void start() {
        poller->setDelegate(delegate);
        poller->startPolling();
    }
    bool waitForRequests(std::size_t count) {
        return runMainRunLoopUntil([&] { return peer.requestCount() >= count; });
    }
    void TearDown() override {
        // Stopped before the base class clears the shared state, so no poll is sent during the
        // clean-up.
        poller->stopPolling();
        MediaAPIPollerTest::TearDown();
    }
    std::shared_ptr<KZMediaAPITimedLongPoller> poller = KZMediaAPITimedLongPoller::initWithMediaAPIClient(client);
};

TEST_F(MediaAPILongPollerTest, SinceIsTheGreatestOfTheThreeStampsAndAnswersMayComeInPieces) {
    // This listing stores stamp 5 as the starting point and is the peer's request 0, so the long
    // polls are requests 1 to 3.
    client->setTimestampJustAcquiredByPollToBeUsedForContentRefresh(Value(5));
    peer.script("GET", kListingPath, LoopbackMediaAPIAnswer::json(200, "[]"));
    ASSERT_TRUE(list(client, true));
    peer.script("GET", kLongPollPath, LoopbackMediaAPIAnswer::json(200, R"({"mod_date":8,"devices_mod_date":6})"));
    LoopbackMediaAPIAnswer pieces = LoopbackMediaAPIAnswer::json(200, "");
    // Neither piece is valid JSON alone, so the poller has to collect the whole body before it
    // parses. The stamps run from 5 to 8, the greater of 8 and 6, and then to 12.
    pieces.pieces = {R"({"mod_date":8,)", R"("devices_mod_date":12})"};
    peer.script("GET", kLongPollPath, pieces);
    peer.script("GET", kLongPollPath, silentLongPoll());
    start();
    ASSERT_TRUE(delegate->waitForReports(2));
    ASSERT_TRUE(waitForRequests(4));
    auto requests = peer.requests();
    EXPECT_EQ(requests[1].target, "/v1/media_info/status?since=5");
    EXPECT_EQ(requests[2].target, "/v1/media_info/status?since=8");
    EXPECT_EQ(requests[3].target, "/v1/media_info/status?since=12");
    EXPECT_EQ(requests[1].header("host").substr(0, 7), "events.");
    EXPECT_EQ(requests[1].header("authorization"), "KZCToken tok");
    ASSERT_EQ(delegate->successes.size(), 2u);
    EXPECT_EQ(delegate->successes[1]["devices_mod_date"], Value(12));
    // The one request already counted is the listing; the first long poll had not been sent when
    // it was announced.
    EXPECT_EQ(delegate->requestsAtWillPoll.front(), 1u);
}

TEST_F(MediaAPILongPollerTest, TheGuardSlowsDownAnswersThatComeTooFast) {
    struct Case {
        const char* name;
        double apart;
        std::optional<double> delay;
    } cases[] = {{"one second apart", 1, 5.0}, {"ten seconds apart", 10, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own peer, client and poller, so the guard starts without earlier
        // answers.
        LoopbackMediaAPIPeer guardPeer(true);
        RegisteredTestCloud cloud("cloud.localhost:" + std::to_string(guardPeer.port()), KZCloudEnvironmentStage, "guid",
                                  "tok");
        auto guardClient = KZMediaAPIClient::initWithDevice(cloud.cloud, "v1", true);
        auto guardPoller = KZMediaAPITimedLongPoller::initWithMediaAPIClient(guardClient);
        auto guardDelegate = std::make_shared<RecordingPollerDelegate>(guardPeer);
        guardPoller->setDelegate(guardDelegate);
        for (int i = 0; i < 3; ++i) {
            auto held = LoopbackMediaAPIAnswer::json(200, R"({"mod_date":1})");
            // Held answers let the test advance the clock while a poll is open, so the time
            // between two answers is set by the test and not by the speed of the machine.
            held.hold = true;
            guardPeer.script("GET", kLongPollPath, held);
        }
        guardPeer.script("GET", kLongPollPath, silentLongPoll());
        guardPoller->startPolling();
        for (std::size_t answer = 1; answer <= 3; ++answer) {
            ASSERT_TRUE(runMainRunLoopUntil([&] { return guardPeer.requestCount() >= answer; }));
            if (answer > 1) NSRunLoop::advanceClock(c.apart);
            guardPeer.release();
            ASSERT_TRUE(guardDelegate->waitForReports(answer));
            if (answer < 3) {
                // The first two answers are followed by the next poll practically at once. If
                // nothing is scheduled, the 9 makes the check fail.
                EXPECT_LT(guardPoller->scheduledRequestDelay().value_or(9), 0.01);
            }
        }
        // Three answers within 2 seconds trip the guard and delay the next poll by 5 seconds.
        // Spread over 20 seconds they do not, and the delay is about 0.
        EXPECT_NEAR(guardPoller->scheduledRequestDelay().value_or(9), c.delay.value_or(0.0), 0.01);
        EXPECT_TRUE(guardPoller->responseGuard().overheadReached() == c.delay.has_value());
        // Covers the guard's delay, so the fourth poll goes out in both cases.
        NSRunLoop::advanceClock(5);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return guardPeer.requestCount() >= 4; }));
        guardPoller->stopPolling();
    }
}

TEST_F(MediaAPILongPollerTest, FailuresAreReportedAndRetriedAfterFiveSeconds) {
    LoopbackMediaAPIAnswer cut = LoopbackMediaAPIAnswer::json(200, R"({"mod_date":1})");
    // The status line promises 200 but the connection ends after 3 bytes of the answer, so this
    // failure comes from the connection and not from an HTTP status.
    cut.cutAfterBytes = 3;
    peer.script("GET", kLongPollPath, LoopbackMediaAPIAnswer::json(500, ""));
    peer.script("GET", kLongPollPath, cut);
    peer.script("GET", kLongPollPath, silentLongPoll());
    start();
    ASSERT_TRUE(delegate->waitForReports(1));
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0]->domain(), "");
    EXPECT_EQ(delegate->failures[0]->code(), 500);
    EXPECT_EQ(delegate->failures[0]->localizedDescription(), "Long poll failed.");
    EXPECT_EQ(poller->scheduledRequestDelay(), std::optional<double>(5.0));
    // The retry must wait for the clock, which has not been advanced yet.
    EXPECT_EQ(peer.requestCount(), 1u);
    NSRunLoop::advanceClock(5);
    ASSERT_TRUE(delegate->waitForReports(2));
    EXPECT_EQ(delegate->failures[1]->domain(), NSURLErrorDomain);
    EXPECT_EQ(poller->scheduledRequestDelay(), std::optional<double>(5.0));
    NSRunLoop::advanceClock(5);
    ASSERT_TRUE(waitForRequests(3));
}

TEST_F(MediaAPILongPollerTest, AnUnansweredPollIsReissuedAfterTwentyFiveSecondsAndStopCancelsIt) {
    peer.script("GET", kLongPollPath, silentLongPoll());
    peer.script("GET", kLongPollPath, silentLongPoll());
    start();
    ASSERT_TRUE(waitForRequests(1));
    // At 24 seconds the open poll must still be left alone; the short real wait would let a
    // premature request arrive. One more second reaches the 25 and brings the second request.
    NSRunLoop::advanceClock(24);
    runMainRunLoopUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_EQ(peer.requestCount(), 1u);
    NSRunLoop::advanceClock(1);
    ASSERT_TRUE(waitForRequests(2));
    poller->stopPolling();
    EXPECT_FALSE(poller->isPollingMediaInfoStatus());
    EXPECT_FALSE(poller->scheduledRequestDelay());
    // 30 seconds is more than the 25 after which a poll is reissued, so a timer that survived the
    // stop would show up as a third request.
    NSRunLoop::advanceClock(30);
    runMainRunLoopUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(peer.requestCount(), 2u);
    // Neither the reissued poll nor the cancelled one is reported as a failure, although both were
    // announced.
    EXPECT_EQ(delegate->reports(), 0u);
    EXPECT_EQ(delegate->requestsAtWillPoll.size(), 2u);
}

}  // namespace

namespace {

// Reads the second field of statm, the resident pages, and multiplies it by the page size: 1000
// pages of 4096 bytes give 4,096,000. It returns 0 if the file cannot be read.
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

TEST(MediaAPIListingLimits, AListingPastTheCeilingFailsWithoutHoldingIt) {
    for (auto announced : {EndlessAnswerServer::Announced::HugeLength, EndlessAnswerServer::Announced::NoLength}) {
        SCOPED_TRACE(announced == EndlessAnswerServer::Announced::HugeLength ? "a huge length" : "no length");
        EndlessAnswerServer server(announced);
        auto desktop = std::make_shared<TestHubDevice>("pc-user", KZDeviceType_PC, server.hostAndPort());
        auto client = KZMediaAPIClient::initWithDevice(desktop, "webapi", false);
        // Measured before the request, so that the check at the end sees only what this listing
        // added.
        const std::size_t before = residentBytes();
        ListingAnswer answer;
        client->retrieveHubContent(answer.completion(), false, 0, 3000);
        ASSERT_TRUE(answer.wait());
        EXPECT_FALSE(answer.get<0>());
        ASSERT_TRUE(answer.get<1>());
        // This error does not stop the listing after the stamp request, as a time-out would. Both
        // requests are therefore sent, which is why the limit below allows for two ceilings plus
        // 32 MiB.
        EXPECT_EQ(answer.get<1>()->code(), ENOSPC);
        // The stamp's request and the listing's each stopped at the ceiling, far from the 256 MiB offered
        // to each; the process holds nothing of them after.
        EXPECT_LT(server.sent(), 2 * KZHubOperation::kResponseDataCeiling + (std::size_t(32) << 20));
        // The 96 MiB leave room for ordinary allocations, yet stay well below one complete answer.
        EXPECT_LT(residentBytes(), before + (std::size_t(96) << 20));
    }
}
// A peer that answers the listing's head and a few bytes, then nothing more: the listing ends at its
// time-out of 20 s, neither before nor much after.
TEST(MediaAPIListingLimits, AStalledListingEndsAtItsTimeOut) {
    LoopbackScriptedServer server([](LoopbackScriptedServer::Connection& connection, int) {
        const std::string request = connection.ReadRequest();
        if (request.find("media_info/status") != std::string::npos) {
            // The status answer is complete, 14 bytes as announced, so the stamp's own time-out of
            // 15 seconds plays no part in the measured wait.
            connection.SendRaw("HTTP/1.1 200 OK\r\nContent-Length: 14\r\nConnection: close\r\n\r\n{\"mod_date\":7}");
            return;
        }
        // Announces 1000 bytes and sends 12. The loop after it keeps the connection open, so the
        // client sees silence and not a closed connection.
        connection.SendRaw("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"results\":[");
        while (!connection.Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    });
    auto desktop = std::make_shared<TestHubDevice>("pc-user", KZDeviceType_PC, "127.0.0.1:" + std::to_string(server.port()));
    auto client = KZMediaAPIClient::initWithDevice(desktop, "webapi", false);
    const auto start = std::chrono::steady_clock::now();
    ListingAnswer answer;
    client->retrieveHubContent(answer.completion(), false, 0, 3000);
    // This test waits in real time; 40 seconds leave room for the expected 20 and still end a run
    // that hangs.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return answer.calls() > 0; }, std::chrono::seconds(40)));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(answer.get<1>());
    // The head had arrived with status 200, so the time-out is reported as it is and not replaced
    // by a status.
    EXPECT_EQ(answer.get<1>()->code(), NSURLErrorTimedOut);
    // Half a second of tolerance below the 20. The upper bound rules out a second attempt, which
    // would take about 40.
    EXPECT_GE(waited, 19.5);
    EXPECT_LT(waited, 25);
}
