/*
 * Exercises the media API client from pure URL and header building up to whole exchanges over a
 * loopback peer. The URL and header tests look at the built request without sending it, while the
 * runner tests script the peer's answers, queue requests through the client and spin the main run
 * loop until a completion sets its flag. Peer, device and client depend on each other in that
 * order, since the device's address is the peer's. Most ordering checks rest on the client's queue
 * running one request at a time. The last tests cover the operations and the error helper apart
 * from the client.
 */
#include "app/Device/KZMediaAPIClient.h"

#include <gtest/gtest.h>

#include <atomic>

#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/Device/KZAuthHelper.h"
#include "app/Device/KZBlockHTTPConnectionOperation.h"
#include "app/Device/KZCloudErrorHelper.h"
#include "app/Device/KZHubOperation.h"
#include "app/Categories/NSDate+KZ.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_url_connection.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/stand_in_hub_server.h"
#include "tests/support/temporary_home.h"

namespace {

// Reads the version from the bundle rather than spelling it out, so a new app version leaves the
// tests valid. A short version of 2.5 gives "ikz/2.5.0".
std::string expectedClientVersion() {
    return "ikz/" + NSBundle::mainBundle().objectForInfoDictionaryKey("CFBundleShortVersionString").stringValue() + ".0";
}

// The header test compares both the cloud's and the desktop's Date with this text without setting
// a clock first, so the test devices must start at this instant.
const std::string kClientTestDate = "Thu, 17 Dec 2026 12:00:00 GMT";

TEST(KZMediaAPIClientRequests, URLsByHostKind) {
    RegisteredTestCloud registered("cloud.localhost:4443", KZCloudEnvironmentStage, "", "");
    auto cloudClient = KZMediaAPIClient::initWithDevice(registered.cloud, "v1", true);
    // A cloud client picks the service by host prefix (media, users or events) and keeps the port
    // and the "v1" base path. The query string passes through unescaped.
    EXPECT_EQ(cloudClient->constructAPIRequestURL("media_info?x=1").absoluteString(),
              "https://media.cloud.localhost:4443/v1/media_info?x=1");
    EXPECT_EQ(cloudClient->constructUserAPIRequestURL("users").absoluteString(), "https://users.cloud.localhost:4443/v1/users");
    EXPECT_EQ(cloudClient->constructEventsAPIRequestURL("poll").absoluteString(), "https://events.cloud.localhost:4443/v1/poll");
    // With 7 as its second argument the builder adds no host prefix, in contrast to the three
    // calls above.
    EXPECT_EQ(cloudClient->constructRequestURL("x", 7).absoluteString(), "https://cloud.localhost:4443/v1/x");
    EXPECT_EQ(cloudClient->resolveUploadURL().absoluteString(), "https://media.cloud.localhost:4443/v1/media_files");
    EXPECT_EQ(cloudClient->logContext(), 6);

    auto desktop = std::make_shared<TestHubDevice>("pc-user", KZDeviceType_PC, "10.0.0.2:8080");
    auto hubClient = KZMediaAPIClient::initWithDevice(desktop, "webapi", true);
    // A hub client has one host for everything: plain http, with the base path given at creation.
    // The user API call below therefore yields the same URL as this one.
    EXPECT_EQ(hubClient->constructAPIRequestURL("media_info").absoluteString(), "http://10.0.0.2:8080/webapi/media_info");
    EXPECT_EQ(hubClient->constructUserAPIRequestURL("media_info").absoluteString(), "http://10.0.0.2:8080/webapi/media_info");
    // Transcode calls swap the base path: "transcode" stands where "webapi" would, instead of
    // being appended to it.
    EXPECT_EQ(hubClient->constructTranscodeAPIRequestURL("stopsession?sid=1").absoluteString(),
              "http://10.0.0.2:8080/transcode/stopsession?sid=1");
    EXPECT_EQ(hubClient->logContext(), 7);
    // One at a time is what lets the runner tests expect answers in the order the requests were
    // queued.
    EXPECT_EQ(hubClient->operationQueue()->maxConcurrentOperationCount(), 1);
    // The name ends in the device's identifier, "pc-user" here, which tells the queues of
    // different devices apart.
    EXPECT_EQ(hubClient->operationQueue()->name(), "com.tessolan.KZMediaAPIClientRequest-MARQpc-user");
}

TEST(KZMediaAPIClientRequests, HeadersByDeviceKindUserAndHubServer) {
    // Declared first and so destroyed last, after the hub server and the registered cloud are
    // gone.
    TemporaryHome home{"media-api-headers"};
    StandInHubServerInstallation hubServer(18123);
    RegisteredTestCloud registered("cloud.localhost", KZCloudEnvironmentStage, "user-guid", "Tok3n");

    // The cloud: its token, the signed Date and the signature, the version.
    NSMutableURLRequest cloudRequest(NSURL::URLWithString("https://media.cloud.localhost/v1/media_info"));
    KZMediaAPIClient::applyHeadersToRequest(cloudRequest, registered.cloud);
    EXPECT_EQ(cloudRequest.valueForHTTPHeaderField("Authorization"), "KZCToken Tok3n");
    EXPECT_EQ(cloudRequest.valueForHTTPHeaderField("Date"), kClientTestDate);
    EXPECT_EQ(cloudRequest.valueForHTTPHeaderField("X-KZC-CLIENT-VERSION"), expectedClientVersion());
    // The signature is recomputed on a copy, so the request under test stays as the client left
    // it. The copy already carries the signature header, so the values agree only if signing
    // leaves that header out.
    NSMutableURLRequest copy = cloudRequest;
    EXPECT_EQ(cloudRequest.valueForHTTPHeaderField("X-KZC-AUTHORIZATION"), KZAuthHelper::generateCloudXKZCHeaderValueForRequest(copy));
    EXPECT_FALSE(cloudRequest.valueForHTTPHeaderField("ServerID"));

    // An override replaces the token, and the signature covers it.
    NSMutableURLRequest overridden(NSURL::URLWithString("https://users.cloud.localhost/v1/users"));
    KZMediaAPIClient::applyHeadersToRequest(overridden, registered.cloud, std::string("Basic QUJD"));
    EXPECT_EQ(overridden.valueForHTTPHeaderField("Authorization"), "Basic QUJD");
    // The canonical text lower-cases names and values, so "Basic QUJD" is signed as "basic qujd"
    // while the header itself keeps its case.
    EXPECT_NE(KZAuthHelper::cloudSignatureCanonicalText(overridden).find("\nauthorization:basic qujd\n"), std::string::npos);

    // A desktop-server user without a user: only the version.
    auto server = std::make_shared<TestHubDevice>("pc-server", KZDeviceType_PCMaster, "10.0.0.2:8080");
    auto desktop = std::make_shared<TestHubDevice>("pc-user", KZDeviceType_PC, "10.0.0.2:8080");
    // The parent supplies the ServerID expected further down. The desktop's own identifier,
    // "pc-user", must not appear there.
    desktop->parent = server;
    NSMutableURLRequest anonymous(NSURL::URLWithString("http://10.0.0.2:8080/webapi/media_info"));
    KZMediaAPIClient::applyHeadersToRequest(anonymous, desktop);
    // The count proves that nothing else was added: no Date, no ServerID and no Authorization,
    // even though the parent is already set.
    EXPECT_EQ(anonymous.allHTTPHeaderFields().size(), 1u);
    EXPECT_EQ(anonymous.valueForHTTPHeaderField("X-KZC-CLIENT-VERSION"), expectedClientVersion());

    // With a user: the parent server's id, its clock and the hub token.
    desktop->setCurrentUser(std::make_shared<KZUser>("user-guid"));
    // The URL carries a query on purpose: the expected token is computed from the whole URL, not
    // from the path alone.
    NSMutableURLRequest signedIn(NSURL::URLWithString("http://10.0.0.2:8080/webapi/media_info?start=0"));
    KZMediaAPIClient::applyHeadersToRequest(signedIn, desktop);
    EXPECT_EQ(signedIn.valueForHTTPHeaderField("ServerID"), "pc-server");
    EXPECT_EQ(signedIn.valueForHTTPHeaderField("Date"), kClientTestDate);
    // The token depends on the URL, the date text and the server id together. The date must be the
    // very string sent in the Date header, or the two would not match.
    EXPECT_EQ(signedIn.valueForHTTPHeaderField("Authorization"),
              KZAuthHelper::generateAuthTokenForURL(signedIn.URL(), kClientTestDate, "pc-server"));
    EXPECT_FALSE(signedIn.valueForHTTPHeaderField("X-KZC-AUTHORIZATION"));
    EXPECT_FALSE(signedIn.valueForHTTPHeaderField("KZDeviceID"));

    // A phone learns how to reach this phone back while its hub server runs.
    auto phone = std::make_shared<TestHubDevice>("phone-2", KZDeviceType_Mobile, "10.0.0.3:18080");
    NSMutableURLRequest toPhone(NSURL::URLWithString("http://10.0.0.3:18080/webapi/status"));
    KZMediaAPIClient::applyHeadersToRequest(toPhone, phone);
    EXPECT_EQ(toPhone.valueForHTTPHeaderField("KZHubPort"), "18123");
    EXPECT_EQ(toPhone.valueForHTTPHeaderField("KZDeviceID"), KZUniqueIdentifier::deviceIdentifierForVendor());
    EXPECT_FALSE(toPhone.valueForHTTPHeaderField("Authorization"));
    // Both reach-back headers hang on this flag and disappear together. A fresh request is used
    // because the earlier one already holds them.
    hubServer.server->running = false;
    NSMutableURLRequest stopped(NSURL::URLWithString("http://10.0.0.3:18080/webapi/status"));
    KZMediaAPIClient::applyHeadersToRequest(stopped, phone);
    EXPECT_FALSE(stopped.valueForHTTPHeaderField("KZHubPort"));
    EXPECT_FALSE(stopped.valueForHTTPHeaderField("KZDeviceID"));
}

TEST(KZMediaAPIClientRequests, ADesktopUserFollowsTheCloudsSignIn) {
    RegisteredTestCloud registered("cloud.localhost", KZCloudEnvironmentStage, "user-guid", "t");
    auto desktop = std::make_shared<TestHubDevice>("pc-user", KZDeviceType_PC, "10.0.0.2:8080");
    // Nothing is called on the client after this. The two notifications alone have to change the
    // desktop's user, so client and device stay alive to the end of the test.
    auto client = KZMediaAPIClient::initWithDevice(desktop, "webapi", true);
    // Posting to a notification centre runs the observers before it returns, which is why the user
    // can be checked on the next line without spinning the run loop.
    NSNotificationCenter::defaultCenter().postNotificationName("KZCloudDeviceUserSignedInToCloud");
    ASSERT_TRUE(desktop->currentUser());
    EXPECT_EQ(desktop->currentUser()->guid(), "user-guid");
    NSNotificationCenter::defaultCenter().postNotificationName("KZCloudDeviceUserSignedOutFromCloud");
    EXPECT_FALSE(desktop->currentUser());
}

// Collects one completion of the runner.
struct HubRequestResult {
    // Set last by the completion. It is atomic, so a thread that sees it true also sees the
    // response, error and data written before it; read those plain fields only after that.
    std::atomic<bool> done{false};
    NSHTTPURLResponsePtr response;
    NSErrorPtr error;
    NSData data;

