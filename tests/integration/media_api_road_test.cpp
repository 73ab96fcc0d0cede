// The media-API client end to end on loopback peers: a cloud client over TLS and a desktop-server
// client list a library, resolve a playback URL and a download URL, and every request carries a
// signature or token that the peer recomputes on its own.

#include <gtest/gtest.h>

#include <atomic>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemGroup.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZAuthHelper.h"
#include "app/Device/KZMediaAPIClient.h"
#include "platform/foundation/json.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/loopback_media_api_peer.h"
#include "tests/support/media_api_signature_check.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/temporary_home.h"

namespace {

const char* const kRoadSigningKey = "roadky";
const char* const kRoadSecret = "road-secret-21-chars!";

// What a client lists: the items of the answer's "results" and its collections.
struct RoadListing {
    std::vector<std::shared_ptr<KZMediaItem>> items;
    std::vector<std::shared_ptr<KZMediaItemGroup>> collections;
    KZMediaAPIClient::FolderGroups folders;
};

RoadListing listOnRoad(const std::shared_ptr<KZMediaAPIClient>& client, const NSURL& url) {
    NSMutableURLRequest request(url, NSURLRequestUseProtocolCachePolicy, 20);
    KZMediaAPIClient::applyHeadersToRequest(request, client->device());
    RoadListing listing;
    std::atomic<bool> done{false};
    client->hubRequest(request, nullptr, [&](const NSURLRequest&, const NSHTTPURLResponsePtr& response, const NSErrorPtr& error,
                                             const NSData& data) {
        EXPECT_FALSE(error);
        EXPECT_EQ(response ? response->statusCode() : 0, 200);
        Value answer = NSJSONSerialization::JSONObjectWithData(data);
        for (const Value& object : *answer["results"].asArray()) {
            if (KZMediaAPIClient::isHubObjectACollection(object)) {
                listing.collections.push_back(
                    KZMediaAPIClient::createKZMediaItemGroupFromJSONObject(object, true, client->device()->identifier()));
                continue;
            }
            bool deleted = false;
            auto item = client->createKZMediaItemFromJSONObject(object, true, client->device(), &listing.folders, &deleted);
            if (!deleted) listing.items.push_back(item);
        }
        done = true;
    });
    EXPECT_TRUE(runMainRunLoopUntil([&] { return done.load(); }));
    return listing;
}

NSURL resolvePlaybackOnRoad(const std::shared_ptr<KZMediaAPIClient>& client, const std::shared_ptr<KZMediaItem>& item,
                            int& deliveryType) {
    std::atomic<bool> done{false};
    NSURL url;
    client->resolvePlaybackURL(item, 0, std::nullopt, std::nullopt, nullptr,
                               [&](const ValueDictionary& properties, bool, int delivery, int, std::int64_t, int,
                                   const NSErrorPtr& error) {
                                   EXPECT_FALSE(error);
                                   auto found = properties.find(KZMediaItemPropertyAssetURL);
                                   if (found != properties.end() && found->second.asURL()) url = *found->second.asURL();
                                   deliveryType = delivery;
                                   done = true;
                               });
    EXPECT_TRUE(runMainRunLoopUntil([&] { return done.load(); }));
    return url;
}

std::shared_ptr<KZResolvedDownloadURLInfo> resolveDownloadOnRoad(const std::shared_ptr<KZMediaAPIClient>& client,
                                                                 const std::shared_ptr<KZMediaItem>& item) {
    std::atomic<bool> done{false};
    std::shared_ptr<KZResolvedDownloadURLInfo> info;
    client->resolveDownloadURL(item, std::nullopt, std::nullopt, KZDeviceType_Local,
                               [&](const std::shared_ptr<KZResolvedDownloadURLInfo>& i, const NSErrorPtr& error) {
                                   EXPECT_FALSE(error);
                                   info = i;
                                   done = true;
                               });
    EXPECT_TRUE(runMainRunLoopUntil([&] { return done.load(); }));
    return info;
}

class MediaAPIRoad : public testing::Test {
protected:
    void SetUp() override {
        auto settings = KZApplicationSettings::sharedInstance();
        settings->writeString(kRoadSigningKey, KZAuthHelperSharedSigningKeySetting, false);
        settings->writeString(kRoadSecret, KZAuthHelperHubClientSecretSetting, false);
        NSURLConnection::setTestTrustedCertificateFile(LoopbackMediaAPIPeer::tlsCertificateFile());
    }
    void TearDown() override { NSURLConnection::setTestTrustedCertificateFile(""); }

