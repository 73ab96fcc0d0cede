/*
 * Checks the sniffer against two kinds of input: bit streams built by hand, and short clips
 * encoded by ffmpeg whose parameters libavformat has probed. For the first kind a bit writer
 * produces parameter set and slice payloads, and the Annex B helpers put start codes and NAL
 * headers before them; the slice payload depends on field widths that the sequence set declares.
 * Damage tests cut or flip such bytes and ask for a defined answer and a positive size. The
 * encoded clips need an ffmpeg with libx264 on the path.
 */
#include "app/MediaSupport/KZH264Sniffer.h"
#include "app/MediaSupport/KZH264SnifferParser.h"
#include "tests/support/process_temporary_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Writes fields most significant bit first, for hand-made parameter sets.
class BitWriter {
public:
    // The count may be 0, which writes nothing, and at most 32, the width of the value.
    void bits(std::uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i) bit((value >> i) & 1);
    }
    // A fresh zero byte is appended at each multiple of eight bits, so the unwritten low bits of
    // the last byte are already zero padding.
    void bit(unsigned value) {
        if (used_ % 8 == 0) bytes_.push_back(0);
        if (value) bytes_.back() |= static_cast<std::uint8_t>(0x80 >> (used_ % 8));
        ++used_;
    }
    // Unsigned Exp-Golomb: value + 1 in binary, preceded by one zero for every bit after its
    // first. For 5 the code is 6 (110), the length is 2 and the bits are 00110; for 0 it is a
    // single 1. The largest value that fits is 2^32 - 2, whose code takes 32 bits.
    void ue(std::uint32_t value) {
        const std::uint64_t code = std::uint64_t{value} + 1;
        int length = 0;
        while ((code >> length) > 1) ++length;
        bits(0, length);
        bits(static_cast<std::uint32_t>(code), length + 1);
    }
    // Signed values alternate around zero: 1 becomes 1, -1 becomes 2, 2 becomes 3. The range ends
    // at -2147483647, which maps to 2^32 - 2, the largest value ue takes.
    void se(std::int32_t value) {
        ue(value > 0 ? 2 * static_cast<std::uint32_t>(value) - 1 : 2 * static_cast<std::uint32_t>(-std::int64_t{value}));
    }
    // Call it once, as the last step: it appends to the same bytes, so a second call would add
    // another stop bit.
    std::vector<std::uint8_t> finish() {
        bit(1);  // the stop bit
        return bytes_;
    }

private:
    std::vector<std::uint8_t> bytes_;
    int used_ = 0;
};

// Tests fill this by position, as in {0, 119, 67, 4, true}, so the order of the fields matters.
// Sizes count macroblocks of 16 pixels less one: (119 + 1) * 16 = 1920 and (67 + 1) * 16 = 1088.
// cropBottom reaches the stream only when cropping is true.
struct SPSFields {
    std::uint32_t id = 0;
    std::uint32_t widthMbsMinus1 = 119;
    std::uint32_t heightMbsMinus1 = 67;  // 1088 lines
    std::uint32_t cropBottom = 0;        // in chroma rows of 2 lines
    bool cropping = false;
    // When not empty: a High profile set whose first 4x4 scaling list has these deltas (then zeros).
    std::vector<std::int32_t> scalingDeltas = {};
};

// A Baseline (constraint_set1) sequence parameter set payload with the given fields and no VUI, or a High
// profile one with a scaling matrix when the fields give scaling deltas.
std::vector<std::uint8_t> makeSPS(const SPSFields& f) {
    const bool high = !f.scalingDeltas.empty();
    BitWriter w;
    w.bits(high ? 100 : 66, 8);
    // 0x40 is the constraint_set1 bit, which makes profile 66 count as Constrained Baseline in the
    // checks below.
    w.bits(high ? 0 : 0x40, 8);
    w.bits(31, 8);
    w.ue(f.id);
    if (high) {
        w.ue(1);   // chroma_format_idc
        w.ue(0);   // bit_depth_luma_minus8
        w.ue(0);   // bit_depth_chroma_minus8
        w.bit(0);  // qpprime_y_zero_transform_bypass_flag
        w.bit(1);  // seq_scaling_matrix_present_flag
        w.bit(1);  // the first list is present
        // Deltas are written until one brings the scale to 0, which ends the list.
        std::int64_t scale = 8;
        // A 4x4 list has 16 entries. Missing deltas are written as 0, which leaves the scale as it
        // is, while {-8} takes the scale from 8 to 0 and ends the list after one delta.
        for (std::size_t i = 0; i < 16 && scale != 0; ++i) {
            const std::int32_t delta = i < f.scalingDeltas.size() ? f.scalingDeltas[i] : 0;
            w.se(delta);
            // Wraps into 0 to 255 even for a negative sum, because % keeps the sign: 8 - 129 =
            // -121, and adding 256 gives 135. The scale is 64 bits wide so that a huge delta
            // cannot overflow here.
            scale = ((scale + delta) % 256 + 256) % 256;
        }
        // A 4:2:0 set flags eight lists; the other seven are marked absent.
        for (int list = 1; list < 8; ++list) w.bit(0);
    }
    // 0 makes frame_num 4 bits wide, and makeSlice writes it with that width, so the two have to
    // change together.
    w.ue(0);  // log2_max_frame_num_minus4
    // Type 2 adds no further fields to this set or to the slice header, which keeps both short.
    w.ue(2);  // pic_order_cnt_type
    w.ue(1);  // max_num_ref_frames
    w.bit(0);
    w.ue(f.widthMbsMinus1);
    w.ue(f.heightMbsMinus1);
    // With frames only, the height counts whole macroblock rows and needs no doubling, and slice
    // headers carry no field flags.
    w.bit(1);  // frame_mbs_only_flag
    w.bit(1);
    w.bit(f.cropping);
    if (f.cropping) {
        // The offsets go left, right, top, bottom.
        w.ue(0);
        w.ue(0);
        w.ue(0);
        w.ue(f.cropBottom);
    }
    w.bit(0);  // no VUI
    return w.finish();
}

