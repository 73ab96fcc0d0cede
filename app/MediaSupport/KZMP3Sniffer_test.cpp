/*
 * Checks the sniffer's header arithmetic, packet handling and exported parameters, first on
 * hand-made bytes and then on files encoded by the ffmpeg tool. The hand-made frames come from
 * frameBytes(), which puts a header word before a filler body, so the expected numbers follow from
 * the word alone. The last test encodes its streams in one run, feeds their packets to a sniffer
 * and compares the export with what the library's probing found. It needs an ffmpeg command that
 * has the libmp3lame and mp2 encoders.
 */
#include "app/MediaSupport/KZMP3Sniffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>

#include "tests/support/process_temporary_paths.h"
}

namespace {

// One header word and the fields it should parse to. For a refused word the numbers stay zero and
// are not compared.
struct HeaderCase {
    const char* label;
    std::uint32_t word;
    bool valid;
    int layer, sampleRate, bitRate, channels, frameBytes, samples;
    bool crc;
};

TEST(KZMPEGAudioHeader, HeadersOfEveryVersionAndLayerAndTheRefusedOnes) {
    // In 0xFFFB9000 the version bits are 11 (MPEG-1), the layer bits 01 (layer 3) and the CRC bit
    // is set, which means no CRC. The 9 selects 128 kb/s and the next bits 44100 Hz, so the frame
    // is 144 * 128000 / 44100 = 417 bytes. In 0xFFFB9200 the padding bit adds one byte.
    const HeaderCase cases[] = {
        {"MPEG-1 layer 3 44.1 kHz 128 kb/s stereo", 0xFFFB9000, true, 3, 44100, 128000, 2, 417, 1152, false},
        {"same, padded", 0xFFFB9200, true, 3, 44100, 128000, 2, 418, 1152, false},
        {"MPEG-2 layer 3 22.05 kHz 64 kb/s mono", 0xFFF380C0, true, 3, 22050, 64000, 1, 208, 576, false},
        {"MPEG-2.5 layer 3 11.025 kHz 8 kb/s", 0xFFE31000, true, 3, 11025, 8000, 2, 52, 576, false},
        {"MPEG-1 layer 2 48 kHz 192 kb/s", 0xFFFDA400, true, 2, 48000, 192000, 2, 576, 1152, false},
        {"MPEG-2 layer 2 24 kHz 32 kb/s", 0xFFF54400, true, 2, 24000, 32000, 2, 192, 1152, false},
        {"MPEG-1 layer 1 32 kHz 32 kb/s", 0xFFFF1800, true, 1, 32000, 32000, 2, 48, 384, false},
        {"MPEG-1 layer 1 with CRC", 0xFFFE1800, true, 1, 32000, 32000, 2, 48, 384, true},
        {"bad sync", 0xFF7B9000, false, 0, 0, 0, 0, 0, 0, false},
        {"layer 0", 0xFFF99000, false, 0, 0, 0, 0, 0, 0, false},
        {"bit-rate index 15", 0xFFFBF000, false, 0, 0, 0, 0, 0, 0, false},
        {"sample-rate index 3", 0xFFFB9C00, false, 0, 0, 0, 0, 0, 0, false},
        {"free format", 0xFFFB0000, false, 0, 0, 0, 0, 0, 0, false},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.label);
        KZMPEGAudioHeader header;
        // A wrong verdict ends the whole test, because the fields mean nothing when the word was
        // refused.
        ASSERT_EQ(c.valid, KZParseMPEGAudioHeader(c.word, &header));
        if (!c.valid) continue;
        EXPECT_EQ(c.layer, header.layer);
        EXPECT_EQ(c.sampleRate, header.sampleRate);
        EXPECT_EQ(c.bitRate, header.bitRate);
        EXPECT_EQ(c.channels, header.channels);
        EXPECT_EQ(c.frameBytes, header.frameBytes);
        EXPECT_EQ(c.samples, header.samplesPerFrame);
        EXPECT_EQ(c.crc, header.hasCRC);
    }
}

// Builds a packet of `size` bytes that starts with the header word. The size must be at least 4,
// since the header bytes are written without a range check.
std::vector<std::uint8_t> frameBytes(std::uint32_t word, int size) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 0x55);
    // The highest byte goes first, the order in which decode() puts the word together again:
    // shifts of 24, 16, 8 and 0.
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(word >> (24 - 8 * i));
    return bytes;
}

