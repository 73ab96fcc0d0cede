/*
 * Drives the export-session converter with real movies and checks its results, error codes, block
 * order and output files. The fixture gives a test a fixed system version, a chosen amount of free
 * storage and a fresh output path. A conversion does its work and calls its blocks on the
 * converter's command queue, while the test thread pumps the main run loop until the completion
 * block has counted itself. The blocks write into a record guarded by a mutex, and the test reads
 * the converter's status, error and output once the wait is over. Two further checks cover which
 * container types are accepted and the helper functions for estimates and names.
 */
#include "app/TranscodingManager/KZAVAssetExportSessionConverter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "app/ApplicationSupport/KZDeviceStorageManager.h"
#include "app/TranscodingManager/AVAssetExportSession+Utils.h"
#include "app/TranscodingManager/KZAssetConversionManager.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "platform/uikit/ui_device.h"
#include "tests/support/export_fixtures.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/temporary_home.h"

namespace {

// The source most tests share: two seconds of 640x360 H.264 video with AAC sound. The expected
// size estimate, the output dimensions and the duration limits below depend on these values, so
// change them together.
std::string exportConverterMovie() {
    return exportFixture("converter_source.mp4", "640x360", 2.0,
                         "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k -shortest");
}

// The blocks of one conversion, recorded; the completion is awaited by pumping the main run loop.
struct ExportConversionRecord {
    // Guards calls and preparedParameters, which the converter's queue writes and the test thread
    // reads.
    std::mutex mutex;
    std::vector<std::string> calls;
    std::atomic<int> completions{0};
    ValueDictionary preparedParameters;
    // The answers of the preparation and postprocessing blocks. They are plain bools read on the
    // converter's queue, so a test sets them before it starts the conversion.
    bool prepare = true;
    bool postprocess = true;

