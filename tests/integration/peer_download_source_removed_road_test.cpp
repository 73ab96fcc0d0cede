// A download from another device whose file is deleted (or renamed) there while it comes: the next
// listing drops the item, and the download ends as failed with an alert that says what happened and
// offers no retry, in place of vanishing without a word. In a process of its own, whose home the
// program's folders are computed under once.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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

// A child process holds back the file's answer so that the download is still under way when the
// peer's library shrinks from two items to one. A forced refresh brings the shorter listing in,
// and the transfer and the manager's alert are then checked for how the download ended. The held
// answer is let go only after those checks, so the closing connection cannot be what failed the
// transfer.
constexpr const char* kRemovedFilePath = "/users/ann/files/user-a-1.mp4";

[[noreturn]] void removeThePeersFileWhileItComes() {
    ChildChecks checks;
    // Records the failure and ends the child, so later lines can rely on the item and the transfer
    // being there.
    auto stop = [&checks](const std::string& why) {
        checks.check(false, why);
        checks.exit();
    };
    KZReachability::setSharedMonitors(standInNetworkReachability(Reachability::Kind::Internet, [] { return StandInNetwork::WiFi; }),
                                      standInNetworkReachability(Reachability::Kind::LocalWiFi, [] { return StandInNetwork::WiFi; }));
    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
    TransferTestWorld world("peer-download-source-removed");
    LoopbackMediaServerPeer server("desktop", "server-1", "Den");
    // The last value is the number of items listed: 2 here gives user-a-0 and user-a-1, and
    // setting it to 1 later takes user-a-1 away.
    server.setLibraries({{"user-a", "Ann", "/users/ann/", 2}});
    // The file's answer waits until the end of the test.
    LoopbackMediaAPIAnswer held;
    // The request stays open until release() is called, and then the connection closes without an
    // answer, so no byte of the file ever arrives.
    held.hold = true;
    held.closeUnanswered = true;
    server.peer().script("GET", kRemovedFilePath, held);
    auto peer = KZMediaServerDevice::make<KZPCDevice>(server.hostAndPort(), "Ann", "user-a", "users/ann");
    peer->setMediaLibrary(world.library);
    world.registerDevice(peer);
    peer->connectWithOptions({}, nullptr);
    if (!runMainRunLoopUntil([&] { return peer->state() == KZDeviceState_Connected; })) stop("the peer never connected");
    // Runs the query afresh at each call, so it serves both the wait for the first listing and the
    // check after the refresh. A failed query counts as an empty list.
    auto listedItems = [&] {
        NSErrorPtr error;
        auto listed = world.library->executeQuery(*KZMediaQuery::queryForAllItemsFromDevice(peer->identifier(), ""), &error);
        return listed ? *listed : std::vector<KZMediaEntityPtr>{};
    };
    KZMediaItemPtr item;
    runMainRunLoopUntil([&] {
        for (const auto& listed : listedItems()) {
            auto candidate = std::dynamic_pointer_cast<KZMediaItem>(listed);
            // Two items are listed, so the one whose file is held back is picked by its title.
            if (candidate && candidate->title() == "Clip user-a-1") item = candidate;
        }
        return item != nullptr;
    }, std::chrono::seconds(20));
    if (!item) stop("the peer's library never listed");
    // Copied while the item is still listed, because the expected alert message needs it after the
    // refresh has dropped the item.
    const std::string title = item->title().value_or("");

    auto transfer = KZDeviceManager::deviceManager()->localDevice()->queueTransferForMediaItem(item);
    if (!transfer) stop("no download");
    // A request count alone does not tell which path was asked for, so the loop goes on until the
    // file itself has been requested. Removing the item earlier would not test a download under
    // way.
    if (!server.peer().waitForRequests(1) ||
        !runMainRunLoopUntil([&] {
            for (const auto& request : server.peer().requests())
                if (request.path == kRemovedFilePath) return true;
            return false;
        }))
        stop("the peer was not asked for the file");

    // The file is deleted on the peer, and the next listing no longer holds it.
    server.setLibraries({{"user-a", "Ann", "/users/ann/", 1}});
    // Forced after the library was shortened, so that this refresh reads the listing without the
    // item.
    peer->beginRefreshWithOptions(KZDeviceRefresh_Force);
    // Waits for both the ended transfer and the alert, as the checks below read the two of them.
    if (!runMainRunLoopUntil([&] { return transfer->hasEnded() && world.manager->alertView(); }, std::chrono::seconds(20)))
        stop("no alert: state " + std::to_string(transfer->state()));
    checks.check(listedItems().size() == 1, "the item is still listed");
    checks.check(transfer->state() == KZDeviceMediaTransferStateFailed, "state " + std::to_string(transfer->state()));
    // The reason sets this ending apart from other failures, which would leave the same failed
    // state.
    checks.check(transfer->failReason() == KZDeviceMediaTransferFailReasonSourceItemNotValid,
                 "reason " + std::to_string(transfer->failReason()));
    const auto alert = world.manager->alertView();
    checks.check(alert->title() == "Download Failed", "title \"" + alert->title() + "\"");
    checks.check(alert->message() == "\"" + title + "\" was deleted or renamed on " + peer->name() + " before it was transferred.",
                 "message \"" + alert->message() + "\"");
    // The alert's objects are its choices, and a retry would be one of them, so an empty list
    // means none is offered.
    checks.check(alert->objects().empty(), "the alert offers a retry");
    server.peer().release();
    KZReachability::setSharedMonitors(nullptr, nullptr);
    checks.exit();
}

TEST(PeerDownloadSourceRemovedRoad, AFileRemovedOnThePeerWhileItComesFailsTheDownloadWithAWord) {
    // The child starts from a fresh run of the test binary instead of continuing from a fork of
    // this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(removeThePeersFileWhileItComes(), testing::ExitedWithCode(0), "");
}

}  // namespace
