// The cloud device end to end against the loopback cloud service, with the real media-API client: a
// password sign-in lists a library of 2500 items page by page into the media library; an item's
// playback and artwork URLs resolve to what the service serves (fetched with curl); a changed position
// reaches the service; an upload object targets the service's upload URL, curl sends the file there
// and the answer becomes a library item. Signing out and in again as the same user keeps the library,
// and a restart finds the user in the protected store and connects with the stored token. A deleted item
// leaves the service and the library.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/UploadManager/KZZozOzivaz.h"
#include "platform/foundation/protected_credential_store.h"
#include "tests/support/cloud_device_test_fixture.h"
#include "tests/support/curl_client.h"

namespace cloud_device_test {
namespace {

// A finished upload of the transfer layer, carrying the service's answer.
class AnsweredUpload : public KZDeviceMediaTransfer {
public:
    AnsweredUpload(std::shared_ptr<KZMediaItem> source, KZDevicePtr cloud, std::string answer)
        : KZDeviceMediaTransfer(KZDeviceMediaTransferTypeUpload, std::move(source), nullptr, std::move(cloud)),
          answer_(std::move(answer)) {}
    NSData responseData() const override { return NSData(answer_.begin(), answer_.end()); }

private:
    std::string answer_;
};

class CloudDeviceRoadTest : public CloudDeviceTest {
protected:
    // curl against the service, trusting its test certificate.
    CurlAnswer fetch(const std::vector<std::string>& arguments) {
        std::vector<std::string> all{"--cacert", LoopbackMediaAPIPeer::tlsCertificateFile(), "--resolve",
                                     "media.cloud.localhost:" + std::to_string(service.peer().port()) + ":127.0.0.1"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return runCurl(all);
    }
    std::string mediaURL(const std::string& path) const { return "https://media." + service.baseHostAndPort() + path; }

    KZMediaItemPtr cloudItem(const std::string& id) {
        for (const auto& item : cloudItems()) {
            if (item->persistentId() == Value(id)) return item;
        }
        return nullptr;
    }

    void save() {
        std::atomic<bool> saved{false};
        library->saveWithCompletion([&](const NSErrorPtr&) { saved = true; });
        ASSERT_TRUE(runMainRunLoopUntil([&] { return saved.load(); }));
    }

    // Signs in with the password and waits until the listing has brought the whole library.
    void signInAndList(const std::shared_ptr<KZCloudDevice>& cloud, std::size_t expected) {
        ASSERT_FALSE(signIn(cloud));
        ASSERT_EQ(cloud->state(), KZDeviceState_Connected);
        ASSERT_TRUE(runMainRunLoopUntil([&] { return !cloud->isRefreshing() && cloudItems().size() == expected; },
                                        kLibraryListingWait));
        settleLibrary();
    }
};

TEST_F(CloudDeviceRoadTest, APasswordSignInBringsTheLibraryWhoseURLsPositionsAndUploadsReachTheService) {
    service.setLibrary(2500, 20);
    auto cloud = makeCloud();
    signInAndList(cloud, 2500);
    const auto requests = service.peer().requests();
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const LoopbackMediaAPIRequest& r) {
                                return r.path == "/v1/media_info" && r.target.find("since=") == std::string::npos;
                            }),
              3)
        << "the full listing in three pages of at most 1000";
    auto item = cloudItem("item-7");
    ASSERT_TRUE(item);

    // Playback: the service's stream URL, which serves the stream.
    std::optional<KZResolvedPlayback> playback;
    cloud->resolvePlaybackURL(item, 0, nullptr, 0, [&](const KZResolvedPlayback& answer) { playback = answer; });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return playback.has_value(); }));
    ASSERT_FALSE(playback->error) << playback->error->localizedDescription();
    const std::string streamURL = playback->properties[KZMediaItemPropertyAssetURL].stringValue();
    EXPECT_EQ(streamURL, service.streamURL("/streams/item-7.mp4"));
    CurlAnswer stream = fetch({streamURL});
    EXPECT_EQ(stream.status, 200);
    EXPECT_EQ(stream.body, LoopbackCloudService::servedBody("/streams/item-7.mp4"));

    // Artwork: the item's resolvable URL becomes the rendition that fits, which the service serves.
    const std::string artwork = item->artworkURL().absoluteString();
    const std::string prefix = "cloud://KZCloudDevice";
    ASSERT_EQ(artwork.rfind(prefix + "/artwork?", 0), 0u) << artwork;
    const struct {
        CGSize size;
        const char* path;
    } renditions[] = {{{90, 90}, "/art/item-7/100/a.png"}, {{500, 500}, "/art/item-7/600/a.png"}, {{0, 0}, "/art/item-7/src/a.png"}};
    for (const auto& rendition : renditions) {
        SCOPED_TRACE(rendition.path);
        const NSURL download = cloud->downloadURLForArtworkURL(item->artworkURL(), artwork.substr(prefix.size()), rendition.size);
        EXPECT_EQ(download.absoluteString(), mediaURL(rendition.path));
        CurlAnswer image = fetch({download.absoluteString()});
        EXPECT_EQ(image.status, 200);
        EXPECT_EQ(image.body, LoopbackCloudService::servedBody(rendition.path));
    }

    // A position changed in the library goes back to the service.
    item->setValue(Value(42.5), KZMediaItemPropertyLastPlayedPosition);
    save();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return service.positions().count("item-7") > 0; }));
    EXPECT_EQ(service.positions().at("item-7"), 42500);

    // An upload: the object targets the service's upload URL; a real client sends the file there, and the
    // finished transfer's answer becomes an item of the cloud library.
    const std::string file = home.path() + "/holiday.mp4";
    std::ofstream(file) << std::string(4096, 'v');
    auto source = KZMediaItem::mediaItemWithProperties(
        {{KZMediaItemPropertyPersistentID, "phone-1"}, {KZMediaItemPropertyDeviceID, KZLocalDeviceIdentifier}});
    NSObjectPtr made;
    cloud->uploadForMediaItem(source, nullptr,
                              {{KZDeviceUploadPropertyContentType, "video/mp4"}, {KZDeviceUploadPropertyFilePathOverride, file}},
                              [&made](const NSObjectPtr& upload, const NSErrorPtr&) { made = upload; });
    auto upload = std::dynamic_pointer_cast<KZZozOzivaz>(made);
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->uploadURL().absoluteString(), mediaURL("/v1/media_files"));
    EXPECT_EQ(upload->fileURL().path(), file);
    CurlAnswer sent = fetch({"-H", "Content-Type: " + upload->contentTypeOverride().value_or(""), "--data-binary", "@" + upload->fileURL().path(),
                             upload->uploadURL().absoluteString()});
    ASSERT_EQ(sent.status, 201);
    ASSERT_EQ(service.uploads().size(), 1u);
    EXPECT_EQ(service.uploads().front().bytes, 4096u);
    EXPECT_EQ(service.uploads().front().contentType, "video/mp4");
    auto transfer = std::make_shared<AnsweredUpload>(source, cloud, sent.body);
    transfer->setState(KZDeviceMediaTransferStateDone);
    NSNotificationCenter::defaultCenter().postNotificationName(KZDeviceMediaTransferStateDidChangeNotification, Value(transfer));
    ASSERT_TRUE(runMainRunLoopUntil([&] { return cloudItems().size() == 2501; }));
    EXPECT_TRUE(cloudItem("upload-1"));
}

