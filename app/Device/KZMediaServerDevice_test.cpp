// The media-server device's state machine against a scripted client on the test's clock and delays,
// and its listings against a loopback phone and desktop-server peer.

#include "app/Device/KZMediaServerDevice.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/ChromeCast/KZChromeDevice.h"
#include "app/Device/KZAuthHelper.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZMediaAPIClientResults.h"
#include "app/Device/KZMobileDevice.h"
#include "app/Device/KZPCDevice.h"
#include "app/Device/KZResolvedURLInfo.h"
#include "app/DownloadManager/KZDownloadManager.h"
#include "app/DownloadManager/KZFileDownload.h"
#include "tests/support/child_checks.h"
#include "tests/support/curl_client.h"
#include "tests/support/loopback_media_server_peer.h"
#include "tests/support/media_server_device_test_fixture.h"
#include "tests/support/registered_test_devices.h"
#include "tests/support/scripted_media_api_client.h"

namespace {

// Drives media-server devices through pings, listings, casts and downloads and checks the state
// they end in. Tests on this fixture script the peer: they fill pingResults, ask for a connection
// or a refresh, then call settle() for the queued work and runDelayed() for the delayed pings, so
// waits of a minute or an hour take no real time. An answer has to be scripted before the step
// that consumes it. The listing fixture further down talks to a loopback server instead and waits
// on the main run loop until a condition holds.
class MediaServerStateTest : public MediaServerDeviceTest {
protected:
    // A phone peer on a scripted client whose pings answer as pingResults says, one entry per ping.
    std::shared_ptr<KZMobileDevice> scriptedPhone() {
        // Phones built here share one address and one identifier, so a test that builds several in
        // turn must not leave delayed work of one behind for the next.
        auto phone = makeDevice<KZMobileDevice>("10.0.0.9:18080", "Ann's phone", "phone-1", "Phone");
        client = std::make_shared<ScriptedMediaAPIClient>(phone);
        // The client has to read the member itself and not a snapshot of it: tests assign
        // pingResults after this call, and the new entries are what the following pings get. A
        // null entry is a ping that succeeds, any other entry is the error the ping reports.
        client->answerPingsFrom(pingResults);
        // Listings answer at once with an empty result and no error, so a refresh that comes with
        // a connection ends by itself and leaves the state to the pings. Tests about listings put
        // their own answer in its place.
        client->contentAnswer = [](const KZMediaAPIProtocol::ContentCompletion& completion) {
            completion(std::make_shared<KZHubContentResult>(), nullptr);
        };
        // The client must be in place before the first settle(), which lets the phone start its
        // first ping.
        phone->setHubService(client);
        return phone;
    }
    // Makes the phone connected: its first state, then one successful ping.
    std::shared_ptr<KZMobileDevice> connectedPhone() {
        auto phone = scriptedPhone();
        // Setting the result this late works because no ping leaves before runDelayed().
        pingResults = {nullptr};
        settle();
        runDelayed();
        // This is an EXPECT because the ASSERT macros return without a value and cannot be used in
        // a function that returns a phone. A failure here is recorded and the test goes on.
        EXPECT_EQ(phone->state(), KZDeviceState_Connected);
        // A running poller would send status requests and could start connection attempts of its
        // own, which would disturb tests that count pings and delayed steps.
        phone->mediaAPIPoller()->stopPolling();
        return phone;
    }
    // Stands for a peer that gave no answer. The device treats it differently from an HTTP status
    // such as 401 or 500, which shows that the peer is there, and many of the tests below rest on
    // that difference.
    static NSErrorPtr networkError() { return mediaAPIError("", -1004, "Could not connect to the server."); }

