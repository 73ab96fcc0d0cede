#include "app/AssetLibrary/KZMediaItemAssetResolution.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "app/MediaPlayer/KZAssetMetadataKeys.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"

namespace {

using namespace media_test;

// What the handler saw: the result, the queue it ran on and how often it ran.
struct Outcome {
    KZPlayableAssetResolution result;
    DispatchQueuePtr queue;
    // Counted on every call, while result and queue are kept from the first one only, so a
    // repeated call shows here without overwriting what is compared.
    int calls = 0;
};

class KZMediaItemAssetResolutionTest : public ::testing::Test {
protected:
    // The device ID is written last and replaces one already in the properties, so the argument
    // decides which registered device the item is resolved by.
    KZMediaItemPtr itemOn(const std::string& deviceId, ValueDictionary properties) {
        properties[KZMediaItemPropertyDeviceID] = deviceId;
        return KZMediaItem::mediaItemWithProperties(properties);
    }

    // Resolves and waits for the first call of the handler, then a little more so that a second call
    // would be seen.
    Outcome resolve(const KZMediaItemPtr& item, int maxBitrate = 0, unsigned options = 0) {
        // The handler shares ownership of the outcome, the mutex and the promise. If the wait
        // below times out and the handler runs later, it still writes to live objects and not to a
        // stack frame that has gone.
        auto outcome = std::make_shared<Outcome>();
        auto mutex = std::make_shared<std::mutex>();
        auto done = std::make_shared<std::promise<void>>();
        item->resolvePlayableAssetForMaxBitrate(maxBitrate, nullptr, options,
            [outcome, mutex, done](const KZPlayableAssetResolution& result) {
                std::lock_guard lock(*mutex);
                // Only the first call may fulfil the promise; a second set_value would throw
                // std::future_error on the queue instead of showing up as calls == 2.
                if (++outcome->calls == 1) {
                    outcome->result = result;
                    outcome->queue = DispatchQueue::current();
                    done->set_value();
                }
            });
        EXPECT_EQ(done->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // Everything the resolution queued has run once a barrier on each queue it uses has passed.
        device->queue->sync([] {});
        DispatchQueue::global()->barrierSync([] {});
        // Assets have queues of their own, and work there can queue the handler on the global
        // queue again. That is why the global queue gets one barrier before this loop and another
        // after it: with the first alone, a late second call could be missed.
        for (const auto& asset : assets.made()) asset->queue->sync([] {});
        DispatchQueue::global()->barrierSync([] {});
        std::lock_guard lock(*mutex);
        return *outcome;
    }

    DeviceRegistration devices;
    AssetFactoryInstallation assets;
    // Declared after devices because its initializer registers through that member. Tests that
    // need another kind of device assign a new one here, so that resolve() drains the queue of the
    // device really in use.
    std::shared_ptr<ScriptedDevice> device =
        devices.add(std::make_shared<ScriptedDevice>("resolution.desktop", KZDeviceType_PC));
    NSURL url = NSURL::URLWithString("http://127.0.0.1:9/media/1.mp4");
};

TEST_F(KZMediaItemAssetResolutionTest, NoAssetURLFailsAtOnceWithoutAskingTheDevice) {
    auto item = itemOn("resolution.desktop", {{KZMediaItemPropertyTitle, "x"}});
    int calls = 0;
    KZPlayableAssetResolution seen;
    // Capturing locals by reference works because this failure is reported before the call
    // returns; the count is checked straight afterwards with no waiting.
    item->resolvePlayableAssetForMaxBitrate(0, nullptr, 0, [&](const KZPlayableAssetResolution& r) {
        ++calls;
        seen = r;
    });
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(seen.error);
    EXPECT_EQ(seen.error->domain(), NSPOSIXErrorDomain);
    // Code 2 in the POSIX domain is ENOENT, no such file or directory.
    EXPECT_EQ(seen.error->code(), 2);
    EXPECT_FALSE(seen.asset);
    EXPECT_EQ(seen.deliveryType, 0);
    EXPECT_EQ(seen.bitRate, -1);
    EXPECT_EQ(device->requests, 0);
}

TEST_F(KZMediaItemAssetResolutionTest, WithoutAResolvingDeviceTheHandlerRunsOnceWithTheUnknownContentError) {
    // No device is registered under this ID. The item carries a position of 7.0 so that the
    // expected 0 below proves a failed resolution does not pass the item's position on.
    auto item = itemOn("resolution.gone", {{KZMediaItemPropertyAssetURL, url}, {KZMediaItemPropertyLastPlayedPosition, 7.0}});
    int calls = 0;
    KZPlayableAssetResolution seen;
    item->resolvePlayableAssetForMaxBitrate(0, nullptr, 0, [&](const KZPlayableAssetResolution& r) {
        ++calls;
        seen = r;
    });
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(seen.error);
    EXPECT_EQ(seen.error->domain(), KZMediaPlayerControllerErrorDomain);
    EXPECT_EQ(seen.error->code(), -10000);
    EXPECT_EQ(seen.error->userInfo().at(NSURLErrorKey), Value(url));
    EXPECT_FALSE(seen.asset);
    EXPECT_EQ(seen.position, 0);
    EXPECT_EQ(seen.bitRate, -1);
}

TEST_F(KZMediaItemAssetResolutionTest, ADeviceErrorPassesThroughWithItsDeliveryTypeOnTheDevicesQueue) {
    // The reply has a bit rate of 800 as well as the error, yet -1 is expected: of the reply's
    // values set here, the delivery type survives a device error and the bit rate does not.
    device->reply.error = NSError::errorWithDomain("DeviceDomain", 42);
    device->reply.deliveryType = 3;
    device->reply.bitRate = 800;
    auto item = itemOn("resolution.desktop", {{KZMediaItemPropertyAssetURL, url}});
    Outcome outcome = resolve(item, 1500, 5);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.result.error, device->reply.error);
    EXPECT_EQ(outcome.result.deliveryType, 3);
    EXPECT_EQ(outcome.result.bitRate, -1);
    EXPECT_FALSE(outcome.result.asset);
    EXPECT_EQ(outcome.queue, device->queue);
    EXPECT_EQ(device->askedItem.lock(), item);
    EXPECT_EQ(device->askedBitrate, 1500);
    EXPECT_EQ(device->askedOptions, 5u);
    // A device error ends the resolution before the factory is asked for an asset.
    EXPECT_TRUE(assets.made().empty());
}

TEST_F(KZMediaItemAssetResolutionTest, TheDevicesAnswerOverridesAndRemovesMetadataAndSetsURLAndPosition) {
    NSURL signedURL = NSURL::URLWithString("http://127.0.0.1:9/signed/1.mp4");
    // One entry for each way an answer can act: the null removes the item's video codec, 96000
    // replaces the item's 64000, the signed URL replaces the item's URL, and the position replaces
    // the item's 9.0. The duration is missing from the answer, so the item's 61.5 has to come
    // through unchanged.
    device->reply.properties = ValueDictionary{{KZMediaItemPropertyVideoCodecs, Value::null()},
                                               {KZMediaItemPropertyAudioBitRate, 96000},
                                               {KZMediaItemPropertyAssetURL, signedURL},
                                               {KZMediaItemPropertyLastPlayedPosition, 500}};
    device->reply.deliveryType = 2;
    device->reply.bitRate = 1200;
    device->reply.cloudStatus = 4;
    device->reply.videoOrientation = 2;
    auto item = itemOn("resolution.desktop", {{KZMediaItemPropertyAssetURL, url},
                                              {KZMediaItemPropertyContainerFileType, 1},
                                              {KZMediaItemPropertyVideoCodecs, 1},
                                              {KZMediaItemPropertyAudioBitRate, 64000},
                                              {KZMediaItemPropertyPlaybackDuration, 61.5},
                                              {KZMediaItemPropertyLastPlayedPosition, 9.0}});
    Outcome outcome = resolve(item);
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.result.error);
    ASSERT_TRUE(outcome.result.asset);
    EXPECT_EQ(outcome.queue, DispatchQueue::global());
    EXPECT_EQ(outcome.result.asset->URL(), signedURL);
    // The device reports its position in milliseconds and the result is in seconds, so 500 becomes
    // 0.5. The item's own position is already in seconds and is not divided, as the next test
    // shows with 9.0.
    EXPECT_DOUBLE_EQ(outcome.result.position, 0.5);
    EXPECT_EQ(outcome.result.deliveryType, 2);
    EXPECT_EQ(outcome.result.bitRate, 1200);
    EXPECT_EQ(outcome.result.cloudStatus, 4);
    EXPECT_EQ(outcome.result.videoOrientation, 2);
    const ValueDictionary& metadata = assets.made().at(0)->metadata;
    // The key has to be absent, not present with a null value.
    EXPECT_EQ(metadata.count(KZAssetMetadataKeyVideoCodec), 0u);
    EXPECT_EQ(metadata.at(KZAssetMetadataKeyAudioBitRate), Value(96000));
    EXPECT_EQ(metadata.at(KZAssetMetadataKeyDuration), Value(61.5));
    EXPECT_EQ(metadata.at(KZAssetMetadataKeyContainerFileType), Value(1));
}

