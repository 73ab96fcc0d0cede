/*
 * Tests the web engine with a small page that plays a generated clip from a loopback server. The
 * page fixture is built once per process; SetUp installs its template and registers a factory that
 * remembers the engines it makes. Some tests play through the controller and wait on the run loop
 * for the page's reports, while one hands report URLs straight to the engine. The plain tests at
 * the end cover the rereading of the template and the layout of the video view without that
 * fixture.
 */
#include "app/MediaPlayer/KZWebMediaPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/MediaPlayer/KZMediaPlayerContractSuite.h"
#include "app/MediaPlayer/KZMediaPlayerController.h"
#include "app/MediaPlayer/KZMediaPlayerEngineFactory.h"
#include "app/MediaPlayer/KZMediaPlayerEngineTestSupport.h"
#include "app/MediaPlayer/KZMediaPlayerNotificationRecorder.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/uikit/ui_screen.h"
#include "tests/support/loopback_file_server.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/ui_test_environment.h"
#include "tests/support/web_engine_limits.h"

using WebEngines = testing::Types<KZWebMediaPlayer>;
// Runs the shared player contract on this engine, in addition to the tests below.
INSTANTIATE_TYPED_TEST_SUITE_P(Web, KZMediaPlayerContract, WebEngines);

namespace {

namespace fs = std::filesystem;

// The clip the test page plays: 16:9, one colour, served from loopback.
constexpr unsigned char webClipRed = 0x20, webClipGreen = 0x60, webClipBlue = 0xc0;

// made stays false when the encoder cannot be run or fails, and SetUp then stops the test before
// it waits for a page.
struct WebPlayerPageFixture {
    WebPlayerPageFixture() {
        folder = processTemporaryFolder("web_player").string();
        const std::string command =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i color=c=0x2060c0:s=320x180:r=25:d=4 "
            "-f lavfi -i sine=duration=4 -c:v libvpx -deadline realtime -cpu-used 16 -lag-in-frames 0 -auto-alt-ref 0 "
            "-threads 1 -b:v 200k -c:a libopus -shortest '" + folder + "/clip.webm'";
        made = std::system(command.c_str()) == 0;
        server = std::make_unique<LoopbackFileServer>(folder);
    }
    // The page of the tests: the clip in a <video>, driven by the "wmp_" functions and reporting as the
    // real page does. "$$VID$$" picks a behaviour: "errorfirst" reports error 150 before it is ready;
    // "scripted" plays no media and reports at once, for tests of the reports' timing, which the web
    // process's media pipeline would only slow down when pages are reloaded in quick succession.
    std::string page() const {
        // HTMLWithYouTubePlayerForVideoID fills in the variables, so the id from the test's URL
        // ends up in the script's comparisons. wmp_report loads the report in a hidden iframe,
        // which reaches the engine's load decision without replacing the page. Ready is reported
        // 50 ms after the metadata, which puts the error of "errorfirst" ahead of it. wmp_seekTo
        // only records its argument and counts calls, so a test can read back what the engine
        // sent.
        return R"(<!DOCTYPE html><html><head><style>html,body{margin:0;height:100%;background:#000;overflow:hidden}
video{width:100%;height:100%;display:block}</style></head><body>
<video id="v" muted preload="auto"></video>
<script>
var v = document.getElementById('v'); var wmpLastSeek = null; var wmpLastQuality = null; var wmpSeeks = 0;
if ('$$VID$$' == 'scripted') {
  v = { currentTime: 0, duration: 4, listeners: {},
        addEventListener: function (name, f) { this.listeners[name] = f; },
        fire: function (name) { var f = this.listeners[name]; setTimeout(function () { f(); }, 0); },
        play: function () { this.fire('playing'); }, pause: function () { this.fire('pause'); } };
  setTimeout(function () { v.fire('loadedmetadata'); }, 0);
} else {
  v.src = ")" + server->urlFor("clip.webm") + R"(";
}
function wmp_report(url) { var f = document.createElement('iframe'); f.style.display = 'none'; f.src = url;
  document.body.appendChild(f); setTimeout(function () { f.parentNode.removeChild(f); }, 0); }
function wmp_play() { v.play(); }
function wmp_pause() { v.pause(); }
function wmp_stop() { v.pause(); }
function wmp_seekTo(t) { wmpLastSeek = t; wmpSeeks++; }
function wmp_getCurrentTime() { return String(v.currentTime); }
function wmp_getDuration() { return String(v.duration); }
function wmp_getVideoLoadedFraction() { return '0.5'; }
function wmp_getAvailablePlaybackQualities() { return 'hd720,medium,a"b'; }
function wmp_setCurrentPlaybackQuality(q) { wmpLastQuality = q; wmp_report('wmp://onQualityChange?q=' + q); }
v.addEventListener('loadedmetadata', function () {
  if ('$$VID$$' == 'errorfirst') wmp_report('wmp://onError?c=150');
  setTimeout(function () { wmp_report('wmp://onReady'); }, 50);
});
v.addEventListener('playing', function () { wmp_report('wmp://onStateChange?s=1'); });
v.addEventListener('pause', function () { wmp_report('wmp://onStateChange?s=2'); });
</script></body></html>)";
    }

