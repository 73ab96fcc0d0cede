/*
 * Checks the size estimate with plain numbers, then runs real exports of a small generated video
 * through the manager and inspects the operations and the output files. Estimates are computed at
 * once. Exports run on the manager's queue, so tests either run the main loop until an operation
 * finishes, which also delivers notifications, or block on the operation when only its outcome
 * matters.
 */
#include "app/TranscodingManager/KZTranscodingManager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/AssetLibrary/KZMediaItem.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_run_loop.h"
#include "tests/support/export_fixtures.h"
#include "tests/support/transcode_presets_stand_in.h"

namespace {

// Duration and file size are given as properties, so the estimates need no media file.
std::shared_ptr<KZMediaItem> transcodingItem(double seconds, std::int64_t fileSize) {
    return std::make_shared<KZMediaItem>(ValueDictionary{{KZMediaItemPropertyPlaybackDuration, Value(seconds)},
                                                         {KZMediaItemPropertyAssetFileSize, Value(fileSize)}});
}

// One second of H.264 video at 320x240 with AAC audio; the transcoding test expects these same
// codecs and dimensions in its output.
std::string transcodingSource() {
    return exportFixture("transcoding_source.mov", "320x240", 1.0,
                         "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k -shortest");
}

// Deletes what an earlier run left, so a file found at this path later was written by the current
// test.
std::string transcodingOutput(const std::string& name) {
    const std::string path = exportFixtureFolder() + "/" + name;
    std::filesystem::remove(path);
    return path;
}

// The operation's notifications in order, as the main queue delivers them.
struct TranscodingNotificationLog {
    // The status is read on delivery, not when the change happened, so two quick changes can both
    // be logged with the later number. The block holds the operation, which keeps it readable for
    // as long as the observer is registered.
    explicit TranscodingNotificationLog(const KZTranscodingOperationPtr& operation) {
        for (const char* name : {KZTranscodingStatusDidChangeNotification, KZTranscodingProgressDidChangeNotification})
            NSNotificationCenter::defaultCenter().addObserver(
                this, name, Value(std::static_pointer_cast<NSObject>(operation)), [this, operation](const NSNotification& n) {
                    entries.push_back(n.name == KZTranscodingStatusDidChangeNotification
                                          ? "status " + std::to_string(operation->status())
                                          : "progress");
                });
    }
    ~TranscodingNotificationLog() { NSNotificationCenter::defaultCenter().removeObserver(this); }
    std::vector<std::string> entries;
};

// The expected 26767500 bytes are 60 seconds at 446125 bytes per second, the rate of the first
// preset; the second preset plays no part. A file of 20000000 bytes lowers the result, one of
// 90000000 does not, and size 0 sets no limit.
TEST(KZTranscodingManagerEstimate, FirstPresetsBitRateCappedByTheFileSize) {
    const std::vector<std::string> presets = {"AVAssetExportPreset640x480", "AVAssetExportPresetLowQuality"};
    EXPECT_EQ(KZTranscodingManager::estimatedFinalByteSizeForMediaItem(transcodingItem(60, 0), presets), 26'767'500u);
    EXPECT_EQ(KZTranscodingManager::estimatedFinalByteSizeForMediaItem(transcodingItem(60, 20'000'000), presets),
              20'000'000u);
    EXPECT_EQ(KZTranscodingManager::estimatedFinalByteSizeForMediaItem(transcodingItem(60, 90'000'000), presets),
              26'767'500u);
    EXPECT_EQ(KZTranscodingManager::estimatedFinalByteSizeForMediaItem(transcodingItem(60, 1234), {}), 1234u);
    EXPECT_EQ(KZTranscodingManager::estimatedFinalByteSizeForMediaItem(nullptr, presets), 0u);

    TranscodePresetsStandIn presetsByQuality;
    // Quality 3 leads to the same estimate as the list above, while quality 9 comes back as the
    // file size, 555, which is the result for an empty list.
    EXPECT_EQ(KZTranscodingManager::estimatedFinalSizeForMediaItem(transcodingItem(60, 0), 3), 26'767'500u);
    EXPECT_EQ(KZTranscodingManager::estimatedFinalSizeForMediaItem(transcodingItem(60, 555), 9), 555u);
}

// Each test gets a manager of its own and with it a separate queue, so suspending or filling it
// does not disturb another test.
class KZTranscodingOperationTest : public testing::Test {
protected:
    void SetUp() override { DispatchQueue::markMainThread(); }
    KZTranscodingManager manager;
};

TEST_F(KZTranscodingOperationTest, TranscodesACameraRollVideoThatFFprobeReads) {
    const std::string output = transcodingOutput("upload.mp4");
    auto operation = manager.startTranscodingWithSourcePath(NSURL::fileURLWithPath(transcodingSource()),
                                                            NSURL::fileURLWithPath(output),
                                                            {"AVAssetExportPresetMediumQuality"}, AVFileTypeMPEG4, 0, 0, true);
    // Attaching the log after the start loses nothing: this is the main thread, and the main queue
    // delivers only once the loop below runs.
    TranscodingNotificationLog log(operation);
    ASSERT_TRUE(runMainRunLoopUntil([&] { return operation->isFinished(); }, std::chrono::seconds(60)));
    // The operation can be finished while its last notification still waits in the main queue,
    // hence the second wait.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return !log.entries.empty() && log.entries.back() == "status 3"; }));
    EXPECT_EQ(operation->status(), 3);
    EXPECT_FALSE(operation->error());
    EXPECT_FLOAT_EQ(operation->progress(), 1.0f);
    // Finds the first completed entry and checks that it is not the very first one, so that
    // stepping back by one is valid. The entry before it has to be progress, meaning the last
    // progress is told ahead of completion.
    auto completed = std::find(log.entries.begin(), log.entries.end(), "status 3");
    ASSERT_NE(completed, log.entries.begin());
    EXPECT_EQ(*(completed - 1), "progress");
    EXPECT_EQ(ffprobeEntries(output, "stream=codec_name"), "h264\naac\n");
    EXPECT_EQ(ffprobeEntries(output, "stream=width,height -select_streams v:0"), "320\n240\n");
    EXPECT_EQ(operation->outputMimeType(), "video/mp4");
    EXPECT_NE(operation->description().find("status=AVAssetExportSessionStatusCompleted, progress=100.00%, done=1"),
              std::string::npos)
        << operation->description();
}

TEST_F(KZTranscodingOperationTest, FailuresAndCancels) {
    auto none = manager.startTranscodingWithSourcePath(NSURL::fileURLWithPath(transcodingSource()),
                                                       NSURL::fileURLWithPath(transcodingOutput("none.mov")),
                                                       {"AVAssetExportPresetPassthrough"}, AVFileTypeQuickTimeMovie, 0, 0,
                                                       false);
    // Blocks the main thread, so this relies on the operation finishing without help from the main
    // queue.
    none->waitUntilFinished();
    EXPECT_EQ(none->status(), 4);
    EXPECT_EQ(none->error()->localizedDescription(), "No compatible export session found");

    // Held back by a running operation, the second is cancelled before its export is made.
    manager.queue()->setSuspended(true);
    auto early = manager.startTranscodingWithSourcePath(NSURL::fileURLWithPath(transcodingSource()),
                                                        NSURL::fileURLWithPath(transcodingOutput("early.mov")),
                                                        {"AVAssetExportPresetLowQuality"}, AVFileTypeQuickTimeMovie, 0, 0,
                                                        false);
    // Cancelled while the queue is suspended, so the operation has not begun. The queue is resumed
    // before the wait because the operation still has to pass through it to finish.
    early->cancel();
    manager.queue()->setSuspended(false);
    early->waitUntilFinished();
    EXPECT_EQ(early->status(), 5);
    EXPECT_EQ(early->error()->localizedDescription(), "Export session not started");
    // No output may appear, as the export was never started; the MIME type below is available all
    // the same.
    EXPECT_FALSE(std::filesystem::exists(exportFixtureFolder() + "/early.mov"));
    EXPECT_EQ(early->outputMimeType(), "video/quicktime");
}

// Two exports are queued back to back, and their order is observed while they run.
TEST_F(KZTranscodingOperationTest, OperationsRunOneAfterAnother) {
    std::vector<KZTranscodingOperationPtr> operations;
    for (int i = 0; i < 2; ++i)
        operations.push_back(manager.startTranscodingWithSourcePath(
            NSURL::fileURLWithPath(transcodingSource()),
            NSURL::fileURLWithPath(transcodingOutput("ordered" + std::to_string(i) + ".mp4")),
            {"AVAssetExportPresetLowQuality"}, AVFileTypeMPEG4, 0, 0, false));
    EXPECT_EQ(manager.queue()->maxConcurrentOperationCount(), 1);
    EXPECT_GT(operations[1]->operationID(), operations[0]->operationID());
    bool overlapped = false;
    ASSERT_TRUE(runMainRunLoopUntil(
        [&] {
            // The order of the two reads matters. If the second operation is seen executing, the
            // first must already have finished. Read the other way round, the first could finish
            // and the second start between the reads, and a correct run would look like an
            // overlap.
            if (operations[1]->isExecuting() && !operations[0]->isFinished()) overlapped = true;
            return operations[1]->isFinished();
        },
        std::chrono::seconds(60)));
    EXPECT_FALSE(overlapped);
    EXPECT_TRUE(operations[0]->isFinished());
    // Both must complete, so that the absence of an overlap does not come from an operation that
    // failed early.
    EXPECT_EQ(operations[0]->status(), 3);
    EXPECT_EQ(operations[1]->status(), 3);
}

}  // namespace
