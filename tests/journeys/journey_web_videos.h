#pragma once

// The web videos of a signed-in person, against the tests' loopback web-video service and cloud: the
// fixture that signs Pat in and keeps a bookmark, where the web videos' controls are, and how a bookmarked
// video's tile shows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/loopback_web_video_service.h"

namespace journey_web_videos {

using namespace journey_screens;

inline constexpr const char* kBookmarksPath = "/api/users/bookmark-user/bookmarks";
// The side menu's search bar, and the first search result, which opens the result's details sheet.
inline constexpr CGPoint kMenuSearchBar{120, 42};
inline constexpr CGPoint kFirstSearchResult{120, 94};
// The web videos' Bookmarks segment, its first tile's mark and "..." button, and the rows of an item's menu
// (the third is the bookmark's).
inline constexpr CGPoint kWebBookmarksSegment{261, 83};
inline constexpr JourneyRegion kFirstTileMark{137, 215, 10, 10};
inline constexpr CGPoint kFirstTileMore{142, 242};
inline constexpr CGPoint kMenuFirstRow{160, 405};
inline constexpr CGPoint kMenuSecondRow{160, 449};
inline constexpr CGPoint kMenuThirdRow{160, 494};

// A tile's bookmark mark: its yellow badge (a video that is not bookmarked has the web videos' green one).
inline bool showsBookmarkMark(const UIRenderedPicture& picture, JourneyRegion mark) {
    const auto colour = journey_picture::mean(picture, mark);
    return colour.r > 180 && colour.g > 150 && colour.b < 100;
}

// Pat's account in the cloud, the service's search result and bookmark user, and a home that uses both.
inline void journeyUseTheWebVideosAsPat(LoopbackCloudService& cloud, LoopbackWebVideoService& web, const JourneyHome& home,
                                        JourneyApp& app) {
    cloud.addAccount("pat@example.org", {"secret", "guid-pat", "Pat", "Cue"});
    web.setSearchResults("[" + LoopbackWebVideoService::record("s1", web.pageURL("v1"), "Kittens", R"("host_id":"h1")") + "]");
    web.setUserRecord(R"({"id":"bookmark-user","updated_at":"2026-01-01T00:00:00Z"})");
    // A process started without a language, as from a bare session.
    ::setenv("LC_ALL", "C", 1);
    journeyPassFirstRun(home);
    home.writeDefaults({{"kz.cloud.environment", Value(cloud.baseHostAndPort())}, {"webservice.hostname", Value(web.hostAndPort())}});
    app.trustCertificate(LoopbackMediaAPIPeer::tlsCertificateFile());
}

// The cloud keeps one bookmark, of the service's page given.
inline void journeyKeepABookmark(LoopbackWebVideoService& web, const std::string& pageID) {
    web.setBookmarks("[" + LoopbackWebVideoService::record("b7", web.pageURL(pageID), "Kittens", R"("host_id":"h1")") + "]");
}

// Signs in to the cloud from the side menu; the bookmark follows, and its tile comes to Recent, which lays
// itself out anew for it (a tap meanwhile may be lost).
inline void journeyLaunchSignedInWithABookmark(JourneyApp& app, const LoopbackWebVideoService& web) {
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
    ASSERT_TRUE(app.tapAndSettle(kMenuSignIn, "sign-in"));
    app.tap(kCloudSignInEmail);
    app.type("pat@example.org");
    app.tap(kCloudSignInPassword);
    app.type("secret");
    app.tap(kCloudSignInButton);
    ASSERT_TRUE(app.waitFor("the bookmark list", [&] { return !web.requestsTo(kBookmarksPath).empty(); }));
    ASSERT_TRUE(app.waitForPicture("the bookmark's tile on Recent", [](const UIRenderedPicture& picture) {
        return showsLibraryScreen(picture) && recentItemTiles(picture) == 1;
    }));
    ASSERT_TRUE(app.waitForStill());
}

// From the side menu to the Bookmarks tab, where the kept bookmark shows marked, and its menu.
inline void journeyOpenTheKeptBookmarksMenu(JourneyApp& app) {
    ASSERT_NO_FATAL_FAILURE(journeyOpenWebVideos(app));
    ASSERT_TRUE(app.tapAndSettle(kWebBookmarksSegment, "bookmarks"));
    ASSERT_TRUE(app.waitForPicture("the bookmark", [](const UIRenderedPicture& picture) { return showsBookmarkMark(picture, kFirstTileMark); }));
    ASSERT_TRUE(app.tapAndSettle(kFirstTileMore, "bookmark-menu"));
}

class WebVideoJourneyFixture : public testing::Test {
protected:
    void SetUp() override {
        if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
        journeyUseTheWebVideosAsPat(cloud, web, home, app);
    }

    void launchSignedIn() { journeyLaunchSignedInWithABookmark(app, web); }

    // The cloud keeps one bookmark, of the service's page given (by default the first page).
    void keepABookmark(const std::string& pageID = "v1") { journeyKeepABookmark(web, pageID); }

    // A search of the web from the side menu's search bar, until its results settle.
    void searchTheWeb(const std::string& query) {
        const std::size_t searches = web.requestsTo("/api/search.json").size();
        ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
        app.tap(kMenuSearchBar);
        app.type(query);
        app.key("Return");
        ASSERT_TRUE(app.waitFor("the search", [&] { return web.requestsTo("/api/search.json").size() > searches; }));
        ASSERT_TRUE(app.waitForStill());
        app.capture("search-results");
    }

    void openTheKeptBookmarksMenu() { journeyOpenTheKeptBookmarksMenu(app); }

    LoopbackCloudService cloud;
    LoopbackWebVideoService web;
    JourneyHome home;
    JourneyApp app{home};
};

}  // namespace journey_web_videos
