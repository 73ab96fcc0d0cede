// The transfers' main road: a phone video queued to a cloud-type device uploads in chunks to a loopback
// receiver, pauses and resumes, is saved when the app stops in the middle, comes back in a new manager
// over the same stores, continues from the byte the receiver holds and completes; its batch, stored
// too, announces it once.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/Categories/NSURL+KZ.h"
#include "app/Device/KZDeviceMediaTransfer.h"
#include "app/Device/KZDeviceMediaTransferManager.h"
#include "app/Device/KZTransferNotificationManager.h"
#include "app/Device/KZUploadTransfer.h"
#include "app/UI/Notification/KZNotification.h"
#include "app/UI/Notification/KZNotificationManager.h"
#include "app/UI/ViewController/KZLocalizedFormat.h"
#include "app/UploadManager/KZZozOzivaz.h"
#include "platform/foundation/ns_bundle.h"
#include "platform/uikit/ui_application.h"
#include "tests/support/camera_roll_fixtures.h"
#include "tests/support/export_fixtures.h"
#include "tests/support/loopback_chunked_upload_receiver.h"
#include "tests/support/stand_in_reachability.h"
#include "tests/support/transfers/transfer_test_world.h"

namespace {

using Step = LoopbackChunkedUploadReceiver::Step;

// The number after "offset=" in the request's target, so "offset=1048576&x=1" gives 1048576, since
// stoull stops at the first character that is no digit. A target without the parameter counts as
// offset 0.
std::uint64_t offsetOf(const LoopbackMediaAPIRequest& request) {
    const auto at = request.target.find("offset=");
    return at == std::string::npos ? 0 : std::stoull(request.target.substr(at + 7));
}

// Holds every chunk from a byte on (answering, once let go, that the receiver has nothing past it), so
// the test can act while the upload is in the middle.
class ChunkGate {
public:
    // The interceptor captures this gate by address, so the gate must stay where it is and be gone
    // before the receiver is.
    explicit ChunkGate(LoopbackChunkedUploadReceiver& receiver) : receiver_(receiver) {
        receiver.setInterceptor([this](Step step, const LoopbackMediaAPIRequest& request, LoopbackChunkedUploadReceiver::Upload*)
                                    -> std::optional<LoopbackMediaAPIAnswer> {
            const std::uint64_t offset = offsetOf(request);
            // No answer from here leaves the request to the receiver. The limit itself is held:
            // closed from 1048576, a chunk at 0 passes and one at 1048576 does not.
            if (step != Step::Chunk || offset < from_.load()) return std::nullopt;
            ++held_;
            // The answer names the chunk's own offset, so none of its bytes count as received and
            // the sender has to send it again from there.
            auto answer = LoopbackMediaAPIAnswer::json(400, "{\"offset\":" + std::to_string(offset) + "}");
            // The answer waits until the test calls release() on the receiver's peer; moving or
            // opening the gate does not send it.
            answer.hold = true;
            return answer;
        });
    }
    // Without this the receiver would keep a function that points into a destroyed gate.
    ~ChunkGate() { receiver_.setInterceptor(nullptr); }
    void closeFrom(std::uint64_t offset) { from_ = offset; }
    // No real offset reaches the largest 64-bit value, so every later chunk passes. Chunks already
    // held still need release().
    void open() { from_ = ~std::uint64_t{0}; }
    // Counts all chunks held so far and never falls, so a second hold shows as a count above 1.
    int held() const { return held_.load(); }

private:
    LoopbackChunkedUploadReceiver& receiver_;
    // Atomic, as is the count below, so that the interceptor may run on another thread than the
    // test. The gate starts open.
    std::atomic<std::uint64_t> from_{~std::uint64_t{0}};
    std::atomic<int> held_{0};
};

class TransfersRoadTest : public testing::Test {
protected:
    void SetUp() override {
        // Both monitors report Wi-Fi whatever the machine's real network is, so the transfers'
        // course does not depend on it.
        KZReachability::setSharedMonitors(standInNetworkReachability(Reachability::Kind::Internet, [] { return StandInNetwork::WiFi; }),
                                          standInNetworkReachability(Reachability::Kind::LocalWiFi, [] { return StandInNetwork::WiFi; }));
        cloud = world.device("road-cloud", KZDeviceType_Cloud);
        cloud->uploadURL = NSURL::URLWithString(receiver.uploadURL());
        // The device keeps the maker, so a shared pointer captured in it would make the device own
        // itself and never be freed.
        std::weak_ptr<TransferTestDevice> weakCloud = cloud;
        cloud->uploadMaker = [weakCloud](const std::shared_ptr<KZMediaItem>& item, const NSInputStreamPtr& stream,
                                         const ValueDictionary& properties) -> NSObjectPtr {
            auto device = weakCloud.lock();
            return KZZozOzivaz::uploadWithDeviceProperties(item, stream, properties, device->resolvedUploadURL(), device);
        };
    }
    // The batch manager and the monitors are shared by the whole process; cleared here, they do
    // not reach the next test.
    void TearDown() override {
        KZTransferNotificationManager::setSharedInstance(nullptr);
        KZReachability::setSharedMonitors(nullptr, nullptr);
    }
    // Bytes the receiver has taken of its first upload, or 0 before any upload began. Chunks
    // stopped by the gate are not in it.
    std::size_t held() const {
        auto upload = receiver.uploads();
        return upload.empty() ? 0 : static_cast<std::size_t>(upload[0].received);
    }