    // The callback holds a bare pointer to this object, so the object must outlive the request.
    // The tests ensure that by waiting for done before leaving the scope.
    KZMediaAPIClient::HubRequestCompletion completion() {
        return [this](const NSURLRequest&, const NSHTTPURLResponsePtr& r, const NSErrorPtr& e, const NSData& d) {
            response = r;
            error = e;
            data = d;
            done = true;
        };
    }
    std::string body() const { return std::string(data.begin(), data.end()); }
};

// Fixture for the runner tests: a scripted peer, a phone whose address is that peer and a client
// for the phone, all fresh for each test.
class MediaAPIRunnerTest : public testing::Test {
protected:
    // The cache policy is spelled out just to reach the timeout argument behind it. Ten seconds is
    // far longer than a loopback answer should take.
    NSURLRequest get(const std::string& path, double timeout = 10) {
        return NSURLRequest(NSURL::URLWithString(peer.urlFor(path)), NSURLRequestUseProtocolCachePolicy, timeout);
    }

    // Order matters for the three members: device reads the peer's host and port while it is
    // initialised, and client takes device. Destruction runs the other way, so the peer outlives
    // both.
    LoopbackMediaAPIPeer peer;
    std::shared_ptr<TestHubDevice> device = std::make_shared<TestHubDevice>("phone-2", KZDeviceType_Mobile, peer.hostAndPort());
    std::shared_ptr<KZMediaAPIClient> client = KZMediaAPIClient::initWithDevice(device, "webapi", true);
};

TEST_F(MediaAPIRunnerTest, RequestsRunInOrderAndTheDateSetsTheDevicesClock) {
    LoopbackMediaAPIAnswer first = LoopbackMediaAPIAnswer::json(200, "{\"n\":1}");
    // Holding the first answer keeps that request in flight while the second is queued. Without it
    // the first could finish early and the test would say nothing about order.
    first.hold = true;
    peer.script("GET", "/first", first);
    peer.script("GET", "/second", LoopbackMediaAPIAnswer::json(404, "missing"));
    peer.setDate("Fri, 18 Dec 2026 08:00:00 GMT");
    HubRequestResult one;
    HubRequestResult two;
    client->hubRequest(get("/first"), nullptr, one.completion(), "first");
    client->hubRequest(get("/second"), nullptr, two.completion(), "second");
    // The first request must have arrived before the release, otherwise there might be no held
    // answer to let go.
    ASSERT_TRUE(peer.waitForRequests(1));
    peer.release();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return two.done.load(); }));
    // Only the second completion was waited for, so this shows that the first was delivered no
    // later.
    ASSERT_TRUE(one.done);
    ASSERT_EQ(peer.requestCount(), 2u);
    // Zero means the first answer had already left when the second request arrived. Had both run
    // at once, the peer would still have been holding one.
    EXPECT_EQ(peer.requests()[1].answersHeldAtArrival, 0u);
    EXPECT_EQ(one.body(), "{\"n\":1}");
    EXPECT_EQ(two.response->statusCode(), 404);  // a status is an answer, not a failure
    EXPECT_FALSE(two.error);
    EXPECT_EQ(RFC1123StringFromDate(device->deviceDate()), "Fri, 18 Dec 2026 08:00:00 GMT");

    // An answer without a Date leaves the clock as it was.
    peer.setDate(std::nullopt);
    HubRequestResult three;
    // No script exists for this path; the peer answers such requests by itself, which is enough
    // for a check on the missing Date.
    client->hubRequest(get("/third"), nullptr, three.completion());
    ASSERT_TRUE(runMainRunLoopUntil([&] { return three.done.load(); }));
    EXPECT_EQ(RFC1123StringFromDate(device->deviceDate()), "Fri, 18 Dec 2026 08:00:00 GMT");
}

