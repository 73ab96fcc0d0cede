// Memory as the library grows: with the Recent screen open, two thousand short videos copied into the
// Documents folder at once are imported while the program's resident memory stays bounded, during the
// import and after it, and on the Videos grid of all of them.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <iostream>
#include <string>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"

namespace {

using namespace journey_screens;

constexpr int kFiles = 2000;
// Far above what the program needs (about 300 MB), far below the gigabytes it once climbed to.
constexpr std::size_t kResidentBound = 600u << 20;

// The imported videos the program has stored so far, read from its store without changing it.
int storedItems(const JourneyHome& home) {
    const std::string store = home.path() + "/Library/Application Support/com.tessolan.mirovo/KZMediaLibrary.sqlite";
    if (!std::filesystem::exists(store)) return 0;
    sqlite3* db = nullptr;
    int count = 0;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* statement = nullptr;
        // The table is made with the store's first save.
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM MediaItem WHERE assetFileName LIKE 'clip-%'", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

std::size_t megabytes(std::size_t bytes) { return bytes >> 20; }

TEST(MemoryJourney, TwoThousandVideosImportedWithRecentOpenKeepMemoryBounded) {
    JourneyHome home;
    journeyPassFirstRun(home);
    const std::string clip = makeJourneyMP4("one-second.mp4", 1);
    ASSERT_FALSE(clip.empty());
    JourneyApp app(home);
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    const std::size_t start = app.residentBytes();
    std::size_t peak = start;
    const auto sample = [&] {
        peak = std::max(peak, app.residentBytes());
        return peak;
    };

    for (int i = 0; i < kFiles; ++i)
        std::filesystem::copy_file(clip, home.documents() + "/clip-" + std::to_string(i) + ".mp4");
    const auto copied = JourneyApp::Clock::now();
    int stored = 0;
    ASSERT_TRUE(app.waitFor("every video stored", [&] {
        sample();
        return (stored = storedItems(home)) == kFiles;
    }, std::chrono::seconds(90))) << stored << " of " << kFiles << " stored";
    const auto importSeconds = std::chrono::duration<double>(JourneyApp::Clock::now() - copied).count();
    const std::size_t duringPeak = peak;
    ASSERT_TRUE(app.waitForPicture("four item tiles on Recent", [&](const UIRenderedPicture& picture) {
        sample();
        return recentItemTiles(picture) == 4;
    }));

    // After the last row the screens take in the change; what they keep must not go on growing.
    const std::size_t atLastRow = app.residentBytes();
    const auto watchedUntil = JourneyApp::Clock::now() + std::chrono::seconds(6);
    ASSERT_TRUE(app.waitFor("six seconds after the last row", [&] {
        sample();
        return JourneyApp::Clock::now() >= watchedUntil;
    }));
    ASSERT_TRUE(app.waitForStill());
    const std::size_t settled = app.residentBytes();
    app.capture("recent");

    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
    ASSERT_TRUE(app.tapAndSettle(kMenuVideos, "videos"));
    ASSERT_TRUE(app.waitForStill(std::chrono::seconds(2)));
    sample();
    const std::size_t videos = app.residentBytes();

    std::cout << "resident MB: start " << megabytes(start) << ", peak during the import " << megabytes(duringPeak)
              << " (" << importSeconds << " s), at the last row " << megabytes(atLastRow) << ", settled "
              << megabytes(settled) << ", on Videos " << megabytes(videos) << ", peak " << megabytes(peak) << std::endl;
#if !defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer its shadow memory and the quarantine of freed blocks (which fills for a while
    // after the import) set the resident size: the bounds hold for the program itself, in the normal build.
    EXPECT_LT(peak, kResidentBound) << megabytes(peak) << " MB at the most";
    EXPECT_LT(settled, atLastRow + (64u << 20)) << "no climb once every item is stored";
#endif
    app.closeAndExpectCleanExit();
}

}  // namespace
