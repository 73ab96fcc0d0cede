// A download from a desktop server's library that fails because the server went away in the middle, and
// the failure alert's Retry once it is back: the new transfer asks for the rest of the file by range and
// writes it into the file the first one began, so Downloads holds one file, byte for byte the server's.
// In a process of its own, whose home the program's folders are computed under once.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZPCDevice.h"
#include "app/UI/ViewController/KZAlertView.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/child_checks.h"
#include "tests/support/loopback_media_server_peer.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/transfers/transfer_test_world.h"

namespace {

constexpr const char* kRetriedAddressPath = "/users/ann/media_info/user-a-0/url";
constexpr const char* kRetriedFilePath = "/users/ann/files/user-a-0.mp4";
constexpr std::size_t kRetriedCut = 400;

std::vector<std::string> retriedDownloadFiles() {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(sandboxDocumentsDownloadsDirectoryURL().path(), error))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    return files;
}

[[noreturn]] void retryAfterThePeerCameBack() {
    ChildChecks checks;
    auto stop = [&checks](const std::string& why) {
        checks.check(false, why);
        checks.exit();
    };
    KZReachability::setSharedMonitors(standInNetworkReachability(Reachability::Kind::Internet, [] { return StandInNetwork::WiFi; }),
                                      standInNetworkReachability(Reachability::Kind::LocalWiFi, [] { return StandInNetwork::WiFi; }));
    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
    TransferTestWorld world("peer-download-retry");
    LoopbackMediaServerPeer server("desktop", "server-1", "Den");
    server.setLibraries({{"user-a", "Ann", "/users/ann/", 1}});
    // The file's first answer waits, then sends part of the file and the connection ends.
    LoopbackMediaAPIAnswer cut;
    cut.hold = true;
    cut.makeOnRelease = [] {
        LoopbackMediaAPIAnswer answer;
        answer.headers = {{"Content-Type", "video/mp4"}, {"Accept-Ranges", "bytes"}};
        answer.body = LoopbackMediaServerPeer::fileBytes("user-a-0");
        answer.cutAfterBytes = kRetriedCut;
        return answer;
    };
    server.peer().script("GET", kRetriedFilePath, cut);
    auto peer = KZMediaServerDevice::make<KZPCDevice>(server.hostAndPort(), "Ann", "user-a", "users/ann");
    peer->setMediaLibrary(world.library);
    world.registerDevice(peer);
    peer->connectWithOptions({}, nullptr);
    if (!runMainRunLoopUntil([&] { return peer->state() == KZDeviceState_Connected; })) stop("the peer never connected");
    KZMediaItemPtr item;
    runMainRunLoopUntil([&] {
        NSErrorPtr error;
        auto listed = world.library->executeQuery(*KZMediaQuery::queryForAllItemsFromDevice(peer->identifier(), ""), &error);
        if (listed && listed->size() == 1) item = std::dynamic_pointer_cast<KZMediaItem>(listed->front());
        return item != nullptr;
    }, std::chrono::seconds(20));
    if (!item) stop("the peer's library never listed");

    auto transfer = KZDeviceManager::deviceManager()->localDevice()->queueTransferForMediaItem(item);
    if (!transfer) stop("no download");
    auto fileAsked = [&] {
        std::size_t asked = 0;
        for (const auto& request : server.peer().requests()) asked += request.path == kRetriedFilePath;
        return asked;
    };
    if (!runMainRunLoopUntil([&] { return fileAsked() == 1; })) stop("the peer was not asked for the file");
    // The server goes away while the file comes: asked again for the file's address, it does not
    // answer, and the transfer fails with an alert that offers a retry.
    LoopbackMediaAPIAnswer gone;
    gone.closeUnanswered = true;
    server.peer().script("GET", kRetriedAddressPath, gone);
    server.peer().release();
    if (!runMainRunLoopUntil([&] { return transfer->hasEnded() && world.manager->alertView(); }, std::chrono::seconds(20)))
        stop("the transfer did not fail: state " + std::to_string(transfer->state()));
    checks.check(transfer->state() == KZDeviceMediaTransferStateFailed, "state " + std::to_string(transfer->state()));

    // It comes back, and the person chooses Retry.
    const auto alert = world.manager->alertView();
    if (alert->objects().size() != 1) stop("the alert has no retry");
    world.manager->alertViewDidSelectItem(*alert, alert->objects()[0]);
    const auto all = world.manager->allTransfers();
    if (all.size() != 1) stop(std::to_string(all.size()) + " transfers after the retry");
    const auto retried = all[0];
    if (!runMainRunLoopUntil([&] { return retried->hasEnded(); }, std::chrono::seconds(30))) stop("the retry did not end");
    checks.check(retried->state() == KZDeviceMediaTransferStateDone,
                 "retry: state " + std::to_string(retried->state()) +
                     (retried->error() ? " " + retried->error()->localizedDescription() : std::string()));

    std::string range;
    for (const auto& request : server.peer().requests())
        if (request.path == kRetriedFilePath) range = request.header("range");
    checks.check(range == "bytes=" + std::to_string(kRetriedCut) + "-", "the retry asked for \"" + range + "\"");
    const auto files = retriedDownloadFiles();
    checks.check(files.size() == 1, std::to_string(files.size()) + " files in Downloads");
    checks.check(!files.empty() && TransferTestWorld::contents(files[0]) == LoopbackMediaServerPeer::fileBytes("user-a-0"),
                 "the file differs from the server's");
    KZReachability::setSharedMonitors(nullptr, nullptr);
    checks.exit();
}

TEST(PeerDownloadRetryRoad, RetryAfterThePeerCameBackFinishesTheFileItBegan) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(retryAfterThePeerCameBack(), testing::ExitedWithCode(0), "");
}

}  // namespace