    std::string folder;
    bool made = false;
    std::unique_ptr<LoopbackFileServer> server;
};

// Built at first use and then shared, so the clip is encoded once per process.
WebPlayerPageFixture& webPlayerPage() {
    static WebPlayerPageFixture fixture;
    return fixture;
}

class KZWebMediaPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        ASSERT_TRUE(webPlayerPage().made);
        letWebViewScriptsAnswerOnALoadedMachine();
        KZWebMediaPlayer::setPlayerPageTemplate(webPlayerPage().page());
        // The factory keeps the engines it makes in made_, so tests can reach the concrete engine
        // and its web view.
        KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::Web, [this](const KZMediaPlayerControllerPtr& c) {
            auto engine = std::make_shared<KZWebMediaPlayer>(c);
            made_.push_back(engine);
            return engine;
        });
    }
    void TearDown() override {
        // The controller goes first, then the test's own references to the engines. The factory
        // must be removed because it captures this fixture, and the run loop is drained while
        // environment_ still exists.
        controller.reset();
        made_.clear();
        KZRegisterMediaPlayerEngine(KZMediaPlayerEngineSlot::Web, nullptr);
        UITestEnvironment::drainMainRunLoop();
    }
    void setVideo(const std::string& id) {
        NSErrorPtr error;
        ASSERT_TRUE(controller->setAsset(
            std::make_shared<KZPipelineTestAsset>(NSURL::URLWithString("https://www.youtube.com/watch?v=" + id),
                                                  KZPlaybackPipelineWeb),
            &error));
    }
    KZWebMediaPlayer* engineFromView() { return made_.empty() ? nullptr : made_.back().get(); }
    // Plays from a fresh engine until the page is ready, then until it plays.
    void playUntilPlaying() {
        // This play loads the page and leaves the engine stopped; the second, made once the page
        // is ready, starts the video.
        controller->play();
        ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->isPreparedToPlay(); }, kWebEngineWaitLimit));
        controller->play();
        // Both load state bits together come from state report 1, so this waits for the page's own
        // word and not for playbackState(), which play sets at once.
        ASSERT_TRUE(runMainRunLoopUntil([&] {
            return controller->loadState() == (KZMediaLoadStatePlayable | KZMediaLoadStatePlaythroughOK);
        }, kWebEngineWaitLimit));
    }
    std::string page(const std::string& script) {
        return engineFromView()->webView()->stringByEvaluatingJavaScriptFromString(script);
    }

    // Declared first, so it exists before the controller is made and is destroyed after it.
    UITestEnvironment environment_{"web_player"};
    KZMediaPlayerControllerPtr controller = KZMediaPlayerController::init();
    KZMediaPlayerFinishLog finishes;
    std::vector<std::shared_ptr<KZWebMediaPlayer>> made_;
};