TEST(KZMP3Sniffer, PacketsGiveTheFirstFrameOrFail) {
    // Bit-rate index 1 and sample-rate index 2 give 32 kb/s at 32000 Hz, a 48-byte layer 1 frame
    // that keeps the packets below short.
    const std::vector<std::uint8_t> layer1 = frameBytes(0xFFFF1800, 48);
    std::vector<std::uint8_t> twoFrames = layer1;
    twoFrames.insert(twoFrames.end(), layer1.begin(), layer1.end());
    std::vector<std::uint8_t> zeroLed(3, 0);
    zeroLed.insert(zeroLed.end(), layer1.begin(), layer1.end());
    // An ID3v1 tag is 128 bytes long. decode() looks at the first three letters alone and then
    // takes the whole packet, so the filler does not matter.
    std::vector<std::uint8_t> tag(128, ' ');
    tag[0] = 'T', tag[1] = 'A', tag[2] = 'G';
    // With 47 of the 48 bytes the header still parses, so it is the length check that must refuse
    // this packet.
    const std::vector<std::uint8_t> truncated(layer1.begin(), layer1.end() - 1);
    struct Case {
        const char* label;
        std::vector<std::uint8_t> packet;
        int consumed;
        int samples;
    };
    // A consumed count includes the skipped zeros, so three zeros and a 48-byte frame give 51. In
    // the packet of zeros the skipping uses up all 8 bytes and none are left for a header.
    const Case cases[] = {
        {"one frame", layer1, 48, 384},
        {"two frames: cut to the first", twoFrames, 48, 384},
        {"leading zeros consumed with the frame", zeroLed, 51, 384},
        {"ID3v1 tag consumed whole", tag, 128, 0},
        {"incomplete frame", truncated, AVERROR_INVALIDDATA, 0},
        {"only zeros", std::vector<std::uint8_t>(8, 0), AVERROR_INVALIDDATA, 0},
        {"shorter than a header", {0xFF, 0xFB, 0x90}, AVERROR_INVALIDDATA, 0},
        {"empty", {}, AVERROR_INVALIDDATA, 0},
        {"bad header", frameBytes(0xFFFBF000, 64), AVERROR_INVALIDDATA, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new sniffer for each packet, since hasFrame() stays true once a frame has been seen.
        KZMP3Sniffer sniffer;
        const KZMP3Sniffer::Result result = sniffer.decode(c.packet.data(), static_cast<int>(c.packet.size()));
        EXPECT_EQ(c.consumed, result.consumed);
        EXPECT_EQ(c.samples, result.sampleCount);
        EXPECT_EQ(c.samples != 0, sniffer.hasFrame());
    }
}

TEST(KZMP3Sniffer, ExportWritesTheFrameParametersAndKeepsAKnownBitRate) {
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    KZMP3Sniffer sniffer;
    // Without a frame the export returns at once, so the freshly allocated parameters keep their
    // zero sample rate.
    sniffer.exportToCodecParameters(parameters);
    EXPECT_EQ(0, parameters->sample_rate) << "nothing before a frame";
    // This word is MPEG-2 layer 3 at 64 kb/s and 22050 Hz, and its channel mode 3 means mono,
    // which the layout check below relies on.
    const std::vector<std::uint8_t> frame = frameBytes(0xFFF380C0, 208);
    ASSERT_EQ(208, sniffer.decode(frame.data(), 208).consumed);
    sniffer.exportToCodecParameters(parameters);
    EXPECT_EQ(22050, parameters->sample_rate);
    EXPECT_EQ(576, parameters->frame_size);
    EXPECT_EQ(64000, parameters->bit_rate);
    EXPECT_EQ(AV_SAMPLE_FMT_S16P, parameters->format);
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    EXPECT_EQ(0, av_channel_layout_compare(&parameters->ch_layout, &mono));
    // No entry of the bit-rate tables is 99 kb/s, so finding this value after a second export
    // shows that it was left alone.
    parameters->bit_rate = 99000;
    sniffer.exportToCodecParameters(parameters);
    EXPECT_EQ(99000, parameters->bit_rate);
    avcodec_parameters_free(&parameters);

    EXPECT_EQ(AV_SAMPLE_FMT_S16, KZMP3Sniffer(AV_CODEC_ID_MP3, AV_SAMPLE_FMT_S16).sampleFormat());
    // MP3-on-MP4 gets the planar format even when interleaved 16-bit is requested, and a request
    // for float falls back to planar as well.
    EXPECT_EQ(AV_SAMPLE_FMT_S16P, KZMP3Sniffer(AV_CODEC_ID_MP3ON4, AV_SAMPLE_FMT_S16).sampleFormat());
    EXPECT_EQ(AV_SAMPLE_FMT_S16P, KZMP3Sniffer(AV_CODEC_ID_MP3, AV_SAMPLE_FMT_FLTP).sampleFormat());
}

TEST(KZMP3Sniffer, CorruptedFramesNeverReadOutsideThePacket) {
    const std::vector<std::uint8_t> frame = frameBytes(0xFFFB9000, 417);
    // Lengths 0 to 3 are too short for a header. From 4 to 8 the header parses but claims 417
    // bytes, more than the packet holds.
    for (std::size_t length = 0; length <= 8; ++length) {
        std::vector<std::uint8_t> cut(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(length));
        KZMP3Sniffer sniffer;
        EXPECT_EQ(AVERROR_INVALIDDATA, sniffer.decode(cut.data(), static_cast<int>(cut.size())).consumed);
    }
    // Flips each header bit in turn, highest first: bit 22 is mask 0x02 of byte 2, the padding
    // bit, which makes the frame 418 bytes and so too long for the packet. Flips that shrink the
    // frame may still be accepted, hence the two permitted outcomes.
    for (int bit = 0; bit < 32; ++bit) {
        std::vector<std::uint8_t> flipped = frame;
        flipped[static_cast<std::size_t>(bit / 8)] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
        KZMP3Sniffer sniffer;
        const KZMP3Sniffer::Result result = sniffer.decode(flipped.data(), static_cast<int>(flipped.size()));
        EXPECT_TRUE(result.consumed == AVERROR_INVALIDDATA ||
                    (result.consumed > 0 && result.consumed <= static_cast<int>(flipped.size())))
            << bit;
    }
}

// Streams made with the ffmpeg command line: the sniffer's parameters match what the library's probing finds.
struct MP3StreamCase {
    const char* label;
    // Output options, placed just before this case's path on the command line because ffmpeg
    // applies them to the output that follows.
    const char* arguments;
    const char* extension;
    int sampleRate;
    int channels;
    int frameSize;
};

// All the cases' files, made by one ffmpeg run (the tool's start-up dominates); empty on failure.
std::vector<std::string> makeMP3Streams(const std::vector<MP3StreamCase>& cases) {
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                          "sine=frequency=440:sample_rate=48000:duration=0.3";
    std::vector<std::string> paths;
    for (const MP3StreamCase& c : cases) {
        // The number of paths so far makes each name unique: the first file gets 0, the next 1.
        paths.push_back(processTemporaryPath("kz_mp3_sniffer_" + std::to_string(paths.size()), c.extension).string());
        command += " " + std::string(c.arguments) + " '" + paths.back() + "'";
    }
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << command;
        return {};
    }
    return paths;
}

