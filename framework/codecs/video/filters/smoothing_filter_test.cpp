// The smoothing post-filter: its level table, the map, the cut of widths to multiples of 8, the
// size limits, the kernel against the per-sample model, the chroma pitch rule, callCheck and
// the timing ring under a test clock.
#include "framework/codecs/video/filters/smoothing_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "framework/codecs/video/entry/pia_image.h"
#include "framework/runtime/qz_ticks.h"
#include "tests/support/vistrel/vistrel_smoothing_model.h"

namespace vistrel {
namespace {

using vistrel_writer::VistrelModelPicture;

// Source and destination planes of one picture (pitch = width + pad) with a quantiser per
// macroblock.
struct SmoothingTestFrame {
    // The macroblock count rounds up, so a 100x32 picture gets 7 x 2 = 14 quantisers. The chroma
    // pitch is rounded up to a multiple of 4: width 100 with pad 8 gives (50 + 8 + 3) & ~3 = 60.
    SmoothingTestFrame(uint32_t width, uint32_t height, uint32_t qp, uint32_t pad = 8)
        : width(width), height(height), pitch(width + pad), chromaPitch((width / 2 + pad + 3) & ~3u),
          mbInfo(((width + 15) / 16) * ((height + 15) / 16))
    {
        // Both buffers start at 7 throughout, padding included, so a destination the filter never
        // wrote can be recognised.
        for (auto* planes : {&src, &dst}) {
            planes->assign(size_t(pitch) * height + 2 * size_t(chromaPitch) * (height / 2), 7);
        }
        for (DecoderMBInfo& mb : mbInfo) {
            mb.qp = uint8_t(qp);
        }
    }
    uint8_t* y(std::vector<uint8_t>& p) { return p.data(); }
    // V follows the luma and U follows V, the order in which filter() passes them. The offsets use
    // the current pitch fields, so a test that changes chromaPitch also moves U.
    uint8_t* v(std::vector<uint8_t>& p) { return p.data() + size_t(pitch) * height; }
    uint8_t* u(std::vector<uint8_t>& p) { return v(p) + size_t(chromaPitch) * (height / 2); }
    void randomise(uint32_t seed)
    {
        std::mt19937 random(seed);
        for (uint8_t& s : src) {
            s = uint8_t(random());
        }
    }
    // A dstChromaPitch of 0 stands for the source's chroma pitch. The closing 0 is the value the
    // class accepts; UnsuitableArguments shows it turning 100 down.
    int filter(SmoothingFilter& f, uint32_t dstChromaPitch = 0)
    {
        return f.FilterYUVFrame(y(src), v(src), u(src), pitch, chromaPitch, y(dst), v(dst), u(dst), pitch,
                                dstChromaPitch ? dstChromaPitch : chromaPitch, width, height, mbInfo.data(), 0);
    }
    // Copies only the visible samples, row by row, into packed planes, so pitch padding never
    // takes part in a comparison with the model.
    VistrelModelPicture picture(std::vector<uint8_t>& p)
    {
        VistrelModelPicture out{int(width), int(height)};
        for (uint32_t r = 0; r < height; ++r) {
            std::copy_n(y(p) + r * pitch, width, out.y.samples.begin() + r * width);
        }
        for (uint32_t r = 0; r < height / 2; ++r) {
            std::copy_n(u(p) + r * chromaPitch, width / 2, out.u.samples.begin() + r * (width / 2));
            std::copy_n(v(p) + r * chromaPitch, width / 2, out.v.samples.begin() + r * (width / 2));
        }
        return out;
    }
    std::vector<uint8_t> qps() const
    {
        std::vector<uint8_t> out;
        for (const DecoderMBInfo& mb : mbInfo) {
            out.push_back(mb.qp);
        }
        return out;
    }

