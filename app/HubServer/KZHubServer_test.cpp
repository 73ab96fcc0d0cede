/*
 * Drives a real hub server on the loopback interface with curl and, where a request must stop
 * halfway, with a raw socket. One server, one seeded library and one temporary home serve a whole
 * suite, and a fixed clock makes the dates in signed requests exact. Requests pass from the
 * helpers of the fixture to the server, and the tests check the answers together with the files
 * and library items they leave. A test that changes the clock, the signed-in user or a setting has
 * to leave a state the next one can work with. The upload tests build on the same fixture, while
 * the tests of empty and failing libraries start servers of their own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <map>
#include <thread>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZDeviceStorageManager.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItemCD.h"
#include "app/AssetLibrary/KZSandboxArtworkURL.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSDate+KZ.h"
#include "app/ChromeCast/KZChromeCastUtils.h"
#include "app/ChromeCast/KZChromeDevice.h"
#include "app/Device/KZDevice.h"
#include "app/Device/KZUser.h"
#include "app/Device/KZAuthHelper.h"
#include "app/Device/KZLocalDevice.h"
#include "app/HubServer/KZHubConnection.h"
#include "app/HubServer/KZHubServer.h"
#include "app/HubServer/KZHubUploadChecksum.h"
#include "app/HubServer/KZMediaAPIHubResponse.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/HubServer/KZMediaFileHubResponse.h"
#include "platform/device/al_asset_file.h"
#include "platform/device/al_assets_library.h"
#include "platform/dispatch/queue.h"
#include "platform/network/digest.h"
#include "platform/foundation/property_list.h"
#include "platform/foundation/ns_data_base64.h"
#include "platform/foundation/file_io.h"
#include "platform/dispatch/test_support.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/network/net_service_publisher.h"
#include "platform/network/network_interfaces.h"
#include "tests/support/avahi_namespace.h"
#include "tests/support/camera_roll_fixtures.h"
#include "tests/support/export_fixtures.h"
#include "tests/support/curl_client.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/temporary_home.h"

// The hub server on 127.0.0.1 against curl: credentials, the media API over a seeded library.
namespace {

// The device id of the seeded items; libraryItem asks for the same one, so an item stored under
// another device would not be found.
const char* const hubTestLocal = "KZLocalDeviceIdentifier";
const char* const hubTestGUID = "hub-test-user-guid";

// In the foreground on Wi-Fi: the server may start.
KZHubServer::Conditions hubTestOnWifi() {
    // Only these two conditions are filled in; the others keep the defaults of the structure.
    KZHubServer::Conditions conditions;
    conditions.isAppInForeground = [] { return true; };
    conditions.hasWifiConnectivity = [] { return true; };
    return conditions;
}

// One call of the reverse connector as the server made it, kept so that a test can count the calls
// and read their arguments.
struct HubTestReverseCall {
    std::optional<std::string> address;
    std::string deviceID;
};

// The members are static and set up once per suite, so what one test stores in the library, the
// settings or the server is there for the next. Tests restore what others depend on, or compare
// with a value read at their own start.
class KZHubServerTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The thread of the test takes the part of the main thread, and it is declared so before
        // the library and the server are made.
        DispatchQueue::markMainThread();
        home_ = std::make_unique<TemporaryHome>("hub-server");
        NSUserDefaults::standardUserDefaults()->setObject(Value("127.0.0.1"), KZHubServerInterfaceSetting);
        library_ = KZMediaLibrary::init();
        ASSERT_TRUE(library_);
        std::filesystem::create_directories(home_->path() + "/Documents/Downloads/Hub");
        {
            // The streams live in a block of their own, so both files are flushed and closed
            // before the server can read them.
            std::ofstream movie(home_->path() + "/Documents/Downloads/Hub/downloaded.mp4", std::ios::binary);
            // Each byte is the low part of its index, so a range taken at the wrong place gives
            // other bytes, except when it is off by a multiple of 256.
            for (int i = 0; i < 3000; ++i) movie.put(static_cast<char>(i));
            std::ofstream outside(home_->path() + "/outside.mp4");
            outside << "not to be served";
        }
        ASSERT_FALSE(writeTestImage(home_->path() + "/Documents/art.png", 64, 48).empty());
        seed();
        ASSERT_TRUE(library_->mainQueueContext()->save());
        // Set after the save, because saving a change moves the date. The half second tells the
        // time scales apart: 1797000000500 in milliseconds, 1797000000 in seconds.
        library_->setLastModifiedDate(NSDate::dateWithTimeIntervalSince1970(1797000000.5));
        KZMediaAPIHubResponse::setMediaLibrary(library_);
        cloud_ = std::make_unique<RegisteredTestCloud>("cloud.localhost:1", 0, hubTestGUID, "token");
        server_ = std::make_shared<KZHubServer>();
        // signedHeaders and withURLToken date their credentials from this same instant, so an
        // offset of 300 seconds is exactly 300 and does not depend on how fast the test runs.
        server_->setClock([] { return mediaAPITestClockDate(); });
        server_->setConditions(hubTestOnWifi());
        KZHubServer::setSharedServer(server_);
        // The connector only records. It takes the lock because the server may call it from
        // another thread than the one that reads the list.
        KZHubConnection::setReverseConnector([](const std::optional<std::string>& address, const std::string& deviceID) {
            std::lock_guard lock(reverseMutex_);
            reverseCalls_.push_back({address, deviceID});
        });
        NSErrorPtr error;
        ASSERT_TRUE(server_->start(&error));
        ASSERT_TRUE(server_->isRunning());
        ASSERT_GT(server_->listeningPort(), 0);
    }
    // The server stops first, and the connector, the shared server and the response's library are
    // unset before their objects go. The home is released last, since the library and the served
    // files lie in it.
    static void TearDownTestSuite() {
        server_->stop();
        KZHubConnection::setReverseConnector(nullptr);
        KZHubServer::setSharedServer(nullptr);
        KZMediaAPIHubResponse::setMediaLibrary(nullptr);
        server_.reset();
        cloud_.reset();
        library_.reset();
        home_.reset();
    }

    // Puts an item into the context without saving it; the caller saves. The id and the device are
    // always set here, and the media type becomes 0x100, which the listing calls "video", unless
    // the caller gives another.
    static void item(const std::string& id, ValueDictionary more) {
        auto object = library_->mainQueueContext()->insertNewObjectForEntityForName("MediaItem");
        more[KZMediaItemPropertyPersistentID] = id;
        more[KZMediaItemPropertyDeviceID] = hubTestLocal;
        if (!more.count(KZMediaItemPropertyMediaType)) more[KZMediaItemPropertyMediaType] = 0x100;
        KZMediaItemCD::setPropertiesInManagedObject(more, object);
    }
    static void seed() {
        // The stored file size of 123456 differs on purpose from the 3000 bytes on disk: a listing
        // that shows 123456 took it from the library. The fractions in the times show how each
        // value is converted.
        item("dl1", {{KZMediaItemPropertyTitle, "Downloaded"},
                     {KZMediaItemPropertyLocalFileLocation, 2},
                     {KZMediaItemPropertyAssetFileName, "downloaded.mp4"},
                     {KZMediaItemPropertyAssetURL, "file://" + home_->path() + "/Documents/Downloads/Hub/downloaded.mp4"},
                     {KZMediaItemPropertyArtworkURL, "file://" + home_->path() + "/Documents/art.png"},
                     {KZMediaItemPropertyAssetFileSize, 123456},
                     {KZMediaItemPropertyPlaybackDuration, 12.5},
                     {KZMediaItemPropertyLastPlayedPosition, 3.25},
                     {KZMediaItemPropertyLibraryInsertionDate, Value(NSDate::dateWithTimeIntervalSince1970(1700000000.75))}});
        // An item of the camera roll without an asset address; it is listed with the source
        // "ios_camera" and may not be deleted through the API.
        item("cam1", {{KZMediaItemPropertyTitle, "Camera"},
                      {KZMediaItemPropertyLocalFileLocation, 8},
                      {KZMediaItemPropertyGlobalPersistentID, "ioscam://cam1"}});
        // Has the media type of a song, so the listing of videos leaves it out.
        item("song", {{KZMediaItemPropertyTitle, "Song"}, {KZMediaItemPropertyMediaType, 0x1}, {KZMediaItemPropertyLocalFileLocation, 2}});
        // Its address names a file outside the folders that are served, and its artwork one that
        // exists. Both requests must still answer 404, and the item is not listed either.
        item("itunes", {{KZMediaItemPropertyTitle, "Music video"},
                        {KZMediaItemPropertyLocalFileLocation, 4},
                        {KZMediaItemPropertyAssetURL, "file://" + home_->path() + "/outside.mp4"},
                        {KZMediaItemPropertyArtworkURL, "file://" + home_->path() + "/Documents/art.png"}});
    }

    // Where requests go: the loopback address, or the address a test found by browsing.
    static std::string base() {
        // Read anew at each call, since the port is known only once the server listens.
        return baseOverride_.empty() ? "http://127.0.0.1:" + std::to_string(server_->listeningPort()) : baseOverride_;
    }

    // The header credentials a signed-in device of the same account sends, dated `offset` seconds off.
    static std::vector<std::string> signedHeaders(const std::string& uri, double offset = 0,
                                                  std::optional<std::string> serverID = std::nullopt) {
        // The offset is added to the fixed clock: -301 gives a date 301 seconds behind the
        // server's. The same text goes into the token and into the Date header, because the server
        // computes the token from what it receives.
        const std::string date =
            *RFC1123StringFromDate(NSDate::dateWithTimeIntervalSince1970(mediaAPITestClockDate().timeIntervalSince1970() + offset));
        // Without an id given, the request names the server that really answers; a test passes
        // another to see it refused.
        const std::string id = serverID.value_or(server_->uiDeviceId());
        const std::string token = KZAuthHelper::generateAuthTokenForURL(NSURL::URLWithString(base() + uri), date, id);
        // Callers rely on this order. Index 1 is the Authorization text, indexes 2 and 3 are the
        // Date option with its text, and each odd index holds a complete header line, which
        // hubTestStartChunk copies into a raw request.
        return {"-H", "Authorization: " + token, "-H", "Date: " + date, "-H", "ServerID: " + id};
    }
    // Sends exactly the options given and no credentials of its own, so it also serves for the
    // requests that must be refused.
    static CurlAnswer get(const std::string& uri, std::vector<std::string> extra = {}) {
        extra.push_back(base() + uri);
        return runCurl(extra);
    }
    // Files and artwork fetched as another phone of the account does on a connection it keeps alive: a
    // signed request first (dated by the server's clock), then the fetch without a token on the same connection.
    static CurlAnswer fetch(const std::string& uri, const std::vector<std::string>& extra = {}) {
        // signedHeaders dates from the fixed clock, while a test may have moved the server's. The
        // difference is passed as the offset: with the server 100 seconds ahead, the request is
        // dated 100 seconds later too.
        const double offset = server_->now().timeIntervalSince1970() - mediaAPITestClockDate().timeIntervalSince1970();
        std::vector<std::string> arguments = signedHeaders("/webapi/status", offset);
        // --next separates the two requests: the signed headers belong to the first only, while
        // curl keeps the connection for the second. The options after it are given again because
        // --next ends those before it. The first answer goes to /dev/null, so the caller sees only
        // the second.
        arguments.insert(arguments.end(), {"-o", "/dev/null", base() + "/webapi/status", "--next", "-s", "-i", "--max-time", "20"});
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(base() + uri);
        return runCurl(arguments);
    }
    static CurlAnswer signedRequest(const std::string& method, const std::string& uri, std::vector<std::string> extra = {}) {
        // Dated by the fixed clock without an offset, so it is accepted while the server's clock
        // is at most 300 seconds away from it.
        std::vector<std::string> arguments = signedHeaders(uri);
        arguments.insert(arguments.begin(), {"-X", method});
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(base() + uri);
        return runCurl(arguments);
    }
    // The URI with the URL token a cast receiver at 127.0.0.1 is handed, stamped `ageSeconds` ago (and spoilt
    // when asked).
    static std::string withURLToken(const std::string& uri, double ageSeconds = 0, bool wrong = false) {
        // The stamp is in milliseconds. A negative age gives a stamp in the future, which
        // URLTokensAreCheckedAndExpire uses for the token from six minutes ahead.
        const long long ts = static_cast<long long>((mediaAPITestClockDate().timeIntervalSince1970() - ageSeconds) * 1000.0);
        // The token is made for the URI as it stands before "ts" and "tk" are added to it.
        std::string tk = KZAuthHelper::generateAuthTokenParamForURL(NSURL::URLWithString(base() + uri), "127.0.0.1",
                                                                    std::to_string(ts), server_->uiDeviceId(), true);
        // One character in front is enough to make the token differ from the expected one, while
        // the rest of the request stays well formed.
        if (wrong) tk = "A" + tk;
        // The token is base64 text, whose plus, slash and equals signs have a meaning of their own
        // in a URL, so it is percent-encoded.
        return uri + (uri.find('?') == std::string::npos ? "?" : "&") + "ts=" + std::to_string(ts) + "&tk=" + percentEncode(tk, "");
    }
    static Value json(const CurlAnswer& answer) { return NSJSONSerialization::JSONObjectWithString(answer.body); }

    // Set only while APeerFindsTheHubByBrowsingAndListsFetchesAndUploads talks to the address it
    // browsed; empty otherwise, and base() then takes loopback.
    static inline std::string baseOverride_;
    static inline std::unique_ptr<TemporaryHome> home_;
    static inline std::shared_ptr<KZMediaLibrary> library_;
    static inline std::unique_ptr<RegisteredTestCloud> cloud_;
    static inline std::shared_ptr<KZHubServer> server_;
    static inline std::mutex reverseMutex_;
    // Guarded by reverseMutex_; tests lock it to clear or read the list.
    static inline std::vector<HubTestReverseCall> reverseCalls_;
};

// Each case sends one request and compares the status and, where the table gives a text, the body.
// The refusals carry different causes, so the body shows which check stopped the request and not
// only that one did.
TEST_F(KZHubServerTest, CredentialsDecideWhoIsAnswered) {
    struct Case {
        const char* name;
        std::string uri;
        std::vector<std::string> headers;
        int status;
        std::string body;
    };
    const std::string status = "/webapi/status";
    auto tampered = signedHeaders(status);
    // Index 1 is the Authorization header, so this spoils the token and leaves the date and the
    // server's id right.
    tampered[1] += "x";
    auto undated = signedHeaders(status);
    // Removes the two elements of the Date header, the option and its text. What is left is a
    // right token without the date it was made for.
    undated.erase(undated.begin() + 2, undated.begin() + 4);
    // The limit of 300 seconds is inclusive: a date 300 seconds behind is accepted and 301 is
    // refused, behind or ahead. "/ping" is answered 400 and not 401, which shows that it passes
    // without credentials and is merely no known method.
    const Case cases[] = {
        {"ping needs nothing", "/ping", {}, 400, "Unsupported API method."},
        {"media API status without credentials", status, {}, 401, ""},
        {"signed status", status, signedHeaders(status), 200, ""},
        {"wrong token", status, tampered, 401, "{\"cause\":\"Auth token incorrect\"}"},
        {"another server's id", status, signedHeaders(status, 0, std::string("someone-else")), 401,
         "{\"cause\":\"Device IDs do not match.\"}"},
        {"no date", status, undated, 401, "{\"cause\":\"No timestamp delivered in request.\"}"},
        {"date 300 s behind", status, signedHeaders(status, -300), 200, ""},
        {"date 301 s behind", status, signedHeaders(status, -301), 401,
         "{\"cause\":\"Timestamp offset exceeds max allowed offset.\"}"},
        {"date 301 s ahead", status, signedHeaders(status, 301), 401,
         "{\"cause\":\"Timestamp offset exceeds max allowed offset.\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CurlAnswer answer = get(c.uri, c.headers);
        EXPECT_EQ(answer.status, c.status);
        // An empty body in the table means that the body is not compared, as for the status whose
        // text changes with the server.
        if (!c.body.empty()) {
            EXPECT_EQ(answer.body, c.body);
        }
        // Each refusal for want of credentials must also carry a Digest challenge, whatever its
        // cause.
        if (c.status == 401) {
            EXPECT_EQ(answer.header("WWW-Authenticate").rfind("Digest ", 0), 0u);
        }
    }
    // A target in absolute form is its path: the open status is answered without credentials.
    const CurlAnswer absolute = get("/status", {"--request-target", base() + "/status"});
    EXPECT_EQ(absolute.status, 200);
    EXPECT_EQ(json(absolute)["instance_type"].stringValue(), "mobile");
    // The unprotected status names this phone.
    const Value plain = json(get("/status"));
    EXPECT_EQ(plain["instance_type"].stringValue(), "mobile");
    EXPECT_EQ(plain["instance_id"].stringValue(), server_->uiDeviceId());
    EXPECT_EQ(plain["version"].stringValue(), "1.0");

    // With nobody signed in the server has no account to check a request against. The user is put
    // back before the checks, so the tests that follow find the account again.
    cloud_->cloud->setCurrentUser(nullptr);
    const CurlAnswer signedOut = get(status, signedHeaders(status));
    auto user = std::make_shared<KZUser>(hubTestGUID);
    user->setToken("token");
    cloud_->cloud->setCurrentUser(user);
    EXPECT_EQ(signedOut.status, 401);
    EXPECT_EQ(signedOut.body, "{\"cause\":\"No user GUID specified.\"}");
}

// A token in the URL stands in for signed headers. It stays valid for a limited time, and its
// refusals have no body, unlike those of the header credentials.
TEST_F(KZHubServerTest, URLTokensAreCheckedAndExpire) {
    const std::string uri = "/webapi/status?a=1";
    auto tokenized = [&](double ageSeconds, bool wrong) { return withURLToken(uri, ageSeconds, wrong); };
    struct Case {
        const char* name;
        std::string uri;
        std::vector<std::string> headers;
        int status;
    };
    // Kept in a variable because the headers of the second case must sign the very same URI,
    // spoilt token included. Those headers are right, so a 401 shows that a wrong URL token is
    // final.
    const std::string wrong = tokenized(0, true);
    // A day has 86400 seconds, so 86401 is the first whole second past it. The token from 360
    // seconds ahead is refused although it is far from a day old.
    const Case cases[] = {
        {"right token", tokenized(0, false), {}, 200},
        {"wrong token, no fallback to signed headers", wrong, signedHeaders(wrong), 401},
        {"a day and a second old", tokenized(86401, false), {}, 401},
        {"six minutes ahead", tokenized(-360, false), {}, 401},
    };
    // The first case is the control: it differs from the others only in its token and must give
    // 200.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CurlAnswer answer = get(c.uri, c.headers);
        EXPECT_EQ(answer.status, c.status);
        if (c.status == 401) {
            EXPECT_EQ(answer.body, "");
        }
    }
}

// While the flag is set, even "/status", which otherwise needs no credentials, is refused without
// a body.
TEST_F(KZHubServerTest, AboutToStopRefusesEverything) {
    server_->setIsAboutToStop(true);
    const CurlAnswer plain = get("/status");
    const CurlAnswer signedStatus = get("/webapi/status", signedHeaders("/webapi/status"));
    // Taken back before the checks, so that a failure here does not leave the shared server
    // refusing the tests that follow.
    server_->setIsAboutToStop(false);
    EXPECT_EQ(plain.status, 401);
    EXPECT_EQ(plain.body, "");
    EXPECT_EQ(signedStatus.status, 401);
    EXPECT_EQ(signedStatus.body, "");
    // The flag alone made the difference: the server kept listening all the time and answers
    // again.
    EXPECT_EQ(get("/status").status, 200);
}

// A request may name its sender's device and port in two headers. The server connects back only
// when the request was authenticated, and not when it came from its own address.
TEST_F(KZHubServerTest, ReverseConnectFollowsOnlyAuthenticatedRequests) {
    {
        std::lock_guard lock(reverseMutex_);
        // Other tests of the suite use the same connector, so the list is emptied before counting.
        reverseCalls_.clear();
    }
    const std::vector<std::string> announce{"-H", "KZDeviceID: other-phone", "-H", "KZHubPort: 4567"};
    // The open status is answered, but it proves nothing about the sender and must not lead to a
    // call. The single call counted below therefore belongs to the signed request.
    EXPECT_EQ(get("/status", announce).status, 200);
    auto headers = signedHeaders("/webapi/status");
    headers.insert(headers.end(), announce.begin(), announce.end());
    EXPECT_EQ(get("/webapi/status", headers).status, 200);
    {
        std::lock_guard lock(reverseMutex_);
        ASSERT_EQ(reverseCalls_.size(), 1u);
        // The address joins the host the request came from with the port from the header; only the
        // port is the sender's word.
        EXPECT_EQ(reverseCalls_[0].address, std::optional<std::string>("127.0.0.1:4567"));
        EXPECT_EQ(reverseCalls_[0].deviceID, "other-phone");
    }
    // A request from this phone's own address (loopback made the local network here) is no other phone.
    NSUserDefaults::standardUserDefaults()->setObject(Value("lo"), NetworkLocalInterfaceKey);
    const CurlAnswer own = get("/webapi/status", headers);
    // Removed before the checks, since with this setting the loopback peer counts as the phone
    // itself in later tests as well.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(NetworkLocalInterfaceKey);
    EXPECT_EQ(own.status, 200);
    std::lock_guard lock(reverseMutex_);
    // Still the one call from before: the third request was answered but added none.
    EXPECT_EQ(reverseCalls_.size(), 1u);
}

// Works on a server of its own that never starts, with a clock the test moves by hand, so the
// hosts the shared server knows do not matter.
TEST_F(KZHubServerTest, ActiveHostsWindowAndLimit) {
    KZHubServer server;
    double now = 1000.0;
    server.setClock([&] { return NSDate::dateWithTimeIntervalSince1970(now); });
    server.markHostAsAuthenticated("10.0.0.1");
    // Ten seconds after the mark the host is still active. With the further thirty below it is
    // forty seconds old and has dropped out.
    now += 10;
    EXPECT_TRUE(server.isHostActive("10.0.0.1"));
    now += 30;
    EXPECT_FALSE(server.isHostActive("10.0.0.1"));
    // The hosts 0 to 99 take the 100 places and the last one, 100, finds none. The host marked at
    // the start has aged out and takes up no place, or number 99 would be missing too.
    for (int i = 0; i < 101; ++i) server.markHostAsAuthenticated("10.1.0." + std::to_string(i));
    EXPECT_TRUE(server.isHostActive("10.1.0.99"));
    EXPECT_FALSE(server.isHostActive("10.1.0.100"));
    // An empty address is not remembered, so a request whose peer is unknown makes nobody active.
    server.markHostAsAuthenticated("");
    EXPECT_FALSE(server.isHostActive(""));
}

// Asks for the same listing in milliseconds and in seconds. The scale changes some of the fields
// only, so each is checked by itself.
TEST_F(KZHubServerTest, ListingInBothTimeScales) {
    const CurlAnswer millis = signedRequest("GET", "/webapi/media_info");
    ASSERT_EQ(millis.status, 200);
    EXPECT_EQ(millis.header("Content-Type"), "application/json;charset=UTF-8");
    const Value listing = json(millis);
    // Of the four seeded items only dl1 and cam1 count: the song is no video, and the item of the
    // music library is left out.
    EXPECT_EQ(listing["total"].integerValue(), 2);
    EXPECT_EQ(listing["count"].integerValue(), 2);
    EXPECT_EQ(listing["start"].integerValue(), 0);
    EXPECT_EQ(listing["mod_date"].integerValue(), 1797000000500LL);
    // Gathered by id, so that the checks do not depend on the order of the results.
    std::map<std::string, Value> byId;
    for (std::size_t i = 0; i < listing["results"].count(); ++i) byId[listing["results"][i]["id"].stringValue()] = listing["results"][i];
    ASSERT_EQ(byId.size(), 2u);
    const Value& downloaded = byId["dl1"];
    EXPECT_EQ(downloaded["title"].stringValue(), "Downloaded");
    EXPECT_EQ(downloaded["file_name"].stringValue(), "downloaded.mp4");
    // The size stored in the library; the file itself has 3000 bytes.
    EXPECT_EQ(downloaded["file_size"].integerValue(), 123456);
    // The stored 12.5 seconds are listed as 12500 milliseconds, and likewise 3.25 as 3250.
    EXPECT_EQ(downloaded["duration"].integerValue(), 12500);
    EXPECT_EQ(downloaded["resume_offset"].integerValue(), 3250);
    EXPECT_EQ(downloaded["add_date"].integerValue(), 1700000000750LL);
    EXPECT_EQ(downloaded["media_type"].stringValue(), "video");
    EXPECT_EQ(byId["cam1"]["source"].stringValue(), "ios_camera");

    const Value seconds = json(signedRequest("GET", "/webapi/media_info?time_format=epoch_seconds"));
    EXPECT_EQ(seconds["mod_date"].integerValue(), 1797000000LL);
    for (std::size_t i = 0; i < seconds["results"].count(); ++i) {
        const Value& entry = seconds["results"][i];
        if (entry["id"].stringValue() != "dl1") continue;
        // The resume offset follows the scale and loses its fraction, 3.25 becoming 3. The
        // duration below stays at 12500 milliseconds in both scales, and the add date
        // 1700000000.75 is cut to whole seconds.
        EXPECT_EQ(entry["resume_offset"].integerValue(), 3);
        EXPECT_EQ(entry["duration"].integerValue(), 12500);
        EXPECT_EQ(entry["add_date"].integerValue(), 1700000000LL);
    }
}

// One table for the answers of the media API that carry a fixed text. Each request is signed, so a
// status of 400 or above comes from the API itself and not from the credentials.
TEST_F(KZHubServerTest, MediaAPIAnswersAndErrors) {
    struct Case {
        const char* name;
        std::string method;
        std::string uri;
        std::vector<std::string> extra;
        int status;
        std::string body;
    };
    // Valid JSON whose title alone has 131072 characters. It goes to curl as a file, and the case
    // shows that a body over the memory limit is answered as if no JSON had come.
    const std::string big = home_->path() + "/big.json";
    {
        std::ofstream out(big);
        out << "{\"title\":\"" << std::string(131072, 'x') << "\"}";
    }
    // The library last changed at 1797000000500. A "since" of 1797000001000 lies after it and is
    // answered 200; 1797000000000 lies before it and gets 501, because the server keeps no
    // differences to send.
    const Case cases[] = {
        {"since after the last change", "GET", "/webapi/media_info?since=1797000001000", {}, 200, ""},
        {"since before the last change", "GET", "/webapi/media_info?since=1797000000000", {}, 501,
         "Server does not provide incremental diffs. Force update of full hub contents."},
        {"library status", "GET", "/webapi/media_info/status?time_format=epoch_seconds", {}, 200, "{\"mod_date\":1797000000}"},
        {"max_bitrate abc", "GET", "/webapi/media_info/dl1/url?max_bitrate=abc", {}, 400,
         "Unacceptable value abc for parameter max_bitrate"},
        {"transcoding", "GET", "/webapi/media_info/dl1/url?profile=low", {}, 501, "Transcode is not supported."},
        {"streaming", "GET", "/webapi/media_info/dl1/url?delivery_type=hls", {}, 501, "Only download delivery is supported."},
        {"unknown item", "GET", "/webapi/media_info/nothing/url", {}, 404, "Could not find media item in database."},
        {"no id to update", "POST", "/webapi/media_info", {"-H", "Content-Type: application/json;charset=UTF-8", "-d", "{}"}, 400,
         "Could not extract asset id from method name."},
        {"not JSON", "PUT", "/webapi/media_info/dl1", {"-H", "Content-Type: application/json;charset=UTF-8", "-d", "{nope"}, 400, ""},
        {"JSON over the memory limit", "PUT", "/webapi/media_info/dl1",
         {"-H", "Content-Type: application/json;charset=UTF-8", "--data-binary", "@" + big}, 400, "Request missing JSON data."},
        {"JSON without the charset", "PUT", "/webapi/media_info/dl1", {"-H", "Content-Type: application/json", "-d", "{}"}, 400,
         "Request missing JSON data."},
        {"camera-roll item", "DELETE", "/webapi/media_info/cam1", {}, 400, "Can only delete downloaded items."},
        {"unsupported", "GET", "/webapi/nothing_here", {}, 400, "Unsupported API method."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CurlAnswer answer = signedRequest(c.method, c.uri, c.extra);
        EXPECT_EQ(answer.status, c.status);
        if (!c.body.empty()) {
            EXPECT_EQ(answer.body, c.body);
        }
        // Errors are plain text also where the request was JSON, and this holds for the case whose
        // body is not compared as well.
        if (c.status >= 400) {
            EXPECT_EQ(answer.header("Content-Type"), "text/plain");
        }
    }
    // A limit of zero counts as no limit: both forms must give an address that names neither a bit
    // rate nor a profile.
    for (const char* limit : {"", "?max_bitrate=0"}) {
        SCOPED_TRACE(limit);
        const Value url = json(signedRequest("GET", std::string("/webapi/media_info/dl1/url") + limit));
        EXPECT_EQ(url["resume_offset"].integerValue(), 3250);
        EXPECT_EQ(url["url"].stringValue().find("max_bitrate"), std::string::npos);
        EXPECT_EQ(url["url"].stringValue().find("profile"), std::string::npos);
        EXPECT_NE(url["url"].stringValue(), "");
    }
}

// The cases run in order on the same item. 1500 replaces the seeded 3250, but the 1000 after it
// leaves 1.5 seconds in place, and both are answered 204. The item keeps the new offset, so tests
// that expect 3250 have to stand before this one.
TEST_F(KZHubServerTest, ResumeOffsetUpdates) {
    struct Case {
        long long offset;
        double expected;
    };
    for (const Case& c : {Case{1500, 1.5}, Case{1000, 1.5}}) {
        SCOPED_TRACE(c.offset);
        const CurlAnswer answer = signedRequest(
            "PUT", "/webapi/media_info/dl1",
            {"-H", "Content-Type: application/json;charset=UTF-8", "-d", "{\"resume_offset\":" + std::to_string(c.offset) + "}"});
        EXPECT_EQ(answer.status, 204);
        const Value url = json(signedRequest("GET", "/webapi/media_info/dl1/url"));
        // The answer is in milliseconds, so the expected 1.5 seconds are compared as 1500.
        EXPECT_EQ(url["resume_offset"].integerValue(), static_cast<long long>(c.expected * 1000));
    }
}

// Files and artwork are given to a peer that has proved itself on the same connection. The first
// requests show the refusals without that proof; the table then goes through fetch, which proves
// itself before each case.
TEST_F(KZHubServerTest, FilesAndArtworkForActiveHosts) {
    const std::string movie = home_->path() + "/Documents/Downloads/Hub/downloaded.mp4";
    std::ifstream in(movie, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // Later than every other case's authentication: nothing is fetched before the peer proves itself.
    auto later = [](double seconds) {
        // Gives back a clock that stands still at the fixed instant plus the seconds asked for.
        return [seconds] { return NSDate::dateWithTimeIntervalSince1970(mediaAPITestClockDate().timeIntervalSince1970() + seconds); };
    };
    // A host stays active for well under 100 seconds, so after this step whatever an earlier test
    // authenticated has lapsed. fetch adds the same 100 seconds to its date, and requests dated by
    // the fixed clock are still within the 300 allowed.
    server_->setClock(later(100));
    EXPECT_EQ(get("/download?id=dl1").status, 401);
    ASSERT_EQ(get("/webapi/status", signedHeaders("/webapi/status")).status, 200);
    // Every user and every page of a browser on this machine shares its loopback address: a signed request
    // opens nothing to it on another connection.
    EXPECT_EQ(get("/download?id=dl1").status, 401);
    EXPECT_EQ(get("/image?id=dl1").status, 401);
    struct Case {
        const char* name;
        std::string uri;
        std::vector<std::string> extra;
        int status;
        std::string contentType;
    };
    // --path-as-is keeps curl from resolving the dots itself, so the escapes reach the server as
    // written. They are refused with 401 even on a proven connection. A width of zero or below
    // zero is no error and still gives a JPEG.
    const Case cases[] = {
        {"whole file", "/download?id=dl1", {}, 200, "video/mp4"},
        {"a range", "/download?id=dl1", {"-r", "100-199"}, 206, "video/mp4"},
        {"unknown item", "/download?id=nothing", {}, 404, ""},
        {"no id", "/download", {}, 404, ""},
        {"transcode", "/download?id=dl1&profile=low", {}, 400, ""},
        {"music-library item outside the app's folders", "/download?id=itunes", {}, 404, ""},
        {"escape by path", "/download/../../etc/passwd?id=dl1", {"--path-as-is"}, 401, ""},
        {"escape by escapes", "/download/%2e%2e/%2e%2e/etc/passwd?id=dl1", {"--path-as-is"}, 401, ""},
        {"artwork at its own size", "/image?id=dl1&width=0", {}, 200, "image/jpeg"},
        {"artwork with a negative width", "/image?id=dl1&width=-5&height=100", {}, 200, "image/jpeg"},
        {"artwork of a music-library item", "/image?id=itunes", {}, 404, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CurlAnswer answer = fetch(c.uri, c.extra);
        EXPECT_EQ(answer.status, c.status);
        // An empty content type in the table is compared too, so those refusals must not claim
        // one.
        EXPECT_EQ(answer.header("Content-Type"), c.contentType);
        if (c.status == 200 && c.contentType == "video/mp4") {
            EXPECT_EQ(answer.body, bytes);
        }
        if (c.status == 206) {
            // Both ends of an HTTP range belong to it, so 100-199 is 100 bytes from position 100.
            EXPECT_EQ(answer.body, bytes.substr(100, 100));
        }
        if (c.contentType == "image/jpeg") {
            // The two bytes every JPEG file starts with; the artwork on disk is a PNG, so they
            // show that it was encoded anew.
            EXPECT_EQ(answer.body.substr(0, 2), "\xff\xd8");
        }
    }
}

// A token opens the one request it signed, and the requests its connection carries after it; another
// connection from the same loopback address (another user of the machine, a page in a browser) gets nothing
// of any item without a token of its own.
TEST_F(KZHubServerTest, ATokenOpensNoOtherConnectionFromLoopback) {
    const std::string folder = home_->path() + "/Documents/Downloads/Hub/";
    std::ofstream(folder + "second.mp4") << "bytes of second.mp4";
    // The item stays in the library after this test, so later tests of the suite compare totals
    // with one they read themselves or with a lower bound.
    item("second", {{KZMediaItemPropertyLocalFileLocation, 2}, {KZMediaItemPropertyAssetURL, "file://" + folder + "second.mp4"}});
    ASSERT_TRUE(library_->mainQueueContext()->save());
    const std::string signedFirst = base() + withURLToken("/download?id=dl1");
    // The token opens its own request; the three below come without one, and each on a new
    // connection. The last of them asks for the very file just served.
    EXPECT_EQ(get(withURLToken("/download?id=dl1")).status, 200);
    for (const char* uri : {"/download?id=second", "/image?id=dl1", "/download?id=dl1"}) {
        SCOPED_TRACE(uri);
        const CurlAnswer other = get(uri);
        EXPECT_EQ(other.status, 401);
        EXPECT_EQ(other.body, "");
    }
    // --next sends the second request over the connection the token opened. It has no token of its
    // own and asks for another item, and it is still served.
    const CurlAnswer sameConnection =
        runCurl({"-o", "/dev/null", signedFirst, "--next", "-s", "-i", "--max-time", "20", base() + "/download?id=second"});
    EXPECT_EQ(sameConnection.status, 200);
    EXPECT_EQ(sameConnection.body, "bytes of second.mp4");
}

// What another user of the machine could read in the preferences (every value in them) and what anyone
// can ask of "/status" (the server's id) forge no URL token: the access GUID is not among them.
TEST_F(KZHubServerTest, TokensForgedFromThePreferencesAreRefused) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    // Writes the preferences to their file, so that the read below finds the current values.
    ASSERT_TRUE(defaults->synchronize());
    const auto bytes = readFileContents(defaults->filePath());
    ASSERT_TRUE(bytes);
    const Value preferences = NSPropertyListSerialization::propertyListWithData(*bytes);
    ASSERT_TRUE(preferences.isDictionary());
    // The list starts with the empty string for the case of a missing GUID, and then takes each
    // text value at the top level of the preferences.
    std::vector<std::string> guesses{""};
    for (const auto& [key, value] : *preferences.asDictionary())
        if (value.isString()) guesses.push_back(value.stringValue());
    // Taken from the open status, as anyone on the machine can do, and not from the server object.
    const std::string serverID = json(get("/status"))["instance_id"].stringValue();
    ASSERT_FALSE(serverID.empty());
    const std::string path = "/download?id=dl1";
    const std::string ts = std::to_string(static_cast<long long>(mediaAPITestClockDate().timeIntervalSince1970() * 1000.0));
    for (const std::string& guess : guesses) {
        SCOPED_TRACE(guess);
        // Builds the token by hand in the order the real one has: peer address, stamp, server id,
        // URI, then the value tried in place of the access GUID, and the client's text last. If
        // the real recipe changes, this one has to follow it, or the refusals would no longer say
        // anything about the values tried.
        const NSData digest = sha1Digest("127.0.0.1" + ts + serverID + path + guess + KZAuthHelper::plainTextPCMobileClientSecret());
        EXPECT_EQ(get(path + "&ts=" + ts + "&tk=" + percentEncode(base64EncodedString(digest), "")).status, 401);
    }
    // The control for the loop above: a token of the real helper for the same path and time is
    // accepted, so the refusals come from the values tried.
    EXPECT_EQ(get(withURLToken(path)).status, 200) << "the access GUID itself still signs";
}

// A page whose own name was pointed at this machine reaches the server with its name in the Host header: it
// is refused, whatever it asks; the machine's own names and addresses are answered.
TEST_F(KZHubServerTest, OnlyThisMachinesNamesAreAnswered) {
    const std::string port = std::to_string(server_->listeningPort());
    // Zeroed, and one byte is held back from gethostname, so the name ends in a null even when it
    // fills the buffer.
    char name[256] = {};
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        int status;
    };
    // A name is compared as a whole: "localhost" in front of another domain does not count, while
    // a final dot after the local name is accepted. The port must be a number. An empty "Host:"
    // makes curl leave the header out, which HTTP/1.0 allows and HTTP/1.1 does not.
    const Case cases[] = {
        {"loopback address", {}, 200},
        {"localhost", {"-H", "Host: localhost:" + port}, 200},
        {"the machine's name", {"-H", std::string("Host: ") + name + ":" + port}, 200},
        {"its name on the local network", {"-H", std::string("Host: ") + name + ".local."}, 200},
        {"IPv6 loopback", {"-H", "Host: [::1]:" + port}, 200},
        {"a page's own name", {"-H", "Host: rebound.example:" + port}, 421},
        {"a name under localhost's", {"-H", "Host: localhost.rebound.example"}, 421},
        {"a foreign address", {"-H", "Host: 192.0.2.7:" + port}, 421},
        {"a malformed port", {"-H", "Host: localhost:80x"}, 421},
        {"no Host in HTTP/1.1", {"-H", "Host:"}, 421},
        {"no Host in HTTP/1.0", {"--http1.0", "-H", "Host:"}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(get("/status", c.arguments).status, c.status);
        // The same Host is sent again with a right signature. A foreign name must get 421 here
        // too, so good credentials do not make up for it.
        auto arguments = c.arguments;
        const auto headers = signedHeaders("/webapi/status");
        arguments.insert(arguments.end(), headers.begin(), headers.end());
        EXPECT_EQ(get("/webapi/status", arguments).status, c.status);
    }
}

// The address a cast of one of the phone's videos hands the receiver, made signed in or signed out of the
// cloud, and fetched by the receiver signed in or signed out: the phone's own server serves it in every
// case, so a sign-out during a cast leaves the receiver playing.
TEST_F(KZHubServerTest, ACastAddressOfThePhonesVideoServesWhateverTheCloudSignIn) {
    const std::string movie = home_->path() + "/Documents/Downloads/Hub/downloaded.mp4";
    std::ifstream in(movie, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    // The address's stamp is of the real clock.
    server_->setClock([] { return NSDate::date(); });
    // Calls the handler at once with no error, so each item counts as castable and the test needs
    // no real check of the file.
    KZChromeCastUtils::setCastabilityCheck([](const KZMediaItemPtr&, KZChromeCastUtils::CastableHandler handler) { handler(nullptr); });
    // Signed in again and the checks and clock given back however the test ends.
    struct Restore {
        // The user is read when the object is made, before any case signs out, and the destructor
        // gives this one back. It runs also when an ASSERT leaves the test early.
        std::shared_ptr<KZUser> user = cloud_->cloud->currentUser();
        ~Restore() {
            cloud_->cloud->setCurrentUser(user);
            KZChromeCastUtils::setCastabilityCheck(nullptr);
            server_->setClock([] { return mediaAPITestClockDate(); });
        }
    } restore;
    auto signIn = [&](bool signedIn) { cloud_->cloud->setCurrentUser(signedIn ? restore.user : nullptr); };
    auto item = std::make_shared<KZMediaItem>(ValueDictionary{{KZMediaItemPropertyPersistentID, "dl1"},
                                                              {KZMediaItemPropertyDeviceID, hubTestLocal},
                                                              {KZMediaItemPropertyAssetFileName, "downloaded.mp4"}});
    const NSObjectPtr receiver = std::make_shared<KZChromeDevice>("127.0.0.1", "Den");
    auto device = std::make_shared<KZLocalDevice>();
    const struct {
        bool castSignedIn;
        // All four pairings of the account's state at the cast and at the fetch, so a token tied
        // to the sign-in would fail in at least one.
        bool fetchSignedIn;
    } cases[] = {{true, true}, {true, false}, {false, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("cast ") + (c.castSignedIn ? "signed in" : "signed out") + ", fetched " +
                     (c.fetchSignedIn ? "signed in" : "signed out"));
        signIn(c.castSignedIn);
        std::optional<KZResolvedPlayback> answer;
        device->resolvePlaybackURL(item, 0, receiver, 0, [&](const KZResolvedPlayback& playback) { answer = playback; });
        // The answer comes through the main queue, which has no loop of its own here, so the test
        // drains it until the answer is there.
        ASSERT_TRUE(drainMainUntil([&] { return answer.has_value(); }));
        ASSERT_FALSE(answer->error);
        const NSURL* url = answer->properties[KZMediaItemPropertyAssetURL].asURL();
        ASSERT_TRUE(url);
        // The server listens on loopback here; the address names the phone's network address.
        const std::string address = url->absoluteString();
        const std::string uri = address.substr(address.find('/', std::string("http://").size()));
        signIn(c.fetchSignedIn);
        const CurlAnswer fetched = get(uri, {"-r", "0-99"});
        // The request carries nothing but the address itself, so the token in it alone must open
        // the file.
        EXPECT_EQ(fetched.status, 206) << uri;
        EXPECT_EQ(fetched.body, bytes.substr(0, 100));
    }
}

// An artwork is encoded once per size and version: asked again, the answer kept is served even when
// the file's bytes were spoilt behind its back (same size and time), and a changed artwork (a new
// time) is encoded anew.
TEST_F(KZHubServerTest, ArtworkIsEncodedOncePerSizeAndVersion) {
    const std::string art = home_->path() + "/Documents/art.png";
    // Fills the cache with the answer for 32 by 24, which the spoilt file is measured against
    // below.
    const CurlAnswer first = fetch("/image?id=dl1&width=32&height=24");
    ASSERT_EQ(first.status, 200);
    ASSERT_EQ(first.body.substr(0, 2), "\xff\xd8");
    const CurlAnswer ownSize = fetch("/image?id=dl1");
    ASSERT_EQ(ownSize.status, 200);
    EXPECT_NE(ownSize.body, first.body) << "each size has its own answer";

    // Damages the picture while its size and time stay the same, so the cache cannot notice. A
    // server that encoded again could not give the first answer.
    const auto spoil = [&] {
        const auto time = std::filesystem::last_write_time(art);
        std::string bytes;
        {
            std::ifstream in(art, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        // Inverts the middle third: of 900 bytes, those from 300 up to 599. The start of the file
        // stays intact and the length does not change.
        for (std::size_t i = bytes.size() / 3; i < bytes.size() * 2 / 3; ++i) bytes[i] = static_cast<char>(~bytes[i]);
        std::ofstream(art, std::ios::binary | std::ios::trunc) << bytes;
        // Writing moved the time, so the one read at the start is put back.
        std::filesystem::last_write_time(art, time);
    };
    spoil();
    const CurlAnswer again = fetch("/image?id=dl1&width=32&height=24");
    EXPECT_EQ(again.status, 200);
    EXPECT_TRUE(again.body == first.body) << "served without encoding";

    // Writes a new picture and with it a new time, which must make the kept answer stale.
    ASSERT_FALSE(writeTestImage(art, 48, 64, true).empty());
    const CurlAnswer changed = fetch("/image?id=dl1&width=32&height=24");
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body.substr(0, 2), "\xff\xd8");
    EXPECT_NE(changed.body, first.body) << "the changed artwork encoded anew";
    // Gives back an artwork of the seeded size, because the path is shared with other tests and
    // the file was spoilt here.
    ASSERT_FALSE(writeTestImage(art, 64, 48).empty());
}

TEST_F(KZHubServerTest, CameraRollVideosAreExportedIntoTheCacheAndServedFromIt) {
    const std::string roll = home_->path() + "/camera-roll";
    // A real movie file, since the export has to read it and ffprobe looks at the result.
    ASSERT_FALSE(copyMediaFixtureTo(MediaFixture::MOV, roll + "/IMG_0001.MOV").empty());
    KZMediaFileHubResponse::setAssetsLibrary(std::make_shared<ALAssetsLibrary>(roll));
    const std::string assetID = ALAssetIdentifierForRelativePath("IMG_0001.MOV");
    // The address carries the identifier made from the file's path in the roll, which is how the
    // library finds the file for this item.
    item("roll1", {{KZMediaItemPropertyTitle, "Camera roll"},
                   {KZMediaItemPropertyLocalFileLocation, 8},
                   {KZMediaItemPropertyAssetURL, "assets-library://asset/asset.MOV?id=" + assetID + "&ext=MOV"}});
    ASSERT_TRUE(library_->mainQueueContext()->save());
    const std::filesystem::path cache = sandboxTemporaryHubServerDirectoryURL().path();
    std::filesystem::create_directories(cache);
    // Unused for eleven days, a work file of two days, and a recent export.
    const auto now = std::filesystem::file_time_type::clock::now();
    // Makes a file in the cache and moves its time into the past; the age of a file decides
    // whether it is trimmed.
    auto leave = [&](const std::string& name, std::chrono::hours age) {
        std::ofstream(cache / name) << "old";
        std::filesystem::last_write_time(cache / name, now - age);
    };
    leave("stale-low.mp4", std::chrono::hours(24 * 11));
    leave("stale-low.mp4.1234.exporting", std::chrono::hours(48));
    leave("recent-low.mp4", std::chrono::hours(24));

    // Moves the server 300 seconds ahead of the fixed clock; fetch dates its requests by the
    // server and so stays valid.
    server_->setClock([] { return NSDate::dateWithTimeIntervalSince1970(mediaAPITestClockDate().timeIntervalSince1970() + 300); });
    const CurlAnswer first = fetch("/download?id=roll1&max_bitrate=4000");
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.header("Content-Type"), "video/mp4");
    // The name joins the asset's identifier with the quality. A limit of 4000 gives "std" and no
    // limit gives "med", so each quality has a file of its own.
    const std::filesystem::path exported = cache / (assetID + "-std.mp4");
    ASSERT_TRUE(std::filesystem::exists(exported));
    EXPECT_EQ(first.body.size(), std::filesystem::file_size(exported));
    EXPECT_EQ(ffprobeEntries(exported.string(), "stream=codec_type"), "video\naudio\n");
    // No clean-up is called here: the request above has trimmed the cache itself, and it kept the
    // export that is one day old.
    EXPECT_FALSE(std::filesystem::exists(cache / "stale-low.mp4"));
    EXPECT_FALSE(std::filesystem::exists(cache / "stale-low.mp4.1234.exporting"));
    EXPECT_TRUE(std::filesystem::exists(cache / "recent-low.mp4"));

    // Served again from the cache, and marked as used.
    std::filesystem::last_write_time(exported, now - std::chrono::hours(5));
    // A range of the same export, compared with the bytes of the first answer; a new export would
    // have to be byte for byte the same to pass.
    const CurlAnswer again = fetch("/download?id=roll1&max_bitrate=4000", {"-r", "0-99"});
    EXPECT_EQ(again.status, 206);
    EXPECT_EQ(again.body, first.body.substr(0, 100));
    // The time was set five hours back above. Serving the file brings it up to date, which keeps
    // an export in use from being trimmed by age.
    EXPECT_GT(std::filesystem::last_write_time(exported), now - std::chrono::hours(1));
    std::size_t files = 0;
    // Work files do not count. What remains is the recent file and the new export, so the second
    // request added none.
    for (const auto& entry : std::filesystem::directory_iterator(cache)) files += entry.path().extension() != ".exporting";
    EXPECT_EQ(files, 2u);

    // Without a bit-rate limit: the "med" export; an unknown asset is not found.
    EXPECT_EQ(fetch("/download?id=roll1").status, 200);
    EXPECT_TRUE(std::filesystem::exists(cache / (assetID + "-med.mp4")));
    item("roll2", {{KZMediaItemPropertyLocalFileLocation, 8}, {KZMediaItemPropertyAssetURL, "assets-library://asset/asset.MOV?id=none&ext=MOV"}});
    ASSERT_TRUE(library_->mainQueueContext()->save());
    EXPECT_EQ(fetch("/download?id=roll2").status, 404);
    // Clock and assets library belong to the whole suite and go back to what the other tests
    // expect.
    server_->setClock([] { return mediaAPITestClockDate(); });
    KZMediaFileHubResponse::setAssetsLibrary(nullptr);
}

// An independent kzcs1: whole little-endian words of the zero-padded bytes, each XORed with its key.
std::uint32_t hubTestReferenceChecksum(const std::string& bytes) {
    std::string padded = bytes;
    // Rounds the length up to whole words: 9 bytes become 12, while 8 stay 8.
    padded.resize((bytes.size() + 3) / 4 * 4, '\0');
    std::uint32_t sum = 0;
    for (std::size_t k = 0; k * 4 < padded.size(); ++k) {
        std::uint32_t word = 0;
        // Runs from the fourth byte down to the first, so the first ends up lowest. "abc" with its
        // zero byte becomes 0x00636261, which is 6513249.
        for (int b = 3; b >= 0; --b) word = (word << 8) | static_cast<unsigned char>(padded[k * 4 + static_cast<std::size_t>(b)]);
        // The key repeats the word's index in each of its bytes: 0 for the first word, 0x01010101
        // for the second, 0x02020202 for the third. The sum wraps at 32 bits.
        sum += word ^ static_cast<std::uint32_t>(k * 0x01010101u);
    }
    return sum;
}

// Bytes that can be made again from size and seed. The term i / 251 shifts the pattern a little
// every 251 bytes, so blocks of 256 do not repeat and a misplaced piece shows; the seed moves all
// the values, so chunks differ from each other.
std::string hubTestPattern(std::size_t size, int seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + static_cast<std::size_t>(seed) * 7 + i / 251) & 0xFF);
    return bytes;
}

// Adds the steps of an upload to the server's fixture: begin, chunk, commit and status, each as a
// request of its own. The server and the library are shared within the suite, so items and files
// that a test commits stay unless it removes them.
class KZHubUploadTest : public KZHubServerTest {
protected:
    // Each case starts with no upload left unfinished by another: a client holds only so many at once.
    void SetUp() override {
        auto defaults = NSUserDefaults::standardUserDefaults();
        // With an idle time of -1 each unfinished upload counts as left too long, and the lookup
        // below drops those as it goes. The empty id matches none; the call is made for that
        // effect alone. The setting is removed at once, or the test's own uploads would lapse too.
        defaults->setObject(Value(-1), KZHubServerUploadMaxIdleSetting);
        server_->uploadItemForUploadID("");
        defaults->removeObjectForKey(KZHubServerUploadMaxIdleSetting);
    }
    static std::string bodyFile(const std::string& bytes) {
        // Counts over the whole run, so two bodies never share a file even when one request
        // follows another at once.
        static int counter = 0;
        const std::string path = home_->path() + "/body-" + std::to_string(++counter);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // curl opens it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string beginUpload() {
        const CurlAnswer answer = signedRequest("POST", "/webapi/media_files/init?chunked=1",
                                                {"-H", "Content-Type: application/json;charset=UTF-8", "-d", "{}"});
        // Not an ASSERT, because the function returns a value; a failed begin gives an empty id,
        // which callers may check.
        EXPECT_EQ(answer.status, 200);
        return json(answer)["upload_id"].stringValue();
    }
    static CurlAnswer postBytes(const std::string& uri, const std::string& bytes, bool sign = true) {
        // The empty "Expect:" keeps curl from announcing a large body and waiting for leave to
        // send it. --data-binary sends the file unchanged, while -d would strip line ends.
        std::vector<std::string> extra{"-H", "Content-Type: application/octet-stream", "-H", "Expect:", "--data-binary",
                                       "@" + bodyFile(bytes)};
        if (sign) return signedRequest("POST", uri, extra);
        // The same request without credentials, for the tests that expect it to change nothing.
        extra.push_back(base() + uri);
        return runCurl(extra);
    }
    // The offset is the caller's claim of where the bytes belong, so a test can also send a wrong
    // one or the same one again.
    static CurlAnswer chunk(const std::string& id, std::uint64_t offset, const std::string& bytes, bool sign = true) {
        return postBytes("/webapi/media_files?upload_id=" + id + "&offset=" + std::to_string(offset), bytes, sign);
    }
    static CurlAnswer commit(const std::string& id, const std::string& body,
                             const std::string& type = "application/json;charset=UTF-8") {
        // The body goes through a file like the chunks do, and the type can be replaced to test a
        // commit without the charset.
        return signedRequest("POST", "/webapi/media_files/commit?upload_id=" + id,
                             {"-H", "Content-Type: " + type, "--data-binary", "@" + bodyFile(body)});
    }
    static std::uint64_t uploadOffset(const std::string& id) {
        // Asks over HTTP, as a sender would that wants to resume, and not through the server
        // object.
        return static_cast<std::uint64_t>(json(signedRequest("GET", "/webapi/media_files/upload_status?upload_id=" + id))["offset"].integerValue());
    }
    // Needs an upload the server still holds: the item is used without a check, so it may not be
    // called after a commit.
    static std::string temporaryFile(const std::string& id) { return server_->uploadItemForUploadID(id)->temporaryMediaFilePath(); }
    static std::shared_ptr<KZMediaItem> libraryItem(const std::string& persistentID) {
        NSErrorPtr error;
        const auto results = library_->executeQuery(*KZMediaQuery::queryForItemWithPersistentId(persistentID, hubTestLocal), &error);
        // A failed query and one without results both give a null pointer; tests use it as well to
        // show that an item is absent.
        if (!results || results->empty()) return nullptr;
        return std::dynamic_pointer_cast<KZMediaItem>(results->front());
    }
    static std::string hubFolder() { return sandboxDocumentsDownloadsHubDirectoryURL().path(); }
    static void waitForTemporaryFileSize(const std::string& id, std::uintmax_t size) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::error_code ignored;
        // On an error file_size gives the largest value, so a file that is not there yet just goes
        // on waiting.
        while (std::filesystem::file_size(temporaryFile(id), ignored) != size && std::chrono::steady_clock::now() < deadline) {
            // Work that waits for the main queue is run from here, since the test occupies that
            // thread; with nothing to run it lets other threads go on.
            if (DispatchQueue::drainMainQueue() == 0) std::this_thread::yield();
        }
        // Measured again after the loop, so that a wait that ran into its ten seconds is reported
        // with the size reached. An ASSERT in a helper leaves only the helper.
        ASSERT_EQ(std::filesystem::file_size(temporaryFile(id), ignored), size);
    }
};

TEST(KZHubUploadChecksum, KnownSumsAndPartsAddUp) {
    // The words are 0x64636261, 0x68676665 and 0x00000069. XORed with 0, 0x01010101 and 0x02020202
    // they add up to 0xCFCBCC30, which is 3486239792. The padding function brings in the share of
    // the three zero bytes behind the ninth.
    EXPECT_EQ(KZHubUploadChecksumPart(reinterpret_cast<const std::uint8_t*>("abcdefghi"), 9, 0) + KZHubUploadChecksumPadding(9),
              3486239792u);
    EXPECT_EQ(KZHubUploadChecksumPart(reinterpret_cast<const std::uint8_t*>("abc"), 3, 0) + KZHubUploadChecksumPadding(3), 6513249u);
    const std::string bytes = hubTestPattern(1001, 3);
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // The cut at 333 lies inside a word, so the second part is right only if it counts its bytes
    // from its true position. 333 and 668 make 1001, and the padding fills up to 1004.
    EXPECT_EQ(KZHubUploadChecksumPart(data, 333, 0) + KZHubUploadChecksumPart(data + 333, 668, 333) + KZHubUploadChecksumPadding(1001),
              hubTestReferenceChecksum(bytes));
}

// Follows one upload from its beginning to the stored file, its artwork and its library item, with
// a repeated and an unsigned chunk in between that must leave no trace.
TEST_F(KZHubUploadTest, ChunkedUploadBecomesALibraryItem) {
    const std::string id = beginUpload();
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(postBytes("/webapi/media_files/images?upload_id=" + id + "&name=first.png", "first thumbnail").status, 200);
    EXPECT_EQ(postBytes("/webapi/media_files/images?upload_id=" + id + "&name=thumb.png", "second thumbnail").status, 200);
    std::string sent;
    // Three chunks of 131072 bytes, each with a pattern of its own. Each answer names the total so
    // far, and the last one is 393216.
    for (int i = 0; i < 3; ++i) {
        const std::string piece = hubTestPattern(131072, i);
        const CurlAnswer answer = chunk(id, sent.size(), piece);
        sent += piece;
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(json(answer)["offset"].integerValue(), static_cast<long long>(sent.size()));
    }
    EXPECT_EQ(uploadOffset(id), 393216u);
    // A chunk sent again is refused with the offset expected, and the file keeps what was accepted.
    const CurlAnswer again = chunk(id, 262144, hubTestPattern(131072, 2));
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(again.body, "Expected chunk offset 393216, received chunk offset 262144, for upload: " + id);
    // The offset was refused before the file was cut or written, so the size is still the whole of
    // what was accepted.
    EXPECT_EQ(std::filesystem::file_size(temporaryFile(id)), 393216u);
    // An unauthenticated chunk changes nothing.
    EXPECT_EQ(chunk(id, 393216, "intruder", false).status, 401);
    EXPECT_EQ(std::filesystem::file_size(temporaryFile(id)), 393216u);
    EXPECT_EQ(uploadOffset(id), 393216u);

    // Eighteen bytes make a total of 393234, which is no multiple of four, so the checksum in the
    // commit includes two bytes of padding.
    const std::string tail = "the last few bytes";
    EXPECT_EQ(chunk(id, sent.size(), tail).status, 200);
    sent += tail;
    // The name is percent-encoded inside the JSON and must be stored decoded, with a real space.
    // Duration and resume offset are in milliseconds here; the item holds them as 61 and 2
    // seconds.
    const std::string body = "{\"file_name\":\"road%20movie.mp4\",\"title\":\"Road\",\"hashsum_type\":\"kzcs1\",\"hashsum\":" +
                             std::to_string(hubTestReferenceChecksum(sent)) + ",\"file_size\":" + std::to_string(sent.size()) +
                             ",\"source_id\":\"road-source\",\"duration\":61000,\"resume_offset\":2000}";
    const CurlAnswer committed = commit(id, body);
    ASSERT_EQ(committed.status, 200) << committed.body;
    EXPECT_EQ(json(committed)["upload_id"].stringValue(), id);
    // After a commit the upload is no longer among those in progress, so its id cannot take
    // another chunk.
    EXPECT_FALSE(server_->uploadItemForUploadID(id));
    const std::string stored = hubFolder() + "/road movie.mp4";
    std::ifstream in(stored, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), sent);
    auto item = libraryItem("road-source");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), std::optional<std::string>("Road"));
    EXPECT_EQ(item->assetFileName(), std::optional<std::string>("road movie.mp4"));
    EXPECT_EQ(item->valueForProperty(KZMediaItemPropertyLocalFileLocation).integerValue(), 2);
    EXPECT_DOUBLE_EQ(item->playbackDuration(), 61.0);
    EXPECT_DOUBLE_EQ(item->lastPlayedPosition(), 2.0);
    // The second thumbnail is the artwork.
    const std::string artwork = sandboxLibraryCachesImagesDirectoryURL().path() + "/road movie_thumb.png";
    // The file is named after the movie and the thumbnail's own name. Its content tells that the
    // second picture replaced the first.
    std::ifstream image(artwork, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(image), {}), "second thumbnail");
    EXPECT_EQ(item->artworkURL().path(), artwork);
}

// A client may hold a few unfinished uploads at once, not more; one it finishes makes room for another, and
// another client's are its own.
TEST_F(KZHubUploadTest, AClientHoldsABoundedNumberOfUploads) {
    std::vector<std::string> held;
    // SetUp has dropped what earlier tests left, so the client can fill its places exactly.
    for (std::size_t i = 0; i < KZHubServerUploadsPerClientLimit; ++i) held.push_back(beginUpload());
    const CurlAnswer refused = signedRequest("POST", "/webapi/media_files/init?chunked=1",
                                             {"-H", "Content-Type: application/json;charset=UTF-8", "-d", "{}"});
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, "Too many uploads in progress.");
    // All of curl's requests come from loopback, so the other client is played by asking the
    // server object directly with another address.
    EXPECT_TRUE(server_->beginUpload("192.0.2.9")) << "another client's count is its own";
    // Ending one upload frees its place at once, and the next beginUpload must give an id again.
    server_->endUploadForUploadID(held.back());
    held.back() = beginUpload();
    EXPECT_FALSE(held.back().empty());
    // Gives the places back, together with the files of the uploads.
    for (const std::string& id : held) server_->endUploadForUploadID(id);
}

// An upload takes no more than the free space that transfers leave (all but the reserve): a chunk that does
// not fit is refused and not stored, and the upload goes on from where it was.
TEST_F(KZHubUploadTest, AChunkBeyondTheFreeSpaceIsRefused) {
    struct Room {
        // Pretends that the volume has the reserve and 100 bytes free, and gives the real
        // environment back when the test ends. The number stays the same however much is written.
        Room() {
            KZDeviceStorageManager::setEnvironment(
                {.fileSystemFreeSpace = [] { return std::optional<std::uint64_t>(KZDeviceStorageManager::kReserveBytes + 100); }});
        }
        ~Room() { KZDeviceStorageManager::setEnvironment({}); }
    } room;
    const std::string id = beginUpload();
    // 60 of the 100 bytes outside the reserve fit, the 200 after them do not, and a later chunk of
    // 40 does.
    EXPECT_EQ(chunk(id, 0, std::string(60, 'a')).status, 200);
    const CurlAnswer tooLarge = chunk(id, 60, std::string(200, 'b'));
    EXPECT_EQ(tooLarge.status, 507);
    EXPECT_EQ(tooLarge.body, "Not enough free space for the upload.");
    // The offset and the file both stand at 60, so the sender can go on from there with a smaller
    // chunk.
    EXPECT_EQ(uploadOffset(id), 60u);
    EXPECT_EQ(std::filesystem::file_size(temporaryFile(id)), 60u);
    // A thumbnail is measured against the same free space as a chunk.
    EXPECT_EQ(postBytes("/webapi/media_files/images?upload_id=" + id, std::string(200, 'c')).status, 507);
    EXPECT_EQ(chunk(id, 60, std::string(40, 'b')).status, 200);
    server_->endUploadForUploadID(id);
}

// Another program of the machine that made the downloads' folder or the uploads' temporary folder a link to a
// folder of its own gets nothing written there: the upload fails and nothing lands outside the home.
TEST_F(KZHubUploadTest, UploadsNeverFollowALinkOutOfTheHome) {
    // A neighbour of the home and not a folder in it, so a file that lands there has left the
    // home.
    const std::filesystem::path outside = home_->path() + "-outside";
    std::filesystem::create_directories(outside);
    for (const std::string& folder : {hubFolder(), KZHubServer::temporaryUploadDirectory()}) {
        SCOPED_TRACE(folder);
        std::filesystem::create_directories(folder);
        // The real folder is set aside and a link takes its name, once for the downloads and once
        // for the temporary uploads.
        std::filesystem::rename(folder, folder + ".aside");
        std::filesystem::create_directory_symlink(outside, folder);
        const std::string id = beginUpload();
        const std::string bytes = "linked bytes";
        // Its answer is not looked at: what counts is that the commit fails and that the outside
        // folder stays empty.
        chunk(id, 0, bytes);
        const CurlAnswer committed = commit(id, "{\"file_name\":\"linked.mp4\",\"file_size\":12}");
        EXPECT_NE(committed.status, 200);
        EXPECT_TRUE(std::filesystem::is_empty(outside));
        // Without a source id an item is named by size and file name. "linked bytes" has 12 bytes,
        // so this is the id a stored item would have.
        EXPECT_FALSE(libraryItem("dnl://12/linked.mp4"));
        server_->endUploadForUploadID(id);
        // Removes the link and not what it points to; after that the real folder gets its name
        // back for the next round.
        std::filesystem::remove(folder);
        std::filesystem::rename(folder + ".aside", folder);
    }
    std::filesystem::remove_all(outside);
}

// A name with a path is stored under its last part in the downloads' folder, and its item's id is made from
// that name; the item's delete removes the file it stored.
TEST_F(KZHubUploadTest, ANameWithAPathIsStoredAndNamedByItsLastPart) {
    const std::string id = beginUpload();
    ASSERT_EQ(chunk(id, 0, "named bytes").status, 200);
    // Decoded, the name is ../../../tmp/escaped.mp4. Only "escaped.mp4" may be used, for the file
    // as well as for the id made from the 11 bytes and the name.
    const CurlAnswer committed = commit(id, "{\"file_name\":\"..%2F..%2F..%2Ftmp%2Fescaped.mp4\",\"file_size\":11}");
    ASSERT_EQ(committed.status, 200) << committed.body;
    const std::string stored = hubFolder() + "/escaped.mp4";
    EXPECT_TRUE(std::filesystem::exists(stored));
    EXPECT_FALSE(libraryItem("dnl://11/../../../tmp/escaped.mp4"));
    const auto item = libraryItem("dnl://11/escaped.mp4");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->assetFileName(), std::optional<std::string>("escaped.mp4"));
    // The id contains slashes. Percent-encoded, it stays one part of the path, and the server has
    // to decode it to find the item.
    const CurlAnswer deleted = signedRequest("DELETE", "/webapi/media_info/" + percentEncode("dnl://11/escaped.mp4", ""));
    EXPECT_EQ(deleted.status, 204) << deleted.body;
    EXPECT_FALSE(std::filesystem::exists(stored));
}

// An item whose file another program moved out of the home behind a link is not answered as deleted: the
// file stays where it is, and the delete says it could not remove it.
TEST_F(KZHubUploadTest, ADeleteThatLeavesTheFileSaysSo) {
    const std::filesystem::path outside = home_->path() + "-elsewhere";
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "kept.mp4") << "kept bytes";
    std::filesystem::create_directories(hubFolder());
    // The name lies in the downloads' folder, but the bytes lie outside the home. The item points
    // at the name.
    std::filesystem::create_symlink(outside / "kept.mp4", hubFolder() + "/kept.mp4");
    item("kept", {{KZMediaItemPropertyLocalFileLocation, 2}, {KZMediaItemPropertyAssetURL, "file://" + hubFolder() + "/kept.mp4"}});
    ASSERT_TRUE(library_->mainQueueContext()->save());
    const CurlAnswer deleted = signedRequest("DELETE", "/webapi/media_info/kept");
    EXPECT_EQ(deleted.status, 500);
    EXPECT_EQ(deleted.body, "Could not delete the media file.");
    // Neither the error nor the attempt may have touched the file behind the link.
    EXPECT_TRUE(std::filesystem::exists(outside / "kept.mp4"));
    std::filesystem::remove(hubFolder() + "/kept.mp4");
    std::filesystem::remove_all(outside);
}

// A peer on the local network finds the phone by DNS-SD, lists its library, fetches part of a file and
// uploads one, all through the address and port that avahi-browse resolves.
TEST_F(KZHubUploadTest, APeerFindsTheHubByBrowsingAndListsFetchesAndUploads) {
    // The test needs an avahi-daemon and an address other than loopback, so it starts itself again
    // in a private namespace and leaves the outer run at once.
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    ASSERT_TRUE(runMainRunLoopUntil(&NetServicePublisher::serviceDiscoveryRunning));
    // Interface and announcement settings are to apply from a fresh start, so the server that
    // SetUpTestSuite started is stopped first.
    server_->stop();
    NSUserDefaults::standardUserDefaults()->setObject(Value(""), KZHubServerInterfaceSetting);
    NSUserDefaults::standardUserDefaults()->setBool(true, "isBonjourEnabled");
    NSErrorPtr error;
    ASSERT_TRUE(server_->start(&error));
    server_->publishBonjour();
    std::optional<AvahiNamespace::BrowsedService> found;
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        for (const auto& service : AvahiNamespace::browse(KZHubServer::serviceType()))
            if (service.name == server_->bonjourServiceName()) found = service;
        return found.has_value();
    }));
    EXPECT_EQ(found->port, server_->listeningPort());
    // From here on the helpers sign and send to the address that browsing gave, so a wrong address
    // or port in the announcement fails each request below.
    baseOverride_ = "http://" + found->address + ":" + std::to_string(found->port);

    const CurlAnswer listing = signedRequest("GET", "/webapi/media_info");
    ASSERT_EQ(listing.status, 200) << listing.body;
    EXPECT_GE(json(listing)["total"].integerValue(), 2);
    // No token and a new connection: the signed listing has made this address an active host. From
    // loopback the same request would be refused, as FilesAndArtworkForActiveHosts shows.
    const CurlAnswer part = get("/download?id=dl1", {"-r", "10-19"});
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.body.size(), 10u);

    const std::string id = beginUpload();
    ASSERT_FALSE(id.empty());
    // More than 65536 bytes, so the body reaches the upload in more than one piece.
    const std::string bytes = hubTestPattern(70000, 4);
    EXPECT_EQ(chunk(id, 0, bytes).status, 200);
    const std::string body = "{\"file_name\":\"found.mp4\",\"title\":\"Found\",\"hashsum_type\":\"kzcs1\",\"hashsum\":" +
                             std::to_string(hubTestReferenceChecksum(bytes)) + ",\"file_size\":70000,\"source_id\":\"found-source\"}";
    const CurlAnswer committed = commit(id, body);
    EXPECT_EQ(committed.status, 200) << committed.body;
    EXPECT_TRUE(std::filesystem::exists(hubFolder() + "/found.mp4"));
    auto item = libraryItem("found-source");
    ASSERT_TRUE(item);
    EXPECT_EQ(item->title(), std::optional<std::string>("Found"));
    // Back to loopback, since the override is static and would outlive this test.
    baseOverride_.clear();
}

// First the commits that must be refused and leave the upload as it was, then the names that must
// end up as one plain file in the downloads' folder.
TEST_F(KZHubUploadTest, CommitChecksAndSafeNames) {
    // Each case gets an upload of its own with all bytes accepted, so only the commit can be the
    // cause of a refusal.
    auto uploaded = [&](const std::string& bytes) {
        const std::string id = beginUpload();
        EXPECT_EQ(chunk(id, 0, bytes).status, 200);
        return id;
    };
    const std::string bytes = hubTestPattern(5000, 9);
    const std::string sum = std::to_string(hubTestReferenceChecksum(bytes));
    struct Case {
        const char* name;
        std::string body;
        std::string type;
        int status;
        std::string text;
    };
    // The size and the checksum are each wrong in one case alone: 4999 for 5000 bytes, and a sum
    // of 1. A missing source id is allowed only with a size, as the id is then made from size and
    // name; an empty one is refused outright.
    const Case refusals[] = {
        {"JSON without the charset", "{\"file_name\":\"x.mp4\"}", "application/json", 400, "Request missing JSON data."},
        {"no file name", "{\"source_id\":\"s\"}", "application/json;charset=UTF-8", 400, "Missing parameter file_name"},
        {"size differs", "{\"file_name\":\"x.mp4\",\"source_id\":\"s\",\"file_size\":4999}", "application/json;charset=UTF-8", 400,
         "file_size 4999 does not match the 5000 bytes received"},
        {"checksum differs", "{\"file_name\":\"x.mp4\",\"source_id\":\"s\",\"hashsum_type\":\"kzcs1\",\"hashsum\":1}",
         "application/json;charset=UTF-8", 400, "hashsum does not match the bytes received"},
        {"no source id, no size", "{\"file_name\":\"nosource.mp4\"}", "application/json;charset=UTF-8", 400,
         "Missing parameter file_size"},
        {"an empty source id", "{\"file_name\":\"nosource.mp4\",\"source_id\":\"\"}", "application/json;charset=UTF-8", 400,
         "Invalid value for parameter source_id"},
    };
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.name);
        const std::string id = uploaded(bytes);
        const CurlAnswer answer = commit(id, c.body, c.type);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.text);
        // The upload stays, with its file where it was.
        ASSERT_TRUE(server_->uploadItemForUploadID(id));
        // The file is still complete, so the sender could commit again with a corrected body.
        EXPECT_EQ(std::filesystem::file_size(temporaryFile(id)), 5000u);
    }
    EXPECT_FALSE(std::filesystem::exists(hubFolder() + "/nosource.mp4"));

    struct Name {
        const char* given;
        std::string expectedSuffix;
    };
    // Only the end of the stored name is compared. For ".." any name will do except that one
    // itself, and the second "taken.mp4" must get something ending in an underscore in front, so
    // it does not overwrite the first.
    const Name names[] = {{"..%2F..%2Fescaped.mp4", "escaped.mp4"}, {"..", ""}, {"a%2Fb.mp4", "b.mp4"}, {"taken.mp4", "taken.mp4"},
                          {"taken.mp4", "_taken.mp4"}};
    int index = 0;
    for (const Name& n : names) {
        SCOPED_TRACE(n.given);
        const std::string id = uploaded(bytes);
        // A new source id per name keeps the items apart, although all of them hold the same
        // bytes.
        const std::string source = "named-" + std::to_string(++index);
        const CurlAnswer answer = commit(id, std::string("{\"file_name\":\"") + n.given + "\",\"source_id\":\"" + source +
                                                 "\",\"hashsum_type\":\"kzcs1\",\"hashsum\":" + sum + "}");
        ASSERT_EQ(answer.status, 200) << answer.body;
        auto item = libraryItem(source);
        ASSERT_TRUE(item);
        const std::string path = item->assetURL().path();
        // Whatever the given name was, the file must lie directly in the downloads' folder.
        EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(hubFolder()));
        const std::string file = std::filesystem::path(path).filename();
        EXPECT_NE(file, "..");
        // The length is compared first, because the subtraction would wrap for a name shorter than
        // the suffix.
        EXPECT_TRUE(file.size() >= n.expectedSuffix.size() &&
                    file.compare(file.size() - n.expectedSuffix.size(), n.expectedSuffix.size(), n.expectedSuffix) == 0)
            << file;
        EXPECT_EQ(std::filesystem::file_size(path), 5000u);
    }
    // These are places where the first name would have come out if its dots had been followed part
    // of the way.
    EXPECT_FALSE(std::filesystem::exists(home_->path() + "/Documents/escaped.mp4"));
    EXPECT_FALSE(std::filesystem::exists(home_->path() + "/escaped.mp4"));
}

// Nothing of an abandoned upload stays in the temporary folder: a replaced thumbnail goes at once, an
// upload left longer than the idle time goes with its files at the next upload request, and the files of
// an earlier run (whose uploads nobody can resume) go at launch.
TEST_F(KZHubUploadTest, AbandonedUploadsLeaveNothingInTheTemporaryFolder) {
    const std::string folder = KZHubServer::temporaryUploadDirectory();
    const auto filesLeft = [&] {
        std::error_code ignored;
        // A folder that does not exist gives an empty range through the error code, so it counts
        // as zero files.
        return std::distance(std::filesystem::directory_iterator(folder, ignored), std::filesystem::directory_iterator());
    };
    const std::string id = beginUpload();
    ASSERT_EQ(chunk(id, 0, hubTestPattern(4096, 5)).status, 200);
    ASSERT_EQ(postBytes("/webapi/media_files/images?upload_id=" + id, "first thumbnail").status, 200);
    // The path is noted before the second thumbnail comes, because the upload then names only the
    // new file.
    const std::string firstImage = server_->uploadItemForUploadID(id)->temporaryImageFilePath();
    ASSERT_EQ(postBytes("/webapi/media_files/images?upload_id=" + id, "second thumbnail").status, 200);
    EXPECT_FALSE(std::filesystem::exists(firstImage));
    const std::string media = temporaryFile(id), image = server_->uploadItemForUploadID(id)->temporaryImageFilePath();
    EXPECT_EQ(std::filesystem::path(media).parent_path(), std::filesystem::path(folder));
    EXPECT_TRUE(std::filesystem::exists(media) && std::filesystem::exists(image));

    // Last touched a day and a minute ago.
    server_->uploadItemForUploadID(id)->setLastActivity(
        NSDate::dateWithTimeIntervalSince1970(mediaAPITestClockDate().timeIntervalSince1970() - 86460));
    // The request for the status clears out what is too old before it looks up the id, so this
    // upload is already unknown: 86460 seconds are 60 more than a day.
    const CurlAnswer status = signedRequest("GET", "/webapi/media_files/upload_status?upload_id=" + id);
    EXPECT_EQ(status.status, 400);
    EXPECT_EQ(status.body, "Invalid value for parameter upload_id");
    EXPECT_FALSE(std::filesystem::exists(media));
    EXPECT_FALSE(std::filesystem::exists(image));

    const std::string kept = beginUpload();
    ASSERT_EQ(chunk(kept, 0, hubTestPattern(4096, 6)).status, 200);
    EXPECT_GE(filesLeft(), 1);
    // Works on the folder alone, as at launch: it takes the files of the upload just begun too,
    // although the server still holds it.
    KZHubServer::removeFilesOfEarlierUploads();
    EXPECT_EQ(filesLeft(), 0);
}

// A chunk request whose body stops after `first`: the socket, still open, for the test to close or go on with.
static int hubTestStartChunk(int port, const std::vector<std::string>& headers, const std::string& uri, std::size_t length,
                             const std::string& first) {
    // Declares the full length but is followed by only a part of the body, so the hub goes on
    // waiting for the rest.
    std::string request = "POST " + uri + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
                          "Content-Length: " + std::to_string(length) + "\r\n";
    // The list alternates between curl's option and the header text, so the texts sit at the odd
    // indexes.
    for (std::size_t i = 1; i < headers.size(); i += 2) request += headers[i] + "\r\n";
    // The empty line ends the headers; the beginning of the body goes out in the same write.
    request += "\r\n" + first;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
    // The caller owns the descriptor and has to close it.
    return fd;
}

TEST_F(KZHubUploadTest, AChunkCutShortIsCutBackByTheNext) {
    const std::string id = beginUpload();
    ASSERT_EQ(chunk(id, 0, hubTestPattern(1000, 1)).status, 200);
    // The offset is part of the signed address. Of the 131072 bytes announced only 700 come before
    // the connection closes, so with the 1000 accepted the file reaches 1700.
    const std::string uri = "/webapi/media_files?upload_id=" + id + "&offset=1000";
    ::close(hubTestStartChunk(server_->listeningPort(), signedHeaders(uri), uri, 131072, std::string(700, 'x')));
    // The cut chunk's bytes reach the file; the next chunk cuts them away.
    waitForTemporaryFileSize(id, 1700);
    const std::string path = temporaryFile(id);
    const std::string next = hubTestPattern(2000, 2);
    // The cut chunk was never accepted, so the expected offset is still 1000 and this request gets
    // 200.
    const CurlAnswer answer = chunk(id, 1000, next);
    EXPECT_EQ(answer.status, 200) << answer.body;
    // 1000 accepted and 2000 new bytes. Without the cut, leftovers of the broken chunk could stay
    // behind or between them.
    EXPECT_EQ(std::filesystem::file_size(path), 3000u);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), hubTestPattern(1000, 1) + next);
}

// The rest of a chunk given up on may still come in on its connection after the chunk was sent again
// and the upload committed: none of it reaches the item's file.
TEST_F(KZHubUploadTest, ALateRestOfAChunkSentAgainNeverReachesTheItem) {
    const std::string id = beginUpload();
    // The hub hands a body on in pieces of 64 KiB, each once a byte past it came: the first piece is in the
    // file before the chunk is sent again.
    const std::string bytes = hubTestPattern(3 * 65536, 7);
    const std::string uri = "/webapi/media_files?upload_id=" + id + "&offset=0";
    // 65537 bytes are one piece and the one byte after it that makes the hub hand the piece on.
    // The connection stays open with the rest outstanding.
    const int stale = hubTestStartChunk(server_->listeningPort(), signedHeaders(uri), uri, bytes.size(), bytes.substr(0, 65537));
    waitForTemporaryFileSize(id, 65536);
    // Sends the whole chunk again from offset 0 on another connection, which takes the writing
    // over from the stale one.
    const CurlAnswer again = chunk(id, 0, bytes);
    EXPECT_EQ(again.status, 200) << again.body;
    const CurlAnswer committed = commit(id, "{\"file_name\":\"late%20rest.mp4\",\"file_size\":196608}");
    ASSERT_EQ(committed.status, 200) << committed.body;

    // The late rest consists of the same letter throughout, unlike the pattern, so a single piece
    // that reached the file would change the comparison at the end.
    const std::string rest(bytes.size() - 65537, 'x');
    ASSERT_EQ(::write(stale, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    // Its answer shows the hub has read the whole late rest.
    std::string answer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (answer.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        // Waits at most 10 milliseconds at a time, so that the main queue is drained in between
        // and the hub can finish its answer.
        pollfd ready{stale, POLLIN, 0};
        if (::poll(&ready, 1, 10) == 1) {
            char buffer[4096];
            const ssize_t got = ::read(stale, buffer, sizeof buffer);
            // The end of the connection or an error leaves the loop; the check after it then
            // reports the missing answer.
            if (got <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(got));
        }
        DispatchQueue::drainMainQueue();
    }
    ::close(stale);
    // An answer of any status will do here: its complete headers only mark that the hub is done
    // with the stale request.
    EXPECT_NE(answer.find("\r\n\r\n"), std::string::npos);
    std::ifstream in(hubFolder() + "/late rest.mp4", std::ios::binary);
    const std::string kept(std::istreambuf_iterator<char>(in), {});
    // The size is compared first, since it makes for a shorter message than the bytes when
    // something was appended.
    EXPECT_EQ(kept.size(), bytes.size());
    EXPECT_TRUE(kept == bytes);
}

TEST_F(KZHubServerTest, AListingAfterAChangeToTheLibraryShowsTheChange) {
    const NSDate before = library_->lastModifiedDate();
    const CurlAnswer first = signedRequest("GET", "/webapi/media_info");
    ASSERT_EQ(first.status, 200);
    // With no change in between the second listing is the same, byte for byte.
    EXPECT_EQ(signedRequest("GET", "/webapi/media_info").body, first.body);
    auto context = library_->mainQueueContext();
    auto late = context->insertNewObjectForEntityForName("MediaItem");
    KZMediaItemCD::setPropertiesInManagedObject({{KZMediaItemPropertyPersistentID, "late"},
                                                 {KZMediaItemPropertyDeviceID, hubTestLocal},
                                                 {KZMediaItemPropertyMediaType, 0x100},
                                                 {KZMediaItemPropertyLocalFileLocation, 2}},
                                                late);
    ASSERT_TRUE(context->save());
    const Value changed = json(signedRequest("GET", "/webapi/media_info"));
    // Compared with the first listing and not with a fixed number, because other tests may have
    // added items of their own.
    EXPECT_EQ(changed["total"].integerValue(), json(first)["total"].integerValue() + 1);
    EXPECT_NE(changed["mod_date"].integerValue(), json(first)["mod_date"].integerValue());
    // Each time scale has a listing of its own.
    const Value seconds = json(signedRequest("GET", "/webapi/media_info?time_format=epoch_seconds"));
    // The listing in seconds follows the change too and shows the same date, cut to whole seconds.
    EXPECT_EQ(seconds["mod_date"].integerValue(), changed["mod_date"].integerValue() / 1000);

    context->deleteObject(late);
    ASSERT_TRUE(context->save());
    // Inserting and deleting both moved the date. With the old one back, the listing must be the
    // first again, which shows that nothing of the removed item is left in it.
    library_->setLastModifiedDate(before);
    EXPECT_EQ(signedRequest("GET", "/webapi/media_info").body, first.body);
}

// The export cache is trimmed by deleting what it holds: where another program made it a link to a folder of
// its own, nothing there is deleted.
TEST_F(KZHubServerTest, TheExportCacheTrimsNothingThroughALink) {
    const std::filesystem::path cache = sandboxTemporaryHubServerDirectoryURL().path();
    const std::filesystem::path outside = home_->path() + "-someone-elses";
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "theirs-low.mp4") << "theirs";
    std::filesystem::create_directories(cache.parent_path());
    std::error_code ignored;
    // The cache may not exist yet when this test runs alone, so a failed rename is no error.
    std::filesystem::rename(cache, cache.string() + ".aside", ignored);
    std::filesystem::create_directory_symlink(outside, cache);
    KZMediaFileHubResponse::cleanupAllCachedTranscodes();
    // The file outside has a name like an export, so only the link itself can have kept it from
    // being treated as one.
    EXPECT_TRUE(std::filesystem::exists(outside / "theirs-low.mp4"));
    EXPECT_FALSE(KZMediaFileHubResponse::contentsOfTranscodeCacheDirectory()) << "a linked cache is no cache";
    // Removes the link; a real cache set aside before gets its name back after it.
    std::filesystem::remove(cache);
    std::filesystem::rename(cache.string() + ".aside", cache, ignored);
    std::filesystem::remove_all(outside);
}

// "/download" keeps the file an item resolved to until the library changes: a moved or deleted item
// is served from where it is now.
TEST_F(KZHubServerTest, ADownloadAfterAChangeToTheLibraryFollowsTheItem) {
    const std::string folder = home_->path() + "/Documents/Downloads/Hub/";
    // Each file holds its own name, so the body of an answer tells which one was served.
    for (const char* name : {"first.mp4", "second.mp4"}) std::ofstream(folder + name, std::ios::binary) << "bytes of " << name;
    auto context = library_->mainQueueContext();
    item("moved", {{KZMediaItemPropertyLocalFileLocation, 2}, {KZMediaItemPropertyAssetURL, "file://" + folder + "first.mp4"}});
    ASSERT_TRUE(context->save());
    // Asked twice, so that the second answer can come from the file kept for the item and there is
    // something to go stale.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(fetch("/download?id=moved").body, "bytes of first.mp4");

    NSFetchRequest request("MediaItem");
    request.setPredicate(NSPredicate::predicateWithFormat("persistentId == %@", {"moved"}));
    auto objects = context->executeFetchRequest(request);
    ASSERT_EQ(objects.size(), 1u);
    KZMediaItemCD::setValueForPropertyInManagedObject(Value("file://" + folder + "second.mp4"), KZMediaItemPropertyAssetURL,
                                                      objects[0]);
    ASSERT_TRUE(context->save());
    // The save has changed the library, so the item is resolved again and the new file is served;
    // a range then follows it as well.
    EXPECT_EQ(fetch("/download?id=moved").body, "bytes of second.mp4");
    EXPECT_EQ(fetch("/download?id=moved", {"-r", "0-4"}).body, "bytes");

    context->deleteObject(objects[0]);
    ASSERT_TRUE(context->save());
    // The file is still on disk. It is the missing item that makes the answer 404.
    EXPECT_EQ(fetch("/download?id=moved").status, 404);
}

// The listing a fresh hub server answers over the given library, without authentication.
CurlAnswer hubListingOf(const std::shared_ptr<KZMediaLibrary>& library) {
    NSUserDefaults::standardUserDefaults()->setObject(Value("127.0.0.1"), KZHubServerInterfaceSetting);
    // The setting and the permission for tests are both switched on here; the permission is a
    // global and is taken back before the function returns.
    NSUserDefaults::standardUserDefaults()->setBool(true, KZHubServerDisableAuthSetting);
    KZHubConnection::allowAuthenticationBypassForTests(true);
    KZMediaAPIHubResponse::setMediaLibrary(library);
    auto server = std::make_shared<KZHubServer>();
    server->setConditions(hubTestOnWifi());
    NSErrorPtr error;
    CurlAnswer answer;
    // If the server does not start, the answer stays as it was constructed and the caller's check
    // of the status fails.
    if (server->start(&error)) {
        answer = runCurl({"http://127.0.0.1:" + std::to_string(server->listeningPort()) + "/webapi/media_info"});
        server->stop();
    }
    // The library belongs to the caller and may go away after the call, so the response's pointer
    // to it is cleared.
    KZMediaAPIHubResponse::setMediaLibrary(nullptr);
    KZHubConnection::allowAuthenticationBypassForTests(false);
    return answer;
}

// A library whose only item is a song has no videos to list: the listing is empty, not an error.
TEST(KZHubServerEmptyLibraryTest, AListingWithoutVideosIsAnsweredEmpty) {
    DispatchQueue::markMainThread();
    TemporaryHome home("hub-empty-library");
    auto library = KZMediaLibrary::init();
    ASSERT_TRUE(library);
    auto song = library->mainQueueContext()->insertNewObjectForEntityForName("MediaItem");
    KZMediaItemCD::setPropertiesInManagedObject({{KZMediaItemPropertyPersistentID, "song"},
                                                 {KZMediaItemPropertyDeviceID, hubTestLocal},
                                                 {KZMediaItemPropertyMediaType, 0x1},
                                                 {KZMediaItemPropertyLocalFileLocation, 2}},
                                                song);
    ASSERT_TRUE(library->mainQueueContext()->save());
    const CurlAnswer answer = hubListingOf(library);
    EXPECT_EQ(answer.status, 200);
    const Value listing = NSJSONSerialization::JSONObjectWithString(answer.body);
    EXPECT_EQ(listing["total"].integerValue(), 0);
    EXPECT_EQ(listing["count"].integerValue(), 0);
    // The key must be there and hold an array, since count alone could not tell an empty array
    // from a missing one.
    ASSERT_TRUE(listing["results"].asArray());
    EXPECT_EQ(listing["results"].count(), 0u);
}

// A library whose queries answer no results, with the error given.
class KZHubFailingLibrary : public KZMediaLibrary {
public:
    explicit KZHubFailingLibrary(NSErrorPtr error) : error_(std::move(error)) {}
    void executeQuery(const std::shared_ptr<KZMediaQuery>&, QueryCompletion completion) override {
        // Completes later on the main queue and not inside the call, so the hub has to wait for
        // the answer as it does for a slow query. The error is copied into the block and does not
        // depend on the library living on.
        DispatchQueue::main()->async([completion = std::move(completion), error = error_] { completion(std::nullopt, error); });
    }

private:
    NSErrorPtr error_;
};

// A listing query that fails answers 500 with the query's reason, and one that gives no results without a
// reason says so.
TEST(KZHubServerEmptyLibraryTest, AListingQueryWithoutResultsIsAnsweredWithItsReason) {
    DispatchQueue::markMainThread();
    TemporaryHome home("hub-failing-library");
    struct Case {
        const char* name;
        NSErrorPtr error;
        std::string body;
    };
    // Both cases give no results. With an error its text follows a fixed beginning; without one
    // the answer has a sentence of its own, and the null error is not read.
    const Case cases[] = {
        {"with an error", NSError::errorWithDomain("test", 7, {{NSLocalizedDescriptionKey, Value("disk gone")}}),
         "GetAll query failed: disk gone"},
        {"without an error", nullptr, "GetAll returned no results"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CurlAnswer answer = hubListingOf(std::make_shared<KZHubFailingLibrary>(c.error));
        EXPECT_EQ(answer.status, 500);
        EXPECT_EQ(answer.body, c.body);
    }
}

TEST_F(KZHubServerTest, StopClosesAndReportsTheChange) {
    // A server of its own, so that the shared one goes on running for the other tests.
    auto server = std::make_shared<KZHubServer>();
    server->setConditions(hubTestOnWifi());
    int posts = 0;
    // Bound to this server as the sender, so changes the shared server reports are not counted.
    auto observer = NSNotificationCenter::defaultCenter().addObserverForName(
        KZDeviceHubInterfaceChangedNotification, Value(server), nullptr, [&](const NSNotification&) { ++posts; });
    NSErrorPtr error;
    ASSERT_TRUE(server->start(&error));
    // Noted while the server runs, because the same port is tried again after it stopped.
    const int port = server->listeningPort();
    EXPECT_EQ(runCurl({"http://127.0.0.1:" + std::to_string(port) + "/status"}).status, 200);
    server->stop();
    EXPECT_FALSE(server->isRunning());
    // A non-zero exit code means that curl got no answer at all; any HTTP status, even an error,
    // would show that something still listens.
    EXPECT_NE(runCurl({"http://127.0.0.1:" + std::to_string(port) + "/status"}).exitCode, 0);
    NSNotificationCenter::defaultCenter().removeObserver(observer.get());
    // Two posts for one start and one stop; the requests in between add none.
    EXPECT_EQ(posts, 2);
}

}  // namespace

namespace {

// A listing's "mod_date" given back as "since" asks for nothing newer: in both time scales, also when
// the library's last change lies a fraction of a unit after what the listing showed.
TEST_F(KZHubServerTest, SinceWithTheListedModificationDateIsAnswered) {
    const NSDate before = library_->lastModifiedDate();
    // The listing shows 1797000000500, while the change lies 0.4 milliseconds later. Comparing the
    // exact times would call the library newer than its own listing.
    library_->setLastModifiedDate(NSDate::dateWithTimeIntervalSince1970(1797000000.5004));
    for (const std::string format : {"", "&time_format=epoch_seconds"}) {
        SCOPED_TRACE(format);
        // "start=0" is there so that the format, which begins with an ampersand, can be appended
        // in both rounds.
        const Value listing = json(signedRequest("GET", "/webapi/media_info?start=0" + format));
        const std::string since = std::to_string(listing["mod_date"].integerValue());
        EXPECT_EQ(signedRequest("GET", "/webapi/media_info?since=" + since + format).status, 200);
        // One unit earlier, a millisecond or a second according to the format, must count as
        // older; so the comparison is made in the unit of the request.
        EXPECT_EQ(signedRequest("GET", "/webapi/media_info?since=" + std::to_string(listing["mod_date"].integerValue() - 1) + format).status,
                  501);
    }
    library_->setLastModifiedDate(before);
}

// Matroska and MPEG files, which the platform's player does not open, still have their artwork (made
// from the file) and their rotation.
TEST_F(KZHubServerTest, MatroskaAndMPEGItemsHaveArtworkAndRotation) {
    const NSDate before = library_->lastModifiedDate();
    const std::string folder = home_->path() + "/Documents/";
    const std::pair<MediaFixture, const char*> files[] = {{MediaFixture::MKVH264AAC, "movie.mkv"}, {MediaFixture::MPEGPS, "movie.mpg"}};
    auto context = library_->mainQueueContext();
    for (const auto& [fixture, name] : files) {
        std::filesystem::copy_file(mediaFixturePath(fixture), folder + name, std::filesystem::copy_options::overwrite_existing);
        const NSURL url = NSURL::fileURLWithPath(folder + name);
        // The file name serves as the item's id as well, which the requests and the removal at the
        // end rely on.
        item(name, {{KZMediaItemPropertyLocalFileLocation, static_cast<long long>(KZMediaLocalFileLocationAppSandboxImports)},
                    {KZMediaItemPropertyAssetURL, url.absoluteString()},
                    {KZMediaItemPropertyArtworkURL, KZArtworkURLForMediaFileURL(url, false).absoluteString()}});
    }
    ASSERT_TRUE(context->save());
    for (const auto& [fixture, name] : files) {
        SCOPED_TRACE(name);
        const CurlAnswer image = fetch(std::string("/image?id=") + name);
        EXPECT_EQ(image.status, 200);
        EXPECT_EQ(image.header("Content-Type"), "image/jpeg");
        EXPECT_EQ(image.body.substr(0, 2), "\xff\xd8");
        const std::string uri = std::string("/webapi/media_info/") + name + "/url";
        const CurlAnswer playback = signedRequest("GET", uri);
        ASSERT_EQ(playback.status, 200) << playback.body;
        // The file states no rotation, and the answer must say 0 all the same and not fail for
        // want of a player.
        EXPECT_EQ(json(playback)["rotation"].integerValue(), 0);
    }
    NSFetchRequest request("MediaItem");
    request.setPredicate(NSPredicate::predicateWithFormat("persistentId == %@ OR persistentId == %@", {"movie.mkv", "movie.mpg"}));
    // Takes both items out again and sets the date back below, so the listing is as it was before
    // this test.
    for (const auto& object : context->executeFetchRequest(request)) context->deleteObject(object);
    ASSERT_TRUE(context->save());
    library_->setLastModifiedDate(before);
}

// A commit sent again after the hub committed (its answer was lost) is answered as the first was and
// stores nothing more, and the upload's status says it holds all the bytes. A commit that describes other
// bytes is refused as an unknown upload, and so is everything once the uploads' idle time is over.
TEST_F(KZHubUploadTest, ACommitSentAgainIsAnsweredAsTheFirst) {
    const NSDate before = library_->lastModifiedDate();
    const std::string bytes = hubTestPattern(5000, 7);
    const std::string id = beginUpload();
    ASSERT_EQ(chunk(id, 0, bytes).status, 200);
    const std::string sum = std::to_string(hubTestReferenceChecksum(bytes));
    // The name and the source id stay the same; only size and checksum vary, which are what a
    // repeated commit is recognised by.
    auto body = [&](const std::string& size, const std::string& hashsum) {
        return "{\"file_name\":\"again.mp4\",\"source_id\":\"again-source\",\"hashsum_type\":\"kzcs1\",\"hashsum\":" + hashsum +
               ",\"file_size\":" + size + "}";
    };
    const CurlAnswer first = commit(id, body("5000", sum));
    ASSERT_EQ(first.status, 200) << first.body;
    const auto filesInHubFolder = [&] {
        return std::distance(std::filesystem::directory_iterator(hubFolder()), std::filesystem::directory_iterator());
    };
    // Counted after the first commit, so that each later request can be shown to have stored
    // nothing.
    const auto files = filesInHubFolder();
    for (int i = 0; i < 2; ++i) {
        const CurlAnswer again = commit(id, body("5000", sum));
        EXPECT_EQ(again.status, 200) << again.body;
        EXPECT_EQ(again.body, first.body);
    }
    // The upload itself is gone, but the record of its commit still answers the status, with the
    // full 5000 bytes.
    EXPECT_EQ(uploadOffset(id), 5000u);
    EXPECT_EQ(chunk(id, 0, bytes).status, 400) << "a committed upload takes no more bytes";
    EXPECT_EQ(filesInHubFolder(), files);
    EXPECT_TRUE(libraryItem("again-source"));
    // Looks for the id with the upload's own id appended, the form a second item from the same
    // source would show up under.
    EXPECT_FALSE(libraryItem("again-source#" + id)) << "a second item";

    // One body changes only the size, the other only the checksum, so either difference alone must
    // be enough for a refusal.
    for (const std::string& other : {body("4999", sum), body("5000", "1")}) {
        SCOPED_TRACE(other);
        const CurlAnswer refused = commit(id, other);
        EXPECT_EQ(refused.status, 400);
        EXPECT_EQ(refused.body, "Invalid value for parameter upload_id");
    }
    // An idle time of -1 makes the record of the commit too old at once. The setting is removed
    // before the checks, so it does not reach other tests.
    NSUserDefaults::standardUserDefaults()->setObject(Value(-1), KZHubServerUploadMaxIdleSetting);
    const CurlAnswer late = commit(id, body("5000", sum));
    const CurlAnswer lateStatus = signedRequest("GET", "/webapi/media_files/upload_status?upload_id=" + id);
    NSUserDefaults::standardUserDefaults()->removeObjectForKey(KZHubServerUploadMaxIdleSetting);
    for (const CurlAnswer& answer : {late, lateStatus}) {
        EXPECT_EQ(answer.status, 400);
        EXPECT_EQ(answer.body, "Invalid value for parameter upload_id");
    }
    EXPECT_EQ(filesInHubFolder(), files);

    auto context = library_->mainQueueContext();
    NSFetchRequest request("MediaItem");
    request.setPredicate(NSPredicate::predicateWithFormat("persistentId == %@", {"again-source"}));
    for (const auto& object : context->executeFetchRequest(request)) context->deleteObject(object);
    ASSERT_TRUE(context->save());
    library_->setLastModifiedDate(before);
}

// The same file uploaded twice becomes two items of distinct ids, each listed and served.
TEST_F(KZHubUploadTest, TheSameFileUploadedTwiceGetsTwoIds) {
    const NSDate before = library_->lastModifiedDate();
    const std::string bytes = hubTestPattern(5000, 9);
    // Two separate uploads with the same bytes and the same name and no source id, so the ids made
    // from size and name would collide.
    for (int i = 0; i < 2; ++i) {
        const std::string id = beginUpload();
        ASSERT_EQ(chunk(id, 0, bytes).status, 200);
        const CurlAnswer committed = commit(id, "{\"file_name\":\"twice.mp4\",\"file_size\":5000}");
        ASSERT_EQ(committed.status, 200) << committed.body;
    }
    const Value listing = json(signedRequest("GET", "/webapi/media_info"));
    std::map<std::string, int> ids;
    std::vector<std::string> twice;
    for (std::size_t i = 0; i < listing["results"].count(); ++i) {
        const Value& entry = listing["results"][i];
        ++ids[entry["id"].stringValue()];
        // Searched for within the name, because the second file is stored under a longer one that
        // ends in it.
        if (entry["file_name"].stringValue().find("twice.mp4") != std::string::npos) twice.push_back(entry["id"].stringValue());
    }
    // Counts over the whole listing, so a clash with an item of another test would show too.
    for (const auto& [id, count] : ids) EXPECT_EQ(count, 1) << id;
    ASSERT_EQ(twice.size(), 2u);
    std::vector<std::string> names;
    for (const std::string& id : twice) {
        SCOPED_TRACE(id);
        EXPECT_EQ(fetch("/download?id=" + percentEncode(id, "")).body, bytes);
        const auto stored = libraryItem(id);
        ASSERT_TRUE(stored);
        names.push_back(stored->assetFileName().value_or(""));
        // Both share the global id made from the 5000 bytes and the given name; only the
        // persistent id had to be made distinct.
        EXPECT_EQ(stored->globalPersistentId(), std::optional<std::string>("dnl://5000/twice.mp4"));
    }
    // Different file names as well, so deleting one item cannot take the other's file.
    EXPECT_NE(names[0], names[1]);
    auto context = library_->mainQueueContext();
    for (const std::string& id : twice) {
        NSFetchRequest request("MediaItem");
        request.setPredicate(NSPredicate::predicateWithFormat("persistentId == %@", {id}));
        for (const auto& object : context->executeFetchRequest(request)) context->deleteObject(object);
    }
    ASSERT_TRUE(context->save());
    library_->setLastModifiedDate(before);
}

}  // namespace

// Senders whose cloud host names no known environment begin with "chunked" on media_files itself and an
// empty body; a chunk without its upload is still refused.
TEST_F(KZHubUploadTest, TheOlderInitFormBeginsAnUpload) {
    // There is neither an upload id nor an offset: "chunked" on this path is what makes the
    // request a beginning and not a chunk.
    const CurlAnswer begun = signedRequest("POST", "/webapi/media_files?chunked=true&multiple=true",
                                           {"-H", "Content-Type: application/json;charset=UTF-8", "-d", ""});
    ASSERT_EQ(begun.status, 200) << begun.body;
    const std::string id = json(begun)["upload_id"].stringValue();
    EXPECT_TRUE(server_->uploadItemForUploadID(id));
    // The id is as good as one from the init address: it takes a chunk at offset 0.
    EXPECT_EQ(chunk(id, 0, "first bytes").status, 200);
    // With an offset but without "chunked", the same path is read as a chunk, and that needs an
    // upload to belong to.
    const CurlAnswer orphan = postBytes("/webapi/media_files?offset=0", "no upload");
    EXPECT_EQ(orphan.status, 400);
    EXPECT_EQ(orphan.body, "Missing parameter upload_id");
}