TEST_F(MediaAPIRunnerTest, CancellingEndsTheRunningRequestAndSkipsTheWaitingOnesWithAnError) {
    LoopbackMediaAPIAnswer held = LoopbackMediaAPIAnswer::json(200, "late");
    held.hold = true;
    // Cancelled without a reason and with one: no caller may take a cancelled request for an empty answer.
    const NSErrorPtr reason = NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorTimedOut);
    for (const NSErrorPtr& given : {NSErrorPtr(), reason}) {
        SCOPED_TRACE(given ? "with a reason" : "without a reason");
        // A script answers once: each round holds its own, or the second round's request is answered at
        // once and the waiting one may start before the cancel reaches it.
        peer.script("GET", "/held", held);
        // The peer's count carries over between rounds: the first round starts at 0 and waits for
        // 1, the second starts at 1 and waits for 2.
        const std::size_t before = peer.requestCount();
        HubRequestResult running;
        HubRequestResult waiting;
        client->hubRequest(get("/held"), nullptr, running.completion());
        client->hubRequest(get("/never"), nullptr, waiting.completion());
        // The cancel has to meet a request in flight and another still queued. Cancelling before
        // the peer has seen the first would test a different case.
        ASSERT_TRUE(peer.waitForRequests(before + 1));
        client->cancelCurrentHubRequest(given);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return running.done && waiting.done; }));
        const long code = given ? NSURLErrorTimedOut : NSURLErrorCancelled;
        ASSERT_TRUE(running.error);
        EXPECT_EQ(running.error->code(), code);
        EXPECT_TRUE(running.data.empty());
        // The queued request ends with no response but with an error, and in the same domain and
        // with the same code as the running one.
        EXPECT_FALSE(waiting.response);
        ASSERT_TRUE(waiting.error);
        EXPECT_EQ(waiting.error->code(), code);
        EXPECT_EQ(waiting.error->domain(), NSURLErrorDomain);
        peer.release();
    }
    // A cancel ends what was queued at that moment; the client must still accept and run later
    // requests.
    HubRequestResult after;
    client->hubRequest(get("/after"), nullptr, after.completion());
    ASSERT_TRUE(runMainRunLoopUntil([&] { return after.done.load(); }));
    EXPECT_FALSE(after.error);
    const auto requests = peer.requests();
    // Two rounds of /held plus /after make 3. A /never that had reached the peer would push the
    // count to 4 or 5.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].path, "/after");
}