    uint32_t width, height, pitch, chromaPitch;
    std::vector<uint8_t> src, dst;
    std::vector<DecoderMBInfo> mbInfo;
};

void expectPlanesEqual(const VistrelModelPicture& got, const VistrelModelPicture& want, const char* what)
{
    // EXPECT rather than ASSERT, so one failing plane does not hide the state of the other two.
    EXPECT_EQ(got.y.samples, want.y.samples) << what;
    EXPECT_EQ(got.u.samples, want.u.samples) << what;
    EXPECT_EQ(got.v.samples, want.v.samples) << what;
}

TEST(VistrelSmoothingFilterTest, LevelTable)
{
    // Levels 0 and 4 are pinned to plain numbers that hold at every quantiser. The inner loop then
    // ties all eight levels to the model, which alone would only prove that the two agree.
    for (uint32_t qp = 0; qp < 32; ++qp) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(smoothingStrengthTable[0][qp][size_t(k)], 0);
        }
        EXPECT_EQ(smoothingStrengthTable[4][qp][0], 0);
        EXPECT_EQ(smoothingStrengthTable[4][qp][1], 1);
        EXPECT_EQ(smoothingStrengthTable[4][qp][2], 1);
        for (uint32_t level = 0; level < 8; ++level) {
            const auto limits = vistrel_writer::modelSmoothingLimits(level, qp);
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(smoothingStrengthTable[level][qp][size_t(k)], limits.t[k]) << level << " " << qp;
            }
        }
    }
    // The two ends of a group of eight use the limit at index 2, while positions 2 and 5 use the
    // one at index 0.
    EXPECT_EQ(smoothingPositionSelect[2], 0);
    EXPECT_EQ(smoothingPositionSelect[5], 0);
    EXPECT_EQ(smoothingPositionSelect[0], 2);
    EXPECT_EQ(smoothingPositionSelect[7], 2);
}

