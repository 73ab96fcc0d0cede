// A download to the phone from a desktop server's library, kept across a relaunch: the first launch
// stops while the peer has not yet named the file's address, the next launch finds the peer on the
// network again, resumes the kept transfer from its start and completes it, the file in Downloads. The
// item is read only on the library's queue on the way; in a process of its own, since a read off that
// queue ends the process.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZDownloadTransfer.h"
#include "app/Device/KZPCDevice.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/child_checks.h"
#include "tests/support/loopback_media_server_peer.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/transfers/transfer_test_world.h"

namespace {

constexpr const char* kFilePath = "/users/ann/media_info/user-a-0/url";

[[noreturn]] void downloadAcrossARelaunch() {
    ChildChecks checks;
    KZReachability::setSharedMonitors(standInNetworkReachability(Reachability::Kind::Internet, [] { return StandInNetwork::WiFi; }),
                                      standInNetworkReachability(Reachability::Kind::LocalWiFi, [] { return StandInNetwork::WiFi; }));
    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
    TransferTestWorld world("peer-transfer-relaunch");
    LoopbackMediaServerPeer server("desktop", "server-1", "Den");
    server.setLibraries({{"user-a", "Ann", "/users/ann/", 1}});
    // The first launch's request for the file's address is never answered.
    LoopbackMediaAPIAnswer silent;
    silent.hold = true;
    silent.closeUnanswered = true;
    server.peer().script("GET", kFilePath, silent);
    auto peer = KZMediaServerDevice::make<KZPCDevice>(server.hostAndPort(), "Ann", "user-a", "users/ann");
    peer->setMediaLibrary(world.library);
    world.registerDevice(peer);
    peer->connectWithOptions({}, nullptr);
    checks.check(runMainRunLoopUntil([&] { return peer->state() == KZDeviceState_Connected; }), "the peer never connected");
    checks.check(runMainRunLoopUntil([&] {
        NSErrorPtr error;
        auto listed = world.library->executeQuery(*KZMediaQuery::queryForAllItemsFromDevice(peer->identifier(), ""), &error);
        return listed && listed->size() == 1;
    }, std::chrono::seconds(20)), "the peer's library never listed");
    NSErrorPtr error;
    auto listed = world.library->executeQuery(*KZMediaQuery::queryForAllItemsFromDevice(peer->identifier(), ""), &error);
    auto item = listed && !listed->empty() ? std::dynamic_pointer_cast<KZMediaItem>(listed->front()) : nullptr;
    checks.check(item != nullptr, "no stored item of the peer");
    if (!item) checks.exit();
    const std::string fileName = item->assetFileName().value_or("");

    auto phone = KZDeviceManager::deviceManager()->localDevice();
    auto transfer = phone->queueTransferForMediaItem(item);
    checks.check(std::dynamic_pointer_cast<KZDownloadTransfer>(transfer) != nullptr, "no download");
    checks.check(runMainRunLoopUntil([&] {
        for (const auto& request : server.peer().requests())
            if (request.path == kFilePath) return true;
        return false;
    }), "the peer was not asked for the file");
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillTerminateNotification);
    transfer.reset();
    server.peer().release();

    // The next launch: the kept transfer comes back and starts again from the peer.
    world.restart();
    world.manager->handleTransferDeserializeWithGUINotification();
    auto all = world.manager->allTransfers();
    checks.check(all.size() == 1, std::to_string(all.size()) + " transfers kept");
    if (all.size() != 1) checks.exit();
    auto restored = all[0];
    checks.check(runMainRunLoopUntil([&] { return restored->state() == KZDeviceMediaTransferStateDone; }, std::chrono::seconds(30)),
                 "not done: state " + std::to_string(restored->state()) +
                     (restored->error() ? " " + restored->error()->localizedDescription() : ""));
    const std::string downloaded = sandboxDocumentsDownloadsDirectoryURL().URLByAppendingPathComponent(fileName + "_1000.mp4").path();
    checks.check(std::filesystem::exists(downloaded) && std::filesystem::file_size(downloaded) == 1000, "no file " + downloaded);
    KZReachability::setSharedMonitors(nullptr, nullptr);
    checks.exit();
}

TEST(PeerTransferRelaunchRoad, AKeptDownloadFromADesktopServerResumesAtTheNextLaunch) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(downloadAcrossARelaunch(), testing::ExitedWithCode(0), "");
}

}  // namespace
