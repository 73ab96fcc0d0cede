// A web page screen as a person reaches it: About's Terms of Service, served from loopback, shows the
// page's own content, its videos too, under its Done bar, and Done leads back to About. The page takes
// a person's clicks, hover, typing and wheel.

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

// The colours the pages turn as they take input.
constexpr const char* kPageBlue = "#2040e0";
constexpr const char* kPagePurple = "#c020c0";

// Whether the region shows the served page's green.
bool showsPageGreen(const UIRenderedPicture& picture, JourneyRegion region) {
    const auto colour = journey_picture::mean(picture, region);
    return colour.g > 150 && colour.r < 80 && colour.b < 80;
}

bool showsPageBlue(const UIRenderedPicture& picture, JourneyRegion region) {
    const auto colour = journey_picture::mean(picture, region);
    return colour.b > 180 && colour.r < 80 && colour.g < 100;
}

bool showsPagePurple(const UIRenderedPicture& picture, JourneyRegion region) {
    const auto colour = journey_picture::mean(picture, region);
    return colour.r > 150 && colour.b > 150 && colour.g < 80;
}

// The page's script turning the page's background to the colour.
std::string turnPage(const std::string& colour) { return "document.body.style.background='" + colour + "'"; }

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
    // Opens the terms page and waits until it shows, still.
    void showTermsPage(const std::string& body) {
        openTermsPage(body);
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(app.waitForPicture("the served page under the Done bar", [](const UIRenderedPicture& picture) {
            return showsPageGreen(picture, kPageArea);
        })) << app.log();
        ASSERT_TRUE(app.waitForStill());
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

// The page's button, as wide as the page, turns the page blue when clicked and green again at the next
// click, upright and turned: the pointer's place is the page's at the window's scale, under the bar of
// either height.
TEST_F(WebPageJourney, AClickOnThePagesButtonTurnsThePageBlueUprightAndTurned) {
    showTermsPage(std::string("<script>var blue=false;</script><button onclick=\"blue=!blue;document.body.style.background=blue?'") +
                  kPageBlue + "':'#20c040'\" style='display:block;margin-top:40px;width:100%;height:120px;font-size:30px;"
                  "background:transparent'>Agree</button>");
    if (HasFailure()) return;
    app.capture("button-upright");
    app.tap({160, 150});
    ASSERT_TRUE(app.waitForPicture("the page blue after the click", [](const UIRenderedPicture& picture) {
        return showsPageBlue(picture, kPageArea);
    })) << app.log();
    app.capture("button-clicked-upright");

    app.resizeWindow(kJourneyScreenHeight, kJourneyScreenWidth);
    constexpr JourneyRegion kTurnedPage{20, 250, 528, 50};
    ASSERT_TRUE(app.waitForPicture("the page turned", [&](const UIRenderedPicture& picture) {
        return picture.width > picture.height && showsPageBlue(picture, kTurnedPage);
    })) << app.log();
    ASSERT_TRUE(app.waitForStill());
    app.capture("button-turned");
    app.tap({284, 140});
    ASSERT_TRUE(app.waitForPicture("the turned page green after the next click", [&](const UIRenderedPicture& picture) {
        return showsPageGreen(picture, kTurnedPage);
    })) << app.log();
    app.capture("button-clicked-turned");
    app.closeAndExpectCleanExit();
}

// The pointer moving over the page with no button held hovers over its box, which turns the page blue,
// and leaving the page for the bar above it ends the hover.
TEST_F(WebPageJourney, ThePointerHoversOverThePagesBoxAndLeavesIt) {
    showTermsPage(std::string("<div onmouseover=\"") + turnPage(kPageBlue) + "\" onmouseout=\"" + turnPage("#20c040") +
                  "\" style='margin-top:40px;height:120px;border:2px solid black'></div>");
    if (HasFailure()) return;
    app.moveTo({160, 150});
    ASSERT_TRUE(app.waitForPicture("the page blue under the pointer", [](const UIRenderedPicture& picture) {
        return showsPageBlue(picture, kPageArea);
    })) << app.log();
    app.capture("hovered");
    app.moveTo({160, 40});
    ASSERT_TRUE(app.waitForPicture("the page green once the pointer has left it", [](const UIRenderedPicture& picture) {
        return showsPageGreen(picture, kPageArea);
    })) << app.log();
    app.closeAndExpectCleanExit();
}

// A link on the page leads to the page it names, which shows in its place.
TEST_F(WebPageJourney, AClickOnALinkOpensThePageItNames) {
    std::ofstream(site / "next.html") << "<html><body style='margin:0;background:" << kPageBlue << "'><h1>Next</h1></body></html>";
    showTermsPage("<a href='next.html' style='display:block;margin-top:40px;height:120px;font-size:40px'>Read on</a>");
    if (HasFailure()) return;
    app.tap({100, 150});
    ASSERT_TRUE(app.waitForPicture("the linked page", [](const UIRenderedPicture& picture) {
        return showsPageBlue(picture, kPageArea);
    })) << app.log();
    app.capture("link-followed");
    app.closeAndExpectCleanExit();
}

// Typed into, the page's first field shows what it holds in the page's heading; Backspace takes back a
// character, the page turns blue when the field holds the word, Tab goes on to the next field and Return
// sends the form, which turns the page purple.
TEST_F(WebPageJourney, TypingFillsThePagesFieldsAndReturnSendsTheForm) {
    showTermsPage(
        "<h1 id=shown style='margin:0;height:60px;font-size:40px'>&nbsp;</h1>"
        "<form onsubmit=\"if(first.value=='mirovo'&&second.value=='ok')" + turnPage(kPagePurple) + ";return false\">"
        "<input id=first style='display:block;width:280px;height:50px;font-size:30px' oninput=\"shown.textContent=value;"
        "if(value=='mirovo')" + turnPage(kPageBlue) + "\">"
        "<input id=second style='display:block;width:280px;height:50px;font-size:30px'>"
        "<button type=submit style='font-size:20px'>Send</button></form>");
    if (HasFailure()) return;
    const UIRenderedPicture empty = app.picture();
    app.tap({150, 150});
    // The engine orders keys among themselves only, not after the pointer's events: typing waits for the
    // click to have focused the field.
    ASSERT_TRUE(app.waitForChange("the field's focus ring", empty, {0, 120, 290, 60})) << app.log();
    app.type("mirovx");
    ASSERT_TRUE(app.waitForChange("the typed text in the heading", empty, {0, 64, 320, 60}));
    app.key("BackSpace");
    app.type("o");
    ASSERT_TRUE(app.waitForPicture("the page blue for the word", [](const UIRenderedPicture& picture) {
        return showsPageBlue(picture, kPageArea);
    })) << app.log();
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture typed = app.capture("typed");
    EXPECT_GT(journey_picture::detail(typed, {0, 64, 320, 60}), 0.01) << "the word in the heading";
    app.key("Tab");
    app.type("ok\n");
    ASSERT_TRUE(app.waitForPicture("the page purple once the form is sent", [](const UIRenderedPicture& picture) {
        return showsPagePurple(picture, kPageArea);
    })) << app.log();
    app.capture("form-sent");
    app.tap(kPageDone);
    ASSERT_TRUE(app.waitForPicture("About after Done", [](const UIRenderedPicture& picture) {
        return !showsPagePurple(picture, kPageArea);
    }));
    app.type("gone");
    app.closeAndExpectCleanExit();
}

// The wheel scrolls a long page down to its blue part and back up to its green top.
TEST_F(WebPageJourney, TheWheelScrollsALongPage) {
    showTermsPage(std::string("<div style='height:600px'></div><div style='height:3000px;background:") + kPageBlue + "'></div>");
    if (HasFailure()) return;
    app.scroll({160, 300}, 10);
    ASSERT_TRUE(app.waitForPicture("the page's blue part under the wheel", [](const UIRenderedPicture& picture) {
        return showsPageBlue(picture, kPageArea);
    })) << app.log();
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture down = app.capture("scrolled-down");
    EXPECT_TRUE(showsPageGreen(down, {20, 70, 280, 60})) << "the page's green above its blue part";
    app.scroll({160, 300}, -10);
    ASSERT_TRUE(app.waitForPicture("the page's green top again", [](const UIRenderedPicture& picture) {
        return showsPageGreen(picture, kPageArea);
    })) << app.log();
    app.capture("scrolled-up");
    app.closeAndExpectCleanExit();
}

}  // namespace
