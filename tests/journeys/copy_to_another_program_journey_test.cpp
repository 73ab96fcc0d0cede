// Copy to another phone of the same person where that phone runs the program too: a second real program
// (A), headless on a home of its own, signed in as Pat with network sharing on, announces its hub in the
// private network; the program in the window (B), signed in as Pat, finds it and sends it a video of its
// own, which lands in A's downloads byte for byte, whether B's cloud host names a known environment or
// none. B killed part way through and launched again goes on with the upload A holds, from the byte A has.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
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
#include "tests/support/media_fixtures.h"

namespace {

using namespace journey_network_peers;
using namespace journey_screens;


ino_t inodeOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

// B's cloud host names an environment when it lies under the cloud's base domain; under the installed base
// domain the loopback cloud's host lies under none.
struct Environment {
    const char* name;
    std::optional<std::string> baseDomain;
    friend void PrintTo(const Environment& environment, std::ostream* out) { *out << environment.name; }
};

// A, and B's home with its cloud, made inside the private network.
struct TwoPrograms {
    explicit TwoPrograms(const Environment& environment) {
        cloud.addAccount(PhoneOnTheNetwork::kUser, {"secret", PhoneOnTheNetwork::kUserGUID, "Pat", "Cue"});
        journeyPassFirstRun(home);
        ValueDictionary defaults{{"isBonjourEnabled", Value(true)},
                                 {"kz.cloud.environment", Value(cloud.baseHostAndPort())},
                                 {"kz.hub.clientSecret", Value(PhoneOnTheNetwork::kHubSecret)}};
        if (environment.baseDomain) defaults["kz.cloud.baseDomain"] = Value(*environment.baseDomain);
        home.writeDefaults(defaults);
        app.trustCertificate(LoopbackMediaAPIPeer::tlsCertificateFile());
        other.start();
    }

    // B launched with the video in its library and signed in; Pat opens the devices screen, waits until A
    // is listed among its devices, closes the list and goes back to Recent through the menu.
    void launchSignedIn(const std::string& video) {
        ASSERT_TRUE(journeyLaunchWith(app, home, {{video, "holiday.mp4"}}));
        ASSERT_NO_FATAL_FAILURE(journeySignIn(app, PhoneOnTheNetwork::kUser, "secret"));
        ASSERT_NO_FATAL_FAILURE(waitUntilTheOtherIsListed());
    }
    void waitUntilTheOtherIsListed() {
        ASSERT_TRUE(app.waitForStill());
        ASSERT_TRUE(app.tapAndSettle(kRecentDevicesTile, "devices"));
        ASSERT_TRUE(app.waitForPicture("the other program's phone listed", [](const UIRenderedPicture& picture) {
            return !showsAlert(picture) && journey_picture::detail(picture, kDeviceListFirstDeviceRow) > 0.02;
        }, std::chrono::seconds(30))) << other.logPath() << "\n" << app.log();
        ASSERT_TRUE(app.waitForStill());
        app.capture("the-other-listed");
        ASSERT_TRUE(app.tapAndSettle(kMenuButton, "devices-list-closed"));
        ASSERT_TRUE(app.tapAndSettle(kMenuButton, "menu"));
        ASSERT_TRUE(app.tapAndSettle(kMenuRecent, "recent"));
    }

    // What A committed into its downloads, and the uploads it holds unfinished.
    std::vector<std::string> committed() const { return journeyFilesIn(other.home() + "/Documents/Downloads/Hub"); }
    std::vector<std::string> unfinished() const { return journeyFilesIn(other.home() + "/tmp/HubUploads"); }
    // A's downloads hold the one copy of the video, byte for byte, and no upload is left unfinished.
    void expectOneWholeCopyOf(const std::string& video) {
        const auto files = committed();
        ASSERT_EQ(files.size(), 1u) << "copies in the other program's downloads";
        EXPECT_TRUE(journeyFileBytes(files[0]) == journeyFileBytes(video)) << "the copy differs from the video";
        EXPECT_TRUE(unfinished().empty()) << unfinished().size() << " uploads left unfinished";
    }
    void endBoth() {
        app.closeAndExpectCleanExit();
        EXPECT_TRUE(other.stop()) << "the other program " << other.endedByItself() << " (" << other.logPath() << ")";
    }

