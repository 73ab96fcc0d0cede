#include "app/ApplicationSupport/KZVideoQualityUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/UIViewController+KZUIContext.h"
#include "app/Device/KZDeviceManager.h"
#include "tests/support/registered_test_devices.h"

namespace {

KZMediaItemPtr copyOn(const std::string& device, ValueDictionary properties) {
    properties[KZMediaItemPropertyDeviceID] = Value(device);
    properties[KZMediaItemPropertyGlobalPersistentID] = Value("g-1");
    properties[KZMediaItemPropertyAssetURL] = Value(NSURL::URLWithString("file:///" + device + "/video.mp4"));
    return KZMediaItem::mediaItemWithProperties(properties);
}

ValueDictionary height(int pixels) {
    return {{KZMediaItemPropertyVideoWidth, Value(pixels * 16 / 9)}, {KZMediaItemPropertyVideoHeight, Value(pixels)}};
}

class ContextScreen : public UIViewController, public KZUIContextInfoProviding {
public:
    explicit ContextScreen(ValueDictionary context) : context_(std::move(context)) {}
    std::optional<ValueDictionary> UIContextInfo() const override { return context_; }
    ValueDictionary context_;
};

class VideoQualityTest : public testing::Test {
protected:
    void SetUp() override {
        for (auto [identifier, type] : {std::pair{KZLocalDeviceIdentifier, KZDeviceType_Local}, std::pair{"cloud-q", KZDeviceType_Cloud},
                                        std::pair{"pc-q", KZDeviceType_PC}}) {
            if (KZDeviceManager::deviceManager()->deviceForIdentifier(identifier)) continue;
            auto device = std::make_shared<KZDevice>(identifier, type);
            device->setState(KZDeviceState_Connected);
            registerTestDevice(KZDeviceManager::deviceManager(), device);
            registered_.push_back(identifier);
        }
    }
    // The shared registry is left as it was found: a cloud device left behind would be the cloud of
    // later tests.
    void TearDown() override {
        for (const auto& identifier : registered_) unregisterTestDevice(KZDeviceManager::deviceManager(), identifier);
    }
    // A combined item: a camera-roll copy of the given height and a cloud copy of the given height.
    static KZMediaItemPtr combined(int localHeight, int cloudHeight) {
        ValueDictionary local = height(localHeight);
        local[KZMediaItemPropertyLocalFileLocation] = Value(8);
        return KZMediaItemVirtual::virtualMediaItemFromItems({copyOn("cloud-q", height(cloudHeight)), copyOn(KZLocalDeviceIdentifier, local)},
                                                             {});
    }