// The device hears of a request its peer left unanswered for the whole time-out, before the caller does,
// and of no other end: an answer, a cancel.
TEST(KZMediaAPIClientRunner, ARequestLeftUnansweredIsToldToTheDeviceFirst) {
    // Counts the notices. The counter is atomic because the notice need not arrive on the thread
    // that runs the test.
    struct CountingDevice : TestHubDevice {
        using TestHubDevice::TestHubDevice;
        void onHubRequestUnanswered() override { ++unanswered; }
        std::atomic<int> unanswered{0};
    };
    LoopbackMediaAPIPeer peer;
    LoopbackMediaAPIAnswer silent;
    silent.silent = true;
    peer.script("GET", "/silent", silent);
    LoopbackMediaAPIAnswer held = LoopbackMediaAPIAnswer::json(200, "late");
    held.hold = true;
    peer.script("GET", "/held", held);
    auto device = std::make_shared<CountingDevice>("phone-2", KZDeviceType_Mobile, peer.hostAndPort());
    auto client = KZMediaAPIClient::initWithDevice(device, "", true);
    auto request = [&](const std::string& path, double timeout) {
        return NSURLRequest(NSURL::URLWithString(peer.urlFor(path)), NSURLRequestUseProtocolCachePolicy, timeout);
    };
    HubRequestResult answered, unanswered;
    // Starts at -1 so that a callback that never ran differs from one that ran before the device
    // was told, which would store 0.
    std::atomic<int> toldBeforeTheCaller{-1};
    client->hubRequest(request("/answered", 10), nullptr, answered.completion());
    client->hubRequest(request("/silent", 1), nullptr,
                       [&](const NSURLRequest&, const NSHTTPURLResponsePtr&, const NSErrorPtr& error, const NSData&) {
                           // Sampled inside the caller's completion, the one place where the order
                           // can be seen. Read after the wait, the count could be 1 even if the
                           // device was told late.
                           toldBeforeTheCaller = device->unanswered.load();
                           unanswered.error = error;
                           unanswered.done = true;
                       });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return unanswered.done.load(); }, std::chrono::seconds(10)));
    ASSERT_TRUE(answered.done);
    EXPECT_FALSE(answered.error);
    ASSERT_TRUE(unanswered.error);
    EXPECT_EQ(unanswered.error->code(), NSURLErrorTimedOut);
    // Exactly 1 covers two rules: the device was told before the caller, and the /answered request
    // ahead of it added nothing.
    EXPECT_EQ(toldBeforeTheCaller, 1);

    HubRequestResult cancelled;
    client->hubRequest(request("/held", 1), nullptr, cancelled.completion());
    // The third arrival is /held, after /answered and /silent. The cancel has to follow within the
    // request's one-second timeout, or a real timeout would raise the count as well.
    ASSERT_TRUE(peer.waitForRequests(3));
    // Uses the same error code as a genuine timeout, so the runner cannot pass by looking at the
    // code alone; it must know that the request was cancelled.
    client->cancelCurrentHubRequest(NSError::errorWithDomain(NSURLErrorDomain, NSURLErrorTimedOut));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return cancelled.done.load(); }));
    peer.release();
    EXPECT_EQ(device->unanswered, 1) << "a cancel told as a request left unanswered";
}