    std::shared_ptr<ScriptedMediaAPIClient> client;
    // Assigning a new list drops the entries not yet used, which is how a test turns a failing
    // peer into one that answers.
    std::vector<NSErrorPtr> pingResults;
};

// The first three pings go out without a wait, with time-outs of 15, 1 and 15 s. The third failure
// makes the phone reachable, and from then on a ping follows every 5 s. The connect request stays
// open through all of it: its handler is not called, since the device has not given up.
TEST_F(MediaServerStateTest, AConnectedPeerThatFallsSilentIsRepingedAtOnceTwiceThenReachableEveryFiveSeconds) {
    auto phone = connectedPhone();
    // Connecting has already used pings, so only the time-outs recorded after this point are
    // compared.
    const std::size_t before = client->pingTimeouts().size();
    pingResults = {networkError(), networkError(), networkError(), networkError()};
    MediaServerConnectAnswers answers;
    // The phone is already connected, so the ping option is what makes this request check the peer
    // anew.
    phone->connectWithOptions({{KZDeviceConnectActionPing, Value(true)}}, answers.handler());
    EXPECT_EQ(runDelayed(), std::vector<double>{0});
    EXPECT_EQ(runDelayed(), std::vector<double>{0}) << "the re-ping with 1 s follows at once";
    EXPECT_EQ(runDelayed(), std::vector<double>{0}) << "then one with 15 s";
    EXPECT_EQ(phone->state(), KZDeviceState_Reachable);
    // The wait changes here from none to 5 s because the phone is now only reachable.
    EXPECT_EQ(runDelayed(), std::vector<double>{5});
    EXPECT_EQ(runDelayed(), std::vector<double>{5});
    const auto timeouts = client->pingTimeouts();
    ASSERT_EQ(timeouts.size(), before + 5);
    EXPECT_EQ(std::vector<double>(timeouts.begin() + static_cast<long>(before), timeouts.end()),
              (std::vector<double>{15, 1, 15, 15, 15}));
    EXPECT_EQ(phone->state(), KZDeviceState_Reachable) << "seen a moment ago: no giving up";
    // An empty list means the handler has not been called at all. A successful connection would
    // have added a null entry.
    EXPECT_TRUE(answers.errors.empty());
}

// A request the connected peer left unanswered (its client tells the device) starts the pings at once,
// whatever request it was; once the peer is only reachable, another adds no ping of its own.
TEST_F(MediaServerStateTest, ARequestTheConnectedPeerLeftUnansweredStartsThePingsAtOnce) {
    auto phone = connectedPhone();
    const std::size_t before = client->pingTimeouts().size();
    pingResults = {networkError(), networkError(), networkError()};
    // No connect request is made here: the report of the unanswered request is enough to start the
    // same 15, 1, 15 s sequence. It needs a settle() before the first ping shows up as delayed
    // work.
    phone->onHubRequestUnanswered();
    settle();
    EXPECT_EQ(runDelayed(), std::vector<double>{0});
    EXPECT_EQ(runDelayed(), std::vector<double>{0});
    EXPECT_EQ(runDelayed(), std::vector<double>{0});
    EXPECT_EQ(phone->state(), KZDeviceState_Reachable);
    const auto timeouts = client->pingTimeouts();
    ASSERT_EQ(timeouts.size(), before + 3);
    EXPECT_EQ(std::vector<double>(timeouts.begin() + static_cast<long>(before), timeouts.end()), (std::vector<double>{15, 1, 15}));
    // The 5 s ping of the running attempt is still waiting and is not run here, so any ping
    // counted after this call would come from the second report.
    phone->onHubRequestUnanswered();
    settle();
    EXPECT_EQ(client->pingTimeouts().size(), before + 3);
}

// A peer still announced whose pings keep failing (a stopped program, a port that refuses) is pinged every
// 5 s for a minute, then at waits that double up to a minute; a ping that succeeds starts the count again.
TEST_F(MediaServerStateTest, APeerThatKeepsFailingWhileReachableIsPingedLessOftenAfterAMinute) {
    auto phone = connectedPhone();
    // Replaces the whole list, so failures left over from an earlier phase cannot leak into the
    // next one.
    auto failAgain = [&](std::size_t count) { pingResults.assign(count, networkError()); };
    // Joins the delays of several runs into one list. If a run held two delayed steps, the list
    // would grow longer than the expected one, so the comparisons below also show that pings do
    // not overlap.
    auto waits = [&](std::size_t count) {
        std::vector<double> all;
        for (std::size_t i = 0; i < count; ++i) {
            const auto ran = runDelayed();
            all.insert(all.end(), ran.begin(), ran.end());
        }
        return all;
    };
    // The answers outlive the connects: each handler writes into them when its ping succeeds.
    MediaServerConnectAnswers first, second;
    // Three failures use up the immediate pings, twelve cover the minute of 5 s waits (12 x 5 = 60
    // s), and the last group covers the waits that grow.
    failAgain(3 + 12 + 6);
    phone->connectWithOptions({{KZDeviceConnectActionPing, Value(true)}}, first.handler());
    EXPECT_EQ(waits(3), (std::vector<double>{0, 0, 0}));
    ASSERT_EQ(phone->state(), KZDeviceState_Reachable);
    EXPECT_EQ(waits(12), std::vector<double>(12, 5)) << "every 5 s for a minute";
    // The first of these is still 5 s, then the wait doubles to 10, 20 and 40. The next doubling
    // would give 80 and is held at 60.
    EXPECT_EQ(waits(5), (std::vector<double>{5, 10, 20, 40, 60}));
    // The ping that uses this result is already scheduled with its 60 s wait, so the success shows
    // up only after that wait has been run.
    pingResults = {nullptr};
    EXPECT_EQ(waits(1), std::vector<double>{60}) << "then at most a minute apart";
    EXPECT_EQ(phone->state(), KZDeviceState_Connected);
    phone->mediaAPIPoller()->stopPolling();
    // Three immediate failures and two at 5 s are enough to tell a fresh count from a kept one,
    // which would go on with waits of a minute.
    failAgain(3 + 2);
    phone->connectWithOptions({{KZDeviceConnectActionPing, Value(true)}}, second.handler());
    EXPECT_EQ(waits(5), (std::vector<double>{0, 0, 0, 5, 5})) << "a success starts the count again";
}

// A peer still announced whose pings go unanswered (a port that refuses, a stopped program) tells why, and
// screens showing it hear of it at once, though its state stays the same; a peer that answers, even with
// an error, or that goes away, no longer does.
TEST_F(MediaServerStateTest, AnAnnouncedPeerWhosePingsGoUnansweredSaysSo) {
    int observer = 0;
    std::vector<bool> toldUnanswered;
    std::shared_ptr<KZMobileDevice> phone;
    // The empty object value subscribes to this notification from any sender, because the phone
    // does not exist yet. The address of the local integer serves only as the observer's identity,
    // by which it is removed at the end.
    NSNotificationCenter::defaultCenter().addObserver(&observer, KZDeviceStateDidChangeNotification, Value(),
                                                      [&](const NSNotification&) {
                                                          // Notifications can arrive while the phone is still
                                                          // being built and the variable is null, so those are
                                                          // skipped. The value is read at the moment of the
                                                          // notification, which shows that the error is
                                                          // already set when screens are told.
                                                          if (phone) toldUnanswered.push_back(phone->lastConnectionError() != nullptr);
                                                      });
    // One entry for each of the five steps below: no answer, no answer again, an HTTP error, no
    // answer, success.
    pingResults = {networkError(), networkError(), mediaAPIError("", 500), networkError(), nullptr};
    phone = scriptedPhone();
    // Being announced on the network is what keeps this phone reachable after its failed first
    // ping. A phone that was neither announced nor ever connected becomes unreachable on the same
    // error.
    phone->bindToNetService(std::make_shared<NSNetService>("local.", "_kz-media._tcp", "Ann's phone"));
    settle();
    // Drops what the first state and the announcement caused, so the list holds only what the
    // pings bring about.
    toldUnanswered.clear();
    runDelayed();
    ASSERT_EQ(phone->state(), KZDeviceState_Reachable);
    EXPECT_TRUE(phone->lastConnectionError()) << "a never-connected peer on a refusing port";
    EXPECT_EQ(toldUnanswered, std::vector<bool>{true});
    // The second failure changes neither the state nor whether an error is present, so no further
    // notification is expected.
    runDelayed();
    EXPECT_EQ(toldUnanswered, std::vector<bool>{true}) << "told once";
    runDelayed();
    EXPECT_FALSE(phone->lastConnectionError()) << "it answered, with an error";
    runDelayed();
    EXPECT_TRUE(phone->lastConnectionError());
    runDelayed();
    EXPECT_EQ(phone->state(), KZDeviceState_Connected);
    EXPECT_FALSE(phone->lastConnectionError());
    phone->mediaAPIPoller()->stopPolling();
    // Now the same phone starts from connected. Three failures are the immediate pings, and the
    // fourth belongs to the first ping that waits 5 s.
    pingResults = {networkError(), networkError(), networkError(), networkError()};
    MediaServerConnectAnswers answers;
    phone->connectWithOptions({{KZDeviceConnectActionPing, Value(true)}}, answers.handler());
    // After these three runs the phone has failed its immediate pings, yet it does not count as
    // silent until one more ping fails.
    for (int i = 0; i < 3; ++i) runDelayed();
    EXPECT_FALSE(phone->lastConnectionError()) << "connected, then re-pinged at once";
    runDelayed();
    EXPECT_TRUE(phone->lastConnectionError()) << "fallen silent";
    phone->setState(KZDeviceState_Unreachable);
    EXPECT_FALSE(phone->lastConnectionError()) << "gone";
    // The handler refers to locals of this test, so it has to be gone before they are.
    NSNotificationCenter::defaultCenter().removeObserver(&observer);
}

// The client sends one request at a time, so a status poll left running during the attempt would hold
// each re-ping back by its own time-out: the poller waits while the pings run and goes on once one answers.
TEST_F(MediaServerStateTest, AFailedStatusPollHoldsThePollerWhileTheAttemptsPingsRun) {
    auto phone = connectedPhone();
    // The attempt's first ping fails and the quick one after it succeeds, so the phone stays
    // connected throughout and only the poller's pause is visible.
    pingResults = {networkError(), nullptr};
    int polls = 0;
    // The first poll fails at once. Later polls are counted but left without an answer, so the
    // poller stays busy with the second one and the count holds at 2.
    client->pollAnswer = [&polls](const KZMediaAPIProtocol::RequestCompletion& completion) {
        if (++polls == 1) completion(NSURL(), std::nullopt, networkError(), {});
    };
    phone->mediaAPIPoller()->startPolling();
    settle();
    ASSERT_EQ(polls, 1);
    // The failed poll has started an attempt by now, but its ping is still delayed. The poller
    // must already be on hold at this point and not merely once the ping is sent.
    EXPECT_FALSE(phone->mediaAPIPoller()->isPollingMediaInfoStatus()) << "no poll waits between the pings";
    EXPECT_EQ(runDelayed(), std::vector<double>{0}) << "the attempt's first ping";
    EXPECT_FALSE(phone->mediaAPIPoller()->isPollingMediaInfoStatus());
    EXPECT_EQ(runDelayed(), std::vector<double>{0}) << "the re-ping with 1 s, at once";
    EXPECT_EQ(phone->state(), KZDeviceState_Connected);
    EXPECT_TRUE(phone->mediaAPIPoller()->isPollingMediaInfoStatus());
    EXPECT_EQ(polls, 2) << "polling goes on once the peer answers";
    const auto timeouts = client->pingTimeouts();
    ASSERT_GE(timeouts.size(), 2u);
    // Only the last two time-outs are compared, because the earlier ones belong to the connection
    // made at the start.
    EXPECT_EQ(std::vector<double>(timeouts.end() - 2, timeouts.end()), (std::vector<double>{15, 1}));
}

// Each block takes a fresh phone through one kind of failure. The outcome depends on whether the
// peer answered at all, whether it was ever connected or seen, and how long the failures have
// lasted. Blocks that end with a ping still scheduled clear it, or it would run in the next block
// and take that phone's scripted result.
TEST_F(MediaServerStateTest, FailuresMoveTheStateByKindAndTime) {
    {
        SCOPED_TRACE("401 while connected");
        auto phone = connectedPhone();
        // Unlike a missing answer, a refused authorisation is not retried at once: one ping is
        // enough to leave the connected state, and the next is due in 5 s.
        pingResults = {mediaAPIError("", 401, "unauthorized")};
        phone->connectWithOptions({{KZDeviceConnectActionPing, Value(true)}}, nullptr);
        runDelayed();
        EXPECT_EQ(phone->state(), KZDeviceState_Reachable);
        EXPECT_EQ(delayed.size(), 1u);
        EXPECT_EQ(delayed.front().seconds, 5);
        delayed.clear();
    }
    {
        SCOPED_TRACE("never connected, unseen, network error");
        auto phone = scriptedPhone();
        pingResults = {networkError()};
        MediaServerConnectAnswers answers;
        settle();
        // The first state has already scheduled a ping, and this request is answered by the result
        // of that attempt. The handler gets the ping's own error, code -1004, and not a general
        // one.
        phone->connectWithOptions({}, answers.handler());
        runDelayed();
        EXPECT_EQ(phone->state(), KZDeviceState_Unreachable);
        ASSERT_EQ(answers.errors.size(), 1u);
        EXPECT_EQ(answers.errors[0]->code(), -1004);
        // Giving up also ends the retries: an unreachable phone has no ping scheduled.
        EXPECT_TRUE(delayed.empty());
    }
    {
        SCOPED_TRACE("an HTTP status never gives up");
        auto phone = scriptedPhone();
        // This phone was never connected either, yet the status 500 leaves it reachable with a
        // retry scheduled, where the network error in the block above made it unreachable.
        pingResults = {mediaAPIError("", 500, "busy")};
        settle();
        runDelayed();
        EXPECT_EQ(phone->state(), KZDeviceState_Reachable);
        ASSERT_EQ(delayed.size(), 1u);
        delayed.clear();
    }
    {
        SCOPED_TRACE("an hour after the first failure");
        auto phone = connectedPhone();
        pingResults = {networkError(), networkError(), networkError(), networkError(), networkError()};
        phone->connectWithOptions({{KZDeviceConnectActionPing, Value(true)}}, nullptr);
        // Three immediate pings and one after 5 s, with the test's clock standing where it was.
        for (int i = 0; i < 4; ++i) runDelayed();
        EXPECT_EQ(phone->state(), KZDeviceState_Reachable);
        // The clock is moved before the waiting ping runs, so its failure comes 3600 s after the
        // first one. The same failure a moment earlier would have left the phone reachable.
        now = NSDate::dateWithTimeIntervalSince1970(now.timeIntervalSince1970() + 3600);
        runDelayed();
        EXPECT_EQ(phone->state(), KZDeviceState_Unreachable);
        EXPECT_TRUE(delayed.empty());
    }
}

// Two dates ten minutes apart are fed to the device as its peer's clock, first while it is merely
// connected and then during an attempt. Only the second case may lead to a ping.
TEST_F(MediaServerStateTest, AClockJumpOfTenMinutesPingsOnlyDuringAnAttempt) {
    auto phone = connectedPhone();
    const std::size_t before = client->pingTimeouts().size();
    // The first date gives the later ones something to be compared with. Whatever it schedules is
    // discarded below, so only the jump to 12:10 is measured.
    phone->setDeviceDateFromRFC1123String(std::string("Thu, 17 Dec 2026 12:00:00 GMT"));
    settle();
    delayed.clear();
    phone->setDeviceDateFromRFC1123String(std::string("Thu, 17 Dec 2026 12:10:00 GMT"));
    settle();
    runDelayed();
    EXPECT_EQ(client->pingTimeouts().size(), before) << "connected, no attempt: nothing";

    pingResults = {networkError()};
    // The attempt must still be open when the next date arrives, so its ping is left in the
    // delayed list and not run yet.
    phone->connectWithOptions({{KZDeviceConnectActionPing, Value(true)}}, nullptr);
    phone->setDeviceDateFromRFC1123String(std::string("Thu, 17 Dec 2026 12:20:00 GMT"));
    settle();
    EXPECT_EQ(delayed.size(), 2u) << "the attempt's ping and the clock's";
    // Replaces the single result set above before any ping has used it: there are now two pings to
    // answer, and one runDelayed() runs both.
    pingResults = {networkError(), nullptr};
    runDelayed();
    EXPECT_EQ(client->pingTimeouts().size(), before + 2);
}

// Such a request is refused on the spot: the handler is called before connectWithOptions returns,
// which is why no settle() comes before the checks, and no ping is scheduled.
TEST_F(MediaServerStateTest, ConnectRequestsInTheBackgroundOrWithoutWiFiFailWithCodeOne) {
    auto phone = scriptedPhone();
    settle();
    delayed.clear();
    for (const bool background : {true, false}) {
        SCOPED_TRACE(background);
        // Each pass has exactly one reason to fail: in the background with Wi-Fi, then active
        // without it.
        wifi = background;
        UIApplication::sharedApplication()->setApplicationState(background ? UIApplicationState::Background
                                                                           : UIApplicationState::Active);
        MediaServerConnectAnswers answers;
        phone->connectWithOptions({}, answers.handler());
        ASSERT_EQ(answers.errors.size(), 1u);
        ASSERT_TRUE(answers.errors[0]);
        EXPECT_EQ(answers.errors[0]->domain(), "KZDevice error");
        EXPECT_EQ(answers.errors[0]->code(), 1);
        // A refusal must not leave a retry behind.
        EXPECT_TRUE(delayed.empty());
    }
}

// One successful ping answers both handlers, each exactly once and with a null error. If the
// second request replaced the first handler, the first list would stay empty; if it started an
// attempt of its own, there would be a second ping to run.
TEST_F(MediaServerStateTest, ASecondConnectDuringAnAttemptJoinsItAndBothAreAnswered) {
    auto phone = scriptedPhone();
    settle();
    MediaServerConnectAnswers first, second;
    phone->connectWithOptions({}, first.handler());
    phone->connectWithOptions({}, second.handler());
    // Neither request has sent its ping yet, so the result can still be chosen here.
    pingResults = {nullptr};
    runDelayed();
    ASSERT_EQ(first.errors.size(), 1u);
    ASSERT_EQ(second.errors.size(), 1u);
    EXPECT_FALSE(first.errors[0]);
    EXPECT_FALSE(second.errors[0]);
    EXPECT_EQ(phone->state(), KZDeviceState_Connected);
}

// ---- Casting a phone's item ----

TEST_F(MediaServerStateTest, APhonesCastURLIsSignedInThePeersClock) {
    auto phone = scriptedPhone();
    const NSURL asset = NSURL::URLWithString("http://10.0.0.9:18080/media/7.mp4?sid=s1");
    // The peer answers with -1 as the bit rate and distinct values elsewhere, so a mix-up of the
    // arguments would show in the checks below.
    client->playbackAnswer = [&](const KZMediaAPIProtocol::PlaybackCompletion& completion) {
        completion({{KZMediaItemPropertyAssetURL, Value(asset)}, {"extra", Value(1)}}, true, 3, -1, 90, 2, nullptr);
    };
    // The peer's clock runs an hour behind the phone's.
    phone->setDeviceDateFromRFC1123String(std::string("Thu, 17 Dec 2026 11:00:00 GMT"));
    const auto receiver = std::make_shared<KZChromeDevice>("10.0.0.20", std::string("Living room"));
    const auto item = std::make_shared<KZMediaItem>();

    std::vector<KZResolvedPlayback> answers;
    // The two calls differ only in the receiver. Both answer before they return, so the list holds
    // the cast answer first and the plain one second.
    phone->resolvePlaybackURL(item, 2000, receiver, 0, [&](const KZResolvedPlayback& answer) { answers.push_back(answer); });
    phone->resolvePlaybackURL(item, 2000, nullptr, 0, [&](const KZResolvedPlayback& answer) { answers.push_back(answer); });
    ASSERT_EQ(answers.size(), 2u);

    const KZResolvedPlayback& cast = answers[0];
    ASSERT_FALSE(cast.error);
    const NSURL* castURL = cast.properties[KZMediaItemPropertyAssetURL].asURL();
    ASSERT_TRUE(castURL);
    // This is 11:00:00 GMT of the date given above, in milliseconds. A signature made with the
    // phone's own clock would be 3600000 greater.
    const std::string timestamp = "1797505200000";
    EXPECT_EQ(valueForParameter(*castURL, "ts"), timestamp);
    // The token is computed over the address as the peer gave it, before the time and the token
    // are added to it, and it is bound to the receiver's address and the phone's identifier.
    // Changing any of these inputs gives a different token.
    EXPECT_EQ(valueForParameter(*castURL, "tk", true),
              KZAuthHelper::generateAuthTokenParamForURL(asset, "10.0.0.20", timestamp, phone->identifier()));
    // Adding the signature must keep the parameters the address already had.
    EXPECT_EQ(valueForParameter(*castURL, "sid"), "s1");
    EXPECT_EQ(cast.properties["extra"], Value(1));
    EXPECT_TRUE(cast.flag);
    EXPECT_EQ(cast.deliveryType, 3);
    // The peer said -1, so the rate that was asked for is reported in its place.
    EXPECT_EQ(cast.bitRate, 2000);
    EXPECT_EQ(cast.videoOrientation, 90);
    EXPECT_EQ(cast.cloudStatus, 2);

    const NSURL* plain = answers[1].properties[KZMediaItemPropertyAssetURL].asURL();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->absoluteString(), asset.absoluteString()) << "without a receiver the answer passes unchanged";
    EXPECT_EQ(answers[1].bitRate, 2000);
}