    std::vector<std::string> registered_;
};

TEST_F(VideoQualityTest, LevelsByHeightAndByBitRate) {
    const std::pair<float, int> heights[] = {{100, 1}, {319, 1}, {320, 3}, {360, 3}, {480, 4}, {720, 5}, {1079, 5}, {1080, 6}, {2160, 6}};
    for (const auto& [pixels, level] : heights) EXPECT_EQ(KZVideoQualityUtils::videoQualityForVideoSize(0, pixels), level) << pixels;
    EXPECT_EQ(KZVideoQualityUtils::videoQualityForVideoSize(1, std::nanf("")), -1);
    const std::pair<long, int> rates[] = {{0, 1}, {524999, 1}, {525000, 3}, {2449999, 3}, {2450000, 4}, {7000000, 5}, {14000000, 6}};
    for (const auto& [rate, level] : rates) EXPECT_EQ(KZVideoQualityUtils::videoQualityForBitrate(rate), level) << rate;
}

TEST_F(VideoQualityTest, LevelsOfItems) {
    EXPECT_EQ(KZVideoQualityUtils::videoQualityForMediaItem(copyOn(KZLocalDeviceIdentifier, height(720))), 5);
    EXPECT_EQ(KZVideoQualityUtils::videoQualityForMediaItem(copyOn(KZLocalDeviceIdentifier,
                                                                   {{KZMediaItemPropertyVideoWidth, Value(1920)},
                                                                    {KZMediaItemPropertyVideoHeight, Value(1080)}})),
              6);
    // A camera video without a known size: 9,000,000 bytes in 30 seconds are 2,400,000 bits per second.
    const ValueDictionary camera{{KZMediaItemPropertyLocalFileLocation, Value(8)},
                                 {KZMediaItemPropertyAssetFileSize, Value(9000000)},
                                 {KZMediaItemPropertyPlaybackDuration, Value(30.0)}};
    auto cameraVideo = copyOn(KZLocalDeviceIdentifier, camera);
    EXPECT_EQ(KZVideoQualityUtils::videoBitrateForMediaItem(*cameraVideo), 2400000);
    EXPECT_EQ(KZVideoQualityUtils::videoQualityForMediaItem(cameraVideo), 3);
    EXPECT_EQ(KZVideoQualityUtils::videoQualityForMediaItem(
                  copyOn("cloud-q", {{KZMediaItemPropertyMediaSource, Value("ios_camera")}, {KZMediaItemPropertyAssetFileSize, Value(9000000)},
                                     {KZMediaItemPropertyPlaybackDuration, Value(3.0)}})),
              6);
    EXPECT_EQ(KZVideoQualityUtils::videoQualityForMediaItem(copyOn("pc-q", {{KZMediaItemPropertyAssetFileSize, Value(9000000)}})), -1);
    EXPECT_EQ(KZVideoQualityUtils::videoBitrateForMediaItem(*copyOn("pc-q", {{KZMediaItemPropertyAssetFileSize, Value(1)}})), 0);
    // A size and duration whose rate no long holds: the most, not an overflowed cast.
    const auto absurd = copyOn(KZLocalDeviceIdentifier, {{KZMediaItemPropertyLocalFileLocation, Value(8)},
                                                          {KZMediaItemPropertyAssetFileSize, Value(static_cast<long long>(9e18))},
                                                          {KZMediaItemPropertyPlaybackDuration, Value(1e-9)}});
    EXPECT_EQ(KZVideoQualityUtils::videoBitrateForMediaItem(*absurd), std::numeric_limits<long>::max());
    EXPECT_EQ(KZVideoQualityUtils::videoQualityForMediaItem(absurd), 6);
}

TEST_F(VideoQualityTest, ReUploadLaddersGoFromTheCloudCopyUpToTheTarget) {
    EXPECT_EQ(KZVideoQualityUtils::availableVideoQualitiesForReuploadOfCloudMediaItem(combined(1080, 360), 6), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(KZVideoQualityUtils::availableVideoQualitiesForReuploadOfCloudMediaItem(combined(1080, 360), 5), (std::vector<int>{4, 5}));
    EXPECT_TRUE(KZVideoQualityUtils::availableVideoQualitiesForReuploadOfCloudMediaItem(combined(1080, 1080), 6).empty());
    for (int target : {2, 0, -1, 3})
        EXPECT_TRUE(KZVideoQualityUtils::availableVideoQualitiesForReuploadOfCloudMediaItem(combined(1080, 360), target).empty()) << target;
    EXPECT_TRUE(KZVideoQualityUtils::canReUploadMediaItem(combined(1080, 100), 3));
    EXPECT_FALSE(KZVideoQualityUtils::canReUploadMediaItem(copyOn("cloud-q", height(360)), 6)) << "not a combined item";

    EXPECT_TRUE(KZVideoQualityUtils::isCloudVideoQualityForItem(combined(1080, 360), 5));
    EXPECT_FALSE(KZVideoQualityUtils::isCloudVideoQualityForItem(combined(1080, 720), 5));
    auto cloudOnly = KZVideoQualityUtils::cloudMediaItemFromVirtualItem(combined(1080, 360));
    ASSERT_TRUE(cloudOnly);
    EXPECT_EQ(cloudOnly->deviceId(), std::optional<std::string>("cloud-q"));
    EXPECT_FALSE(KZVideoQualityUtils::cloudMediaItemFromVirtualItem(cloudOnly));
}

TEST_F(VideoQualityTest, QuickSharesAndTheCloudPreferenceOfScreens) {
    EXPECT_EQ(KZVideoQualityUtils::availableVideoQualityForSMSQuickShare(true, false, 4), 1);
    EXPECT_EQ(KZVideoQualityUtils::availableVideoQualityForSMSQuickShare(true, true, 4), 3);
    EXPECT_EQ(KZVideoQualityUtils::availableVideoQualityForSMSQuickShare(true, true, 1), 1);
    EXPECT_EQ(KZVideoQualityUtils::availableVideoQualityForSMSQuickShare(false, false, 4), 4);
    EXPECT_FALSE(KZVideoQualityUtils::shouldUploadVideoInLowResolution(false, false, 1));
    auto settings = KZApplicationSettings::sharedInstance();
    settings->setUploadQualityForCameraVideos(5);
    settings->setSmsQuickShareEnabled(false);
    EXPECT_EQ(KZVideoQualityUtils::videoQualityTargetForMultiselectReUpload(), 5);
    EXPECT_EQ(KZVideoQualityUtils::availableVideoQualityForSMSQuickShare(), 5);
    EXPECT_EQ(KZVideoQualityUtils::videoQualityTargetForSingleReUpload(), 6);

    const std::pair<ValueDictionary, bool> screens[] = {
        {UIContextInfoWithPage(1), true}, {UIContextInfoWithPage(2, 1), true}, {UIContextInfoWithPage(2, 3), false},
        {UIContextInfoWithPage(3), false}};
    for (const auto& [context, prefersCloud] : screens) {
        auto screen = std::make_shared<ContextScreen>(context);
        EXPECT_EQ(KZVideoQualityUtils::shouldPreferCloudItemPresentedInViewController(screen), prefersCloud);
        EXPECT_EQ(KZVideoQualityUtils::videoQualityForMediaItem(combined(1080, 360), screen), prefersCloud ? 3 : 6);
    }
    EXPECT_EQ(KZVideoQualityUtils::videoQualityDescription(-1), std::optional<std::string>("None"));
    EXPECT_EQ(KZVideoQualityUtils::videoQualityDescription(6), std::optional<std::string>("Highest"));
    EXPECT_EQ(KZVideoQualityUtils::videoQualityDescription(7), std::nullopt);
}

}  // namespace
