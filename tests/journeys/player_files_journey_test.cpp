// Files that play to their end as a person expects: a subtitle track that runs past the picture and the
// sound ends with them, in each container that carries one; a clip of one picture shows it before the
// library comes back.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"

namespace {

using namespace journey_screens;

// The middle of a 4:3 picture, which fills the width at the screen's middle.
constexpr JourneyRegion kClipPicture{20, 200, 280, 160};

TEST(PlayerFilesJourney, ASubtitleTrackPastThePictureEndsWithItInEachContainer) {
    for (const std::string name : {"subtitled.mp4", "subtitled.mov", "subtitled.mkv"}) {
        SCOPED_TRACE(name);
        JourneyHome home;
        journeyPlayingHome(home);
        const std::string clip = makeJourneySubtitlesPastTheEnd(name);
        JourneyApp app(home);
        ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, name}}));
        ASSERT_TRUE(journeyTapPlay(app));
        ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
        app.capture("player");
        ASSERT_TRUE(app.waitForPicture("Recent at the video's end, or an alert", [](const UIRenderedPicture& picture) {
            return showsLibraryScreen(picture) || showsAlert(picture);
        }, std::chrono::seconds(20)));
        const UIRenderedPicture ended = app.capture("ended");
        EXPECT_FALSE(showsAlert(ended)) << "played to its end without an error";
        app.closeAndExpectCleanExit();
    }
}

// A clip of one picture is a still: the player shows it for a moment rather than flashing past, then the
// library comes back as at any video's end.
TEST(PlayerFilesJourney, AOneFrameClipShowsItsPictureForAMomentAndEnds) {
    JourneyHome home;
    journeyPlayingHome(home);
    const std::string clip = makeJourneyOneFrameClip("one-frame.mp4");
    JourneyApp app(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "one-frame.mp4"}}));
    ASSERT_TRUE(journeyTapPlay(app));
    const auto tapped = JourneyApp::Clock::now();
    ASSERT_TRUE(app.waitForPicture("the player with the clip's picture", [](const UIRenderedPicture& picture) {
        return showsPlayer(picture) && journey_picture::detail(picture, kClipPicture) > 0.2;
    }));
    app.capture("still");
    ASSERT_TRUE(app.waitForPicture("Recent after the still, or an alert", [](const UIRenderedPicture& picture) {
        return showsLibraryScreen(picture) || showsAlert(picture);
    }));
    EXPECT_GE(JourneyApp::Clock::now() - tapped, std::chrono::milliseconds(1500)) << "the still showed for a moment";
    const UIRenderedPicture ended = app.capture("ended");
    EXPECT_FALSE(showsAlert(ended));
    app.closeAndExpectCleanExit();
}

}  // namespace
