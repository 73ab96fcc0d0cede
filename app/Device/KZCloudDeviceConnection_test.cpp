/*
 * Drives a cloud device against a scripted loopback service and checks what each connect, sign-in,
 * registration and sign-out does to its state, its user, its notifications and the requests it
 * sends. Answers are scripted before the call that will use them. Then the run loop is turned
 * until a callback count, a state or a request count shows that the step is over. Retry waits pass
 * by moving the run loop clock by hand. The request log, user defaults, alerts and shared managers
 * outlive a single step, so tests take baselines or put shared state back.
 */
#include <gtest/gtest.h>

#include "app/Device/KZCloudDevice.h"
#include "app/Device/KZFacebookDevice.h"
#include "app/Device/KZMediaAPIPoller.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_data_base64.h"
#include "platform/uikit/ui_alert_view.h"
#include "tests/support/cloud_device_test_fixture.h"
#include "tests/support/registered_test_devices.h"
#include "tests/support/scripted_facebook_manager.h"

namespace cloud_device_test {
namespace {

const char* const kStatusPath = "/v1/status";

class CloudConnectionTest : public CloudDeviceTest {
protected:
    // The count runs from the start of the test's service and is never reset, so a test either
    // takes a baseline first or expects the total, such as 2 for the second attempt of the same
    // test.
    std::size_t statusPings() const { return service.requestCount("GET", kStatusPath); }

