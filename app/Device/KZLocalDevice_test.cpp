#include "app/Device/KZLocalDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/ChromeCast/KZChromeCastUtils.h"
#include "app/ChromeCast/KZChromeDevice.h"
#include "app/Device/KZAuthHelper.h"
#include "app/Device/KZDeviceManager.h"
#include "app/Device/KZTessolanWebVideoDevice.h"
#include "platform/dispatch/test_support.h"
#include "platform/foundation/ns_bundle.h"
#include "tests/support/registered_test_devices.h"
#include "tests/support/stand_in_hub_server.h"

namespace {

// An item whose device-type mask the test chooses.
class MaskedLocalTestItem : public KZMediaItem {
public:
    MaskedLocalTestItem(unsigned mask, ValueDictionary properties) : KZMediaItem(properties), mask_(mask) {}
    unsigned deviceTypeMask() const override { return mask_; }

private:
    unsigned mask_;
};

KZMediaItemPtr localTestItem(unsigned mask = KZDeviceType_Local) {
    return std::make_shared<MaskedLocalTestItem>(
        mask, ValueDictionary{{KZMediaItemPropertyPersistentID, "pid 7"},
                              {KZMediaItemPropertyDeviceID, KZLocalDeviceIdentifier},
                              {KZMediaItemPropertyAssetFileName, "clip.mp4"},
                              {KZMediaItemPropertyAssetURL, Value(NSURL::fileURLWithPath("/tmp/clip.mp4"))}});
}

class WebVideoDownloads : public KZTessolanWebVideoDevice {
public:
    using KZTessolanWebVideoDevice::KZTessolanWebVideoDevice;
    bool itemCanBeDownloaded(const std::shared_ptr<KZMediaItem>&) const override { return downloadable; }
    bool downloadable = false;
};

TEST(KZLocalDevice, IdentityAndTransferRuleByTypeMask) {
    auto device = std::make_shared<KZLocalDevice>();
    EXPECT_EQ(device->identifier(), KZLocalDeviceIdentifier);
    EXPECT_EQ(device->model(), KZLocalDeviceIdentifier);
    EXPECT_EQ(device->state(), KZDeviceState_Connected);
    EXPECT_TRUE(device->canRenameMediaItem(nullptr));

    auto web = std::make_shared<WebVideoDownloads>("local.test.web");
    registerTestDevice(KZDeviceManager::deviceManager(), web);
    const struct {
        unsigned mask;
        bool webDownloadable;
        bool transferable;
    } cases[] = {{5, false, false},   {4, false, true},   {2, false, true},    {16, false, true},
                 {1024, false, false}, {1024, true, true}, {512, false, false}, {0, true, false}};
    for (const auto& c : cases) {
        web->downloadable = c.webDownloadable;
        EXPECT_EQ(device->canTransferMediaItem(localTestItem(c.mask)), c.transferable) << "mask " << c.mask;
    }
    unregisterTestDevice(KZDeviceManager::deviceManager(), "local.test.web");
}

struct CastAnswer {
    std::atomic<bool> answered{false};
    KZResolvedPlayback playback;
};

// Casts an item from the phone to a receiver at 10.0.0.9, with a recorded token.
class LocalCastTest : public testing::Test {
protected:
    void SetUp() override {
        KZChromeCastUtils::setCastabilityCheck([this](const KZMediaItemPtr&, KZChromeCastUtils::CastableHandler handler) {
            handler(castError);
        });
        KZAuthHelper::setCastTokenGenerator(
            [this](const NSURL& url, const std::string& ip, const std::string& ts, const std::string& serverID, bool) {
                std::lock_guard lock(mutex);
                tokenInputs.push_back(url.absoluteString() + "|" + ip + "|" + ts + "|" + serverID);
                return "tk" + std::to_string(tokenInputs.size());
            });
    }
    void TearDown() override {
        KZChromeCastUtils::setCastabilityCheck(nullptr);
        KZAuthHelper::setCastTokenGenerator(nullptr);
    }

    KZResolvedPlayback cast(const NSObjectPtr& receiver) {
        auto answer = std::make_shared<CastAnswer>();
        device->resolvePlaybackURL(localTestItem(), 0, receiver, 0, [answer](const KZResolvedPlayback& playback) {
            answer->playback = playback;
            answer->answered = true;
        });
        EXPECT_TRUE(drainMainUntil([&] { return answer->answered.load(); }));
        return answer->playback;
    }

