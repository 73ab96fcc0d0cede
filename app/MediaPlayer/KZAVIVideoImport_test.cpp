#include "app/MediaPlayer/KZAVIVideoImport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/MediaPlayer/KZAVIReader.h"
#include "app/MediaPlayer/KZAVITestFixture.h"
#include "tests/support/media_fixtures.h"

namespace {

using namespace kz_avi_test;

// Records every callback of an import and lets a test act inside them.
struct Recorder {
    KZGPACImportContext context;
    int shouldStart = 1;
    std::vector<double> progress;
    int willReadCalls = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> failures;  // (failedFrameIndex, tryCountForFailedFrame)
    std::function<void(Recorder&)> onShouldStart;
    std::function<void(Recorder&)> onWillRead;
    std::function<int(Recorder&)> onReadError;

    Recorder() {
        context.userContext = this;
        context.should_start_cb = [](KZGPACImportContext* c) {
            auto& self = *static_cast<Recorder*>(c->userContext);
            if (self.onShouldStart) self.onShouldStart(self);
            return self.shouldStart;
        };
        context.progress_cb = [](KZGPACImportContext* c) {
            static_cast<Recorder*>(c->userContext)->progress.push_back(c->importStatusInfo.progress);
        };
        context.will_read_frame_cb = [](KZGPACImportContext* c) {
            auto& self = *static_cast<Recorder*>(c->userContext);
            ++self.willReadCalls;
            if (self.onWillRead) self.onWillRead(self);
        };
        context.read_frame_error_cb = [](KZGPACImportContext* c) {
            auto& self = *static_cast<Recorder*>(c->userContext);
            self.failures.emplace_back(c->readFrameErrorInfo.failedFrameIndex, c->readFrameErrorInfo.tryCountForFailedFrame);
            return self.onReadError ? self.onReadError(self) : 0;
        };
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
};

// Four frames of video only, with no empty frame slot.
const std::string& fourFramePath() {
    static const std::string path = [] {
        const std::string file = (testFolder() / "four_frames.avi").string();
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=s=64x48:r=10:d=0.4 "
                                    "-c:v mpeg4 -g 5 -bf 0 '" + file + "'";
        return std::system(command.c_str()) == 0 ? file : std::string();
    }();
    EXPECT_FALSE(path.empty());
    return path;
}

TEST(KZAVIVideoImportTest, SamplesReferToTheFramesWithTheirKeyFlagsAndSlots) {
    Recorder recorder;
    KZAVIVideoTrack track;
    ASSERT_EQ(KZAVIImportVideo(aviPath(), &recorder.context, &track), 0);
    const auto avi = KZ_AVI_open_input_file(aviPath());
    ASSERT_NE(avi, nullptr);
    EXPECT_EQ(track.timescale, avi->rate);
    EXPECT_EQ(track.sampleDuration, avi->scale);
    EXPECT_EQ(track.width, 160u);
    EXPECT_EQ(track.height, 120u);

    // The empty frame slot 1 makes no sample and no progress call, and later samples keep their slots.
    ASSERT_EQ(track.samples.size(), 10u);
    const Bytes file = readFile(aviPath());
    const auto reference = referencePackets(aviPath(), AVMEDIA_TYPE_VIDEO);
    for (std::size_t i = 0; i < track.samples.size(); ++i) {
        const KZAVIVideoSample& sample = track.samples[i];
        EXPECT_EQ(sample.decodeIndex, i == 0 ? 0 : i + 1);
        EXPECT_EQ(Bytes(file.begin() + sample.position, file.begin() + sample.position + sample.size), reference[i].data);
        EXPECT_EQ(sample.keyFrame, reference[i].key);
    }
    const Bytes& first = reference[0].data;
    ASSERT_FALSE(track.decoderConfiguration.empty());
    EXPECT_EQ(track.decoderConfiguration, Bytes(first.begin(), first.begin() + track.decoderConfiguration.size()));
    EXPECT_EQ(recorder.willReadCalls, 11);
    EXPECT_EQ(recorder.progress.size(), 11u);
    EXPECT_EQ(recorder.progress.back(), 1.0);
}

TEST(KZAVIVideoImportTest, ProgressOfFourFrames) {
    Recorder recorder;
    KZAVIVideoTrack track;
    ASSERT_EQ(KZAVIImportVideo(fourFramePath(), &recorder.context, &track), 0);
    EXPECT_EQ(recorder.progress, (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
}

TEST(KZAVIVideoImportTest, GrowingIndexBookkeepingAcrossRuns) {
    const Bytes source = readFile(aviPath());
    const auto complete = KZ_AVI_open_input_file(aviPath());
    ASSERT_NE(complete, nullptr);
    const std::string path = (testFolder() / "import_growing.avi").string();
    Recorder recorder;
    recorder.shouldStart = 0;
    KZAVIVideoTrack track;
    struct {
        std::size_t length;
        std::uint32_t available;
        std::uint32_t diff;
        std::uint32_t lastStuck;
        std::uint32_t stuckCount;
    } const runs[] = {
        {complete->videoIndex[0].position - 8, 0, 0, 0, 1},  // no frame yet: 0 equals the fresh count 0
        {complete->videoIndex[0].position - 8, 0, 0, 0, 2},
        {complete->videoIndex[4].position + 1, 4, 4, 0, 0},  // grown by four frames
        {complete->videoIndex[4].position + 1, 4, 0, 4, 1},
    };
    for (const auto& run : runs) {
        writeFile(path, source, run.length);
        EXPECT_EQ(KZAVIImportVideo(path, &recorder.context, &track), KZGPACErrorImportNotStarted);
        const auto& info = recorder.context.incompleteIndexTableInfo;
        EXPECT_EQ(info.availableFramesCount, run.available);
        EXPECT_EQ(info.diffFromLastFailure, run.diff);
        EXPECT_EQ(info.lastStuckFrameIndex, run.lastStuck);
        EXPECT_EQ(info.tryCountForStuckIndex, run.stuckCount);
        EXPECT_EQ(info.totalFramesCount, 0u);
    }
    EXPECT_EQ(recorder.willReadCalls, 0) << "no frame is read when the import does not start";
}

TEST(KZAVIVideoImportTest, CancelEndsTheImport) {
    struct {
        const char* name;
        bool inShouldStart;
        int startAnswer;
        int expectedReads;
    } const cases[] = {{"cancel before start", true, 1, 0}, {"cancel wins over not starting", true, 0, 0},
                       {"cancel at the third frame", false, 1, 3}};
    for (const auto& c : cases) {
        Recorder recorder;
        recorder.shouldStart = c.startAnswer;
        auto cancel = [](Recorder& self) { self.context.importStatusInfo.canceled = 1; };
        if (c.inShouldStart) {
            recorder.onShouldStart = cancel;
        } else {
            recorder.onWillRead = [cancel](Recorder& self) {
                if (self.willReadCalls == 3) cancel(self);
            };
        }
        KZAVIVideoTrack track;
        EXPECT_EQ(KZAVIImportVideo(fourFramePath(), &recorder.context, &track), KZGPACErrorImportCanceled) << c.name;
        EXPECT_EQ(recorder.willReadCalls, c.expectedReads) << c.name;
        EXPECT_EQ(recorder.progress.size(), static_cast<std::size_t>(std::max(0, c.expectedReads - 1))) << c.name;
    }
}

// The file is cut after the index is built (the frames are indexed but not all there) and grows back in the
// read-error callback, as a download would.
TEST(KZAVIVideoImportTest, FailedReadsAreCountedAndRetriedAsTheFileGrows) {
    const Bytes source = readFile(fourFramePath());
    const auto complete = KZ_AVI_open_input_file(fourFramePath());
    ASSERT_NE(complete, nullptr);
    const auto inside = [&](int frame) { return complete->videoIndex[frame].position + 2; };
    const std::string path = (testFolder() / "import_retry.avi").string();

    struct {
        const char* name;
        int firstCut;
        int secondCut;  // after two failures; -1: the whole file
        std::vector<std::pair<std::uint32_t, std::uint32_t>> failures;
    } const cases[] = {
        // Fresh bookkeeping names frame 0 already, so its first failure counts as a repeat.
        {"frame 0", 0, -1, {{0, 1}, {0, 2}}},
        {"frame 3 after two failures of frame 1", 1, 3, {{1, 0}, {1, 1}, {3, 0}, {3, 1}}},
    };
    for (const auto& c : cases) {
        writeFile(path, source, source.size());
        Recorder recorder;
        recorder.onShouldStart = [&](Recorder&) { writeFile(path, source, inside(c.firstCut)); };
        int calls = 0;
        bool grownOnce = false;
        recorder.onReadError = [&](Recorder&) {
            if (++calls % 2 == 0) {
                const bool last = c.secondCut < 0 || grownOnce;
                writeFile(path, source, last ? source.size() : inside(c.secondCut));
                grownOnce = true;
            }
            return 1;
        };
        KZAVIVideoTrack track;
        ASSERT_EQ(KZAVIImportVideo(path, &recorder.context, &track), 0) << c.name;
        EXPECT_EQ(recorder.failures, c.failures) << c.name;
        EXPECT_EQ(track.samples.size(), 4u) << c.name;
        EXPECT_EQ(recorder.progress, (std::vector<double>{0, 0.25, 0.5, 0.75, 1})) << c.name << ": no progress on retries";
    }
}

TEST(KZAVIVideoImportTest, RefusalsAndFailures) {
    const Bytes source = readFile(fourFramePath());
    const std::string header = (testFolder() / "import_header_cut.avi").string();
    writeFile(header, source, 100);

    struct {
        const char* name;
        std::string path;
        std::int32_t code;
    } const cases[] = {{"header still downloading", header, KZGPACErrorNonCompliantBitstream},
                       {"Motion JPEG", mediaFixturePath(MediaFixture::AVIMJPEGPCM), KZGPACErrorUnsupportedVideoFormat}};
    for (const auto& c : cases) {
        Recorder recorder;
        KZAVIVideoTrack track;
        EXPECT_EQ(KZAVIImportVideo(c.path, &recorder.context, &track), c.code) << c.name;
        EXPECT_NE(recorder.progress.empty() ? 0.0 : recorder.progress.back(), 1.0) << c.name;
    }
}

// A frame still unreadable when the callback declines another read is imported as its index gives it: its
// sample refers into the source, where the rest of a download will put its bytes.
TEST(KZAVIVideoImportTest, AFrameStillUnreadableWhenNoRetryIsWantedIsImportedAsIndexed) {
    const Bytes source = readFile(fourFramePath());
    const auto complete = KZ_AVI_open_input_file(fourFramePath());
    ASSERT_NE(complete, nullptr);
    const std::string path = (testFolder() / "import_declined.avi").string();
    writeFile(path, source, source.size());
    Recorder recorder;
    recorder.onShouldStart = [&](Recorder&) { writeFile(path, source, complete->videoIndex[2].position + 2); };
    KZAVIVideoTrack track;
    ASSERT_EQ(KZAVIImportVideo(path, &recorder.context, &track), 0);
    ASSERT_EQ(track.samples.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(track.samples[i].position, complete->videoIndex[i].position) << i;
        EXPECT_EQ(track.samples[i].size, complete->videoIndex[i].size) << i;
    }
    EXPECT_EQ(recorder.progress, (std::vector<double>{0, 0.25, 0.5, 0.75, 1}));
}

// The decoder configuration comes from the first frame: when that frame is still unreadable and no retry is
// wanted, only the bytes there count, and without the headers in them the import fails cleanly.
TEST(KZAVIVideoImportTest, AnUnreadableFirstFrameGivesNoDecoderConfiguration) {
    const Bytes source = readFile(fourFramePath());
    const auto complete = KZ_AVI_open_input_file(fourFramePath());
    ASSERT_NE(complete, nullptr);
    const std::string path = (testFolder() / "import_first_frame_cut.avi").string();
    writeFile(path, source, source.size());
    Recorder recorder;
    recorder.onShouldStart = [&](Recorder&) { writeFile(path, source, complete->videoIndex[0].position + 2); };
    KZAVIVideoTrack track;
    EXPECT_EQ(KZAVIImportVideo(path, &recorder.context, &track), KZGPACErrorNoDecoderConfiguration);
    EXPECT_EQ(recorder.failures.size(), 1u);
    EXPECT_TRUE(track.samples.empty());
}

}  // namespace