// ---- Downloads ----

class HeldPeerItem : public KZMediaItem {
public:
    // The values are set on the item itself with no library behind it, which lets the naming rule
    // be tested without a stored item. The name and the size are what the rule takes from the
    // item.
    HeldPeerItem(std::string fileName, long long size) {
        setValue(Value(std::move(fileName)), KZMediaItemPropertyAssetFileName);
        setValue(Value(size), KZMediaItemPropertyAssetFileSize);
    }
};

// A name is built as file name, underscore, size, dot, extension, so clip.mov with 42 bytes asked
// for as mp4 becomes clip.mov_42.mp4. The format src keeps the item's own extension, and an empty
// format falls back to mp4. Slashes, backslashes, control characters and each pair of dots turn
// into one underscore, so ../../etc/passwd starts with four of them. A format that itself holds a
// path is not used.
TEST_F(MediaServerStateTest, DownloadNamesTakeThePeersFormatAndStayPlainFileNames) {
    auto phone = scriptedPhone();
    auto desktopUser = makeDevice<KZPCDevice>("10.0.0.9:8080", "Ann", "user-a");
    struct Case {
        std::shared_ptr<KZMediaServerDevice> device;
        std::string fileName;
        std::string url;
        std::string expected;
    } cases[] = {
        {phone, "clip.mov", "http://h/d?download_format=src", "clip.mov_42.mov"},
        {phone, "clip.mov", "http://h/d?download_format=mp4", "clip.mov_42.mp4"},
        {phone, "clip.mov", "http://h/d?mediaextension=m4v", "clip.mov_42.m4v"},
        {phone, "clip", "http://h/d?download_format=", "clip_42.mp4"},
        {desktopUser, "clip.avi", "http://h/d?download_format=mkv", "clip.avi_42.mkv"},
        {phone, "../../etc/passwd", "http://h/d", "____etc_passwd_42.mp4"},
        {phone, "a\\b/c.mp4", "http://h/d", "a_b_c.mp4_42.mp4"},
        {phone, std::string("x\x01y.mp4"), "http://h/d", "x_y.mp4_42.mp4"},
        {phone, "clip.mp4", "http://h/d?download_format=..%2F..%2Fx", "clip.mp4_42.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName + " " + c.url);
        auto item = std::make_shared<HeldPeerItem>(c.fileName, 42);
        // The extension comes from the device and the address, and the name from a static method
        // that joins the two. Both have to refuse separators, since either part could carry one.
        const std::string name =
            KZMediaServerDevice::downloadFileName(item, c.device->downloadFileExtension(item, NSURL::URLWithString(c.url)));
        EXPECT_EQ(name, c.expected);
        // Checked apart from the expected text, so a case added later with a wrong expectation
        // still cannot let a path through.
        EXPECT_EQ(name.find('/'), std::string::npos);
    }
}

// ---- Listings from a loopback peer ----

// A listing that fails: a differential listing the peer refuses (400, 501) is followed by a full one;
// a refused authorisation drops the device to reachable and starts a connection attempt; any other
// failure starts a connection attempt.
TEST_F(MediaServerStateTest, AFailedListingIsFollowedByAFullOneOrByAConnectionAttempt) {
    struct Case {
        long code;
        std::vector<bool> listings;  // whether each listing asked only for the modified content
        int stateAfter;
        bool connecting;
    } cases[] = {
        {400, {true, false}, KZDeviceState_Connected, false},
        {501, {true, false}, KZDeviceState_Connected, false},
        {401, {true}, KZDeviceState_Reachable, true},
        {500, {true}, KZDeviceState_Connected, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // The identifier differs from case to case, so no state or stored items of an earlier case
        // affect the next.
        auto user = makeDevice<KZPCDevice>("10.0.0.9:8080", "Ann", "user-" + std::to_string(c.code));
        client = std::make_shared<ScriptedMediaAPIClient>(user);
        client->answerPingsFrom(pingResults);
        // The listing that comes with the connection has to succeed, otherwise the case would
        // begin in the middle of a failure.
        client->contentAnswer = [](const KZMediaAPIProtocol::ContentCompletion& completion) {
            completion(std::make_shared<KZHubContentResult>(), nullptr);
        };
        user->setHubService(client);
        pingResults = {nullptr};
        settle();
        runDelayed();
        ASSERT_EQ(user->state(), KZDeviceState_Connected);
        user->mediaAPIPoller()->stopPolling();
        // Lets that first listing finish before the listings are counted, so the next one is the
        // one that fails.
        settle();

        // The next listing fails with the code; any after it answers an empty page.
        const auto before = client->contentOnlyModified();
        // The answer belongs to the client: it holds it by a plain pointer, not a second owner.
        ScriptedMediaAPIClient* scripted = client.get();
        // The request is already in the client's record when its answer is asked for, so the
        // listing to fail is number before.size() + 1. With one earlier listing, the second fails
        // and a third gets an empty page.
        scripted->contentAnswer = [scripted, failing = before.size() + 1, code = c.code](
                                      const KZMediaAPIProtocol::ContentCompletion& completion) {
            const bool fails = scripted->contentOnlyModified().size() == failing;
            completion(fails ? nullptr : std::make_shared<KZHubContentResult>(), fails ? mediaAPIError("", code) : nullptr);
        };
        // The hint asks only for modified content, which is why each expected list begins with
        // true. The false that follows for 400 and 501 is the full listing made in its place.
        user->beginRefreshWithOptions(KZDeviceRefresh_Hint);
        settle();
        auto listings = client->contentOnlyModified();
        // Removes the listings made while connecting and leaves those this refresh caused.
        listings.erase(listings.begin(), listings.begin() + static_cast<std::ptrdiff_t>(before.size()));
        EXPECT_EQ(listings, c.listings);
        EXPECT_EQ(user->state(), c.stateAfter);
        EXPECT_EQ(user->isConnecting(), c.connecting);
        // The refresh has to end in the failing cases too, or later refreshes would be held up by
        // it.
        EXPECT_FALSE(user->isRefreshing());
        // The cases 401 and 500 leave a ping scheduled, which must not run against the next case's
        // results.
        delayed.clear();
    }
}

// A peer whose listing runs past the ceiling answered, with too much: no connection attempt follows, the
// device tells why its listing failed, and it is asked again only after a minute, then two, ... while a
// listing that succeeds clears the failure.
TEST_F(MediaServerStateTest, AListingPastTheCeilingIsAskedAgainAfterAGrowingWait) {
    auto phone = connectedPhone();
    bool tooLarge = true;
    // The flag is held by reference, so changing it later in the test changes the next answer. The
    // error ENOSPC is how the client reports a listing past the ceiling.
    client->contentAnswer = [&tooLarge](const KZMediaAPIProtocol::ContentCompletion& completion) {
        if (!tooLarge) return completion(std::make_shared<KZHubContentResult>(), nullptr);
        completion(nullptr, NSError::errorWithDomain(NSPOSIXErrorDomain, ENOSPC));
    };
    int announced = 0;
    // Only notifications of this phone are counted. The handler refers to a local, so it is
    // removed at the end of the test.
    NSNotificationCenter::defaultCenter().addObserver(this, KZDeviceStateDidChangeNotification, Value(phone),
                                                      [&announced](const NSNotification&) { ++announced; });
    auto listings = [&] { return client->contentOnlyModified().size(); };
    const std::size_t before = listings();
    // Sets the clock to an offset from a fixed start, forces a refresh and gives the number of
    // listings made since the test began. A count that stays the same means the refresh was held
    // back, even though it was forced.
    auto askAt = [&](double seconds) {
        now = NSDate::dateWithTimeIntervalSince1970(1800000000 + seconds);
        phone->beginRefreshWithOptions(KZDeviceRefresh_Force);
        settle();
        return listings() - before;
    };
    // The failures come at 0, 60 and 180 s, and the waits after them are 60, 120 and 240 s, so the
    // next listings are due at 60, 180 and 420. The calls one second before each of those moments
    // check the edge.
    EXPECT_EQ(askAt(0), 1u);
    ASSERT_TRUE(phone->lastRefreshError());
    EXPECT_EQ(phone->lastRefreshError()->code(), ENOSPC);
    EXPECT_EQ(announced, 1) << "screens showing the device hear of it";
    EXPECT_FALSE(phone->isConnecting()) << "the peer answered";
    EXPECT_EQ(phone->state(), KZDeviceState_Connected);
    EXPECT_EQ(askAt(30), 1u);
    EXPECT_EQ(askAt(59), 1u);
    EXPECT_EQ(askAt(60), 2u) << "after a minute";
    EXPECT_EQ(askAt(179), 2u);
    EXPECT_EQ(askAt(180), 3u) << "then after two";
    EXPECT_EQ(askAt(419), 3u);
    // The failure is not cleared by changing the answer: the device learns of it only through the
    // listing due at 420.
    tooLarge = false;
    EXPECT_EQ(askAt(420), 4u) << "then after four";
    EXPECT_FALSE(phone->lastRefreshError());
    // One notification for the failure appearing and one for it clearing. The repeated failures at
    // 60 and 180 s told nothing new and were not announced.
    EXPECT_EQ(announced, 2);
    // One second after a success is enough, so the success also removed the wait.
    EXPECT_EQ(askAt(421), 5u) << "a listing that succeeded is asked for as before";
    NSNotificationCenter::defaultCenter().removeObserver(this);
}

// Over ten minutes of the peer's clock, refreshes asked every 5 s and a reconnection after a lost ping
// in the middle: a peer whose listing runs past the ceiling is listed four times, at 0, 1, 3 and 7 minutes.
TEST_F(MediaServerStateTest, AListingPastTheCeilingIsAskedFourTimesInTenMinutesWhateverAsksForIt) {
    auto phone = connectedPhone();
    client->contentAnswer = [](const KZMediaAPIProtocol::ContentCompletion& completion) {
        completion(nullptr, NSError::errorWithDomain(NSPOSIXErrorDomain, ENOSPC));
    };
    const std::size_t before = client->contentOnlyModified().size();
    std::vector<int> askedAt;
    MediaServerConnectAnswers answers;
    // This makes 121 refreshes. After the failure at 420 s the next wait would be 480 s, which
    // reaches past the end of the loop.
    for (int second = 0; second <= 600; second += 5) {
        now = NSDate::dateWithTimeIntervalSince1970(1800000000 + second);
        if (second == 300) {
            // The connected phone loses one ping and answers the next, so it goes through a whole
            // attempt without leaving the connected state. Such a reconnection must not reset the
            // wait for the listing.
            pingResults = {networkError(), nullptr};
            phone->connectWithOptions({{KZDeviceConnectActionPing, Value(true)}}, answers.handler());
            runDelayed();
            runDelayed();
            EXPECT_EQ(phone->state(), KZDeviceState_Connected);
            phone->mediaAPIPoller()->stopPolling();
        }
        // Taken after the reconnection, so a listing that the reconnection caused would be missing
        // from askedAt. The total checked after the loop would still reveal it.
        const std::size_t listed = client->contentOnlyModified().size();
        // Forced refreshes and hints take turns, to show that neither kind gets round the wait.
        phone->beginRefreshWithOptions(second % 10 == 0 ? KZDeviceRefresh_Force : KZDeviceRefresh_Hint);
        settle();
        if (client->contentOnlyModified().size() > listed) askedAt.push_back(second);
    }
    EXPECT_EQ(askedAt, (std::vector<int>{0, 60, 180, 420}));
    // Counts listings from any cause, where the list above holds only those that followed a
    // refresh asked for by the loop.
    EXPECT_EQ(client->contentOnlyModified().size() - before, 4u);
}

// What may be copied to a peer: not its own items; items of the cloud, a desktop library or a phone;
// the phone's own files except those of its music library; nothing of a storage drive.
TEST_F(MediaServerStateTest, ThePeersTransferRuleFollowsTheItemsDeviceAndPlace) {
    auto target = makeDevice<KZPCDevice>("10.0.0.9:8080", "Ann", "user-target");
    struct Source {
        const char* identifier;
        unsigned type;
    } sources[] = {{"src-cloud", KZDeviceType_Cloud},
                   {"src-desktop", KZDeviceType_PC},
                   {"src-phone", KZDeviceType_Mobile},
                   {"src-local", KZDeviceType_Local},
                   {"src-drive", KZDeviceType_Ruzizo}};
    for (const auto& source : sources) {
        auto device = std::make_shared<KZDevice>(source.identifier, source.type);
        // The sources are made connected before the manager knows them, so the rule is tested on
        // the kind of device and not on its state.
        device->setState(KZDeviceState_Connected);
        // The item carries only a device identifier, so the rule has to find the source through
        // this manager. The identifier src-unknown is left unregistered on purpose, and its item
        // may not be copied.
        registerTestDevice(KZDeviceManager::deviceManager(), device);
    }
    struct Case {
        const char* deviceID;
        std::int64_t location;
        bool transferable;
    } cases[] = {
        {"user-target", 0, false},        {"src-cloud", 0, true},  {"src-desktop", 0, true},
        {"src-phone", 0, true},           {"src-local", 2, true},  {"src-local", 8, true},
        {"src-local", 4, false},          {"src-drive", 0, false}, {"src-unknown", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.deviceID) + " at " + std::to_string(c.location));
        // The location varies only for the local device, where 2 and 8 are accepted and 4 is
        // refused. The other sources are tried with 0.
        auto item = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyDeviceID, Value(c.deviceID)},
                                                         {KZMediaItemPropertyPersistentID, Value("1")},
                                                         {KZMediaItemPropertyLocalFileLocation, Value(c.location)}});
        EXPECT_EQ(target->canTransferMediaItem(item), c.transferable);
    }
    // The manager is shared, so devices left in it would be seen by later tests. The checks above
    // are EXPECTs, which do not leave the test early, so this line is reached even when one fails.
    for (const auto& source : sources) unregisterTestDevice(KZDeviceManager::deviceManager(), source.identifier);
}

