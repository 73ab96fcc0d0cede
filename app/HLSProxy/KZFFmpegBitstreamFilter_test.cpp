/*
 * Runs small hand-made access units through the filter and compares the exact bytes or the error
 * that comes out. The helpers build real libavcodec parameters and packets, so buffer replacement
 * and release are exercised as well. The tests cover normal conversion, malformed input, and
 * moving the state to a second filter through a snapshot.
 */
#include "app/HLSProxy/KZFFmpegBitstreamFilter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// An avcC with 4-byte lengths, one SPS (67 42 00 0a) and one PPS (68 ce 38 80).
const std::vector<std::uint8_t> kAVCC = {1, 0x42, 0, 0x0a, 0xff, 0xe1, 0, 4, 0x67, 0x42, 0, 0x0a, 1, 0, 4, 0x68, 0xce, 0x38, 0x80};

// Owns the parameters and frees them, extradata included, in its destructor; a copy would free
// them twice, so pass `*par.par` instead. Empty extradata still gets a buffer of padding size,
// with `extradata_size` 0.
struct Parameters {
    explicit Parameters(const std::vector<std::uint8_t>& extradata) {
        par = avcodec_parameters_alloc();
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_H264;
        par->extradata = static_cast<std::uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!extradata.empty()) std::memcpy(par->extradata, extradata.data(), extradata.size());
        par->extradata_size = static_cast<int>(extradata.size());
    }
    ~Parameters() { avcodec_parameters_free(&par); }
    AVCodecParameters* par;
};

// Filters one length-prefixed access unit; the bytes out, or nothing (and the error) when it fails.
std::optional<std::vector<std::uint8_t>> filtered(KZFFmpegBitstreamFilter& filter, const AVCodecParameters& par,
                                                  const std::vector<std::uint8_t>& unit, NSErrorPtr* error = nullptr) {
    // The payload lives in a reference-counted buffer, as `filterPacket` releases `packet.buf` and
    // puts its own there. The result is copied out before the packet is freed.
    AVPacket* packet = av_packet_alloc();
    av_new_packet(packet, static_cast<int>(unit.size()));
    std::memcpy(packet->data, unit.data(), unit.size());
    std::optional<std::vector<std::uint8_t>> out;
    if (filter.filterPacket(*packet, par, error)) out.emplace(packet->data, packet->data + packet->size);
    av_packet_free(&packet);
    return out;
}

// Each unit is a 4-byte length of 3 and a NAL unit. The low five bits of its first byte give the
// type: 0x65 is type 5, an IDR slice, and 0x41 is type 1, a non-IDR slice.
const std::vector<std::uint8_t> kIDR = {0, 0, 0, 3, 0x65, 0x88, 0x84};
const std::vector<std::uint8_t> kSlice = {0, 0, 0, 3, 0x41, 0x9a, 0x02};

TEST(KZFFmpegBitstreamFilterTest, AccessUnitsBecomeAnnexBWithTheParameterSetsBeforeAnIDRPicture) {
    Parameters par(kAVCC);
    auto filter = KZFFmpegBitstreamFilter::initWithName("h264_mp4toannexb", nullptr);
    ASSERT_TRUE(filter);
    // The SPS and PPS take 8 bytes each with their start codes, then the slice takes 7, so 7 bytes
    // in become 23 out.
    EXPECT_EQ(filtered(*filter, *par.par, kIDR),
              (std::vector<std::uint8_t>{0, 0, 0, 1, 0x67, 0x42, 0, 0x0a, 0, 0, 0, 1, 0x68, 0xce, 0x38, 0x80, 0, 0, 0, 1, 0x65, 0x88, 0x84}));
    // The same filter is used again: a non-IDR slice only has its length replaced by a start code.
    EXPECT_EQ(filtered(*filter, *par.par, kSlice), (std::vector<std::uint8_t>{0, 0, 0, 1, 0x41, 0x9a, 0x02}));
    NSErrorPtr error;
    EXPECT_FALSE(KZFFmpegBitstreamFilter::initWithName("aac_adtstoasc", &error));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), 191);
    // `rfind` from position 0 makes this a prefix check, so text after the name is allowed.
    EXPECT_EQ(error->localizedDescription().rfind("Failed to init bitstream filter: aac_adtstoasc", 0), 0u);
}

