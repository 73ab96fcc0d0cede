// The player screen switching to and from a cast receiver, as the cast controller's notifications tell
// it: the start position of each switch, a pause kept across it, and an item the receiver refuses.

#include <gtest/gtest.h>

#include "app/AssetLibrary/KZMediaItemVirtual.h"
#include "app/Device/KZDevice.h"
#include "app/UI/Player/KZVideoPlayerScreenTest.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_notification_center.h"

namespace {

class VideoPlayerCastingTest : public PlayerScreenTest {
protected:
    // What the cast controller posts when the receiver changes (none: casting stops); a negative old
    // position is left out, as the controller does when nothing was cast.
    static void selectReceiver(const NSObjectPtr& receiver, double oldStreamPosition = -1) {
        ValueDictionary will;
        if (receiver) will[KZChromeCastSelectedDeviceKey] = Value(receiver);
        if (oldStreamPosition >= 0) will[KZChromeCastOldStreamPositionKey] = Value(oldStreamPosition);
        auto& center = NSNotificationCenter::defaultCenter();
        center.postNotificationName(KZChromeCastSelectedDeviceWillChangeNotification, Value(), will);
        center.postNotificationName(KZChromeCastSelectedDeviceDidChangeNotification, Value(),
                                    {{KZChromeCastSelectedDeviceKey, receiver ? Value(receiver) : Value::null()}});
    }
    // Waits until the switch prepared the entry again on a fresh engine.
    bool preparedAgain(const ScriptedPlayerEngine* before) {
        return pump([&] { return engine() && engine().get() != before && engine()->prepareCount == 1; });
    }

    const NSObjectPtr receiver_ = std::make_shared<NSObject>();
};

TEST_F(VideoPlayerCastingTest, StoppingACastResumesHereAtTheReceiversPosition) {
    devices_.add(std::make_shared<media_test::ScriptedDevice>("test.cloud", KZDeviceTypeCloud));
    struct Case {
        const char* name;
        const char* deviceID;
        double expectedStart;
    };
    const Case cases[] = {
        {"a cloud item resumes at the key frame before", "test.cloud", 50},
        {"a local item resumes where the receiver was", "test.phone", 57.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = open({makeItem(std::string("Cast ") + c.deviceID, c.deviceID)});
        ready(120);
        const auto* local = engine().get();
        selectReceiver(receiver_);
        ASSERT_TRUE(preparedAgain(local));
        ASSERT_TRUE(pump([&] { return screen->chromeCastPlaybackDevice() == receiver_; }));
        ready(120);

        const auto* casting = engine().get();
        selectReceiver(nullptr, 57.3);
        ASSERT_TRUE(preparedAgain(casting));
        EXPECT_FALSE(screen->chromeCastPlaybackDevice());
        EXPECT_NEAR(engine()->initialTime, c.expectedStart, 1e-4);
        screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
        ASSERT_TRUE(pump([&] { return !isPresented(); }));
    }
}

TEST_F(VideoPlayerCastingTest, ALocalItemWithACloudCopyCastsTheCloudCopy) {
    devices_.add(std::make_shared<media_test::ScriptedDevice>("test.cloud", KZDeviceTypeCloud));
    const ValueDictionary same{{KZMediaItemPropertyGlobalPersistentID, Value("g-holiday")}};
    auto here = makeItem("Holiday", KZLocalDeviceIdentifier, same);
    auto cloud = makeItem("Holiday", "test.cloud", same);
    auto both = KZMediaItemVirtual::virtualMediaItemFromItems({here, cloud}, {});
    ASSERT_TRUE(both->isVirtual());
    auto screen = open({both});
    ready(60);

    const auto* local = engine().get();
    selectReceiver(receiver_);
    ASSERT_TRUE(preparedAgain(local));
    ASSERT_EQ(screen->mediaItems().size(), 1u);
    auto casting = screen->mediaItems().front();
    EXPECT_NE(casting, both) << "the receiver gets the cloud copy";
    ASSERT_TRUE(casting->device());
    EXPECT_EQ(casting->device()->identifier(), "test.cloud");
    ready(60);

    const auto* cast = engine().get();
    selectReceiver(nullptr, 20);
    ASSERT_TRUE(preparedAgain(cast));
    EXPECT_EQ(screen->mediaItems().front(), both) << "the playlist shows the item again";
}

TEST_F(VideoPlayerCastingTest, APausedItemStaysPausedOnTheReceiver) {
    auto screen = open({makeItem("Paused clip")});
    ready(60);
    engine()->postTime(12);
    screen->videoUIPause();
    ASSERT_TRUE(screen->flags().paused);
    const auto* local = engine().get();
    selectReceiver(receiver_, 12);
    ASSERT_TRUE(preparedAgain(local));
    engine()->becomeReady(60);
    UITestEnvironment::advance(0.5);
    EXPECT_EQ(screen->chromeCastPlaybackDevice(), receiver_);
    EXPECT_NE(engine()->state, KZMediaPlaybackStatePlaying);
    EXPECT_TRUE(screen->flags().paused);
    EXPECT_NEAR(engine()->initialTime, 12, 1e-4) << "the receiver starts where the phone paused";
}

TEST_F(VideoPlayerCastingTest, AMusicItemCannotBeCast) {
    KZPlayerScreenServices services;
    services.isCastableMediaItem = [](const KZMediaItemPtr&, std::function<void(const NSErrorPtr&)> handler) {
        handler(NSError::errorWithDomain(KZChromeCastErrorDomain, -3));
    };
    KZPlayerScreenServices::setShared(services);
    auto screen = open({makeItem("Song of the phone")});
    ready(200);
    const auto* local = engine().get();
    selectReceiver(receiver_);
    ASSERT_TRUE(pump([&] { return topAlert() != nullptr; }));
    EXPECT_EQ(topAlert()->title(), NSLocalizedString("MP_NONCASTABLE_TITLE"));
    EXPECT_EQ(topAlert()->message(), NSLocalizedString("MP_NONCASTABLE_MESSAGE_LOCAL"));
    EXPECT_EQ(engine().get(), local) << "playback stays here";
    EXPECT_FALSE(screen->chromeCastPlaybackDevice());
    EXPECT_TRUE(screen->flags().paused) << "paused while the alert shows";
    topAlert()->tapButtonAtIndex(0);
    ASSERT_TRUE(pump([&] { return !screen->flags().paused; })) << "playing again once the alert is answered";
}

}  // namespace
