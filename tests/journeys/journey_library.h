#pragma once

// A running program with videos in its library: started on a home past the first run, the videos copied
// into its Documents folder as a person copies them there, and their tiles awaited on the Recent screen.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_screens.h"

// A home whose first run is done.
inline void journeyPassFirstRun(const JourneyHome& home) { home.writeDefaults({{"firstRunSequencePassed", Value(true)}}); }

// A home past the first run whose sound plays in real time into a WAV file.
inline void journeyPlayingHome(const JourneyHome& home) {
    journeyPassFirstRun(home);
    home.writeDefaults({{"AudioOutputSink", Value("wav")}, {"AudioOutputWAVRealTime", Value(true)}});
}

// Copies each file (source path, name in Documents) into the running program's Documents folder and
// waits until Recent shows a tile for each (at most four).
inline bool journeyImport(JourneyApp& app, const JourneyHome& home,
                          const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [source, name] : files) {
        if (source.empty()) return false;
        std::filesystem::copy_file(source, home.documents() + "/" + name);
    }
    const std::size_t expected = std::min<std::size_t>(files.size(), 4);
    return app.waitForPicture(std::to_string(expected) + " item tiles on Recent", [&](const UIRenderedPicture& picture) {
        return journey_screens::recentItemTiles(picture) == expected;
    }, std::chrono::seconds(30)) && app.waitForStill();
}

// Starts the program, waits for its first settled picture and imports the files as journeyImport does.
inline bool journeyLaunchWith(JourneyApp& app, const JourneyHome& home,
                              const std::vector<std::pair<std::string, std::string>>& files) {
    return app.launch() && app.waitForStill() && journeyImport(app, home, files);
}

// A file's bytes; empty when it cannot be read.
inline std::string journeyFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The regular files directly in a folder (none when it cannot be read).
inline std::vector<std::string> journeyFilesIn(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    return files;
}

// How many files under the home's Downloads folder hold exactly these bytes (a file that goes while they
// are counted, such as a download's temporary file, counts for none).
inline std::size_t journeyDownloadsHolding(const JourneyHome& home, const std::string& bytes) {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.documents() + "/Downloads", error)) {
        std::error_code gone;
        if (entry.is_regular_file(gone) && entry.file_size(gone) == bytes.size() && !gone && journeyFileBytes(entry.path()) == bytes)
            ++count;
    }
    return count;
}

// Opens the web videos from the side menu of the library shown.
inline void journeyOpenWebVideos(JourneyApp& app) {
    using namespace journey_screens;
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
    ASSERT_TRUE(app.tapAndSettle(kMenuWeb, "web"));
}

// Signs in to the cloud from the side menu of the library shown and waits until Recent shows again,
// signed in.
inline void journeySignIn(JourneyApp& app, const std::string& email, const std::string& password) {
    using namespace journey_screens;
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
    ASSERT_TRUE(app.tapAndSettle(kMenuSignIn, "sign-in"));
    app.tap(kCloudSignInEmail);
    app.type(email);
    app.tap(kCloudSignInPassword);
    app.type(password);
    app.tap(kCloudSignInButton);
    ASSERT_TRUE(app.waitForPicture("Recent, signed in", [](const UIRenderedPicture& picture) {
        return showsLibraryScreen(picture) && !showsSideMenu(picture);
    }));
    ASSERT_TRUE(app.waitForStill());
    app.capture("signed-in");
}
