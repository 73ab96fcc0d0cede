/*
 * Runs real exports through AVAssetExportSession and checks the written files with ffprobe and a
 * listing of their top-level movie boxes. Two tests need no export: they check which presets suit
 * an asset and how a picture is fitted into a preset's box. The others build a session on a
 * fixture, start it through a recorder that blocks the test until the completion handler has run,
 * then look at the status and the output. The expected sizes and durations follow from the shared
 * source movie of 1280x720 and two seconds, so changing that fixture changes them too.
 */
#include "platform/avfoundation/av_asset_export_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "platform/avfoundation/av_export_transcoder.h"
#include "tests/support/export_fixtures.h"
#include "tests/support/media_fixtures.h"

namespace {

// The length and picture size here are what the later checks count on: 640x360, 224x126 and the
// durations near 2.0 and 1.0 all derive from them.
std::string exportSessionMovie() {
    return exportFixture("session_source.mp4", "1280x720", 2.0,
                         "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k -shortest");
}

// Deletes what an earlier run left, so a check on the output cannot pass on an old file. A file
// that does not exist is no error for remove.
std::string exportSessionOutput(const std::string& name) {
    const std::string path = exportFixtureFolder() + "/" + name;
    std::filesystem::remove(path);
    return path;
}

// Runs the export and waits for its completion handler, recording every status.
struct ExportSessionRun {
    // Guards done and statuses, which the session's handlers write while the test thread may be
    // waiting.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    // Held as plain integers so that a whole sequence can be compared with a list of numbers.
    std::vector<int> statuses;

    // Both handlers capture a bare pointer to this run, so it must stay in place until the
    // completion handler has finished. The observer is set before the export starts, otherwise the
    // first status change could be missed.
    void start(const AVAssetExportSessionPtr& session) {
        session->setStatusObserver([this](AVAssetExportSessionStatus status) {
            std::lock_guard lock(mutex);
            statuses.push_back(status);
        });
        session->exportAsynchronouslyWithCompletionHandler([this] {
            std::lock_guard lock(mutex);
            done = true;
            // Notifying with the lock held keeps the waiter from returning, and the run from being
            // destroyed, while the condition variable is still in use.
            ended.notify_all();
        });
    }
    bool wait() {
        std::unique_lock lock(mutex);
        // The predicate covers a handler that ran before the wait began as well as spurious
        // wakeups. False means that 60 seconds passed without completion.
        return ended.wait_for(lock, std::chrono::seconds(60), [&] { return done; });
    }
};

// Gives back an empty pointer when the session refuses the preset for this asset, so callers
// assert on the result before using it.
AVAssetExportSessionPtr sessionFor(const std::string& source, const char* preset, const std::string& output,
                                   const char* fileType = AVFileTypeMPEG4) {
    auto session = AVAssetExportSession::exportSessionWithAsset(AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(source)),
                                                                preset);
    if (session) {
        session->setOutputURL(NSURL::fileURLWithPath(output));
        session->setOutputFileType(fileType);
    }
    return session;
}

TEST(AVAssetExportSessionPresets, CompatiblePresetsFollowTheTracks) {
    const std::vector<std::string> all = {AVAssetExportPresetLowQuality,   AVAssetExportPresetMediumQuality,
                                          AVAssetExportPreset640x480,      AVAssetExportPreset960x540,
                                          AVAssetExportPreset1280x720,     AVAssetExportPreset1920x1080,
                                          AVAssetExportPresetHighestQuality};
    auto presets = [](MediaFixture fixture) {
        return AVAssetExportSession::exportPresetsCompatibleWithAsset(
            AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(mediaFixturePath(fixture))));
    };
    // Vector equality compares the order too, so the presets must come back in exactly this
    // sequence.
    EXPECT_EQ(presets(MediaFixture::MP4WithTags), all);
    // An asset with sound alone keeps the quality presets and loses those that name a picture
    // size.
    EXPECT_EQ(presets(MediaFixture::M4A), (std::vector<std::string>{AVAssetExportPresetLowQuality,
                                                                    AVAssetExportPresetMediumQuality,
                                                                    AVAssetExportPresetHighestQuality}));
    EXPECT_TRUE(presets(MediaFixture::AVIMPEG4MP3).empty());
    // Creating a session applies the same rule as the list: a sized preset on a sound file yields
    // no session.
    EXPECT_FALSE(AVAssetExportSession::exportSessionWithAsset(
        AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(mediaFixturePath(MediaFixture::M4A))),
        AVAssetExportPreset640x480));
}