    TemporaryHome home{"media-api-road"};
};

TEST_F(MediaAPIRoad, ACloudClientListsAndResolvesWithSignedRequests) {
    LoopbackMediaAPIPeer peer(true);
    RegisteredTestCloud registered("cloud.localhost:" + std::to_string(peer.port()), KZCloudEnvironmentDev, "road-guid",
                                   "road-token");
    auto client = KZMediaAPIClient::initWithDevice(registered.cloud, "v1", true);
    client->setInternetReachability(standInInternetReachability());
    peer.script("GET", "/v1/media_info", LoopbackMediaAPIAnswer::json(200, R"({"results":[
        {"id":"c1","title":"Beach","media_type":"video","mime_type":"video/mp4","video_format":"h264",
         "audio_format":"aac","file_name":"beach.mp4","file_size":2000000,"duration":20000,"media_owner":true},
        {"id":"col1","title":"Trips","type":"collection"}],"count":2,"total":2,"start":0})"));
    peer.script("GET", "/v1/media_info/c1/url",
                LoopbackMediaAPIAnswer::json(200, R"({"url":"https://cdn.cloud.localhost/c1/index.m3u8","status":"active"})"));
    peer.script("GET", "/v1/media_info/c1/url",
                LoopbackMediaAPIAnswer::json(200, R"({"url":"https://cdn.cloud.localhost/c1/beach.mp4"})"));

    auto listing = listOnRoad(client, client->constructAPIRequestURL("media_info?start=0&count=50"));
    ASSERT_EQ(listing.items.size(), 1u);
    ASSERT_EQ(listing.collections.size(), 1u);
    EXPECT_EQ(listing.items[0]->title(), "Beach");
    EXPECT_EQ(listing.collections[0]->name(), "Trips");
    int delivery = 0;
    EXPECT_EQ(resolvePlaybackOnRoad(client, listing.items[0], delivery).absoluteString(),
              "https://cdn.cloud.localhost/c1/index.m3u8");
    EXPECT_EQ(delivery, KZMediaAPIDeliveryTypeHLS);
    auto download = resolveDownloadOnRoad(client, listing.items[0]);
    ASSERT_TRUE(download);
    EXPECT_EQ(download->resolvedURL().absoluteString(), "https://cdn.cloud.localhost/c1/beach.mp4");

    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].target.substr(0, 40), "/v1/media_info/c1/url?delivery_type=hls&");
    EXPECT_EQ(requests[2].target, "/v1/media_info/c1/url?delivery_type=download");
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("host"), "media.cloud.localhost:" + std::to_string(peer.port()));
        EXPECT_EQ(request.header("authorization"), "KZCToken road-token");
        EXPECT_EQ(request.header("x-kzc-authorization"), peerExpectedCloudSignature(request, kRoadSigningKey)) << request.target;
    }
}

TEST_F(MediaAPIRoad, ADesktopServerClientListsAndResolvesWithHubTokens) {
    LoopbackMediaAPIPeer peer;
    RegisteredTestCloud registered("cloud.localhost", KZCloudEnvironmentDev, "road-guid", "road-token");
    auto server = std::make_shared<TestHubDevice>("pc-server", KZDeviceType_PCMaster, peer.hostAndPort());
    auto desktop = std::make_shared<TestHubDevice>("pc-user", KZDeviceType_PC, peer.hostAndPort());
    desktop->parent = server;
    desktop->setCurrentUser(registered.cloud->currentUser());
    auto client = KZMediaAPIClient::initWithDevice(desktop, "webapi", true);
    client->setInternetReachability(standInInternetReachability());
    peer.script("GET", "/webapi/media_info", LoopbackMediaAPIAnswer::json(200, R"({"results":[
        {"id":"d 1","title":"Movie","media_type":"video","mime_type":"video/x-msvideo","video_format":"mpeg4",
         "audio_format":"mp3","file_path":"D:\\Films\\Movie.avi","file_size":7000000,"create_date":1000},
        {"id":"d2","title":"Song","media_type":"music","mime_type":"audio/mpeg","audio_format":"mp3",
         "file_path":"D:\\Films\\Song.mp3","create_date":2000}]})"));
    peer.script("GET", "/webapi/media_info/d%201/url",
                LoopbackMediaAPIAnswer::json(200, R"({"url":"/transcode/d1/index.m3u8","rotation":0})"));
    peer.script("GET", "/webapi/media_info/d%201/url",
                LoopbackMediaAPIAnswer::json(200, R"({"url":"/download/d1.mp4","header_size":1024})"));

    auto listing = listOnRoad(client, client->constructAPIRequestURL("media_info?start=0&count=50"));
    ASSERT_EQ(listing.items.size(), 2u);
    ASSERT_EQ(listing.folders.size(), 1u);
    EXPECT_EQ(listing.folders.begin()->second->name(), "Films");
    EXPECT_EQ(listing.items[0]->assetURL().absoluteString(), "pchub://pc-user/video/d%201");
    int delivery = 0;
    EXPECT_EQ(resolvePlaybackOnRoad(client, listing.items[0], delivery).absoluteString(),
              "http://" + peer.hostAndPort() + "/transcode/d1/index.m3u8");
    EXPECT_EQ(delivery, KZMediaAPIDeliveryTypeHLS);
    auto download = resolveDownloadOnRoad(client, listing.items[0]);
    ASSERT_TRUE(download);
    EXPECT_EQ(download->resolvedURL().absoluteString(), "http://" + peer.hostAndPort() + "/download/d1.mp4");
    EXPECT_EQ(download->headerSize(), 1024);
    EXPECT_TRUE(download->deliveredTranscoded());

    auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].target, "/webapi/media_info/d%201/url?delivery_type=download&profile=mp4_h264_aac");
    for (const auto& request : requests) {
        EXPECT_EQ(request.header("serverid"), "pc-server");
        EXPECT_EQ(request.header("authorization"), peerExpectedHubToken(request, "road-guid", kRoadSecret)) << request.target;
        EXPECT_EQ(request.header("x-kzc-authorization"), "");
    }
}

}  // namespace