    LoopbackCloudService cloud;
    JourneyHubProgram other{PhoneOnTheNetwork::kUser, PhoneOnTheNetwork::kUserGUID, PhoneOnTheNetwork::kHubSecret};
    JourneyHome home;
    JourneyApp app{home};
};

class CopyToAnotherProgram : public testing::TestWithParam<Environment> {};

TEST_P(CopyToAnotherProgram, TheVideoLandsInItsDownloads) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    TwoPrograms two(GetParam());
    const std::string video = mediaFixturePath(MediaFixture::MP4WithTags);
    ASSERT_NO_FATAL_FAILURE(two.launchSignedIn(video));
    ASSERT_NO_FATAL_FAILURE(transferTheFirstRecentVideo(two.app));
    EXPECT_TRUE(two.app.waitFor("the video in the other program's downloads", [&] { return !two.committed().empty(); },
                                std::chrono::seconds(40)))
        << two.other.logPath() << "\n" << two.app.log();
    ASSERT_TRUE(two.app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(two.app.capture("copied"))) << "no transfer failure";
    two.expectOneWholeCopyOf(video);
    two.endBoth();
}

// B is killed while A holds part of the upload; at B's next launch the kept transfer goes on into the
// upload A holds: the file A held at the kill is the one committed, whole, and no other copy lands.
TEST_P(CopyToAnotherProgram, AKilledCopyGoesOnFromWhatTheOtherHolds) {
    if (!AvahiNamespace::inside()) return AvahiNamespace::rerunCurrentTestInside();
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    TwoPrograms two(GetParam());
    const std::string video = makeJourneyIndexFirstCopy(makeJourneyLargeSegmentsMKV("long-walk.mkv"), "long-walk.mp4");
    ASSERT_FALSE(video.empty());
    ASSERT_NO_FATAL_FAILURE(two.launchSignedIn(video));
    ASSERT_NO_FATAL_FAILURE(chooseTheTransferOfTheFirstRecentVideo(two.app));
    // Over loopback the whole video goes across in less time than the window takes to settle: once Send is
    // tapped, what A holds is watched without a pause, and A is held still as soon as it holds a part.
    constexpr std::uintmax_t kPart = 4u << 20;
    auto heldPart = [&]() -> std::string {
        for (const auto& file : two.unfinished()) {
            std::error_code error;
            if (std::filesystem::file_size(file, error) >= kPart && !error) return file;
        }
        return {};
    };
    two.app.tap(kTransferOptionsSend);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string kept;
    while ((kept = heldPart()).empty() && two.committed().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    two.other.pause(true);
    ASSERT_FALSE(kept.empty()) << (two.committed().empty() ? "no part of the upload reached the other program"
                                                           : "the upload ended before it was seen");
    const std::uintmax_t held = std::filesystem::file_size(kept);
    const ino_t keptFile = inodeOf(kept);
    ASSERT_LT(held, std::filesystem::file_size(video)) << "the upload was still on its way";
    two.app.capture("copying");
    ASSERT_NO_FATAL_FAILURE(two.app.killNow());
    two.other.pause(false);

    ASSERT_TRUE(two.app.launch());
    EXPECT_TRUE(two.app.waitFor("the kept copy in the other program's downloads", [&] { return !two.committed().empty(); },
                                std::chrono::seconds(60)))
        << two.other.logPath() << "\n" << two.app.log();
    ASSERT_NO_FATAL_FAILURE(two.expectOneWholeCopyOf(video));
    // A takes a chunk only at the offset it holds: the file it held is whole only when B went on from there.
    EXPECT_EQ(inodeOf(two.committed()[0]), keptFile) << "the copy committed is not the upload held at the kill";
    ASSERT_NO_FATAL_FAILURE(declineTheResumedTransfersInTheBackground(two.app));
    ASSERT_TRUE(two.app.waitForStill(std::chrono::milliseconds(1500)));
    EXPECT_FALSE(showsAlert(two.app.capture("copied"))) << "no transfer failure";
    two.endBoth();
}

INSTANTIATE_TEST_SUITE_P(Environments, CopyToAnotherProgram,
                         testing::Values(Environment{"Production", "localhost"}, Environment{"None", std::nullopt}),
                         [](const testing::TestParamInfo<Environment>& info) { return std::string(info.param.name); });

}  // namespace
