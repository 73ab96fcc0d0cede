// Screens as a person sees them in the window: the create-account form's caret before its placeholder
// and its Skip to the title and the tour; the Recent hero's Play pill fitted to its title and mark; a long name in
// the list view cut with an ellipsis before the row's "..." button; selection from the display options; two
// quick taps on Recent open one screen.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"

namespace {

using namespace journey_screens;

// The create-account form's e-mail field, its Skip button, and where the first run's title fades in.
constexpr CGPoint kCreateAccountEmail{160, 140};
constexpr CGPoint kCreateAccountSkip{267, 41};
constexpr JourneyRegion kFirstRunTitle{40, 190, 240, 130};
// The Recent hero tile's Play pill past its title, its play mark before the title, and the picture beside it.
constexpr CGPoint kRecentHeroPlay{97, 114};
constexpr JourneyRegion kRecentHeroPlayMark{42, 108, 8, 12};
constexpr CGPoint kRecentHeroBesidePlay{104, 114};
// The display options' "List", and, in the list, the first row's detail line up to its "..." button.
constexpr CGPoint kDisplayOptionsList{190, 491};
constexpr JourneyRegion kListFirstRowDetail{120, 116, 146, 20};
constexpr JourneyRegion kListFirstRowBeforeMore{267, 112, 9, 26};
// The display options' "Upload / Download" under "Select to"; while selecting, the bar's title and
// Cancel, the tiles of the two newest items and the marks a selected tile shows.
constexpr JourneyRegion kSelectingTitle{0, 22, 200, 40};
constexpr CGPoint kSelectingCancel{278, 41};
constexpr CGPoint kRecentSecondTile{80, 330};
constexpr CGPoint kSelectionMarkOfFirst{301, 175};
constexpr CGPoint kSelectionMarkOfSecond{145, 361};

bool blueAt(const UIRenderedPicture& picture, double x, double y) {
    const auto colour = journey_picture::mean(picture, {x, y, 0.5, 0.5});
    return colour.b > colour.r + 80;
}
bool greyAt(const UIRenderedPicture& picture, double x, double y) {
    const auto colour = journey_picture::mean(picture, {x, y, 0.5, 0.5});
    return std::abs(colour.r - colour.b) < 12 && colour.brightness() > 120 && colour.brightness() < 215;
}

// The fraction of the region's points drawn in white: text at full strength.
double whiteFraction(const UIRenderedPicture& picture, JourneyRegion region) {
    std::size_t white = 0, all = 0;
    for (double x = region.x; x < region.x + region.width; ++x)
        for (double y = region.y; y < region.y + region.height; ++y, ++all)
            if (journey_picture::mean(picture, {x, y, 1, 1}).brightness() > 200) ++white;
    return all ? static_cast<double>(white) / all : 0;
}

// Along the e-mail field's text line: the caret's last column and the placeholder's first, in points
// (-1 where none shows).
struct CaretAndPlaceholder {
    double caretEnd = -1, placeholderStart = -1;
};
CaretAndPlaceholder caretAndPlaceholder(const UIRenderedPicture& picture) {
    CaretAndPlaceholder found;
    for (double x = 22; x < 80; x += 0.5)
        for (double y = 133; y < 148; y += 0.5) {
            if (blueAt(picture, x, y)) found.caretEnd = x;
            else if (found.placeholderStart < 0 && greyAt(picture, x, y)) found.placeholderStart = x;
        }
    return found;
}

TEST(ScreensJourney, TheCaretStandsBeforeThePlaceholderAndSkipShowsTheTitleThenTheTour) {
    JourneyHome home;
    JourneyApp app(home);
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kWelcomeCreateAccount, "create-account"));
    app.tap(kCreateAccountEmail);
    ASSERT_TRUE(app.waitForPicture("the caret in the e-mail field", [](const UIRenderedPicture& picture) {
        return caretAndPlaceholder(picture).caretEnd > 0;
    }));
    const auto found = caretAndPlaceholder(app.capture("caret"));
    ASSERT_GT(found.placeholderStart, 0) << "the placeholder shows beside the caret";
    EXPECT_GT(found.placeholderStart, found.caretEnd + 1) << "the caret stands clear of the placeholder's first letter";

    app.tap(kCreateAccountSkip);
    ASSERT_TRUE(app.waitForPicture("the form gone", [](const UIRenderedPicture& picture) {
        return whiteFraction(picture, {0, 60, 320, 500}) < 0.001;
    }, std::chrono::seconds(4)));
    ASSERT_TRUE(app.waitForPicture("the title", [](const UIRenderedPicture& picture) {
        return showsFirstRunBackground(picture) && whiteFraction(picture, kFirstRunTitle) > 0.03;
    }, std::chrono::seconds(4)));
    app.capture("title");
    ASSERT_TRUE(app.waitForPicture("the tour", showsTour, std::chrono::seconds(15)));
    ASSERT_TRUE(app.waitForStill());
    app.capture("tour");
    app.closeAndExpectCleanExit();
}

