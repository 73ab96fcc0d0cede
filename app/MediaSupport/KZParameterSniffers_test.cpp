/*
 * Runs the sniffers over real files, both directly through KZApplyParameterSniffers and through
 * the app's openAndProbeInput. Inputs are shared fixtures, AAC files written by a helper and files
 * encoded once with the ffmpeg tool. Most tests overwrite or clear what the library's probing
 * found and then look at which fields the sniffers filled in, or left alone. The others check the
 * decoder lookup, the picture height and B-frame level after the app's probe, and that the probe
 * does not move the read position.
 */
#include "app/MediaSupport/KZParameterSniffers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/MediaSupport/KZFFmpegUtils.h"
#include "app/MediaSupport/KZStreamInfo.h"
#include "platform/foundation/ns_url.h"
#include "tests/support/adts_writer.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/temporary_home.h"

namespace {

// Opens and probes with the library alone.
AVFormatContext* probe(const std::string& path) {
    KZFFmpegUtils::initLibFFmpeg();  // quiet
    AVFormatContext* context = nullptr;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // Callers check for null themselves and close the context they get.
    EXPECT_EQ(0, avformat_open_input(&context, path.c_str(), nullptr, nullptr)) << path;
    if (!context) return nullptr;
    EXPECT_GE(avformat_find_stream_info(context, nullptr), 0);
    return context;
}

// A second opening of the file for the sniffers' packet pass.
KZSnifferPacketSourceOpener opener(const std::string& path) {
    // The path is captured by value, so the opener stays usable after the caller's string is gone.
    // A failed open answers null, which skips the packet pass.
    return [path]() -> AVFormatContext* {
        AVFormatContext* context = nullptr;
        return avformat_open_input(&context, path.c_str(), nullptr, nullptr) == 0 ? context : nullptr;
    };
}

AVFormatContext* probeAndSniff(MediaFixture fixture) {
    AVFormatContext* context = probe(mediaFixturePath(fixture));
    // No opener is passed, so what changes here comes from the extradata and not from packets.
    if (context) KZApplyParameterSniffers(context);
    return context;
}

// Files made once per test executable with the ffmpeg command line.
std::string makeFile(const std::string& name, const std::string& arguments) {
    // Keyed by name alone: a second call with the same name returns the first file whatever its
    // arguments, so different content needs a different name. A failed run is not stored, and the
    // next call tries again.
    static std::map<std::string, std::string> made;
    if (auto it = made.find(name); it != made.end()) return it->second;
    const std::string path =
        (processTemporaryFolder("kz_sniffers") / name).string();
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments + " '" + path + "'";
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << command;
        return {};
    }
    return made[name] = path;
}

std::string makeADTSFile(const std::string& name, const ADTSFrameOptions& options) {
    const std::string path =
        (processTemporaryFolder("kz_sniffers") / name).string();
    EXPECT_TRUE(writeSilentADTSFile(path, options, 30));
    return path;
}

// The first record of that sniffer, or null. The pointer refers into the vector, so it must not be
// used after the vector is gone.
const KZParameterSnifferRecord* recordOf(const std::vector<KZParameterSnifferRecord>& records, const std::string& name) {
    for (const KZParameterSnifferRecord& record : records)
        if (record.snifferName == name) return &record;
    return nullptr;
}

