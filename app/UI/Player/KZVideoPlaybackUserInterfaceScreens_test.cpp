/*
 * Draws the filled player overlay in a window, saves a snapshot for each idiom and orientation,
 * and then checks layout and text. In the first test each pass goes from setup through rotation,
 * filling, popover and scrub to the snapshot, which comes before the checks so that a failed
 * expectation still leaves a picture. The second test turns the screen before the overlay is laid
 * out and checks the video's fitted rectangle. Both turn the shared application back to portrait
 * at the end, because an overlay is created from the main screen's bounds.
 */
#include <gtest/gtest.h>

#include "app/UI/Player/KZVideoPlaybackUserInterface.h"
#include "app/UI/Player/KZVideoPlaybackUserInterfaceTest.h"
#include "app/UI/Player/KZVolumeViewController.h"
#include "app/UI/ViewController/KZPopoverController.h"
#include "tests/support/ui_snapshot.h"

namespace {

// A screen whose view is the overlay and turns to any orientation.
class OverlayScreenController : public UIViewController {
public:
    KZVideoPlaybackUserInterfacePtr overlay;
    void loadView() override { setView(overlay); }
    UIInterfaceOrientationMask supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAll; }
};

// A picture of a frame: a blue-to-orange ramp with a dark band, so the bubble visibly holds an image.
UIImagePtr overlayTestFrame(std::uint32_t width, std::uint32_t height) {
    // One operand is widened to size_t first, so the product of width, height and the 4 bytes per
    // pixel isn't computed in 32 bits.
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = &rgba[(std::size_t{y} * width + x) * 4];
            // Both bounds are strict: a 180-row frame has its band on rows 61 to 89, a 90-row one
            // on rows 31 to 44.
            const bool band = y > height / 3 && y < height / 2;
            // Red climbs from 40 to 239 and blue falls from 220 to 41 across 320 columns; x stays
            // below width, so neither leaves the byte range and the unsigned subtraction can't
            // wrap.
            p[0] = static_cast<std::uint8_t>(band ? 30 : 40 + 200 * x / width);
            p[1] = static_cast<std::uint8_t>(band ? 30 : 90);
            p[2] = static_cast<std::uint8_t>(band ? 30 : 220 - 180 * x / width);
            p[3] = 255;
        }
    return std::make_shared<UIImage>(width, height, std::move(rgba));
}

class VideoOverlayScreensTest : public ::testing::Test {
protected:
    UITestEnvironment environment{"player-overlay-screens"};
};

