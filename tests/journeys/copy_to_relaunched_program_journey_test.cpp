// Copy to another phone of the same person where the program on that phone is killed part way through and
// launched again without the upload it held (a relaunch may drop its kept uploads): the program in the
// window (B) asks the relaunched program (A) what it holds, starts the upload anew and the copy lands in
// A's downloads whole, with no "Transfer Failed" and no Retry, and no other alert over the screen the person
// is on.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// Before the X headers, whose None would stand for a name of its own.
#include "tests/support/avahi_namespace.h"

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


TEST(CopyToRelaunchedProgram, TheCopyStartsAnewWithoutFailing) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    LoopbackCloudService cloud;
    cloud.addAccount(PhoneOnTheNetwork::kUser, {"secret", PhoneOnTheNetwork::kUserGUID, "Pat", "Cue"});
    JourneyHubProgram other{PhoneOnTheNetwork::kUser, PhoneOnTheNetwork::kUserGUID, PhoneOnTheNetwork::kHubSecret};
    JourneyHome home;
    journeyPassFirstRun(home);
    journeyFindPatsPhonesFrom(home, cloud, PhoneOnTheNetwork::kHubSecret);
    JourneyApp app{home};
    app.trustCertificate(LoopbackMediaAPIPeer::tlsCertificateFile());
    other.start();
    const auto committed = [&] { return journeyFilesIn(other.home() + "/Documents/Downloads/Hub"); };
    const auto unfinished = [&] { return journeyFilesIn(other.home() + "/tmp/HubUploads"); };

    const std::string video = makeJourneyIndexFirstCopy(makeJourneyLargeSegmentsMKV("long-walk.mkv"), "long-walk.mp4");
    ASSERT_FALSE(video.empty());
    ASSERT_TRUE(journeyLaunchWith(app, home, {{video, "holiday.mp4"}}));
    ASSERT_NO_FATAL_FAILURE(journeySignIn(app, PhoneOnTheNetwork::kUser, "secret"));
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kRecentDevicesTile, "devices"));
    ASSERT_TRUE(app.waitForPicture("the other program's phone listed", [](const UIRenderedPicture& picture) {
        return !showsAlert(picture) && journey_picture::detail(picture, kDeviceListFirstDeviceRow) > 0.02;
    }, std::chrono::seconds(30))) << other.logPath() << "\n" << app.log();
    ASSERT_TRUE(app.waitForStill());
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "devices-list-closed"));
    ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
    ASSERT_TRUE(app.tapAndSettle(kMenuRecent, "recent"));

    ASSERT_NO_FATAL_FAILURE(chooseTheTransferOfTheFirstRecentVideo(app));
    // Over loopback the whole video goes across in less time than the window takes to settle: once Send is
    // tapped, what A holds is watched without a pause, and A is held still as soon as it holds a part.
    constexpr std::uintmax_t kPart = 4u << 20;
    const auto holdsAPart = [&] {
        for (const auto& file : unfinished()) {
            std::error_code error;
            if (std::filesystem::file_size(file, error) >= kPart && !error) return true;
        }
        return false;
    };
    app.tap(kTransferOptionsSend);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool held = false;
    while (!(held = holdsAPart()) && committed().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    other.pause(true);
    ASSERT_TRUE(held) << (committed().empty() ? "no part of the upload reached the other program"
                                              : "the upload ended before it was seen");
    ASSERT_TRUE(committed().empty()) << "the upload ended before the other program was killed";

    // A dies and comes back without the upload it held.
    other.kill();
    std::filesystem::remove_all(other.home() + "/tmp/HubUploads");
    app.capture("the-other-killed");
    other.start();

    EXPECT_TRUE(app.waitFor("the copy in the relaunched program's downloads", [&] { return !committed().empty(); },
                            std::chrono::seconds(60)))
        << other.logPath() << "\n" << app.log();
    ASSERT_TRUE(app.waitForStill(std::chrono::milliseconds(1500)));
    // Neither a failure's alert nor the phone's sharing notice: the devices screen, not showing, did not
    // put it over Recent when the phone connected again.
    EXPECT_FALSE(showsAlert(app.capture("copied"))) << "an alert over Recent after the relaunch";
    const auto files = committed();
    ASSERT_EQ(files.size(), 1u) << "copies in the other program's downloads";
    EXPECT_TRUE(journeyFileBytes(files[0]) == journeyFileBytes(video)) << "the copy differs from the video";
    EXPECT_TRUE(unfinished().empty()) << unfinished().size() << " uploads left unfinished";
    app.closeAndExpectCleanExit();
    EXPECT_TRUE(other.stop()) << "the other program " << other.endedByItself() << " (" << other.logPath() << ")";
}

}  // namespace