TEST_F(KZWebMediaPlayerTest, TheTestPagePlaysAndItsViewIsCroppedToThePicture) {
    for (auto idiom : {UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad}) {
        const char* name = idiom == UIUserInterfaceIdiom::Pad ? "tablet" : "phone";
        environment_.setIdiom(idiom);
        // The engine takes the screen's size when it is constructed, so a fresh controller is made
        // after the idiom has changed.
        controller = KZMediaPlayerController::init();
        setVideo("clip");
        KZMediaPlayerNotificationRecorder reports{{KZMediaSourceTypeAvailableNotification,
                                                   KZMediaMediaTypesAvailableNotification,
                                                   KZMediaDurationAvailableNotification,
                                                   KZMediaNaturalMovieSizeAvailableNotification},
                                                  Value(controller)};
        playUntilPlaying();
        EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStatePlaying) << name;
        EXPECT_NEAR(controller->duration(), 4.0, 0.1) << name;
        EXPECT_EQ(controller->naturalSize(), (CGSize{320, 180})) << name;
        EXPECT_EQ(controller->availablePlaybackQualities(), (std::vector<std::string>{"hd720", "medium", "a\"b"}));
        // Comparing the whole list checks the order and that nothing is posted twice: the first
        // two come with the ready report, the others from completeMediaDescription.
        EXPECT_EQ(reports.names(), (std::vector<std::string>{KZMediaSourceTypeAvailableNotification,
                                                             KZMediaMediaTypesAvailableNotification,
                                                             KZMediaDurationAvailableNotification,
                                                             KZMediaNaturalMovieSizeAvailableNotification}));
        EXPECT_FALSE(finishes.finished()) << name;
        // The page reports a loaded fraction of 0.5, so this is half of 4 seconds, with half the
        // duration's tolerance.
        EXPECT_NEAR(controller->bufferedDuration(), 2.0, 0.05) << name;

        // The web view has the screen's landscape size (4:3 on the tablet); the 16:9 picture gets a view
        // of its whole width and a proportional height, which the web view covers, centred.
        auto view = std::static_pointer_cast<KZWebVideoView>(controller->view());
        const CGRect screen = UIScreen::mainScreen()->bounds();
        const CGSize content = view->naturalContentViewSize();
        EXPECT_EQ(content, (CGSize{screen.size.height, screen.size.width})) << name;
        EXPECT_DOUBLE_EQ(view->frame().size.width, content.width) << name;
        // With a web view of 1024 by 768 the picture's view is 1024 * 9 / 16 = 576 high, and the
        // web view sits at y = (576 - 768) / 2 = -96.
        EXPECT_NEAR(view->frame().size.height, content.width * 9 / 16, 0.01) << name;
        view->layoutIfNeeded();
        const CGRect web = view->contentView()->frame();
        EXPECT_NEAR(web.size.width, content.width, 0.01) << name;
        EXPECT_NEAR(web.origin.y, (view->frame().size.height - content.height) / 2, 0.01) << name;
        // The page's frames follow as the video plays and the page takes its new size; the test waits for
        // one that shows the clip at the middle and along the top and bottom edges of the cropped view.
        const double visibleTop = -web.origin.y, visibleBottom = visibleTop + view->frame().size.height;
        ASSERT_TRUE(runMainRunLoopUntil([&] {
            const auto& frame = view->contentView()->layer()->contents();
            if (!frame) return false;
            for (double y : {web.size.height / 2, visibleTop + 2, visibleBottom - 3}) {
                // Converts a height in the view to a row of the frame, whose pixel size may
                // differ. The frame's bytes are read blue first, unlike the snapshot's below, so
                // index 0 is compared with blue and index 2 with red.
                const auto row = static_cast<std::size_t>(y * frame->height() / web.size.height);
                const std::uint8_t* pixel = frame->pixelAt(frame->width() / 2, std::min(row, frame->height() - 1));
                if (!pixel || std::abs(pixel[0] - webClipBlue) >= 24 || std::abs(pixel[2] - webClipRed) >= 24)
                    return false;
            }
            return true;
        }, kWebEngineWaitLimit)) << name;
        auto picture = UISnapshotView(*view, 1.0, name);
        for (auto [x, y] : {std::pair{picture.width / 2, picture.height / 2}, std::pair{picture.width / 2, std::size_t{2}},
                            std::pair{picture.width / 2, picture.height - 3}}) {
            auto pixel = picture.pixelAt(x, y);
            // Lossy encoding and colour conversion do not give back the exact colour, hence the
            // tolerance of 24 per channel.
            EXPECT_NEAR(pixel[0], webClipRed, 24) << name << " at " << x << "," << y;
            EXPECT_NEAR(pixel[1], webClipGreen, 24) << name << " at " << x << "," << y;
            EXPECT_NEAR(pixel[2], webClipBlue, 24) << name << " at " << x << "," << y;
        }
        controller->stop();
    }
}