// A play position written to the library for an item of the peer is sent to the peer, once per item;
// other changes send nothing.
TEST_F(MediaServerStateTest, APlayPositionSavedForThePeersItemIsSentToThePeer) {
    auto user = makeDevice<KZPCDevice>("10.0.0.9:8080", "Ann", "user-positions");
    client = std::make_shared<ScriptedMediaAPIClient>(user);
    // No connection is made here: the position is handed to the client even though the test never
    // brings the device to connected.
    user->setHubService(client);
    auto context = library->mainQueueContext();
    auto item = KZMediaItemCD::initWithManagedObject(context->insertNewObjectForEntityForName("MediaItem"),
                                                     {{KZMediaItemPropertyDeviceID, Value("user-positions")},
                                                      {KZMediaItemPropertyPersistentID, Value("7")},
                                                      {KZMediaItemPropertyTitle, Value("Film")}});
    // Waits for the completion, since saving does not finish within the call. The ASSERT leaves
    // only this lambda, so after a failed save the test still runs on.
    auto save = [&] {
        bool saved = false;
        library->saveWithCompletion([&](const NSErrorPtr&) { saved = true; });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return saved; }));
    };
    auto resumeOffsetsSent = [&] {
        const auto calls = client->calls();
        return std::count(calls.begin(), calls.end(), std::string("putResumeOffset"));
    };
    // The first save stores the new item, so the saves that follow are changes to an existing one.
    // It has no play position, and neither this save nor the new title may send anything.
    save();
    item->setValue(Value("Another film"), KZMediaItemPropertyTitle);
    save();
    EXPECT_EQ(resumeOffsetsSent(), 0);
    item->setValue(Value(42.5), KZMediaItemPropertyLastPlayedPosition);
    save();
    // The count covers the whole test, so 1 also shows that the position was not sent twice.
    EXPECT_EQ(resumeOffsetsSent(), 1);
}