TEST_F(MediaAPIRunnerTest, RedirectsAreFollowedAndTransportErrorsReachTheCaller) {
    LoopbackMediaAPIAnswer moved;
    moved.status = 302;
    // The location is a bare path, so it has to be resolved against the URL of the request that
    // was redirected.
    moved.headers = {{"Location", "/moved-here"}};
    peer.script("GET", "/old", moved);
    peer.script("GET", "/moved-here", LoopbackMediaAPIAnswer::json(200, "new"));
    LoopbackMediaAPIAnswer cut;
    cut.body = std::string(500, 'x');
    // The connection drops after 10 bytes of a 500-byte body, that is, after the answer has begun.
    cut.cutAfterBytes = 10;
    peer.script("GET", "/cut", cut);
    HubRequestResult redirected;
    client->hubRequest(get("/old"), nullptr, redirected.completion());
    HubRequestResult lost;
    client->hubRequest(get("/cut"), nullptr, lost.completion());
    // Waiting for the second request is enough: the queue is serial, so the redirected one has
    // finished by then.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return lost.done.load(); }));
    EXPECT_EQ(redirected.body(), "new");
    ASSERT_TRUE(lost.error);
    EXPECT_EQ(lost.error->code(), NSURLErrorNetworkConnectionLost);
    // The bytes that did arrive are dropped, so a caller cannot mistake a cut body for a complete
    // one.
    EXPECT_TRUE(lost.data.empty());
    EXPECT_TRUE(KZCloudErrorHelper::isConnectionFailureError(lost.error));
}

