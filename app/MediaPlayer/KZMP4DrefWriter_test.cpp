/*
 * Checks the written movie from the outside: FFmpeg's demuxer parses it, and the bytes at the
 * indexed positions are read from the AVI and compared with the packets of the AVI itself. Further
 * tests shift the frame slots to exercise the leading empty edit, and provoke one import failure
 * and one write failure to see which code reaches the context.
 */
#include "app/MediaPlayer/KZMP4DrefWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/MediaPlayer/KZAVITestFixture.h"
#include "tests/support/media_fixtures.h"

namespace {

using namespace kz_avi_test;

// One sample as a player would get it; time is in seconds.
struct TimedPacket {
    Bytes data;
    bool key = false;
    double time = 0;
};

// The samples of a movie as FFmpeg's demuxer indexes them, with their bytes taken from the file its data
// reference names (the demuxer itself does not follow "url " entries; the player resolves them the same way).
std::vector<TimedPacket> movieSamples(const std::string& path, const std::string& referencedPath, Bytes* extradata) {
    std::vector<TimedPacket> samples;
    AVFormatContext* context = nullptr;
    // A movie that cannot be opened gives an empty list and leaves extradata alone, so the
    // callers' checks on extradata or on the sample count fail.
    if (avformat_open_input(&context, path.c_str(), nullptr, nullptr) < 0) return samples;
    EXPECT_EQ(context->nb_streams, 1u);
    AVStream* stream = context->streams[0];
    EXPECT_EQ(stream->codecpar->codec_id, AV_CODEC_ID_MPEG4);
    *extradata = Bytes(stream->codecpar->extradata, stream->codecpar->extradata + stream->codecpar->extradata_size);
    const Bytes referenced = readFile(referencedPath);
    for (int i = 0; i < avformat_index_get_entries_count(stream); ++i) {
        const AVIndexEntry* entry = avformat_index_get_entry(stream, i);
        // The sign is tested before the cast, which would turn a negative position into a huge
        // one. A bad entry ends the loop instead of returning, so the context is still closed.
        if (entry->pos < 0 || static_cast<std::size_t>(entry->pos) + entry->size > referenced.size()) {
            ADD_FAILURE() << "sample " << i << " lies outside the referenced file";
            break;
        }
        samples.push_back({Bytes(referenced.begin() + entry->pos, referenced.begin() + entry->pos + entry->size),
                           (entry->flags & AVINDEX_KEYFRAME) != 0, entry->timestamp * av_q2d(stream->time_base)});
    }
    avformat_close_input(&context);
    return samples;
}

bool containsText(const Bytes& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

TEST(KZMP4DrefWriterTest, MovieSamplesReferToTheAVIFramesWithTheirKeyFlagsAndTimes) {
    const std::string destination = (testFolder() / "shadow.mp4").string();
    writeFile(destination, Bytes(64, 0xAB), 64);  // replaced, not appended to
    KZGPACImportContext context;
    ASSERT_EQ(KZAVIRemuxVideoToMP4Dref(aviPath(), destination, &context), 0);
    EXPECT_EQ(context.importStatusInfo.statusCode, 0);

    Bytes extradata;
    const auto packets = movieSamples(destination, aviPath(), &extradata);
    const auto reference = referencePackets(aviPath(), AVMEDIA_TYPE_VIDEO);
    const Bytes& first = reference.at(0).data;
    ASSERT_FALSE(extradata.empty());
    // The configuration is compared with just as many leading bytes of the first frame, since that
    // frame goes on with picture data.
    EXPECT_EQ(extradata, Bytes(first.begin(), first.begin() + extradata.size())) << "configuration of the first frame";
    const Bytes movie = readFile(destination);
    EXPECT_TRUE(containsText(movie, std::string("url ")));
    EXPECT_TRUE(containsText(movie, std::filesystem::absolute(aviPath()).string()));
    ASSERT_EQ(packets.size(), reference.size());
    std::int64_t frameBytes = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].data, reference[i].data) << "frame " << i;
        EXPECT_EQ(packets[i].key, reference[i].key) << "frame " << i;
        // Slot 1 of the AVI is empty, so the second frame is shown at 0.2 s.
        EXPECT_NEAR(packets[i].time, (i == 0 ? 0 : i + 1) / 10.0, 1e-9) << "frame " << i;
        // Summed so that the movie can be shown to be smaller than the frames it refers to.
        frameBytes += static_cast<std::int64_t>(reference[i].data.size());
    }
    EXPECT_LT(static_cast<std::int64_t>(movie.size()), frameBytes) << "the movie holds no media data of its own";
}

TEST(KZMP4DrefWriterTest, LeadingEmptySlotsDelayTheFirstFrame) {
    KZGPACImportContext context;
    KZAVIVideoTrack track;
    ASSERT_EQ(KZAVIImportVideo(aviPath(), &context, &track), 0);
    // Moves every frame three slots later. A slot lasts 0.1 s, so the first frame goes from 0 to
    // 0.3 s and the last from 1.0 to 1.3 s; the gaps between them stay.
    for (auto& sample : track.samples) sample.decodeIndex += 3;
    const std::string destination = (testFolder() / "delayed.mp4").string();
    ASSERT_EQ(KZMP4WriteDrefMovie(track, destination), 0);
    Bytes extradata;
    const auto packets = movieSamples(destination, aviPath(), &extradata);
    ASSERT_EQ(packets.size(), track.samples.size());
    EXPECT_NEAR(packets.front().time, 0.3, 1e-9);
    EXPECT_NEAR(packets.back().time, 1.3, 1e-9);
}

TEST(KZMP4DrefWriterTest, FailedImportWritesNothingAndLeavesItsCode) {
    const std::string destination = (testFolder() / "refused.mp4").string();
    // Clears what an earlier run may have left, or the check for a missing file would prove
    // nothing.
    std::filesystem::remove(destination);
    KZGPACImportContext context;
    EXPECT_EQ(KZAVIRemuxVideoToMP4Dref(mediaFixturePath(MediaFixture::AVIMJPEGPCM), destination, &context), 1);
    EXPECT_EQ(context.importStatusInfo.statusCode, KZGPACErrorUnsupportedVideoFormat);
    EXPECT_FALSE(std::filesystem::exists(destination));

    // Here the import succeeds and the open fails, as the folder does not exist. The context is
    // the one used above, so the new code must replace the old.
    EXPECT_EQ(KZAVIRemuxVideoToMP4Dref(aviPath(), (testFolder() / "missing_folder/x.mp4").string(), &context), 1);
    EXPECT_EQ(context.importStatusInfo.statusCode, KZGPACErrorWriteFailed);
}

}  // namespace