TEST_F(KZWebMediaPlayerTest, ReportsAreMatchedAsThePageSendsThem) {
    setVideo("clip");
    // The engine is called directly and no page is loaded, so a report is handled before the next
    // line runs.
    auto* engine = engineFromView();
    ASSERT_NE(engine, nullptr);
    UIWebView& webView = *engine->webView();
    // Begins with the ready report's text but is not that report: the load is refused for its
    // scheme, and the engine stays unprepared.
    EXPECT_FALSE(engine->webViewShouldStartLoadWithRequest(webView, NSURL::URLWithString("wmp://onReadyNow"),
                                                           UIWebViewNavigationTypeOther));
    EXPECT_FALSE(engine->isPreparedToPlay());
    EXPECT_FALSE(engine->webViewShouldStartLoadWithRequest(webView, NSURL::URLWithString("wmp://onReady"),
                                                           UIWebViewNavigationTypeOther));
    EXPECT_TRUE(engine->isPreparedToPlay());
    EXPECT_FALSE(engine->webViewShouldStartLoadWithRequest(webView, NSURL::URLWithString("wmp://onQualityChange?q=hd%20720"),
                                                           UIWebViewNavigationTypeOther));
    EXPECT_EQ(engine->currentPlaybackQuality(), "hd%20720");
    // State -1 (unstarted) changes nothing; 3 (buffering) makes the media playable.
    EXPECT_FALSE(engine->webViewShouldStartLoadWithRequest(webView, NSURL::URLWithString("wmp://onStateChange?s=-1"),
                                                           UIWebViewNavigationTypeOther));
    // Still the state that the ready report set.
    EXPECT_EQ(engine->loadState(), KZMediaLoadStatePlayable);
    EXPECT_FALSE(engine->webViewShouldStartLoadWithRequest(webView, NSURL::URLWithString("jslog://hello"),
                                                           UIWebViewNavigationTypeOther));
    // Refused although it is no report, because only http, https and about may load.
    EXPECT_FALSE(engine->webViewShouldStartLoadWithRequest(webView, NSURL::URLWithString("file:///etc/passwd"),
                                                           UIWebViewNavigationTypeOther));
    EXPECT_TRUE(engine->webViewShouldStartLoadWithRequest(webView, NSURL::URLWithString("https://example.com/"),
                                                          UIWebViewNavigationTypeOther));
    EXPECT_TRUE(engine->webViewShouldStartLoadWithRequest(webView, NSURL::URLWithString("about:blank"),
                                                          UIWebViewNavigationTypeOther));
    // Refused and cancelled loads are not failures; others are.
    engine->webViewDidFailLoadWithError(webView, NSError::errorWithDomain(UIWebViewWebKitErrorDomain, 102));
    engine->webViewDidFailLoadWithError(webView, NSError::errorWithDomain(NSURLErrorDomain, -999));
    EXPECT_FALSE(finishes.finished());
    // The domain is the one of the ignored failure before, so here the code alone decides.
    engine->webViewDidFailLoadWithError(webView, NSError::errorWithDomain(NSURLErrorDomain, -1004));
    ASSERT_TRUE(finishes.finished());
    EXPECT_EQ(finishes.error()->code(), -1004);
    // The end of the video is a finish without an error.
    finishes.clear();
    EXPECT_FALSE(engine->webViewShouldStartLoadWithRequest(webView, NSURL::URLWithString("wmp://onStateChange?s=0"),
                                                           UIWebViewNavigationTypeOther));
    ASSERT_TRUE(finishes.finished());
    EXPECT_EQ(finishes.reason(), KZMediaPlayerPlaybackDidFinishReasonPlaybackEnded);
}