TEST_F(MediaAPIRunnerTest, ABodyTheStoreCannotTakeFailsTheExchange) {
    peer.script("GET", "/big", LoopbackMediaAPIAnswer::json(200, std::string(100, 'b')));
    auto operation = KZHubOperation::initWithRequest(get("/big"));
    // The store takes 10 bytes and the body has 100, so writing must fail partway. The stream is
    // set before the operation is queued, because the answer could otherwise start without it.
    operation->setResponseDataOutputStream(NSOutputStream::outputStreamToBuffer(10));
    auto queue = std::make_shared<NSOperationQueue>();
    queue->addOperation(operation);
    // Blocks this thread without spinning its run loop, so the operation has to finish without
    // help from it.
    operation->waitUntilFinished();
    ASSERT_TRUE(operation->error());
    EXPECT_TRUE(operation->responseData().empty());
}

TEST_F(MediaAPIRunnerTest, JSONBodiesAreSentCompactAndAnUnserialisableOneIsNeverSent) {
    std::atomic<bool> done{false};
    NSErrorPtr error;
    // Raw bytes have no JSON form, so serialising fails. The completion must still run with an
    // error, or a caller would wait for ever.
    client->putJSON(NSURL::URLWithString(peer.urlFor("/webapi/media_info/7")), Value(ValueDictionary{{"blob", NSData{1}}}),
                    "PUT", 15, nullptr, [&](const NSHTTPURLResponsePtr&, const NSData&, const NSErrorPtr& e) {
                        error = e;
                        done = true;
                    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return done.load(); }));
    EXPECT_TRUE(error);

    // Reset before the second call; left true, the next wait would return at once.
    done = false;
    NSHTTPURLResponsePtr response;
    client->putJSON(NSURL::URLWithString(peer.urlFor("/webapi/media_info/7")),
                    Value(ValueDictionary{{"resume_offset", 1500}, {"access_date", 1797508800000LL}}), "PUT", 15, nullptr,
                    [&](const NSHTTPURLResponsePtr& r, const NSData&, const NSErrorPtr& e) {
                        response = r;
                        error = e;
                        done = true;
                    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return done.load(); }));
    // One request in total, from the second call, which proves that the first never left.
    ASSERT_EQ(peer.requestCount(), 1u);
    auto sent = peer.requests()[0];
    EXPECT_EQ(sent.method, "PUT");
    // Sorted keys, no spaces and full digits rather than an exponent. The text is 50 bytes long,
    // and that is what content-length must say.
    EXPECT_EQ(sent.body, "{\"access_date\":1797508800000,\"resume_offset\":1500}");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    EXPECT_EQ(sent.header("accept"), "application/json");
    EXPECT_EQ(sent.header("content-length"), std::to_string(sent.body.size()));
    EXPECT_EQ(sent.header("x-kzc-client-version"), expectedClientVersion());
}

