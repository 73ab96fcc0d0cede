/*
 * Checks when the hub server starts, lingers and stops, how it retries, how long it keeps the
 * device awake, and what it stores and announces. The fixture feeds the server its conditions from
 * plain booleans and collects its timers in a list, so a test changes a boolean, calls an event
 * method or posts a notification, and then fires the timers without waiting. The server itself
 * really listens on the loopback address, and some tests send it requests. Work that the server
 * hands to the main queue runs only when a test turns the main run loop.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Device/KZDevice.h"
#include "app/HubServer/KZHubServer.h"
#include "app/TranscodingManager/KZAssetConverter.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/file_io.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_url.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/protected_credential_store.h"
#include "platform/network/reachability.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/curl_client.h"
#include "tests/support/temporary_home.h"

// When the hub server runs, on scripted conditions and timers that the test fires.
namespace {

// A scheduled block that waits in the fixture's list. A cancelled one stays there, marked, until
// fireTimers() drops it.
struct HubLifecycleTimer {
    double seconds;
    std::function<void()> block;
    bool cancelled = false;
};

// Fails the first failuresLeft starts and then starts for real, so a test can set the exact number
// of retries.
class HubLifecycleFailingServer : public KZHubServer {
public:
    int failuresLeft = 0;

protected:
    bool startServerBase(NSErrorPtr* error) override {
        if (failuresLeft > 0) {
            --failuresLeft;
            // Fills in an error as well as returning false, the two signs that startIfNeeded()
            // checks.
            if (error) *error = NSError::errorWithDomain("test", 98);
            return false;
        }
        return KZHubServer::startServerBase(error);
    }
};

class KZHubServerLifecycleTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        // Set before the server is made, so that it listens where the tests' requests are sent.
        NSUserDefaults::standardUserDefaults()->setObject(Value("127.0.0.1"), KZHubServerInterfaceSetting);
        server = std::make_shared<HubLifecycleFailingServer>();
        // The functions are matched by position, and all but the last return bool, so two swapped
        // entries would still compile. They read the fixture's booleans at each call, so a change
        // takes effect at the next check. The username is left unset because signedIn answers the
        // sign-in question.
        server->setConditions({[this] { return foreground; }, [this] { return wifi; }, [this] { return signedIn; },
                               [this] { return sharing; }, [this] { return receiver; }, [this] { return servingCast; }, nullptr});
        // No time passes here: a block runs only when a test calls fireTimers(), and its delay is
        // kept for comparison.
        server->setScheduler([this](double seconds, std::function<void()> block) {
            timers.push_back({seconds, std::move(block)});
            const std::size_t index = timers.size() - 1;
            return std::function<void()>([this, index] { timers[index].cancelled = true; });
        });
        // Counts the interface changes posted for this server, which shows whether it stopped and
        // started again unnoticed.
        observer = NSNotificationCenter::defaultCenter().addObserverForName(
            KZDeviceHubInterfaceChangedNotification, Value(server), nullptr, [this](const NSNotification&) { ++posts; });
    }
    void TearDown() override {
        // Removed before the stop, whose own notification would otherwise still reach the handler.
        NSNotificationCenter::defaultCenter().removeObserver(observer.get());
        server->stop();
    }
    // Fires the pending timers, oldest first, returning their delays.
    std::vector<double> fireTimers() {
        std::vector<double> fired;
        // Runs until the list is empty, so timers that a block schedules while it runs, such as
        // the next start retry, fire in the same call.
        while (!timers.empty()) {
            // Copied out and erased before it runs, because the block may add to the list.
            HubLifecycleTimer timer = timers.front();
            timers.erase(timers.begin());
            // Cancelled timers are left out of the result, so the returned delays are those that
            // really fired.
            if (timer.cancelled) continue;
            fired.push_back(timer.seconds);
            timer.block();
        }
        return fired;
    }

    // Fires the pending timers; how many of them were delayed stops.
    long delayedStopsFired() {
        const std::vector<double> fired = fireTimers();
        // The 6.0 repeats the server's stop delay. It separates these timers from the retries of 1
        // and 5 seconds and the idle timer of 30.
        return std::count(fired.begin(), fired.end(), 6.0);
    }

    // Declared first, so it exists before the server is made and outlasts the fixture's reference
    // to it.
    TemporaryHome home{"hub-lifecycle"};
    std::shared_ptr<HubLifecycleFailingServer> server;
    std::vector<HubLifecycleTimer> timers;
    NSObjectPtr observer;
    int posts = 0;
    // By default only a reason to run is missing: setting signedIn or receiver is enough to let
    // the server start.
    bool foreground = true, wifi = true, signedIn = false, sharing = true, receiver = false, servingCast = false;
};

TEST_F(KZHubServerLifecycleTest, WhoMayStartTheServer) {
    struct Case {
        const char* name;
        bool foreground, wifi, signedIn, sharing, receiver;
        bool runs;
    };
    // The last two rows have both a signed-in user with sharing and a receiver, so only the
    // missing Wi-Fi or foreground can explain the refusal.
    const Case cases[] = {
        {"sharing without a user", true, true, false, true, false, false},
        {"sharing with a user", true, true, true, true, false, true},
        {"a user without sharing", true, true, true, false, false, false},
        {"a receiver alone", true, true, false, false, true, true},
        {"no Wi-Fi", true, false, true, true, true, false},
        {"in the background", false, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        foreground = c.foreground, wifi = c.wifi, signedIn = c.signedIn, sharing = c.sharing, receiver = c.receiver;
        server->startIfNeeded();
        EXPECT_EQ(server->isRunning(), c.runs);
        // startIfNeeded() never stops a running server, so without this a case that should not run
        // would find the previous one still up.
        server->stop();
    }
}

TEST_F(KZHubServerLifecycleTest, BackgroundAndBackWithinTheDelayKeepsThePort) {
    signedIn = true;
    server->startIfNeeded();
    ASSERT_TRUE(server->isRunning());
    const int port = server->listeningPort();
    // One post for the start. It must stay at one through the return to the foreground, since a
    // restart would add more.
    EXPECT_EQ(posts, 1);
    foreground = false;
    server->applicationDidEnterBackground();
    EXPECT_TRUE(server->isAboutToStop());
    // Any HTTP answer shows that the port is still open during the delay. Here it is 401, while
    // the same request gets 200 once the app is back.
    EXPECT_EQ(runCurl({"http://127.0.0.1:" + std::to_string(port) + "/status"}).status, 401);
    foreground = true;
    server->applicationWillEnterForeground();
    EXPECT_FALSE(server->isAboutToStop());
    EXPECT_EQ(server->listeningPort(), port);
    EXPECT_EQ(posts, 1);
    // Only the requests' idle timer may be due.
    EXPECT_EQ(delayedStopsFired(), 0);
    EXPECT_EQ(runCurl({"http://127.0.0.1:" + std::to_string(port) + "/status"}).status, 200);

    // Staying away past the delay stops it.
    foreground = false;
    server->applicationDidEnterBackground();
    // The boundary is crossed by firing the timer: one delayed stop runs, and its post brings the
    // count to 2.
    EXPECT_EQ(delayedStopsFired(), 1);
    EXPECT_FALSE(server->isRunning());
    EXPECT_FALSE(server->isAboutToStop());
    EXPECT_EQ(posts, 2);
}

TEST_F(KZHubServerLifecycleTest, AReceiverPlayingALocalItemKeepsTheServer) {
    // No user is signed in, so the receiver is the only reason to run.
    receiver = true;
    server->startIfNeeded();
    ASSERT_TRUE(server->isRunning());
    servingCast = true;
    foreground = false;
    server->applicationDidEnterBackground();
    EXPECT_TRUE(server->isAboutToStop());
    // The stop timer does fire, but the cast task taken on entering the background makes it spare
    // the server and only clear the flag.
    EXPECT_EQ(fireTimers(), std::vector<double>{6.0});
    EXPECT_TRUE(server->isRunning());
    EXPECT_FALSE(server->isAboutToStop());
    // The cast moves to another item: the server stops at once.
    servingCast = false;
    // No timer is fired after this call, so the stop asserted next cannot come from the delay.
    server->chromecastActiveItemDidChange();
    EXPECT_FALSE(server->isRunning());
    EXPECT_FALSE(server->holdsChromecastTask());
}

TEST_F(KZHubServerLifecycleTest, SignOutKeepsTheServerOnlyForAReceiver) {
    signedIn = true;
    receiver = true;
    server->startIfNeeded();
    signedIn = false;
    // The receiver still satisfies isAbleToStart(), so only the announcement goes and no stop is
    // armed.
    server->userSignedOutFromCloud();
    EXPECT_TRUE(server->isRunning());
    EXPECT_FALSE(server->isAboutToStop());
    receiver = false;
    // With neither a user nor a receiver left, the delayed stop is armed, and firing it ends the
    // server.
    server->chromeDeviceDidGoOffline();
    EXPECT_TRUE(server->isAboutToStop());
    fireTimers();
    EXPECT_FALSE(server->isRunning());
}

TEST_F(KZHubServerLifecycleTest, TheEndOfACastLetsAServerKeptOnlyForItGo) {
    receiver = true;
    server->startIfNeeded();
    ASSERT_TRUE(server->isRunning());
    // Another receiver still around: the server stays.
    server->chromecastSelectedDeviceDidChange();
    EXPECT_FALSE(server->isAboutToStop());
    receiver = false;
    // The same event as before, now with no reason left to run, arms the delayed stop.
    server->chromecastSelectedDeviceDidChange();
    EXPECT_TRUE(server->isAboutToStop());
    EXPECT_EQ(delayedStopsFired(), 1);
    EXPECT_FALSE(server->isRunning());
}

TEST_F(KZHubServerLifecycleTest, FailedStartsAreRetried) {
    signedIn = true;
    // The first start and two retries use up the three failures, and the third retry succeeds.
    server->failuresLeft = 3;
    server->startIfNeeded();
    std::vector<double> delays;
    while (!timers.empty()) {
        const auto fired = fireTimers();
        delays.insert(delays.end(), fired.begin(), fired.end());
    }
    // Failures one and two each wait 1 second. The third takes the count past 2, so it waits 5
    // seconds and resets the count.
    EXPECT_EQ(delays, (std::vector<double>{1.0, 1.0, 5.0}));
    EXPECT_TRUE(server->isRunning());
    EXPECT_EQ(server->failedStartAttempts(), 0);
    // Retries end as soon as the server may not run.
    server->stop();
    // One failure is spent on the first attempt, so the retry would succeed if it were allowed.
    // That makes the lost Wi-Fi the only reason the server stays down.
    server->failuresLeft = 1;
    server->startIfNeeded();
    wifi = false;
    EXPECT_EQ(fireTimers(), std::vector<double>{1.0});
    EXPECT_FALSE(server->isRunning());
    // A refused start is not a failed one, so no further retry is scheduled.
    EXPECT_TRUE(timers.empty());
}

TEST_F(KZHubServerLifecycleTest, RequestsKeepTheDeviceAwakeUntilThirtySecondsWithoutOne) {
    signedIn = true;
    server->startIfNeeded();
    ASSERT_TRUE(server->isRunning());
    auto application = UIApplication::sharedApplication();
    // The application object is shared, so the flag is set to a known value before the server
    // changes it.
    application->setIdleTimerDisabled(false);
    server->onNewRequest();
    // onNewRequest() only queues the work, so the loop must turn before the timer exists.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return server->idleTimerRunning(); }));
    EXPECT_TRUE(application->idleTimerDisabled());
    // A second request starts the timer again: the first one's firing is cancelled.
    server->onNewRequest();
    // The cancelled first timer stays in the list, so a size of 2 shows that the second request
    // has been handled.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return timers.size() == 2; }));
    // One delay and not two: the cancelled timer was skipped.
    EXPECT_EQ(fireTimers(), std::vector<double>{30.0});
    EXPECT_FALSE(application->idleTimerDisabled());
    EXPECT_TRUE(server->isRunning());

    server->onNewRequest();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return server->idleTimerRunning(); }));
    // Stopping must clear the timer and let the device sleep without waiting for the timer to
    // fire.
    server->stop();
    EXPECT_FALSE(server->idleTimerRunning());
    EXPECT_FALSE(application->idleTimerDisabled());
}

TEST_F(KZHubServerLifecycleTest, TheAccessGUIDRenewsOnceADay) {
    double now = 1797508800.0;
    server->setClock([&] { return NSDate::dateWithTimeIntervalSince1970(now); });
    server->setAccessGUID("first");
    // An hour is less than a day, so the second value is ignored and the first one stays.
    now += 3600;
    server->setAccessGUID("second");
    EXPECT_EQ(server->accessGUID(), "first");
    // The third value comes 3600 + 86400 = 90000 seconds after the first, which is more than a
    // day, so it is taken.
    now += 86400;
    server->setAccessGUID("third");
    EXPECT_EQ(server->accessGUID(), "third");
}

// The access GUID signs URL tokens: it is kept with the credentials, never in the preferences, which
// other programs may read; a home that kept it there has it moved on the first read.
TEST_F(KZHubServerLifecycleTest, TheAccessGUIDIsKeptWithTheCredentials) {
    double now = 1797508800.0;
    server->setClock([&] { return NSDate::dateWithTimeIntervalSince1970(now); });
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Sets up a home that still has the GUID in the preferences, with a timestamp recent enough
    // for the value to be kept.
    defaults->setObject(Value("kept-by-an-earlier-version"), KZHubServerAccessGUIDKey);
    // The time is stored as a float, which at this size moves in steps of 64: 819201540 becomes
    // 819201536. The GUID therefore counts as 64 seconds old, not 60, still far within the day.
    defaults->setFloat(static_cast<float>(now - 978307200.0 - 60), KZHubServerAccessGUIDTimestampKey);
    // Written out now, so that the old key is in the file and its absence later proves a removal.
    defaults->synchronize();
    // Makes the server look up the existing value. That one is younger than a day, so "fresh" is
    // not used.
    server->setAccessGUID("fresh");
    EXPECT_EQ(server->accessGUID(), "kept-by-an-earlier-version");
    const auto stored = ProtectedCredentialStore::dataForServiceAndAccount(KZHubServerAccessGUIDCredentialService,
                                                                           KZHubServerAccessGUIDKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(std::string(stored->begin(), stored->end()), "kept-by-an-earlier-version");
    // Reads the file itself, since the defaults in memory could have dropped the key while the
    // disk still held it.
    const auto onDisk = NSPropertyListSerialization::propertyListWithData(*readFileContents(defaults->filePath()));
    EXPECT_FALSE(onDisk[KZHubServerAccessGUIDKey]) << "the preferences keep no access GUID";

    // More than 86400 seconds have passed even if the age were counted from the move, so the new
    // value is taken. The renewal must not bring the key back into the preferences.
    now += 86401;
    server->setAccessGUID("renewed");
    EXPECT_EQ(server->accessGUID(), "renewed");
    EXPECT_FALSE(defaults->objectForKey(KZHubServerAccessGUIDKey));
}

// The announcement names the model the app reports everywhere, the hardware setting included.
TEST_F(KZHubServerLifecycleTest, TheAnnouncedModelIsTheReportedHardwareModel) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "forceHwMachine");
    defaults->setObject(Value("iPad3,4"), "hwMachine");
    // Only the username is scripted. The dictionary is built directly, so the server need not be
    // running.
    server->setConditions({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, [] { return std::string("someone@example.com"); }});
    EXPECT_EQ(server->generatePublishedBonjourServiceTXTDictionary()["model"], "iPad3,4");
}

// A converter whose status the test sets, as a running conversion would.
class HubLifecycleConverter : public KZAssetConverter {
public:
    HubLifecycleConverter()
        : KZAssetConverter(KZAssetConverterPurposeChromeCast, NSURL::fileURLWithPath("/in.mov"), true, true,
                           NSURL::fileURLWithPath("/out.mp4"), 0) {}
    // Gives the test a way to set the status without a conversion having to run.
    void moveTo(KZAssetConverterStatus status) { updateStatus(status, nullptr, nullptr); }
};

TEST_F(KZHubServerLifecycleTest, TheServersNotificationsDriveItsRules) {
    server->subscribeToNotifications();
    auto& center = NSNotificationCenter::defaultCenter();
    signedIn = true;
    // The handler has run by the time the post returns, so the result can be checked on the next
    // line.
    center.postNotificationName("KZCloudDeviceUserSignedInToCloud");
    ASSERT_TRUE(server->isRunning());
    const int port = server->listeningPort();

    foreground = false;
    center.postNotificationName(UIApplicationDidEnterBackgroundNotification);
    EXPECT_TRUE(server->isAboutToStop());
    foreground = true;
    center.postNotificationName(UIApplicationWillEnterForegroundNotification);
    EXPECT_FALSE(server->isAboutToStop());
    EXPECT_EQ(server->listeningPort(), port);

    // Only the Wi-Fi monitor's changes count.
    wifi = false;
    // The Wi-Fi condition is already false here, so a handler that did not compare the monitor
    // would arm a stop.
    center.postNotificationName(kNetworkReachabilityChangedNotification, Value(Reachability::reachabilityForInternetConnection()));
    EXPECT_FALSE(server->isAboutToStop());

    sharing = false;
    center.postNotificationName("KZApplicationSettingsDidChange");
    EXPECT_TRUE(server->isAboutToStop());
    // Only one delay comes back: the stop armed on entering the background was cancelled by the
    // return.
    EXPECT_EQ(fireTimers(), std::vector<double>{6.0});
    EXPECT_FALSE(server->isRunning());

    auto converter = std::make_shared<HubLifecycleConverter>();
    converter->setBroadcastsNotifications(true);
    converter->moveTo(KZAssetConverterStatusConverting);
    // The status change may reach the server only once the main run loop turns, so the test waits
    // for it.
    EXPECT_TRUE(runMainRunLoopUntil([&] { return server->isExporting(); }));
    converter->moveTo(KZAssetConverterStatusCompleted);
    EXPECT_TRUE(runMainRunLoopUntil([&] { return !server->isExporting(); }));

    server->unsubscribeToNotifications();
    sharing = true;
    center.postNotificationName("KZCloudDeviceUserSignedInToCloud");
    EXPECT_FALSE(server->isRunning());
}

TEST_F(KZHubServerLifecycleTest, WithoutScriptedConditionsTheSharingSettingIsRead) {
    // Has no scripted conditions, so the query falls through to the application settings. The
    // server is never started.
    auto plain = std::make_shared<KZHubServer>();
    NSUserDefaults::standardUserDefaults()->setBool(false, "networkSharingEnabled");
    EXPECT_FALSE(plain->networkSharingEnabled());
    // The same server must see the new value, which shows that the setting is read at each call
    // and not kept from the first.
    NSUserDefaults::standardUserDefaults()->setBool(true, "networkSharingEnabled");
    EXPECT_TRUE(plain->networkSharingEnabled());
}

}  // namespace
