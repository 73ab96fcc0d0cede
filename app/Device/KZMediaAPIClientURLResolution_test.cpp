/*
 * Runs the URL resolution, session, resume-position and delete calls of the media client against
 * loopback HTTP peers. Each test scripts the peer's answer for a path, makes the call, and runs
 * the main run loop until the callback has set a flag. It then compares the request the peer
 * received with the result the callback was given. The fixture holds one cloud, one PC and one
 * mobile client, the last two talking to the same peer. Settings, the castability check and the
 * trusted certificate are shared state, so the fixture sets or resets them around each test.
 */
#include "app/Device/KZMediaAPIClient.h"

#include <gtest/gtest.h>

#include "app/Device/KZCloudErrorHelper.h"

#include <atomic>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/ChromeCast/KZChromeCastUtils.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_thread.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/temporary_home.h"

namespace {

// Collects the arguments of one playback completion so that a test can examine them after the
// wait. The callback stores the object's address, so the object must outlive the call.
struct PlaybackAnswer {
    std::atomic<bool> done{false};
    ValueDictionary properties;
    bool transcoded = false;
    int deliveryType = 0;
    int cap = 0;
    std::int64_t orientation = 0;
    int state = 0;
    NSErrorPtr error;

    KZMediaAPIProtocol::PlaybackCompletion completion() {
        return [this](const ValueDictionary& p, bool t, int d, int c, std::int64_t o, int s, const NSErrorPtr& e) {
            properties = p;
            transcoded = t;
            deliveryType = d;
            cap = c;
            orientation = o;
            state = s;
            error = e;
            // Set last. The plain fields are written before this atomic store, so a waiting thread
            // that sees true also sees their final values.
            done = true;
        };
    }
};

// A movie the platform plays progressively (MP4, H.264, AAC), or an AVI it does not.
std::shared_ptr<KZMediaItem> resolutionTestItem(bool playable, std::string source = "", std::uint64_t size = 1000000) {
    // The ID contains a space so that every expected path also proves the encoding, "item%201".
    // The default size and duration give 1000000 × 8 / 10 = 800 kbit/s on average. Media type
    // 0x100 makes transcoding pick the MP4 profile.
    ValueDictionary properties{{KZMediaItemPropertyPersistentID, "item 1"},
                               {KZMediaItemPropertyMediaType, 0x100},
                               {KZMediaItemPropertyContainerFileType, playable ? 1 : 4},
                               {KZMediaItemPropertyVideoCodecs, playable ? 0x1 : 0x2},
                               {KZMediaItemPropertyAudioCodecs, playable ? 0x1 : 0x2},
                               {KZMediaItemPropertyPlaybackDuration, 10.0},
                               {KZMediaItemPropertyAssetFileSize, static_cast<long long>(size)}};
    // The source is left out when none is given, so such an item does not count as a camera
    // recording.
    if (!source.empty()) properties[KZMediaItemPropertyMediaSource] = source;
    return KZMediaItem::mediaItemWithProperties(properties);
}

// The extra text goes inside the JSON object after the offset, so it must begin with a comma.
// Nothing is escaped, so the URL must not contain quotes.
std::string urlAnswer(const std::string& url, const std::string& extra = "") {
    return "{\"url\":\"" + url + "\",\"resume_offset\":4200" + extra + "}";
}

// Members are built in the order they are declared, and that order matters: the registered cloud
// needs the cloud peer's port, the test devices need the hub peer's address, and the clients need
// their devices.
class MediaAPIResolutionTest : public testing::Test {
protected:
    void SetUp() override {
        // Set through a static function, so it holds beyond this fixture until TearDown changes
        // it.
        NSURLConnection::setTestTrustedCertificateFile(LoopbackMediaAPIPeer::tlsCertificateFile());
        auto settings = KZApplicationSettings::sharedInstance();
        settings->writeInteger(2, "videoStreamingQualityFromCloud", false);  // 1900 kbit/s
        settings->writeInteger(6, "videoStreamingQualityFromPC", false);     // no cap
        settings->writeInteger(3, "videoStreamingQualityFromMobile", false);  // 3635 kbit/s
        settings->writeBool(true, "cloudHLSPlayback", false);
        for (const auto& client : {cloudClient, desktopClient, phoneClient}) {
            // The function reads the flag each time it is asked, so a test could change the
            // connection after the client has been set up.
            client->setInternetReachability(standInInternetReachability([this] { return online.load(); }));
        }
    }
    void TearDown() override {
        NSURLConnection::setTestTrustedCertificateFile("");
        // A check installed by one test would otherwise still decide the castability in the next.
        KZChromeCastUtils::setCastabilityCheck(nullptr);
    }

