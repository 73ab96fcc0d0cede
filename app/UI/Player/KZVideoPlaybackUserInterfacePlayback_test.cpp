/*
 * Drives the overlay with a real controller, a real movie fixture and SDL pointer events, and
 * checks that each action reaches the player. A delegate object stands between them: it turns the
 * overlay's calls into play, seek, volume and thumbnail calls and sends the frames back on the
 * main queue. The fixture swaps in a window without a screen, its own engine maker and a silent
 * audio sink, then undoes this after the test. The single test runs as one long session, so each
 * step starts from the state the previous one left.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "app/MediaPlayer/KZAVMediaPlayer.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZMediaPlayerEngineTestSupport.h"
#include "app/UI/Player/KZVideoPlaybackUserInterface.h"
#include "app/UI/Player/KZVolumeViewController.h"
#include "app/UI/ViewController/KZPopoverController.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/audio_test_clock.h"
#include "platform/audio/null_audio_sink.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_display.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/ui_test_environment.h"

namespace {

// The player screen's side of the overlay, as far as this test needs it: the controller plays, pauses,
// seeks, makes the thumbnails and takes the volume from the popover.
class OverlayPlaybackScreen : public KZVideoPlaybackUserInterfaceDelegate, public KZVolumeViewControllerDelegate {
public:
    KZMediaPlayerControllerPtr controller;
    // Weak, so that a thumbnail answer still under way cannot keep the overlay alive or reach one
    // that is gone.
    std::weak_ptr<KZVideoPlaybackUserInterface> overlay;
    // Must stay declared above popover: members are initialised in declaration order, and the
    // popover is built around this object.
    KZVolumeViewControllerPtr volume = std::make_shared<KZVolumeViewController>();
    std::shared_ptr<KZPopoverController> popover = std::make_shared<KZPopoverController>(volume);
    int thumbnailsAnswered = 0;
    int swipes = 0;
    // No seek can produce -1, so the later comparison also fails when the slider's end was never
    // reported.
    double seekedTo = -1;

    OverlayPlaybackScreen() {
        popover->setPopoverContentSize(CGSizeMake(312, 47));
        popover->setPopoverBackgroundView(KZVolumePopoverBackgroundView::defaultPopoverBackgroundView());
    }
    void videoUIDone() override {}
    void videoUIPlay() override { controller->play(); }
    void videoUIPause() override { controller->pause(); }
    void videoUIShowVolumePopover(const UIButtonPtr& button) override {
        // The rectangle is the button's bounds, in the button's own coordinates, which is why the
        // button is passed as the view too. Without animation the popover is up when the call
        // returns.
        popover->presentPopoverFromRect(button->bounds(), button, UIPopoverArrowDirectionDown, UIInterfaceOrientationMaskAll, false);
    }
    void videoUIHideVolumePopoverAnimated(bool animated, std::function<void()> completion) override {
        // Hands the completion on instead of calling it here, so it is the popover that tells the
        // overlay when it may go on.
        popover->dismissPopoverAnimated(animated, std::move(completion));
    }
    void videoUIProgressSliderStart(double) override {}
    void videoUIProgressSliderMoved(double) override {}
    // Seeks only on release. The start and move calls do nothing, so a drag through many positions
    // costs the player one seek.
    void videoUIProgressSliderEnd(double time) override {
        seekedTo = time;
        controller->setCurrentPlaybackTime(time);
    }
    void videoUISourceOverlayShown() override {}
    void videoUIPrevious() override {}
    void videoUINext() override {}
    void videoUIBeginSeekingForward() override {}
    void videoUIEndSeekingForward() override {}
    void videoUIBeginSeekingBackward() override {}
    void videoUIEndSeekingBackward() override {}
    void videoUIShowTools(const UIButtonPtr&) override {}
    void videoUIVisibilityStateChanged(bool) override {}
    void videoUIVisibilityAnimated(bool) override {}
    void videoUIVisibilityStateChangedOnTap(bool) override {}
    void videoUINeedsThumbnailsWithSize(const CGSize& size, double time, int options) override {
        std::weak_ptr<KZVideoPlaybackUserInterface> target = overlay;
        controller->requestThumbnailImageWithSize(size, time, options, [this, target](double requested, const UIImagePtr& image,
                                                                                     double actual, const NSErrorPtr& error) {
            // Hops to the main queue because the overlay may be touched only there. The count goes
            // up in the same task that delivers the image, so a wait on the main thread that sees
            // the new count also finds the answer delivered. Failed requests count too.
            DispatchQueue::main()->async([this, target, requested, image, actual, error] {
                ++thumbnailsAnswered;
                if (auto shown = target.lock()) shown->addThumbnailImage(image, requested, actual, error);
            });
        });
    }
    void videoUIUpload() override {}
    void videoUIShare() override {}
    void videoUIVolumeSwypeStart() override {}
    void videoUIVolumeSwypeUpdate(double) override { ++swipes; }
    void changeVolumeToValue(float value) override { controller->setVolume(value); }
};

class OverlayPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        // Has to be stored before the display opens. At scale 1 a point and a pixel are the same
        // size.
        NSUserDefaults::standardUserDefaults()->setObject(Value(1), UIDisplayWindowScaleKey);
        // SDL reads this variable when its video part starts, so it is set before open. Where the
        // offscreen driver cannot be used, the dummy driver gets a second try.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        std::string reason;
        display_ = UIDisplay::open(&reason);
        if (!display_) {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            display_ = UIDisplay::open(&reason);
        }
        ASSERT_NE(display_, nullptr) << reason;
        // Registering returns the maker that held the slot before, which TearDown puts back so
        // that other tests in the process keep theirs.
        savedMaker_ = KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::AVPlayer, [](const KZMediaPlayerControllerPtr& c) {
            return std::make_shared<KZAVMediaPlayer>(c);
        });
        setAudioSinkFactory([clock = stillClock_](const AudioSinkFormat& format) { return std::make_shared<NullAudioSink>(format, clock); });
    }
    void TearDown() override {
        // The controller goes first, while the sink factory, the engine slot and the display it
        // may have used are still in place.
        screen_.controller.reset();
        setAudioSinkFactory(nullptr);
        KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::AVPlayer, savedMaker_);
        display_.reset();
        unsetenv("SDL_VIDEODRIVER");
    }
    // A pointer event of SDL's, handled at once as the window's event loop does.
    void mouse(Uint32 type, const CGPoint& point) {
        SDL_Event event{};
        event.type = type;
        // SDL takes whole pixels, so points are scaled and the fraction is cut off: at scale 2,
        // 10.3 points become 20.6 and then 20.
        const int x = static_cast<int>(point.x * display_->windowScale()), y = static_cast<int>(point.y * display_->windowScale());
        if (type == SDL_MOUSEMOTION) {
            event.motion.windowID = SDL_GetWindowID(display_->window());
            // Marks the left button as held during the motion, which makes it a drag and not a
            // hover.
            event.motion.state = SDL_BUTTON_LMASK;
            event.motion.x = x;
            event.motion.y = y;
        } else {
            event.button.windowID = SDL_GetWindowID(display_->window());
            event.button.button = SDL_BUTTON_LEFT;
            event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.button.x = x;
            event.button.y = y;
        }
        event.common.timestamp = SDL_GetTicks();
        // SDL_PushEvent gives 1 when the event was queued, 0 when a filter dropped it and a
        // negative value on failure, so only 1 will do. A failed ASSERT leaves this helper, not
        // the test that called it.
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        display_->handleEvents();
    }
    void click(const CGPoint& point) {
        mouse(SDL_MOUSEBUTTONDOWN, point);
        mouse(SDL_MOUSEBUTTONUP, point);
    }
    static CGPoint centreOnScreen(const UIView& view) {
        // Converting to a null view gives window coordinates, the space in which mouse expects its
        // points.
        return view.convertPointToView(CGPointMake(view.bounds().size.width / 2, view.bounds().size.height / 2), nullptr);
    }

    UITestEnvironment environment_{"player-overlay-playback"};
    std::unique_ptr<UIDisplay> display_;
    std::shared_ptr<AudioTestClock> stillClock_ = std::make_shared<AudioTestClock>();
    OverlayPlaybackScreen screen_;
    KZMediaPlayerEngineMaker savedMaker_;
};

TEST_F(OverlayPlaybackTest, TheOverlayDrivesAPlayingMovieThroughTheWindowsPointer) {
    // The overlay and the volume view take weak references, which need a shared_ptr to lock. This
    // one does not own the fixture's member, hence the empty deleter. Declared first, it is
    // destroyed last, so both delegates stay reachable for the whole test body.
    auto screen = std::shared_ptr<OverlayPlaybackScreen>(&screen_, [](OverlayPlaybackScreen*) {});
    screen_.controller = KZMediaPlayerController::init();
    screen_.volume->setDelegate(screen);
    auto& controller = *screen_.controller;
    NSErrorPtr error;
    ASSERT_TRUE(controller.setAsset(std::make_shared<KZPipelineTestAsset>(NSURL::fileURLWithPath(mediaFixturePath(MediaFixture::MP4WithTags)),
                                                                          KZPlaybackPipelineAVPlayer),
                                    &error));
    controller.prepareToPlay();
    // Preparation finishes later on the run loop; the view, natural size and duration read below
    // wait for it.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller.isPreparedToPlay(); }));

    auto overlay = KZVideoPlaybackUserInterface::create(UIScreen::mainScreen()->bounds());
    screen_.overlay = overlay;
    overlay->setDelegate(screen);
    overlay->setVideoView(controller.view());
    overlay->setVideoNaturalSize(controller.naturalSize());
    // Previews are off by default, and the scrub below waits for thumbnail answers.
    overlay->setShowsPreviewWhileScrubbing(true);
    // The seek bar turns a position into a time with this duration, so without it the expected 0.6
    // of the movie could not come out.
    overlay->setPlaybackDuration(controller.duration());
    overlay->setPlayPauseEnabled(true);
    auto window = UITestEnvironment::showInWindow(overlay);
    overlay->layoutIfNeeded();

    // Shows, hides by itself after 5 s, and comes back with a tap on the video.
    overlay->setAutoHidingEnabled(true);
    UITestEnvironment::advance(5.1);
    EXPECT_FALSE(overlay->visible());
    click(CGPointMake(160, 300));
    // Leaves room for the tap to be recognised and for the 0.18 s slide to end.
    UITestEnvironment::advance(0.4);
    EXPECT_TRUE(overlay->visible());

    click(centreOnScreen(*overlay->controlView()->playPauseButton()));
    EXPECT_EQ(controller.playbackState(), KZMediaPlaybackStatePlaying);

    // A scrub with previews from the movie's own frames, then the seek.
    auto& seekbar = *overlay->controlView()->seekbar();
    // Uses the track and not the whole control, because the fractions below are fractions of the
    // track.
    const CGRect track = seekbar.convertRectToView(seekbar.trackRect(), nullptr);
    const double y = CGRectGetMidY(track);
    mouse(SDL_MOUSEBUTTONDOWN, CGPointMake(track.origin.x + track.size.width * 0.2, y));
    // The first frame must be in before the drag goes on; the second answer then belongs to a
    // later position, and the cache can be expected to hold two separate entries.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return screen_.thumbnailsAnswered >= 1; }));
    mouse(SDL_MOUSEMOTION, CGPointMake(track.origin.x + track.size.width * 0.5, y));
    mouse(SDL_MOUSEMOTION, CGPointMake(track.origin.x + track.size.width * 0.6, y));
    ASSERT_TRUE(overlay->thumbnailView());
    EXPECT_FALSE(overlay->thumbnailView()->isHidden());
    ASSERT_TRUE(runMainRunLoopUntil([&] { return screen_.thumbnailsAnswered >= 2; }));
    // The wait ends as soon as the count reaches 2; this runs whatever is still queued before the
    // cache and the bubble are examined.
    UITestEnvironment::drainMainRunLoop();
    EXPECT_GE(overlay->thumbnailCache().entriesSortedByTime().size(), 2u);
    ASSERT_TRUE(overlay->thumbnailView()->videoThumbnail());
    EXPECT_TRUE(overlay->thumbnailView()->videoThumbnail()->image());
    mouse(SDL_MOUSEBUTTONUP, CGPointMake(track.origin.x + track.size.width * 0.6, y));
    EXPECT_NEAR(screen_.seekedTo, 0.6 * controller.duration(), 0.1);
    // The delegate has asked for the seek, but the player reaches the place later, so its time is
    // polled.
    EXPECT_TRUE(runMainRunLoopUntil([&] { return std::abs(controller.currentPlaybackTime() - screen_.seekedTo) < 0.1; }))
        << controller.currentPlaybackTime();

    // The volume popover, and a tap beside its thumb that steps the player's volume.
    controller.setVolume(0.5f);
    click(centreOnScreen(*overlay->volumeButton()));
    ASSERT_TRUE(screen_.popover->isPopoverVisible());
    UITestEnvironment::drainMainRunLoop();
    auto& slider = *screen_.volume->volumeSlider();
    // Puts the thumb at the same 0.5 as the player, so the step below has a known start.
    slider.setValue(0.5f);
    slider.layoutIfNeeded();
    click(slider.convertPointToView(CGPointMake(slider.positionForValue(1), slider.bounds().size.height / 2), nullptr));
    // The tap lands where the value 1 would be, yet the volume does not jump there: it moves one
    // step of 0.166 towards it, 0.5 + 0.166 = 0.666. The new value gets to the controller through
    // changeVolumeToValue.
    EXPECT_FLOAT_EQ(controller.volume(), 0.666f);
    // Closed without animation, so the popover is not left in mid-animation when its window is
    // hidden.
    screen_.popover->dismissPopoverAnimated(false);
    window->setHidden(true);
}

}  // namespace