    // Members go in reverse order: the device first, then the receiver, and the world last.
    TransferTestWorld world{"transfers-road"};
    LoopbackChunkedUploadReceiver receiver;
    std::shared_ptr<TransferTestDevice> cloud;
};

TEST_F(TransfersRoadTest, AnUploadPausesSurvivesARestartAndCompletesOnce) {
    // 3158073 bytes: three whole mebibytes and a short rest, so there are byte limits at 1 and 2
    // MiB to stop at and the end falls on neither.
    constexpr std::size_t kSize = 3 * 1048576 + 12345;
    auto video = world.phoneVideo("road-video", kSize);
    ASSERT_TRUE(video);
    auto batches = KZTransferNotificationManager::create();
    KZTransferNotificationManager::setSharedInstance(batches);
    // The batch is made before the transfer is queued, so it already knows the item when the
    // transfer starts to report.
    batches->createBatchWithItems({video}, cloud->identifier());

    ChunkGate gate(receiver);
    // Closed before queueing; otherwise the upload could run past the first mebibyte before the
    // test looks.
    gate.closeFrom(1048576);
    auto transfer = cloud->queueTransferForMediaItem(video);
    ASSERT_TRUE(std::dynamic_pointer_cast<KZUploadTransfer>(transfer));
    EXPECT_EQ(transfer->purpose(), KZDeviceMediaTransferPurposeUpload);
    EXPECT_EQ(transfer->state(), KZDeviceMediaTransferStateRunning);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return gate.held() > 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(held(), 1048576u);

    // The video player pauses every transfer, then lets them go on.
    world.manager->pause();
    EXPECT_EQ(transfer->state(), KZDeviceMediaTransferStatePaused);
    // The limit moves before the transfers resume, so the chunk at 1 MiB passes when it is sent
    // again and the one at 2 MiB is the next to stop.
    gate.closeFrom(2 * 1048576);
    world.manager->resume();
    // Lets go the answer held since before the pause.
    receiver.peer().release();
    EXPECT_EQ(transfer->state(), KZDeviceMediaTransferStateRunning);
    // The count is 1 from the first stop, so more than 1 means that the chunk at 2 MiB has arrived
    // and is waiting.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return held() == 2 * 1048576u && gate.held() > 1; }, std::chrono::seconds(30)));
    const double progressBefore = transfer->progressValue();
    // By bytes, 2 MiB of 3158073 is about 0.66 and 1 MiB about 0.33, so 0.4 lies between the two
    // stops.
    EXPECT_GT(progressBefore, 0.4);

    // The app is stopped in the middle: the lists are saved with the upload's record.
    NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillTerminateNotification);
    EXPECT_EQ(transfer->state(), KZDeviceMediaTransferStatePaused);
    // The test's own reference would keep the old transfer alive beyond the restart.
    transfer.reset();
    // Opened before the restart, so nothing the restored transfer sends is held.
    gate.open();
    world.restart();
    receiver.peer().release();
    batches = KZTransferNotificationManager::create();
    // A new batch manager takes the old one's place, so the batch found next can only come from
    // the store.
    KZTransferNotificationManager::setSharedInstance(batches);
    ASSERT_EQ(batches->pendingBatches().size(), 1u) << "the batch was stored";