TEST(ScreensJourney, ThePlayPillFitsItsTitleAndAListRowEndsItsLongNameBeforeItsMoreButton) {
    JourneyHome home;
    journeyPassFirstRun(home);
    const std::string name = "a-video-with-a-rather-long-name-that-runs-on.mp4";
    const std::string clip = makeJourneyMP4(name, 3);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, name}}));
    const UIRenderedPicture recent = app.capture("recent");
    EXPECT_TRUE(blueAt(recent, kRecentHeroPlay.x, kRecentHeroPlay.y)) << "the Play pill holds its title";
    EXPECT_GT(whiteFraction(recent, kRecentHeroPlayMark), 0.4) << "the pill shows its play mark before the title";
    EXPECT_FALSE(blueAt(recent, kRecentHeroBesidePlay.x, kRecentHeroBesidePlay.y)) << "the picture shows beside the pill";

    ASSERT_TRUE(app.tapAndSettle(kDisplayOptions, "display-options"));
    ASSERT_TRUE(app.tapAndSettle(kDisplayOptionsList, "list"));
    const UIRenderedPicture list = app.picture();
    EXPECT_GT(journey_picture::detail(list, kListFirstRowDetail), 0.05) << "the detail line shows";
    EXPECT_LT(journey_picture::detail(list, kListFirstRowBeforeMore), 0.01) << "nothing runs under the \"...\" button";
    app.closeAndExpectCleanExit();
}

// "Select to Upload / Download" from the display options: each tap on a tile marks it and the bar counts
// the selection; Cancel leaves selection.
TEST(ScreensJourney, SelectToUploadMarksEachTappedTileAndCancelLeaves) {
    JourneyHome home;
    journeyPassFirstRun(home);
    const std::string one = makeJourneyMP4("one.mp4", 3), two = makeJourneyMP4("two.mp4", 3);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{one, "one.mp4"}, {two, "two.mp4"}}));
    ASSERT_TRUE(app.tapAndSettle(kDisplayOptions, "display-options"));
    ASSERT_TRUE(app.tapAndSettle(kDisplayOptionsSelectToUpload, "selecting"));
    EXPECT_FALSE(showsLibraryScreen(app.picture())) << "the selection's bar replaces the library's";
    EXPECT_LT(journey_picture::mean(app.picture(), kSelectionBar).brightness(), 60) << "the dark bar of choices along the foot";
    EXPECT_GT(journey_picture::detail(app.picture(), {8, 72, 304, 150}), 0.2) << "the items' tiles under the bar";

    ASSERT_TRUE(app.tapAndSettle(kRecentFirstTile, "first-selected", kSelectingTitle));
    EXPECT_TRUE(blueAt(app.picture(), kSelectionMarkOfFirst.x, kSelectionMarkOfFirst.y));
    EXPECT_FALSE(blueAt(app.picture(), kSelectionMarkOfSecond.x, kSelectionMarkOfSecond.y));
    ASSERT_TRUE(app.tapAndSettle(kRecentSecondTile, "both-selected", kSelectingTitle));
    EXPECT_TRUE(blueAt(app.picture(), kSelectionMarkOfSecond.x, kSelectionMarkOfSecond.y));

    app.tap(kSelectingCancel);
    ASSERT_TRUE(app.waitForPicture("the library again", showsLibraryScreen));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture cancelled = app.capture("cancelled");
    EXPECT_TRUE(blueAt(cancelled, kRecentHeroPlay.x, kRecentHeroPlay.y)) << "the Play pill holds its title again";
    EXPECT_GT(whiteFraction(cancelled, kRecentHeroPlayMark), 0.4) << "and its play mark";
    app.closeAndExpectCleanExit();
}

