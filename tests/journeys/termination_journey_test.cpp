// The desktop session ends the program: SIGTERM, as a session that logs out sends it, ends it cleanly and
// soon while it plays a video, uploads a chunk the cloud holds unanswered or imports files that keep
// arriving in Documents; so does closing its window; an X server that ends under it, or a window destroyed or
// its connection killed, ends it too, through its termination steps.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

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

// Copies the video into Documents under new names, as a person's copy of a folder does, until stopped
// (at most a few hundred): the program's folder watch fires and its imports run all the while.
class ArrivingFiles {
public:
    ArrivingFiles(std::string video, std::string documents)
        : writer_([this, video = std::move(video), documents = std::move(documents)] {
              for (int n = 0; n < 300 && !stop_; ++n) {
                  std::error_code ignored;
                  std::filesystem::copy_file(video, documents + "/arriving-" + std::to_string(n) + ".mp4", ignored);
              }
          }) {}
    ~ArrivingFiles() {
        stop_ = true;
        writer_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread writer_;
};

// Launches the home with one video and has more arrive until the program shows some of them.
void importWhileFilesArrive(JourneyApp& app, const JourneyHome& home, std::unique_ptr<ArrivingFiles>& arriving) {
    journeyPassFirstRun(home);
    const std::string video = makeJourneyMP4("arriving.mp4", 2);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{video, "first.mp4"}}));
    arriving = std::make_unique<ArrivingFiles>(video, home.documents());
    ASSERT_TRUE(app.waitForPicture("more tiles on Recent", [](const UIRenderedPicture& picture) {
        return recentItemTiles(picture) >= 2;
    }, std::chrono::seconds(30)));
    app.capture("importing");
}

TEST(TerminationJourney, SIGTERMWhileFilesArriveInDocuments) {
    JourneyHome home;
    JourneyApp app{home};
    std::unique_ptr<ArrivingFiles> arriving;
    ASSERT_NO_FATAL_FAILURE(importWhileFilesArrive(app, home, arriving));
    app.terminateAndExpectCleanExit(kTerminationLimit);
}

TEST(TerminationJourney, ClosingTheWindowWhileFilesArriveInDocuments) {
    JourneyHome home;
    JourneyApp app{home};
    std::unique_ptr<ArrivingFiles> arriving;
    ASSERT_NO_FATAL_FAILURE(importWhileFilesArrive(app, home, arriving));
    app.closeAndExpectCleanExit();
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

// A window destroyed under the program, or its connection killed, leaves it nothing to show: it ends as it
// does without its X server, through its termination steps, and never waits for its own threads in an exit
// the window system's library makes.
TEST(TerminationJourney, TheWindowTakenFromUnderThePlayingProgram) {
    for (const auto loss : {JourneyApp::WindowLoss::Destroyed, JourneyApp::WindowLoss::ClientKilled}) {
        SCOPED_TRACE(loss == JourneyApp::WindowLoss::Destroyed ? "destroyed" : "client killed");
        JourneyHome home;
        JourneyApp app{home};
        ASSERT_NO_FATAL_FAILURE(playAMinutesVideo(app, home));
        ASSERT_TRUE(app.waitForChange("the video to play", app.picture(), {0, 170, 320, 230}, 0.02));
        app.loseWindowAndExpectTheProgramToEnd(loss, kTerminationLimit);
    }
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
