/*
 * Tests the audio export against packets that the test fixture's reference demuxer returns for the
 * same file, and against files cut short or made without audio. Each export runs through the
 * public function, with output and variants written in the test folder. Progress is gathered by a
 * callback into one shared vector, which has to be emptied before each run.
 */
#include "app/MediaPlayer/KZAVIAudioExport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MediaPlayer/KZAVIReader.h"
#include "app/MediaPlayer/KZAVITestFixture.h"

namespace {

using namespace kz_avi_test;

// At namespace scope because the callback receives nothing but the context and has no other place
// to put its samples.
std::vector<double> recordedProgress;

void recordProgress(KZGPACExportContext* context) { recordedProgress.push_back(context->exportStatusInfo.progress); }

struct Export {
    int result = 0;
    KZGPACExportContext context;
    std::vector<double> progress;
    Bytes output;
};

// Clears the shared samples first, then copies them out, so one run's progress does not leak into
// the next.
Export runExport(const std::string& source, const std::string& name) {
    Export run;
    run.context.progress_cb = recordProgress;
    recordedProgress.clear();
    const std::string destination = (testFolder() / name).string();
    run.result = KZAVIExportRawAudio(source, destination, &run.context);
    run.progress = recordedProgress;
    run.output = readFile(destination);
    return run;
}

TEST(KZAVIAudioExportTest, WritesTheFirstAudioStreamUnchangedWithProgressByBytes) {
    const Export run = runExport(aviPath(), "audio.mp3");
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(run.context.exportStatusInfo.statusCode, 0);

    Bytes expected;
    for (const Packet& packet : referencePackets(aviPath(), AVMEDIA_TYPE_AUDIO)) {
        expected.insert(expected.end(), packet.data.begin(), packet.data.end());
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(run.output, expected);

    // Pieces are the size of the largest chunk, so progress rises by that many bytes a call and ends at 1.
    const auto avi = KZ_AVI_open_input_file(aviPath());
    ASSERT_NE(avi, nullptr);
    std::uint32_t largest = 0;
    for (const KZAVIChunk& chunk : avi->audioChunks) largest = std::max(largest, chunk.size);
    // Division rounded up: 1000 bytes with a largest chunk of 300 give (1000 + 299) / 300 = 4
    // pieces.
    const std::size_t pieces = (expected.size() + largest - 1) / largest;
    ASSERT_EQ(run.progress.size(), pieces);
    // The last piece is left out because it may be shorter than the others.
    for (std::size_t i = 0; i + 1 < pieces; ++i) {
        EXPECT_DOUBLE_EQ(run.progress[i], static_cast<double>((i + 1) * largest) / expected.size()) << i;
    }
    // Exact equality holds because the last call divides the total by itself.
    EXPECT_EQ(run.progress.back(), 1.0);
}

TEST(KZAVIAudioExportTest, AudioOfTotalSizeZeroWritesAnEmptyFileWithoutProgress) {
    // Cut before the end of the first movie chunk, an audio chunk: the stream is declared but has no data yet.
    const Bytes source = readFile(aviPath());
    const std::string path = (testFolder() / "no_audio_yet.avi").string();
    const auto complete = KZ_AVI_open_input_file(aviPath());
    ASSERT_NE(complete, nullptr);
    // The cut below removes everything after the first audio chunk's start, so that chunk has to
    // come before the first frame for both indexes to end up empty.
    ASSERT_LT(complete->audioChunks[0].position, complete->videoIndex[0].position);
    // Keeps four bytes of the chunk's data. The scan stops at this incomplete chunk, while the
    // headers still declare the audio stream.
    writeFile(path, source, complete->audioChunks[0].position + 4);

    const Export run = runExport(path, "empty.mp3");
    EXPECT_EQ(run.result, 0);
    EXPECT_TRUE(run.progress.empty());
    EXPECT_TRUE(run.output.empty());
    EXPECT_TRUE(std::filesystem::exists(testFolder() / "empty.mp3"));
}

TEST(KZAVIAudioExportTest, FailuresCarryTheirCodes) {
    const Bytes source = readFile(aviPath());
    const std::string header = (testFolder() / "header_only.avi").string();
    // A hundred bytes end inside the header list, which the reader rejects.
    writeFile(header, source, 100);
    const std::string videoOnly = (testFolder() / "video_only.avi").string();
    // The generated test picture has no sound. This needs the ffmpeg program on the path.
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=s=64x48:r=10:d=0.3 "
                                "-c:v mpeg4 '" + videoOnly + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The last case names a folder that does not exist, and opening an output stream does not
    // create folders.
    struct {
        std::string source;
        std::string destination;
        std::int32_t code;
    } const cases[] = {{header, "a.mp3", KZGPACErrorNotSupported},
                       {(testFolder() / "absent.avi").string(), "b.mp3", KZGPACErrorNotSupported},
                       {videoOnly, "c.mp3", KZGPACErrorNoAudioTrack},
                       {aviPath(), "no_such_folder/d.mp3", KZGPACErrorWriteFailed}};
    for (const auto& c : cases) {
        // A new context for each case, so a code from an earlier case cannot satisfy the check.
        KZGPACExportContext context;
        EXPECT_EQ(KZAVIExportRawAudio(c.source, (testFolder() / c.destination).string(), &context), 1) << c.source;
        EXPECT_EQ(context.exportStatusInfo.statusCode, c.code) << c.source;
        EXPECT_STRNE(gf_error_to_string(c.code), gf_error_to_string(0));
    }
}

}  // namespace
