// The program's resident memory as it lists another phone of the person's with 3,000 videos, each with
// artwork the phone's hub encodes at the size asked, and shows them on the phone's page: at the start,
// after the listing, with the grid shown and after scrolling through all of it. For reference the local
// library holds 2,000 videos with its grid open in about 300 MB (the memory journey).
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <utility>

// Before the X headers, whose None would stand for a name of its own.
#include "tests/support/avahi_namespace.h"

#include "tests/journeys/journey_app.h"
#include "tests/journeys/journey_network_peers.h"
#include "tests/journeys/journey_screens.h"
#include "tests/support/image_fixtures.h"
#include "tests/support/process_temporary_paths.h"

namespace {

using namespace journey_network_peers;
using namespace journey_screens;

constexpr std::size_t kItems = 3000;
// The poster a hub gives when no size is asked.
constexpr unsigned kPosterWidth = 640;
constexpr unsigned kPosterHeight = 360;

double megabytes(std::size_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

// JPEG pictures by size, made once each.
class Artwork {
public:
    std::string operator()(unsigned width, unsigned height) {
        if (width == 0 || height == 0) std::tie(width, height) = std::pair{kPosterWidth, kPosterHeight};
        std::lock_guard lock(mutex_);
        auto& bytes = made_[{width, height}];
        if (bytes.empty()) {
            const std::string path = processTemporaryFolder("peer_grid_memory").string() + "/" + std::to_string(width) + "x" +
                                     std::to_string(height) + ".jpg";
            std::ifstream file(writeTestImage(path, width, height), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(file), {});
        }
        return bytes;
    }
    std::map<std::pair<unsigned, unsigned>, std::string> sizes() {
        std::lock_guard lock(mutex_);
        return made_;
    }

private:
    std::mutex mutex_;
    std::map<std::pair<unsigned, unsigned>, std::string> made_;
};

// The figures, written inside the private network and printed outside it (whose run shows only a failure's output).
const char* const kReport = "peer_grid_memory_report.txt";

TEST(PeerGridMemory, ThreeThousandItemsWithArtworkListedShownAndScrolled) {
    if (!AvahiNamespace::inside()) {
        std::filesystem::remove(kReport);
        AvahiNamespace::rerunCurrentTestInside();
        std::ifstream report(kReport);
        std::cout << std::string(std::istreambuf_iterator<char>(report), {});
        return;
    }
    if (!JourneyApp::canUseNamespaces()) GTEST_SKIP() << "no mount namespace for the cloud's certificate";
    PhoneOnTheNetwork ann;
    ann.phone.setLibraries({{PhoneOnTheNetwork::kPhoneID, "Ann's phone", "/", kItems}});
    auto artwork = std::make_shared<Artwork>();
    ann.phone.setArtwork([artwork](unsigned width, unsigned height) { return (*artwork)(width, height); }, "image/jpeg");
    ASSERT_TRUE(ann.announced());
    ASSERT_TRUE(ann.app.launch());
    ASSERT_TRUE(ann.app.waitForStill());
    const std::size_t start = ann.app.residentBytes();
    ASSERT_NO_FATAL_FAILURE(journeySignIn(ann.app, PhoneOnTheNetwork::kUser, "secret"));
    ASSERT_TRUE(ann.app.waitFor("the phone's listing", [&] { return ann.asked("/media_info"); }, std::chrono::seconds(30)));
    ASSERT_TRUE(ann.app.waitForStill(std::chrono::seconds(2)));
    const std::size_t listed = ann.app.residentBytes();

    ASSERT_TRUE(ann.app.tapAndSettle(kSignedInRecentDevicesTile, "devices"));
    ASSERT_TRUE(ann.app.tapAndSettle(kDeviceListFirstDevice, "the-phone"));
    ASSERT_TRUE(ann.app.waitForPicture("the phone's notice", showsAlert));
    ASSERT_TRUE(ann.app.waitForStill());
    ASSERT_TRUE(ann.app.tapAndSettle({kAlertSingleButton, alertButtonRow(ann.app.picture())}, "notice-answered"));
    ASSERT_TRUE(ann.app.waitForStill(std::chrono::seconds(2)));
    ann.app.capture("grid");
    const std::size_t shown = ann.app.residentBytes();

    // Down through every row, a few wheel clicks at a time with the artwork of each screenful loaded, until
    // the grid's end stays put.
    std::size_t peak = shown;
    auto images = [&] {
        std::size_t count = 0;
        for (const auto& request : ann.phone.peer().requests()) count += request.path == "/image";
        return count;
    };
    for (int turn = 0, still = 0; turn < 300 && still < 2; ++turn) {
        const UIRenderedPicture before = ann.app.picture();
        ann.app.scroll({160, 300}, 10);
        ann.app.waitForStill(std::chrono::milliseconds(300));
        still = journey_picture::differingFraction(before, ann.app.picture(), {}) > 0.001 ? 0 : still + 1;
        peak = std::max(peak, ann.app.residentBytes());
    }
    ASSERT_TRUE(ann.app.waitForStill(std::chrono::seconds(2)));
    ann.app.capture("scrolled");
    const std::size_t scrolled = ann.app.residentBytes();

    std::ofstream report(kReport);
    report << "artwork asked " << images() << " times, at";
    for (const auto& [size, bytes] : artwork->sizes())
        report << " " << size.first << "x" << size.second << " (" << bytes.size() << " bytes)";
    report << "\nresident MB: start " << megabytes(start) << ", listed " << megabytes(listed) << ", grid shown "
              << megabytes(shown) << ", scrolled through " << megabytes(scrolled) << " (peak " << megabytes(peak) << ")"
              << std::endl;
    ann.app.closeAndExpectCleanExit();
}

}  // namespace