// Annex B extradata of one sequence parameter set NAL unit.
std::vector<std::uint8_t> annexB(const std::vector<std::uint8_t>& payload) {
    // 0x67 is NAL type 7 with nal_ref_idc 3. The payload follows unchanged, with no emulation
    // prevention bytes inserted.
    std::vector<std::uint8_t> bytes = {0, 0, 0, 1, 0x67};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// Each set is parsed directly first and, when valid, once more through a sniffer's extradata and
// export. The parameters start with size 0, so the expected size has to come from the set.
TEST(KZH264SequenceParameterSet, HandMadeSetsWithinAndBeyondTheLimits) {
    struct Case {
        const char* label;
        SPSFields fields;
        bool valid;
        int width, height;
    };
    // One crop unit is two lines, so 4 gives 1088 - 8 = 1080, while 544 removes all 1088 lines and
    // the set is refused. Ids end at 31.
    const Case cases[] = {
        {"1920x1088 without cropping", {}, true, 1920, 1088},
        {"8 lines cropped", {0, 119, 67, 4, true}, true, 1920, 1080},
        {"id 31", {31, 119, 67, 0, false}, true, 1920, 1088},
        {"id 32", {32, 119, 67, 0, false}, false, 0, 0},
        {"crop as tall as the picture", {0, 119, 67, 544, true}, false, 0, 0},
        {"absurd width", {0, 100000, 67, 0, false}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::uint8_t> payload = makeSPS(c.fields);
        const auto sps = KZParseH264SequenceParameterSet(payload.data(), payload.size());
        ASSERT_EQ(c.valid, sps.has_value());
        if (!c.valid) continue;
        KZH264Sniffer sniffer;
        // Pointer and size come from two temporaries with equal contents, and both live until the
        // call has returned.
        ASSERT_TRUE(sniffer.decodeExtradata(annexB(payload).data(), annexB(payload).size()));
        AVCodecParameters* parameters = avcodec_parameters_alloc();
        sniffer.exportToCodecParameters(parameters);
        EXPECT_EQ(c.width, parameters->width);
        EXPECT_EQ(c.height, parameters->height);
        EXPECT_EQ(FF_PROFILE_H264_CONSTRAINED_BASELINE, parameters->profile);
        EXPECT_EQ(31, parameters->level);
        EXPECT_EQ(KZH264Sniffer::kReorderedFrames, parameters->video_delay);
        EXPECT_EQ(AV_PIX_FMT_YUV420P, parameters->format);
        avcodec_parameters_free(&parameters);
    }
}

// Deltas must lie in -128 to 127; one outside makes both the direct parse and the extradata path
// refuse the set.
TEST(KZH264SequenceParameterSet, ScalingListDeltasOutsideTheirRangeMakeTheSetInvalid) {
    struct Case {
        const char* label;
        std::vector<std::int32_t> deltas;
        bool valid;
    };
    // The first row moves the scale through 8, 135, 7 and 8, where it stays. In the huge row 8 +
    // 127 + 109 = 244, and 244 + 2147483556 = 2147483800 is past the largest 32-bit int, so an int
    // sum would overflow if the delta were added before being refused.
    const Case cases[] = {
        {"deltas at the limits", {127, -128, 1}, true},
        {"a list ended early by a zero scale", {-8}, true},
        {"delta 128", {128}, false},
        {"delta -129", {-129}, false},
        // Crafted: a huge delta after a large last scale once overflowed the scale arithmetic.
        {"huge delta after scale 244", {127, 109, 2147483556}, false},
        {"largest delta", {2147483647}, false},
        {"smallest delta", {-2147483647}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SPSFields fields;
        fields.scalingDeltas = c.deltas;
        const std::vector<std::uint8_t> payload = makeSPS(fields);
        const auto sps = KZParseH264SequenceParameterSet(payload.data(), payload.size());
        ASSERT_EQ(c.valid, sps.has_value());
        if (c.valid) {
            EXPECT_EQ(100, sps->profileIDC);
        }
        EXPECT_EQ(c.valid, KZH264Sniffer().decodeExtradata(annexB(payload).data(), annexB(payload).size()));
    }
}

TEST(KZH264Sniffer, ContainerSizeRuleDependsOnTheSetsCropping) {
    struct Case {
        const char* label;
        SPSFields fields;
        int containerHeight;
        int exportedHeight;
    };
    // Without cropping the coded height wins over the container's. The second set crops 2 * 2 = 4
    // lines, to 1084, so an exported 1080 can only be the container's own height. The third crops
    // to 1080 while the container says 720, and there the set wins.
    const Case cases[] = {
        {"no cropping: the coded 1088 holds", {}, 1080, 1088},
        {"cropping: the container's 1080 is kept", {0, 119, 67, 2, true}, 1080, 1080},
        {"cropping with a container of another size", {0, 119, 67, 4, true}, 720, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<std::uint8_t> extradata = annexB(makeSPS(c.fields));
        KZH264Sniffer sniffer;
        ASSERT_TRUE(sniffer.decodeExtradata(extradata.data(), extradata.size()));
        AVCodecParameters* parameters = avcodec_parameters_alloc();
        parameters->width = 1920;
        parameters->height = c.containerHeight;
        sniffer.exportToCodecParameters(parameters);
        EXPECT_EQ(1920, parameters->width);
        EXPECT_EQ(c.exportedHeight, parameters->height);
        avcodec_parameters_free(&parameters);
    }
}

// One tick per frame at 1/25 turns into two ticks of 1/50. Reading the set and exporting it three
// times must not halve the time base again to 1/100.
TEST(KZH264Sniffer, TimingIsDoubledOnceHoweverOftenItIsExported) {
    const std::vector<std::uint8_t> extradata = annexB(makeSPS({}));
    KZH264Sniffer sniffer;
    sniffer.storeOriginalParameters(1, {1, 25});
    ASSERT_TRUE(sniffer.decodeExtradata(extradata.data(), extradata.size()));
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(static_cast<int>(extradata.size()), sniffer.decodePacket(extradata.data(), extradata.size()));
        sniffer.exportToCodecParameters(parameters);
        EXPECT_EQ(2, sniffer.ticksPerFrame());
        EXPECT_EQ(0, av_cmp_q(AVRational{1, 50}, sniffer.timeBase()));
    }
    KZH264Sniffer huge;
    // Doubling a denominator of 0x7FFFFFFF would overflow an int, so the numerator goes from 2 to
    // 1, which halves the time base just the same.
    huge.storeOriginalParameters(1, {2, 0x7FFFFFFF});
    EXPECT_EQ(0, av_cmp_q(AVRational{1, 0x7FFFFFFF}, huge.timeBase())) << "numerator halved instead";
    KZH264Sniffer two;
    // With two ticks per frame already, 1/50 stays as it is.
    two.storeOriginalParameters(2, {1, 50});
    EXPECT_EQ(0, av_cmp_q(AVRational{1, 50}, two.timeBase()));
    avcodec_parameters_free(&parameters);
}

// One sniffer goes through all the failures, so the null active set at the end shows that none of
// them left a set behind.
TEST(KZH264Sniffer, NothingIsExportedBeforeASetAndBadSetsFail) {
    KZH264Sniffer sniffer;
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    parameters->width = 320;
    sniffer.exportToCodecParameters(parameters);
    EXPECT_EQ(320, parameters->width);
    EXPECT_EQ(0, parameters->video_delay);
    // A picture parameter set naming a sequence parameter set not yet seen.
    const std::vector<std::uint8_t> orphanPPS = {0, 0, 1, 0x68, 0xCE, 0x38, 0x80};
    // 0xCE starts with the bits 11, two ue(0) codes: picture set 0 naming sequence set 0, which
    // this sniffer has not read.
    EXPECT_EQ(AVERROR_INVALIDDATA, sniffer.decodePacket(orphanPPS.data(), orphanPPS.size()));
    const std::vector<std::uint8_t> badSPS = annexB(makeSPS({40, 119, 67, 0, false}));
    EXPECT_FALSE(sniffer.decodeExtradata(badSPS.data(), badSPS.size()));
    EXPECT_EQ(nullptr, sniffer.activeSequenceParameterSet());
    avcodec_parameters_free(&parameters);
}

// Annex B units of a hand-made stream: NAL header byte, then the payload.
std::vector<std::uint8_t> annexBUnits(const std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>>& units) {
    // Units keep the order given, and it matters: a picture set is refused when its sequence set
    // has not come before it.
    std::vector<std::uint8_t> bytes;
    for (const auto& [header, payload] : units) {
        bytes.insert(bytes.end(), {0, 0, 0, 1, header});
        bytes.insert(bytes.end(), payload.begin(), payload.end());
    }
    return bytes;
}

// Just the two ids are written, enough to link a slice to its sequence set; a full picture
// parameter set goes on with more fields.
std::vector<std::uint8_t> makePPS(std::uint32_t ppsID, std::uint32_t spsID) {
    BitWriter w;
    w.ue(ppsID);
    w.ue(spsID);
    return w.finish();
}

// A slice header up to frame_num (4 bits with the hand-made sets).
std::vector<std::uint8_t> makeSlice(std::uint32_t sliceType, std::uint32_t ppsID, std::uint32_t firstMacroblock = 0) {
    BitWriter w;
    w.ue(firstMacroblock);
    w.ue(sliceType);
    w.ue(ppsID);
    w.bits(0, 4);
    return w.finish();
}

// The low five bits are the NAL type: 7 and 8 for the sets, 5 for an IDR slice, 1 for another
// slice, 6 for SEI.
constexpr std::uint8_t kSPSHeader = 0x67, kPPSHeader = 0x68, kIDRHeader = 0x65, kSliceHeader = 0x41, kSEIHeader = 0x06;

// The extradata alone leaves set 1, the highest id, active, and a slice switches to the set that
// its picture set names. A refused packet must leave that choice alone, which is why the failing
// rows expect 320x240.
TEST(KZH264Sniffer, SlicesActivateTheirSetsAndSetTheDecodersSize) {
    // Set 0 is 1920x1088 uncropped, set 1 is 320x240; picture set 3 names set 0, picture set 4 set 1.
    const std::vector<std::uint8_t> sets = annexBUnits({{kSPSHeader, makeSPS({})},
                                                        {kSPSHeader, makeSPS({1, 19, 14, 0, false})},
                                                        {kPPSHeader, makePPS(3, 0)},
                                                        {kPPSHeader, makePPS(4, 1)}});
    struct Case {
        const char* label;
        std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> units;
        // 0 stands for success, where decodePacket answers the packet's size; other values are
        // compared as they are.
        int answer;
        int width, height;
    };
    // Set 1 is 20 by 15 macroblocks, 300 in all, numbered 0 to 299, so a slice starting at 300
    // lies outside. Slice types end at 9, and an IDR picture allows no P slices.
    const Case cases[] = {
        {"no slice: the highest set", {}, 0, 320, 240},
        {"IDR slice of set 0", {{kIDRHeader, makeSlice(7, 3)}}, 0, 1920, 1088},
        {"P slice of set 1", {{kSliceHeader, makeSlice(5, 4)}}, 0, 320, 240},
        {"two IDR slices", {{kIDRHeader, makeSlice(7, 3)}, {kIDRHeader, makeSlice(7, 3, 60)}}, 0, 1920, 1088},
        {"IDR and non-IDR slices mixed", {{kIDRHeader, makeSlice(7, 3)}, {kSliceHeader, makeSlice(5, 3, 60)}}, AVERROR_INVALIDDATA, 320, 240},
        {"an unknown picture set", {{kIDRHeader, makeSlice(7, 9)}}, AVERROR_INVALIDDATA, 320, 240},
        {"a P slice in an IDR unit", {{kIDRHeader, makeSlice(5, 3)}}, AVERROR_INVALIDDATA, 320, 240},
        {"slice type 10", {{kSliceHeader, makeSlice(10, 3)}}, AVERROR_INVALIDDATA, 320, 240},
        {"first macroblock past the picture", {{kSliceHeader, makeSlice(5, 4, 300)}}, AVERROR_INVALIDDATA, 320, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KZH264Sniffer sniffer;
        ASSERT_TRUE(sniffer.decodeExtradata(sets.data(), sets.size()));
        AVCodecParameters* parameters = avcodec_parameters_alloc();
        // 1920x1080 is none of the expected sizes, so a size left unwritten would show.
        parameters->width = 1920;
        parameters->height = 1080;
        const std::vector<std::uint8_t> packet = annexBUnits(c.units);
        const int answer = sniffer.decodePacket(packet.data(), packet.size(), parameters);
        EXPECT_EQ(c.answer == 0 ? static_cast<int>(packet.size()) : c.answer, answer);
        sniffer.exportToCodecParameters(parameters);
        EXPECT_EQ(c.width, parameters->width);
        EXPECT_EQ(c.height, parameters->height);
        avcodec_parameters_free(&parameters);
    }
}

// The second record arrives as a packet and replaces set 0, going from 320x240 to 1920x1088; the
// coded width shows that the new set is the one in use.
TEST(KZH264Sniffer, AnAVCCRecordInAPacketIsReadAsExtradata) {
    const std::vector<std::uint8_t> sps = makeSPS({});
    const std::vector<std::uint8_t> pps = makePPS(0, 0);
    auto record = [&](const std::vector<std::uint8_t>& spsPayload) {
        // 0xFF is six reserved ones and a length size of 3 + 1 = 4 bytes; 0xE1 is three reserved
        // ones and a count of one sequence set. The set's length takes two bytes, the high one
        // fixed at 0, so payload and NAL header byte together must stay below 256.
        std::vector<std::uint8_t> avcC = {1, 66, 0x40, 31, 0xFF, 0xE1, 0, static_cast<std::uint8_t>(spsPayload.size() + 1), 0x67};
        avcC.insert(avcC.end(), spsPayload.begin(), spsPayload.end());
        avcC.insert(avcC.end(), {1, 0, static_cast<std::uint8_t>(pps.size() + 1), 0x68});
        avcC.insert(avcC.end(), pps.begin(), pps.end());
        return avcC;
    };
    const std::vector<std::uint8_t> small = record(makeSPS({0, 19, 14, 0, false}));
    KZH264Sniffer sniffer;
    ASSERT_TRUE(sniffer.decodeExtradata(small.data(), small.size()));
    EXPECT_TRUE(KZH264IsAVCCRecord(small.data(), small.size()));
    const std::vector<std::uint8_t> large = record(sps);
    EXPECT_EQ(static_cast<int>(large.size()), sniffer.decodePacket(large.data(), large.size()));
    EXPECT_EQ(1920, sniffer.activeSequenceParameterSet()->codedWidth());
    std::vector<std::uint8_t> cut = large;
    cut.pop_back();
    EXPECT_FALSE(KZH264IsAVCCRecord(cut.data(), cut.size())) << "a picture set beyond the packet";
    std::vector<std::uint8_t> reserved = large;
    // Clears the six reserved bits but keeps the length size at 3 + 1, so the reserved bits alone
    // decide the refusal.
    reserved[4] = 0x03;
    EXPECT_FALSE(KZH264IsAVCCRecord(reserved.data(), reserved.size()));
    // Nine bytes stand before the sequence set payload: six of fixed fields, two of length and one
    // NAL header. Everything up to the picture set count is kept, and the count is then 0.
    std::vector<std::uint8_t> noPPS(large.begin(), large.begin() + 9 + static_cast<std::ptrdiff_t>(sps.size()));
    noPPS.push_back(0);
    EXPECT_FALSE(KZH264IsAVCCRecord(noPPS.data(), noPPS.size()));
}

TEST(KZH264Sniffer, SEIMessagesGiveRecoveryPointsAndTheEncoderBuild) {
    // user data unregistered: 16-byte identifier and the encoder's text; recovery point: ue(0) and flags.
    auto userData = [](const std::string& text) {
        // A message is a type byte, a size byte and the payload. One size byte reaches 254,
        // because 0xFF announces a further one, so the text must stay under 239 characters.
        std::vector<std::uint8_t> payload = {5, static_cast<std::uint8_t>(16 + text.size())};
        payload.insert(payload.end(), 16, 0xAB);
        payload.insert(payload.end(), text.begin(), text.end());
        return payload;
    };
    std::vector<std::uint8_t> sei = userData("x264 - core 42 r2 - H.264/MPEG-4 AVC codec");
    // 0x88 begins with a 1 bit, which is ue(0): recovery after 0 frames. The final 0x80 is the
    // unit's stop bit, not part of a message.
    sei.insert(sei.end(), {6, 1, 0x88, 0x80});
    const std::vector<std::uint8_t> setsAndSEI =
        annexBUnits({{kSPSHeader, makeSPS({})}, {kSEIHeader, sei}});
    KZH264Sniffer sniffer;
    sniffer.storeOriginalParameters(1, {1, 25});
    ASSERT_GT(sniffer.decodePacket(setsAndSEI.data(), setsAndSEI.size()), 0);
    EXPECT_EQ(42, sniffer.seiState().x264Build);
    EXPECT_EQ(0, sniffer.seiState().recoveryFrameCount);
    sniffer.flush();
    EXPECT_EQ(-1, sniffer.seiState().x264Build);
    EXPECT_NE(nullptr, sniffer.activeSequenceParameterSet()) << "the sets stay";

    // The message claims 9 bytes, but two follow.
    const std::vector<std::uint8_t> overrun = annexBUnits({{kSEIHeader, {6, 9, 0x88, 0x80}}});
    EXPECT_EQ(AVERROR_INVALIDDATA, sniffer.decodePacket(overrun.data(), overrun.size()));
}

// Each damaged vector is exactly as long as its input, so a read past the end leaves the
// allocation, where a memory checker can report it. The assertions themselves ask for one of two
// answers and a positive size.
TEST(KZH264Sniffer, TruncatedAndBitFlippedPacketsNeverReadOutOfBounds) {
    // 24 is the 16-byte identifier plus the 8 characters of the text, which stops before any build
    // number.
    std::vector<std::uint8_t> sei = {5, 24};
    sei.insert(sei.end(), 16, 0xAB);
    const std::string text = "x264 - c";
    sei.insert(sei.end(), text.begin(), text.end());
    sei.insert(sei.end(), {6, 1, 0x88, 0x80});
    const std::vector<std::uint8_t> packet = annexBUnits({{kSPSHeader, makeSPS({0, 119, 67, 4, true})},
                                                          {kPPSHeader, makePPS(0, 0)},
                                                          {kSEIHeader, sei},
                                                          {kIDRHeader, makeSlice(7, 0)}});
    auto check = [](const std::vector<std::uint8_t>& bytes, const std::string& label) {
        for (bool lengthPrefixed : {false, true}) {
            KZH264Sniffer sniffer;
            if (lengthPrefixed) {
                // Length-prefixed framing from an avcC record with no sets of its own.
                const std::vector<std::uint8_t> avcC = {1, 66, 0, 31, 0xFF, 0xE0, 0};
                // A failed ASSERT leaves the lambda, not the test, so later inputs still run.
                ASSERT_TRUE(sniffer.decodeExtradata(avcC.data(), avcC.size()));
            }
            AVCodecParameters* parameters = avcodec_parameters_alloc();
            // Damage can leave no set to export, and the size then has to keep this positive
            // start.
            parameters->width = 1920;
            parameters->height = 1080;
            const int answer = sniffer.decodePacket(bytes.data(), bytes.size(), parameters);
            EXPECT_TRUE(answer == static_cast<int>(bytes.size()) || answer == AVERROR_INVALIDDATA) << label;
            EXPECT_GT(parameters->width, 0) << label;
            EXPECT_GT(parameters->height, 0) << label;
            KZH264SnifferParser parser(1, {1, 25});
            // The result is not compared; the call is there to run the parser over the same
            // damaged bytes.
            parser.parse(parameters, bytes.data(), bytes.size());
            avcodec_parameters_free(&parameters);
        }
    };
    // The intact packet has to succeed first, with its crop and SEI message read, so that the
    // damaged copies start from one that reaches all these steps.
    KZH264Sniffer whole;
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    ASSERT_EQ(static_cast<int>(packet.size()), whole.decodePacket(packet.data(), packet.size(), parameters));
    EXPECT_EQ(1080, parameters->height);
    EXPECT_EQ(0, whole.seiState().recoveryFrameCount);
    avcodec_parameters_free(&parameters);
    // The bounds take in both the empty packet and the whole one.
    for (std::size_t length = 0; length <= packet.size(); ++length)
        check(std::vector<std::uint8_t>(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(length)),
              "cut at " + std::to_string(length));
    for (std::size_t bit = 0; bit < packet.size() * 8; ++bit) {
        std::vector<std::uint8_t> flipped = packet;
        // Bit 0 is the top bit of the first byte.
        flipped[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
        check(flipped, "bit " + std::to_string(bit));
    }
}

TEST(KZH264Sniffer, EmulationPreventionBytesAreRemoved) {
    struct Case {
        std::vector<std::uint8_t> in, out;
    };
    // A 3 is dropped only after two zeros, at the end of the data too, and the zero count starts
    // again after each removal. A 3 after a single zero stays, and so do zeros with no 3 behind
    // them.
    const Case cases[] = {
        {{0, 0, 3, 1}, {0, 0, 1}},
        {{0, 0, 3, 0, 0, 3}, {0, 0, 0, 0}},
        {{0, 3, 0, 0, 3}, {0, 3, 0, 0}},
        {{5, 0, 0, 0}, {5, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.out, KZH264RemoveEmulationPrevention(c.in.data(), c.in.size()));
}

// Streams made by the encoder; the sniffer's export of their extradata or first packet matches what the
// library's own probing found.
struct StreamCase {
    const char* label;
    const char* arguments;
    const char* extension;
    // The size expected after cropping.
    int width, height;
};

// One ffmpeg run makes all the files from a single input. Output options apply to the next output
// file, so a case's arguments affect only its own path. On failure the list is empty, and the
// callers' size check ends the test.
std::vector<std::string> makeStreams(const std::vector<StreamCase>& cases) {
    std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc=size=1920x1080:rate=25";
    std::vector<std::string> paths;
    for (const StreamCase& c : cases) {
        paths.push_back(processTemporaryPath("kz_h264_sniffer_" + std::to_string(paths.size()), c.extension).string());
        // The path stands in single quotes for the shell, so it must not contain one.
        command += " -frames:v 3 -c:v libx264 -preset ultrafast " + std::string(c.arguments) + " '" + paths.back() + "'";
    }
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << command;
        return {};
    }
    return paths;
}

TEST(KZH264Sniffer, EncodedStreamsGiveTheProbedParameters) {
    const std::vector<StreamCase> cases = {
        {"baseline avcC", "-vf scale=160:120 -pix_fmt yuv420p -profile:v baseline", ".mp4", 160, 120},
        {"1080p high with B-frames and its 8-line crop", "-pix_fmt yuv420p -profile:v high -bf 2 -x264-params b-adapt=0", ".mp4",
         1920, 1080},
        {"4:4:4 full range", "-vf scale=176:144,format=yuvj444p -color_range pc -profile:v high444", ".mp4", 176, 144},
        {"10-bit 4:2:2", "-vf scale=176:144,format=yuv422p10le -profile:v high422", ".mp4", 176, 144},
        {"Annex B without extradata", "-vf scale=160:120 -pix_fmt yuv420p -profile:v main -f h264", ".h264", 160, 120},
    };
    const std::vector<std::string> paths = makeStreams(cases);
    ASSERT_EQ(cases.size(), paths.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const StreamCase& c = cases[i];
        SCOPED_TRACE(c.label);
        AVFormatContext* context = nullptr;
        ASSERT_EQ(0, avformat_open_input(&context, paths[i].c_str(), nullptr, nullptr));
        ASSERT_GE(avformat_find_stream_info(context, nullptr), 0);
        const AVCodecParameters* probed = context->streams[0]->codecpar;
        AVCodecParameters* sniffed = avcodec_parameters_alloc();
        // The export weighs the container's size against the set's cropping, so it gets the probed
        // size to start from.
        sniffed->width = probed->width;
        sniffed->height = probed->height;
        KZH264Sniffer sniffer;
        // A first byte of 1 is the avcC version. Annex B extradata starts with a zero, so such a
        // stream takes the other branch and its sets come from the first packet.
        if (probed->extradata_size > 0 && probed->extradata[0] == 1) {
            ASSERT_TRUE(sniffer.decodeExtradata(probed->extradata, static_cast<std::size_t>(probed->extradata_size)));
            EXPECT_EQ(4, sniffer.nalLengthSize());
        } else {
            AVPacket* packet = av_packet_alloc();
            ASSERT_GE(av_read_frame(context, packet), 0);
            EXPECT_EQ(packet->size, sniffer.decodePacket(packet->data, static_cast<std::size_t>(packet->size)));
            av_packet_free(&packet);
        }
        sniffer.exportToCodecParameters(sniffed);
        EXPECT_EQ(c.width, sniffed->width);
        EXPECT_EQ(c.height, sniffed->height);
        EXPECT_EQ(probed->width, sniffed->width);
        EXPECT_EQ(probed->height, sniffed->height);
        EXPECT_EQ(probed->profile, sniffed->profile);
        EXPECT_EQ(probed->level, sniffed->level);
        EXPECT_EQ(probed->format, sniffed->format) << av_get_pix_fmt_name(static_cast<AVPixelFormat>(sniffed->format));
        EXPECT_EQ(probed->color_range, sniffed->color_range);
        EXPECT_EQ(probed->bits_per_raw_sample, sniffed->bits_per_raw_sample);
        EXPECT_EQ(KZH264Sniffer::kReorderedFrames, sniffed->video_delay);
        // storeOriginalParameters is not called here, so the sniffer knows the frame rate only
        // from the stream.
        EXPECT_EQ(0, av_cmp_q(AVRational{1, 50}, sniffer.timeBase())) << "25 fps in ticks of two";
        avcodec_parameters_free(&sniffed);
        avformat_close_input(&context);
        std::filesystem::remove(paths[i]);
    }
}

// An 8-bit 4:2:0 stream's format follows its range: the format already set stays only when it is the one of
// that range, any other gives way to it.
TEST(KZH264Sniffer, FourTwoZeroFormatFollowsTheStreamsRange) {
    const std::vector<StreamCase> cases = {
        {"limited range", "-vf scale=160:120 -pix_fmt yuv420p", ".mp4", 160, 120},
        {"full range", "-vf scale=160:120,format=yuvj420p -color_range pc", ".mp4", 160, 120},
    };
    const std::vector<std::string> paths = makeStreams(cases);
    ASSERT_EQ(cases.size(), paths.size());
    // stream indexes both cases and paths, whose order is therefore fixed: 0 is limited range, 1
    // is full range.
    const struct {
        std::size_t stream;
        AVPixelFormat current, expected;
    } rows[] = {
        {0, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV420P},  {0, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P},
        {0, AV_PIX_FMT_NONE, AV_PIX_FMT_YUV420P},     {1, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUVJ420P},
        {1, AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P}, {1, AV_PIX_FMT_NV12, AV_PIX_FMT_YUVJ420P},
    };
    for (const auto& row : rows) {
        // av_get_pix_fmt_name answers null for AV_PIX_FMT_NONE, which must not be added to a
        // string.
        SCOPED_TRACE(std::string(cases[row.stream].label) + " over " +
                     (row.current == AV_PIX_FMT_NONE ? "none" : av_get_pix_fmt_name(row.current)));
        AVFormatContext* context = nullptr;
        ASSERT_EQ(0, avformat_open_input(&context, paths[row.stream].c_str(), nullptr, nullptr));
        ASSERT_GE(avformat_find_stream_info(context, nullptr), 0);
        const AVCodecParameters* probed = context->streams[0]->codecpar;
        KZH264Sniffer sniffer;
        ASSERT_TRUE(sniffer.decodeExtradata(probed->extradata, static_cast<std::size_t>(probed->extradata_size)));
        AVCodecParameters* sniffed = avcodec_parameters_alloc();
        // The format has to be in place before the export, since that is the value the export
        // keeps or replaces.
        sniffed->format = row.current;
        sniffer.exportToCodecParameters(sniffed);
        EXPECT_EQ(row.expected, sniffed->format) << av_get_pix_fmt_name(static_cast<AVPixelFormat>(sniffed->format));
        EXPECT_EQ(probed->format, sniffed->format);
        avcodec_parameters_free(&sniffed);
        avformat_close_input(&context);
    }
    // Several rows read the same file, so the files go only after the last row.
    for (const std::string& path : paths) std::filesystem::remove(path);
}

TEST(KZH264Sniffer, TruncatedAndBitFlippedExtradataNeverReadOutOfBounds) {
    const std::vector<std::uint8_t> sps = makeSPS({0, 119, 67, 4, true});
    std::vector<std::uint8_t> avcC = {1, 66, 0x40, 31, 0xFF, 0xE1, 0, static_cast<std::uint8_t>(sps.size() + 1), 0x67};
    avcC.insert(avcC.end(), sps.begin(), sps.end());
    const std::vector<std::uint8_t> pps = {0x68, 0xCE, 0x38, 0x80};
    // No + 1 on this length, unlike the sequence set's: this vector already holds its NAL header
    // byte 0x68.
    avcC.insert(avcC.end(), {1, 0, static_cast<std::uint8_t>(pps.size())});
    avcC.insert(avcC.end(), pps.begin(), pps.end());
    KZH264Sniffer whole;
    ASSERT_TRUE(whole.decodeExtradata(avcC.data(), avcC.size()));
    // Every proper prefix must fail, because the record's counts and lengths then promise more
    // than is there. The full length is left out, as it succeeds above.
    for (std::size_t length = 1; length < avcC.size(); ++length) {
        std::vector<std::uint8_t> cut(avcC.begin(), avcC.begin() + static_cast<std::ptrdiff_t>(length));
        KZH264Sniffer sniffer;
        EXPECT_FALSE(sniffer.decodeExtradata(cut.data(), cut.size())) << length;
    }
    for (std::size_t bit = 0; bit < avcC.size() * 8; ++bit) {
        std::vector<std::uint8_t> flipped = avcC;
        flipped[bit / 8] ^= static_cast<std::uint8_t>(0x80 >> (bit % 8));
        KZH264Sniffer sniffer;
        // A flipped bit may leave a readable record or one without an active set, so neither
        // answer is an error; only an active set is checked further.
        if (sniffer.decodeExtradata(flipped.data(), flipped.size()) && sniffer.activeSequenceParameterSet()) {
            AVCodecParameters* parameters = avcodec_parameters_alloc();
            sniffer.exportToCodecParameters(parameters);
            // These parameters start at 0, so a positive size has to come from the damaged set
            // itself.
            EXPECT_GT(parameters->width, 0) << bit;
            EXPECT_GT(parameters->height, 0) << bit;
            avcodec_parameters_free(&parameters);
        }
    }
}

}  // namespace
