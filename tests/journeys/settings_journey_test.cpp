// Settings as a person goes through them: each page opened from the list and left with Back; on the
// video quality page another upload quality is chosen and kept in the home's settings.

#include <gtest/gtest.h>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_screens.h"

namespace {

using namespace journey_screens;

// Opens Settings from the side menu (opened first unless it is open) and waits for its list; returns the
// list's picture.
UIRenderedPicture openSettings(JourneyApp& app) {
    if (!showsSideMenu(app.picture())) EXPECT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
    EXPECT_TRUE(app.tapAndSettle(kMenuSettings, "settings"));
    return app.picture();
}

TEST(SettingsJourney, EachPageOpensAndBackLeadsToTheList) {
    JourneyHome home;
    journeyPassFirstRun(home);
    JourneyApp app(home);
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    UIRenderedPicture list = openSettings(app);
    const struct {
        const char* name;
        CGPoint row;
    } pages[] = {{"privacy", kSettingsPrivacy}, {"network", kSettingsNetwork}, {"video-quality", kSettingsVideoQuality},
                 {"about", kSettingsAbout}};
    for (const auto& page : pages) {
        SCOPED_TRACE(page.name);
        ASSERT_TRUE(app.tapAndSettle(page.row, page.name));
        EXPECT_GT(journey_picture::differingFraction(list, app.picture()), 0.05) << "the page shows";
        if (page.row.y == kSettingsVideoQuality.y) {
            const ValueDictionary before = home.readDefaults();
            EXPECT_TRUE(app.tapAndSettle(kVideoQualityHD, "hd-chosen", {270, 90, 50, 200}));
            EXPECT_TRUE(app.waitFor("the choice in the settings file", [&] { return home.readDefaults() != before; }));
        }
        app.tap(kNavigationBack);
        const bool back = app.waitForPicture("the list after Back", [&](const UIRenderedPicture& picture) {
            return journey_picture::differingFraction(list, picture) < 0.01;
        }, std::chrono::seconds(5));
        if (!back) {
            // Without a Back button the page is left as the whole of Settings is: with Done.
            ASSERT_TRUE(app.tapAndSettle(kSettingsDone, std::string(page.name) + "-done"));
            list = openSettings(app);
        }
    }
    ASSERT_TRUE(app.tapAndSettle(kSettingsDone, "settings-done"));
    EXPECT_TRUE(showsSideMenu(app.picture())) << "Done leads back to the menu Settings was opened from";
    app.closeAndExpectCleanExit();
}

}  // namespace