TEST_F(KZMediaItemAssetResolutionTest, WithoutADevicePositionTheItemsOwnSecondsAreUsed) {
    auto item = itemOn("resolution.desktop", {{KZMediaItemPropertyAssetURL, url}, {KZMediaItemPropertyLastPlayedPosition, 9.0}});
    Outcome outcome = resolve(item);
    ASSERT_TRUE(outcome.result.asset);
    EXPECT_EQ(outcome.result.asset->URL(), url);
    EXPECT_DOUBLE_EQ(outcome.result.position, 9.0);
    EXPECT_EQ(outcome.result.deliveryType, 1);
}

TEST_F(KZMediaItemAssetResolutionTest, AnItemOfUnknownContainerContributesNoMetadata) {
    // The device's answer is merged even though the item's own properties are dropped for
    // container type 0. The width of 640 must therefore be the whole metadata, and the title "T"
    // must not appear.
    device->reply.properties = ValueDictionary{{KZMediaItemPropertyVideoWidth, 640}};
    auto item = itemOn("resolution.desktop", {{KZMediaItemPropertyAssetURL, url},
                                              {KZMediaItemPropertyContainerFileType, 0},
                                              {KZMediaItemPropertyTitle, "T"}});
    resolve(item);
    ASSERT_EQ(assets.made().size(), 1u);
    EXPECT_EQ(assets.made()[0]->metadata, (ValueDictionary{{KZAssetMetadataKeyVideoWidth, 640}}));
}