TEST_F(VideoOverlayScreensTest, TheFilledOverlayDrawsOnBothIdiomsInBothOrientations) {
    for (auto idiom : {UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad}) {
        for (auto orientation : {UIInterfaceOrientationPortrait, UIInterfaceOrientationLandscapeLeft}) {
            const bool pad = idiom == UIUserInterfaceIdiom::Pad, landscape = orientation != UIInterfaceOrientationPortrait;
            const std::string name = std::string(pad ? "tablet" : "phone") + (landscape ? "-landscape" : "-portrait");
            SCOPED_TRACE(name);
            // Set before the overlay exists, because the preview size and the cache grid are
            // computed from the idiom: 1280x720 gives 160x90 previews on a phone and 200x113 on a
            // tablet.
            environment.setIdiom(idiom);
            auto screen = std::make_shared<OverlayScreenController>();
            screen->overlay = KZVideoPlaybackUserInterface::create(UIScreen::mainScreen()->bounds());
            auto& overlay = *screen->overlay;
            auto delegate = std::make_shared<KZRecordingVideoUIDelegate>();
            overlay.setDelegate(delegate);
            auto window = UITestEnvironment::showWithRoot(screen);
            auto app = UIApplication::sharedApplication();
            app->rotateToInterfaceOrientation(orientation);
            overlay.noteScreenOrientationDidChange();
            overlay.setStatusBarHeight(0);

            auto video = std::make_shared<UIImageView>(overlayTestFrame(320, 180));
            video->setContentMode(UIViewContentModeScaleToFill);
            overlay.setVideoView(video);
            overlay.setVideoNaturalSize(CGSizeMake(1280, 720));
            overlay.setTitle("Summer holiday at the lake");
            overlay.setShowsToolsButton(true);
            // Without this the touch down below would ask for no thumbnail, and there would be no
            // last request to answer.
            overlay.setShowsPreviewWhileScrubbing(true);
            overlay.setPlaybackDuration(3600);
            overlay.setPlaybackTime(1200);
            overlay.setAvailableDuration(2400);
            overlay.setPlayPauseButtonShowsPause(true);
            overlay.setSourceText("Playing from My Cloud");
            overlay.setSourceVisible(true);
            overlay.setSinkText("Playing on this phone");
            overlay.setSinkVisible(true);
            overlay.setActionListEnabled(true);
            overlay.setShareEnabled(true);
            overlay.setUploadEnabled(true);
            overlay.setUploadUploading(true);
            overlay.setUploadProgress(0.456f);
            overlay.setVisible(true, false);
            window->layoutIfNeeded();

            auto volume = std::make_shared<KZVolumeViewController>();
            auto popover = std::make_shared<KZPopoverController>(volume);
            popover->setPopoverContentSize(CGSizeMake(312, 47));
            popover->setPopoverBackgroundView(KZVolumePopoverBackgroundView::defaultPopoverBackgroundView());
            const auto& button = overlay.volumeButton();
            popover->presentPopoverFromRect(button->bounds(), button, UIPopoverArrowDirectionDown | UIPopoverArrowDirectionUp,
                                            UIInterfaceOrientationMaskAll, false);
            volume->volumeSlider()->setValue(0.7f);

            // A scrub at 40 % of the clip with its preview answered.
            auto& seekbar = *overlay.controlView()->seekbar();
            seekbar.setCurrentTime(1440);
            // Touch down starts the scrub and requests a thumbnail at once, which is the request
            // answered on the next line. The bubble doesn't exist yet, so the answer only goes
            // into the cache.
            seekbar.sendActionsForControlEvents(UIControlEventTouchDown);
            overlay.addThumbnailImage(overlayTestFrame(160, 90), delegate->thumbnailRequests.back().time, 1440, nullptr);
            seekbar.setCurrentTime(1450);
            // Sent twice because the first movement of a scrub shows nothing. The second has no
            // distance from the first, so it shows the bubble without arming the hover timer.
            seekbar.sendActionsForControlEvents(UIControlEventValueChanged);
            seekbar.sendActionsForControlEvents(UIControlEventValueChanged);
            UITestEnvironment::drainMainRunLoop();
            window->layoutIfNeeded();
            UISnapshotScreen(2, name);

            const CGSize size = overlay.bounds().size;
            EXPECT_EQ(size.width > size.height, landscape);
            EXPECT_FALSE(overlay.topBarView()->isHidden());
            EXPECT_DOUBLE_EQ(CGRectGetMaxY(overlay.controlView()->frame()), size.height);
            // Bars narrower than 410 points should have a separator between two rows; -1 stands
            // for a single row.
            EXPECT_DOUBLE_EQ(overlay.topBarView()->rowSeparatorY() != -1, size.width - 10 < 400) << "two rows on narrow bars";
            EXPECT_EQ(overlay.topBarView()->titleLabel()->text(), "Summer holiday at the lake");
            // The label follows the finger: 1450 s is 24 min 10 s.
            EXPECT_EQ(seekbar.currentTimeLabel()->text(), "24:10");
            EXPECT_EQ(seekbar.durationLabel()->text(), "1:00:00");
            EXPECT_NEAR(seekbar.thumbView()->center().x, seekbar.positionForValue(1450), 0.01);
            // 0.456 is rounded to a whole percent, not cut to 45.
            EXPECT_EQ(overlay.actionListView()->uploadButton()->titleForState(UIControlStateNormal), "Saving to Cloud 46%");
            EXPECT_TRUE(popover->isPopoverVisible());
            ASSERT_TRUE(overlay.thumbnailView());
            EXPECT_FALSE(overlay.thumbnailView()->isHidden());
            EXPECT_EQ(overlay.thumbnailView()->labelText(), "24:10");
            // The picture is the cached frame at 1440 s although finger and label are at 1450 s:
            // with nothing displayed yet, the lookup takes the closest frame at any distance.
            EXPECT_DOUBLE_EQ(overlay.thumbnailView()->videoThumbnail()->actualTime(), 1440);

            // Ends the scrub and closes the popover before the window goes, then gives the run
            // loop a turn for pending work, so that it doesn't run into the next pass.
            seekbar.sendActionsForControlEvents(UIControlEventTouchUpInside);
            popover->dismissPopoverAnimated(false);
            app->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait);
            window->setHidden(true);
            UITestEnvironment::drainMainRunLoop();
        }
    }
}

// Opened while the screen is turned, the overlay is made at the upright screen's size; a natural size known
// before it is laid out for the turned screen still fits the video into the turned screen.
TEST_F(VideoOverlayScreensTest, AVideoSizedBeforeTheTurnedLayoutFillsTheTurnedScreen) {
    auto host = std::make_shared<OverlayScreenController>();
    host->overlay = KZVideoPlaybackUserInterface::create(UIScreen::mainScreen()->bounds());
    auto window = UITestEnvironment::showWithRoot(host);
    auto app = UIApplication::sharedApplication();
    // The host is on screen when the turn happens, so the second overlay gets its video while the
    // application is already in landscape.
    app->rotateToInterfaceOrientation(UIInterfaceOrientationLandscapeLeft);
    auto screen = std::make_shared<OverlayScreenController>();
    screen->overlay = KZVideoPlaybackUserInterface::create(UIScreen::mainScreen()->bounds());
    auto& overlay = *screen->overlay;
    auto video = std::make_shared<UIImageView>(overlayTestFrame(320, 180));
    video->setContentMode(UIViewContentModeScaleToFill);
    overlay.setVideoView(video);
    overlay.setVideoNaturalSize(CGSizeMake(1280, 720));
    host->presentViewController(screen, false, nullptr);
    UITestEnvironment::drainMainRunLoop();
    window->layoutIfNeeded();
    UISnapshotScreen(2, "sized-before-turned-layout");
    const CGSize size = overlay.bounds().size;
    // Stops here if the layout never turned, since the fit below would then be measured against
    // the wrong shape.
    ASSERT_GT(size.width, size.height);
    const CGRect shown = video->convertRectToView(video->bounds(), &overlay);
    EXPECT_DOUBLE_EQ(shown.size.width, size.width) << "the video fills the turned screen's width";
    // 1280x720 is 16:9, so a width of 568 would need a height of 319.5.
    EXPECT_DOUBLE_EQ(shown.size.height, size.width * 9 / 16);
    EXPECT_DOUBLE_EQ(shown.origin.x, 0);
    host->dismissViewControllerAnimated(false, nullptr);
    app->rotateToInterfaceOrientation(UIInterfaceOrientationPortrait);
    window->setHidden(true);
    UITestEnvironment::drainMainRunLoop();
}

}  // namespace
