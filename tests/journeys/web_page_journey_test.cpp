// A web page screen as a person reaches it: About's Terms of Service, served from loopback, shows the
// page's own content under its Done bar, and Done leads back to About.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/changed_info_bundle.h"
#include "tests/support/loopback_file_server.h"

namespace {

using namespace journey_screens;

// About's Terms of Service row, and the page's area under the Done bar.
constexpr CGPoint kAboutTerms{80, 381};
constexpr JourneyRegion kPageArea{20, 120, 280, 400};
constexpr CGPoint kPageDone{30, 42};

// Whether the region shows the served page's green.
bool showsPageGreen(const UIRenderedPicture& picture, JourneyRegion region) {
    const auto colour = journey_picture::mean(picture, region);
    return colour.g > 150 && colour.r < 80 && colour.b < 80;
}

class WebPageJourney : public testing::Test {
protected:
    WebPageJourney() {
        std::filesystem::create_directories(site);
        std::ofstream(site / "terms.html") << "<html><head><title>Terms of Service</title></head>"
                                              "<body style='margin:0;background:#20c040'><h1>Terms</h1></body></html>";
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
};

TEST_F(WebPageJourney, TheTermsPageShowsItsContentUnderDone) {
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
    ASSERT_TRUE(app.tapAndSettle(kMenuSettings, "settings"));
    ASSERT_TRUE(app.tapAndSettle(kSettingsAbout, "about"));
    const UIRenderedPicture about = app.picture();
    app.tap(kAboutTerms);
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

}  // namespace