    void record(const std::string& call) {
        std::lock_guard lock(mutex);
        calls.push_back(call);
    }
    // The blocks capture this record by pointer, so it has to outlive the conversion; the tests
    // keep it in scope and wait for the completion before they leave.
    KZAssetConversionBlocks blocks() {
        KZAssetConversionBlocks blocks;
        blocks.preparation = [this](const KZAssetConverterPtr& converter, NSErrorPtr*) {
            // Recorded before the lock below is taken: record() locks the same mutex, which is not
            // recursive, so calling it with the lock held would deadlock.
            record("preparation");
            std::lock_guard lock(mutex);
            // Copied at this moment because the converter fills its output parameters before it
            // calls the preparation block.
            preparedParameters = converter->outputParameters();
            return prepare;
        };
        blocks.statusChange = [this](const KZAssetConverterPtr& converter) {
            record("status " + std::to_string(converter->status()));
        };
        blocks.progressChange = [this](const KZAssetConverterPtr&) { record("progress"); };
        blocks.postprocessing = [this](const KZAssetConverterPtr&, NSErrorPtr*) {
            record("postprocessing");
            return postprocess;
        };
        blocks.completion = [this](const KZAssetConverterPtr&) {
            record("completion");
            // Counted after the call is recorded, so a test woken by the counter finds
            // "completion" in the list.
            ++completions;
        };
        return blocks;
    }
    // Returns as soon as one completion has arrived, or gives up after 60 seconds. It does not
    // show that the completion came just once; the first test counts the recorded calls for that.
    bool waitForCompletion() {
        return runMainRunLoopUntil([&] { return completions.load() > 0; }, std::chrono::seconds(60));
    }
    // Returns a copy made under the lock, so the caller can search it with iterators while blocks
    // may still be appending to the original.
    std::vector<std::string> callsSoFar() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

class KZAVAssetExportSessionConverterTest : public testing::Test {
protected:
    void SetUp() override {
        DispatchQueue::markMainThread();
        // Set again for each test because the version test writes 5.1.1 into the same shared
        // defaults, and MPEG-4 output would then be refused in the tests after it.
        NSUserDefaults::standardUserDefaults()->setObject(Value("7.1"), UIDeviceSystemVersionKey);
        setFreeSpace(10'000'000'000ull);
    }
    // The environment is static state of the storage manager, so the fake free space would
    // otherwise reach into later tests.
    void TearDown() override { KZDeviceStorageManager::setEnvironment({}); }

    // Takes the space a conversion may use, not the raw free space: the reserve is added here
    // because the storage manager holds it back. With 50,000,000 passed in, a need of 62,500,000
    // is reported as 12,500,000 missing.
    static void setFreeSpace(std::uint64_t available) {
        KZDeviceStorageManager::Environment environment;
        environment.fileSystemFreeSpace = [available] {
            return std::optional<std::uint64_t>(available + KZDeviceStorageManager::kReserveBytes);
        };
        KZDeviceStorageManager::setEnvironment(environment);
    }
    std::shared_ptr<KZAVAssetExportSessionConverter> converter(const std::string& source, int containerType,
                                                               std::vector<std::string> presets, double maxDuration = 0,
                                                               std::int64_t maxFileSize = 0, bool optimize = false) {
        // The counter restarts with the fixture object, which gtest builds anew for each test, so
        // converted_1 turns up again in the next test. Type 2 gets .mov and other types .mp4.
        const std::string output = exportFixtureFolder() + "/converted_" + std::to_string(++outputs_) +
                                   (containerType == 2 ? ".mov" : ".mp4");
        // Clears a leftover of the same name, so that a later check for the file's existence
        // speaks about this conversion; removing an absent file is not an error.
        std::filesystem::remove(output);
        return std::make_shared<KZAVAssetExportSessionConverter>(0, NSURL::fileURLWithPath(source), true, true,
                                                                 NSURL::fileURLWithPath(output), containerType,
                                                                 std::move(presets), maxDuration, maxFileSize, optimize);
    }

    TemporaryHome home_{"export_converter"};
    int outputs_ = 0;
};

TEST_F(KZAVAssetExportSessionConverterTest, ExportsWithTheFirstFittingPresetAndReportsEveryStep) {
    // The unknown first name is passed over and 960x540 is taken, although the low quality preset
    // behind it would fit as well: the order of the list decides. The last argument asks for a
    // file optimised for network use.
    auto subject = converter(exportConverterMovie(), 1, {"NoSuchPreset", AVAssetExportPreset960x540, AVAssetExportPresetLowQuality},
                             0, 0, true);
    subject->setProgressUpdateInterval(0.1);
    ExportConversionRecord record;
    subject->startConversion(record.blocks());
    ASSERT_TRUE(record.waitForCompletion());
    EXPECT_EQ(subject->status(), KZAssetConverterStatusCompleted);
    EXPECT_FALSE(subject->error());
    EXPECT_FLOAT_EQ(subject->progress(), 1.0f);
    EXPECT_EQ(record.preparedParameters.at(KZAssetConverterOutputParameterChosenPresetAV), Value(AVAssetExportPreset960x540));
    // The estimate is duration times the preset's rate in kilobits per second times 125 bytes per
    // kilobit: 2.0 * 5355 * 125 = 1,338,750 bytes.
    EXPECT_EQ(record.preparedParameters.at(KZAssetConverterOutputParameterEstimatedOutputFileSize),
              Value(static_cast<std::int64_t>(2.0 * 5355 * 125)));
    auto calls = record.callsSoFar();
    EXPECT_EQ(calls.front(), "preparation");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "completion"), 1);
    // A call that was not recorded gets the position past the end, so a missing step also breaks
    // the chain of comparisons; the completion at its end is counted separately above.
    auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
    EXPECT_LT(at("status 1"), at("status 2"));
    EXPECT_LT(at("status 2"), at("postprocessing"));
    EXPECT_LT(at("postprocessing"), at("status 3"));
    EXPECT_LT(at("status 3"), at("completion"));
    const std::string output = subject->outputURL().path();
    EXPECT_EQ(ffprobeEntries(output, "stream=codec_name"), "h264\naac\n");
    // The preset's 960x540 is an upper bound: the smaller source keeps its 640x360 and is not
    // scaled up.
    EXPECT_EQ(ffprobeEntries(output, "stream=width,height -select_streams v:0"), "640\n360\n");
    auto boxes = movieTopLevelBoxes(output);
    // Network optimisation puts the moov box, the index of the movie, ahead of the media data, so
    // a player can begin before it has the whole file.
    EXPECT_LT(std::find(boxes.begin(), boxes.end(), "moov"), std::find(boxes.begin(), boxes.end(), "mdat"));
    // The shared life support root has let go of the converter by now, so a finished conversion is
    // not kept alive through it.
    EXPECT_EQ(KZAssetConverter::sharedLifeSupportRoot()->objectCount(), 0u);
}

// Each row fails before the preparation block, so the record holds just the failed status and the
// completion. The AVI row has its own code, -6, for the container type; the other two use accepted
// output types and fail with -1 because no export session can be made from their source and
// presets.
TEST_F(KZAVAssetExportSessionConverterTest, FailuresBeforeTheExport) {
    struct Case {
        const char* name;
        std::string source;
        int containerType;
        std::vector<std::string> presets;
        long code;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"AVI output", exportConverterMovie(), 4, {AVAssetExportPresetLowQuality}, -6,
         "Cannot use output container type AVI with AVAssetExportSession"},
        {"no fitting preset", mediaFixturePath(MediaFixture::M4A), 1, {AVAssetExportPreset640x480}, -1,
         "Failed to initialize AVAssetExportSession"},
        {"source the platform refuses", mediaFixturePath(MediaFixture::AVIMPEG4MP3), 2, {AVAssetExportPresetLowQuality},
         -1, "Failed to initialize AVAssetExportSession"},
    };
    for (const auto& c : cases) {
        auto subject = converter(c.source, c.containerType, c.presets);
        ExportConversionRecord record;
        subject->startConversion(record.blocks());
        ASSERT_TRUE(record.waitForCompletion()) << c.name;
        EXPECT_EQ(subject->status(), KZAssetConverterStatusFailed) << c.name;
        ASSERT_TRUE(subject->error()) << c.name;
        EXPECT_EQ(subject->error()->code(), c.code) << c.name;
        EXPECT_EQ(subject->error()->localizedDescription(), c.text) << c.name;
        EXPECT_EQ(record.callsSoFar(), (std::vector<std::string>{"status 4", "completion"})) << c.name;
    }
}