TEST(KZParameterSniffers, H264StreamsWithExtradataGetTheSniffedParametersOthersAreLeftAlone) {
    for (MediaFixture fixture : {MediaFixture::MP4WithTags, MediaFixture::MKVH264AAC}) {
        AVFormatContext* context = probeAndSniff(fixture);
        ASSERT_NE(nullptr, context);
        const int video = av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const int audio = av_find_best_stream(context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        ASSERT_GE(video, 0);
        ASSERT_GE(audio, 0);
        const AVCodecParameters* parameters = context->streams[video]->codecpar;
        EXPECT_EQ(15, parameters->video_delay) << "the B-frame level of every sniffed H.264 stream";
        EXPECT_EQ(kMediaFixtureWidth, parameters->width);
        EXPECT_EQ(kMediaFixtureHeight, parameters->height);
        EXPECT_EQ(AV_PIX_FMT_YUV420P, parameters->format);
        EXPECT_GT(parameters->profile, 0);
        EXPECT_GT(parameters->level, 0);
        // The reorder level belongs to the H.264 stream; the audio stream beside it must not pick
        // it up.
        EXPECT_EQ(0, context->streams[audio]->codecpar->video_delay);
        avformat_close_input(&context);
    }
    // Neither the MJPEG video nor the PCM audio has a sniffer, so this file should pass through
    // unchanged.
    AVFormatContext* mjpeg = probeAndSniff(MediaFixture::AVIMJPEGPCM);
    ASSERT_NE(nullptr, mjpeg);
    const int video = av_find_best_stream(mjpeg, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(video, 0);
    EXPECT_EQ(0, mjpeg->streams[video]->codecpar->video_delay);
    avformat_close_input(&mjpeg);
}

TEST(KZParameterSniffers, TheDecoderLookupAnswersTheSniffersOnlyWhenAskedFor) {
    struct Case {
        AVCodecID id;
        const char* name;
        AVMediaType type;
        // AV_SAMPLE_FMT_NONE stands for a record without a format list, as for H.264.
        AVSampleFormat firstFormat;
    };
    const Case cases[] = {
        {AV_CODEC_ID_H264, "h264_sniffer", AVMEDIA_TYPE_VIDEO, AV_SAMPLE_FMT_NONE},
        {AV_CODEC_ID_AAC, "aac_sniffer", AVMEDIA_TYPE_AUDIO, AV_SAMPLE_FMT_FLTP},
        {AV_CODEC_ID_MP3, "mp3_sniffer", AVMEDIA_TYPE_AUDIO, AV_SAMPLE_FMT_S16P},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With false the lookup answers the sniffer's record; with true, checked at the end of the
        // loop, it answers null for the same id.
        const AVCodec* sniffer = KZFFmpegUtils::findDecoderForCodecID(c.id, false);
        ASSERT_NE(nullptr, sniffer);
        EXPECT_STREQ(c.name, sniffer->name);
        EXPECT_EQ(c.id, sniffer->id);
        EXPECT_EQ(c.type, sniffer->type);
        EXPECT_TRUE(sniffer->capabilities & AV_CODEC_CAP_DR1);
        EXPECT_TRUE(KZFFmpegUtils::isSnifferDecoder(sniffer));
        EXPECT_EQ(c.firstFormat, sniffer->sample_fmts ? sniffer->sample_fmts[0] : AV_SAMPLE_FMT_NONE);
        EXPECT_EQ(nullptr, KZFFmpegUtils::findDecoderForCodecID(c.id, true));
    }
    const AVCodec* h264 = KZFFmpegUtils::findDecoderForCodecID(AV_CODEC_ID_H264, false);
    EXPECT_TRUE(h264->capabilities & AV_CODEC_CAP_DELAY);
    EXPECT_STREQ("H264 Decoder", h264->priv_class->class_name);
    // The name is found through the profile table that the record takes from the library's codec
    // descriptor.
    EXPECT_STREQ("High", av_get_profile_name(h264, FF_PROFILE_H264_HIGH));
    EXPECT_STREQ("AAC decoder", KZFFmpegUtils::findDecoderForCodecID(AV_CODEC_ID_AAC, false)->priv_class->class_name);
    // MP3 has a sniffer but MPEG layer 2 has its own codec id, for which this lookup has nothing
    // to give.
    EXPECT_EQ(nullptr, KZFFmpegUtils::findDecoderForCodecID(AV_CODEC_ID_MP2, false));
    // An id without a sniffer can still get a decoder from the same lookup, and isSnifferDecoder()
    // must tell the two kinds apart.
    const AVCodec* mjpeg = KZFFmpegUtils::findDecoderForCodecID(AV_CODEC_ID_MJPEG, false);
    ASSERT_NE(nullptr, mjpeg);
    EXPECT_FALSE(KZFFmpegUtils::isSnifferDecoder(mjpeg));
}

TEST(KZParameterSniffers, AudioPacketsGiveRateFrameSizeAndChannels) {
    struct Case {
        const char* label;
        std::string path;
        const char* sniffer;
        int sampleRate, frameSize, channels;
    };
    // HE-AAC doubles its core: 24000 Hz and 1024 samples become 48000 Hz and 2048, while plain LC
    // stays at 24000 and 1024. The two MP3 rows cover the 576-sample frame of the low sampling
    // frequencies and the 1152-sample frame of MPEG-1.
    const Case cases[] = {
        {"HE-AAC ADTS, 24 kHz core", makeADTSFile("he.aac", {2, 6, 1, true, false}), "aac_sniffer", 48000, 2048, 2},
        {"LC ADTS, 24 kHz", makeADTSFile("lc.aac", {2, 6, 2, false, false}), "aac_sniffer", 24000, 1024, 2},
        {"MPEG-2 layer 3, 22.05 kHz",
         makeFile("lsf.mp3", "-f lavfi -i sine=d=0.5:r=22050 -ac 1 -c:a libmp3lame -b:a 32k"), "mp3_sniffer", 22050, 576, 1},
        {"MPEG-1 layer 3, 44.1 kHz", makeFile("l3.mp3", "-f lavfi -i sine=d=0.5:r=44100 -ac 2 -c:a libmp3lame"),
         "mp3_sniffer", 44100, 1152, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AVFormatContext* context = probe(c.path);
        ASSERT_NE(nullptr, context);
        AVCodecParameters* parameters = context->streams[0]->codecpar;
        // Clear what the library found, so that what is left is the sniffers'.
        parameters->sample_rate = 0;
        parameters->frame_size = 0;
        // The AAC sniffer is initialized with the stream's rate and channel count, so with both
        // cleared it has to learn them from the packets.
        av_channel_layout_uninit(&parameters->ch_layout);
        const std::vector<KZParameterSnifferRecord> records = KZApplyParameterSniffers(context, opener(c.path));
        const KZParameterSnifferRecord* record = recordOf(records, c.sniffer);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(0, record->streamIndex);
        ASSERT_FALSE(record->packetSampleCounts.empty());
        // The last entry is the one to compare, since earlier packets may have given no frame. For
        // MP3 the pass stops at the first frame, which makes that frame's count the last one.
        EXPECT_EQ(c.frameSize, record->packetSampleCounts.back());
        EXPECT_EQ(c.sampleRate, parameters->sample_rate);
        EXPECT_EQ(c.frameSize, parameters->frame_size);
        EXPECT_EQ(c.channels, parameters->ch_layout.nb_channels);
        avformat_close_input(&context);
    }
}

TEST(KZParameterSniffers, AStreamTheSniffersCannotOpenIsLeftAsProbed) {
    const std::string layer2 = makeFile("l2.mp2", "-f lavfi -i sine=d=0.5 -c:a mp2");
    AVFormatContext* mp2 = probe(layer2);
    ASSERT_NE(nullptr, mp2);
    // With no sniffer started, the opener is not called and no record comes back.
    EXPECT_TRUE(KZApplyParameterSniffers(mp2, opener(layer2)).empty()) << "layer 2 has no sniffer";
    avformat_close_input(&mp2);

    AVFormatContext* context = probe(mediaFixturePath(MediaFixture::M4A));
    ASSERT_NE(nullptr, context);
    AVCodecParameters* parameters = context->streams[0]->codecpar;
    ASSERT_EQ(AV_CODEC_ID_AAC, parameters->codec_id);
    // An AudioSpecificConfig of object type 23 (low delay).
    const std::vector<std::uint8_t> config = writeAudioSpecificConfig(23, 4, 2);
    // The library frees extradata with its own allocator, so the old block is released with
    // av_freep and the new one comes from av_mallocz. The zeroed padding is there because the
    // library's bitstream readers may read past the end.
    av_freep(&parameters->extradata);
    parameters->extradata = static_cast<std::uint8_t*>(av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(config.begin(), config.end(), parameters->extradata);
    parameters->extradata_size = static_cast<int>(config.size());
    parameters->sample_rate = 0;
    // Together with the zero sample rate this is a marker: an export by the AAC sniffer would be
    // expected to replace both, so finding them unchanged shows that none took place.
    parameters->format = AV_SAMPLE_FMT_S16;
    // The records are a temporary here, which is fine because the pointer is merely compared with
    // null within the same statement.
    EXPECT_EQ(nullptr, recordOf(KZApplyParameterSniffers(context, opener(mediaFixturePath(MediaFixture::M4A))), "aac_sniffer"));
    EXPECT_EQ(0, parameters->sample_rate);
    EXPECT_EQ(AV_SAMPLE_FMT_S16, parameters->format);
    avformat_close_input(&context);
}

TEST(KZParameterSniffers, H264WithoutExtradataIsSniffedFromPacketsWithItsTimingDoubledOnce) {
    const std::string path = makeFile("annexb.h264", "-f lavfi -i testsrc=size=176x144:rate=25 -frames:v 12 "
                                                     "-c:v libx264 -preset ultrafast -pix_fmt yuv420p");
    AVFormatContext* context = probe(path);
    ASSERT_NE(nullptr, context);
    AVCodecParameters* parameters = context->streams[0]->codecpar;
    // The library's analysis gathers the stream's parameter sets as extradata; without them the sniffer
    // learns them from packets.
    av_freep(&parameters->extradata);
    // The size has to be cleared along with the pointer, because it is the size that decides
    // whether the extradata is decoded.
    parameters->extradata_size = 0;
    // Cleared so that the 15 expected below can come from the sniffer alone.
    parameters->video_delay = 0;
    parameters->profile = FF_PROFILE_UNKNOWN;
    const std::vector<KZParameterSnifferRecord> records = KZApplyParameterSniffers(context, opener(path));
    const KZParameterSnifferRecord* record = recordOf(records, "h264_sniffer");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(15, parameters->video_delay);
    EXPECT_EQ(176, parameters->width);
    EXPECT_EQ(144, parameters->height);
    EXPECT_EQ(FF_PROFILE_H264_CONSTRAINED_BASELINE, parameters->profile) << "the encoder's fastest preset";
    // At 25 frames per second the sniffer starts with 1 tick of 1/25 second. One doubling gives 2
    // ticks of 1/50, still 1/25 second per frame; a second doubling would show up as other values.
    EXPECT_EQ(2, record->ticksPerFrame);
    EXPECT_EQ(0, av_cmp_q(AVRational{1, 50}, record->timeBase));
    avformat_close_input(&context);
}

// Writes a copy of an MP4 file whose avc1 sample entry says another picture height.
std::string patchSampleEntryHeight(const std::string& path, int height) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t entry = bytes.find("avc1");
    // The last byte written below is at entry + 31, so the file must hold at least entry + 32
    // bytes.
    if (entry == std::string::npos || entry + 32 > bytes.size()) {
        ADD_FAILURE() << "no avc1 sample entry in " << path;
        return {};
    }
    // Type, reserved (6), data reference index, pre-defined and reserved (16), width, then height.
    bytes[entry + 30] = static_cast<char>(height >> 8);
    bytes[entry + 31] = static_cast<char>(height & 0xFF);
    const std::string patched = path + ".patched.mp4";
    // The unnamed stream is closed at the end of this statement, so the copy is fully written
    // before its path is returned.
    std::ofstream(patched, std::ios::binary) << bytes;
    return patched;
}

// Goes through the app's own openAndProbeInput instead of calling the sniffers directly, so it
// also covers that the probe runs them.
TEST(KZParameterSniffers, TheAppsProbeGivesTheCroppingRuleAndReorderLevelBeforeAnyPacket) {
    TemporaryHome home("KZParameterSniffersProbe");
    const std::string uncropped = patchSampleEntryHeight(
        makeFile("1088.mp4", "-f lavfi -i color=c=gray:size=1920x1088:rate=25 -frames:v 2 -c:v libx264 "
                             "-preset ultrafast -pix_fmt yuv420p"),
        1080);
    // H.264 codes whole 16-line macroblocks, so 1080 lines are stored as 68 rows, 1088 lines, and
    // the stream's cropping removes the last 8.
    const std::string cropped = makeFile("1080.mp4", "-f lavfi -i color=c=gray:size=1920x1080:rate=25 -frames:v 4 "
                                                     "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -bf 2");
    struct Case {
        const char* label;
        std::string path;
        int height;
    };
    const Case cases[] = {
        {"coded 1088 without cropping, container 1080", uncropped, 1088},
        {"1080 with its 8-line crop", cropped, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AVFormatContext* context = nullptr;
        ASSERT_EQ(0, KZFFmpegUtils::openAndProbeInput(NSURL::fileURLWithPath(c.path), &context));
        const AVStream* stream = context->streams[0];
        EXPECT_EQ(1920, stream->codecpar->width);
        EXPECT_EQ(c.height, stream->codecpar->height);
        // The app's stream description is built from the same AVStream, so this checks that the
        // sniffed level reaches the object the app reads.
        const auto info = KZVideoStreamInfo::videoStreamInfoWithAVStream(stream);
        ASSERT_NE(nullptr, info);
        EXPECT_EQ(15, info->BFrameLevel());
        avformat_close_input(&context);
    }
}

// Compares the first packet of a plainly opened input with that of one that went through the app's
// probe. If the sniffers read from the probed context itself, its first packet would be a later
// one.
TEST(KZParameterSniffers, TheAppsProbeLeavesTheReadPositionAtTheFirstPacket) {
    TemporaryHome home("KZParameterSniffersPosition");
    // Covers both ways of sniffing: the MP4 has its H.264 parameters in the extradata, while the
    // MP3 and ADTS files need the packet pass.
    const std::string paths[] = {
        mediaFixturePath(MediaFixture::MP4WithTags),
        mediaFixturePath(MediaFixture::MP3WithID3),
        makeADTSFile("position.aac", {2, 6, 1, true, false}),
        makeFile("annexb.h264", "-f lavfi -i testsrc=size=176x144:rate=25 -frames:v 12 "
                                "-c:v libx264 -preset ultrafast -pix_fmt yuv420p"),
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        AVFormatContext* plain = nullptr;
        ASSERT_EQ(0, avformat_open_input(&plain, path.c_str(), nullptr, nullptr));
        AVFormatContext* probed = nullptr;
        ASSERT_EQ(0, KZFFmpegUtils::openAndProbeInput(NSURL::fileURLWithPath(path), &probed));
        AVPacket* expected = av_packet_alloc();
        AVPacket* actual = av_packet_alloc();
        ASSERT_GE(av_read_frame(plain, expected), 0);
        ASSERT_GE(av_read_frame(probed, actual), 0);
        EXPECT_EQ(expected->stream_index, actual->stream_index);
        EXPECT_EQ(expected->pos, actual->pos);
        // Has to hold before the bytes are compared, because std::equal reads expected->size bytes
        // from the other packet too.
        ASSERT_EQ(expected->size, actual->size);
        EXPECT_TRUE(std::equal(expected->data, expected->data + expected->size, actual->data));
        av_packet_free(&expected);
        av_packet_free(&actual);
        avformat_close_input(&plain);
        avformat_close_input(&probed);
    }
}

}  // namespace