TEST(AVAssetExportSessionPresets, PicturesFitTheBoxWithTheirAspectAndAreNeverEnlarged) {
    struct Case {
        int width, height;
        std::optional<std::pair<int, int>> box;
        std::pair<int, int> fitted;
    };
    // For 1280x720 in 640x480 the smaller ratio, 640/1280 = 0.5, wins and gives 640x360. The
    // upright 1080x1920 is held against the box turned to 720x1280. Without a box only odd sides
    // change, 1279x719 becoming 1278x718.
    const std::vector<Case> cases = {
        {1920, 1080, std::pair{1280, 720}, {1280, 720}}, {1280, 720, std::pair{640, 480}, {640, 360}},
        {160, 120, std::pair{640, 480}, {160, 120}},     {1080, 1920, std::pair{1280, 720}, {720, 1280}},
        {1440, 1080, std::pair{960, 540}, {720, 540}},   {1279, 719, std::nullopt, {1278, 718}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AVExportFittedPictureSize(c.width, c.height, c.box), c.fitted) << c.width << "x" << c.height;
}

TEST(AVAssetExportSessionExport, MovieAtThePresetsSizeWithH264AndAAC) {
    const std::string output = exportSessionOutput("export_640.mp4");
    auto session = sessionFor(exportSessionMovie(), AVAssetExportPreset640x480, output);
    ASSERT_TRUE(session);
    // Asked before the export starts, so the figure cannot come from the written file; for two
    // seconds it is 892250 bytes.
    EXPECT_EQ(session->estimatedOutputFileLength(), static_cast<std::int64_t>(2.0 * 3569 * 125));
    ExportSessionRun run;
    run.start(session);
    ASSERT_TRUE(run.wait());
    ASSERT_EQ(session->status(), AVAssetExportSessionStatusCompleted) << session->error()->description();
    // Waiting, exporting and completed in AVFoundation's numbering, each reported once and in this
    // order.
    EXPECT_EQ(run.statuses, (std::vector<int>{1, 2, 3}));
    EXPECT_FLOAT_EQ(session->progress(), 1.0f);
    // ffprobe prints one name for the whole MP4 and QuickTime family, so this proves the family
    // and not the exact file type.
    EXPECT_EQ(ffprobeEntries(output, "format=format_name"), "mov,mp4,m4a,3gp,3g2,mj2\n");
    EXPECT_EQ(ffprobeEntries(output, "stream=codec_name"), "h264\naac\n");
    EXPECT_EQ(ffprobeEntries(output, "stream=width,height -select_streams v:0"), "640\n360\n");
    EXPECT_NEAR(std::stod(ffprobeEntries(output, "format=duration")), 2.0, 0.15);
    // Without network optimisation the index follows the media data.
    auto boxes = movieTopLevelBoxes(output);
    EXPECT_LT(std::find(boxes.begin(), boxes.end(), "mdat"), std::find(boxes.begin(), boxes.end(), "moov"));
}

TEST(AVAssetExportSessionExport, QuickTimeMovieOfARangeWithTheIndexFirst) {
    const std::string output = exportSessionOutput("export_range.mov");
    auto session = sessionFor(exportSessionMovie(), AVAssetExportPresetLowQuality, output, AVFileTypeQuickTimeMovie);
    ASSERT_TRUE(session);
    session->setTimeRange(CMTimeRangeMake(kCMTimeZero, CMTimeMakeWithSeconds(1.0, 600)));
    session->setShouldOptimizeForNetworkUse(true);
    ExportSessionRun run;
    run.start(session);
    ASSERT_TRUE(run.wait());
    ASSERT_EQ(session->status(), AVAssetExportSessionStatusCompleted);
    EXPECT_EQ(ffprobeEntries(output, "format=format_name"), "mov,mp4,m4a,3gp,3g2,mj2\n");
    EXPECT_EQ(movieTopLevelBoxes(output).front(), "ftyp");
    auto boxes = movieTopLevelBoxes(output);
    // A search that finds nothing returns the end, so this also fails when moov is missing.
    EXPECT_LT(std::find(boxes.begin(), boxes.end(), "moov"), std::find(boxes.begin(), boxes.end(), "mdat"));
    EXPECT_NEAR(std::stod(ffprobeEntries(output, "format=duration")), 1.0, 0.15);
    // The 16:9 shape survives the smaller preset: 1280 and 720 are both multiplied by 0.175.
    EXPECT_EQ(ffprobeEntries(output, "stream=width,height -select_streams v:0"), "224\n126\n");
}

TEST(AVAssetExportSessionExport, FileLengthLimitGivesAValidShorterMovie) {
    const std::string output = exportSessionOutput("export_limited.mp4");
    auto session = sessionFor(exportSessionMovie(), AVAssetExportPresetHighestQuality, output);
    ASSERT_TRUE(session);
    session->setFileLengthLimit(200000);
    ExportSessionRun run;
    run.start(session);
    ASSERT_TRUE(run.wait());
    // Reaching the limit counts as a completed export, not a failed one.
    ASSERT_EQ(session->status(), AVAssetExportSessionStatusCompleted);
    EXPECT_LE(std::filesystem::file_size(output), 200000u);
    EXPECT_EQ(ffprobeEntries(output, "stream=codec_name"), "h264\naac\n");
    const double duration = std::stod(ffprobeEntries(output, "format=duration"));
    EXPECT_GT(duration, 0.0);
    // Staying clearly under the source's two seconds shows that the limit really cut the movie.
    EXPECT_LT(duration, 1.9);
    // Both tracks stop at the same time, however much media the encoders held back.
    const double video = std::stod(ffprobeEntries(output, "stream=duration -select_streams v:0"));
    const double sound = std::stod(ffprobeEntries(output, "stream=duration -select_streams a:0"));
    EXPECT_NEAR(video, sound, 0.1);
}

TEST(AVAssetExportSessionExport, SoundOnlyAndCancelledAndFailedExports) {
    const std::string sound = exportSessionOutput("export_sound.m4a");
    auto session = sessionFor(mediaFixturePath(MediaFixture::M4A), AVAssetExportPresetMediumQuality, sound);
    ASSERT_TRUE(session);
    ExportSessionRun run;
    run.start(session);
    ASSERT_TRUE(run.wait());
    ASSERT_EQ(session->status(), AVAssetExportSessionStatusCompleted);
    EXPECT_EQ(ffprobeEntries(sound, "stream=codec_name"), "aac\n");

    auto cancelled = sessionFor(exportSessionMovie(), AVAssetExportPreset1280x720, exportSessionOutput("export_cancel.mp4"));
    // Cancelled before it was started: the status changes at once, and starting it afterwards must
    // still call the completion handler without leaving the cancelled state.
    cancelled->cancelExport();
    EXPECT_EQ(cancelled->status(), AVAssetExportSessionStatusCancelled);
    ExportSessionRun cancelledRun;
    cancelledRun.start(cancelled);
    ASSERT_TRUE(cancelledRun.wait());
    EXPECT_EQ(cancelled->status(), AVAssetExportSessionStatusCancelled);

    // The folder does not exist, yet the session is still created; the failure shows up in the
    // status and error once the export has run.
    auto unwritable = sessionFor(exportSessionMovie(), AVAssetExportPresetLowQuality, "/nonexistent/folder/out.mp4");
    ExportSessionRun failedRun;
    failedRun.start(unwritable);
    ASSERT_TRUE(failedRun.wait());
    EXPECT_EQ(unwritable->status(), AVAssetExportSessionStatusFailed);
    ASSERT_TRUE(unwritable->error());
}

}  // namespace