// The source is tiny in pixels and frame rate but 100 seconds long, because the storage estimate
// goes by duration. It comes to 62,500,000 bytes, or 625,000 a second, whatever the preset: the
// low quality rate of 136 would give just 1,700,000 bytes, which would fit into the 50,000,000
// available.
TEST_F(KZAVAssetExportSessionConverterTest, TooLittleStorageFailsWithTheMissingSpace) {
    const std::string longSource =
        exportFixture("converter_100s.mp4", "", 100.0,
                      "-f lavfi -i color=c=black:s=32x32:r=1:d=100 -c:v libx264 -preset ultrafast -pix_fmt yuv420p", false);
    setFreeSpace(50'000'000);
    auto subject = converter(longSource, 2, {AVAssetExportPresetLowQuality});
    ExportConversionRecord record;
    subject->startConversion(record.blocks());
    ASSERT_TRUE(record.waitForCompletion());
    EXPECT_EQ(subject->error()->code(), -8);
    EXPECT_EQ(subject->error()->localizedDescription(), "Insufficient disk space");
    EXPECT_EQ(subject->estimatedOutputFileSize(), 62'500'000u);
    EXPECT_EQ(subject->estimatedMissingDiskSpace(), 12'500'000u);
}

// The answer for type 1 depends on the system version: yes at 7.1, no at 5.1.1. Type 2 is accepted
// at both and type 4 is refused.
TEST_F(KZAVAssetExportSessionConverterTest, MPEG4NeedsSystemVersionSix) {
    EXPECT_TRUE(KZAVAssetExportSessionConverter::canConvertToContainerType(1));
    EXPECT_TRUE(KZAVAssetExportSessionConverter::canConvertToContainerType(2));
    EXPECT_FALSE(KZAVAssetExportSessionConverter::canConvertToContainerType(4));
    NSUserDefaults::standardUserDefaults()->setObject(Value("5.1.1"), UIDeviceSystemVersionKey);
    EXPECT_FALSE(KZAVAssetExportSessionConverter::canConvertToContainerType(1));
    EXPECT_TRUE(KZAVAssetExportSessionConverter::canConvertToContainerType(2));
    const NSURL source = NSURL::fileURLWithPath(exportConverterMovie());
    // The manager applies the same rule and returns null for type 1. The source can double as
    // output URL here because the converters are created but not started, so no file is written.
    EXPECT_FALSE(KZAssetConversionManager::assetConverterForPurpose(0, source, true, true, source, 1, {}));
    EXPECT_TRUE(KZAssetConversionManager::assetConverterForPurpose(0, source, true, true, source, 2, {}));
}