TEST_F(KZWebMediaPlayerTest, AnErrorBeforeReadyIsReportedByEveryPlay) {
    setVideo("errorfirst");
    controller->play();
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->isPreparedToPlay(); }, kWebEngineWaitLimit));
    EXPECT_EQ(controller->loadState(), KZMediaLoadStatePlayable);
    // The page has already sent error 150 by now. The engine holds it until play is called and
    // does not announce it by itself.
    EXPECT_FALSE(finishes.finished());
    // Two rounds show that the error is kept after being reported; clear() makes each round prove
    // its own finish.
    for (int round = 0; round < 2; ++round) {
        finishes.clear();
        controller->play();
        ASSERT_TRUE(finishes.finished());
        EXPECT_EQ(finishes.error()->domain(), "com.youtube");
        EXPECT_EQ(finishes.error()->code(), 150);
        // play returns before changing the state, which is why the next play can take the same
        // path again.
        EXPECT_EQ(controller->playbackState(), KZMediaPlaybackStateStopped);
    }
}

TEST_F(KZWebMediaPlayerTest, TheInitialSeekComesOnceAfterTheFirstPlayingAndPauseCancelsIt) {
    setVideo("scripted");
    controller->setInitialPlaybackTime(95.5);
    // The playing report arrives between beforePlay and playing, so the timer's due time must lie
    // between these two moments plus 1.2 s.
    const auto beforePlay = NSRunLoop::now();
    playUntilPlaying();
    const auto playing = NSRunLoop::now();
    auto* engine = engineFromView();
    ASSERT_TRUE(engine->hasInitialSeekTimer());
    // The seek is due 1.2 s after the page reported that it plays, and not sent before.
    const auto due = engine->initialSeekTimer()->fireDate();
    EXPECT_GE(due, beforePlay + std::chrono::milliseconds(1200));
    EXPECT_LE(due, playing + std::chrono::milliseconds(1200));
    EXPECT_EQ(page("String(wmpLastSeek)"), "null");
    // The due time is at most 1.2 s after playing, so advancing by that much reaches it.
    UITestEnvironment::advance(1.2);
    EXPECT_EQ(page("String(wmpLastSeek)"), "95.5");
    EXPECT_FALSE(engine->hasInitialSeekTimer());

    // The initial time is still 95.5, so the start after stop sets up a second seek, which pause
    // must cancel.
    controller->stop();
    playUntilPlaying();
    ASSERT_TRUE(engine->hasInitialSeekTimer());
    controller->pause();
    EXPECT_FALSE(engine->hasInitialSeekTimer());
    // Longer than the 1.2 s delay, so a timer that had survived the pause would have fired.
    UITestEnvironment::advance(2.0);
    // The page was loaded afresh by the play after stop, and saw no seek.
    EXPECT_EQ(page("String(wmpSeeks)"), "0");

    controller->stop();
    // -1 stands for no initial time, so play does not ask for a seek.
    controller->setInitialPlaybackTime(-1);
    playUntilPlaying();
    EXPECT_FALSE(engine->hasInitialSeekTimer());
}

TEST_F(KZWebMediaPlayerTest, QualitiesAreSentOnlyFromThePagesListAsStringLiterals) {
    setVideo("clip");
    playUntilPlaying();
    controller->setCurrentPlaybackQuality("a\"b");
    EXPECT_EQ(page("wmpLastQuality"), "a\"b");
    // Not in the page's list, so no script is run and the page still holds the earlier quality.
    // Pasted in raw, this text would close the call and add one of its own.
    controller->setCurrentPlaybackQuality("x\");alert(1);(\"");
    EXPECT_EQ(page("wmpLastQuality"), "a\"b");
    // The page's report comes as the URL has it, percent-encoded, and is kept as it is.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return controller->currentPlaybackQuality() == "a%22b"; }, kWebEngineWaitLimit));
}