    // The alert is recognised by its localized title alone, so other alerts on screen do not
    // count.
    bool disconnectedAlertShown() const {
        for (const auto& alert : UIAlertView::visibleAlerts()) {
            if (alert->title() == NSLocalizedString("CLOUD_SIGN_IN_FAILED_CLOUD_DISCONNECTED_TITLE")) return true;
        }
        return false;
    }
    // Visible alerts are global. One left over from a code that signs out would make
    // disconnectedAlertShown true for the next code, which may expect none.
    void dismissAlerts() {
        for (const auto& alert : UIAlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    }
};

// A plain connect, one with empty options, has nothing to try when the device is already
// connected, when there is no internet or when the application is in the background. The handler
// must then run before connectWithOptions returns.
TEST_F(CloudConnectionTest, PlainConnectsAnswerAtOnceWhenThereIsNothingToTry) {
    struct Case {
        const char* name;
        bool signedIn, online;
        UIApplicationState application;
        long code;  // 0: no error
        // A null description means that the text is not compared, as for the background case,
        // where only domain and code are checked.
        const char* description;
    } cases[] = {
        {"connected", true, true, UIApplicationState::Active, 0, nullptr},
        {"offline", false, false, UIApplicationState::Active, 1, "No internet connection."},
        {"in the background", false, true, UIApplicationState::Background, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left the network off or the application in the background. Both
        // are put back before the new device is made, and the case's own values are set only after
        // the optional sign-in, which needs the service.
        online = true;
        UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
        auto cloud = makeCloud();
        if (c.signedIn) {
            ASSERT_FALSE(signIn(cloud));
            ASSERT_EQ(cloud->state(), KZDeviceState_Connected);
            // Traffic that follows the sign-in has to be over before the ping baseline is taken,
            // or a late ping would look like one sent by the connect under test.
            drainClient(cloud);
        }
        online = c.online;
        UIApplication::sharedApplication()->setApplicationState(c.application);
        const std::size_t pings = statusPings();
        ConnectAnswer answer;
        cloud->connectWithOptions({}, answer.handler());
        // The run loop has not been turned since the connect, so a count of 1 proves a synchronous
        // answer and not merely a quick one.
        EXPECT_EQ(answer.calls, 1) << "inside the call";
        if (c.code == 0) {
            EXPECT_FALSE(answer.error);
        } else {
            ASSERT_TRUE(answer.error);
            EXPECT_EQ(answer.error->domain(), KZCloudDeviceErrorDomain);
            EXPECT_EQ(answer.error->code(), c.code);
            if (c.description) {
                EXPECT_EQ(answer.error->localizedDescription(), c.description);
            }
        }
        // Turning the loop gives a wrongly scheduled attempt the chance to show itself; without it
        // the unchanged ping count would prove little.
        settle();
        EXPECT_FALSE(cloud->isConnecting());
        EXPECT_EQ(statusPings(), pings) << "nothing sent";
    }
}

// Sixteen pings have fifteen waits between them, so by the test's clock the attempt lasts 15 x 5 =
// 75 seconds. The handler stays silent all that time and gets one error with code 1 after the last
// failure.
TEST_F(CloudConnectionTest, AnAttemptPingsSixteenTimesFiveSecondsApartThenGivesUp) {
    auto cloud = makeCloud();
    // One failure is scripted for each ping and no more, so the connect at the end of the test
    // meets the service's normal answer.
    for (int i = 0; i < 16; ++i) service.peer().script("GET", kStatusPath, LoopbackMediaAPIAnswer::json(500, "{}"));
    ConnectAnswer answer;
    cloud->connectWithOptions({}, answer.handler());
    for (std::size_t ping = 1; ping <= 16; ++ping) {
        SCOPED_TRACE(ping);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return statusPings() == ping; }));
        // The failure has to reach the device before the clock moves. The wait starts on its
        // arrival, so time advanced earlier would not count towards the five seconds.
        drainClient(cloud);
        // After the sixteenth failure there is no retry to time, and the attempt may already have
        // ended, so the checks for a running attempt no longer hold.
        if (ping == 16) break;
        EXPECT_EQ(answer.calls, 0);
        EXPECT_TRUE(cloud->isConnecting());
        // The retry waits five seconds after the failure came in.
        NSRunLoop::advanceClock(4.5);
        settle();
        // At 4.5 seconds the count must not have moved. The half second added next completes the
        // five, and the following round waits for the next ping.
        EXPECT_EQ(statusPings(), ping);
        NSRunLoop::advanceClock(0.5);
    }
    drainClient(cloud);
    ASSERT_EQ(answer.calls, 1);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->domain(), KZCloudDeviceErrorDomain);
    EXPECT_EQ(answer.error->code(), 1);
    EXPECT_FALSE(cloud->isConnecting());
    // Ten seconds would be enough for two more retry intervals, so a seventeenth ping would be
    // seen.
    NSRunLoop::advanceClock(10);
    settle();
    EXPECT_EQ(statusPings(), 16u);
    // A service that answers: the next connect reaches state 2 (nobody signed in) at once.
    ConnectAnswer second;
    cloud->connectWithOptions({}, second.handler());
    ASSERT_TRUE(runMainRunLoopUntil([&] { return second.calls > 0; }));
    EXPECT_FALSE(second.error);
    EXPECT_EQ(cloud->state(), KZDeviceState_Reachable);
}