    // Resolves with no limit from the caller, so a cap in the result comes from the settings, the
    // connection or the item. The run loop has to turn because the progressive fallback is started
    // from the main queue.
    void resolve(const std::shared_ptr<KZMediaAPIClient>& client, const std::shared_ptr<KZMediaItem>& item,
                 PlaybackAnswer& answer, const NSObjectPtr& cast = nullptr) {
        client->resolvePlaybackURL(item, 0, std::nullopt, std::nullopt, cast, answer.completion());
        // A fatal assertion ends only this helper, not the calling test, which goes on to its own
        // checks.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return answer.done.load(); }));
    }
    // Returns the requested paths with their queries in the order of arrival, so a comparison
    // checks the number and the sequence of attempts as well as their text.
    std::vector<std::string> targets(const LoopbackMediaAPIPeer& peer) const {
        std::vector<std::string> all;
        for (const auto& request : peer.requests()) all.push_back(request.target);
        return all;
    }

    TemporaryHome home{"media-api-resolution"};
    std::atomic<bool> online{true};
    LoopbackMediaAPIPeer cloudPeer{true};
    // The PC and the mobile device share this peer, so differences between their requests come
    // from the device type and its settings.
    LoopbackMediaAPIPeer hubPeer;
    RegisteredTestCloud registered{"cloud.localhost:" + std::to_string(cloudPeer.port()), KZCloudEnvironmentStage, "guid",
                                   "tok"};
    std::shared_ptr<KZMediaAPIClient> cloudClient = KZMediaAPIClient::initWithDevice(registered.cloud, "v1", true);
    std::shared_ptr<TestHubDevice> desktop =
        std::make_shared<TestHubDevice>("pc-user", KZDeviceType_PC, hubPeer.hostAndPort());
    std::shared_ptr<KZMediaAPIClient> desktopClient = KZMediaAPIClient::initWithDevice(desktop, "webapi", true);
    std::shared_ptr<TestHubDevice> phone = std::make_shared<TestHubDevice>("phone-2", KZDeviceType_Mobile, hubPeer.hostAndPort());
    std::shared_ptr<KZMediaAPIClient> phoneClient = KZMediaAPIClient::initWithDevice(phone, "webapi", true);
};

// The prefixes follow from the API path each client was created with, "v1" or "webapi".
const char* const kCloudURLPath = "/v1/media_info/item%201/url";
const char* const kHubURLPath = "/webapi/media_info/item%201/url";

// Covers the choice between HLS, delivery type 2, and progressive, delivery type 3. With the HLS
// setting off, the playable item goes progressive at once. With it on, HLS is asked first, and a
// 404 leads to a second, progressive request with the same cap of 1900. An unplayable item has no
// fallback, so its 503 is the final result. Offline, the request is HLS without a bitrate, and a
// 406 ends it.
TEST_F(MediaAPIResolutionTest, TheCloudChoosesHLSOrProgressiveAndFallsBack) {
    struct Case {
        const char* name;
        bool playable;
        bool hlsSetting;
        bool online;
        std::vector<LoopbackMediaAPIAnswer> answers;
        std::vector<std::string> targets;
        int deliveryType;
        int cap;
        // Zero marks a case that must succeed. Failed cases expect a cap of -1, whatever limit the
        // request carried.
        long errorCode;
    } cases[] = {
        {"preferred progressive", true, false, true, {LoopbackMediaAPIAnswer::json(200, urlAnswer("https://cdn.example/a.mp4"))},
         {"?delivery_type=download&max_bitrate=1900"}, 3, 1900, 0},
        {"HLS", true, true, true, {LoopbackMediaAPIAnswer::json(200, urlAnswer("https://cdn.example/a.m3u8"))},
         {"?delivery_type=hls&max_bitrate=1900"}, 2, 1900, 0},
        {"HLS missing, progressive feasible",
         true,
         true,
         true,
         {LoopbackMediaAPIAnswer::json(404, "gone"), LoopbackMediaAPIAnswer::json(200, urlAnswer("https://cdn.example/a.mp4"))},
         {"?delivery_type=hls&max_bitrate=1900", "?delivery_type=download&max_bitrate=1900"},
         3,
         1900,
         0},
        {"HLS missing, nothing else", false, true, true, {LoopbackMediaAPIAnswer::json(503, "busy")},
         {"?delivery_type=hls&max_bitrate=1900"}, 2, -1, 503},
        {"offline", true, false, false, {LoopbackMediaAPIAnswer::json(406, "no")}, {"?delivery_type=hls"}, 2, -1, 406},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own peer, cloud and client, so the list of requests starts empty and
        // can be compared as a whole.
        LoopbackMediaAPIPeer peer(true);
        RegisteredTestCloud cloud("cloud.localhost:" + std::to_string(peer.port()), KZCloudEnvironmentStage, "guid", "tok");
        auto client = KZMediaAPIClient::initWithDevice(cloud.cloud, "v1", true);
        // The flag is copied into the function, so it does not depend on the loop variable.
        client->setInternetReachability(standInInternetReachability([online = c.online] { return online; }));
        KZApplicationSettings::sharedInstance()->writeBool(c.hlsSetting, "cloudHLSPlayback", false);
        // Answers for the same path are used in the order they are added, which lets the fallback
        // case give 404 first and 200 second.
        for (const auto& answer : c.answers) peer.script("GET", kCloudURLPath, answer);
        PlaybackAnswer answer;
        resolve(client, resolutionTestItem(c.playable), answer);
        std::vector<std::string> expected;
        for (const auto& t : c.targets) expected.push_back(kCloudURLPath + t);
        EXPECT_EQ(targets(peer), expected);
        EXPECT_EQ(answer.deliveryType, c.deliveryType);
        EXPECT_EQ(answer.cap, c.cap);
        EXPECT_FALSE(answer.transcoded);
        if (c.errorCode) {
            ASSERT_TRUE(answer.error);
            EXPECT_EQ(answer.error->code(), c.errorCode);
            // Failures are reported in the device's domain, so a caller can tell which source
            // refused.
            EXPECT_EQ(answer.error->domain(), cloud.cloud->identifier());
            EXPECT_TRUE(answer.properties.empty());
            continue;
        }
        ASSERT_FALSE(answer.error) << answer.error->localizedDescription();
        EXPECT_TRUE(answer.properties[KZMediaItemPropertyAssetURL].isURL());
        EXPECT_EQ(answer.properties[KZMediaItemPropertyLastPlayedPosition], Value(4200));
        // Only HLS replaces the container type. A progressive answer without transcoding leaves
        // the item's own type in force, so the property must be absent.
        EXPECT_EQ(answer.properties.count(KZMediaItemPropertyContainerFileType), c.deliveryType == 2 ? 1u : 0u);
        // Looks at the last request, which in the fallback case is the progressive one, so the
        // second attempt must carry the authorization headers too.
        auto sent = peer.requests().back();
        EXPECT_EQ(sent.header("authorization"), "KZCToken tok");
        EXPECT_EQ(sent.header("x-kzc-authorization").substr(0, 4), "ikz:");
    }
}

// A service that drops the connection fails the resolution with the transport error named as its cause,
// so that the player can say the cloud cannot be reached.
TEST_F(MediaAPIResolutionTest, ADroppedConnectionIsTheResolutionFailuresCause) {
    LoopbackMediaAPIPeer peer(true);
    RegisteredTestCloud cloud("cloud.localhost:" + std::to_string(peer.port()), KZCloudEnvironmentStage, "guid", "tok");
    auto client = KZMediaAPIClient::initWithDevice(cloud.cloud, "v1", true);
    client->setInternetReachability(standInInternetReachability([] { return true; }));
    LoopbackMediaAPIAnswer dropped;
    dropped.closeUnanswered = true;
    // The default answer applies to whatever path is asked for, so the test does not depend on the
    // kind of delivery chosen.
    peer.setDefaultAnswer(dropped);
    PlaybackAnswer answer;
    resolve(client, resolutionTestItem(true), answer);
    ASSERT_TRUE(answer.error);
    EXPECT_EQ(answer.error->domain(), cloud.cloud->identifier());
    // The helper can recognize the failure only if the transport error travels inside the
    // resolution error, whose own domain is the device's and whose code is just the status.
    EXPECT_TRUE(KZCloudErrorHelper::isServiceUnreachableError(answer.error)) << answer.error->localizedDescription();
}

// Checks how answers from PC and mobile sources become URLs, orientation, stream state and error
// codes. A path is completed with the peer's address, an absolute https URL keeps its host, and a
// file URL is refused with -1. A PC's 412 arrives as 413. A body that is not JSON keeps the HTTP
// status 200 as its error code.
TEST_F(MediaAPIResolutionTest, HubAnswersBecomeURLsOnTheHubsOwnHost) {
    struct Case {
        const char* name;
        bool desktopDevice;
        LoopbackMediaAPIAnswer answer;
        std::string target;
        std::string url;
        // The cases without a rotation expect 1 on success and 0 on failure, though failed cases
        // stop before this value is compared.
        std::int64_t orientation;
        int state;
        long errorCode;
    } cases[] = {
        {"desktop path", true, LoopbackMediaAPIAnswer::json(200, R"({"url":"/stream/1.m3u8","rotation":90,"status":"live"})"),
         "?delivery_type=hls", "http://" + hubPeer.hostAndPort() + "/stream/1.m3u8",
         KZMediaVideoOrientationFromClockwiseDegreeRotation(90), 2, 0},
        {"desktop not in this form", true, LoopbackMediaAPIAnswer::json(412, "no"), "?delivery_type=hls", "", 0, 0, 413},
        {"desktop unavailable", true, LoopbackMediaAPIAnswer::json(503, "x"), "?delivery_type=hls", "", 0, 0, 503},
        {"phone path", false, LoopbackMediaAPIAnswer::json(200, R"({"url":"/download?id=1","status":"active"})"),
         "?delivery_type=download&max_bitrate=3635", "http://" + hubPeer.hostAndPort() + "/download?id=1", 1, 1, 0},
        {"phone absolute https kept", false, LoopbackMediaAPIAnswer::json(200, R"({"url":"https://cdn.example/Share x"})"),
         "?delivery_type=download&max_bitrate=3635", "https://cdn.example/Share%20x", 1, 0, 0},
        {"phone other scheme refused", false, LoopbackMediaAPIAnswer::json(200, R"({"url":"file:///etc/passwd"})"),
         "?delivery_type=download&max_bitrate=3635", "", 0, 0, -1},
        {"phone refused login", false, LoopbackMediaAPIAnswer::json(401, R"({"cause":"x"})"),
         "?delivery_type=download&max_bitrate=3635", "", 0, 0, 401},
        {"phone no url", false, LoopbackMediaAPIAnswer::json(200, R"({"uri":"/x"})"), "?delivery_type=download&max_bitrate=3635",
         "", 0, 0, -1},
        {"phone no JSON", false, LoopbackMediaAPIAnswer::json(200, "<html>"), "?delivery_type=download&max_bitrate=3635", "",
         0, 0, 200},
    };
    // Counts the requests over all cases, because they share the fixture's peer. One more per case
    // proves that no case makes a second attempt.
    std::size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hubPeer.script("GET", kHubURLPath, c.answer);
        PlaybackAnswer answer;
        // Not playable progressively, so an unavailable HLS answer has nothing to fall back on.
        resolve(c.desktopDevice ? desktopClient : phoneClient, resolutionTestItem(!c.desktopDevice), answer);
        ASSERT_EQ(hubPeer.requestCount(), ++seen);
        // The PC setting imposes no cap, so its target has no bitrate. The mobile target carries
        // the 3635 of its own quality setting.
        EXPECT_EQ(hubPeer.requests().back().target, kHubURLPath + c.target);
        if (c.errorCode) {
            ASSERT_TRUE(answer.error);
            EXPECT_EQ(answer.error->code(), c.errorCode);
            // Only the PC case has this code. Its fixed text must appear in place of the body "x"
            // that the peer sent.
            if (c.errorCode == 503) {
                EXPECT_EQ(answer.error->localizedDescription(), "URL unavailable");
            }
            continue;
        }
        ASSERT_FALSE(answer.error) << answer.error->localizedDescription();
        EXPECT_EQ(answer.properties[KZMediaItemPropertyAssetURL].stringValue(), c.url);
        EXPECT_EQ(answer.orientation, c.orientation);
        EXPECT_EQ(answer.state, c.state);
    }
}

// Goes through three casts: a camera recording from the cloud, a PC item the castability check
// refuses, and the same kind of item when the check allows it.
TEST_F(MediaAPIResolutionTest, CastingTranscodesCameraVideosAndAsksTheCastRules) {
    // Raised above the fixture's 1900, because that lower limit would win over the camera cap and
    // the test could not see it.
    KZApplicationSettings::sharedInstance()->writeInteger(5, "videoStreamingQualityFromCloud", false);  // 3900 kbit/s
    cloudPeer.script("GET", kCloudURLPath, LoopbackMediaAPIAnswer::json(200, urlAnswer("https://cdn.example/cast.mp4")));
    PlaybackAnswer cast;
    auto receiver = std::make_shared<NSObject>();
    // 4000000 bytes over 10 seconds are 3200 kbit/s, and 99 % of that is the expected 3168. The
    // item is already playable, so the transcoding comes from casting alone.
    resolve(cloudClient, resolutionTestItem(true, "ios_camera", 4000000), cast, receiver);
    ASSERT_FALSE(cast.error);
    // 3.2 Mbit/s on average: the receiver's camera cap of 99 % lies under the quality's 3900.
    EXPECT_EQ(targets(cloudPeer), std::vector<std::string>{std::string(kCloudURLPath) +
                                                           "?delivery_type=download&target=chromecast&profile=mp4_h264_aac&max_bitrate=3168"});
    EXPECT_TRUE(cast.transcoded);
    EXPECT_EQ(cast.deliveryType, 3);
    EXPECT_EQ(cast.cap, 3168);
    // The container and codec are reported because the answer was transcoded, even though they
    // equal the item's own.
    EXPECT_EQ(cast.properties[KZMediaItemPropertyContainerFileType], Value(1));
    EXPECT_EQ(cast.properties[KZMediaItemPropertyVideoCodecs], Value(1));

    // Answers at once with an error, standing in for the receiver's rules. The cloud cast above
    // ran before any check was installed.
    KZChromeCastUtils::setCastabilityCheck([](const std::shared_ptr<KZMediaItem>&, KZChromeCastUtils::CastableHandler handler) {
        handler(NSError::errorWithDomain("KZChromeCast", -2));
    });
    PlaybackAnswer refused;
    resolve(desktopClient, resolutionTestItem(false), refused, receiver);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code(), -2);
    EXPECT_EQ(refused.cap, -1);
    // A refused item must not reach the PC at all, so the error is the checker's and not an answer
    // from the peer.
    EXPECT_EQ(hubPeer.requestCount(), 0u);

    KZChromeCastUtils::setCastabilityCheck([](const std::shared_ptr<KZMediaItem>&, KZChromeCastUtils::CastableHandler handler) {
        handler(nullptr);
    });
    hubPeer.script("GET", kHubURLPath, LoopbackMediaAPIAnswer::json(200, R"({"url":"/transcode/1.mp4","header_size":512})"));
    PlaybackAnswer allowed;
    resolve(desktopClient, resolutionTestItem(false), allowed, receiver);
    ASSERT_FALSE(allowed.error);
    // A PC is never asked to transcode for playback, so the target has no profile although the
    // item is not playable. The bitrate is missing as well, which matches the cap of 0 below.
    EXPECT_EQ(hubPeer.requests().back().target, std::string(kHubURLPath) + "?delivery_type=download&target=chromecast");
    EXPECT_EQ(allowed.cap, 0);
}

// Shows that the source and the destination both count. The same unplayable item is fetched from
// the phone as its source file, is transcoded on its way from the PC to a local device, and goes
// from the PC to the cloud unchanged. A playable item needs no transcoding.
TEST_F(MediaAPIResolutionTest, DownloadURLsPerSourceAndDestination) {
    struct Case {
        const char* name;
        std::shared_ptr<KZMediaAPIClient> client;
        bool playable;
        unsigned destination;
        std::string target;
        bool transcoded;
        int headerSize;
    } cases[] = {
        {"phone source file", phoneClient, false, KZDeviceType_Local, "?delivery_type=download&profile=src", false, 256},
        {"desktop to the phone, transcoded", desktopClient, false, KZDeviceType_Local,
         "?delivery_type=download&profile=mp4_h264_aac", true, 256},
        {"desktop to the cloud, as it is", desktopClient, false, KZDeviceType_Cloud, "?delivery_type=download", false, 256},
        {"desktop playable", desktopClient, true, KZDeviceType_Local, "?delivery_type=download", false, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The answer gives a path and not an absolute URL, so the mobile case has its header size
        // read as well.
        hubPeer.script("GET", kHubURLPath, LoopbackMediaAPIAnswer::json(200, R"({"url":"/dl/1","header_size":256})"));
        // These locals are captured by reference, so the wait below must finish before the loop
        // body ends.
        std::atomic<bool> done{false};
        std::shared_ptr<KZResolvedDownloadURLInfo> info;
        c.client->resolveDownloadURL(
            resolutionTestItem(c.playable), std::nullopt, std::nullopt, c.destination,
            [&](const std::shared_ptr<KZResolvedDownloadURLInfo>& i, const NSErrorPtr& error) {
                EXPECT_FALSE(error);
                info = i;
                done = true;
            });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return done.load(); }));
        EXPECT_EQ(hubPeer.requests().back().target, kHubURLPath + c.target);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->resolvedURL().absoluteString(), "http://" + hubPeer.hostAndPort() + "/dl/1");
        EXPECT_EQ(info->deliveredTranscoded(), c.transcoded);
        EXPECT_EQ(info->headerSize(), c.headerSize);
        // Container 1 is expected after transcoding or for the playable item, and 4 for an AVI
        // delivered as it is.
        EXPECT_EQ(info->deliveredContainerFileType(), c.transcoded ? 1 : (c.playable ? 1 : 4));
    }
}