TEST_F(KZMediaItemAssetResolutionTest, ProbingAndLoadingOnlyForTheDeviceTypesNamed) {
    struct Case {
        unsigned type;
        int containerStatus;
        bool probing;
        bool loads;
    };
    // Loading depends on both columns: the first two device types load the container type unless
    // it is already loaded, so unknown and failed both lead to a load. The last three types do not
    // load even when the status is unknown. Probing depends on the device type alone.
    const Case cases[] = {
        {KZDeviceType_Ruzizo, KZAssetValueStatusUnknown, true, true},
        {KZDeviceType_Ruzizo, KZAssetValueStatusLoaded, true, false},
        {KZDeviceType_Web, KZAssetValueStatusFailed, false, true},
        {KZDeviceType_Web, KZAssetValueStatusLoaded, false, false},
        {KZDeviceType_Cloud, KZAssetValueStatusUnknown, false, false},
        {KZDeviceType_Local, KZAssetValueStatusUnknown, false, false},
        {KZDeviceType_PC, KZAssetValueStatusUnknown, false, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        // Each case gets an identifier of its own, so a device registered by an earlier round
        // cannot answer for this one.
        std::string identifier = "resolution.typed." + std::to_string(index++);
        device = devices.add(std::make_shared<ScriptedDevice>(identifier, c.type));
        assets.configure = [&](StandInAsset& asset) { asset.containerTypeStatus = c.containerStatus; };
        // The factory's list grows over the rounds, so the check is for one more asset than
        // before, not for a total.
        std::size_t before = assets.made().size();
        Outcome outcome = resolve(itemOn(identifier, {{KZMediaItemPropertyAssetURL, url}}));
        ASSERT_EQ(assets.made().size(), before + 1);
        auto asset = assets.made().back();
        EXPECT_EQ(asset->loads, c.loads ? 1 : 0) << c.type;
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_EQ(outcome.queue, DispatchQueue::global());
        EXPECT_TRUE(outcome.result.asset);
        // Whether the factory may probe shows on a URL that neither its extension nor metadata decide.
        const int probesBefore = assets.probes;
        // The path has no file extension and the item has no container type. Only a probe can
        // settle what the content is, so an asset is expected exactly where probing is allowed.
        NSURL undecidedURL = NSURL::URLWithString("http://127.0.0.1:9/media/2");
        Outcome undecided = resolve(itemOn(identifier, {{KZMediaItemPropertyAssetURL, undecidedURL}}));
        EXPECT_EQ(assets.probes - probesBefore, c.probing ? 1 : 0) << c.type;
        EXPECT_EQ(static_cast<bool>(undecided.result.asset), c.probing) << c.type;
    }
}

TEST_F(KZMediaItemAssetResolutionTest, NoAssetOrNoPlayableContentGivesTheUnknownContentError) {
    NSURL signedURL = NSURL::URLWithString("http://127.0.0.1:9/signed/2.mp4");
    device->reply.properties = ValueDictionary{{KZMediaItemPropertyAssetURL, signedURL}};
    device->reply.bitRate = 700;
    auto item = itemOn("resolution.desktop", {{KZMediaItemPropertyAssetURL, url}});

    // The factory refuses every URL, so there is no asset whose URL could be named. The error then
    // carries the item's URL, although the device had answered with a signed one.
    assets.accept = [](const NSURL&) { return false; };
    Outcome none = resolve(item);
    ASSERT_TRUE(none.result.error);
    EXPECT_EQ(none.result.error->code(), -10000);
    EXPECT_EQ(none.result.error->userInfo().at(NSURLErrorKey), Value(url));  // the item's URL
    EXPECT_EQ(none.result.bitRate, -1);
    EXPECT_EQ(none.queue, DispatchQueue::global());

    assets.accept = nullptr;
    // Two ways of having nothing to play: no content access at all, and one constructed with 0.
    // Both entries are spelled as pointers to the base type so that the braced list has a single
    // element type.
    for (const auto& access : {std::shared_ptr<KZAssetContentAccess>(), std::shared_ptr<KZAssetContentAccess>(
                                                                          std::make_shared<StandInContentAccess>(0))}) {
        assets.configure = [access](StandInAsset& asset) { asset.contentAccess = access; };
        Outcome unplayable = resolve(item);
        ASSERT_TRUE(unplayable.result.error);
        EXPECT_EQ(unplayable.result.error->code(), -10000);
        EXPECT_EQ(unplayable.result.error->userInfo().at(NSURLErrorKey), Value(signedURL));  // the asset's URL
        EXPECT_FALSE(unplayable.result.asset);
        EXPECT_EQ(unplayable.result.position, 0);
        EXPECT_EQ(unplayable.calls, 1);
    }
}

TEST_F(KZMediaItemAssetResolutionTest, TheItemIsReadOnlyOnTheCallingQueue) {
    // The device changes the item while it answers: the metadata still holds what the item had when asked.
    class MutatingDevice : public ScriptedDevice {
    public:
        using ScriptedDevice::ScriptedDevice;
        void resolvePlaybackURL(const std::shared_ptr<KZMediaItem>& item, int maxBitrate, const NSObjectPtr& cast,
                                unsigned options, ResolvePlaybackHandler handler) override {
            // The change is made before the request is passed on, so it is in place by the time
            // the answer is handled. Reading the title only then would give "changed" instead of
            // "asked".
            item->setValue("changed", KZMediaItemPropertyTitle);
            ScriptedDevice::resolvePlaybackURL(item, maxBitrate, cast, options, std::move(handler));
        }
    };
    device = devices.add(std::make_shared<MutatingDevice>("resolution.mutating", KZDeviceType_Cloud));
    // The container type has to be non-zero here; with 0 or none the item would contribute no
    // metadata and there would be no title to compare.
    auto item = itemOn("resolution.mutating", {{KZMediaItemPropertyAssetURL, url},
                                               {KZMediaItemPropertyContainerFileType, 2},
                                               {KZMediaItemPropertyTitle, "asked"}});
    resolve(item);
    ASSERT_EQ(assets.made().size(), 1u);
    EXPECT_EQ(assets.made()[0]->metadata.at(KZAssetMetadataKeyTitle), Value("asked"));
}

TEST(KZMutableAssetValuesFromMediaItemProperties, MapsKeysAndRequiresAContainerWhenAsked) {
    // The persistent ID has no asset key and must vanish from the result. There is no container
    // type at first, so the same properties give three values without the requirement and none
    // with it.
    ValueDictionary properties{{KZMediaItemPropertyPlaybackDuration, 3.5},
                               {KZMediaItemPropertyAudioCodecs, 2},
                               {KZMediaItemPropertyTitle, "t"},
                               {KZMediaItemPropertyPersistentID, "not mapped"}};
    ValueDictionary expected{{KZAssetMetadataKeyDuration, 3.5}, {KZAssetMetadataKeyAudioCodec, 2}, {KZAssetMetadataKeyTitle, "t"}};
    EXPECT_EQ(KZMutableAssetValuesFromMediaItemProperties(properties, false), expected);
    EXPECT_TRUE(KZMutableAssetValuesFromMediaItemProperties(properties, true).empty());
    properties[KZMediaItemPropertyContainerFileType] = 0;
    EXPECT_TRUE(KZMutableAssetValuesFromMediaItemProperties(properties, true).empty());
    // Any container type other than 0 lifts the requirement, and the type itself then appears in
    // the result under its asset key.
    properties[KZMediaItemPropertyContainerFileType] = 7;
    expected[KZAssetMetadataKeyContainerFileType] = 7;
    EXPECT_EQ(KZMutableAssetValuesFromMediaItemProperties(properties, true), expected);
}

}  // namespace