// The first two cases fail while the avcC is opened and the last two while the packet is
// converted. Both paths report the same message prefix, so one set of expectations serves them
// all.
TEST(KZFFmpegBitstreamFilterTest, MalformedConfigurationsAndLengthsFailTheSegment) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> avcC, unit;
    };
    // The second avcC announces a 40-byte SPS with one byte left. The third case's unit announces
    // 9 bytes and holds 2, and the last has 3 bytes where the length field needs 4.
    const Case cases[] = {
        {"a short avcC", {1, 0x42, 0}, kSlice},
        {"a parameter set past the avcC's end", {1, 0x42, 0, 0x0a, 0xff, 0xe1, 0, 40, 0x67}, kSlice},
        {"a NAL length past the packet's end", kAVCC, {0, 0, 0, 9, 0x41, 0x9a}},
        {"a length field cut short", kAVCC, {0, 0, 0x41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parameters par(c.avcC);
        // A new filter for each case, since one that has parsed an avcC would not read the next.
        auto filter = KZFFmpegBitstreamFilter::initWithName("h264_mp4toannexb", nullptr);
        NSErrorPtr error;
        EXPECT_FALSE(filtered(*filter, *par.par, c.unit, &error));
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->code(), 191);
        EXPECT_EQ(error->localizedDescription().rfind("Failed to open bitstream filter: ", 0), 0u)
            << error->localizedDescription();
    }
}

// The snapshot carries the filter state and the extradata: a fresh filter with it applied goes on as the
// original would.
TEST(KZFFmpegBitstreamFilterTest, ASnapshotCarriesTheFilterOnToAFreshOne) {
    Parameters par(kAVCC);
    auto filter = KZFFmpegBitstreamFilter::initWithName("h264_mp4toannexb", nullptr);
    // Filtering an IDR unit first gives the snapshot a parsed avcC and a seen IDR to carry.
    ASSERT_TRUE(filtered(*filter, *par.par, kIDR));
    NSErrorPtr error;
    const auto snapshot = KZFFmpegH264FilterSnapshot::initWithBitstreamFilter(filter.get(), par.par, &error);
    ASSERT_TRUE(snapshot);
    EXPECT_TRUE(snapshot->h264bsfContext.firstIDRSeen);
    EXPECT_EQ(snapshot->avCodec_extradata_size, static_cast<int>(kAVCC.size()));

    // Starts without extradata, so the avcC found here afterwards can only come from the snapshot.
    Parameters other({});
    auto fresh = KZFFmpegBitstreamFilter::initWithName("h264_mp4toannexb", nullptr);
    ASSERT_TRUE(snapshot->applyToBitstreamFilter(fresh.get(), other.par, &error));
    EXPECT_EQ(other.par->extradata_size, static_cast<int>(kAVCC.size()));
    // Compared before either filter handles another packet, as filtering may move the state on.
    EXPECT_EQ(fresh->converter().state(), filter->converter().state());
    EXPECT_EQ(filtered(*fresh, *other.par, kIDR), filtered(*filter, *par.par, kIDR));

    // A missing filter and a missing stream are refused with separate messages, and each call
    // replaces the previous error.
    EXPECT_FALSE(KZFFmpegH264FilterSnapshot::initWithBitstreamFilter(nullptr, par.par, &error));
    EXPECT_EQ(error->localizedDescription(), "AVBitStreamFilterContext not opened");
    EXPECT_FALSE(snapshot->applyToBitstreamFilter(fresh.get(), nullptr, &error));
    EXPECT_EQ(error->localizedDescription(), "AVCodecContext not opened");
}

}  // namespace
