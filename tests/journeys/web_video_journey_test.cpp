// The web videos as a person uses them, against the tests' loopback web-video service and cloud: a
// search result bookmarked from its details sheet while nobody is signed in, bookmarks kept and played.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_screens.h"
#include "tests/journeys/journey_web_videos.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/loopback_web_video_service.h"

namespace {

using namespace journey_screens;
using namespace journey_web_videos;

// The details sheet's second button.
constexpr CGPoint kDetailsAddBookmark{160, 292};
constexpr CGPoint kCloudSignInCancel{34, 42};
// All Videos: beside its list of sources, its first tile and that tile's mark.
constexpr CGPoint kBelowVideoSources{160, 450};
constexpr JourneyRegion kVideosFirstTile{8, 72, 148, 148};
constexpr JourneyRegion kVideosFirstTileMark{137, 175, 10, 10};
// The Daily Picks segment, and its second tile's mark and "..." button (the Daily Picks start with their
// "Today" tile, so the first video is the second tile).
constexpr CGPoint kWebDailySegment{60, 83};
constexpr JourneyRegion kDailySecondTileMark{293, 215, 10, 10};
constexpr CGPoint kDailySecondTileMore{298, 242};
// The Daily Picks' first tile, a day tile.
constexpr JourneyRegion kDailyFirstTile{8, 112, 148, 92};

// The cloud's sign-in sheet: its light navigation bar over the blue Sign In button under the two fields.
bool showsCloudSignIn(const UIRenderedPicture& picture) {
    const auto button = journey_picture::mean(picture, {30, 200, 260, 30});
    return button.b > 200 && button.r < 60 && journey_picture::mean(picture, kNavigationBar).brightness() > 200;
}

class WebVideoJourney : public WebVideoJourneyFixture {
protected:
    // Searches the web from the side menu and opens the first result's details sheet.
    void openSearchResultDetails() {
        ASSERT_TRUE(app.launch());
        ASSERT_TRUE(app.waitForStill());
        ASSERT_NO_FATAL_FAILURE(searchTheWeb("kittens"));
        // The program runs in the C locale, whose market is the default one.
        const std::string search = web.requestsTo("/api/search.json").front().target;
        const std::size_t market = search.find("market=");
        ASSERT_NE(market, std::string::npos) << search;
        EXPECT_EQ(search.substr(market + 7, search.find('&', market) - market - 7), "en-US") << search;
        ASSERT_TRUE(app.tapAndSettle(kFirstSearchResult, "details"));
    }

    void addBookmarkSignedOut() {
        ASSERT_NO_FATAL_FAILURE(openSearchResultDetails());
        app.tap(kDetailsAddBookmark);
        ASSERT_TRUE(app.waitForPicture("the cloud's sign-in sheet", showsCloudSignIn));
        ASSERT_TRUE(app.waitForStill());
        app.capture("sign-in");
    }

    // Signs in as Pat on the sign-in sheet shown; the sheet closes and the bookmark is made, with no failure.
    void signInAndExpectTheBookmark() {
        app.tap(kCloudSignInEmail);
        app.type("pat@example.org");
        app.tap(kCloudSignInPassword);
        app.type("secret");
        app.tap(kCloudSignInButton);
        ASSERT_TRUE(app.waitFor("the sign-in request", [&] { return !cloud.signInAuthorizations().empty(); }));
        ASSERT_TRUE(app.waitForPicture("the sign-in sheet to close", [](const UIRenderedPicture& picture) {
            return !showsCloudSignIn(picture);
        }));
        ASSERT_TRUE(app.waitFor("the bookmark added", [&] { return bookmarkAdds() == 1; }));
        ASSERT_TRUE(app.waitForStill());
        EXPECT_FALSE(showsAlert(app.capture("bookmarked"))) << "no failure to bookmark";
        app.closeAndExpectCleanExit();
    }

