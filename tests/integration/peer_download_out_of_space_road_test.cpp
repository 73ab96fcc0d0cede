// A download from a desktop server's library that fails because the disk is full, and the item's next
// download once room has been made: it asks for the rest of the file by range and writes it into the
// file the first one began, so Downloads holds one file, byte for byte the server's. The disk is a file
// size limit of this process, which runs on its own.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaQuery.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZPCDevice.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/child_checks.h"
#include "tests/support/loopback_media_server_peer.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/transfers/transfer_test_world.h"

namespace {

// A child process plays the whole scenario and reports through its exit code, which the test at
// the end expects to be 0. The scripted peer answers one path twice: first with the whole file,
// then with a 206 answer built from the size the partial file reached. The second download depends
// on what the first left on disk, so the steps keep their order: list the item, lower the limit,
// fail, measure, lift the limit, script the rest, download again.
constexpr const char* kFullDiskFilePath = "/users/ann/files/user-a-0.mp4";
constexpr rlim_t kDiskRoom = 512 * 1024;
// 1572864 bytes against room for 524288, so the limit is met with two thirds of the file still to
// come.
constexpr std::size_t kFileSize = 3 * kDiskRoom;

std::string fileOfTheServer() {
    std::string bytes(kFileSize, '\0');
    // The i / 7 term makes the pattern repeat after 1792 bytes instead of 256, so a rest written
    // at a slightly wrong offset shows in the comparison. Byte 7, for example, is (917 + 1) & 0xFF
    // = 150.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    return bytes;
}

std::vector<std::string> downloadedFiles() {
    std::vector<std::string> files;
    std::error_code error;
    // Given an error code, a folder that cannot be opened yields an empty list here instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(sandboxDocumentsDownloadsDirectoryURL().path(), error))
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    return files;
}

void setDiskRoom(rlim_t room) {
    rlimit limit{};
    // The hard limit is read and written back unchanged. Only the soft one moves, because a
    // lowered hard limit could not be raised again without privileges.
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = room;
    setrlimit(RLIMIT_FSIZE, &limit);
}

[[noreturn]] void downloadAgainAfterMakingRoom() {
    ChildChecks checks;
    // Ends the child at once, so the code after a check can use the item, the transfers and the
    // partial file without testing them again.
    auto stop = [&checks](const std::string& why) {
        checks.check(false, why);
        checks.exit();
    };
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default kills the process. Ignored, it
    // lets the write fail with EFBIG, an error the download can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    KZReachability::setSharedMonitors(standInNetworkReachability(Reachability::Kind::Internet, [] { return StandInNetwork::WiFi; }),
                                      standInNetworkReachability(Reachability::Kind::LocalWiFi, [] { return StandInNetwork::WiFi; }));
    UIApplication::sharedApplication()->setApplicationState(UIApplicationState::Active);
    TransferTestWorld world("peer-download-out-of-space");
    LoopbackMediaServerPeer server("desktop", "server-1", "Den");
    server.setLibraries({{"user-a", "Ann", "/users/ann/", 1}});
    const std::string file = fileOfTheServer();
    LoopbackMediaAPIAnswer whole;
    whole.headers = {{"Content-Type", "video/mp4"}, {"Accept-Ranges", "bytes"}, {"ETag", "\"user-a-0\""}};
    whole.body = file;
    server.peer().script("GET", kFullDiskFilePath, whole);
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

    // Lowered only once the item is listed, so connecting and listing run without the limit.
    setDiskRoom(kDiskRoom);
    auto first = KZDeviceManager::deviceManager()->localDevice()->queueTransferForMediaItem(item);
    if (!first) stop("no download");
    if (!runMainRunLoopUntil([&] { return first->hasEnded(); }, std::chrono::seconds(20))) stop("the download did not end");
    checks.check(first->state() == KZDeviceMediaTransferStateFailed, "state " + std::to_string(first->state()));
    checks.check(first->failReason() == KZDeviceMediaTransferFailReasonNoSpace, "reason " + std::to_string(first->failReason()));
    auto partial = downloadedFiles();
    if (partial.size() != 1) stop(std::to_string(partial.size()) + " files after the failure");
    // This size drives the second half: it is the offset the next request must name and the point
    // where the 206 body starts. At 0 or at the full size there would be nothing to resume.
    const auto kept = std::filesystem::file_size(partial[0]);
    if (kept == 0 || kept >= kFileSize) stop("the partial file holds " + std::to_string(kept) + " bytes");

    // Room is made, and the person downloads the item again.
    setDiskRoom(RLIM_INFINITY);
    LoopbackMediaAPIAnswer rest;
    rest.status = 206;
    // The ETag equals the first answer's, marking the rest as the same version of the file. The
    // last position in Content-Range is inclusive: with 524288 bytes kept it reads bytes
    // 524288-1572863/1572864.
    rest.headers = {{"Content-Type", "video/mp4"},
                    {"ETag", "\"user-a-0\""},
                    {"Content-Range", "bytes " + std::to_string(kept) + "-" + std::to_string(kFileSize - 1) + "/" +
                                          std::to_string(kFileSize)}};
    rest.body = file.substr(kept);
    server.peer().script("GET", kFullDiskFilePath, rest);
    auto again = KZDeviceManager::deviceManager()->localDevice()->queueTransferForMediaItem(item);
    if (!again) stop("no second download");
    if (!runMainRunLoopUntil([&] { return again->hasEnded(); }, std::chrono::seconds(20))) stop("the second download did not end");
    checks.check(again->state() == KZDeviceMediaTransferStateDone,
                 "again: state " + std::to_string(again->state()) +
                     (again->error() ? " " + again->error()->localizedDescription() : std::string()));

    std::vector<std::string> ranges;
    for (const auto& request : server.peer().requests())
        if (request.path == kFullDiskFilePath) ranges.push_back(request.header("range"));
    // The first request must carry no range and the second an open-ended one from the kept size.
    // The count is tested first, so the indexing stays in bounds.
    checks.check(ranges.size() == 2 && ranges[0].empty() && ranges[1] == "bytes=" + std::to_string(kept) + "-",
                 "the second download asked for \"" + (ranges.size() > 1 ? ranges[1] : std::string()) + "\"");
    const auto files = downloadedFiles();
    checks.check(files.size() == 1, std::to_string(files.size()) + " files in Downloads");
    checks.check(!files.empty() && TransferTestWorld::contents(files[0]) == file, "the file differs from the server's");
    KZReachability::setSharedMonitors(nullptr, nullptr);
    checks.exit();
}

TEST(PeerDownloadOutOfSpaceRoad, TheNextDownloadAfterMakingRoomFinishesTheFileItBegan) {
    // The threadsafe style runs the test binary anew for the child, so the lowered limit and the
    // ignored signal stay out of the process that runs the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(downloadAgainAfterMakingRoom(), testing::ExitedWithCode(0), "");
}

}  // namespace