TEST(KZHubOperationDump, MasksSecretsOfHeadersAndBodies) {
    NSMutableURLRequest request(NSURL::URLWithString("https://users.cloud.localhost/v1/users"));
    request.setHTTPMethod("POST");
    request.setValueForHTTPHeaderField("Basic c2VjcmV0", "Authorization");
    request.setValueForHTTPHeaderField("ikz:c2lnbmF0dXJl", "X-KZC-AUTHORIZATION");
    // The spacing varies on purpose: "old_password" has blanks around its colon, so masking that
    // expects the compact form would let its value through.
    std::string body = R"({"username":"ann","password":"cGFzcw==","old_password" : "b2xk","new_password":"bmV3","tk":"t0k"})";
    request.setHTTPBody(NSData(body.begin(), body.end()));
    auto operation = KZHubOperation::initWithRequest(request);
    operation->setContext("sign-in");
    std::string dump = operation->description();
    // Each secret is searched for in the whole dump, so it may not turn up in the header part or
    // in the body part.
    for (const char* secret : {"c2VjcmV0", "c2lnbmF0dXJl", "cGFzcw==", "b2xk", "bmV3", "t0k"}) {
        EXPECT_EQ(dump.find(secret), std::string::npos) << secret;
    }
    // Masking must be selective: harmless fields stay readable, and the context stands on a line
    // of its own above the method and URL.
    EXPECT_NE(dump.find("\"username\":\"ann\""), std::string::npos);
    EXPECT_NE(dump.find("sign-in\nPOST https://users.cloud.localhost/v1/users"), std::string::npos);
}

