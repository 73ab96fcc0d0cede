// A desktop server's library whose server stops answering (a stopped program: connections still open,
// nothing comes back) while a status poll is under way and a person's requests wait behind it: those
// requests end with an error instead of waiting their own time-outs on the silent peer, the pings come
// next, and the library leaves the connected state within the pings' schedule: the poll's time-out, then
// pings of the same time-out, of 1 s and of 15 s.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "app/ApplicationSupport/KZApplicationSettings.h"
#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Device/KZMediaAPIPoller.h"
#include "app/Device/KZPCDevice.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/loopback_media_server_peer.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/transfers/transfer_test_world.h"

namespace {

constexpr const char* kSilentStatusPath = "/users/ann/media_info/status";

TEST(PeerSilentRoad, APeerThatStopsAnsweringLeavesWithinThePingScheduleWhateverWaitsBehindThePoll) {
    KZReachability::setSharedMonitors(standInNetworkReachability(Reachability::Kind::Internet, [] { return StandInNetwork::WiFi; }),
                                      standInNetworkReachability(Reachability::Kind::LocalWiFi, [] { return StandInNetwork::WiFi; }));
    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
    TransferTestWorld world("peer-silent");
    // The library's requests (its polls and first ping) time out after 4 s, long enough for the person's
    // requests to be asked for while the poll still waits on a loaded machine; the quick re-pings keep theirs.
    KZApplicationSettings::sharedInstance()->writeInteger(4, "pcPingTimeout", false);
    KZApplicationSettings::sharedInstance()->writeBool(true, "consultCloudTimestampBeforeReconcile", false);
    LoopbackMediaServerPeer server("desktop", "server-1", "Den");
    server.setLibraries({{"user-a", "Ann", "/users/ann/", 1}});
    auto library = KZMediaServerDevice::make<KZPCDevice>(server.hostAndPort(), "Ann", "user-a", "users/ann");
    library->setMediaLibrary(world.library);
    world.registerDevice(library);
    library->connectWithOptions({}, nullptr);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return library->state() == KZDeviceState_Connected; }));
    KZMediaItemPtr item;
    ASSERT_TRUE(runMainRunLoopUntil([&] {
        NSErrorPtr error;
        auto listed = world.library->executeQuery(*KZMediaQuery::queryForAllItemsFromDevice(library->identifier(), ""), &error);
        if (listed && listed->size() == 1) item = std::dynamic_pointer_cast<KZMediaItem>(listed->front());
        return item != nullptr;
    }, std::chrono::seconds(20)));

    // The server stops; its next status poll goes unanswered, and a person asks to play and to download.
    server.peer().setFault(LoopbackPeerFault::Stall);
    const std::size_t before = server.peer().requestCount();
    ASSERT_TRUE(server.peer().waitForRequests(before + 1, std::chrono::seconds(10)));
    const auto stopped = std::chrono::steady_clock::now();
    ASSERT_EQ(server.peer().requests()[before].path, kSilentStatusPath);
    std::atomic<bool> played{false}, downloaded{false};
    NSErrorPtr playError, downloadError;
    library->resolvePlaybackURL(item, 0, nullptr, 0, [&](const KZResolvedPlayback& answer) {
        playError = answer.error;
        played = true;
    });
    library->resolveDownloadURL(item, KZDeviceType_Local, [&](const std::shared_ptr<KZResolvedDownloadURLInfo>&, const NSErrorPtr& error) {
        downloadError = error;
        downloaded = true;
    });
    ASSERT_TRUE(runMainRunLoopUntil([&] { return library->state() != KZDeviceState_Connected; }, std::chrono::seconds(60)));
    const double gone = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    // 4 s (the poll) + 4 s + 1 s + 15 s, and a margin; each request waiting ahead of a ping added its own 15 s.
    EXPECT_LT(gone, 27.0);
    EXPECT_EQ(library->state(), KZDeviceState_Reachable);

    // What waited behind the unanswered poll never reached the silent server and ended with an error;
    // the server was asked nothing but its status: the poll and the three pings.
    ASSERT_TRUE(played && downloaded);
    ASSERT_TRUE(playError);
    ASSERT_TRUE(downloadError);
    const auto requests = server.peer().requests();
    std::size_t asked = 0;
    for (std::size_t index = before; index < requests.size(); ++index) {
        EXPECT_EQ(requests[index].path, kSilentStatusPath) << "request " << index - before << ": " << requests[index].target;
        ++asked;
    }
    EXPECT_GE(asked, 4u);

    if (library->mediaAPIPoller()) library->mediaAPIPoller()->stopPolling();
    server.peer().setFault(LoopbackPeerFault::Healthy);
    KZApplicationSettings::sharedInstance()->writeInteger(0, "pcPingTimeout", false);
    KZReachability::setSharedMonitors(nullptr, nullptr);
}

}  // namespace