// A limit cuts the movie short and the conversion still completes; it is not treated as a failure.
// Of the two seconds, a limit of 1.0 leaves about one, with some tolerance because a cut falls on
// whole frames and sound packets.
TEST_F(KZAVAssetExportSessionConverterTest, LimitsGiveShorterMovies) {
    auto timed = converter(exportConverterMovie(), 1, {AVAssetExportPresetMediumQuality}, 1.0);
    ExportConversionRecord timedRecord;
    timed->startConversion(timedRecord.blocks());
    ASSERT_TRUE(timedRecord.waitForCompletion());
    ASSERT_EQ(timed->status(), KZAssetConverterStatusCompleted);
    EXPECT_NEAR(std::stod(ffprobeEntries(timed->outputURL().path(), "format=duration")), 1.0, 0.15);

    auto sized = converter(exportConverterMovie(), 1, {AVAssetExportPresetHighestQuality}, 0, 150'000);
    ExportConversionRecord sizedRecord;
    sized->startConversion(sizedRecord.blocks());
    ASSERT_TRUE(sizedRecord.waitForCompletion());
    ASSERT_EQ(sized->status(), KZAssetConverterStatusCompleted);
    EXPECT_LE(std::filesystem::file_size(sized->outputURL().path()), 150'000u);
    // The size limit has to have shortened the movie: a duration near the full 2.0 seconds would
    // mean that it fitted into 150,000 bytes uncut.
    EXPECT_LT(std::stod(ffprobeEntries(sized->outputURL().path(), "format=duration")), 1.9);
}

TEST_F(KZAVAssetExportSessionConverterTest, CancelBeforeStartAndDuringTheExport) {
    auto early = converter(exportConverterMovie(), 2, {AVAssetExportPresetLowQuality});
    early->cancelConversion();
    // Cancelling is carried out on the command queue, so the status is awaited here and not read
    // straight after the call.
    ASSERT_TRUE(runMainRunLoopUntil([&] { return early->status() == KZAssetConverterStatusCancelled; }));
    EXPECT_EQ(early->error()->code(), -5);
    ExportConversionRecord earlyRecord;
    early->startConversion(earlyRecord.blocks());
    ASSERT_TRUE(earlyRecord.waitForCompletion());
    // Starting a converter that is already cancelled calls the completion alone. There is no
    // second status change, yet a caller waiting for the end still gets its answer.
    EXPECT_EQ(earlyRecord.callsSoFar(), (std::vector<std::string>{"completion"}));

    auto running = converter(exportConverterMovie(), 2, {AVAssetExportPresetHighestQuality});
    ExportConversionRecord record;
    auto blocks = record.blocks();
    // Cancels from inside the preparation block, before the export begins. It returns true so that
    // the cancellation ends the conversion, with code -5, and not a refusal by the block.
    blocks.preparation = [&](const KZAssetConverterPtr& converter, NSErrorPtr*) {
        converter->cancelConversion();
        return true;
    };
    running->startConversion(std::move(blocks));
    ASSERT_TRUE(record.waitForCompletion());
    EXPECT_EQ(running->status(), KZAssetConverterStatusCancelled);
    EXPECT_EQ(running->error()->code(), -5);
    auto calls = record.callsSoFar();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "postprocessing"), 0);
}