// Uses a loopback server in place of the scripted client, so answers arrive on their own time.
// Tests therefore wait on the main run loop for a condition, and runDelayed() is needed only to
// let the scheduled pings go.
class MediaServerListingTest : public MediaServerDeviceTest {
protected:
    // Connects Ann's desktop library of the given size, lists it and gives its first stored item; a child's
    // failed check ends the child.
    std::shared_ptr<KZMediaItemCD> firstStoredItemOfAnn(ChildChecks& checks, LoopbackMediaServerPeer& server, std::size_t items,
                                                        std::shared_ptr<KZPCDevice>& user) {
        // The library must be set before the device connects, because the listing follows the
        // connection.
        server.setLibraries({{"user-a", "Ann", "/users/ann/", items}});
        user = makeDevice<KZPCDevice>(server.hostAndPort(), "Ann", "user-a", "users/ann");
        settle();
        runDelayed();
        checks.check(runMainRunLoopUntil([&] { return user->state() == KZDeviceState_Connected; }), "never connected");
        user->mediaAPIPoller()->stopPolling();
        // Not refreshing is also true before the listing has begun, so the wait asks for the
        // stored count as well.
        checks.check(runMainRunLoopUntil([&] { return !user->isRefreshing() && itemsOf(user->identifier()) == items; }),
                     "never listed");
        NSErrorPtr error;
        auto listed = library->executeQuery(*KZMediaQuery::queryForAllItemsFromDevice(user->identifier(), ""), &error);
        // The cast keeps only an item that the library stores, which is the kind the download
        // tests need. An empty or failed query gives null.
        auto item = listed && !listed->empty() ? std::dynamic_pointer_cast<KZMediaItemCD>(listed->front()) : nullptr;
        checks.check(item != nullptr, "no stored item");
        // Ends the child here, so a caller always gets an item it can use without a check.
        if (!item) checks.exit();
        return item;
    }
};