TEST_F(CloudDeviceRoadTest, TheSameUserKeepsTheLibraryAcrossSignOutAndARestartRestoresTheUser) {
    service.setLibrary(40, 30);
    auto cloud = makeCloud();
    signInAndList(cloud, 40);
    const std::string token = cloud->currentUser()->token();
    EXPECT_FALSE(token.empty());

    // Signing out keeps the library; signing in again as the same user lists only what changed.
    cloud->disconnect();
    EXPECT_EQ(cloud->state(), KZDeviceState_Reachable);
    EXPECT_FALSE(ProtectedCredentialStore::dataForServiceAndAccount(KZCloudDeviceCredentialService, KZCloudDeviceCurrentUserKey));
    service.changeLibrary({"item-40"}, {"item-0"}, 31);
    const std::size_t before = service.peer().requestCount();
    signInAndList(cloud, 40);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return cloudItem("item-40") != nullptr && !cloudItem("item-0"); }));
    const auto requests = service.peer().requests();
    const auto listing = std::find_if(requests.begin() + static_cast<long>(before), requests.end(),
                                      [](const LoopbackMediaAPIRequest& r) { return r.path == "/v1/media_info"; });
    ASSERT_NE(listing, requests.end());
    EXPECT_NE(listing->target.find("since=30"), std::string::npos) << listing->target;
    const std::string secondToken = cloud->currentUser()->token();

    // A restart: the user comes back from the protected store (a private file; defaults hold no copy),
    // and once the device may connect it does so with the stored token and keeps the library.
    cloud->tearDown();
    struct stat info {};
    ASSERT_EQ(::stat(ProtectedCredentialStore::storeFilePath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey(KZCloudDeviceCurrentUserKey));
    auto restarted = makeCloud();
    ASSERT_TRUE(restarted->currentUser());
    EXPECT_EQ(restarted->currentUser()->guid(), kGUID);
    EXPECT_EQ(restarted->currentUser()->token(), secondToken);
    EXPECT_EQ(restarted->state(), KZDeviceState_Unreachable);
    const std::size_t atRestart = service.peer().requestCount();
    restarted->setValue(Value(true), KZDeviceAllowAutoconnectProperty);
    restarted->setValue(Value(true), KZDeviceEnabledProperty);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return restarted->state() == KZDeviceState_Connected; }));
    drainClient(restarted);
    bool authorised = false;
    const auto afterRestart = service.peer().requests();
    for (std::size_t i = atRestart; i < afterRestart.size(); ++i) {
        if (afterRestart[i].path == "/v1/system/offerings") {
            authorised = afterRestart[i].header("authorization") == "KZCToken " + secondToken;
        }
    }
    EXPECT_TRUE(authorised) << "the restored token signs the requests";
    EXPECT_EQ(cloudItems().size(), 40u);
    EXPECT_EQ(service.signInAuthorizations().size(), 2u) << "no new sign-in after the restart";
}

TEST_F(CloudDeviceRoadTest, ADeletedItemLeavesTheServiceAndTheLibrary) {
    service.setLibrary(3, 40);
    auto cloud = makeCloud();
    signInAndList(cloud, 3);
    auto item = cloudItem("item-1");
    ASSERT_TRUE(item);
    std::optional<NSErrorPtr> answer;
    cloud->deleteMediaItem(item, [&answer](const NSErrorPtr& error) { answer = error; });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    const auto deletes = requestsTo("DELETE", "/v1/media_info/root/items/item-1");
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_NE(deletes.front().target.find("action=delete_from_all"), std::string::npos) << deletes.front().target;
    EXPECT_EQ(service.itemIDs(), (std::vector<std::string>{"item-0", "item-2"}));
    settleLibrary();
    EXPECT_FALSE(cloudItem("item-1"));
    EXPECT_EQ(cloudItems().size(), 2u);
}

}  // namespace
}  // namespace cloud_device_test