TEST_F(KZAVAssetExportSessionConverterTest, BlocksThatStopTheConversion) {
    auto prepared = converter(exportConverterMovie(), 2, {AVAssetExportPresetLowQuality});
    ExportConversionRecord refusing;
    refusing.prepare = false;
    prepared->startConversion(refusing.blocks());
    ASSERT_TRUE(refusing.waitForCompletion());
    EXPECT_EQ(prepared->error()->localizedDescription(), "Conversion stopped by preparation block");
    // A refusal by the preparation block comes before the export, so no output file may exist.
    EXPECT_FALSE(std::filesystem::exists(prepared->outputURL().path()));

    auto post = converter(exportConverterMovie(), 2, {AVAssetExportPresetLowQuality});
    ExportConversionRecord rejecting;
    rejecting.postprocess = false;
    post->startConversion(rejecting.blocks());
    ASSERT_TRUE(rejecting.waitForCompletion());
    EXPECT_EQ(post->status(), KZAssetConverterStatusFailed);
    EXPECT_EQ(post->error()->code(), -1);
    EXPECT_EQ(post->error()->localizedDescription(), "Conversion stopped by postprocessing block");
    // The postprocessing block runs after the export, so progress already stands at 1 when its
    // refusal turns the result into a failure.
    EXPECT_FLOAT_EQ(post->progress(), 1.0f);
}

TEST_F(KZAVAssetExportSessionConverterTest, ASecondStartIsRefusedAndLeavesTheFirstAlone) {
    auto subject = converter(exportConverterMovie(), 2, {AVAssetExportPresetLowQuality});
    ExportConversionRecord first;
    ExportConversionRecord second;
    subject->startConversion(first.blocks());
    subject->startConversion(second.blocks());
    ASSERT_TRUE(first.waitForCompletion());
    // The command queue is serial, so this empty task returns after the second start has been
    // dealt with. Without it, an empty second record could just mean that the start was still
    // waiting.
    subject->commandQueue()->sync([] {});
    EXPECT_EQ(subject->status(), KZAssetConverterStatusCompleted);
    EXPECT_TRUE(second.callsSoFar().empty());
}

TEST(KZAVAssetExportSessionUtils, EstimatesAndNames) {
    EXPECT_EQ(estimatedSizeInBytesAfterTranscodeForDuration(100.0), 62'500'000u);
    // 0.0000001 seconds at 625,000 bytes a second is 0.0625 bytes, which becomes 0 in whole bytes.
    EXPECT_EQ(estimatedSizeInBytesAfterTranscodeForDuration(0.0000001), 0u);
    // Rates in kilobits per second. Highest quality shares the 1920x1080 rate, and the passthrough
    // name has no estimate and gives 0.
    const std::vector<std::pair<const char*, std::int64_t>> rates = {
        {AVAssetExportPresetLowQuality, 136},  {AVAssetExportPresetMediumQuality, 756},
        {AVAssetExportPreset640x480, 3569},    {AVAssetExportPreset960x540, 5355},
        {AVAssetExportPreset1280x720, 10600},  {AVAssetExportPreset1920x1080, 21200},
        {AVAssetExportPresetHighestQuality, 21200}, {"AVAssetExportPresetPassthrough", 0}};
    for (auto [preset, rate] : rates) EXPECT_EQ(estimatedBitrateForPreset(preset), rate) << preset;
    EXPECT_EQ(AVOutputFileTypeFromKZContainerFileType(1), std::string(AVFileTypeMPEG4));
    EXPECT_EQ(AVOutputFileTypeFromKZContainerFileType(2), std::string(AVFileTypeQuickTimeMovie));
    // A container type without a matching file type gives an empty result, and so do status
    // numbers just outside the range 0 to 5 below.
    EXPECT_FALSE(AVOutputFileTypeFromKZContainerFileType(3));
    EXPECT_EQ(KZAVAssetExportSessionStatusDescription(0), "AVAssetExportSessionStatusUnknown");
    EXPECT_EQ(KZAVAssetExportSessionStatusDescription(5), "AVAssetExportSessionStatusCancelled");
    EXPECT_FALSE(KZAVAssetExportSessionStatusDescription(6));
    EXPECT_FALSE(KZAVAssetExportSessionStatusDescription(-1));
}

}  // namespace
