// The program's resident memory over 40 different videos, each copied into Documents, then played from its
// Recent tile to its end (the library shows again), as a person plays one after another. For reference the
// same run without playing: what importing alone costs. Reported: the resident size after each video, and
// the growth a video from the second to the last. Target: after the first video played, flat within a few MB
// (what importing alone adds).
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstddef>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"

namespace {

using namespace journey_screens;

constexpr int kVideos = 40;

int storedVideos(const JourneyHome& home) {
    const std::string store = home.path() + "/Library/Application Support/com.tessolan.mirovo/KZMediaLibrary.sqlite";
    if (!std::filesystem::exists(store)) return 0;
    sqlite3* db = nullptr;
    int count = 0;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM MediaItem WHERE assetFileName LIKE 'clip-%'", -1, &statement,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

double megabytes(std::size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

// Resident megabytes after each video.
std::vector<double> run(bool play) {
    JourneyHome home;
    journeyPlayingHome(home);
    const std::string clip = makeJourneyMP4("two-seconds.mp4", 2);
    JourneyApp app(home);
    std::vector<double> resident;
    if (clip.empty() || !app.launch() || !app.waitForStill()) return resident;
    for (int i = 0; i < kVideos; ++i) {
        const UIRenderedPicture before = app.picture();
        std::filesystem::copy_file(clip, home.documents() + "/clip-" + std::to_string(i) + ".mp4");
        if (!app.waitFor("the video stored", [&] { return storedVideos(home) == i + 1; }, std::chrono::seconds(30)) ||
            !app.waitForChange("its tile first on Recent", before, kRecentFirstTitle) || !app.waitForStill())
            return resident;
        if (play) {
            if (!journeyTapPlay(app) || !app.waitForPicture("the player", showsPlayer) ||
                !app.waitForPicture("Recent at the video's end", showsLibraryScreen, std::chrono::seconds(30)) ||
                !app.waitForStill())
                return resident;
        }
        resident.push_back(megabytes(app.residentBytes()));
        std::cout << (play ? "played " : "imported ") << i + 1 << ": " << resident.back() << " MB" << std::endl;
    }
    app.capture(play ? "after-playing" : "after-importing");
    app.closeAndExpectCleanExit();
    return resident;
}

void report(const char* what, const std::vector<double>& resident) {
    ASSERT_EQ(resident.size(), static_cast<std::size_t>(kVideos)) << what << " stopped early";
    std::cout << what << ": " << resident.front() << " MB after the first, " << resident.back()
              << " MB after the last, " << (resident.back() - resident.front()) / (kVideos - 1) << " MB a video"
              << std::endl;
}

TEST(PlayerMemory, FortyDifferentVideosPlayedToTheirEnd) {
    const auto imported = run(false);
    const auto played = run(true);
    report("imported only", imported);
    report("imported and played", played);
}

}  // namespace
