/*
 * Blends small and long hand-built pictures through COLORCVT_I420andYUVA and compares the bytes it
 * writes with a one-sample reference of the mixing rule. The small YUVA inputs come from the ARGB
 * converter, so those tests also depend on its plane layout and its transparency scale; the long
 * row fills its planes directly. Output goes either to a separate picture or back into the frame
 * itself, and the last test checks that refused calls leave the frame as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/colorconvert/colorcvt.h"

namespace {

// At 4 x 2 a row is shorter than one vector step for luma and for chroma, so pictures of this size
// are blended sample by sample.
constexpr int kBlendW = 4;
constexpr int kBlendH = 2;

// A flat picture of 12 bytes: 8 of Y, then 2 of U from offset 8 and 2 of V from offset 10. Flat
// planes let a test name the expected frame value without tracking positions.
std::vector<uint8_t> I420Frame(uint8_t y, uint8_t u, uint8_t v)
{
    std::vector<uint8_t> frame(kBlendW * kBlendH * 3 / 2);
    std::memset(frame.data(), y, kBlendW * kBlendH);
    std::memset(frame.data() + kBlendW * kBlendH, u, kBlendW * kBlendH / 4);
    std::memset(frame.data() + kBlendW * kBlendH * 5 / 4, v, kBlendW * kBlendH / 4);
    return frame;
}

// The 4 x 2 ARGB picture as the converter writes it in YUVA.
std::vector<uint8_t> YuvaOf(const uint32_t (&argb)[kBlendH][kBlendW])
{
    // Y, U, V and a full-size A plane: 8 + 2 + 2 + 8 = 20 bytes.
    std::vector<uint8_t> yuva(kBlendW * kBlendH * 5 / 2, 0);
    ConverterFunc convert = COLORCVT_GetColorConverter(CID_ARGB, CID_YUVA);
    EXPECT_NE(convert, nullptr);
    // EXPECT_NE lets the function go on after a failure, so the call needs its own guard; the
    // planes then stay zero.
    if (convert) {
        EXPECT_EQ(convert(yuva.data(), kBlendW, kBlendH, kBlendW, 0, 0, kBlendW, kBlendH, reinterpret_cast<const uint8_t*>(argb), kBlendW, kBlendH, 4 * kBlendW,
                          0, 0, kBlendW, kBlendH),
                  0);
    }
    return yuva;
}

// The expected sample, computed apart from the blend's own helpers. Frame 50, over 200 and
// transparency 128 give v = 127 and (12800 + 150 * 127) >> 8 = 124.
int Mixed(int frame, int over, int transparency)
{
    int v = 255 - transparency;
    // Raises 255 to 256, so an opaque sample replaces the frame exactly; transparency 255 leaves v
    // at 0 and keeps the frame.
    if (v > 128)
        ++v;
    return (frame * 256 + (over - frame) * v) >> 8;
}

TEST(YuvaBlend, TransparencyChoosesBetweenTheSiteAndTheFrame)
{
    // Columns 0-1 opaque red, column 2 half transparent, column 3 transparent.
    const uint32_t argb[kBlendH][kBlendW] = {{0x00FF0000, 0x00FF0000, 0x80FF0000, 0xFFFF0000},
                                   {0x00FF0000, 0x00FF0000, 0x80FF0000, 0xFFFF0000}};
    const std::vector<uint8_t> yuva = YuvaOf(argb);
    const uint8_t siteY = yuva[0];
    const std::vector<uint8_t> frame = I420Frame(50, 100, 140);
    // The filler differs from the frame's values, so a sample left unwritten does not pass for a
    // kept frame sample.
    std::vector<uint8_t> out(frame.size(), 0xEE);
    ASSERT_EQ(COLORCVT_I420andYUVA(const_cast<uint8_t*>(frame.data()), kBlendW, kBlendH, kBlendW, 0, 0,
                                   const_cast<uint8_t*>(yuva.data()), kBlendW, kBlendH, kBlendW, 0, 0, out.data(), kBlendW, kBlendH, kBlendW, 0, 0,
                                   kBlendW, kBlendH, 0),
              0);
    for (int row = 0; row < kBlendH; ++row) {
        EXPECT_EQ(out[row * kBlendW + 0], siteY);
        EXPECT_EQ(out[row * kBlendW + 1], siteY);
        EXPECT_EQ(out[row * kBlendW + 2], Mixed(50, yuva[row * kBlendW + 2], 0x80));
        EXPECT_EQ(out[row * kBlendW + 3], 50);
    }
    const uint8_t* u = out.data() + kBlendW * kBlendH;
    const uint8_t* v = u + kBlendW * kBlendH / 4;
    const uint8_t* siteU = yuva.data() + kBlendW * kBlendH;
    const uint8_t* siteV = siteU + kBlendW * kBlendH / 4;
    EXPECT_EQ(u[0], siteU[0]);  // an opaque 2 x 2 cell: the site's chroma
    EXPECT_EQ(v[0], siteV[0]);
    // The mean of 128, 255, 128, 255 is 192: weight 63.
    EXPECT_EQ(u[1], Mixed(100, siteU[1], 192));
    EXPECT_EQ(v[1], Mixed(140, siteV[1], 192));
}

TEST(YuvaBlend, EveryTransparencyOfALongRowMixesByTheWeightRule)
{
    // 260 x 2: the luma samples go sixteen at a time, the last ones one by one; in place.
    constexpr int w = 260;
    // Two rows make a single chroma row, so U and V are w / 2 samples each. Of 260 luma samples
    // 256 go by vector and 4 singly; of 130 chroma samples, 128 and 2.
    constexpr int h = 2;
    std::vector<uint8_t> frame(w * h * 3 / 2);
    std::vector<uint8_t> yuva(w * h * 5 / 2);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 37 + 11);
    for (size_t i = 0; i < yuva.size(); ++i)
        yuva[i] = static_cast<uint8_t>(i * 101 + 7);
    uint8_t* alpha = yuva.data() + w * h * 3 / 2;
    // Row 0 meets all 256 transparencies; row 1 starts at 4, since 260 % 256 = 4, so the two alpha
    // rows of a chroma cell differ.
    for (int i = 0; i < w * h; ++i)
        alpha[i] = static_cast<uint8_t>(i % 256);
    // The blend overwrites its own input, so the expected values need this copy.
    const std::vector<uint8_t> before = frame;
    ASSERT_EQ(COLORCVT_I420andYUVA(frame.data(), w, h, w, 0, 0, yuva.data(), w, h, w, 0, 0, frame.data(), w, h, w, 0,
                                   0, w, h, 0),
              0);
    for (int i = 0; i < w * h; ++i)
        ASSERT_EQ(frame[i], Mixed(before[i], yuva[i], alpha[i])) << i;
    // Chroma (eight at a time, then one by one) by the mean of each 2 x 2 cell.
    for (int c = 0; c < w / 2; ++c) {
        const int mean = (alpha[2 * c] + alpha[2 * c + 1] + alpha[w + 2 * c] + alpha[w + 2 * c + 1] + 2) >> 2;
        for (int plane = 0; plane < 2; ++plane) {
            // The same index serves both pictures, as the A plane comes after V.
            const size_t at = static_cast<size_t>(w * h + plane * (w / 2) + c);
            ASSERT_EQ(frame[at], Mixed(before[at], yuva[at], mean)) << plane << " " << c;
        }
    }
}

TEST(YuvaBlend, InPlaceAtPositionsAndRefusals)
{
    const uint32_t argb[kBlendH][kBlendW] = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    const std::vector<uint8_t> yuva = YuvaOf(argb);
    // A frame of 8 x 4 blended in place at (4, 2) with the 4 x 2 site.
    std::vector<uint8_t> frame(8 * 4 * 3 / 2, 200);
    ASSERT_EQ(COLORCVT_I420andYUVA(frame.data(), 8, 4, 8, 4, 2, const_cast<uint8_t*>(yuva.data()), kBlendW, kBlendH, kBlendW, 0, 0,
                                   frame.data(), 8, 4, 8, 4, 2, kBlendW, kBlendH, 0),
              0);
    EXPECT_EQ(frame[2 * 8 + 4], yuva[0]);
    EXPECT_EQ(frame[3 * 8 + 7], yuva[kBlendW + 3]);
    EXPECT_EQ(frame[2 * 8 + 3], 200);
    EXPECT_EQ(frame[1 * 8 + 4], 200);
    // The U plane starts at 32 with rows of 4, so chroma (2, 1) is byte 38.
    EXPECT_EQ(frame[8 * 4 + 1 * 4 + 2], yuva[kBlendW * kBlendH]);  // U at chroma (2, 1)
    EXPECT_EQ(frame[8 * 4 + 0], 200);

    const std::vector<uint8_t> before = frame;
    struct Refused {
        int x;
        int y;
        int dx;
        int dy;
    };
    // In turn: odd x, odd y, a right edge at 10 in a width of 8, and an empty width.
    for (const Refused& r : {Refused{1, 0, 2, 2}, Refused{0, 1, 2, 2}, Refused{6, 0, 4, 2}, Refused{0, 0, 0, 2}}) {
        EXPECT_EQ(COLORCVT_I420andYUVA(frame.data(), 8, 4, 8, r.x, r.y, const_cast<uint8_t*>(yuva.data()), kBlendW, kBlendH, kBlendW,
                                       0, 0, frame.data(), 8, 4, 8, r.x, r.y, r.dx, r.dy, 0),
                  -1);
    }
    // Arguments are checked before the first write, so a refusal changes no byte.
    EXPECT_EQ(frame, before);
    EXPECT_EQ(COLORCVT_I420andYUVA(nullptr, 8, 4, 8, 0, 0, const_cast<uint8_t*>(yuva.data()), kBlendW, kBlendH, kBlendW, 0, 0,
                                   frame.data(), 8, 4, 8, 0, 0, 2, 2, 0),
              -1);
}

}  // namespace