TEST(VistrelSmoothingFilterTest, LevelZeroFiltersNothing)
{
    SmoothingTestFrame frame(32, 16, 31);
    frame.randomise(1);
    SmoothingFilter filter;
    // A new filter has strength 1, and a refused value leaves the strength as it was.
    EXPECT_EQ(filter.GetStrength(), 1u);
    EXPECT_EQ(filter.SetStrength(8), PIA_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(filter.GetStrength(), 1u);
    EXPECT_EQ(filter.SetStrength(0), PIA_OK);
    // The whole buffer is compared, padding included: at level 0 the destination does not even
    // receive a copy of the source, so a caller has to go on using the source picture.
    const std::vector<uint8_t> before = frame.dst;
    EXPECT_EQ(frame.filter(filter), PIA_NOTHING_TO_FILTER);
    EXPECT_EQ(frame.dst, before);
}

TEST(VistrelSmoothingFilterTest, PicturesEqualTheModel)
{
    struct Case {
        uint32_t width, height, level, qp;
    };
    // Width 100: 96 luma columns filtered and 4 copied, 48 chroma and 2 copied; 16x8 the least.
    for (const Case& c : {Case{100, 32, 1, 28}, Case{64, 48, 4, 10}, Case{16, 8, 1, 31}, Case{48, 40, 7, 30},
                          Case{80, 16, 2, 26}}) {
        SmoothingTestFrame frame(c.width, c.height, c.qp);
        frame.randomise(c.width + c.level);
        for (size_t k = 0; k < frame.mbInfo.size(); ++k) {
            // The quantisers cycle down by 0 to 4, for example 28, 27, 26, 25, 24, 28, so that
            // reading the wrong macroblock's quantiser can show. Subtracting in int makes a small
            // quantiser stop at 0 instead of wrapping round.
            frame.mbInfo[k].qp = uint8_t(std::max<int>(0, int(c.qp) - int(k % 5)));
        }
        SmoothingFilter filter;
        ASSERT_EQ(filter.SetStrength(c.level), PIA_OK);
        ASSERT_EQ(frame.filter(filter), PIA_OK) << c.width;
        const VistrelModelPicture want = vistrel_writer::modelSmoothTW8(frame.picture(frame.src), frame.qps(), c.level);
        const VistrelModelPicture got = frame.picture(frame.dst);
        expectPlanesEqual(got, want, "class");
        // Without this, a filter and a model that both passed the luma through unchanged would
        // satisfy the test.
        EXPECT_NE(got.y.samples, frame.picture(frame.src).y.samples);
        // The procedural record filters alike.
        SmoothingFilterRecord record;
        SmoothingFilter_Init(&record, 0);
        SmoothingFilter_SetStrength(&record, c.level);
        // Clearing the destination keeps the class's result from standing in for the procedural
        // one.
        std::fill(frame.dst.begin(), frame.dst.end(), 0);
        // The procedural call takes 100 as its last argument where the class takes 0.
        EXPECT_EQ(SmoothingFilter_FilterYUVFrame(&record, frame.y(frame.src), frame.v(frame.src), frame.u(frame.src),
                                                 frame.pitch, frame.chromaPitch, frame.y(frame.dst),
                                                 frame.v(frame.dst), frame.u(frame.dst), frame.pitch,
                                                 frame.chromaPitch, c.width, c.height, frame.mbInfo.data(), 100),
                  PIA_OK);
        expectPlanesEqual(frame.picture(frame.dst), want, "procedural");
        SmoothingFilter_Delete(&record);
    }
    // The columns past the last whole group of eight are compared with the source directly, so
    // this check does not lean on the model. The filter runs at its initial strength of 1.
    SmoothingTestFrame wide(100, 16, 28);
    wide.randomise(3);
    SmoothingFilter filter;
    ASSERT_EQ(wide.filter(filter), PIA_OK);
    for (uint32_t r = 0; r < 16; ++r) {
        for (uint32_t x = 96; x < 100; ++x) {
            EXPECT_EQ(wide.y(wide.dst)[r * wide.pitch + x], wide.y(wide.src)[r * wide.pitch + x]);
        }
    }
    for (uint32_t r = 0; r < 8; ++r) {
        for (uint32_t x = 48; x < 50; ++x) {
            EXPECT_EQ(wide.u(wide.dst)[r * wide.chromaPitch + x], wide.u(wide.src)[r * wide.chromaPitch + x]);
        }
    }
}

TEST(VistrelSmoothingFilterTest, UnsuitableArguments)
{
    SmoothingFilter filter;
    // Each of the two pictures misses the 16x8 minimum by one sample in one dimension only.
    SmoothingTestFrame small(15, 8, 28);
    EXPECT_EQ(small.filter(filter), PIA_UNSUPPORTED_FORMAT);
    SmoothingTestFrame low(16, 7, 28);
    EXPECT_EQ(low.filter(filter), PIA_UNSUPPORTED_FORMAT);
    SmoothingTestFrame frame(32, 16, 28);
    // The source luma doubles as destination luma here. Filtering in place is refused even though
    // both chroma planes are separate.
    EXPECT_EQ(filter.FilterYUVFrame(frame.y(frame.src), frame.v(frame.src), frame.u(frame.src), frame.pitch,
                                    frame.chromaPitch, frame.y(frame.src), frame.v(frame.dst), frame.u(frame.dst),
                                    frame.pitch, frame.chromaPitch, 32, 16, frame.mbInfo.data(), 0),
              PIA_UNSUPPORTED_FORMAT);
    // The last argument has opposite meanings for the two interfaces: the class refuses 100 and
    // the record below refuses 0, both with PIA_NOT_IMPLEMENTED.
    EXPECT_EQ(filter.FilterYUVFrame(frame.y(frame.src), frame.v(frame.src), frame.u(frame.src), frame.pitch,
                                    frame.chromaPitch, frame.y(frame.dst), frame.v(frame.dst), frame.u(frame.dst),
                                    frame.pitch, frame.chromaPitch, 32, 16, frame.mbInfo.data(), 100),
              PIA_NOT_IMPLEMENTED);
    SmoothingFilterRecord record;
    SmoothingFilter_Init(&record, 0);
    EXPECT_EQ(SmoothingFilter_FilterYUVFrame(&record, frame.y(frame.src), frame.v(frame.src), frame.u(frame.src),
                                             frame.pitch, frame.chromaPitch, frame.y(frame.dst), frame.v(frame.dst),
                                             frame.u(frame.dst), frame.pitch, frame.chromaPitch, 32, 16,
                                             frame.mbInfo.data(), 0),
              PIA_NOT_IMPLEMENTED);
    // A record that has filtered nothing reports 0, unlike the class, whose ring starts at 4.
    EXPECT_EQ(SmoothingFilter_GetTiming(&record), 0.0);
    // Output checks: planar 4:2:0 of at least 16x8 with pitches that fit.
    EXPECT_EQ(filter.CheckOutput(kFidYUV420, 16, 8, 16, 8, 8), PIA_OK);
    EXPECT_EQ(filter.CheckOutput(kFidYUV420Same, 32, 8, 32, 16, 16), PIA_OK);
    EXPECT_EQ(filter.CheckOutput(kFidYVU420, 32, 8, 32, 16, 16), PIA_UNSUPPORTED_FORMAT);
    // One short chroma pitch is enough for a refusal: 15 is below the 32 / 2 = 16 samples of a
    // chroma row, although the other pitch fits.
    EXPECT_EQ(filter.CheckOutput(kFidYUV420, 32, 8, 32, 15, 16), PIA_UNSUPPORTED_FORMAT);
    EXPECT_EQ(filter.CheckOutput(kFidYUV420, 15, 8, 16, 8, 8), PIA_UNSUPPORTED_FORMAT);
    // The procedural check accepts 120 and refuses the class's kFidYUV420, so format values cannot
    // be passed from one interface to the other.
    EXPECT_EQ(SmoothingFilter_CheckOutput(&record, 120, 32, 8, 32, 16, 16), PIA_OK);
    EXPECT_EQ(SmoothingFilter_CheckOutput(&record, kFidYUV420, 32, 8, 32, 16, 16), PIA_UNSUPPORTED_FORMAT);
    SmoothingFilter_Delete(&record);
}

TEST(VistrelSmoothingFilterTest, FlatAreasStayAndPeaksMoveByTheLimit)
{
    SmoothingTestFrame frame(32, 16, 31);
    std::fill(frame.src.begin(), frame.src.end(), 90);
    SmoothingFilter filter;
    ASSERT_EQ(frame.filter(filter), PIA_OK);
    EXPECT_EQ(frame.picture(frame.dst).y.samples, frame.picture(frame.src).y.samples);
    // A bright sample at position 0 of its groups (limit t2 = 9 at level 1, qp 31): each pass
    // takes at most 9.
    frame.y(frame.src)[8 * frame.pitch + 8] = 250;
    ASSERT_EQ(frame.filter(filter), PIA_OK);
    // Column 8 and row 8 are both position 0 of a group. The neighbours at 90 lie 160 below the
    // peak, so the limit and not the difference decides the step: 250 falls to 241 and then to
    // 232.
    EXPECT_EQ(frame.y(frame.dst)[8 * frame.pitch + 8], 250 - 2 * 9);
}

TEST(VistrelSmoothingFilterTest, AChromaPitchOffFourIsCopied)
{
    SmoothingTestFrame frame(32, 16, 28, 10);
    frame.randomise(5);
    // The buffers were sized for a chroma pitch of (16 + 10 + 3) & ~3 = 28, so planes laid out at
    // 18 stay inside them. The random bytes cover the whole source and serve the new layout too.
    // Luma is still filtered, and the call still answers PIA_OK.
    frame.chromaPitch = 16 + 2;
    SmoothingFilter filter;
    ASSERT_EQ(frame.filter(filter, 18), PIA_OK);
    const VistrelModelPicture got = frame.picture(frame.dst), src = frame.picture(frame.src);
    EXPECT_EQ(got.u.samples, src.u.samples);
    EXPECT_EQ(got.v.samples, src.v.samples);
    EXPECT_NE(got.y.samples, src.y.samples);
}

uint64_t smoothingTestClockNow = 0;
uint64_t smoothingTestClock()
{
    // Time moves only when it is read, so a measured interval depends on the number of reads and
    // not on the machine's speed.
    smoothingTestClockNow += 2500;
    return smoothingTestClockNow;
}

TEST(VistrelSmoothingFilterTest, TheTimingRingKeepsAMean)
{
    SmoothingFilter filter;
    EXPECT_DOUBLE_EQ(filter.GetTiming(), 4.0);
    QZSetTickClock(&smoothingTestClock);
    SmoothingTestFrame frame(32, 16, 28);
    frame.randomise(2);
    // Each call reads the clock twice, 2.5 ms apart.
    ASSERT_EQ(frame.filter(filter), PIA_OK);
    // The test clock is taken out as soon as the measured call is over.
    QZSetTickClock(nullptr);
    const double first = filter.GetTiming();
    // One of sixteen entries of 4 ms has been replaced. An interval of 2.5 ms counted in whole
    // milliseconds comes out as 2 or 3, so the mean lies between 62 / 16 = 3.875 and 63 / 16 =
    // 3.9375.
    EXPECT_GE(first, (15 * 4.0 + 2) / 16);
    EXPECT_LE(first, (15 * 4.0 + 3) / 16);
}

}  // namespace
}  // namespace vistrel
