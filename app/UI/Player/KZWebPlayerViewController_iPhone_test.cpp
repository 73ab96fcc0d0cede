#include "app/UI/Player/KZWebPlayerViewController_iPhone.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/AssetLibrary/media_test_devices.h"
#include "app/UI/Player/KZPlayerScreenServices.h"
#include "app/UI/Player/KZWebPlayerTestPage.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UI/ViewController/KZViewController.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_url_connection.h"
#include "platform/uikit/ui_alert_view.h"
#include "platform/uikit/ui_screen.h"
#include "tests/support/ui_snapshot.h"
#include "tests/support/ui_test_environment.h"
#include "tests/support/web_engine_limits.h"

namespace {

// The members are destroyed in reverse order, so the environment, declared first, outlives the
// window, the screen and the device registrations.
class WebPlayerScreenTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        letWebViewScriptsAnswerOnALoadedMachine();
        KZPlayerScreenServices services;
        // Both callbacks capture the fixture and are kept in shared state, which is why TearDown
        // replaces the services before the fixture goes away.
        services.handleVideoPlayedFromWebIfNeeded = [this](const KZMediaItemPtr& item) { playedOnWeb.push_back(item); };
        services.reportInstallAttributionAction = [this](const std::string& action) { attributions.push_back(action); };
        KZPlayerScreenServices::setShared(services);
        KZWebPlayerViewController_iPhone::setPlayerPageTemplate(std::string(kWebPlayerTestPage));
        // Pipeline 6 is the value that lets canPlayMediaItem answer yes; the first test changes it
        // to 4 and gets a no for the same device.
        assets.configure = [](media_test::StandInAsset& asset) { asset.accessPipeline = 6; };
        web = devices.add(std::make_shared<media_test::ScriptedDevice>("test.web", KZDeviceType_Web));
        web->setName("YouTube");
        root = std::make_shared<KZViewController>();
        window = UITestEnvironment::showWithRoot(root);
    }
    void TearDown() override {
        // Several tests wait for an alert to become visible. One left over from an earlier test
        // would end that wait at once.
        for (const auto& alert : UIAlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
        // The screen is null in tests that never present one. Finishing a second time is allowed
        // for tests that have already closed theirs.
        if (screen) screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
        UITestEnvironment::drainMainRunLoop();
        screen.reset();
        // These settings are static, so a short bound such as 0.3 s would otherwise carry over
        // into the next test. The 30 s are the defaults.
        KZWebPlayerViewController_iPhone::setPlayerPageTemplate(std::nullopt);
        KZWebPlayerViewController_iPhone::setCanPlayTimeout(30);
        KZWebPlayerViewController_iPhone::setPageTimeout(30);
        KZPlayerScreenServices::setShared({});
    }

    // Runs the main run loop until the condition holds and tells whether it did before the
    // time-out. Page loads, dismissals and the page timer need this loop, so a plain blocking wait
    // would hold up the very thing it waits for.
    static bool pump(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kWebEngineWaitLimit) {
        return runMainRunLoopUntil(condition, timeout);
    }
    // Makes a web video with a play count of 2, so a counted play shows as 3. The ID goes into the
    // URL as given, so characters a URL cannot hold must come already percent-encoded.
    KZMediaItemPtr webItem(const std::string& videoID, ValueDictionary extra = {}) {
        ValueDictionary properties{{KZMediaItemPropertyTitle, Value("Sunset over the bay")},
                                   {KZMediaItemPropertyDeviceID, Value("test.web")},
                                   {KZMediaItemPropertyPersistentID, Value(videoID)},
                                   {KZMediaItemPropertyMediaType, Value(0x2000)},
                                   {KZMediaItemPropertyPlayCount, Value(2)},
                                   {KZMediaItemPropertyAssetURL, Value(NSURL::URLWithString("http://www.youtube.com/watch?v=" + videoID))}};
        // Runs after the defaults so that a test's own value wins: a device ID of test.local
        // replaces test.web.
        for (auto& [key, value] : extra) properties[key] = value;
        return KZMediaItem::mediaItemWithProperties(properties);
    }
    // Presents the screen for the item and waits until its page is loaded.
    void open(const KZMediaItemPtr& item, bool resume = false) {
        screen = KZWebPlayerViewController_iPhone::create(item);
        screen->setResumePlaying(resume);
        root->presentViewController(screen, false);
        // A failed ASSERT returns from this helper only; the calling test goes on with its next
        // line.
        ASSERT_TRUE(pump([&] { return screen->isPlaying(); }));
        // The query is the video ID behind "v=", so for "v=err01" the page must hold "err01". This
        // relies on v being the URL's only parameter.
        ASSERT_TRUE(pump([&] { return page("wmpFilled.vid") == item->assetURL().query()->substr(2); }));
    }
    std::string page(const std::string& script) { return screen->webView()->stringByEvaluatingJavaScriptFromString(script); }
    // What the page reports: its length, where it is and how many seconds ago it started.
    void pageReports(double duration, double position, double startedSecondsAgo) {
        // The three numbers are independent, so a test can pair a position of 120 s with a start
        // 125 s ago.
        page(webPlayerTestPageReports(duration, position, startedSecondsAgo));
    }
    bool navigate(const std::string& url) {
        return screen->webViewShouldStartLoadWithRequest(*screen->webView(), NSURL::URLWithString(url), UIWebViewNavigationTypeOther);
    }
    bool isPresented() const { return screen && root->presentedViewController() == screen; }

    UITestEnvironment environment{"web-player-screen"};
    media_test::AssetFactoryInstallation assets;
    media_test::DeviceRegistration devices;
    std::shared_ptr<media_test::ScriptedDevice> web;
    std::shared_ptr<KZViewController> root;
    UIWindowPtr window;
    std::shared_ptr<KZWebPlayerViewController_iPhone> screen;
    std::vector<KZMediaItemPtr> playedOnWeb;
    std::vector<std::string> attributions;
};