    // The next launch becomes active: the saved transfer is rebuilt and continues.
    TransferStateLog states;
    world.manager->handleTransferDeserializeWithGUINotification();
    auto all = world.manager->allTransfers();
    ASSERT_EQ(all.size(), 1u);
    auto restored = all[0];
    EXPECT_TRUE(restored->isRestoredFromResumeData());
    EXPECT_EQ(restored->sourceMediaItem()->persistentId().stringValue(), "road-video");
    EXPECT_GE(restored->progressValue(), progressBefore) << "progress comes back";
    // The state changes while the main run loop turns, so the test runs the loop instead of
    // sleeping.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return restored->state() == KZDeviceMediaTransferStateDone; }, std::chrono::seconds(30)))
        << "state " << restored->state() << (restored->error() ? " " + restored->error()->localizedDescription() : "");

    const auto uploads = receiver.uploads();
    ASSERT_EQ(uploads.size(), 1u) << "one upload, continued";
    // A transfer started over would have sent a second Init.
    EXPECT_EQ(receiver.stepCount(Step::Init), 1u);
    EXPECT_TRUE(uploads[0].committed);
    EXPECT_TRUE(uploads[0].checksumMatched);
    // Compared inside EXPECT_TRUE so that a failure does not print megabytes of video.
    EXPECT_TRUE(uploads[0].bytes == TransferTestWorld::contents(video->assetURL().path()));
    EXPECT_FALSE(restored->responseData().empty()) << "the commit's answer is kept";
    // The log was made before the transfer was restored, so it sees the change to Done, and a
    // repeated one would count 2.
    EXPECT_EQ(states.count(restored, KZDeviceMediaTransferStateDone), 1);
    EXPECT_TRUE(world.manager->allTransfers().empty());
    EXPECT_TRUE(batches->pendingBatches().empty()) << "the batch is done";
    auto banners = KZNotificationManager::sharedNotificationManager();
    std::vector<std::string> messages;
    // A banner may be showing or still waiting in the queue, so both places are gathered before
    // counting.
    if (auto shown = banners->currentNotification()) messages.push_back(shown->message());
    for (const auto& queued : banners->queuedNotifications()) messages.push_back(queued->message());
    const std::string expected = KZLocalizedFormat("TCT_SINGLE_COPY", {Value(*video->title())});
    // 0 would mean that the batch was never announced, 2 that it was announced again after the
    // restart.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), expected), 1) << "one banner: " << expected;
    // Nothing is left to restore at the next launch.
    EXPECT_FALSE(world.manager->transferOrganizer()->hasSerializedTransfersInPersistentStorage());
}