// A desktop user library's page size is 3000: short pages ask for the rest of it, and no refresh
// fetches more than that.
TEST_F(MediaServerListingTest, ShortPagesAreFollowedUpToThePageSizeAndTheLibraryIsReconciledOnce) {
    struct Case {
        std::size_t items;
        std::size_t pageLimit;
        std::vector<std::string> targets;
        std::size_t listed;
    } cases[] = {
        {900, 400, {"start=0&count=3000", "start=400&count=2600", "start=800&count=2200"}, 900},
        {3500, 1000, {"start=0&count=3000", "start=1000&count=2000", "start=2000&count=1000"}, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.items);
        LoopbackMediaServerPeer server("desktop", "server-1", "Den");
        // The peer holds more than one page can carry. With 900 items and 400 a page, the device
        // asks for 3000, gets 400, asks for 2600 from 400, gets 400, asks for 2200 from 800 and
        // gets the last 100.
        server.setLibraries({{"user-a", "Ann", "/users/ann/", c.items}});
        server.setPageLimit(c.pageLimit);
        // The number in the identifier keeps the stored items of the two cases apart, since they
        // are counted per device.
        auto user = makeDevice<KZPCDevice>(server.hostAndPort(), "Ann", "user-a-" + std::to_string(c.items), "users/ann");
        settle();
        runDelayed();
        ASSERT_TRUE(runMainRunLoopUntil([&] { return user->state() == KZDeviceState_Connected; }));
        user->mediaAPIPoller()->stopPolling();
        // The third request has to be part of the condition, because the device is also not
        // refreshing before its listing starts.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return !user->isRefreshing() && server.listings("users/ann").size() >= 3; }));
        settleLibrary();
        // Of 3500 items 3000 are stored: the three pages of 1000 use up the page size, and the
        // remaining 500 are not asked for.
        EXPECT_EQ(itemsOf(user->identifier()), c.listed);
        const auto listings = server.listings("users/ann");
        // Guards the indexing below. More listings than three are allowed, and only the first
        // three are compared.
        ASSERT_GE(listings.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(listings[i].find(c.targets[i]), std::string::npos) << listings[i];
    }
}

// A listing whose later page fails keeps none of the peer's new content stamp: the next listing asks
// for the whole library again instead of finding the stamp unchanged and skipping what the chain missed.
TEST_F(MediaServerListingTest, AListingWhoseLaterPageFailedIsAskedForAgain) {
    LoopbackMediaServerPeer server("desktop", "server-1", "Den");
    server.setLibraries({{"user-a", "Ann", "/users/ann/", 900}});
    std::string firstPage;
    // The page is written by hand so that it can claim a total of 900 while holding 400 items,
    // which makes the device ask for a second page.
    for (std::size_t i = 0; i < 400; ++i) firstPage += (i ? "," : "") + LoopbackMediaServerPeer::itemJSON("user-a", i);
    server.peer().script("GET", "/users/ann/media_info",
                         LoopbackMediaAPIAnswer::json(200, R"({"results":[)" + firstPage + R"(],"start":0,"count":400,"total":900})"));
    // Scripted answers are used in order, so the second page gets this error. Requests after it
    // are answered from the library set above.
    server.peer().script("GET", "/users/ann/media_info", LoopbackMediaAPIAnswer::json(500, R"({"error":"busy"})"));
    auto user = makeDevice<KZPCDevice>(server.hostAndPort(), "Ann", "user-a", "users/ann");
    settle();
    runDelayed();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !user->isRefreshing() && server.listings("users/ann").size() >= 2; }));
    EXPECT_EQ(itemsOf(user->identifier()), 0u) << "a failed chain stores nothing";
    // The stamp may be kept only once the whole chain has arrived.
    EXPECT_FALSE(user->hubService()->contentModDateOnLastRetrieval()) << "the failed chain kept the peer's new stamp";
    // The failed page started a connection attempt. Its pings are delayed steps, so they are run
    // from inside the condition while the run loop carries the answers.
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        runDelayed();
        return user->state() == KZDeviceState_Connected && !user->isConnecting();
    }));
    user->mediaAPIPoller()->stopPolling();
    // A listing that came with the reconnection has to end first, so the refresh below starts from
    // rest.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !user->isRefreshing(); }));
    user->beginRefreshWithOptions(KZDeviceRefresh_Hint);
    // The first two requests were the scripted pages, so a third shows that the library was asked
    // for again.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !user->isRefreshing() && server.listings("users/ann").size() >= 3; }));
    settleLibrary();
    EXPECT_EQ(itemsOf(user->identifier()), 900u);
}