// The decision has two steps: the device type can refuse an item without resolving it, and the
// resolved asset's pipeline decides for the rest.
TEST_F(WebPlayerScreenTest, OnlyFacebookAndWebVideosThatResolveToTheWebPlayerArePlayedHere) {
    auto facebook = devices.add(std::make_shared<media_test::ScriptedDevice>("test.facebook", KZDeviceType_Facebook));
    auto local = devices.add(std::make_shared<media_test::ScriptedDevice>("test.local", KZDeviceType_Local));
    auto ask = [](const KZMediaItemPtr& item) {
        // canPlayMediaItem blocks its caller and must not run on the main thread, so it gets a
        // thread of its own while this one keeps the run loop going.
        auto answer = std::async(std::launch::async, [item] { return KZWebPlayerViewController_iPhone::canPlayMediaItem(item); });
        // A wait of zero seconds only polls the future, so the run loop is not held up between
        // checks.
        pump([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return answer.get();
    };
    EXPECT_TRUE(ask(webItem("fbVideo01", {{KZMediaItemPropertyDeviceID, Value("test.facebook")}})));
    EXPECT_EQ(facebook->requests, 1);
    EXPECT_FALSE(ask(webItem("local01", {{KZMediaItemPropertyDeviceID, Value("test.local")}})));
    EXPECT_EQ(local->requests, 0) << "nothing is resolved for a local item";
    assets.configure = [](media_test::StandInAsset& asset) { asset.accessPipeline = 4; };
    EXPECT_FALSE(ask(webItem("other01")));

    // A resolution that never answers is given up after the time-out.
    KZWebPlayerViewController_iPhone::setCanPlayTimeout(0.2);
    // With its queue suspended the device cannot answer, which leaves the 0.2 s time-out as the
    // way out.
    web->queue->suspend();
    // Counted before the question, so that the asset made by the late answer can be told from
    // those made earlier.
    const auto made = assets.made().size();
    EXPECT_FALSE(ask(webItem("silent01")));
    web->queue->resume();
    // The late answer still makes its asset; the test's factory must outlive it.
    EXPECT_TRUE(pump([&] { return assets.made().size() > made; }));
}

TEST_F(WebPlayerScreenTest, ThePageIsFilledForThePhoneFromTheResumePosition) {
    open(webItem("abc_DEF-123", {{KZMediaItemPropertyLastPlayedPosition, Value(83.7)}}), true);
    // The start is passed in whole seconds and cut, not rounded: 83.7 becomes 83.
    EXPECT_EQ(page("wmpFilled.start"), "83");
    EXPECT_EQ(page("wmpFilled.phone"), "1");
    EXPECT_EQ(page("wmpFilled.width"), std::to_string(static_cast<int>(screen->webView()->bounds().size.width)));
    // The root must be free again before open presents the second screen on it.
    screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
    // The stored position is the same as before, but without the resume flag the page starts at 0.
    open(webItem("abc_DEF-124", {{KZMediaItemPropertyLastPlayedPosition, Value(83.7)}}), false);
    EXPECT_EQ(page("wmpFilled.start"), "0");
}

TEST_F(WebPlayerScreenTest, ScreensOnPhoneAndTabletShowTheTitleSourceAndLoadingIndicator) {
    for (auto idiom : {UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad}) {
        const char* name = idiom == UIUserInterfaceIdiom::Pad ? "web_player_tablet" : "web_player_phone";
        // The idiom has to be set before the window is made, because the window takes its size
        // from the idiom's screen.
        environment.setIdiom(idiom);
        window->setHidden(true);
        root = std::make_shared<KZViewController>();
        window = UITestEnvironment::showWithRoot(root);  // a window of the idiom's screen
        web->queue->suspend();  // the screen waits for its item's resolution, loading
        const auto made = assets.made().size();
        screen = KZWebPlayerViewController_iPhone::create(webItem("shot01"));
        root->presentViewController(screen, false);
        UITestEnvironment::drainMainRunLoop();
        auto view = screen->backgroundView();
        // Forces the pending layout, so the frames compared below are the final ones.
        view->layoutIfNeeded();
        EXPECT_EQ(screen->topBarView()->title(), "Sunset over the bay") << name;
        EXPECT_TRUE(view->isProgressVisible()) << name;
        EXPECT_EQ(view->progressMessage(), NSLocalizedString("MP_BUFFERING_PLAYBACK")) << name;
        EXPECT_TRUE(view->isSourceVisible()) << name;
        EXPECT_EQ(view->sourceView()->text(), KZLocalizedFormat("MP_PLAYING_FROM", {Value(NSLocalizedString("SH_WEB"))})) << name;
        EXPECT_EQ(view->bounds(), UIScreen::mainScreen()->bounds()) << name;
        EXPECT_EQ(screen->webView()->frame(), view->bounds()) << name;
        EXPECT_EQ(view->subviews().front(), screen->webView()) << name << ": the web view is behind everything";
        EXPECT_EQ(view->subviews().back(), screen->topBarView()) << name << ": the top bar is in front";
        const CGRect bar = screen->topBarView()->frame();
        // The source text starts 25 points below the bar's lower edge: a bar at y 0 with a height
        // of 44 would put it at 69.
        EXPECT_DOUBLE_EQ(view->sourceView()->frame().origin.y, bar.origin.y + bar.size.height + 25) << name;
        UISnapshotView(*view, 1.0, name);
        // The screen is finished while its resolution is still held back, so the answer released
        // next reaches a screen that is already done.
        screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);
        web->queue->resume();
        // The late asset must arrive within this round, or it would be counted as the next
        // idiom's.
        EXPECT_TRUE(pump([&] { return assets.made().size() > made; })) << name;
        UITestEnvironment::drainMainRunLoop();
    }
}

TEST_F(WebPlayerScreenTest, ThePagesErrorsCloseTheScreenAndShowTheirTextAfterwards) {
    open(webItem("err01"));
    EXPECT_TRUE(navigate("about:blank"));
    EXPECT_TRUE(navigate("https://example.com/embed"));
    // Pages load from the web only, as in the other web player: no files, no links of the app's own, no scripts.
    for (const char* refused : {"file:///etc/passwd", "kzcloud://127.0.0.1/clip.mp4", "javascript:alert(1)", "data:text/html,x"})
        EXPECT_FALSE(navigate(refused)) << refused;
    EXPECT_TRUE(isPresented());
    // Neither of these two errors is taken as a failed play, so the screen stays up without
    // closing.
    screen->webViewDidFailLoadWithError(*screen->webView(), NSError::errorWithDomain(NSURLErrorDomain, -999));
    screen->webViewDidFailLoadWithError(*screen->webView(), NSError::errorWithDomain(UIWebViewWebKitErrorDomain, 102));
    EXPECT_TRUE(isPresented()) << "a cancelled load does not close the screen";
    // The number after "c=" becomes the error's code. The answer is false because the URL is a
    // command to the screen and not a page to load.
    EXPECT_FALSE(navigate("wmp://onError?c=150"));
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
    ASSERT_TRUE(screen->lastError());
    EXPECT_EQ(screen->lastError()->domain(), "com.youtube");
    EXPECT_EQ(screen->lastError()->code(), 150);
    EXPECT_EQ(screen->lastError()->localizedDescription(), NSLocalizedString("MP_NOT_EMBEDDABLE_VIDEO_ERROR"));
    // The alert is waited for separately, since it comes up after the screen has gone.
    ASSERT_TRUE(pump([] { return !UIAlertView::visibleAlerts().empty(); }));

    struct Case {
        long code;
        const char* key;
    };
    // Codes 2 and 100 share the text for an unavailable video, 101 gets the same text as 150
    // above, and 5 has the one for an unplayable video.
    for (const auto& c : {Case{2, "MP_UNAVAILABLE_VIDEO_ERROR"}, Case{100, "MP_UNAVAILABLE_VIDEO_ERROR"}, Case{101, "MP_NOT_EMBEDDABLE_VIDEO_ERROR"},
                          Case{5, "MP_UNPLAYABLE_VIDEO_ERROR"}}) {
        // The screen has already closed here, yet a further error still replaces lastError, which
        // lets one screen serve the four codes.
        screen->wmp_onError(c.code);
        EXPECT_EQ(screen->lastError()->localizedDescription(), NSLocalizedString(c.key)) << c.code;
    }
}

// An item whose asset cannot be resolved closes the screen with the resolution's error; no page is loaded.
TEST_F(WebPlayerScreenTest, AFailedResolutionClosesTheScreenWithItsError) {
    web->reply.error = NSError::errorWithDomain("test.resolution", 7);
    screen = KZWebPlayerViewController_iPhone::create(webItem("noAsset01"));
    root->presentViewController(screen, false);
    // Waiting for a request as well shows that the screen closed after asking the device, not
    // before.
    ASSERT_TRUE(pump([&] { return web->requests > 0 && !isPresented(); }));
    ASSERT_TRUE(screen->lastError());
    EXPECT_EQ(screen->lastError()->domain(), "test.resolution");
    EXPECT_EQ(screen->lastError()->code(), 7);
    EXPECT_FALSE(screen->isPlaying());
    // typeof gives the string "undefined" for a name that was never declared, where reading
    // wmpFilled itself would raise a script error.
    EXPECT_EQ(page("typeof wmpFilled"), "undefined") << "no page was loaded";
}

// A page whose player never comes up (its script's host never answers) stops buffering within the bound: the
// screen closes and shows the timed-out load.
TEST_F(WebPlayerScreenTest, APageWhosePlayerNeverComesUpFailsWithinTheBound) {
    // The bound is shorter than a page load on a loaded machine, so the test does not wait for the page
    // to be filled: loaded or not, a page whose player has not come up by the bound closes the screen.
    KZWebPlayerViewController_iPhone::setPageTimeout(0.3);
    screen = KZWebPlayerViewController_iPhone::create(webItem("slow01"));
    root->presentViewController(screen, false);
    // isPlaying turns true before the page has brought up its player, so it does not end the
    // bound.
    ASSERT_TRUE(pump([&] { return screen->isPlaying(); }));
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
    ASSERT_TRUE(screen->lastError());
    // The time-out is reported in the URL loading domain, unlike errors from the page, which carry
    // the player's own domain.
    EXPECT_EQ(screen->lastError()->domain(), NSURLErrorDomain);
    EXPECT_EQ(screen->lastError()->code(), NSURLErrorTimedOut);
    ASSERT_TRUE(pump([] { return !UIAlertView::visibleAlerts().empty(); }));
    UISnapshotScreen(2.0, "web-player-page-timed-out");

    // A player that came up (it knows its video's length) plays on past the bound. The bound leaves the
    // page time to load on a slow machine (a sanitizer build), so that it is the player that outlives it.
    UITestEnvironment::drainMainRunLoop();
    for (const auto& alert : UIAlertView::visibleAlerts()) alert->dismissWithClickedButtonIndex(0, false);
    KZWebPlayerViewController_iPhone::setPageTimeout(2);
    open(webItem("slow02"));
    // The length of 120 s is what marks the player as up; the position may still be 0.
    pageReports(120, 0, 0);
    // Twice the bound on the main run loop, where the bound's timer runs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    // The condition looks at the clock alone, so the default limit of pump must be longer than
    // these four seconds.
    ASSERT_TRUE(pump([&] { return std::chrono::steady_clock::now() > until; }));
    EXPECT_TRUE(isPresented());
    EXPECT_FALSE(screen->lastError());
}

// The percent sign is outside the allowed characters, and so are the quote and angle brackets it
// encodes. The ID is refused whether it is decoded or not.
TEST_F(WebPlayerScreenTest, AVideoIDOfOtherCharactersLoadsNoPage) {
    screen = KZWebPlayerViewController_iPhone::create(webItem("a%27b%3Cscript%3E"));
    root->presentViewController(screen, false);
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
    ASSERT_TRUE(screen->lastError());
    // A refused ID ends with the same code as a video that may not be embedded.
    EXPECT_EQ(screen->lastError()->code(), 150);
    // 64 characters is the longest ID accepted, so 65 gives no page and 64 gives one.
    EXPECT_FALSE(screen->HTMLWithYouTubePlayerForVideoID(std::string(65, 'a')));
    EXPECT_TRUE(screen->HTMLWithYouTubePlayerForVideoID(std::string(64, 'a')));
}

TEST_F(WebPlayerScreenTest, ThePlayIsWrittenBackByHowLongItRanAndWhereItEnded) {
    // positionKept means that the play's position is written to the item as expectedPosition. When
    // it is false the item keeps the 42 s it came with.
    struct Case {
        const char* name;
        double duration, position, startedAgo;
        bool counted, positionKept;
        double expectedPosition;
    };
    // Three seconds of a long video leave the item untouched, while eight count and are stored.
    // The 5-second clip counts because it reached its end, but its position is not written. The
    // play at 120 of 120 s stores 0, so the next one starts from the beginning.
    const std::vector<Case> cases{
        {"done 3 s into a 2-minute video", 120, 3, 3, false, false, 0},
        {"done at 8 s", 120, 8, 8, true, true, 8},
        {"a 5-second clip to its end", 5, 5, 5, true, false, 0},
        {"to the end after 7 s or more", 120, 120, 125, true, true, 0},
        {"a page that never loaded", 0, 0, 0, false, false, 0},
    };
    int index = 0;
    for (const auto& c : cases) {
        auto item = webItem("play" + std::to_string(index++), {{KZMediaItemPropertyLastPlayedPosition, Value(42.0)}});
        playedOnWeb.clear();
        open(item);
        // For a length of 0 nothing is reported, which leaves the page as it is before its player
        // knows the video.
        if (c.duration > 0) pageReports(c.duration, c.position, c.startedAgo);
        screen->done(nullptr);
        ASSERT_TRUE(pump([&] { return !isPresented(); })) << c.name;
        EXPECT_EQ(item->playCount(), c.counted ? 3 : 2) << c.name;
        EXPECT_EQ(item->lastPlayedDate().has_value(), c.counted) << c.name;
        EXPECT_DOUBLE_EQ(item->lastPlayedPosition(), c.positionKept ? c.expectedPosition : 42.0) << c.name;
        EXPECT_EQ(playedOnWeb.size(), c.counted ? 1u : 0u) << c.name;
        screen->done(nullptr);  // only the first finish counts
        EXPECT_EQ(item->playCount(), c.counted ? 3 : 2) << c.name;
    }
    // Three of the five cases count as plays and the list is not cleared between them, yet the
    // first play is reported once.
    EXPECT_EQ(attributions, std::vector<std::string>{"first_play"});
}

TEST_F(WebPlayerScreenTest, TheNativePlayersEndClosesTheScreenAsTheSystemVersionSays) {
    environment.setSystemVersion("5.1");
    open(webItem("sys5video"));
    EXPECT_TRUE(screen->isSys5());
    auto nativePlayer = std::make_shared<UIView>(CGRect{{0, 0}, {100, 100}});
    // On system 5 the native player shows up as a view added to the background view. That alone
    // hides the progress and the source text, and its removal starts the closing.
    screen->backgroundView()->addSubview(nativePlayer);
    EXPECT_FALSE(screen->backgroundView()->isProgressVisible());
    EXPECT_FALSE(screen->backgroundView()->isSourceVisible());
    nativePlayer->removeFromSuperview();
    EXPECT_TRUE(isPresented()) << "closed 0.1 s later, not at once";
    UITestEnvironment::advance(0.1);
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
    screen->finishPlaybackAndDismissPlayerAnimated(false, nullptr);

    environment.setSystemVersion("6.0");
    open(webItem("sys6video"));
    EXPECT_FALSE(screen->isSys5());
    auto native = std::make_shared<UIViewController>();
    // On system 6 the native player is a view controller presented over the screen, so the root
    // still has the screen as its presented one.
    screen->presentViewController(native, false);
    UITestEnvironment::drainMainRunLoop();
    EXPECT_TRUE(isPresented());
    EXPECT_FALSE(navigate("wmp://onDone"));  // dismisses the native player; the screen shows again and closes
    ASSERT_TRUE(pump([&] { return !isPresented(); }));
}

}  // namespace
