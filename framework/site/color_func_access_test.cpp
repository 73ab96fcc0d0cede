#include "framework/site/color_func_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "framework/runtime/qz_result.h"

namespace {

TEST(YuvInputFormats, DefaultListsAndPriorityChanges)
{
    CYUVInputFormatMngr formats;
    const std::vector<int> i420 = {CID_I420, CID_YV12, CID_YUY2, CID_UYVY};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(formats.GetOutputFormat(CID_I420, i), i420[i]);
    // Index 4 is the first one past the list, and -1 checks the lower bound.
    EXPECT_EQ(formats.GetOutputFormat(CID_I420, 4), -1);
    EXPECT_EQ(formats.GetOutputFormat(CID_I420, -1), -1);
    EXPECT_EQ(formats.GetOutputFormat(CID_RGB32, 0), -1);
    EXPECT_EQ(formats.GetOutputFormat(CID_XING, 0), CID_YV12);
    EXPECT_EQ(formats.GetOutputFormat(CID_NV21, 0), CID_NV21);
    EXPECT_TRUE(formats.IsFormatSupported(CID_XING));
    EXPECT_FALSE(formats.IsFormatSupported(CID_ARGB));

    const int yuy2[] = {CID_YUY2};
    formats.SetOutputPriority(CID_I420, yuy2, 1);
    // Only slot 0 was overwritten, so CID_YUY2 now appears twice and CID_I420 is gone.
    const std::vector<int> merged = {CID_YUY2, CID_YV12, CID_YUY2, CID_UYVY};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(formats.GetOutputFormat(CID_I420, i), merged[i]);
    EXPECT_EQ(formats.GetOutputFormat(CID_I420, 4), -1);

    // Two entries more than a record holds: CID_YUVA is the eighth and last one kept, while 99 and
    // 98 are dropped.
    const int ten[] = {CID_NV21, CID_YVU9, CID_I420, CID_YV12, CID_YUY2, CID_UYVY, CID_XING, CID_YUVA, 99, 98};
    formats.SetOutputPriority(CID_YVU9, ten, 10);
    EXPECT_EQ(formats.GetOutputFormat(CID_YVU9, 7), CID_YUVA);
    EXPECT_EQ(formats.GetOutputFormat(CID_YVU9, 8), -1);
    // CID_RGB32 has no record, and setting a priority does not create one.
    formats.SetOutputPriority(CID_RGB32, ten, 3);
    EXPECT_FALSE(formats.IsFormatSupported(CID_RGB32));

    // The list shrinks from 8 entries back to 1, so index 1 is out of range again.
    EXPECT_EQ(formats.SetDefaultOutputPriority(CID_YVU9), 1);
    EXPECT_EQ(formats.GetOutputFormat(CID_YVU9, 1), -1);
    EXPECT_EQ(formats.SetDefaultOutputPriority(CID_I420), 4);
    EXPECT_EQ(formats.GetOutputFormat(CID_I420, 0), CID_I420);
    // An input without a record gets the number of records, so this figure changes whenever a row
    // is added to the default table.
    EXPECT_EQ(formats.SetDefaultOutputPriority(CID_RGB24), 7);
}

TEST(ColorFuncAccess, ConvertsThroughTheConverterLibrary)
{
    ColorFuncAccess access(nullptr);
    access.InitColorConverter();
    constexpr int w = 8, h = 6;
    // 48 luma bytes and two chroma planes of 12 make 72.
    std::vector<uint8_t> i420(w * h * 3 / 2);
    // Values run from 16 to 215 and differ between neighbours, so a shifted or swapped read would
    // show in the picture.
    for (size_t i = 0; i < i420.size(); ++i)
        i420[i] = static_cast<uint8_t>(16 + (i * 37) % 200);
    // Both buffers start with the same fill, so bytes a converter leaves alone still compare
    // equal. The last check then proves that something was written.
    std::vector<uint8_t> viaAccess(w * h * 4, 0x55);
    std::vector<uint8_t> direct(w * h * 4, 0x55);
    ASSERT_TRUE(access.CheckColorConverter(CID_I420, CID_RGB32));
    EXPECT_EQ(access.ColorConvert(CID_RGB32, viaAccess.data(), w, h, w * 4, 0, 0, w, h, CID_I420, i420.data(), w, h, w,
                                  0, 0, w, h),
              0);
    const ConverterFunc convert = COLORCVT_GetColorConverter(CID_I420, CID_RGB32);
    ASSERT_NE(convert, nullptr);
    EXPECT_EQ(convert(direct.data(), w, h, w * 4, 0, 0, w, h, i420.data(), w, h, w, 0, 0, w, h), 0);
    EXPECT_EQ(viaAccess, direct);
    EXPECT_NE(viaAccess, std::vector<uint8_t>(w * h * 4, 0x55));

    // Planar input through the second lookup gives the same picture.
    std::vector<uint8_t> planar(w * h * 4, 0x55);
    // The planes lie one after another: u starts at byte 48 and v at byte 60, each with a pitch of
    // 4.
    uint8_t* y = i420.data();
    uint8_t* u = y + w * h;
    uint8_t* v = u + w * h / 4;
    EXPECT_EQ(access.ColorConvert2(CID_RGB32, planar.data(), w, h, w * 4, 0, 0, w, h, CID_I420, y, u, v, w, h, w,
                                   w / 2, w / 2, 0, 0, w, h),
              0);
    EXPECT_EQ(planar, direct);
}

TEST(ColorFuncAccess, MissingConvertersAnswerFailuresAndTheBlendIsBound)
{
    ColorFuncAccess access(nullptr);
    // The rest of the test depends on this pair having no converter, so it stops here if the
    // library has one.
    ASSERT_EQ(COLORCVT_GetColorConverter(CID_RGB32, CID_YVU9), nullptr);
    EXPECT_FALSE(access.CheckColorConverter(CID_RGB32, CID_YVU9));
    std::vector<uint8_t> src(64, 7);
    std::vector<uint8_t> dst(64, 0x55);
    EXPECT_EQ(access.ColorConvert(CID_YVU9, dst.data(), 4, 4, 4, 0, 0, 4, 4, CID_RGB32, src.data(), 4, 4, 16, 0, 0, 4,
                                  4),
              -1);
    EXPECT_EQ(dst, std::vector<uint8_t>(64, 0x55));
    EXPECT_EQ(access.ColorConvert2(CID_YVU9, dst.data(), 4, 4, 4, 0, 0, 4, 4, CID_RGB32, src.data(), src.data(),
                                   src.data(), 4, 4, 4, 2, 2, 0, 0, 4, 4),
              -1);
    EXPECT_EQ(dst, std::vector<uint8_t>(64, 0x55));
    // The YUVA blend is bound: an opaque site picture (transparency 0 in its A plane) replaces
    // the frame; a refused call writes nothing.
    std::vector<uint8_t> yuva(4 * 4 * 5 / 2, 9);
    std::fill(yuva.begin() + 4 * 4 * 3 / 2, yuva.end(), 0);
    EXPECT_EQ(access.I420andYUVA(src.data(), 4, 4, 4, 0, 0, yuva.data(), 4, 4, 4, 0, 0, dst.data(), 4, 4, 4, 0, 0, 4,
                                 4, 0),
              0);
    // The 24 bytes are a whole 4x4 I420 picture. Nines come from the YUVA source, whereas sevens
    // would mean the first picture showed through.
    EXPECT_EQ(std::vector<uint8_t>(dst.begin(), dst.begin() + 24), std::vector<uint8_t>(24, 9));
    std::vector<uint8_t> untouched(64, 0x55);
    // Now x1 is 1, so four columns from there would end at 5 in a picture 4 wide.
    EXPECT_EQ(access.I420andYUVA(src.data(), 4, 4, 4, 1, 0, yuva.data(), 4, 4, 4, 0, 0, untouched.data(), 4, 4, 4, 0,
                                 0, 4, 4, 0),
              -1);
    EXPECT_EQ(untouched, std::vector<uint8_t>(64, 0x55));
}

TEST(ColorFuncAccess, AdjustmentsPassThroughToTheConverter)
{
    ColorFuncAccess access(nullptr);
    access.SetColorAdjustments(0.25f, -0.5f, 0.125f, 0.0f);
    // Starts from a value that is never set, so an output left unfilled fails the checks.
    float b = 9, c = 9, s = 9, hue = 9;
    access.GetColorAdjustments(&b, &c, &s, &hue);
    EXPECT_FLOAT_EQ(b, 0.25f);
    EXPECT_FLOAT_EQ(c, -0.5f);
    EXPECT_FLOAT_EQ(s, 0.125f);
    EXPECT_FLOAT_EQ(hue, 0.0f);
    access.SetColorAdjustments(0, 0, 0, 0);
    access.SetSharpnessAdjustments(0.5f, 1);
    float sharpness = 0;
    int16_t expand = 0;
    access.GetSharpnessAdjustments(&sharpness, &expand);
    EXPECT_FLOAT_EQ(sharpness, 0.5f);
    EXPECT_EQ(expand, 1);
    access.SetSharpnessAdjustments(0, 0);
}

}  // namespace