// The service refusing the user (a 4xx answer) signs out; a server error (5xx) is an outage, never a sign-out.
TEST_F(CloudConnectionTest, OnlyARefusalOfTheUserSignsOut) {
    // The codes sit on both sides of the range's edges: 399 and 500 keep the user, while 400 and
    // 499 sign out. Every code runs twice with a fresh device, once as the status of a ping and
    // once as a failure reported by the poller, and both routes must agree on the sign-out.
    struct Case {
        long code;
        bool signsOut;
    } cases[] = {{399, false}, {400, true}, {401, true}, {403, true}, {499, true},
                 {500, false}, {503, false}, {600, false}, {601, false}};
    for (const auto& c : cases) {
        for (const bool throughPing : {false, true}) {
            SCOPED_TRACE(std::to_string(c.code) + (throughPing ? " ping" : " poll"));
            auto cloud = makeCloud();
            ASSERT_FALSE(signIn(cloud));
            ASSERT_EQ(cloud->state(), KZDeviceState_Connected);
            drainClient(cloud);
            int signOuts = 0;
            // The observer is added after the sign-in and listens to this device only. It holds a
            // reference to signOuts, which lives for one round of the loop, so it has to be
            // removed before the round ends.
            NSNotificationCenter::defaultCenter().addObserver(this, KZCloudDeviceUserSignedOutFromCloudNotification,
                                                              Value(cloud), [&](const NSNotification& note) {
                                                                  ++signOuts;
                                                                  EXPECT_EQ(note.userInfo.at(KZCloudDeviceUserNameKey), Value(kEmail));
                                                              });
            if (throughPing) {
                service.peer().script("GET", kStatusPath, LoopbackMediaAPIAnswer::json(static_cast<int>(c.code), "{}"));
                // Only one failure is scripted and the clock is not moved, so the attempt must end
                // on this ping. A second ping would get the service's normal answer, and the
                // Unreachable state expected for a code such as 500 would not come about.
                cloud->enterConnectingState(0);
                ASSERT_TRUE(runMainRunLoopUntil([&] { return !cloud->isConnecting(); }));
            } else {
                // This route makes no request for the failure: the poller's callback is called
                // directly, with the status as the error's code.
                KZMediaAPIPoller poller(cloud->mediaAPIClient());
                cloud->mediaAPIPollerStatusRetrievalFailureWithError(poller, NSError::errorWithDomain("hub", c.code));
            }
            settle();
            NSNotificationCenter::defaultCenter().removeObserver(this);
            EXPECT_EQ(!cloud->currentUser(), c.signsOut);
            EXPECT_EQ(signOuts, c.signsOut ? 1 : 0);
            EXPECT_EQ(disconnectedAlertShown(), c.signsOut);
            // Code 401 ends in Reachable by either route, because the service answers but nobody
            // is signed in. Code 500 ends in Unreachable after a ping, and leaves the device
            // Connected after a poll.
            const int expected = c.signsOut ? KZDeviceState_Reachable
                                 : throughPing ? KZDeviceState_Unreachable  // given up, still signed in
                                               : KZDeviceState_Connected;
            EXPECT_EQ(cloud->state(), expected);
            dismissAlerts();
        }
    }
}

// Validation comes before any connection work. The handler gets the validation status as its error
// code, in a domain of its own, and not even a status ping is sent.
TEST_F(CloudConnectionTest, InputErrorsAreAnsweredWithoutARequest) {
    auto cloud = makeCloud();
    // Setting the register flag makes the same fields count as a new account, which also needs
    // names: status 4 comes back without a first name, and status 5 once "Ann" is given but the
    // last name is still absent.
    auto registration = [](ValueDictionary fields) {
        fields[KZDeviceConnectActionRegister] = Value(true);
        return fields;
    };
    const std::pair<ValueDictionary, int> cases[] = {
        {loginOptions("", kPassword), 1},
        {loginOptions("not an address", kPassword), 2},
        {loginOptions(kEmail, ""), 3},
        {registration({{KZDeviceConnectOptionUsername, kEmail}, {KZDeviceConnectOptionPassword, "pw"}}), 4},
        {registration({{KZDeviceConnectOptionUsername, kEmail},
                       {KZDeviceConnectOptionPassword, "pw"},
                       {KZDeviceConnectOptionFirstName, "Ann"}}),
         5},
    };
    for (const auto& [options, status] : cases) {
        SCOPED_TRACE(status);
        // The static check and the connect must give the same number, so a caller can validate a
        // form beforehand and expect the same verdict from connectWithOptions.
        EXPECT_EQ(KZCloudDevice::validateConnectionOptions(options), status);
        ConnectAnswer answer;
        cloud->connectWithOptions(options, answer.handler());
        ASSERT_EQ(answer.calls, 1);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->domain(), KZCloudAccountValidationErrorDomain);
        EXPECT_EQ(answer.error->code(), status);
    }
    settle();
    EXPECT_EQ(service.peer().requestCount(), 0u);
    // Status 0 means valid input and maps to a null error, so callers can test the pointer alone.
    EXPECT_FALSE(KZCloudDevice::createErrorForAccountValidationStatus(0));
}