TEST(KZCloudErrorHelper, ClassifiesErrorsByCodeAndTheirJSON) {
    // The helpers read the cloud's JSON from the error's localized description, so the body is
    // placed there and the HTTP status becomes the code.
    auto withBody = [](long code, const std::string& body) {
        return NSError::errorWithDomain("", code, {{NSLocalizedDescriptionKey, body}});
    };
    auto url = [](long code) { return NSError::errorWithDomain(NSURLErrorDomain, code); };
    struct ConnectionCase {
        NSErrorPtr error;
        bool failure;
    } connection[] = {{url(-1003), false}, {url(-1009), true}, {url(-1005), true}, {url(-1004), true},
                      {url(-1001), true},  {NSError::errorWithDomain("other", -1001), false}, {nullptr, false}};
    for (const auto& c : connection) EXPECT_EQ(KZCloudErrorHelper::isConnectionFailureError(c.error), c.failure);

    struct ConflictCase {
        std::string body;
        int conflict;
    } conflicts[] = {{R"({"field":"user_id.ums"})", 0}, {R"({"field":"user_id.uds"})", 0},
                     {R"({"field":"user_id.extauth"})", 1}, {R"({"field":"email"})", 2}, {"not json", 2}};
    for (const auto& c : conflicts) EXPECT_EQ(KZCloudErrorHelper::cloudAccountConflictErrorFromError(withBody(409, c.body)), c.conflict);

    EXPECT_TRUE(KZCloudErrorHelper::isMissingFieldTosAgreeError(withBody(400, R"({"subcode":"missing_field","field":"tos_agree"})")));
    EXPECT_TRUE(KZCloudErrorHelper::isMissingFieldTosAgreeError(withBody(405, R"({"subcode":"invalid_value","field":"tos_agree"})")));
    // The body matches the first case, yet status 409 rejects it, so the status is checked along
    // with subcode and field.
    EXPECT_FALSE(KZCloudErrorHelper::isMissingFieldTosAgreeError(withBody(409, R"({"subcode":"missing_field","field":"tos_agree"})")));
    EXPECT_FALSE(KZCloudErrorHelper::isMissingFieldTosAgreeError(withBody(400, R"({"subcode":"missing_field","field":"email"})")));
    EXPECT_TRUE(KZCloudErrorHelper::isLocationNotAllowedError(withBody(405, R"({"subcode":"not_allowed","field":"location"})")));
    // Stricter than the check above: the same body passes with 405 and fails with 400.
    EXPECT_FALSE(KZCloudErrorHelper::isLocationNotAllowedError(withBody(400, R"({"subcode":"not_allowed","field":"location"})")));
    // With no description there is no JSON to parse, and the result is empty instead of an error.
    EXPECT_FALSE(KZCloudErrorHelper::jsonDictionaryFromError(NSError::errorWithDomain("", 400)));
}

TEST(KZBlockHTTPConnectionOperation, CompletesOnceWhetherItFinishesOrIsCancelled) {
    LoopbackMediaAPIPeer peer;
    peer.script("GET", "/page", LoopbackMediaAPIAnswer::json(200, "page"));
    std::atomic<int> calls{0};
    std::string body;
    auto queue = std::make_shared<NSOperationQueue>();
    auto operation = std::make_shared<KZBlockHTTPConnectionOperation>(
        NSURLRequest(NSURL::URLWithString(peer.urlFor("/page"))),
        [&](const NSHTTPURLResponsePtr&, const NSData& data, const NSErrorPtr&) {
            body.assign(data.begin(), data.end());
            ++calls;
        },
        DispatchQueue::main());
    queue->addOperation(operation);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return calls == 1; }));
    EXPECT_EQ(body, "page");
    // Cancelling a finished operation must not call the completion again; calls is checked once
    // more below.
    operation->cancel();
    EXPECT_TRUE(runMainRunLoopUntil([&] { return queue->operationCount() == 0; }));
    // A second peer takes this extra request, so the count of the first peer, checked at the end,
    // stays untouched.
    LoopbackMediaAPIPeer other;
    NSURLConnection::sendSynchronousRequest(NSURLRequest(NSURL::URLWithString(other.urlFor("/x"))), nullptr, nullptr);
    EXPECT_EQ(calls, 1);

    std::atomic<int> cancelledCalls{0};
    bool gotNothing = false;
    auto cancelled = std::make_shared<KZBlockHTTPConnectionOperation>(
        NSURLRequest(NSURL::URLWithString(peer.urlFor("/page"))),
        [&](const NSHTTPURLResponsePtr& response, const NSData& data, const NSErrorPtr& error) {
            // Here a cancel reports no response, no data and no error, unlike the hub runner,
            // which hands its caller an error.
            gotNothing = !response && data.empty() && !error;
            ++cancelledCalls;
        },
        DispatchQueue::main());
    // Cancelled before it is queued. The queue still has to start the operation so that it can
    // finish and report once.
    cancelled->cancel();
    queue->addOperation(cancelled);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return cancelledCalls == 1; }));
    EXPECT_TRUE(gotNothing);
    // The single request is the first operation's; the cancelled one did not reach the peer.
    EXPECT_EQ(peer.requestCount(), 1u);
}

}  // namespace