// Each way into selection from the display options and Cancel out of it leaves the Recent hero's Play pill as
// wide as its mark and title, as before; the first time round the pill had shrunk to its mark alone.
TEST(ScreensJourney, ThePlayPillKeepsItsWidthAfterEachWayOutOfSelection) {
    JourneyHome home;
    journeyPassFirstRun(home);
    const std::string one = makeJourneyMP4("one.mp4", 3), two = makeJourneyMP4("two.mp4", 3);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{one, "one.mp4"}, {two, "two.mp4"}}));
    // The display options' entries under "Select to": Upload / Download, Share, add to collection, Delete.
    const struct {
        const char* name;
        CGPoint entry;
    } ways[] = {{"upload", kDisplayOptionsSelectToUpload}, {"share", {190, 135}}, {"collection", {190, 179}}, {"delete", {190, 223}}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(app.tapAndSettle(kDisplayOptions, std::string("options-") + way.name));
        ASSERT_TRUE(app.tapAndSettle(way.entry, std::string("selecting-") + way.name));
        ASSERT_FALSE(showsLibraryScreen(app.picture())) << "selecting";
        app.tap(kSelectingCancel);
        ASSERT_TRUE(app.waitForPicture("the library again", showsLibraryScreen));
        ASSERT_TRUE(app.waitForStill());
        const UIRenderedPicture recent = app.capture(std::string("after-") + way.name);
        EXPECT_TRUE(blueAt(recent, kRecentHeroPlay.x, kRecentHeroPlay.y)) << "the Play pill holds its title";
        EXPECT_GT(whiteFraction(recent, kRecentHeroPlayMark), 0.4) << "and its play mark";
    }
    app.closeAndExpectCleanExit();
}

// A tap on the newest video's tile and, before its player shows, one on "Sign up for the cloud": one screen
// opens, and closing it shows Recent again (the player is made after the tap, so the sign-in form may come
// first; the second screen must not stack over the first, nor wait under it).
TEST(ScreensJourney, QuickTapsOnAVideoAndOnSignUpOpenOneScreen) {
    JourneyHome home;
    journeyPlayingHome(home);
    const std::string clip = makeJourneyMP4("quick.mp4", 30);
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "quick.mp4"}}));
    // The band under the top bar: the form's light page or the player's dark one (a tip banner may show
    // below it), still whatever plays.
    constexpr JourneyRegion kUnderTopBar{0, 66, 320, 16};
    const auto playerOnTop = [&](const UIRenderedPicture& picture) {
        return journey_picture::mean(picture, kUnderTopBar).brightness() < 60;
    };
    // Taps as quick as a person's two fingers: each press let go at once, the second right after the first.
    for (const CGPoint point : {kRecentFirstTilePlay, kRecentSignUpOffer}) {
        app.press(point);
        app.release();
    }
    ASSERT_TRUE(app.waitForPicture("a screen over Recent", [&](const UIRenderedPicture& picture) {
        return playerOnTop(picture) || showsCloudSignIn(picture);
    }));
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(600), std::chrono::seconds(20), kUnderTopBar));
    const UIRenderedPicture opened = app.capture("opened");
    if (showsCloudSignIn(opened)) {
        app.tap(kCloudSignInCancel);
        ASSERT_TRUE(app.waitForPicture("the form closed", [](const UIRenderedPicture& picture) { return !showsCloudSignIn(picture); }));
    } else {
        ASSERT_TRUE(playerOnTop(opened));
        ASSERT_TRUE(journeyTapPlayerControl(app, kPlayerBack, "the player closed", [&](const UIRenderedPicture& picture) {
            return !playerOnTop(picture);
        }));
    }
    ASSERT_TRUE(app.waitForStill());
    EXPECT_TRUE(showsLibraryScreen(app.capture("closed"))) << "closing the screen shown shows Recent";
    app.closeAndExpectCleanExit();
}

}  // namespace