TEST_F(TransfersRoadTest, ACameraRollVideoGoesAsAnMPEG4CopyThatIsRemovedAfterwards) {
    const std::string movie = copyMediaFixtureTo(MediaFixture::MOV, world.homePath() + "/camera/IMG_0001.MOV");
    ASSERT_FALSE(movie.empty());
    // The camera-roll location is what sets this item apart from the one in the next test, whose
    // file is sent as it is.
    auto video = world.storedItem("camera-video", KZLocalDeviceIdentifier,
                                  {{KZMediaItemPropertyAssetURL, Value(NSURL::fileURLWithPath(movie))},
                                   {KZMediaItemPropertyAssetFileName, Value("IMG_0001.MOV")},
                                   {KZMediaItemPropertyLocalFileLocation, Value(static_cast<long long>(KZMediaLocalFileLocationCameraRoll))}});
    auto transfer = cloud->queueTransferForMediaItem(video);
    ASSERT_TRUE(std::dynamic_pointer_cast<KZUploadTransfer>(transfer));
    // Waits for any end, not only Done, so a failed transfer stops the wait at once and the next
    // check prints its error.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return transfer->hasEnded(); }, std::chrono::seconds(60)));
    ASSERT_EQ(transfer->state(), KZDeviceMediaTransferStateDone)
        << (transfer->error() ? transfer->error()->localizedDescription() : std::string("no error"));

    const auto uploads = receiver.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_TRUE(uploads[0].checksumMatched);
    const std::string received = world.homePath() + "/received.mp4";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // ffprobe reads it.
    std::ofstream(received, std::ios::binary) << uploads[0].bytes;
    // ffprobe names a family of formats in one list, so "mp4" is searched for in it rather than
    // compared with the whole.
    EXPECT_NE(ffprobeEntries(received, "format=format_name").find("mp4"), std::string::npos);
    EXPECT_EQ(ffprobeEntries(received, "stream=codec_type"), "video\naudio\n");
    EXPECT_FALSE(uploads[0].bytes == TransferTestWorld::contents(movie)) << "the copy, not the original, is sent";
    // Only the camera-roll original stays; the copy made for the upload is gone.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(world.homePath())) {
        // The original ends in ".MOV" and does not match; the only .mp4 allowed under the home is
        // the one this test wrote itself.
        if (entry.is_regular_file() && entry.path().extension() == ".mp4") {
            EXPECT_EQ(entry.path(), received);
        }
    }
    EXPECT_TRUE(std::filesystem::exists(movie));
}

TEST_F(TransfersRoadTest, AnItemOfTheAppsOwnFilesSendsItsLocalFile) {
    const std::string local = sandboxDocumentsDirectoryURL().path() + "/Imported/holiday.mp4";
    std::filesystem::create_directories(std::filesystem::path(local).parent_path());
    // copy_file fails if the target exists, so the sandbox must not hold this file already.
    std::filesystem::copy_file(world.file("holiday-source.mp4", 250000), local);
    // The item has no local file location, and its URL goes through sbsURL rather than being a
    // plain file URL.
    auto item = world.storedItem("sandbox-video", KZLocalDeviceIdentifier,
                                 {{KZMediaItemPropertyAssetURL, Value(sbsURL(NSURL::fileURLWithPath(local)))},
                                  {KZMediaItemPropertyAssetFileName, Value("holiday.mp4")},
                                  {KZMediaItemPropertyAssetFileSize, Value(250000ULL)}});
    auto transfer = cloud->queueTransferForMediaItem(item);
    ASSERT_TRUE(transfer);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return transfer->hasEnded(); }, std::chrono::seconds(30)));
    ASSERT_EQ(transfer->state(), KZDeviceMediaTransferStateDone)
        << (transfer->error() ? transfer->error()->localizedDescription() : std::string("no error"));
    const auto uploads = receiver.uploads();
    ASSERT_EQ(uploads.size(), 1u);
    // Equal byte for byte: the file went out without the conversion a camera-roll video gets.
    EXPECT_TRUE(uploads[0].bytes == TransferTestWorld::contents(local));
    // The clean-up after an upload must take only copies made for it, never the item's source.
    EXPECT_TRUE(std::filesystem::exists(local)) << "the app's own file is kept";
}

}  // namespace
