// Another phone whose listing runs on past what a listing may hold (a chunked answer of 17 MiB): the
// program stops reading at the ceiling and keeps nothing of it, the phone stays connected and answers its
// status polls, and its listing is not asked for again at the next polls but after a wait; the device
// tells why nothing of it is listed.

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/Device/KZHubOperation.h"
#include "app/Device/KZMediaAPIPoller.h"
#include "app/Device/KZMobileDevice.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/loopback_media_server_peer.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/transfers/transfer_test_world.h"

namespace {

std::size_t ceilingRoadResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST(PeerListingCeilingRoad, AListingPastTheCeilingIsCutAndNotAskedForAgainAtOnce) {
    KZReachability::setSharedMonitors(standInNetworkReachability(Reachability::Kind::Internet, [] { return StandInNetwork::WiFi; }),
                                      standInNetworkReachability(Reachability::Kind::LocalWiFi, [] { return StandInNetwork::WiFi; }));
    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
    TransferTestWorld world("peer-listing-ceiling");
    LoopbackMediaServerPeer server("mobile", "phone-huge", "Huge");
    server.setLibraries({{"phone-huge", "Huge", "/", 1}});
    LoopbackMediaAPIAnswer endless;
    endless.headers = {{"Content-Type", "application/json"}};
    endless.pieces.push_back("{\"results\":[");
    for (int piece = 0; piece < 17; ++piece) endless.pieces.push_back(std::string(std::size_t(1) << 20, ' '));
    server.peer().script("GET", "/media_info", endless);
    endless = {};

    const std::size_t before = ceilingRoadResidentBytes();
    auto phone = KZMediaServerDevice::make<KZMobileDevice>(server.hostAndPort(), "Huge", "phone-huge", "Test model");
    phone->setMediaLibrary(world.library);
    world.registerDevice(phone);
    phone->connectWithOptions({}, nullptr);
    auto asked = [&](const std::string& path) {
        std::size_t count = 0;
        for (const auto& request : server.peer().requests()) count += request.path == path;
        return count;
    };
    ASSERT_TRUE(runMainRunLoopUntil([&] { return phone->lastRefreshError() != nullptr; }, std::chrono::seconds(30)))
        << asked("/media_info") << " listings";
    EXPECT_TRUE(KZHubOperation::isPastCeilingError(phone->lastRefreshError()));
#if !defined(__SANITIZE_ADDRESS__)
    // Under the address sanitizer its shadow memory and the quarantine of freed blocks set the resident size.
    EXPECT_LT(ceilingRoadResidentBytes(), before + (std::size_t(64) << 20)) << "the cut listing is not kept";
#endif
    EXPECT_EQ(asked("/media_info"), 1u);

    // Two status polls answered since: each would have asked for the listing again.
    const std::size_t polls = asked("/media_info/status");
    ASSERT_TRUE(runMainRunLoopUntil([&] { return asked("/media_info/status") >= polls + 2; }, std::chrono::seconds(20)));
    runMainRunLoopUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(phone->state(), KZDeviceState_Connected);
    EXPECT_EQ(asked("/media_info"), 1u) << "asked again at the next polls";
    EXPECT_TRUE(phone->lastRefreshError());
    if (phone->mediaAPIPoller()) phone->mediaAPIPoller()->stopPolling();
    KZReachability::setSharedMonitors(nullptr, nullptr);
}

}  // namespace