    std::size_t bookmarkAdds() const {
        std::size_t adds = 0;
        for (const auto& request : web.requestsTo(kBookmarksPath)) adds += request.method == "POST";
        return adds;
    }
};

// Add Bookmark while nobody is signed in opens the cloud's sign-in sheet; signed in there, the bookmark is
// made: from a search result's details sheet and from a channel tile's menu.
TEST_F(WebVideoJourney, SigningInFromTheBookmarkSheetMakesTheBookmark) {
    ASSERT_NO_FATAL_FAILURE(addBookmarkSignedOut());
    ASSERT_NO_FATAL_FAILURE(signInAndExpectTheBookmark());
}

TEST_F(WebVideoJourney, SigningInFromAChannelTilesBookmarkSheetMakesTheBookmark) {
    web.setChannel("BestOfWeb", {"[" + LoopbackWebVideoService::record("d1", web.pageURL("v1"), "Kittens", R"("host_id":"h1")") + "]"});
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    ASSERT_NO_FATAL_FAILURE(journeyOpenWebVideos(app));
    ASSERT_TRUE(app.waitForPicture("the Daily Picks' video", [](const UIRenderedPicture& picture) {
        return journey_picture::mean(picture, {184, 210, 120, 20}).brightness() < 80;
    }));
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kDailySecondTileMore, "daily-menu"));
    app.tap(kMenuThirdRow);
    ASSERT_TRUE(app.waitForPicture("the cloud's sign-in sheet", showsCloudSignIn));
    ASSERT_TRUE(app.waitForStill());
    app.capture("sign-in");
    ASSERT_NO_FATAL_FAILURE(signInAndExpectTheBookmark());
}

// A Daily Picks video from two days ago starts the grid with the tile of its weekday. In Thai, whose
// calendar counts the Buddhist era's years, that tile reads as it does in the C locale.
TEST_F(WebVideoJourney, TheDayTileNamesTheSameWeekdayUnderTheBuddhistCalendar) {
    // Noon of the day two days ago on the machine's clock, which the program shares.
    const std::time_t now = std::time(nullptr);
    std::tm day{};
    localtime_r(&now, &day);
    day.tm_mday -= 2;
    day.tm_hour = 12;
    day.tm_min = day.tm_sec = 0;
    day.tm_isdst = -1;
    const std::time_t noon = std::mktime(&day);
    std::tm utc{};
    gmtime_r(&noon, &utc);
    char published[32];
    std::strftime(published, sizeof published, "%Y-%m-%dT%H:%M:%SZ", &utc);
    web.setChannel("BestOfWeb", {"[" + LoopbackWebVideoService::record("d1", web.pageURL("v1"), "Kittens",
                                                                       std::string(R"("host_id":"h1","published_on":")") + published + "\"") +
                                 "]"});
    auto dayTile = [&](const char* locale) {
        ::setenv("LC_ALL", locale, 1);
        EXPECT_TRUE(app.launch());
        EXPECT_TRUE(app.waitForStill());
        journeyOpenWebVideos(app);
        EXPECT_TRUE(app.waitForPicture("the day tile beside the video", [](const UIRenderedPicture& picture) {
            return journey_picture::mean(picture, {184, 210, 120, 20}).brightness() < 80 &&
                   journey_picture::mean(picture, kDailyFirstTile).b > 200;
        }));
        EXPECT_TRUE(app.waitForStill());
        const UIRenderedPicture shown = app.capture(std::string("daily-") + locale);
        app.closeAndExpectCleanExit();
        return shown;
    };
    const UIRenderedPicture plain = dayTile("C");
    const UIRenderedPicture thai = dayTile("th_TH.UTF-8");
    ::setenv("LC_ALL", "C", 1);
    EXPECT_GT(journey_picture::detail(plain, kDailyFirstTile), 0) << "the tile carries its weekday";
    EXPECT_LT(journey_picture::differingFraction(plain, thai, kDailyFirstTile), 0.001) << "the same weekday in both";
}

TEST_F(WebVideoJourney, CancelClosesTheBookmarkSignInSheet) {
    ASSERT_NO_FATAL_FAILURE(addBookmarkSignedOut());
    app.tap(kCloudSignInCancel);
    ASSERT_TRUE(app.waitForPicture("the sign-in sheet to close", [](const UIRenderedPicture& picture) {
        return !showsCloudSignIn(picture);
    }));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture closed = app.capture("cancelled");
    EXPECT_FALSE(showsAlert(closed));
    EXPECT_TRUE(cloud.signInAuthorizations().empty());
    EXPECT_EQ(bookmarkAdds(), 0u);
    app.closeAndExpectCleanExit();
}

