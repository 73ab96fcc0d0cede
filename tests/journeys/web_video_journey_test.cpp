// The web videos as a person uses them, against the tests' loopback web-video service and cloud: a
// search result bookmarked from its details sheet while nobody is signed in.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/loopback_web_video_service.h"

namespace {

using namespace journey_screens;

// The side menu's search bar, the first search result and the details sheet's second button.
constexpr CGPoint kMenuSearchField{120, 42};
constexpr CGPoint kFirstSearchResult{120, 94};
constexpr CGPoint kDetailsAddBookmark{160, 292};
constexpr CGPoint kCloudSignInCancel{34, 42};
constexpr const char* kBookmarksPath = "/api/users/bookmark-user/bookmarks";

// The cloud's sign-in sheet: its light navigation bar over the blue Sign In button under the two fields.
bool showsCloudSignIn(const UIRenderedPicture& picture) {
    const auto button = journey_picture::mean(picture, {30, 200, 260, 30});
    return button.b > 200 && button.r < 60 && journey_picture::mean(picture, kNavigationBar).brightness() > 200;
}

class WebVideoJourney : public testing::Test {
protected:
    void SetUp() override {
        if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
        cloud.addAccount("pat@example.org", {"secret", "guid-pat", "Pat", "Cue"});
        web.setSearchResults("[" + LoopbackWebVideoService::record("s1", web.pageURL("v1"), "Kittens", R"("host_id":"h1")") + "]");
        web.setUserRecord(R"({"id":"bookmark-user","updated_at":"2026-01-01T00:00:00Z"})");
        // A process started without a language, as from a bare session.
        ::setenv("LC_ALL", "C", 1);
        journeyPassFirstRun(home);
        home.writeDefaults({{"kz.cloud.environment", Value(cloud.baseHostAndPort())},
                            {"webservice.hostname", Value(web.hostAndPort())}});
        app.trustCertificate(LoopbackMediaAPIPeer::tlsCertificateFile());
    }

    // Searches the web from the side menu and opens the first result's details sheet.
    void openSearchResultDetails() {
        ASSERT_TRUE(app.launch());
        ASSERT_TRUE(app.waitForStill());
        ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
        app.tap(kMenuSearchField);
        app.type("kittens");
        app.key("Return");
        ASSERT_TRUE(app.waitFor("the search", [&] { return !web.requestsTo("/api/search.json").empty(); }));
        // The program runs in the C locale, whose market is the default one.
        const std::string search = web.requestsTo("/api/search.json").front().target;
        const std::size_t market = search.find("market=");
        ASSERT_NE(market, std::string::npos) << search;
        EXPECT_EQ(search.substr(market + 7, search.find('&', market) - market - 7), "en-US") << search;
        ASSERT_TRUE(app.waitForStill());
        app.capture("search-results");
        ASSERT_TRUE(app.tapAndSettle(kFirstSearchResult, "details"));
    }

    void addBookmarkSignedOut() {
        ASSERT_NO_FATAL_FAILURE(openSearchResultDetails());
        app.tap(kDetailsAddBookmark);
        ASSERT_TRUE(app.waitForPicture("the cloud's sign-in sheet", showsCloudSignIn));
        ASSERT_TRUE(app.waitForStill());
        app.capture("sign-in");
    }

    std::size_t bookmarkAdds() const {
        std::size_t adds = 0;
        for (const auto& request : web.requestsTo(kBookmarksPath)) adds += request.method == "POST";
        return adds;
    }

    LoopbackCloudService cloud;
    LoopbackWebVideoService web;
    JourneyHome home;
    JourneyApp app{home};
};

TEST_F(WebVideoJourney, SigningInFromTheBookmarkSheetMakesTheBookmark) {
    ASSERT_NO_FATAL_FAILURE(addBookmarkSignedOut());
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

}  // namespace
