// The upsampler's control: when and how many pictures, their phases and stamps, and the motion
// field taken from the decoder's vectors for P after P, P after a B picture and a B picture.
#include "framework/codecs/video/fru/frame_rate_upsampler.h"

#include <gtest/gtest.h>

#include <vector>

namespace vistrel {
namespace {

// Flat pictures of cols x rows macroblocks and the decoder records of the newest and a B one.
struct UpsamplerRig {
    UpsamplerRig(uint32_t cols, uint32_t rows)
        : cols(cols), rows(rows), pitch(cols * 16 + 32), mbN(cols * rows), mbB(cols * rows),
          vecN(cols * rows * 16), vecB(cols * rows * 16)
    {
        for (DecoderMBInfo& mb : mbN) {
            mb.mbType = MB_P16x16;
            mb.qp = 10;
        }
    }
    FruPicture picture(std::vector<uint8_t>& planes, uint8_t value, uint32_t timestamp, uint32_t picType)
    {
        planes.assign(size_t(pitch) * rows * 16 * 2, value);
        const size_t luma = size_t(pitch) * rows * 16;
        return FruPicture{&planes, planes.data(), planes.data() + luma, planes.data() + luma + luma / 4,
                          pitch,   cols,          rows,                 timestamp,
                          picType};
    }
    int32_t setup(const FruPicture& prev, const FruPicture& cur, const FruPicture& ref, const FruPicture& newest,
                  uint32_t& count)
    {
        return upsampler.SetUpFRU(&prev, &cur, &ref, &newest, mbB.data(), mbN.data(), vecB.data(), vecN.data(),
                                  cols * 4, count);
    }
    void setVector(std::vector<DecoderPackedMotionVector>& v, uint32_t mb, int16_t x, int16_t y)
    {
        v[size_t(mb / cols) * 4 * cols * 4 + (mb % cols) * 4] = {x, y};
    }

    uint32_t cols, rows, pitch;
    std::vector<DecoderMBInfo> mbN, mbB;
    std::vector<DecoderPackedMotionVector> vecN, vecB;
    FrameRateUpsampler upsampler;
};

TEST(VistrelFrameRateUpsamplerTest, CountPhasesAndStamps)
{
    UpsamplerRig rig(2, 2);
    std::vector<uint8_t> a, b, out;
    const FruPicture prev = rig.picture(a, 50, 1000, PIC_P);
    uint32_t count = 7;
    // 59 ms apart: no setup.
    FruPicture cur = rig.picture(b, 150, 1059, PIC_P);
    EXPECT_NE(rig.setup(prev, cur, prev, cur, count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_FALSE(rig.upsampler.IsThereMoreFRUFrames());
    // The engine's first pair is declined; then 66 ms: one picture at phase 128, +33 ms.
    cur.timestamp = 1066;
    rig.setup(prev, cur, prev, cur, count);
    ASSERT_EQ(rig.setup(prev, cur, prev, cur, count), 0);
    EXPECT_EQ(count, 2u);
    out.assign(a.size(), 0);
    uint8_t* const planes[3] = {out.data(), out.data() + (cur.u - cur.y), out.data() + (cur.v - cur.y)};
    uint32_t stamp = 0;
    ASSERT_TRUE(rig.upsampler.IsThereMoreFRUFrames());
    EXPECT_EQ(rig.upsampler.FillAFRUFrame(planes, stamp), 0);
    EXPECT_EQ(stamp, 1033u);
    EXPECT_EQ(out[0], 100);
    EXPECT_FALSE(rig.upsampler.IsThereMoreFRUFrames());
    EXPECT_EQ(rig.upsampler.FillAFRUFrame(planes, stamp), 1);
    // 100 ms: two pictures at phases 85 and 170, +33 and +66.
    cur.timestamp = 1100;
    ASSERT_EQ(rig.setup(prev, cur, prev, cur, count), 0);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(rig.upsampler.FillAFRUFrame(planes, stamp), 0);
    EXPECT_EQ(stamp, 1033u);
    EXPECT_EQ(out[0], ((128 + 50 * 171) >> 8) + ((127 + 150 * 85) >> 8));
    EXPECT_EQ(rig.upsampler.FillAFRUFrame(planes, stamp), 0);
    EXPECT_EQ(stamp, 1066u);
    EXPECT_EQ(out[0], ((128 + 50 * 86) >> 8) + ((127 + 150 * 170) >> 8));
    EXPECT_FALSE(rig.upsampler.IsThereMoreFRUFrames());
    EXPECT_GE(rig.upsampler.timeSpent(), 0.0);
    EXPECT_EQ(rig.upsampler.mode(), 4u);
}

TEST(VistrelFrameRateUpsamplerTest, TheMotionFieldFromTheDecodersVectors)
{
    UpsamplerRig rig(2, 1);
    std::vector<uint8_t> a, b, c;
    const FruPicture ref = rig.picture(a, 80, 900, PIC_P);
    const FruPicture newest = rig.picture(b, 80, 1100, PIC_P);
    uint32_t count = 0;
    // P after P: the newest's inter macroblocks, (2 v + 1) / 4 half samples.
    rig.mbN[1].mbType = MB_INTRA;
    rig.setVector(rig.vecN, 0, 9, -9);
    rig.setup(ref, newest, ref, newest, count);
    const tag_FRU_MV_INFO& f = rig.upsampler.motionField();
    EXPECT_EQ(f.hasVector, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(f.vectors[0], (FruVector{4, -4}));
    // P after a B picture (output at 1000): backward ones (-2 v + 1) / 4, direct ones scaled by
    // the pair's distance over the references' one.
    const FruPicture bPicture = rig.picture(c, 80, 1000, PIC_B);
    rig.mbB[0].mbType = MB_B_BACKWARD;
    rig.setVector(rig.vecB, 0, 8, 4);
    rig.mbB[1].mbType = MB_B_DIRECT;
    rig.setVector(rig.vecN, 1, 40, 0);
    rig.setup(bPicture, newest, ref, newest, count);
    EXPECT_EQ(f.hasVector, (std::vector<uint8_t>{1, 1}));
    EXPECT_EQ(f.vectors[0], (FruVector{-3, -1}));
    EXPECT_EQ(f.vectors[1], (FruVector{2 * 100 * 40 / 800, 0}));
    // A B picture: forward and direct macroblocks carry vectors, backward ones none.
    rig.mbB[0].mbType = MB_B_FORWARD;
    rig.setVector(rig.vecB, 0, 12, 0);
    rig.setup(ref, bPicture, ref, newest, count);
    EXPECT_EQ(f.hasVector, (std::vector<uint8_t>{1, 1}));
    EXPECT_EQ(f.vectors[0], (FruVector{2 * 100 * 12 / 400, 0}));
    EXPECT_EQ(f.vectors[1], (FruVector{2 * 100 * 40 / 800, 0}));
    rig.mbB[0].mbType = MB_B_BACKWARD;
    rig.setup(ref, bPicture, ref, newest, count);
    EXPECT_EQ(f.hasVector[0], 0);
}

}  // namespace
}  // namespace vistrel
