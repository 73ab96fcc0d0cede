// A download from another phone of the same person that runs the program too (A, a second real program in
// the private network) into a disk that fills up part way: the program in the window (B) says there is not
// enough space and keeps what it has; once room is made, downloading the video again goes on into the file
// it began, so Downloads holds one file, byte for byte A's video. B's home is on a disk of its own, which
// the test fills once part of the video came; making room removes what filled it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Before the X headers, whose None would stand for a name of its own.
#include "tests/support/avahi_namespace.h"

#include "app/ApplicationSupport/KZDeviceStorageManager.h"
#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_hub_program.h"
#include "tests/journeys/journey_library.h"
#include "tests/journeys/journey_media.h"
#include "tests/journeys/journey_network_peers.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/loopback_cloud_service.h"
#include "tests/support/loopback_media_api_peer.h"

namespace {

using namespace journey_network_peers;
using namespace journey_screens;

// The item sheet's Download row.
constexpr int kItemSheetDownloadRow = 2;
// What the download has brought when the disk fills.
constexpr std::uintmax_t kPart = 4u << 20;

TEST(DownloadToAFullDisk, TheDownloadGoesOnIntoTheFileItBeganOnceRoomIsMade) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    const std::string video = makeJourneyIndexFirstCopy(makeJourneyLargeSegmentsMKV("long-walk.mkv"), "long-walk.mp4");
    ASSERT_FALSE(video.empty());
    const std::string bytes = journeyFileBytes(video);
    JourneyHome home;
    // Room for the program's library, preferences and caches, the reserve the program keeps free of
    // downloads (100 MiB) and the video.
    ASSERT_TRUE(home.moveOntoADiskOfItsOwn((64u << 20) + KZDeviceStorageManager::kReserveBytes + bytes.size()));
    LoopbackCloudService cloud;
    cloud.addAccount(PhoneOnTheNetwork::kUser, {"secret", PhoneOnTheNetwork::kUserGUID, "Pat", "Cue"});
    JourneyHubProgram other{PhoneOnTheNetwork::kUser, PhoneOnTheNetwork::kUserGUID, PhoneOnTheNetwork::kHubSecret,
                            {{video, "long-walk.mp4"}}};
    journeyPassFirstRun(home);
    journeyFindPatsPhonesFrom(home, cloud, PhoneOnTheNetwork::kHubSecret);
    JourneyApp app{home};
    app.trustCertificate(LoopbackMediaAPIPeer::tlsCertificateFile());
    other.start();
    const std::string downloads = home.documents() + "/Downloads";

    ASSERT_TRUE(app.launch());
    ASSERT_TRUE(app.waitForStill());
    ASSERT_NO_FATAL_FAILURE(journeySignIn(app, PhoneOnTheNetwork::kUser, "secret"));
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kSignedInRecentDevicesTile, "devices"));
    ASSERT_TRUE(app.waitForPicture("the other program's phone listed", [](const UIRenderedPicture& picture) {
        return !showsAlert(picture) && journey_picture::detail(picture, kDeviceListFirstDeviceRow) > 0.02;
    }, std::chrono::seconds(30))) << other.logPath() << "\n" << app.log();
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kDeviceListFirstDevice, "the-phone"));
    ASSERT_TRUE(app.waitForPicture("the phone's notice", showsAlert));
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle({kAlertSingleButton, alertButtonRow(app.picture())}, "notice-answered"));
    ASSERT_TRUE(app.tapAndSettle(kCollectionItemMore, "the-items-sheet"));
    // Over loopback the video comes in less time than the window takes to settle: from the tap on, the
    // Downloads folder is watched without a pause, A is held still as soon as part of the video came, the
    // disk fills up and A goes on.
    const auto holdsAPart = [&] {
        for (const auto& file : journeyFilesIn(downloads)) {
            std::error_code error;
            const auto size = std::filesystem::file_size(file, error);
            if (!error && size >= kPart && size < bytes.size()) return true;
        }
        return false;
    };
    app.tap(itemSheetRow(app.picture(), kItemSheetDownloadRow));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool held = false;
    while (!(held = holdsAPart()) && journeyDownloadsHolding(home, bytes) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    other.pause(true);
    ASSERT_TRUE(held) << (journeyDownloadsHolding(home, bytes) == 0 ? "no part of the video came" : "the download ended before it was seen");
    ASSERT_NO_FATAL_FAILURE(home.fillDisk());
    other.pause(false);

    // The download stops with the word that there is not enough space, and what came is kept.
    ASSERT_TRUE(app.waitForPicture("the alert that there is no room", showsAlert, std::chrono::seconds(60)))
        << other.logPath() << "\n" << app.log();
    ASSERT_TRUE(app.waitForStill());
    app.capture("no-room");
    const auto partial = journeyFilesIn(downloads);
    ASSERT_EQ(partial.size(), 1u) << "files in Downloads after the failure";
    const auto kept = std::filesystem::file_size(partial[0]);
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, bytes.size());
    ASSERT_TRUE(app.tapAndSettle({kAlertSingleButton, alertButtonRow(app.picture())}, "no-room-answered"));

    // The person makes room and downloads the video again.
    home.freeDisk();
    ASSERT_TRUE(app.tapAndSettle(kCollectionItemMore, "the-items-sheet-again"));
    app.tap(itemSheetRow(app.picture(), kItemSheetDownloadRow));
    EXPECT_TRUE(app.waitFor("the whole video in Downloads", [&] { return journeyDownloadsHolding(home, bytes) == 1; },
                            std::chrono::seconds(60)))
        << other.logPath() << "\n" << app.log();
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(app.capture("downloaded"))) << "the second download failed";
    const auto files = journeyFilesIn(downloads);
    EXPECT_EQ(files, partial) << "the second download went into another file";
    app.closeAndExpectCleanExit();
    EXPECT_TRUE(other.stop()) << "the other program " << other.endedByItself() << " (" << other.logPath() << ")";
}

}  // namespace
