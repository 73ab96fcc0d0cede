// A web page screen as a person reaches it: About's Terms of Service, served from loopback, shows the
// page's own content, its videos too, under its Done bar, and Done leads back to About.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/changed_info_bundle.h"
#include "tests/support/loopback_file_server.h"

namespace {

using namespace journey_screens;

// About's Terms of Service row, and the page's area under the Done bar.
constexpr CGPoint kAboutTerms{80, 381};
constexpr JourneyRegion kPageArea{20, 280, 280, 240};
constexpr CGPoint kPageDone{30, 42};
// Where the page's video goes: at the page's top, under the bar.
constexpr JourneyRegion kPageVideo{10, 74, 300, 160};
constexpr const char* kPageStart = "<html><head><title>Terms of Service</title></head><body style='margin:0;background:#20c040'>";

// Whether the region shows the served page's green.
bool showsPageGreen(const UIRenderedPicture& picture, JourneyRegion region) {
    const auto colour = journey_picture::mean(picture, region);
    return colour.g > 150 && colour.r < 80 && colour.b < 80;
}

class WebPageJourney : public testing::Test {
protected:
    WebPageJourney() {
        std::filesystem::create_directories(site);
        ::setenv("MIROVO_BUNDLE", (folder / "bundle").c_str(), 1);
        journeyPassFirstRun(home);
    }
    ~WebPageJourney() override {
        ::unsetenv("MIROVO_BUNDLE");
        std::filesystem::remove_all(folder);
    }

    JourneyHome home;
    const std::filesystem::path folder = home.path() + "-pages";
    const std::filesystem::path site = folder / "site";
    LoopbackFileServer server{site.string()};
    ChangedInfoBundle bundle{folder, {{"kz.termsofservice.url", Value("$" + server.urlFor("terms.html"))}}};
    JourneyApp app{home};

    // Serves the page as the terms, goes to About through the side menu and Settings, and taps Terms of
    // Service; returns About's picture.
    UIRenderedPicture openTermsPage(const std::string& body) {
        std::ofstream(site / "terms.html") << kPageStart << body << "</body></html>";
        EXPECT_TRUE(app.launch());
        EXPECT_TRUE(app.waitForStill());
        EXPECT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
        EXPECT_TRUE(app.tapAndSettle(kMenuSettings, "settings"));
        EXPECT_TRUE(app.tapAndSettle(kSettingsAbout, "about"));
        const UIRenderedPicture about = app.picture();
        app.tap(kAboutTerms);
        return about;
    }
};

TEST_F(WebPageJourney, TheTermsPageShowsItsContentUnderDone) {
    const UIRenderedPicture about = openTermsPage("<h1>Terms</h1>");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(app.waitForPicture("the served page under the Done bar", [](const UIRenderedPicture& picture) {
        return showsPageGreen(picture, kPageArea);
    })) << app.log();
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture page = app.capture("terms-page");
    EXPECT_GT(journey_picture::detail(page, {0, 64, 320, 60}), 0.01) << "the page's heading";
    app.tap(kPageDone);
    ASSERT_TRUE(app.waitForPicture("About after Done", [&](const UIRenderedPicture& picture) {
        return journey_picture::differingFraction(about, picture) < 0.01;
    }));
    app.capture("about-again");
    app.closeAndExpectCleanExit();
}

// The page's own video shows its first picture, colour bars, in its place on the page.
TEST_F(WebPageJourney, APagesVideoShowsItsPictureOnThePage) {
    const std::string video = makeJourneyBarsVideo("page-bars.mp4", 320, 180, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k");
    ASSERT_FALSE(video.empty());
    std::filesystem::copy_file(video, site / "bars.mp4");
    openTermsPage("<video src='bars.mp4' preload='auto' muted style='display:block;width:320px;height:180px'></video>");
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(app.waitForPicture("the page's green under its video", [](const UIRenderedPicture& picture) {
        return showsPageGreen(picture, kPageArea);
    })) << app.log();
    // The video stays paused: its first picture is the only one the page is given, so a picture lost on its
    // way to the page's compositor (on a loaded machine) leaves the video empty for good.
    ASSERT_TRUE(app.waitForPicture("the video's bars on the page", [](const UIRenderedPicture& picture) {
        return journey_picture::mean(picture, kPageVideo).brightness() > 80 && journey_picture::detail(picture, kPageVideo) > 0.3;
    })) << app.log();
    app.capture("page-video");
    app.closeAndExpectCleanExit();
}

}  // namespace