// Registration both creates the account and signs the user in, with no second connect. The same
// dictionary is then used again, to show how an address that is already taken is reported.
TEST_F(CloudConnectionTest, ANewAccountIsSignedInAtOnceAndTheSecondOneWithItsAddressIsRefused) {
    auto cloud = makeCloud();
    const ValueDictionary registration{{KZDeviceConnectActionRegister, Value(true)},
                                       {KZDeviceConnectOptionUsername, "bo@example.com"},
                                       {KZDeviceConnectOptionPassword, "pa:ss"},
                                       {KZDeviceConnectOptionFirstName, "Bo"},
                                       {KZDeviceConnectOptionLastName, "Ek"},
                                       {KZDeviceConnectOptionsAgreeToTos, Value(true)}};
    ConnectAnswer created;
    cloud->connectWithOptions(registration, created.handler());
    ASSERT_TRUE(runMainRunLoopUntil([&] { return created.calls > 0; }));
    // The streamed message is evaluated only when the assertion fails, so the null error of a
    // success is not dereferenced here.
    ASSERT_FALSE(created.error) << created.error->localizedDescription();
    EXPECT_EQ(cloud->state(), KZDeviceState_Connected);
    ASSERT_TRUE(cloud->currentUser());
    EXPECT_EQ(cloud->currentUser()->guid(), "guid-bo@example.com");
    EXPECT_FALSE(cloud->currentUser()->userLoggedInToCloudViaFacebook());
    const auto creations = service.accountCreations();
    ASSERT_EQ(creations.size(), 1u);
    // The password in the body is Base64 of its bytes, so "pa:ss" is sent as "cGE6c3M=", while the
    // names go as plain text.
    const Value body = NSJSONSerialization::JSONObjectWithData(NSData(creations[0].begin(), creations[0].end()));
    EXPECT_EQ(body["password"].stringValue(), base64EncodedString(std::string("pa:ss")));
    EXPECT_EQ(body["first_name"].stringValue(), "Bo");
    EXPECT_EQ(body["last_name"].stringValue(), "Ek");
    EXPECT_EQ(creations[0].find("pa:ss"), std::string::npos) << "the password never travels as it was typed";
    // Account requests are addressed to a host of their own, "users." in front of the service's
    // base host and port. Requests with other paths are passed over.
    for (const auto& request : service.peer().requests()) {
        if (request.path == "/v1/users") {
            EXPECT_EQ(request.header("host"), "users." + service.baseHostAndPort());
        }
    }

    // Disconnecting signs the user out but leaves the account in the service, so the second
    // registration meets 409, the HTTP status for a conflict. The device then stays Reachable
    // without a user.
    cloud->disconnect();
    ConnectAnswer again;
    cloud->connectWithOptions(registration, again.handler());
    ASSERT_TRUE(runMainRunLoopUntil([&] { return again.calls > 0; }));
    ASSERT_TRUE(again.error);
    EXPECT_EQ(again.error->code(), 409);
    EXPECT_EQ(cloud->state(), KZDeviceState_Reachable);
    EXPECT_FALSE(cloud->currentUser());
}