// Covers the calls that do not resolve a URL. For each it scripts a success and a failure and
// checks the path, the resulting error code and, where it matters, the body, message or headers.
TEST_F(MediaAPIResolutionTest, SessionsResumePositionsAndDeletion) {
    auto item = resolutionTestItem(true);
    // Fractions are used on purpose: half a second of position and a quarter second in the date
    // must survive the conversion to milliseconds.
    item->setValue(12.5, KZMediaItemPropertyLastPlayedPosition);
    item->setValue(NSDate::dateWithTimeIntervalSince1970(1797508800.25), KZMediaItemPropertyLastPlayedDate);
    struct ResumeCase {
        int status;
        bool success;
    } resumes[] = {{200, true}, {204, true}, {401, false}, {500, false}};
    for (const auto& c : resumes) {
        hubPeer.script("PUT", "/webapi/media_info/item%201", LoopbackMediaAPIAnswer::json(c.status, ""));
        std::atomic<bool> done{false};
        // Starts as the opposite of what is expected, so the comparison can pass only if the
        // callback has set it.
        bool success = !c.success;
        NSErrorPtr error;
        phoneClient->putResumeOffset(item, [&](bool s, const NSErrorPtr& e) {
            // Callers may rely on getting the result on the main thread, so this is checked inside
            // the callback itself.
            EXPECT_TRUE(NSThread::isMainThread());
            success = s;
            error = e;
            done = true;
        });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return done.load(); }));
        EXPECT_EQ(success, c.success) << c.status;
        EXPECT_EQ(error ? error->code() : 0, c.success ? 0 : c.status);
    }
    // 12.5 seconds become 12500, and the quarter second of the date appears as the final 250. The
    // text is compared whole, so the order of the keys counts too.
    EXPECT_EQ(hubPeer.requests().back().body, R"({"access_date":1797508800250,"resume_offset":12500})");

    struct DeleteCase {
        int status;
        long code;
    } deletes[] = {{204, 0}, {200, 0}, {404, 404}};
    // The scripted body "missing" becomes the error's message only in the 404 case. With 200 and
    // 204 it is ignored.
    for (const auto& c : deletes) {
        hubPeer.script("DELETE", "/webapi/media_files/item%201", LoopbackMediaAPIAnswer::json(c.status, "missing"));
        std::atomic<bool> done{false};
        NSErrorPtr error;
        phoneClient->deleteMediaItem(item, [&](const NSErrorPtr& e) {
            error = e;
            done = true;
        });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return done.load(); }));
        EXPECT_EQ(error ? error->code() : 0, c.code);
        if (error) {
            // Delete failures use a fixed domain, unlike failed resolutions, which use the
            // device's identifier.
            EXPECT_EQ(error->domain(), "hubapi");
            EXPECT_EQ(error->localizedDescription(), "missing");
        }
    }

    // Pairs each client with the peer that serves it. The PC must be called under "/transcode" and
    // the cloud under its normal API path.
    struct StopCase {
        std::shared_ptr<KZMediaAPIClient> client;
        const LoopbackMediaAPIPeer* peer;
        std::string path;
        int status;
    } stops[] = {{desktopClient, &hubPeer, "/transcode/stopsession", 200}, {cloudClient, &cloudPeer, "/v1/stopsession", 500}};
    for (const auto& c : stops) {
        // The cast is well defined because the peers themselves are non-const members of the
        // fixture. Only the pointer in the table is const.
        const_cast<LoopbackMediaAPIPeer*>(c.peer)->script("GET", c.path, LoopbackMediaAPIAnswer::json(c.status, "{}"));
        std::atomic<bool> done{false};
        NSErrorPtr error;
        c.client->stopSession("s 1", [&](const NSErrorPtr& e) {
            error = e;
            done = true;
        });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return done.load(); }));
        auto sent = c.peer->requests().back();
        // The session ID contains a space, so the target shows that it is encoded in the query.
        EXPECT_EQ(sent.target, c.path + "?sid=s%201");
        // The stop request goes out without the authorization header that resolved requests carry,
        // for both kinds of source.
        EXPECT_EQ(sent.header("authorization"), "");
        EXPECT_EQ(error ? error->code() : 0, c.status == 200 ? 0 : c.status);
    }
}

}  // namespace
