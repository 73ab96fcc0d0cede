/*
 * Checks the sniffer against silent ADTS frames and configurations from the support helpers,
 * streams encoded by the ffmpeg command line, and damaged copies of both kinds of frame. One table
 * of ADTS cases serves three tests: the sniffer's own results, the library's probing of the same
 * streams, and cuts and bit flips. sniffFrames carries the usual path, feeding packets and reading
 * the outcome back through exportToCodecParameters. The tests of encoded and probed streams write
 * temporary files, and the encoded one needs ffmpeg on the command path.
 */
#include "app/MediaSupport/KZAACSniffer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/adts_writer.h"
#include "tests/support/process_temporary_paths.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

struct Sniffed {
    int sampleRate = 0, frameSize = 0, channels = 0, profile = 0;
};

// The sniffer is passed by reference and keeps its state, so a test can lock it first and continue
// here. With no frames this just exports what is known so far.
Sniffed sniffFrames(KZAACSniffer& sniffer, const std::vector<std::vector<std::uint8_t>>& frames) {
    for (const auto& frame : frames) {
        const KZAACSniffer::Result result = sniffer.decode(frame.data(), frame.size());
        EXPECT_EQ(static_cast<int>(frame.size()), result.consumed);
    }
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    sniffer.exportToCodecParameters(parameters);
    const Sniffed sniffed{parameters->sample_rate, parameters->frame_size, parameters->ch_layout.nb_channels,
                          parameters->profile};
    EXPECT_EQ(AV_SAMPLE_FMT_FLTP, parameters->format);
    // The values were copied out above, because this frees the parameters together with their
    // channel layout.
    avcodec_parameters_free(&parameters);
    return sniffed;
}

struct ADTSCase {
    const char* label;
    ADTSFrameOptions options;
    Sniffed expected;
};

// The options begin with object type, sampling index, channel configuration, SBR and CRC. Index 6
// is a 24000 Hz core, so an SBR payload makes it 48000 Hz and 2048 samples. Mono with SBR is
// expected as two channels, through the assumed parametric stereo; stereo with SBR stays at two
// with the plain HE profile.
const ADTSCase kADTSCases[] = {
    {"HE-AAC mono, 24 kHz core: implicit parametric stereo", {2, 6, 1, true, false}, {48000, 2048, 2, FF_PROFILE_AAC_HE_V2}},
    {"HE-AAC stereo, 24 kHz core", {2, 6, 2, true, false}, {48000, 2048, 2, FF_PROFILE_AAC_HE}},
    {"LC mono at 24 kHz", {2, 6, 1, false, false}, {24000, 1024, 1, FF_PROFILE_AAC_LOW}},
    {"LC stereo at 44.1 kHz with a CRC", {2, 4, 2, false, true}, {44100, 1024, 2, FF_PROFILE_AAC_LOW}},
    {"Main mono at 48 kHz", {1, 3, 1, false, false}, {48000, 1024, 1, FF_PROFILE_AAC_MAIN}},
    {"LC stereo in short windows with TNS, 16 kHz", {2, 8, 2, false, false, true, true}, {16000, 1024, 2, FF_PROFILE_AAC_LOW}},
    {"HE-AAC stereo in a common short window with an M/S mask", {2, 6, 2, true, false, true, false, true}, {48000, 2048, 2, FF_PROFILE_AAC_HE}},
    {"channels from the first of two program configurations", {2, 4, 0, false, false, false, false, false, 2}, {44100, 1024, 1, FF_PROFILE_AAC_LOW}},
    {"HE-AAC mono in a long window with TNS", {2, 6, 1, true, false, false, true}, {48000, 2048, 2, FF_PROFILE_AAC_HE_V2}},
};

TEST(KZAACSniffer, ADTSStreamsGiveRateFrameSizeChannelsAndProfileWithTheSBRRule) {
    for (const ADTSCase& c : kADTSCases) {
        SCOPED_TRACE(c.label);
        KZAACSniffer sniffer;
        // Zero rate and channels and no extradata: what is reported below must come from the
        // frames themselves.
        ASSERT_EQ(0, sniffer.initialize(0, 0, nullptr, 0));
        const std::vector<std::uint8_t> frame = writeSilentADTSFrame(c.options);
        const KZAACSniffer::Result first = sniffer.decode(frame.data(), frame.size());
        EXPECT_EQ(c.expected.frameSize, first.sampleCount);
        // Two more copies go through the locked state, where a matching header must keep the SBR
        // findings of the first frame.
        const Sniffed sniffed = sniffFrames(sniffer, {frame, frame});
        EXPECT_EQ(c.expected.sampleRate, sniffed.sampleRate);
        EXPECT_EQ(c.expected.frameSize, sniffed.frameSize);
        EXPECT_EQ(c.expected.channels, sniffed.channels);
        EXPECT_EQ(c.expected.profile, sniffed.profile);
    }
}