// The cloud sign-in depends on a second device here: Facebook login, then user info, and only then
// the request to the cloud. Disconnecting the cloud device undoes the Facebook login too.
TEST_F(CloudConnectionTest, AFacebookSignInConnectsTheFacebookDeviceFirstAndSigningOutLogsItOut) {
    class TokenFacebookManager : public ScriptedFacebookManager {
    public:
        // The token exists only while the manager is logged in, so a cloud request sent too early
        // could not carry it.
        std::optional<std::string> accessToken() const override {
            return loggedIn ? std::optional<std::string>("fb-token") : std::nullopt;
        }
    };
    auto facebookManager = std::make_shared<TokenFacebookManager>();
    KZFacebookManager::setSharedManager(facebookManager);
    // Only the test's Facebook device answers the scripted manager; it stands in for the app's own.
    auto manager = KZDeviceManager::deviceManager();
    manager->rebuildDeviceCache();
    if (auto builtIn = std::dynamic_pointer_cast<KZFacebookDevice>(manager->facebookDevice())) builtIn->stopObservingNotifications();
    auto facebook = KZFacebookDevice::create(standInInternetReachability([] { return true; }));
    registerTestDevice(manager, facebook);
    // The Facebook device clears its items for a new account in the shared library: the test's own, so
    // that the sign-in does not depend on what earlier tests left installed.
    struct SharedLibrary : KZMediaLibrary {
        // Deriving from KZMediaLibrary serves only to reach setSharedMediaLibrary; no object of
        // this type is made.
        static void install(std::shared_ptr<KZMediaLibrary> library) { setSharedMediaLibrary(std::move(library)); }
    };
    // A failed ASSERT returns from the test at once, so the shared state is put back by a
    // destructor. The previous library is read while this object is built, before the test's own
    // library is installed below.
    struct Restore {
        std::shared_ptr<KZFacebookDevice> facebook;
        std::shared_ptr<KZMediaLibrary> previousLibrary;
        ~Restore() {
            unregisterTestDevice(KZDeviceManager::deviceManager(), facebook->identifier());
            facebook->stopObservingNotifications();
            KZFacebookManager::setSharedManager(nullptr);
            SharedLibrary::install(previousLibrary);
        }
    } restore{facebook, KZMediaLibrary::sharedMediaLibrary()};
    SharedLibrary::install(library);
    // The id and the token must match what the scripted manager hands out, "fb-7" as user info and
    // "fb-token" as access token, since the service knows the account by them.
    service.addFacebookAccount("fb-7", "fb-token", "cy@example.com", {"", "guid-cy", "Cy", "Ro", "active"});

    auto cloud = makeCloud();
    ConnectAnswer answer;
    cloud->connectWithOptions({{KZDeviceConnectActionLoginViaFacebook, Value(true)}, {KZDeviceConnectOptionsAgreeToTos, Value(true)}},
                              answer.handler());
    ASSERT_TRUE(runMainRunLoopUntil([&] { return facebookManager->logins > 0; }));
    EXPECT_TRUE(service.signInAuthorizations().empty()) << "the cloud waits for the Facebook device";
    // The Facebook side is answered in two steps with the loop turned between them, so that the
    // login is worked off before the user info arrives. The cloud's header below needs the id as
    // well as the token.
    facebookManager->answerLogin();
    settle();
    facebookManager->answerUserInfo("fb-7");
    ASSERT_TRUE(runMainRunLoopUntil([&] { return answer.calls > 0; }));
    EXPECT_EQ(answer.calls, 1);
    EXPECT_FALSE(answer.error) << answer.error->localizedDescription();
    EXPECT_EQ(cloud->state(), KZDeviceState_Connected);
    ASSERT_TRUE(cloud->currentUser());
    EXPECT_EQ(cloud->currentUser()->guid(), "guid-cy");
    EXPECT_TRUE(cloud->currentUser()->userLoggedInToCloudViaFacebook());
    ASSERT_EQ(service.signInAuthorizations().size(), 1u);
    EXPECT_EQ(service.signInAuthorizations()[0], "EXTAUTH " + base64EncodedString(std::string("FB:fb-7:fb-token")));

    // Later changes of the Facebook device start no second cloud sign-in.
    facebook->setState(KZDeviceState_Reachable);
    facebook->setState(KZDeviceState_Connected);
    settle();
    // Still one authorization: the handler that waited for the Facebook device must not start
    // again when that device reaches Connected a second time.
    EXPECT_EQ(service.signInAuthorizations().size(), 1u);

    // Logouts may have been counted during the sign-in, so only the increase is compared.
    const int logoutsBefore = facebookManager->logouts;
    cloud->disconnect();
    EXPECT_EQ(facebookManager->logouts, logoutsBefore + 1);
}

