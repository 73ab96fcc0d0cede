// The cloud's remaining work end to end against the loopback cloud service, with the real media-API
// client and a signed-in user: a phone-only video shared with a recipient is uploaded first (curl sends
// the file to the service's upload URL, the transfer finishes with the service's answer) and the share
// reaches the service with the new item's id; a collection made with three items completes its batch
// once although the app restarts while two of them upload; deleting from all removes an item from the
// service and the library; the phone registers itself and publishes its hub interface.

#include <gtest/gtest.h>

#include <fstream>

#include "app/ApplicationSupport/KZBackgroundTaskManager.h"
#include "app/ApplicationSupport/KZUniqueIdentifier.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/UploadManager/KZZozOzivaz.h"
#include "platform/foundation/json.h"
#include "tests/support/action_flow_test_support.h"
#include "tests/support/cloud_device_test_fixture.h"
#include "tests/support/curl_client.h"
#include "tests/support/stand_in_hub_server.h"
#include "tests/support/stand_in_transfers.h"

namespace cloud_device_test {
namespace {

class CloudSharingRoadTest : public CloudDeviceTest {
protected:
    void signInAndList(const std::shared_ptr<KZCloudDevice>& cloud, std::size_t expected) {
        ASSERT_FALSE(signIn(cloud));
        ASSERT_EQ(cloud->state(), KZDeviceState_Connected);
        // Both conditions are needed: the item count can be right while the refresh is still
        // running.
        ASSERT_TRUE(runMainRunLoopUntil([&] { return !cloud->isRefreshing() && cloudItems().size() == expected; },
                                        kLibraryListingWait));
        settleLibrary();
    }

    // Searches the current library on each call, so it can be used inside a run loop predicate.
    // Null means the item is not there, which the deletion test relies on.
    KZMediaItemPtr libraryItem(const std::string& id) {
        for (const auto& item : cloudItems()) {
            if (item->persistentId() == Value(id)) return item;
        }
        return nullptr;
    }

    // A video only on this phone, with its file.
    KZMediaItemPtr phoneVideo(const std::string& id) {
        const std::string file = home.path() + "/" + id + ".mp4";
        // The temporary stream closes at the end of this statement, so all 2048 bytes are on disk
        // before the item refers to the file.
        std::ofstream(file) << std::string(2048, 'p');
        // The local device type and identifier make this an item the cloud does not have, so
        // sharing it or adding it to a collection needs an upload first.
        return std::make_shared<HeldItem>(KZDeviceType_Local, ValueDictionary{{KZMediaItemPropertyPersistentID, Value(id)},
                                                                             {KZMediaItemPropertyDeviceID, Value(KZLocalDeviceIdentifier)},
                                                                             {KZMediaItemPropertyTitle, Value("Phone " + id)},
                                                                             {KZMediaItemPropertyShareState, Value(1)},
                                                                             {KZMediaItemPropertyAssetURL, Value(NSURL::fileURLWithPath(file))}});
    }