// Holds the table's expectations against the library's decoder, so that a mistake shared by the
// frame writer and the sniffer would show. The profile is not compared here.
TEST(KZAACSniffer, TheLibrarysOwnDecoderReadsTheWrittenStreamsAlike) {
    av_log_set_level(AV_LOG_QUIET);
    for (const ADTSCase& c : kADTSCases) {
        SCOPED_TRACE(c.label);
        const std::string path = processTemporaryPath("kz_aac_sniffer", ".aac").string();
        ASSERT_TRUE(writeSilentADTSFile(path, c.options, 20));
        AVFormatContext* context = nullptr;
        ASSERT_EQ(0, avformat_open_input(&context, path.c_str(), nullptr, nullptr));
        // Probing fills in the codec parameters. They belong to the context and must be read
        // before it is closed.
        ASSERT_GE(avformat_find_stream_info(context, nullptr), 0);
        const AVCodecParameters* probed = context->streams[0]->codecpar;
        EXPECT_EQ(c.expected.sampleRate, probed->sample_rate);
        EXPECT_EQ(c.expected.frameSize, probed->frame_size);
        EXPECT_EQ(c.expected.channels, probed->ch_layout.nb_channels);
        avformat_close_input(&context);
        std::filesystem::remove(path);
    }
}

TEST(KZAACSniffer, AudioSpecificConfigsOfOtherObjectTypesOrBadFieldsFail) {
    struct Case {
        const char* label;
        std::vector<std::uint8_t> config;
        int expected;
    };
    std::vector<std::uint8_t> shortFrames = writeAudioSpecificConfig(2, 4, 2);
    // Object type, sampling index and channel configuration take 5 + 4 + 4 = 13 bits, so the flag
    // is bit 13: the sixth bit of the second byte, 0x04.
    shortFrames[1] |= 0x04;  // the 960-sample frame flag
    // Type 42 exercises the escape of readObjectType. The single byte 0x12 holds object type 2 and
    // three of the four index bits, so it must fail as truncated.
    const Case cases[] = {
        {"Main", writeAudioSpecificConfig(1, 4, 2), 0},
        {"LC", writeAudioSpecificConfig(2, 4, 2), 0},
        {"LTP", writeAudioSpecificConfig(4, 4, 2), 0},
        {"SSR", writeAudioSpecificConfig(3, 4, 2), KZAVErrorNotImplemented},
        {"ER AAC LD", writeAudioSpecificConfig(23, 4, 2), KZAVErrorNotImplemented},
        {"escaped object type 42", writeAudioSpecificConfig(42, 4, 2), KZAVErrorNotImplemented},
        {"sampling index 13", writeAudioSpecificConfig(2, 13, 2), AVERROR_INVALIDDATA},
        {"channel configuration 9", writeAudioSpecificConfig(2, 4, 9), AVERROR_INVALIDDATA},
        {"960-sample frames", shortFrames, KZAVErrorNotImplemented},
        {"one byte", {0x12}, AVERROR_INVALIDDATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KZAACSniffer sniffer;
        // The usable rate and channel count passed along must not rescue a bad configuration:
        // extradata alone decides.
        EXPECT_EQ(c.expected, sniffer.initialize(44100, 2, c.config.data(), c.config.size()));
    }
    // The code must stay -78 whatever number ENOSYS has on the machine running the tests.
    EXPECT_EQ(-78, KZAVErrorNotImplemented);
}

TEST(KZAACSniffer, ExplicitSBRInTheConfigurationDoublesRawBlocks) {
    // Object type 5, 24 kHz, mono, extension at 48 kHz, core LC: 00101 0110 0001 0011 00010 000
    const std::vector<std::uint8_t> config = {0x2B, 0x09, 0x88, 0x00};
    KZAACSniffer sniffer;
    ASSERT_EQ(0, sniffer.initialize(0, 0, config.data(), config.size()));
    EXPECT_EQ(1, sniffer.configuration().sbr);
    EXPECT_EQ(48000, sniffer.configuration().extensionSampleRate);
    EXPECT_EQ(24000, sniffer.configuration().sampleRate);
    // The frame is written without an SBR payload, so the doubling can come only from the
    // configuration.
    std::vector<std::uint8_t> frame = writeSilentADTSFrame({2, 6, 1, false, false});
    // Cuts off the 7-byte ADTS header. Left in place, it would reset sbr to -1 before the lock and
    // lose the explicit signalling.
    const std::vector<std::uint8_t> rawBlock(frame.begin() + 7, frame.end());
    const Sniffed sniffed = sniffFrames(sniffer, {rawBlock});
    EXPECT_EQ(48000, sniffed.sampleRate);
    EXPECT_EQ(2048, sniffed.frameSize);
}

TEST(KZAACSniffer, SBRSeenOnlyAfterTheFirstFrameOrBeforeAnyChannelIsIgnored) {
    KZAACSniffer late;
    ASSERT_EQ(0, late.initialize(0, 0, nullptr, 0));
    // The first frame locks 24000 Hz and 1024 samples. The second has the same header, so the lock
    // holds and its SBR payload comes too late to count.
    const Sniffed lateSniffed =
        sniffFrames(late, {writeSilentADTSFrame({2, 6, 2, false, false}), writeSilentADTSFrame({2, 6, 2, true, false})});
    EXPECT_EQ(24000, lateSniffed.sampleRate);
    EXPECT_EQ(1024, lateSniffed.frameSize);

    // A block of a fill element with an SBR payload and nothing else gives no samples.
    std::vector<std::uint8_t> frame = writeSilentADTSFrame({2, 6, 1, true, false});
    std::vector<std::uint8_t> fillOnly(frame.begin() + 7, frame.end());
    // Drop the single channel element: 3 + 4 + 8 + 11 + 9 + 3 bits = 38 bits, shift the rest left.
    std::vector<std::uint8_t> shifted(fillOnly.size(), 0);
    // Bit 38 moves to bit 0, so the block now opens with its fill element.
    for (std::size_t bit = 38; bit < fillOnly.size() * 8; ++bit)
        if ((fillOnly[bit / 8] >> (7 - bit % 8)) & 1) shifted[(bit - 38) / 8] |= static_cast<std::uint8_t>(0x80 >> ((bit - 38) % 8));
    KZAACSniffer early;
    ASSERT_EQ(0, early.initialize(24000, 1, nullptr, 0));
    const KZAACSniffer::Result result = early.decode(shifted.data(), shifted.size());
    EXPECT_GT(result.consumed, 0);
    EXPECT_EQ(0, result.sampleCount);
    // SBR stays unsignalled rather than absent, so a later packet with a channel element could
    // still bring it in.
    EXPECT_EQ(-1, early.configuration().sbr);
    EXPECT_FALSE(early.locked());
}

TEST(KZAACSniffer, ASectionWithoutItsScaleFactorsIsMalformed) {
    // A single channel element whose one section uses codebook 1, cut off before its scale factor.
    // 000 0000 | gain 200 | ics info 0 00 0 000001 0 | codebook 0001, length 00001
    const std::vector<std::uint8_t> block = {0x01, 0x90, 0x00, 0x84, 0x20};
    KZAACSniffer sniffer;
    // Without an ADTS header the block is read as object type 2 with sampling index 4, which
    // initialize derives from 44100.
    ASSERT_EQ(0, sniffer.initialize(44100, 2, nullptr, 0));
    EXPECT_EQ(AVERROR_INVALIDDATA, sniffer.decode(block.data(), block.size()).consumed);
    EXPECT_FALSE(sniffer.locked());
}

// The ADTS frames of a file, split by the frame length of each header.
std::vector<std::vector<std::uint8_t>> adtsFramesOfFile(const std::filesystem::path& path) {
    std::vector<std::uint8_t> bytes(std::filesystem::file_size(path));
    FILE* file = std::fopen(path.c_str(), "rb");
    // A failed read is recorded but does not stop the function, so the file is still closed below.
    if (!file || std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size()) ADD_FAILURE() << path;
    if (file) std::fclose(file);
    std::vector<std::vector<std::uint8_t>> frames;
    // A whole 7-byte header must remain, since the length is taken from bytes 3 to 5.
    for (std::size_t at = 0; at + 7 <= bytes.size();) {
        if (bytes[at] != 0xFF || (bytes[at + 1] & 0xF0) != 0xF0) {
            ADD_FAILURE() << "no sync word at " << at;
            break;
        }
        // The 13-bit length is spread over the low two bits of byte 3, all of byte 4 and the top
        // three of byte 5. Values 0, 46 and 2 give 46 * 8 + 2 = 370 bytes, header included.
        const std::size_t length = (std::size_t{bytes[at + 3] & 3u} << 11) | (std::size_t{bytes[at + 4]} << 3) |
                                   (bytes[at + 5] >> 5);
        // A length below 7 cannot hold its own header, and 0 would keep the loop in place for
        // ever. A last frame cut short is dropped without a failure.
        if (length < 7 || at + length > bytes.size()) break;
        frames.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return frames;
}

// Streams of the command line's encoder carry coded spectra, scale factors, noise bands, intensity stereo and
// short windows: every block is read to its end element and the configuration locks at the first one.
TEST(KZAACSniffer, EncodedBlocksAreReadThroughTheirCodedBandsToTheEnd) {
    // The clicks are 3 ms at 0.9 in every 250 ms over a quiet sine, sudden enough to call for
    // short windows. The 7350 Hz sine lasts two seconds because one second holds only about 7
    // frames of 1024 samples, too few for the check on the frame count below.
    const struct {
        const char* label;
        const char* input;
        int sampleRate, channels;
        const char* bitRate;
    } cases[] = {
        {"mono sine, 24 kHz", "sine=f=440:d=1:r=24000", 24000, 1, "32k"},
        {"mono sine, 7.35 kHz (the 8 kHz bands)", "sine=f=440:d=2:r=7350", 7350, 1, "16k"},
        {"stereo clicks in short windows, 44.1 kHz",
         "aevalsrc='if(lt(mod(t\\,0.25)\\,0.003)\\,0.9\\,0.05*sin(2*PI*440*t))':s=44100:d=1", 44100, 2, "128k"},
        {"stereo pink noise with noise bands and intensity stereo, 48 kHz", "anoisesrc=d=1:c=pink:r=48000", 48000, 2,
         "40k"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::filesystem::path path = processTemporaryPath("kz_aac_sniffer_encoded", ".aac");
        // The input goes in double quotes because the click expression has single quotes of its
        // own. The two aac options turn on noise substitution and intensity stereo.
        const std::string command = std::string("ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"") +
                                    c.input + "\" -ac " + std::to_string(c.channels) +
                                    " -c:a aac -aac_pns 1 -aac_is 1 -b:a " + c.bitRate + " -f adts '" + path.string() + "'";
        ASSERT_EQ(0, std::system(command.c_str())) << command;
        const std::vector<std::vector<std::uint8_t>> frames = adtsFramesOfFile(path);
        // The frames are in memory by now, so a later failed assertion leaves no file behind.
        std::filesystem::remove(path);
        ASSERT_GT(frames.size(), 10u);
        KZAACSniffer sniffer;
        ASSERT_EQ(0, sniffer.initialize(0, 0, nullptr, 0));
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const KZAACSniffer::Result result = sniffer.decode(frames[i].data(), frames[i].size());
            ASSERT_EQ(static_cast<int>(frames[i].size()), result.consumed) << "frame " << i;
            EXPECT_EQ(1024, result.sampleCount) << "frame " << i;
            EXPECT_TRUE(sniffer.locked()) << "frame " << i;
        }
        // Damaged coded bands never lead a read astray: each flipped bit gives the frame or invalid data.
        const std::vector<std::uint8_t>& sample = frames[frames.size() / 2];
        // Starts at bit 56, past the 7-byte header, so the flips hit the raw data block and the
        // packet is still taken as ADTS.
        for (std::size_t bit = 7 * 8; bit < sample.size() * 8; ++bit) {
            std::vector<std::uint8_t> flipped = sample;
            flipped[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
            // A fresh sniffer for each flip keeps one damaged frame from influencing the next.
            KZAACSniffer damaged;
            ASSERT_EQ(0, damaged.initialize(0, 0, nullptr, 0));
            const int consumed = damaged.decode(flipped.data(), flipped.size()).consumed;
            // A flip may still leave a readable block, so both outcomes are accepted, but no
            // partial count and no other error.
            EXPECT_TRUE(consumed == static_cast<int>(flipped.size()) || consumed == AVERROR_INVALIDDATA) << bit;
        }
        // No more packets are fed: this exports what the undamaged stream left in the sniffer.
        const Sniffed sniffed = sniffFrames(sniffer, {});
        EXPECT_EQ(c.sampleRate, sniffed.sampleRate);
        EXPECT_EQ(1024, sniffed.frameSize);
        EXPECT_EQ(c.channels, sniffed.channels);
        EXPECT_EQ(FF_PROFILE_AAC_LOW, sniffed.profile);
    }
}

TEST(KZAACSniffer, MalformedPacketsFailWithoutChangingTheConfiguration) {
    struct Case {
        const char* label;
        std::vector<std::uint8_t> packet;
    };
    std::vector<std::uint8_t> badIndex = writeSilentADTSFrame({2, 6, 2, false, false});
    // The mask 0xC3 keeps the profile, the private bit and the first channel bit; the four bits
    // between them are the sampling index.
    badIndex[2] = static_cast<std::uint8_t>((badIndex[2] & 0xC3) | (13 << 2));
    std::vector<std::uint8_t> reservedCodebook = writeSilentADTSFrame({2, 6, 1, false, false});
    // After the 7-byte header, the element's 3 + 4 + 8 + 11 = 26 bits put the first section's
    // codebook at bits 26 to 29 of the block, which are the 0x3C bits of byte 10.
    reservedCodebook[10] = static_cast<std::uint8_t>((reservedCodebook[10] & ~0x3C) | (12 << 2));
    // The three-byte packet has a full sync word, so it is read as ADTS and must fail inside the
    // header.
    const Case cases[] = {
        {"sampling index 13", badIndex},
        {"reserved codebook 12", reservedCodebook},
        {"header cut short", {0xFF, 0xF1, 0x58}},
        {"no end element", {0x00, 0xC8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KZAACSniffer sniffer;
        ASSERT_EQ(0, sniffer.initialize(0, 0, nullptr, 0));
        EXPECT_EQ(AVERROR_INVALIDDATA, sniffer.decode(c.packet.data(), c.packet.size()).consumed);
        EXPECT_FALSE(sniffer.locked());
    }
    KZAACSniffer sniffer;
    ASSERT_EQ(0, sniffer.initialize(0, 0, nullptr, 0));
    // An empty packet is no error. The size is tested before the data, so the null pointer is not
    // read.
    EXPECT_EQ(0, sniffer.decode(nullptr, 0).consumed);
}

TEST(KZAACSniffer, TruncatedAndBitFlippedFramesNeverReadOutOfBounds) {
    for (const ADTSCase& c : kADTSCases) {
        const std::vector<std::uint8_t> frame = writeSilentADTSFrame(c.options);
        for (std::size_t length = 1; length < frame.size(); ++length) {
            // Each cut gets a vector of its own, so a read past its end leaves the allocation
            // instead of finding the rest of the frame. No result is compared: such a read would
            // show as a crash or under a memory checker.
            const std::vector<std::uint8_t> cut(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(length));
            KZAACSniffer sniffer;
            ASSERT_EQ(0, sniffer.initialize(0, 0, nullptr, 0));
            sniffer.decode(cut.data(), cut.size());
        }
        // The header is flipped too. A broken sync word sends the packet down the raw block path
        // with the zero settings of initialize.
        for (std::size_t bit = 0; bit < frame.size() * 8; ++bit) {
            std::vector<std::uint8_t> flipped = frame;
            flipped[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
            KZAACSniffer sniffer;
            ASSERT_EQ(0, sniffer.initialize(0, 0, nullptr, 0));
            const KZAACSniffer::Result result = sniffer.decode(flipped.data(), flipped.size());
            // An unlocked sniffer means that the packet failed or gave no samples, and nothing
            // more is asked of it. A locked one must have accepted this packet, its first.
            if (!sniffer.locked()) continue;
            EXPECT_EQ(static_cast<int>(flipped.size()), result.consumed) << bit;
            EXPECT_TRUE(result.sampleCount == 1024 || result.sampleCount == 2048) << bit;
            // A damaged program configuration element can announce many channels, so the limit is
            // checked on the result.
            EXPECT_LE(sniffer.configuration().channels, KZAACSniffer::kMaximumChannels) << bit;
        }
    }
}

}  // namespace