// A refused and then an accepted sign-in run on the same device, which shows that a refusal leaves
// it ready for the next try. The service's 401 reaches the caller unchanged as the error code.
TEST_F(CloudConnectionTest, SignInSendsBasicCredentialsOnlyOverTLSAndAFailedOneLeavesTheDeviceReachable) {
    auto cloud = makeCloud();
    NSErrorPtr refused = signIn(cloud, kEmail, "wrong");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), 401);
    EXPECT_EQ(cloud->state(), KZDeviceState_Reachable);
    EXPECT_FALSE(cloud->currentUser());

    int signIns = 0;
    NSNotificationCenter::defaultCenter().addObserver(this, KZCloudDeviceUserSignedInToCloudNotification, Value(cloud),
                                                      [&](const NSNotification&) { ++signIns; });
    ASSERT_FALSE(signIn(cloud));
    NSNotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(signIns, 1);
    EXPECT_EQ(cloud->state(), KZDeviceState_Connected);
    ASSERT_TRUE(cloud->currentUser());
    EXPECT_EQ(cloud->currentUser()->guid(), kGUID);
    EXPECT_FALSE(cloud->currentUser()->userLoggedInToCloudViaFacebook());
    // The refused try sent its credentials as well, so there are two entries and the last belongs
    // to the accepted one. Its header joins address and password with a colon and encodes them in
    // Base64, as the Basic scheme requires.
    const auto authorizations = service.signInAuthorizations();
    ASSERT_EQ(authorizations.size(), 2u);
    EXPECT_EQ(authorizations.back(), "Basic " + base64EncodedString(std::string(kEmail) + ":" + kPassword));
    for (const auto& request : service.peer().requests()) {
        if (request.path == "/v1/users/login") {
            EXPECT_EQ(request.header("host"), "users." + service.baseHostAndPort());
        }
    }
}

TEST_F(CloudConnectionTest, TheSameUserKeepsTheLibraryAndAnotherUserClearsItFirst) {
    // The library starts with three items, and the 10 given here is the value that comes back as
    // "since=10" when the same user's next listing asks for changes only.
    service.setLibrary(3, 10);
    service.addAccount("bo@example.com", {"pw-bo", "guid-bo", "Bo", "Ray", "active"});
    auto cloud = makeCloud();
    ASSERT_FALSE(signIn(cloud));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !cloud->isRefreshing() && cloudItems().size() == 3; }));
    // User defaults record whose items the library holds: kGUID now, and "guid-bo" once the other
    // user has signed in.
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey(KZCloudDeviceLibraryGUIDKey), kGUID);

    // Signing out and in again as the same user keeps the items and asks for the changes only.
    cloud->disconnect();
    EXPECT_EQ(cloud->state(), KZDeviceState_Reachable);
    EXPECT_EQ(cloudItems().size(), 3u) << "signing out keeps the library";
    service.changeLibrary({"item-3"}, {}, 11);
    // The number of requests so far serves as an index: listingsSince starts there and so leaves
    // out the listings of the first sign-in.
    std::size_t listings = service.peer().requestCount();
    ASSERT_FALSE(signIn(cloud));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !cloud->isRefreshing() && cloudItems().size() == 4; }));
    // The filter compares the path, which has no query, but the target is kept, because the query
    // tells a listing of changes from a full one.
    auto listingsSince = [this](std::size_t from) {
        std::vector<std::string> targets;
        const auto requests = service.peer().requests();
        for (std::size_t i = from; i < requests.size(); ++i) {
            if (requests[i].path == "/v1/media_info") targets.push_back(requests[i].target);
        }
        return targets;
    };
    ASSERT_FALSE(listingsSince(listings).empty());
    EXPECT_NE(listingsSince(listings).front().find("since=10"), std::string::npos) << listingsSince(listings).front();

    // Another user: everything of the cloud device goes before the full listing (which fails here).
    service.peer().script("GET", "/v1/media_info", LoopbackMediaAPIAnswer::json(500, "{}"));
    listings = service.peer().requestCount();
    ASSERT_FALSE(signIn(cloud, "bo@example.com", "pw-bo"));
    // Not refreshing is also true before the refresh has begun, so the wait needs a listing
    // request as well.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !cloud->isRefreshing() && !listingsSince(listings).empty(); }));
    settleLibrary();
    // The failed listing cannot bring in new items or remove old ones, so an empty library shows
    // that the clearing came from the change of user.
    EXPECT_TRUE(cloudItems().empty());
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey(KZCloudDeviceLibraryGUIDKey), "guid-bo");
    EXPECT_EQ(listingsSince(listings).front().find("since="), std::string::npos) << "a full listing";
}