// The bookmark removed from the Bookmarks tab leaves its copy in the Daily Picks unmarked: that copy offers
// Add Bookmark again, which adds it.
TEST_F(WebVideoJourney, ARemovedBookmarkLeavesItsChannelCopyUnmarked) {
    // The bookmark list comes whole first, then as changes, which here never mention the removal.
    web.setChannel("BestOfWeb", {"[" + LoopbackWebVideoService::record("d1", web.pageURL("v1"), "Kittens", R"("host_id":"h1")") + "]"});
    web.setBookmarks("[" + LoopbackWebVideoService::record("b7", web.pageURL("v1"), "Kittens",
                                                           R"("host_id":"h1","updated_at":"2026-01-02T00:00:00Z")") + "]");
    ASSERT_NO_FATAL_FAILURE(launchSignedIn());
    ASSERT_NO_FATAL_FAILURE(journeyOpenWebVideos(app));
    ASSERT_TRUE(app.waitForPicture("the Daily Picks' copy marked bookmarked", [](const UIRenderedPicture& picture) {
        return showsBookmarkMark(picture, kDailySecondTileMark);
    }));
    ASSERT_TRUE(app.tapAndSettle(kWebBookmarksSegment, "bookmarks"));
    ASSERT_TRUE(app.waitForPicture("the bookmark", [](const UIRenderedPicture& picture) {
        return showsBookmarkMark(picture, kFirstTileMark);
    }));
    ASSERT_TRUE(app.tapAndSettle(kFirstTileMore, "bookmark-menu"));
    web.setBookmarks("[]");
    app.tap(kMenuThirdRow);
    ASSERT_TRUE(app.waitFor("the bookmark removed", [&] { return !web.requestsTo(std::string(kBookmarksPath) + "/b7").empty(); }));
    ASSERT_TRUE(app.waitForPicture("the Bookmarks tab emptied", [](const UIRenderedPicture& picture) {
        return !showsBookmarkMark(picture, kFirstTileMark);
    }));
    ASSERT_TRUE(app.tapAndSettle(kWebDailySegment, "daily"));
    ASSERT_TRUE(app.waitForPicture("the Daily Picks' copy unmarked", [](const UIRenderedPicture& picture) {
        return !showsBookmarkMark(picture, kDailySecondTileMark) && journey_picture::mean(picture, {184, 210, 120, 20}).brightness() < 80;
    }));
    ASSERT_TRUE(app.waitForStill());
    app.capture("daily-unmarked");
    ASSERT_TRUE(app.tapAndSettle(kDailySecondTileMore, "daily-menu"));
    app.tap(kMenuThirdRow);
    ASSERT_TRUE(app.waitFor("the bookmark added again", [&] { return bookmarkAdds() == 1; }));
    ASSERT_TRUE(app.waitForStill());
    EXPECT_FALSE(showsAlert(app.capture("bookmarked-again")));
    app.closeAndExpectCleanExit();
}

