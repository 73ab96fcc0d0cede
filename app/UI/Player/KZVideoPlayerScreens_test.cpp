/*
 * Runs one pass for the phone and one for the tablet, each taking the player screen through
 * playing, an error alert and casting, with a snapshot of every stage. The values in the view tree
 * are checked as well, so a wrong time or title is reported by name and not just as a changed
 * picture. Within a pass the order matters: the idiom comes before the window, the engine setup
 * and cast services before the open that uses them. The shared services are reset at the end, so
 * that the second pass does not start out casting.
 */
#include <gtest/gtest.h>

#include "app/UI/Player/KZVideoPlayerScreenTest.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_image_view.h"
#include "tests/support/ui_snapshot.h"

namespace {

// A frame of the video: a ramp from blue to orange under a dark band.
UIImagePtr playerTestFrame(std::uint32_t width, std::uint32_t height) {
    // Four bytes a pixel. The width is widened first so that the product is computed in size_t.
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
            // For a height of 180 this marks rows 61 to 89, both limits being exclusive.
            const bool band = y > height / 3 && y < height / 2;
            // Multiplying before dividing keeps the ramp smooth in integers. At width 320 red runs
            // from 40 to 239 and blue from 220 down to 41, so both fit a byte.
            p[0] = static_cast<std::uint8_t>(band ? 30 : 40 + 200 * x / width);
            p[1] = static_cast<std::uint8_t>(band ? 30 : 90);
            p[2] = static_cast<std::uint8_t>(band ? 30 : 220 - 180 * x / width);
            p[3] = 255;
        }
    return std::make_shared<UIImage>(width, height, std::move(rgba));
}

class VideoPlayerScreensTest : public PlayerScreenTest {};

TEST_F(VideoPlayerScreensTest, ThePlayerScreenWithTestDataOnBothIdioms) {
    // Without this setting the bar would report the whole length as available instead of the 2400
    // s buffered.
    NSUserDefaults::standardUserDefaults()->setObject(Value(true), "bufferingProgressBarEnabled");
    for (auto idiom : {UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad}) {
        const std::string name = idiom == UIUserInterfaceIdiom::Pad ? "tablet" : "phone";
        SCOPED_TRACE(name);
        environment_.setIdiom(idiom);
        // SetUp showed its window under the earlier idiom; it is replaced by a new one with the
        // same root, so that the screen is built for this idiom.
        window_->setHidden(true);
        window_ = UITestEnvironment::showWithRoot(root_);
        engines_.configure = [](ScriptedPlayerEngine& engine) {
            auto picture = std::make_shared<UIImageView>(playerTestFrame(320, 180));
            picture->setContentMode(UIViewContentModeScaleToFill);
            engine.pictureView = picture;
            engine.sourceType = KZMediaSourceTypeStreaming;
            engine.buffered = 2400;
        };
        auto screen = open({makeItem("Summer holiday at the lake")});
        ready(3600);
        engine()->postTime(1200);
        UITestEnvironment::advance(0.5);
        screen->userInterface()->setVideoNaturalSize(CGSizeMake(1280, 720));
        screen->userInterface()->setVisible(true, false);
        // Layout and queued work are finished first, so the checks and the snapshot see a settled
        // screen.
        window_->layoutIfNeeded();
        UITestEnvironment::drainMainRunLoop();

        // What the screen shows, in its view tree.
        const auto& overlay = *screen->userInterface();
        EXPECT_TRUE(overlay.visible());
        EXPECT_EQ(overlay.title(), "Summer holiday at the lake");
        EXPECT_DOUBLE_EQ(overlay.playbackTime(), 1200);
        EXPECT_DOUBLE_EQ(overlay.playbackDuration(), 3600);
        EXPECT_DOUBLE_EQ(overlay.availableDuration(), 2400);
        EXPECT_TRUE(overlay.isSourceVisible());
        EXPECT_NE(overlay.sourceText().find("Kitchen Phone"), std::string::npos);
        UISnapshotScreen(1, name + "-playing");

        // The screen ends with an error; its alert shows over the screen it came from.
        engine()->time = 1300;
        // Code 413 gets a title of its own, which shows that the alert is chosen by the error. The
        // wait asks for the dismissal and the alert together, since the snapshot needs both.
        engine()->postFinish(NSError::errorWithDomain("hub", 413));
        ASSERT_TRUE(pump([&] { return !isPresented() && topAlert(); }));
        EXPECT_EQ(topAlert()->title(), NSLocalizedString("MP_PC_UPDATE_REQUIRED_TITLE"));
        EXPECT_EQ(topAlert()->buttonTitleAtIndex(0), NSLocalizedString("SH_OK"));
        UISnapshotScreen(1, name + "-error-alert");
        topAlert()->tapButtonAtIndex(0);

        // Casting: the receiver's look with its name.
        KZPlayerScreenServices services;
        auto receiver = std::make_shared<NSObject>();
        // One receiver available and already selected, so the screen opens straight into casting
        // with no change notice posted.
        services.castReceiverCount = [] { return 1; };
        services.selectedCastDevice = [receiver] { return receiver; };
        services.castDeviceFriendlyName = [](const NSObjectPtr&) { return std::string("Living Room TV"); };
        KZPlayerScreenServices::setShared(services);
        auto cast = open({makeItem("Summer holiday at the lake")});
        ready(3600);
        engine()->postTime(600);
        UITestEnvironment::advance(0.5);
        cast->userInterface()->setVisible(true, false);
        window_->layoutIfNeeded();
        UITestEnvironment::drainMainRunLoop();
        EXPECT_TRUE(cast->userInterface()->useChromecastUI());
        // The very object the service returned, not merely some receiver.
        EXPECT_EQ(cast->chromeCastPlaybackDevice(), receiver);
        UISnapshotScreen(1, name + "-casting");
        cast->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
        ASSERT_TRUE(pump([&] { return !isPresented(); }));
        KZPlayerScreenServices::setShared({});
    }
}

}  // namespace