    // What the transfer layer does with an upload: the cloud device's upload object, sent by curl; the
    // service's answer.
    std::string uploadThroughTheService(const std::shared_ptr<KZCloudDevice>& cloud, const KZMediaItemPtr& item) {
        NSObjectPtr made;
        // The completion has to run before this call returns, because made is read on the very
        // next line.
        cloud->uploadForMediaItem(item, nullptr,
                                  {{KZDeviceUploadPropertyContentType, "video/mp4"},
                                   {KZDeviceUploadPropertyFilePathOverride, item->assetURL().path()}},
                                  [&made](const NSObjectPtr& upload, const NSErrorPtr&) { made = upload; });
        auto upload = std::dynamic_pointer_cast<KZZozOzivaz>(made);
        // ASSERT macros need a void function, so the check is an EXPECT with an explicit return
        // that keeps the null upload from being used below.
        EXPECT_TRUE(upload);
        if (!upload) return {};
        // The --resolve option points the media host name at the loopback interface without a name
        // lookup, while the URL and the certificate check keep the real name. With --data-binary
        // the file's bytes go out unchanged.
        CurlAnswer sent = runCurl({"--cacert", LoopbackMediaAPIPeer::tlsCertificateFile(), "--resolve",
                                   "media.cloud.localhost:" + std::to_string(service.peer().port()) + ":127.0.0.1", "-H",
                                   "Content-Type: video/mp4", "--data-binary", "@" + upload->fileURL().path(),
                                   upload->uploadURL().absoluteString()});
        EXPECT_EQ(sent.status, 201);
        return sent.body;
    }
};

TEST_F(CloudSharingRoadTest, APhoneVideoIsUploadedAndThenSharedWithTheNewCloudItem) {
    StandInTransfers transfers;
    action_test::TrackedEvents tracked{action_test::TrackedEvents::CloudEnvironment::AsSet};
    service.setLibrary(3, 10);
    auto cloud = makeCloud();
    signInAndList(cloud, 3);
    // Watches failure as well as success, so the wait for one notification also ends when the
    // share fails, and the name check then tells which it was.
    PostedNotifications notes({KZCloudDeviceItemShareFinished, KZCloudDeviceItemShareFailed});
    auto phone = phoneVideo("beach");
    cloud->shareMediaItem(phone, KZCloudDevice::recipientsArrayFromEmailArray({"bo@example.com", "al@example.com"}, {"email", "email"}),
                          std::string("Our beach"), std::string("share-1"), std::nullopt, 1, 1, {});
    ASSERT_TRUE(runMainRunLoopUntil([&] { return transfers.made.size() == 1; }));
    EXPECT_EQ(transfers.requests.front().purpose, 4);
    EXPECT_EQ(transfers.requests.front().destination.get(), cloud.get());

    const std::string answer = uploadThroughTheService(cloud, phone);
    Value uploaded = NSJSONSerialization::JSONObjectWithString(answer);
    // The service picks this id during the upload, so the share's path and the library lookup can
    // only be built from its answer.
    const std::string newID = uploaded["id"].stringValue();
    ASSERT_FALSE(newID.empty()) << answer;
    transfers.made.front()->finishWithResponse(answer);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return notes.posted.size() == 1; }));
    EXPECT_EQ(notes.posted.front().name, KZCloudDeviceItemShareFinished);
    // The notification carries the phone's own item, the very object that was shared, not the new
    // cloud item.
    EXPECT_EQ(notes.posted.front().userInfo.at(KZCloudDeviceSharedItemKey).asObject().get(), phone.get());
    EXPECT_EQ(notes.posted.front().userInfo.at(KZCloudDeviceSharedNotificationIdentifierKey), Value("share-1"));
    auto shares = requestsTo("POST", "/v1/media_info/" + newID + "/share/recipients");
    ASSERT_EQ(shares.size(), 1u);
    Value body = NSJSONSerialization::JSONObjectWithString(shares.front().body);
    EXPECT_EQ(body["recipients"][0]["email"], Value("bo@example.com"));
    EXPECT_EQ(body["recipients"][1]["email"], Value("al@example.com"));
    EXPECT_EQ(body["note"], Value("Our beach"));
    // The share is reported as every share is (no recipient count, captioned); events reach the analytics
    // client on its queue.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return tracked.eventsNamed("Share").size() == 1; }));
    const Value share(tracked.eventsNamed("Share").front());
    EXPECT_EQ(share["Total_Recipients"], Value("0"));
    EXPECT_EQ(share["Captioned"], Value("True"));
    EXPECT_EQ(share["Status"], Value("Success"));
    // The item is null until the library has it, hence the check before its state is read. Only
    // bit 2 is tested, as other bits may be set too.
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        auto item = libraryItem(newID);
        return item && (item->shareState() & 2);
    })) << "the new cloud item is in the library, shared by the user";
}