TEST(KZMP3Sniffer, StreamsMadeByTheEncoderGiveTheProbedParameters) {
    const std::vector<MP3StreamCase> cases = {
        {"MPEG-2 layer 3, 22.05 kHz mono", "-ar 22050 -ac 1 -c:a libmp3lame -b:a 32k", ".mp3", 22050, 1, 576},
        {"MPEG-1 layer 3, 44.1 kHz stereo", "-ar 44100 -ac 2 -c:a libmp3lame -b:a 128k", ".mp3", 44100, 2, 1152},
        {"MPEG-1 layer 2, 48 kHz stereo", "-ar 48000 -ac 2 -c:a mp2 -b:a 192k", ".mp2", 48000, 2, 1152},
    };
    const std::vector<std::string> paths = makeMP3Streams(cases);
    // An encoder failure returns no paths, so this stops the test before paths[i] is read.
    ASSERT_EQ(cases.size(), paths.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const MP3StreamCase& c = cases[i];
        const std::string& path = paths[i];
        SCOPED_TRACE(c.label);
        AVFormatContext* context = nullptr;
        ASSERT_EQ(0, avformat_open_input(&context, path.c_str(), nullptr, nullptr));
        ASSERT_GE(avformat_find_stream_info(context, nullptr), 0);
        AVCodecParameters* sniffed = avcodec_parameters_alloc();
        KZMP3Sniffer sniffer;
        AVPacket* packet = av_packet_alloc();
        int frames = 0;
        while (av_read_frame(context, packet) >= 0) {
            const KZMP3Sniffer::Result result = sniffer.decode(packet->data, packet->size);
            if (result.sampleCount > 0) {
                ++frames;
                EXPECT_EQ(c.frameSize, result.sampleCount);
                // The frame must fit in the packet the demuxer gave.
                EXPECT_LE(result.consumed, packet->size);
            }
            av_packet_unref(packet);
        }
        // At 0.3 seconds each stream holds around a dozen frames, for example 13230 samples / 1152
        // at 44.1 kHz, so more than three is a loose lower bound.
        EXPECT_GT(frames, 3);
        sniffer.exportToCodecParameters(sniffed);
        // Borrowed from the context, so the comparisons have to come before avformat_close_input()
        // frees it.
        const AVCodecParameters* probed = context->streams[0]->codecpar;
        EXPECT_EQ(c.sampleRate, sniffed->sample_rate);
        EXPECT_EQ(probed->sample_rate, sniffed->sample_rate);
        EXPECT_EQ(c.channels, sniffed->ch_layout.nb_channels);
        EXPECT_EQ(0, av_channel_layout_compare(&probed->ch_layout, &sniffed->ch_layout));
        EXPECT_EQ(c.frameSize, sniffed->frame_size);
        EXPECT_EQ(probed->frame_size, sniffed->frame_size);
        av_packet_free(&packet);
        avcodec_parameters_free(&sniffed);
        avformat_close_input(&context);
        std::filesystem::remove(path);
    }
}

}  // namespace