// A download of a listed item: the peer's answer comes on the client's queue, where the file's name is made
// from the item's values, read on the library's queue before the request left. In a process of its own: a
// read off the library's queue ends the process.
TEST_F(MediaServerListingTest, ADownloadOfAStoredItemIsNamedFromValuesReadOnTheLibrarysQueue) {
    // The threadsafe style starts the test program afresh for the child and does not fork in the
    // middle of running threads, which the server and the dispatch queues would not survive.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // All of the setup stands inside the statement because it must happen in the child. A wrong
    // result has to reach the parent through the exit code, so the steps report to ChildChecks.
    // The expected name ends in _1000.mp4 because the served file is 1000 bytes long.
    EXPECT_EXIT(
        {
            ChildChecks checks;
            LoopbackMediaServerPeer server("desktop", "server-1", "Den");
            std::shared_ptr<KZPCDevice> user;
            auto item = firstStoredItemOfAnn(checks, server, 2, user);
            NSErrorPtr error;
            const std::string fileName = item->assetFileName().value_or("");
            std::shared_ptr<KZFileDownload> download;
            bool answered = false;
            user->downloadForMediaItem(item, nullptr, {},
                                       [&](const NSObjectPtr& made, const std::shared_ptr<KZResolvedDownloadURLInfo>&,
                                           const NSErrorPtr& failure) {
                                           // The answer comes on another queue, so the results are
                                           // handed to the main queue, where the waiting condition
                                           // reads them. The download and the error are captured
                                           // by value because the parameters are references that
                                           // may be gone by then.
                                           DispatchQueue::main()->async([&, made, failure] {
                                               download = std::dynamic_pointer_cast<KZFileDownload>(made);
                                               error = failure;
                                               answered = true;
                                           });
                                       });
            checks.check(runMainRunLoopUntil([&] { return answered; }), "no answer");
            checks.check(!error && download, "no download");
            if (download)
                checks.check(download->destinationURL().lastPathComponent() == fileName + "_1000.mp4",
                             download->destinationURL().lastPathComponent());
            checks.exit();
        },
        testing::ExitedWithCode(0), "");
}