// A bookmark the library keeps, played from its menu: its page, naming the video host's video, is fetched, the
// web player comes up and, the video host's player never loading here, closes with its "Cannot Play Here" alert,
// which Cancel answers; the Bookmarks tab shows again and the program runs on.
TEST_F(WebVideoJourney, AStoredBookmarkPlaysFromItsMenu) {
    keepABookmark();
    web.setPage("v1", LoopbackWebVideoService::pageWithVideoHostURL("http://www.youtube.com/watch?v=yt_ID-01"));
    ASSERT_NO_FATAL_FAILURE(launchSignedIn());
    ASSERT_NO_FATAL_FAILURE(openTheKeptBookmarksMenu());
    app.tap(kMenuFirstRow);
    ASSERT_TRUE(app.waitFor("the video's page", [&] { return !web.requestsTo("/watch/v1").empty(); }));
    // The web player: dark from its bar to its foot, where the menu was light.
    ASSERT_TRUE(app.waitForPicture("the web player", [](const UIRenderedPicture& picture) {
        return journey_picture::mean(picture, kNavigationBar).brightness() < 40 &&
               journey_picture::mean(picture, {0, 400, 320, 160}).brightness() < 40;
    }));
    app.capture("player");
    ASSERT_TRUE(app.waitForPicture("the playback error", showsAlert, std::chrono::seconds(60)));
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture error = app.capture("playback-error");
    app.tap({kAlertLeftButton, alertButtonRow(error)});
    ASSERT_TRUE(app.waitForPicture("the Bookmarks tab again", [](const UIRenderedPicture& picture) {
        return showsLibraryScreen(picture) && !showsAlert(picture) && showsBookmarkMark(picture, kFirstTileMark);
    }));
    ASSERT_TRUE(app.waitForStill());
    app.capture("bookmarks-again");
    app.closeAndExpectCleanExit();
}

// A kept bookmark shared by link from its menu: the program tells the link was copied and the clipboard
// holds the address of the bookmark's page on the web-video service; no failure shows, and the program
// runs on.
TEST_F(WebVideoJourney, AStoredBookmarkIsSharedByLinkFromItsMenu) {
    keepABookmark();
    ASSERT_NO_FATAL_FAILURE(launchSignedIn());
    ASSERT_NO_FATAL_FAILURE(openTheKeptBookmarksMenu());
    ASSERT_TRUE(app.tapAndSettle(kMenuSecondRow, "share-channels"));
    const UIRenderedPicture channels = app.picture();
    app.tap(kShareSheetCopyLink);
    // The program tells in a notice over the top of the page once it has put the link on the clipboard.
    ASSERT_TRUE(app.waitForPicture("the link-copied notice", [&](const UIRenderedPicture& picture) {
        return journey_picture::differingFraction(channels, picture, kBannerPanel) > 0.3 && journey_picture::detail(picture, kBannerPanel) > 0.04;
    })) << app.log();
    app.capture("link-copied-notice");
    std::string pasted;
    ASSERT_TRUE(app.waitFor("the link on the clipboard", [&] { return !(pasted = app.clipboardText()).empty(); })) << app.log();
    EXPECT_EQ(pasted, web.pageURL("v1")) << "the page's own address, which needs no shortening";
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
    const UIRenderedPicture shared = app.capture("link-copied");
    EXPECT_FALSE(showsAlert(shared)) << "no failure to share";
    EXPECT_TRUE(showsBookmarkMark(shared, kFirstTileMark)) << "the Bookmarks tab again";
    app.closeAndExpectCleanExit();
}

// Signing out of the cloud takes the bookmarks out of the library: the Bookmarks tab and All Videos no longer
// show them.
TEST_F(WebVideoJourney, SigningOutTakesTheBookmarksAway) {
    keepABookmark();
    ASSERT_NO_FATAL_FAILURE(launchSignedIn());
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
    ASSERT_TRUE(app.tapAndSettle(kMenuVideos, "videos"));
    // The page opens with its list of sources; a tap beside it closes it.
    ASSERT_TRUE(app.tapAndSettle(kBelowVideoSources, "videos-list"));
    ASSERT_TRUE(app.waitForPicture("the bookmark in All Videos", [](const UIRenderedPicture& picture) {
        return showsBookmarkMark(picture, kVideosFirstTileMark);
    }));
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu-signed-in"));
    ASSERT_TRUE(app.tapAndSettle(kMenuAccount, "account"));
    ASSERT_TRUE(app.tapAndSettle(kAccountSignOut, "signed-out"));
    ASSERT_TRUE(app.waitForPicture("All Videos emptied", [](const UIRenderedPicture& picture) {
        return showsLibraryScreen(picture) && journey_picture::mean(picture, kVideosFirstTile).brightness() > 200;
    }));
    ASSERT_TRUE(app.waitForStill());
    app.capture("videos-signed-out");
    app.closeAndExpectCleanExit();
}

}  // namespace
