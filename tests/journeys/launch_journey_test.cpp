// Starting the program as a desktop does: a second start on a home where it already runs hands its URL to
// the running program and ends, so that one window (and one process) serves each home; a home named
// relative to the folder the program starts in is that folder's; a --home with no folder is refused; started
// without network, it shows its window whatever other networks' X servers do.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/media_fixtures.h"

extern char** environ;

namespace {

using namespace journey_screens;

// Starts an X server of the display number in a network namespace of its own, as a test beside this one does
// (each namespace has abstract sockets of its own, so each takes the lowest number), waits until it takes
// connections and ends it; true when it did all that.
bool anotherNetworksXServerCameAndWent(const std::string& display) {
    int ready[2];
    if (::pipe(ready) != 0) return false;
    const std::string readyFD = std::to_string(ready[1]);
    std::vector<std::string> words{"unshare", "--net", "Xvfb", display, "-displayfd", readyFD, "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t server = -1;
    const bool started = posix_spawnp(&server, "unshare", nullptr, nullptr, argv.data(), environ) == 0;
    ::close(ready[1]);
    char number = 0;
    pollfd p{ready[0], POLLIN, 0};
    const bool serving = started && ::poll(&p, 1, 10000) == 1 && ::read(ready[0], &number, 1) == 1;
    ::close(ready[0]);
    if (started) {
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    }
    return serving;
}

TEST(LaunchJourney, ASecondStartHandsItsURLToTheFirstAndEnds) {
    JourneyHome home;
    JourneyApp app{home};
    journeyPassFirstRun(home);
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    const UIRenderedPicture recent = app.capture("recent");
    ASSERT_TRUE(showsLibraryScreen(recent));

    // A link the program opens in its player, which says it cannot play it.
    const auto handed = app.startAgain({"kzweb://127.0.0.1:39/clip.mp4"});
    EXPECT_EQ(handed.status, 0) << handed.log;
    EXPECT_NE(handed.log.find("mirovo already runs on " + home.path() + "; handed the URL to it"), std::string::npos)
        << handed.log;
    EXPECT_EQ(handed.log.find("clip.mp4"), std::string::npos) << "the URL is not written out: " << handed.log;
    ASSERT_TRUE(app.waitForPicture("the first program to open the URL", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    app.capture("url-opened");
    EXPECT_EQ(app.shownWindows(), 1u);

    const auto headless = app.startAgain({"--headless"});
    EXPECT_EQ(headless.status, 0) << headless.log;
    EXPECT_NE(headless.log.find("mirovo already runs on " + home.path() + "; its window was asked to come forward"),
              std::string::npos)
        << headless.log;
    EXPECT_EQ(app.shownWindows(), 1u);
    app.closeAndExpectCleanExit();
}

// Started without network, the program reaches its X server through the server's socket file, which an X
// server of another network namespace with the same display number replaces and removes as it comes and goes;
// the window shows all the same.
TEST(LaunchJourney, WithoutNetworkTheWindowShowsWhileAnotherNetworksXServerTakesItsNumber) {
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no network namespace for a program without network";
    JourneyHome home;
    journeyPassFirstRun(home);
    JourneyApp app{home};
    app.cutOffNetwork();
    ASSERT_TRUE(anotherNetworksXServerCameAndWent(app.displayName()));
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    EXPECT_TRUE(showsLibraryScreen(app.capture("recent")));
    app.closeAndExpectCleanExit();
}

// The library keeps its files' places as URLs: a home typed relative to the start folder stays that
// folder's, and its video plays to its end rather than failing as a file that is not there.
TEST(LaunchJourney, AHomeNamedRelativeToTheStartFolderPlaysItsVideos) {
    JourneyHome home;
    journeyPlayingHome(home);
    const std::string clip = makeJourneyMP4("three-seconds.mp4", 3);
    JourneyApp app{home};
    app.nameTheHomeRelatively();
    ASSERT_TRUE(journeyLaunchWith(app, home, {{clip, "three-seconds.mp4"}}));
    ASSERT_TRUE(journeyTapPlay(app));
    ASSERT_TRUE(app.waitForPicture("the player", showsPlayer));
    app.capture("player");
    ASSERT_TRUE(app.waitForPicture("Recent at the video's end, or an alert", [](const UIRenderedPicture& picture) {
        return showsLibraryScreen(picture) || showsAlert(picture);
    }, std::chrono::seconds(20)));
    const UIRenderedPicture ended = app.capture("ended");
    EXPECT_FALSE(showsAlert(ended)) << "the video played rather than failing";
    EXPECT_TRUE(showsLibraryScreen(ended));
    app.closeAndExpectCleanExit();
}

// A --home with nothing after it, or with an empty name, names no folder: the program says so and starts
// on no home at all (an empty name once started on the default home).
TEST(LaunchJourney, AHomeWithoutAFolderIsRefusedWithItsReason) {
    JourneyHome home;
    JourneyApp app{home};
    struct Case {
        std::vector<std::string> arguments;
        std::string reason;
    };
    for (const Case& c : {Case{{"--home"}, "mirovo: --home needs a folder\n"},
                          Case{{"--home", ""}, "mirovo: --home needs a folder, not an empty name\n"}}) {
        SCOPED_TRACE(c.reason);
        const auto start = app.startAgain(c.arguments);
        EXPECT_EQ(start.status, 2) << start.log;
        EXPECT_NE(start.log.find(c.reason), std::string::npos) << start.log;
        EXPECT_NE(start.log.find("usage: mirovo"), std::string::npos) << start.log;
        EXPECT_EQ(app.shownWindows(), 0u);
    }
}

// A home the program cannot write (a read-only mount) opens the window with the launch image and the alert
// that the library cannot be opened, as a damaged library does, instead of ending with a line on standard
// error; the window still answers and closes cleanly.
TEST(LaunchJourney, AHomeThatCannotBeWrittenIsToldInTheWindow) {
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for a read-only home";
    JourneyHome home;
    JourneyApp app{home};
    app.mountTheHomeReadOnly();
    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForPicture("the alert that the library cannot be opened", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    app.capture("read-only-home");
    EXPECT_NE(app.log().find("Read-only file system"), std::string::npos) << app.log();
    EXPECT_TRUE(app.redrawsUncovered(std::chrono::seconds(5)));
    app.closeAndExpectCleanExit();
}

// Another user of the machine reads nothing of the home: the program started with the common umask 022 on a
// home made with it leaves the home and every folder in it 0700 and every file it makes 0600, its library's
// database, its preferences and its artwork included.
TEST(LaunchJourney, TheHomeAndWhatTheProgramMakesInItAreItsUsersAlone) {
    struct Umask {
        mode_t before = ::umask(022);
        ~Umask() { ::umask(before); }
    } umask;
    JourneyHome home;
    JourneyApp app{home};
    journeyPassFirstRun(home);
    ASSERT_TRUE(journeyLaunchWith(app, home, {{mediaFixturePath(MediaFixture::MP4WithTags), "holiday.mp4"}}));
    // What the test itself put into the home before and while the program ran, by inode: not the program's.
    std::map<std::string, ino_t> theTests;
    for (const char* mine : {"Library/Preferences/com.tessolan.mirovo.plist", "Documents/holiday.mp4"}) {
        struct stat status {};
        if (::lstat((home.path() + "/" + mine).c_str(), &status) == 0) theTests[mine] = status.st_ino;
    }
    std::filesystem::path store;
    ASSERT_TRUE(app.waitFor("the library's database", [&] {
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path() + "/Library/Application Support", error))
            if (entry.path().filename() == "KZMediaLibrary.sqlite") store = entry.path();
        return !store.empty();
    }));
    app.closeAndExpectCleanExit();

    auto modeOf = [](const std::filesystem::path& path) {
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : mode_t{0};
    };
    EXPECT_EQ(modeOf(home.path()) & 0777, 0700u);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) {
        const std::string relative = std::filesystem::relative(entry.path(), home.path()).string();
        const mode_t mode = modeOf(entry.path());
        SCOPED_TRACE(relative);
        if (S_ISDIR(mode)) {
            EXPECT_EQ(mode & 0777, 0700u);
        } else if (S_ISREG(mode)) {
            struct stat status {};
            ::lstat(entry.path().c_str(), &status);
            const auto mine = theTests.find(relative);
            if (mine != theTests.end() && mine->second == status.st_ino) continue;
            ++files;
            EXPECT_EQ(mode & 0777, 0600u);
        }
    }
    EXPECT_GT(files, 2u);
    EXPECT_EQ(modeOf(store) & 0777, 0600u);
}

}  // namespace