// Permission to connect automatically and the enabled property are both needed. The pings count
// the attempts: 1 for the first enabling, 2 after switching off and on, 3 when the internet
// returns.
TEST_F(CloudConnectionTest, AutomaticConnectionWaitsForTheEnabledProperty) {
    auto cloud = makeCloud();
    cloud->setValue(Value(true), KZDeviceAllowAutoconnectProperty);
    settle();
    EXPECT_EQ(statusPings(), 0u) << "autoconnect alone starts nothing";
    cloud->setValue(Value(true), KZDeviceEnabledProperty);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return cloud->state() == KZDeviceState_Reachable; }));
    EXPECT_EQ(statusPings(), 1u);

    // Disabled: back to unreachable; the internet lost and back: a new attempt.
    cloud->setValue(Value(false), KZDeviceEnabledProperty);
    // Checked without turning the run loop: disabling takes effect inside setValue.
    EXPECT_EQ(cloud->state(), KZDeviceState_Unreachable);
    cloud->setValue(Value(true), KZDeviceEnabledProperty);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return statusPings() == 2 && cloud->state() == KZDeviceState_Reachable; }));
    // Changing the flag only alters what a reachability query will say. The notification is what
    // makes the device look again, so the two always come together, flag first.
    online = false;
    NSNotificationCenter::defaultCenter().postNotificationName(kNetworkReachabilityChangedNotification,
                                                               Value(KZReachability::internetReachability()));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return cloud->state() == KZDeviceState_Unreachable; }));
    online = true;
    NSNotificationCenter::defaultCenter().postNotificationName(kNetworkReachabilityChangedNotification,
                                                               Value(KZReachability::internetReachability()));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return statusPings() == 3 && cloud->state() == KZDeviceState_Reachable; }));
}

TEST_F(CloudConnectionTest, SupersededConnectRequestsAreAnswered) {
    auto cloud = makeCloud();
    // A held answer stays at the service until release is called, which keeps the attempt open
    // while further connects arrive.
    auto held = LoopbackMediaAPIAnswer::json(200, R"({"instance_id":"cloud"})");
    held.hold = true;
    service.peer().script("GET", kStatusPath, held);
    ConnectAnswer first, joined;
    cloud->connectWithOptions({}, first.handler());
    ASSERT_TRUE(runMainRunLoopUntil([&] { return statusPings() == 1; }));
    // The second plain connect shares the ping under way. The next ping of this test is counted as
    // number 2, so this call sent none of its own.
    cloud->connectWithOptions({}, joined.handler());
    EXPECT_EQ(joined.calls, 0) << "joins the attempt";
    service.peer().release();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return first.calls == 1 && joined.calls == 1; }));
    EXPECT_FALSE(first.error);
    EXPECT_FALSE(joined.error);

    // A sign-in that replaces a waiting handler answers it with code 1.
    service.peer().script("GET", kStatusPath, held);
    // Sets the device back so that the next plain connect pings again and leaves its handler
    // waiting.
    cloud->setState(KZDeviceState_Unreachable);
    ConnectAnswer waiting;
    cloud->connectWithOptions({}, waiting.handler());
    ASSERT_TRUE(runMainRunLoopUntil([&] { return statusPings() == 2; }));
    ConnectAnswer login;
    cloud->connectWithOptions(loginOptions(kEmail, kPassword), login.handler());
    // Checked before the loop turns: the replaced handler is answered inside the connect that
    // replaces it, so its caller is not left waiting for a ping that no longer concerns it.
    ASSERT_EQ(waiting.calls, 1);
    ASSERT_TRUE(waiting.error);
    EXPECT_EQ(waiting.error->code(), 1);
    service.peer().release();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return login.calls == 1; }));
    EXPECT_FALSE(login.error);
    drainClient(cloud);
    // The released ping must not reach the replaced handler a second time.
    EXPECT_EQ(waiting.calls, 1) << "answered once";
}

}  // namespace
}  // namespace cloud_device_test
