/*
 * Runs the real installation and then calls the installed services as the player screen would,
 * checking their effect on the transfer manager and on the share flow. The fixture installs before
 * the test body and puts the shared tables back afterwards.
 */
#include "app/UI/Player/KZPlayerScreens.h"

#include <gtest/gtest.h>

#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/UI/Player/KZMediaPlayerSharedURLResolverViewController.h"
#include "app/UI/Player/KZPlayerScreenServices.h"
#include "app/UI/ViewController/KZBrowsingActionFlows.h"
#include "app/UI/ViewController/KZMediaEntityActionSet.h"
#include "tests/support/temporary_home.h"

namespace {

// What the player screens' installation gives the player screen for its neighbours.
class PlayerScreensInstallTest : public testing::Test {
protected:
    PlayerScreensInstallTest() { KZInstallPlayerScreens(); }
    // The installation writes process-wide state, so each table it touched is reset here. The
    // reset of the browsing flows also drops the share handler set by the test, which refers to
    // local variables that are gone by now.
    ~PlayerScreensInstallTest() override {
        KZPlayerScreenServices::setShared({});
        KZBrowsingActionFlows::reset();
        KZUIFlowManager::installPlayerScreens({});
        KZMediaPlayerSharedURLResolverViewController::installEnvironment({});
    }
    // As a member it exists before the constructor body runs the installation, and it outlives the
    // resets in the destructor body.
    TemporaryHome home_{"player-screens-install"};
};

TEST_F(PlayerScreensInstallTest, StreamingHoldsTheTransferManagerAndTheShareButtonRunsTheShareFlow) {
    auto& services = KZPlayerScreenServices::shared();
    auto manager = KZDeviceMediaTransferManager::sharedManager();
    services.pauseAllTransfers();
    EXPECT_EQ(manager->state(), KZDeviceMediaTransferManager::StatePaused);
    // Also leaves the shared manager running for whatever test comes next.
    services.resumeAllTransfers();
    EXPECT_EQ(manager->state(), KZDeviceMediaTransferManager::StateRunning);
    EXPECT_TRUE(services.isHostReachable("127.0.0.1")) << "the loopback host is reachable while loopback is up";

    std::vector<KZMediaEntityPtr> shared;
    ValueDictionary tracking;
    // Replaced after the installation on purpose: the share service must pick up the handler
    // current at the call.
    KZBrowsingActionFlows::shared().performShareAction = [&](const KZMediaEntityActionSetPtr& set, const UIViewPtr&,
                                                             const UIViewControllerPtr&, const ValueDictionary& info,
                                                             std::function<void(bool)>) {
        shared = set->entities();
        tracking = info;
    };
    auto item = KZMediaItem::mediaItemWithProperties({{KZMediaItemPropertyPersistentID, Value("shared-1")}});
    services.shareMediaItem(item, nullptr);
    // An assertion that stops the test, since the next check would index an empty vector.
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0], item);
    EXPECT_EQ(tracking.at(KZDeviceTrackingTriggerKey).integerValue(), 4);
}

}  // namespace