    std::shared_ptr<KZLocalDevice> device = std::make_shared<KZLocalDevice>();
    NSObjectPtr receiver = std::make_shared<KZChromeDevice>("10.0.0.9", "Living room");
    NSErrorPtr castError;
    std::mutex mutex;
    std::vector<std::string> tokenInputs;
};

TEST_F(LocalCastTest, EveryCastGetsItsOwnSessionTimeAndTokenOnTheHubServer) {
    StandInHubServerInstallation hub(18123);
    const auto before = static_cast<long long>(NSDate::date().timeIntervalSince1970() * 1000) - 1;
    const auto first = cast(receiver);
    const auto second = cast(receiver);
    const auto after = static_cast<long long>(NSDate::date().timeIntervalSince1970() * 1000) + 1;
    std::vector<std::string> sessions;
    for (const auto* answer : {&first, &second}) {
        ASSERT_FALSE(answer->error);
        EXPECT_EQ(answer->deliveryType, 3);
        EXPECT_FALSE(answer->flag);
        const NSURL* url = answer->properties[KZMediaItemPropertyAssetURL].asURL();
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString().rfind("http://", 0), 0u);
        EXPECT_NE(url->absoluteString().find(":18123/download?"), std::string::npos) << url->absoluteString();
        EXPECT_EQ(valueForParameter(*url, "id", true), "pid 7");
        EXPECT_EQ(valueForParameter(*url, "mediaextension"), "mp4");
        const auto ts = std::stoll(valueForParameter(*url, "ts").value_or("0"));
        EXPECT_GE(ts, before);
        EXPECT_LE(ts, after);
        sessions.push_back(valueForParameter(*url, "cc_sid").value_or(""));
    }
    EXPECT_NE(sessions[0], sessions[1]);
    EXPECT_FALSE(sessions[0].empty());
    EXPECT_EQ(valueForParameter(*first.properties[KZMediaItemPropertyAssetURL].asURL(), "tk"), "tk1");
    EXPECT_EQ(valueForParameter(*second.properties[KZMediaItemPropertyAssetURL].asURL(), "tk"), "tk2");
    ASSERT_EQ(tokenInputs.size(), 2u);
    EXPECT_NE(tokenInputs[0].find("cc_sid=" + sessions[0] + "|10.0.0.9|"), std::string::npos) << tokenInputs[0];
}

TEST_F(LocalCastTest, FailuresWithoutTheHubServerOrCastability) {
    {
        StandInHubServerInstallation hub;
        hub.server->running = false;
        const auto answer = cast(receiver);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->domain(), "com.mirovo");
        EXPECT_EQ(answer.error->code(), -1);
        EXPECT_EQ(answer.error->localizedDescription(), NSLocalizedString("LOCAL_MEDIA_SERVER_NOT_ACCESSIBLE"));
        EXPECT_EQ(answer.bitRate, -1);
        EXPECT_TRUE(answer.properties.isNone());
    }
    {
        StandInHubServerInstallation hub;
        castError = NSError::errorWithDomain("KZChromeCast", -2);
        const auto answer = cast(receiver);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->code(), -2);
        EXPECT_EQ(answer.deliveryType, 0);
        EXPECT_EQ(hub.server->queries, 0);
    }
}

TEST_F(LocalCastTest, PlaybackWithoutAReceiverPlaysTheOwnFileAndLeavesTheHubServerAlone) {
    StandInHubServerInstallation hub;
    const auto answer = cast(nullptr);
    EXPECT_FALSE(answer.error);
    EXPECT_EQ(answer.deliveryType, 1);
    EXPECT_TRUE(answer.properties.isNone());
    EXPECT_EQ(hub.server->queries, 0);
}

TEST(KZLocalDevice, ArtworkURLsOnTheHubServer) {
    auto device = std::make_shared<KZLocalDevice>();
    auto item = localTestItem();
    {
        StandInHubServerInstallation hub(18124);
        const NSURL plain = device->downloadURLForMediaItem(*item, CGSize{0, 90});
        EXPECT_NE(plain.absoluteString().find(":18124/image?id=pid%207"), std::string::npos) << plain.absoluteString();
        EXPECT_FALSE(valueForParameter(plain, "width"));
        EXPECT_FALSE(valueForParameter(plain, "height"));
        const NSURL sized = device->downloadURLForMediaItem(*item, CGSize{120.7, 90});
        EXPECT_EQ(valueForParameter(sized, "width"), "120");
        EXPECT_EQ(valueForParameter(sized, "height"), "90");
        EXPECT_EQ(device->resolvedRemoteArtworkURL(item).absoluteString(), plain.absoluteString());
        hub.server->aboutToStop = true;
        EXPECT_TRUE(device->downloadURLForMediaItem(*item, CGSize{1, 1}).absoluteString().empty());
    }
    EXPECT_TRUE(device->resolvedRemoteArtworkURL(item).absoluteString().empty());  // the app's server does not run yet
}

}  // namespace