TEST_F(CloudSharingRoadTest, ACollectionOfThreeCompletesOnceAcrossARestart) {
    StandInTransfers transfers;
    service.setLibrary(3, 10);
    auto cloud = makeCloud();
    signInAndList(cloud, 3);
    // Fixes the collection's id in advance, so that the paths of the later item requests are
    // known.
    service.peer().script("POST", "/v1/media_info", LoopbackMediaAPIAnswer::json(201, R"({"id":"col-1"})"));
    auto first = phoneVideo("p1");
    auto second = phoneVideo("p2");
    // The library item can be added at once, while the two phone videos need uploads. The wait
    // below therefore expects two transfers and one items request.
    cloud->createCollection("Summer", {libraryItem("item-1"), first, second}, std::optional<std::string>(), {});
    ASSERT_TRUE(runMainRunLoopUntil([&] { return transfers.made.size() == 2 && !requestsTo("POST", "/v1/media_info/col-1/items").empty(); }));
    drainClient(cloud);
    // The service has both files before the restart, but neither transfer is finished, so the
    // device has not yet learned of the new ids.
    std::vector<std::string> answers{uploadThroughTheService(cloud, first), uploadThroughTheService(cloud, second)};

    // The app restarts while both upload; the restored device signs in with its stored user.
    cloud->tearDown();
    // Created after the tear-down, so only what is posted from then on counts.
    PostedNotifications notes({KZCloudDeviceCollectionAddFinishedNotification});
    auto restarted = makeCloud();
    ASSERT_TRUE(restarted->currentUser());
    std::vector<std::shared_ptr<StandInUploadTransfer>> restored;
    for (const auto& item : {first, second}) {
        // New transfer objects aimed at the restarted device; those made before the restart are
        // never finished. The device has to match them to the batch it began earlier.
        restored.push_back(std::make_shared<StandInUploadTransfer>(KZDeviceMediaTransferTypeUpload, item, nullptr, restarted));
    }
    restored[0]->finishWithResponse(answers[0]);
    drainClient(restarted);
    EXPECT_TRUE(notes.posted.empty()) << "one upload still runs";
    restored[1]->finishWithResponse(answers[1]);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return notes.posted.size() == 1; }));
    // Draining before the second count gives a duplicate notification the chance to show up.
    drainClient(restarted);
    EXPECT_EQ(notes.posted.size(), 1u);
    const auto& entries = notes.posted.front().userInfo;
    // One entry for each item of the collection, including the one added before the restart.
    EXPECT_EQ(entries.size(), 3u);
    for (const auto& [key, entry] : entries) {
        EXPECT_EQ(entry[KZCloudDeviceCollectionNotificationCollectionIDKey], Value("col-1"));
        EXPECT_EQ(entry[KZCloudDeviceCollectionNotificationStatusKey], Value(KZCloudDeviceCollectionNotificationStatusDone)) << key;
    }
    // One request before the restart and two after it make three, so no item was added twice.
    EXPECT_EQ(requestsTo("POST", "/v1/media_info/col-1/items").size(), 3u);
}

TEST_F(CloudSharingRoadTest, DeletionFromAllRegistrationAndTheHubInterface) {
    StandInTransfers transfers;
    StandInHubServerInstallation hub(8080);
    service.setLibrary(3, 10);
    auto cloud = makeCloud();
    cloud->setCurrentIPAddressProvider([] { return std::string("127.0.0.1"); });
    signInAndList(cloud, 3);

    LoopbackMediaAPIAnswer deleted;
    deleted.status = 204;
    service.peer().script("DELETE", "/v1/media_info/root/items/item-2", deleted);
    // Both completions below write to these two variables by reference.
    int calls = 0;
    NSErrorPtr error;
    cloud->deleteMediaItem(libraryItem("item-2"), [&](const NSErrorPtr& answer) {
        ++calls;
        error = answer;
    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return calls == 1; }));
    // The message is evaluated only if the check fails, so a null error is never dereferenced
    // here.
    EXPECT_FALSE(error) << error->localizedDescription();
    EXPECT_EQ(requestsTo("DELETE", "/v1/media_info/root/items/item-2").size(), 1u);
    EXPECT_FALSE(libraryItem("item-2"));
    EXPECT_EQ(cloudItems().size(), 2u);

    // Without the reset the next wait would end at once, on the deletion's call.
    calls = 0;
    cloud->addCurrentDeviceWithCompletionHandler([&](const NSErrorPtr& answer) {
        ++calls;
        error = answer;
    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return calls == 1; }));
    EXPECT_FALSE(error);
    auto registrations = requestsTo("POST", "/v1/users/guid-ann/devices");
    ASSERT_EQ(registrations.size(), 1u);
    // The registration goes to the users host, a subdomain of the service's base host, not to the
    // base host itself.
    EXPECT_EQ(registrations.front().header("host"), "users." + service.baseHostAndPort());
    EXPECT_EQ(NSJSONSerialization::JSONObjectWithString(registrations.front().body)["id"],
              Value(KZUniqueIdentifier::deviceIdentifierForVendor()));

    const std::string update = "/v1/users/guid-ann/devices/" + KZUniqueIdentifier::deviceIdentifierForVendor();
    NSNotificationCenter::defaultCenter().postNotificationName(KZDeviceHubInterfaceChangedNotification, Value());
    // Neither condition is enough alone: the task id may be invalid before the update begins, and
    // the request can be recorded before the update has ended.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return cloud->deviceHubInterfaceUpdateBgTaskID() == KZBackgroundTaskInvalid &&
                                                 !requestsTo("POST", update).empty(); }));
    // Takes the latest update, as more than one may have been sent.
    EXPECT_EQ(NSJSONSerialization::JSONObjectWithString(requestsTo("POST", update).back().body)["interfaces"][0],
              Value("127.0.0.1:8080"));
}

}  // namespace
}  // namespace cloud_device_test
