/*
 * Checks the codec and container rules against tables that spell out the expected answer for each
 * input. One table runs every decoder and parser test over codec 0 and the single codec bits, so
 * an entry wrongly added to a list fails just as a missing one does. Further tests cover combined
 * bits, null streams, container types 0 to 15 and the composition rules. The streams are built
 * from a bare codec number, and no test shares state with another.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

#include "app/AssetLibrary/KZMediaEnumerations.h"
#include "app/MediaSupport/KZAVMediaUtils.h"
#include "app/MediaSupport/KZStreamInfo.h"

namespace {

using U = KZAVMediaUtils;

// Codec 0 and every single codec bit.
std::vector<std::int64_t> allCodecValues() {
    std::vector<std::int64_t> values = {0};
    // Doubles from 1 up to 0x40000, which gives 19 bits and, with the leading 0, 20 values. A
    // codec bit above that bound would go untested until the bound is raised.
    for (std::int64_t bit = 1; bit <= 0x40000; bit <<= 1) values.push_back(bit);
    return values;
}

U::VideoStream video(std::int64_t codec) { return KZVideoStreamInfo::videoStreamInfoWithVideoCodec(int(codec)); }
U::AudioStream audio(std::int64_t codec) { return KZAudioStreamInfo::audioStreamInfoWithAudioCodec(int(codec)); }

// The accepted set has to be complete: a codec value that is tried but not listed is expected to
// be refused.
struct CodecRule {
    const char* name;
    std::function<bool(std::int64_t)> test;
    std::set<std::int64_t> accepted;
};

TEST(KZAVMediaUtilsCodecRules, EachTestAcceptsExactlyItsCodecs) {
    // Rules that take a stream wrap the number with video() or audio(), so each row can be driven
    // by a plain codec value. The plain and stream versions of the FFmpeg tests have equal sets,
    // which keeps the two in step.
    const std::vector<CodecRule> rules = {
        {"native video, file", [](auto c) { return U::canUseNativeDecoderForVideoStream(video(c), false); },
         {0, KZVideoCodecH264, KZVideoCodecMPEG4, KZVideoCodecMJPEG}},
        {"native video, HLS", [](auto c) { return U::canUseNativeDecoderForVideoStream(video(c), true); },
         {0, KZVideoCodecH264}},
        {"native audio, file", [](auto c) { return U::canUseNativeDecoderForAudioStream(audio(c), false); },
         {0, KZAudioCodecAAC, KZAudioCodecMP3, KZAudioCodecPCM, KZAudioCodecADPCM}},
        {"native audio, HLS", [](auto c) { return U::canUseNativeDecoderForAudioStream(audio(c), true); },
         {0, KZAudioCodecAAC, KZAudioCodecMP3}},
        {"FFmpeg video decoder", [](auto c) { return U::canUseFFmpegDecoderForVideoCodec(c); },
         {0, KZVideoCodecMJPEG}},
        {"FFmpeg video decoder, stream", [](auto c) { return U::canUseFFmpegDecoderForVideoStream(video(c)); },
         {0, KZVideoCodecMJPEG}},
        {"FFmpeg video parser", [](auto c) { return U::canUseFFmpegCodecParserForVideoCodec(c); },
         {0, KZVideoCodecH264}},
        {"FFmpeg video parser, stream", [](auto c) { return U::canUseFFmpegCodecParserForVideoStream(video(c)); },
         {0, KZVideoCodecH264}},
        {"FFmpeg audio decoder", [](auto c) { return U::canUseFFmpegDecoderForAudioCodec(c); },
         {0, KZAudioCodecPCM, KZAudioCodecADPCM}},
        {"FFmpeg audio decoder, stream", [](auto c) { return U::canUseFFmpegDecoderForAudioStream(audio(c)); },
         {0, KZAudioCodecPCM, KZAudioCodecADPCM}},
        {"FFmpeg audio parser", [](auto c) { return U::canUseFFmpegCodecParserForAudioCodec(c); },
         {0, KZAudioCodecPCM, KZAudioCodecADPCM, KZAudioCodecAAC, KZAudioCodecMP3}},
        {"FFmpeg audio parser, stream", [](auto c) { return U::canUseFFmpegCodecParserForAudioStream(audio(c)); },
         {0, KZAudioCodecPCM, KZAudioCodecADPCM, KZAudioCodecAAC, KZAudioCodecMP3}},
        {"framework video", [](auto c) { return U::canUseVortaneDecoderForVideoStream(video(c)); },
         {0, KZVideoCodecTW, KZVideoCodecTW30, KZVideoCodecTW40, KZVideoCodecWMV1, KZVideoCodecWMV2,
          KZVideoCodecWMV3, KZVideoCodecWVC1, KZVideoCodecMP43, KZVideoCodecMP42}},
        {"framework audio", [](auto c) { return U::canUseVortaneDecoderForAudioStream(audio(c)); },
         {0, KZAudioCodecMP3, KZAudioCodecEW, KZAudioCodecTarvel, KZAudioCodecSipr, KZAudioCodecAtrc,
          KZAudioCodecEwlf, KZAudioCodec161, KZAudioCodec162}},
    };
    // Runs 14 rules over 20 values, 280 checks; the message names the rule and the codec in
    // hexadecimal, since one failing line serves them all.
    for (const auto& rule : rules)
        for (std::int64_t codec : allCodecValues())
            EXPECT_EQ(rule.test(codec), rule.accepted.count(codec) == 1) << rule.name << ", codec 0x" << std::hex << codec;
}

// Each value combines a codec the test accepts alone with a second bit. PCM and ADPCM are both
// accepted singly by the FFmpeg audio decoder, yet their union is refused, so a bit test in place
// of equality would fail here.
TEST(KZAVMediaUtilsCodecRules, CodecsAreComparedExactlyNotByBit) {
    EXPECT_FALSE(U::canUseNativeDecoderForVideoStream(video(KZVideoCodecH264 | KZVideoCodecMPEG4), true));
    EXPECT_FALSE(U::canUseFFmpegDecoderForAudioCodec(KZAudioCodecPCM | KZAudioCodecADPCM));
    EXPECT_FALSE(U::canUseVortaneDecoderForAudioStream(audio(KZAudioCodecMP3 | KZAudioCodecAAC)));
}

TEST(KZAVMediaUtilsCodecRules, AMissingStreamCountsAsCodecZero) {
    // HLS is the stricter transport, so acceptance here shows that codec 0 does not depend on the
    // codecs added for files.
    EXPECT_TRUE(U::canUseNativeDecoderForVideoStream(nullptr, true));
    EXPECT_TRUE(U::canUseNativeDecoderForAudioStream(nullptr, true));
    EXPECT_TRUE(U::canUseFFmpegDecoderForVideoStream(nullptr));
    EXPECT_TRUE(U::canUseVortaneDecoderForAudioStream(nullptr));
    // Codec 0 gets past the native decoder test but is not MPEG-4 Visual, so the exact comparison
    // refuses it.
    EXPECT_FALSE(U::canPlayCompositedVideoStream(nullptr, audio(KZAudioCodecMP3)));
    // The container and the video fit; the null audio alone decides, as 0 has no MP3 bit.
    EXPECT_FALSE(U::canDecomposeContainerType(KZContainerFileTypeAVI, video(KZVideoCodecMPEG4), nullptr));
}

// The types are written as numbers rather than constants, so the table also pins the enumeration's
// values: renumbering a container type would fail here. No row has two true columns, meaning at
// most one demuxer takes a given type, and types 0, 8, 11 and 15 have none.
TEST(KZAVMediaUtilsCodecRules, DemuxersByContainerType) {
    struct Case { std::int64_t type; bool native, ffmpeg, framework; };
    const Case cases[] = {
        {0, false, false, false},  {1, true, false, false},   {2, true, false, false},  {3, false, true, false},
        {4, false, true, false},   {5, false, true, false},   {6, false, true, false},  {7, true, false, false},
        {8, false, false, false},  {9, false, false, true},   {10, false, false, true}, {11, false, false, false},
        {12, false, true, false},  {13, false, true, false},  {14, false, true, false}, {15, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U::canUseNativeDemuxerForContainerType(c.type), c.native) << c.type;
        EXPECT_EQ(U::canUseFFmpegDemuxerForContainerType(c.type), c.ffmpeg) << c.type;
        EXPECT_EQ(U::canUseVortaneDemuxerForContainerType(c.type), c.framework) << c.type;
    }
}

// The two columns are independent expectations for the two halves of the rule. DMF passes the
// decomposition test along with AVI because that test goes by container family, while MKV and MP4
// fail it with the same codecs.
TEST(KZAVMediaUtilsCodecRules, CompositionNeedsAnAVIFamilyContainerWithMPEG4AndMP3) {
    struct Case { std::int64_t container, videoCodec, audioCodec; bool composited, decomposable; };
    const Case cases[] = {
        {KZContainerFileTypeAVI, KZVideoCodecMPEG4, KZAudioCodecMP3, true, true},
        {KZContainerFileTypeDMF, KZVideoCodecMPEG4, KZAudioCodecMP3, true, true},
        {KZContainerFileTypeMKV, KZVideoCodecMPEG4, KZAudioCodecMP3, true, false},
        {KZContainerFileTypeMP4, KZVideoCodecMPEG4, KZAudioCodecMP3, true, false},
        {KZContainerFileTypeAVI, KZVideoCodecH264, KZAudioCodecMP3, false, false},
        {KZContainerFileTypeAVI, KZVideoCodecMPEG4, KZAudioCodecAAC, false, false},
        {KZContainerFileTypeAVI, KZVideoCodecMPEG4, KZAudioCodecPCM, false, false},
        // The decomposition test reads bits; the composited one needs exact codecs.
        {KZContainerFileTypeAVI, KZVideoCodecMPEG4 | KZVideoCodecH264, KZAudioCodecMP3 | KZAudioCodecAAC, false,
         true},
    };
    for (const Case& c : cases) {
        const auto v = video(c.videoCodec);
        const auto a = audio(c.audioCodec);
        EXPECT_EQ(U::canPlayCompositedVideoStream(v, a), c.composited) << c.container << "/" << c.videoCodec;
        EXPECT_EQ(U::canDecomposeContainerType(c.container, v, a), c.decomposable) << c.container << "/" << c.videoCodec;
        // The combined answer is derived from the two columns, so only the AVI and DMF rows with
        // exact MPEG-4 and MP3 expect true.
        EXPECT_EQ(U::isCompositionPlaybackSupportedForContainerType(c.container, v, a), c.composited && c.decomposable)
            << c.container << "/" << c.videoCodec;
    }
}

}  // namespace
