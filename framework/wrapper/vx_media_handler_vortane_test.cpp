// The framework handler's operations beyond playing that need no client player: presentation
// answers, the upgrade bookkeeping, escaped URLs from C strings and the component-upgrade redirect.
#include "framework/wrapper/vx_media_handler_vortane.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "framework/clientkit/client_sink.h"
#include "framework/wrapper/vx_meta_url.h"
#include "framework/wrapper/vx_player_notifications.h"
#include "framework/wrapper/wrapper_test_handler.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/foundation/property_list.h"
#include "platform/uikit/ui_window.h"
#include "tests/support/temporary_home.h"

namespace {

TEST(VXMediaHandlerVortaneTest, ItsItemAndPresentationAnswers)
{
    // The owner is empty and nothing gets opened, so the answers below are those of a handler at
    // rest.
    auto handler = VXMediaHandlerVortane::initWithOwner({});
    EXPECT_EQ(handler->clipMetaUrl(), nullptr);
    EXPECT_FALSE(handler->clipOriginUrl().has_value());
    EXPECT_TRUE(handler->isFullScreen());
    EXPECT_TRUE(handler->canBeginFullScreen());
    EXPECT_EQ(handler->scale(), 0);
    // No picture, so the display may sleep, window or not.
    EXPECT_TRUE(handler->canDisplaySleep());
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 240));
    // view() hands out a plain NSObject, so the cast is needed before the window can take it as a
    // subview.
    window->addSubview(std::dynamic_pointer_cast<UIView>(handler->view()));
    EXPECT_TRUE(handler->canDisplaySleep());
    handler->destroy();
}

TEST(VXMediaHandlerVortaneTest, LettingGoOfTheHandlerDestroysItAndTakesItsViewOutOfTheWindow)
{
    auto handler = VXMediaHandlerVortane::initWithOwner({});
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 240));
    window->addSubview(std::dynamic_pointer_cast<UIView>(handler->view()));
    ASSERT_EQ(window->subviews().size(), 1u);
    // Compared by difference and not with a fixed number, so handlers that are alive elsewhere do
    // not disturb the test.
    const size_t live = VXMediaHandlerVortane::liveHandlers().size();
    // Drops the last reference without calling destroy(). The window is still held here, so its
    // empty subview list shows that the handler took its view out itself.
    handler.reset();
    EXPECT_TRUE(window->subviews().empty());
    EXPECT_EQ(VXMediaHandlerVortane::liveHandlers().size(), live - 1);
}

TEST(VXMediaHandlerVortaneTest, AnUpgradeInstallClosesWhatIsOpenAndRemembersWhetherItPlayed)
{
    auto handler = VXMediaHandlerVortane::initWithOwner({});
    EXPECT_FALSE(handler->hasBegunUpgradeInstall());
    handler->onUpgradeBeginInstall();
    EXPECT_TRUE(handler->hasBegunUpgradeInstall());
    // Nothing was playing when the install began, so there is nothing to resume afterwards. The
    // case of a playing clip is not covered by this test.
    EXPECT_FALSE(handler->playOnUpgradeFinished());
    EXPECT_EQ(handler->playState(), kPlayStateNotLoaded);
    handler->destroy();
}

TEST(VXMediaHandlerVortaneTest, EscapedURLsFromCStrings)
{
    EXPECT_FALSE(VXMediaHandlerVortane::createEscapedURLFrom(nullptr).has_value());
    EXPECT_FALSE(VXMediaHandlerVortane::createEscapedURLFrom("").has_value());
    // Holds a bare blank next to a finished escape, to show that "%20" is not escaped a second
    // time into "%2520".
    const auto url = VXMediaHandlerVortane::createEscapedURLFrom("http://h/a b%20c#part");
    ASSERT_TRUE(url.has_value());
    // The blank is escaped; "%" and "#" stay as they are.
    EXPECT_EQ(url->absoluteString(), "http://h/a%20b%20c#part");
}

