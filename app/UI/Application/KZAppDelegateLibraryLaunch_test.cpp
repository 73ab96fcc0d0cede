/*
 * Runs a whole launch against one usable and four broken library stores and checks that opening
 * the store decides which services start. The test body prepares a temporary home, breaks the
 * store file in it, remembers the bytes of what lies there and hands the launch to a child
 * process. The child launches the delegate, gathers its findings in one ChildChecks and ends
 * through its exit, for which the parent expects code 0. The parent then compares the remembered
 * files with what is on disk.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/ApplicationSupport/KZUIFlowManager.h"
#include "app/AssetLibrary/KZMediaLibrary.h"
#include "app/Device/KZDeviceManager.h"
#include "app/MediaPlayer/KZGPACUtils.h"
#include "app/MediaSupport/KZFFmpegUtils.h"
#include "app/UI/Application/KZAppDelegate.h"
#include "app/UI/ViewController/KZSplashScreenViewController.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_alert_view.h"
#include "tests/support/child_checks.h"
#include "app/UI/Player/KZPlayerScreens.h"
#include "tests/support/link_player_in_window.h"
#include "tests/support/temporary_home.h"

// The shared library is opened once per process, so each launch here runs in a process of its own.
namespace {

namespace fs = std::filesystem;

// The thirteen steps both outcomes share. The store is opened in the eleventh, "mediaLibrary", so
// the artwork manager and the window are still set up when that fails: the alert needs a window to
// stand in.
const std::vector<std::string> kCommonSteps{
    "mainThread",    "ratingPrompt", "registerDefaults",   "settings",     "deviceIdentifier",
    "firstRunReset", "telephony",    "attributionTracker", "appearance", "audioSession", "mediaLibrary",
    "artworkManager", "window"};

// Works on a copy, so the shared list stays as it is. With the two names of the broken case the
// result has 15 entries, with the fifteen of the usable case 28.
std::vector<std::string> stepsThen(const std::vector<std::string>& tail) {
    std::vector<std::string> steps = kCommonSteps;
    steps.insert(steps.end(), tail.begin(), tail.end());
    return steps;
}

// Leaves a space after the last name too, which does no harm as the text only goes into failure
// messages.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += name + " ";
    return text;
}

// One row of the table below; the name marks failures and also becomes part of the home's name, so
// it must differ from row to row.
struct LaunchCase {
    const char* name;
    // Leaves the store file unusable; null for a usable store.
    std::function<void(const std::string& storeFile)> breakStore;
};

// Each function gets the store's full path before the app has run in that home, and has to leave
// something there that the library cannot open.
const LaunchCase kLaunchCases[] = {
    {"usable store", nullptr},
    {"store file that is not a database",
     [](const std::string& storeFile) {
         // An output stream does not create missing folders and would fail without a word, so the
         // path down to the store is made first.
         fs::create_directories(fs::path(storeFile).parent_path());
         // The unnamed stream is closed at the end of the statement, so the text is on disk before
         // the test reads the file back.
         std::ofstream(storeFile) << "this file is no database at all, just text "
                                     "where the store belongs";
     }},
    {"folder in the store file's place", [](const std::string& storeFile) { fs::create_directories(storeFile); }},
    {"store cut short, its log beside it", [](const std::string& storeFile) {
         fs::create_directories(fs::path(storeFile).parent_path());
         sqlite3* db = nullptr;
         sqlite3_open(storeFile.c_str(), &db);
         // SQLite normally copies the log into the database and deletes it when the last
         // connection closes. This setting keeps the "-wal" file, which the case needs beside the
         // store.
         sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
         // The journal mode is switched first, so that the tables and rows after it are committed
         // to the log.
         sqlite3_exec(db,
                      "PRAGMA journal_mode=WAL; CREATE TABLE a (x); CREATE TABLE b (y); "
                      "INSERT INTO b VALUES (zeroblob(9000)); INSERT INTO a VALUES (1);",
                      nullptr, nullptr, nullptr);
         sqlite3_close(db);
         fs::resize_file(storeFile, 4096);
     }},
    {"store whose header is overwritten", [](const std::string& storeFile) {
         fs::create_directories(fs::path(storeFile).parent_path());
         // A SQLite file starts with a 16-byte format string, here replaced by zeros. The 8000
         // bytes after it make a file of 8016 bytes, since SQLite would take an empty file for a
         // new database.
         std::ofstream(storeFile, std::ios::binary) << std::string(16, '\0') << std::string(8000, 'x');
     }},
};

// A file that cannot be opened gives an empty string, the same as an empty file, so existence has
// to be checked separately.
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Breaks the store as the case says, launches with a launch URL and checks what started; runs in the child
// process and ends it.
[[noreturn]] void launchAndCheck(const LaunchCase& c, const std::string& storeFile) {
    const bool usable = c.breakStore == nullptr;
    // Comes before the launch because the player for the launch URL is already up when the launch
    // call returns.
    KZInstallPlayerScreens();
    auto delegate = std::make_shared<KZAppDelegate>();
    auto app = UIApplication::sharedApplication();
    app->setDelegate(delegate);
    const NSURL launchURL = NSURL::URLWithString("kzcloud://share/abc");
    const bool result = delegate->applicationDidFinishLaunchingWithOptions(
        *app, {{UIApplicationLaunchOptionsURLKey, Value(launchURL)}});

    // Only the names are kept; the milliseconds differ from run to run.
    std::vector<std::string> steps;
    for (const auto& [name, ms] : delegate->launchStepTimings()) steps.push_back(name);
    const auto flow = KZUIFlowManager::sharedInstance();
    const auto alerts = UIAlertView::visibleAlerts();
    ChildChecks checks;
    if (usable) {
        // The player window of the launch URL lies over the main window, which waits hidden below it.
        checks.check(flow->isAlternateFlowActive(), "no player window over the main window");
        // The pointer is tested first in the expression, so a missing player is a failed check and
        // not a null dereference.
        auto player = linkPlayerInWindow(flow->topWindow());
        checks.check(player && player->shareURL() == launchURL, "launch URL not shown");
        checks.check(flow->topWindow() && flow->topWindow()->isKeyWindow(), "the player window is not key");
        checks.check(delegate->window() && !delegate->window()->isKeyWindow(), "the main window is key");
        checks.check(!result, "a launch URL handed to the flow manager answers false");
        // Fifteen steps follow the shared thirteen. The launch test in KZAppDelegate_test.cpp
        // spells out the same 28 names, so a step added to the launch belongs in both lists.
        checks.check(
            steps == stepsThen({"eventTracker", "cameraRollImporter", "musicLibraryImporter", "documentFolderImporter", "deviceDiscovery", "hubServer", "transferManager", "transferNotificationManager", "reachabilityNotifiers", "shareListeners", "ffmpeg", "gpac", "playerEngines", "flowManager", "showWindow"}),
            "steps: " + joined(steps));
        checks.check(KZMediaLibrary::sharedMediaLibrary() != nullptr, "no shared library");
        checks.check(fs::is_regular_file(storeFile), "no store file");
        checks.check(KZDeviceManager::deviceManager()->deviceDiscoveryEnabled(), "discovery off");
        checks.check(KZFFmpegUtils::isLibFFmpegInited(), "FFmpeg not set up");
        checks.check(KZGPACUtils::isLibGPACInitialized(), "AVI import not set up");
        checks.check(flow->mainWindow() == delegate->window(), "flow manager has not the window");
        checks.check(alerts.empty(), "an alert is up");
        auto splash = std::dynamic_pointer_cast<KZSplashScreenViewController>(delegate->window()->rootViewController());
        checks.check(splash && splash->viewControllerToPresent(), "the first-run screens do not fill the window");
    } else {
        // No player covers the main window here, so it is the key window itself, the reverse of
        // the usable case.
        checks.check(delegate->window() && delegate->window()->isKeyWindow(), "window not key and visible");
        checks.check(result, "the incompatible-library launch answers true");
        checks.check(steps == stepsThen({"incompatibleLibrary", "showWindow"}), "steps: " + joined(steps));
        checks.check(KZMediaLibrary::sharedMediaLibrary() == nullptr, "a shared library exists");
        checks.check(!KZDeviceManager::deviceManager()->deviceDiscoveryEnabled(), "discovery on");
        checks.check(!KZFFmpegUtils::isLibFFmpegInited(), "FFmpeg set up");
        checks.check(!KZGPACUtils::isLibGPACInitialized(), "AVI import set up");
        checks.check(flow->mainWindow() == nullptr, "the flow manager filled the window");
        // Looks for a player both inside the main window and in a window of its own; the second
        // would raise the window count to 2.
        checks.check(!KZMediaPlayerViewController::isPlayerViewControllerPresentedInWindow(delegate->window()) &&
                         UIApplication::sharedApplication()->windows().size() == 1,
                     "the launch URL reached a player");
        // With no flow manager step in this launch, nothing gives the splash screen a controller
        // to present.
        auto splash = std::dynamic_pointer_cast<KZSplashScreenViewController>(delegate->window()->rootViewController());
        checks.check(splash && !splash->viewControllerToPresent(), "the root is not the plain splash screen");
        checks.check(splash && splash->isViewLoaded() && splash->view()->superview() == delegate->window(),
                     "the splash screen's view is not in the window");
        checks.check(alerts.size() == 1, "alerts on screen: " + std::to_string(alerts.size()));
        // Taking the front of an empty list is undefined, so the details are read only after the
        // count is right.
        if (alerts.size() == 1) {
            const auto& alert = *alerts.front();
            // NSLocalizedString answers the key itself when there is no translation. The first
            // comparison would then hold by accident, and the second one catches it.
            checks.check(alert.title() == NSLocalizedString("AD_INCOMPATIBLE_LIBRARY_TITLE") &&
                             alert.title() != "AD_INCOMPATIBLE_LIBRARY_TITLE",
                         "alert title: " + alert.title());
            // The path is searched for within the message because the localized text surrounds it.
            checks.check(alert.message().find(storeFile) != std::string::npos &&
                             alert.message().find("AD_INCOMPATIBLE_LIBRARY_MESSAGE") == std::string::npos,
                         "alert message does not name the store: " + alert.message());
            checks.check(alert.numberOfButtons() == 0 && alert.cancelButtonIndex() == -1, "the alert has buttons");
        }
    }
    // The function is marked noreturn, so it has to end the process here and must not fall off its
    // end.
    checks.exit();
}

class LibraryLaunchTest : public testing::Test {
protected:
    void SetUp() override {
        // This style starts the test program anew for the child and runs the test again up to the
        // EXPECT_EXIT, so the child does not inherit half a process from a fork beside running
        // threads. Code before that statement therefore runs in the child as well.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        DispatchQueue::markMainThread();
    }
};

TEST_F(LibraryLaunchTest, TheLibraryDecidesWhetherTheRestOfTheAppStarts) {
    for (const LaunchCase& c : kLaunchCases) {
        SCOPED_TRACE(c.name);
        TemporaryHome home(std::string("library-launch-") + c.name);
        // Has to be the very path at which the library keeps its store, or the broken cases would
        // damage a file that nobody opens.
        const std::string storeFile = home.path() + "/Library/Application Support/" +
                                      NSBundle::mainBundle().bundleIdentifier() + "/KZMediaLibrary.sqlite";
        if (c.breakStore) c.breakStore(storeFile);
        // What cannot be opened is left as it was found, its log too.
        std::vector<std::pair<std::string, std::string>> found;
        // The folder case and the usable case remember nothing. The case with the log remembers
        // two files, the store and its "-wal".
        for (const std::string& file : {storeFile, storeFile + "-wal"})
            if (c.breakStore && fs::is_regular_file(file)) found.emplace_back(file, bytesOf(file));
        // The empty pattern accepts whatever the child prints, so only the exit code decides.
        EXPECT_EXIT(launchAndCheck(c, storeFile), testing::ExitedWithCode(0), "");
        for (const auto& [file, bytes] : found) {
            EXPECT_TRUE(fs::exists(file)) << file << " went";
            // Compared inside EXPECT_TRUE so that a failure does not print the binary contents of
            // both files.
            EXPECT_TRUE(bytesOf(file) == bytes) << file << " changed";
        }
    }
}

}  // namespace