// A download from a desktop library whose file's answer is cut short is taken up again from its record:
// the rest comes by a ranged request, and the file is the library's file, byte for byte. In a process
// of its own, as above.
TEST_F(MediaServerListingTest, ADownloadCutShortResumesByRangeAndArrivesWhole) {
    // Set in each test that starts a child, as the fixture does not do it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The file has 1000 bytes and the first answer stops after 400, so that download fails with a
    // record to resume from. A second download made from the record asks for bytes=400- and must
    // end with all 1000 bytes. The cut applies to one answer only, so the rest arrives whole.
    // Finally curl repeats the ranged request, expecting status 206, bytes 400-999/1000 and the
    // last 600 bytes.
    EXPECT_EXIT(
        {
            ChildChecks checks;
            LoopbackMediaServerPeer server("desktop", "server-1", "Den");
            std::shared_ptr<KZPCDevice> user;
            auto item = firstStoredItemOfAnn(checks, server, 1, user);
            NSErrorPtr error;
            server.cutNextFileAnswerAfter(400);
            std::shared_ptr<KZFileDownload> download;
            bool answered = false;
            user->downloadForMediaItem(item, nullptr, {},
                                       [&](const NSObjectPtr& made, const std::shared_ptr<KZResolvedDownloadURLInfo>&,
                                           const NSErrorPtr&) {
                                           // Moves the result to the main queue, so the flag and
                                           // the pointer are written where the run loop's
                                           // condition reads them.
                                           DispatchQueue::main()->async([&, made] {
                                               download = std::dynamic_pointer_cast<KZFileDownload>(made);
                                               answered = true;
                                           });
                                       });
            checks.check(runMainRunLoopUntil([&] { return answered; }) && download != nullptr, "no download");
            if (!download) checks.exit();
            KZDownloadManager manager;
            checks.check(manager.queueDownload(download), "not queued");
            checks.check(runMainRunLoopUntil([&] { return !download->isActive(); }), "the cut download never ended");
            checks.check(download->state() == KZDownloadStateFailed, "the cut download did not fail");
            auto resumed = KZFileDownload::initWithResumeData(download->resumeData());
            checks.check(resumed != nullptr, "no record to resume from");
            if (!resumed) checks.exit();
            checks.check(manager.queueDownload(resumed), "the resumed download not queued");
            checks.check(runMainRunLoopUntil([&] { return !resumed->isActive(); }), "the resumed download never ended");
            checks.check(resumed->state() == KZDownloadStateFinished, "the resumed download did not finish");
            std::ifstream in(resumed->destinationURL().path(), std::ios::binary);
            const std::string arrived((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            checks.check(arrived == LoopbackMediaServerPeer::fileBytes("user-a-0"),
                         "the file holds " + std::to_string(arrived.size()) + " bytes, not the library's");
            std::string rangedTarget;
            for (const auto& request : server.peer().requests())
                if (request.header("range") == "bytes=400-") rangedTarget = request.target;
            checks.check(!rangedTarget.empty(), "no ranged request for the rest");
            // What the peer answers that request, as a command-line client sees it.
            const CurlAnswer rest = runCurl({"-r", "400-", server.peer().urlFor(rangedTarget)});
            checks.check(rest.status == 206 && rest.header("Content-Range") == "bytes 400-999/1000" &&
                             rest.body == LoopbackMediaServerPeer::fileBytes("user-a-0").substr(400),
                         "the rest is not answered as a range: " + std::to_string(rest.status));
            checks.exit();
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
