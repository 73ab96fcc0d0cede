// The desktop session ends the program: SIGTERM, as a session that logs out sends it, ends it cleanly and
// soon while it plays a video or uploads a chunk the cloud holds unanswered; an X server that ends under
// it ends it too, through its termination steps.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_cloud.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/media_fixtures.h"

namespace {

using namespace journey_screens;

// How long the program may take to end after SIGTERM or its X server's end: a session waits about this
// long before it kills.
constexpr auto kTerminationLimit = std::chrono::seconds(3);

// Launches the home, ready to play, with a minute's video, and plays it.
void playAMinutesVideo(JourneyApp& app, const JourneyHome& home) {
    journeyPlayingHome(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{makeJourneyMP4("a-minute.mp4", 60), "a-minute.mp4"}}));
    ASSERT_TRUE(journeyTapPlay(app));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
}

TEST(TerminationJourney, PlayingAVideo) {
    JourneyHome home;
    JourneyApp app{home};
    ASSERT_NO_FATAL_FAILURE(playAMinutesVideo(app, home));
    ASSERT_TRUE(journeyShowControlsOverThePlayingVideo(app));
    ASSERT_TRUE(app.waitForPicture("the video playing", showsPauseButton));
    app.capture("playing");
    app.terminateAndExpectCleanExit(kTerminationLimit);
}

// Without its X server the program can show nothing more: it ends, and does not hang in the window
// system library's exit with its threads still running.
TEST(TerminationJourney, TheXServerEndingWhileAVideoPlays) {
    JourneyHome home;
    JourneyApp app{home};
    ASSERT_NO_FATAL_FAILURE(playAMinutesVideo(app, home));
    ASSERT_TRUE(app.waitForChange("the video to play", app.picture(), {0, 170, 320, 230}, 0.02));
    app.capture("playing");
    app.endXServerAndExpectTheProgramToEnd(kTerminationLimit);
}

TEST(TerminationJourney, UploadingAChunkTheCloudHolds) {
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    LoopbackCloudService cloud;
    JourneyHome home;
    JourneyApp app{home};
    journeyUseTheCloudAsPat(cloud, home, app);
    LoopbackMediaAPIAnswer held = LoopbackMediaAPIAnswer::json(200, "{}");
    held.hold = true;
    cloud.chunkedUploads().script(LoopbackChunkedUploadReceiver::Step::Chunk, held);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{mediaFixturePath(MediaFixture::MP4WithTags), "holiday.mp4"}}));
    ASSERT_NO_FATAL_FAILURE(journeySignIn(app, "pat@example.org", "secret"));
    ASSERT_TRUE(journeyOpenItemSheet(app));
    app.tap(kSignedInSheetUpload);
    ASSERT_TRUE(app.waitFor("the first chunk sent", [&] { return !cloud.chunkedUploads().chunkRequests().empty(); }));
    app.capture("uploading");
    app.terminateAndExpectCleanExit(kTerminationLimit);
    cloud.peer().release();
}

}  // namespace