TEST_F(KZWebMediaPlayerTest, UnsafeOrMissingVideoIdsGiveNoPageAndPlayReportsUnknownContent) {
    // The first two contain "%", which is outside the allowed characters; the third is one
    // character longer than the limit of 64.
    for (const std::string& id : std::vector<std::string>{"a%22b", "x%3Cscript", std::string(65, 'a')}) {
        EXPECT_FALSE(KZWebMediaPlayer::HTMLWithYouTubePlayerForVideoID(id, 10, 10)) << id;
        finishes.clear();
        setVideo(id);
        controller->play();
        // No run loop is needed, because the finish is posted inside play: prepareToPlay finds no
        // page, and play reports unknown content.
        ASSERT_TRUE(finishes.finished()) << id;
        EXPECT_EQ(finishes.error()->code(), -10000) << id;
        EXPECT_FALSE(controller->isPreparedToPlay()) << id;
    }
    EXPECT_TRUE(KZWebMediaPlayer::HTMLWithYouTubePlayerForVideoID("Ab_9-z", 10, 10));
}

// A page template that cannot be read leaves the web player usable: the next request reads again.
// In a child of its own, so that no earlier test has put its template in place.
TEST(KZWebMediaPlayerPageTemplate, AFailedReadIsTriedAgainAtTheNextRequest) {
    // In this style the child runs the test binary again instead of continuing from a fork, so the
    // process-wide template is still unread there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path folder = processTemporaryFolder("web-player-page");
    // The first request fails because the folder has no page file yet. The temporary stream is
    // closed at the end of its statement, so the file is complete before the second request. The
    // child exits with 0 only if the first request failed and the second returned the filled page.
    EXPECT_EXIT(
        {
            NSBundle::setMainBundlePath(folder.string());
            const bool firstFailed = !KZWebMediaPlayer::HTMLWithYouTubePlayerForVideoID("Ab_9-z", 10, 10);
            std::ofstream(folder / "vp_youtube.html") << "<p>$$VID$$</p>";
            const auto page = KZWebMediaPlayer::HTMLWithYouTubePlayerForVideoID("Ab_9-z", 10, 10);
            std::exit(firstFailed && page == std::string("<p>Ab_9-z</p>") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(KZWebVideoViewLayout, SixteenByNineInFourByThreeCoversTheFullWidth) {
    auto content = std::make_shared<UIView>(CGRect{{0, 0}, {400, 300}});
    KZWebVideoView view(CGRect{{10, 20}, {400, 300}});
    view.setContentView(content);
    view.layoutSubviews();
    // Without a video size the content gets no area.
    EXPECT_EQ(content->frame().size, (CGSize{}));
    view.setNaturalVideoSize({1600, 900});
    // The full width of 400 is kept and the height becomes 400 * 900 / 1600 = 225; the origin does
    // not move.
    EXPECT_EQ(view.frame(), (CGRect{{10, 20}, {400, 225}}));
    view.layoutSubviews();
    // The content keeps its own size and is centred: (225 - 300) / 2 = -37.5.
    EXPECT_EQ(content->frame(), (CGRect{{0, -37.5}, {400, 300}}));
    view.setNaturalVideoSize({300, 400});
    // An upright picture is limited by the height: 300 * 300 / 400 = 225. It is measured from the
    // content's 400 by 300, not from the 400 by 225 frame left by the step before.
    EXPECT_EQ(view.frame().size, (CGSize{225, 300}));
    view.setNaturalVideoSize({0.5, 400});
    // In proportion the width would be 300 * 0.5 / 400 = 0.375; a picture this thin gives an empty
    // view.
    EXPECT_EQ(view.frame().size, (CGSize{}));
}

}  // namespace
