// The recognizer over real files made once per test executable with the ffmpeg command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "framework/runtime/file_recognizer.h"
#include "tests/support/process_temporary_paths.h"

namespace {

struct Sample {
    const char* file;
    const char* arguments; // after the inputs
    const char* mime;
    // ADTS frames score below a stray MPEG audio frame header without the ".aac" name.
    bool needsName = false;
};

const Sample kSamples[] = {
    {"sample.mp4", "-c:v mpeg4 -c:a aac", "video/mp4"},
    {"sample.mkv", "-c:v mpeg4 -c:a flac", "video/x-matroska"},
    {"sample.webm", "-c:v libvpx -c:a libvorbis", "video/x-matroska"},
    {"sample.flv", "-c:v flv -c:a libmp3lame", "video/x-flv"},
    {"sample.ts", "-c:v mpeg2video -c:a mp2", "video/MP2T"},
    {"sample.ogg", "-vn -c:a libvorbis", "application/ogg"},
    {"sample.flac", "-vn -c:a flac", "audio/flac"},
    {"sample.wav", "-vn -c:a pcm_s16le", "audio/x-wav"},
    {"sample.aiff", "-vn -c:a pcm_s16be", "audio/x-qj-aiff"},
    {"sample.au", "-vn -c:a pcm_s16be", "audio/x-qj-au"},
    {"sample.mp3", "-vn -c:a libmp3lame", "audio/mp3"},
    {"sample.aac", "-vn -c:a aac -f adts", "audio/aac", true},
};

std::string SamplePath(const char* file)
{
    // Per process, so runs side by side never rewrite each other's samples.
    return (processTemporaryFolder("recognizer") / file).string();
}

class FileRecognizerSamples : public testing::TestWithParam<Sample> {
protected:
    // The encoders run side by side, as each ffmpeg start-up is slow.
    static void SetUpTestSuite()
    {
        std::string commands;
        for (const Sample& sample : kSamples)
            commands += "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10:duration=0.3 "
                        "-f lavfi -i sine=frequency=440:duration=0.3 -shortest " +
                        std::string(sample.arguments) + " '" + SamplePath(sample.file) + "' & ";
        commands += "wait";
        ASSERT_EQ(std::system(commands.c_str()), 0);
    }
};

TEST_P(FileRecognizerSamples, AnswersTheFilesType)
{
    const Sample& sample = GetParam();
    std::ifstream in(SamplePath(sample.file), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > 16384)
        bytes.resize(16384);
    ASSERT_FALSE(bytes.empty());
    // Without the name's help first, then with it.
    for (const char* name : {"unnamed", sample.file}) {
        if (sample.needsName && name != sample.file)
            continue;
        CQZFileRecognizer::Result result = CQZFileRecognizer::Score(name, bytes.data(), uint32_t(bytes.size()));
        ASSERT_GE(result.lEntry, 0) << name;
        EXPECT_STREQ(CQZFileRecognizer::Table()[result.lEntry].pszMimeType, sample.mime) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Ffmpeg, FileRecognizerSamples, testing::ValuesIn(kSamples),
                         [](const testing::TestParamInfo<Sample>& info) {
                             std::string name = info.param.file;
                             return name.substr(name.find('.') + 1);
                         });

} // namespace