TEST(VXMediaHandlerVortaneTest, ComponentUpgradesRedirectByTheBundlesListElseByTheOtherPlayersExtensions)
{
    const auto mp4 = VXMetaURL::initWithURLString("file:///m/clip.MP4");
    const auto kd = VXMetaURL::initWithURLString("file:///m/clip.kd");
    // No components are given, so the extension alone brings the redirect, and the capitals in
    // "MP4" do not hinder it.
    EXPECT_TRUE(VXMediaHandlerVortane::shouldRedirectAUForURL(*mp4, {}));
    // Neither way applies: the bundle in use at this point does not list "codec", and the
    // extension "kd" does not redirect.
    EXPECT_FALSE(VXMediaHandlerVortane::shouldRedirectAUForURL(*kd, {"Codec"}));

    TemporaryHome home{"handler_redirects"};
    const std::string previous = NSBundle::mainBundle().bundlePath();
    const std::filesystem::path bundle = std::filesystem::path(home.path()) / "bundle";
    std::filesystem::create_directories(bundle);
    std::filesystem::copy_file(std::filesystem::path(previous) / "Info.plist", bundle / "Info.plist");
    // The entry is in lower case because the handler lowercases the component before it compares.
    // Being an ASSERT ahead of the switch of bundles, a failure here leaves the main bundle path
    // untouched.
    ASSERT_TRUE(writePropertyListFile(Value(ValueDictionary{{"VortaneAURedirects", Value(ValueArray{Value("codec")})}}),
                                      (bundle / "Redirects.plist").string()));
    NSBundle::setMainBundlePath(bundle.string());
    // "Other" finds no entry and the search goes on to "Codec", which matches as "codec". The URL
    // is the one refused above, so the result can only come from the list.
    EXPECT_TRUE(VXMediaHandlerVortane::shouldRedirectAUForURL(*kd, {"Other", "Codec"}));
    // With the list present but no match, the extension still has its say, and "kd" is refused
    // again.
    EXPECT_FALSE(VXMediaHandlerVortane::shouldRedirectAUForURL(*kd, {"Other"}));
    // The main bundle path is shared by the whole process; left changed, it would point later
    // tests at a temporary directory.
    NSBundle::setMainBundlePath(previous);
}

// The buffer progress tells its changes; becoming buffering and a reset set it to 0 without a word.
TEST(VXMediaHandlerBaseTest, BufferingAndResetClearTheProgressWithoutANotification)
{
    auto handler = std::make_shared<wrapper_test::ScriptedHandler>(std::weak_ptr<VXMediaHandlerOwner>());
    int progressNotices = 0;
    int stateNotices = 0;
    auto& center = NSNotificationCenter::defaultCenter();
    // Both observers are tied to this handler as the sending object, so notifications from other
    // handlers are not counted.
    const Value object(std::static_pointer_cast<NSObject>(handler));
    // The counter's address doubles as the observer's identity, and the removal at the end has to
    // pass the same address.
    center.addObserver(&progressNotices, VXPlayerBufferProgressDidChangeNotification, object,
                       [&](const NSNotification&) { ++progressNotices; });
    center.addObserver(&stateNotices, VXPlayerStateDidChangeNotification, object,
                       [&](const NSNotification&) { ++stateNotices; });
    // The two notice columns are running totals, not counts for one step. Setting 0.5 twice leaves
    // progress notices at 1. Buffering then clears the progress and adds only a state notice, so
    // setting 0 after it is no change either. 0.75 brings the second progress notice, and the
    // reset adds none of either kind.
    const struct {
        const char* step;
        std::function<void()> action;
        float progress;
        int progressNotices, stateNotices;
    } steps[] = {
        {"progress", [&] { handler->setBufferProgress(0.5f); }, 0.5f, 1, 0},
        {"the same progress", [&] { handler->setBufferProgress(0.5f); }, 0.5f, 1, 0},
        {"buffering", [&] { handler->updatePlayState(kPlayStateBuffering); }, 0.0f, 1, 1},
        {"progress 0 again", [&] { handler->setBufferProgress(0.0f); }, 0.0f, 1, 1},
        {"more progress", [&] { handler->setBufferProgress(0.75f); }, 0.75f, 2, 1},
        {"playing keeps it", [&] { handler->updatePlayState(kPlayStatePlaying); }, 0.75f, 2, 2},
        {"reset", [&] { handler->reset(); }, 0.0f, 2, 2},
    };
    // All steps act on one handler and build on each other, so reordering or dropping a row shifts
    // the expected totals of the rows after it.
    for (const auto& step : steps) {
        step.action();
        EXPECT_EQ(handler->bufferProgress(), step.progress) << step.step;
        EXPECT_EQ(progressNotices, step.progressNotices) << step.step;
        EXPECT_EQ(stateNotices, step.stateNotices) << step.step;
    }
    // The callbacks hold references to local counters, so they must be gone before the function
    // returns. The loop uses EXPECT and not ASSERT, which lets a failed step still get this far.
    center.removeObserver(&progressNotices);
    center.removeObserver(&stateNotices);
}

}  // namespace
