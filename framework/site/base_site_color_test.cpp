// The picture controls of a site tree against the real colour converter: the values live on
// the top-level site, reach the converter only in twentieths, and sharpen YUV frames in place
// once, with the marker that keeps a redrawn frame from being sharpened again.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/colorconvert/colorcvt.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/site_drawing_test_fakes.h"
#include "tests/support/site/test_root_surface.h"

namespace {

using site_test::SiteDrawingTree;

// A luma plane of scattered values, which the sharpening filters change where they run (16 rows
// and 17 columns at least).
std::vector<uint8_t> EdgyPicture(size_t size)
{
    std::vector<uint8_t> picture(size);
    uint32_t state = 12345;
    for (uint8_t& sample : picture) {
        // A fixed seed makes each call of the same size give the same bytes, so buffers built
        // separately can be compared.
        state = state * 1103515245u + 12345u;
        // The remainder runs from 0 to 139, so samples lie between 60 and 199. None can be 1, the
        // value SharpenImage reads as its marker; a 1 in a frame was put there by a test or by a
        // drawing.
        sample = static_cast<uint8_t>(60 + (state >> 16) % 140);
    }
    return picture;
}

QZBitmapInfoHeader HeaderOf(int32_t cid, int width, int height)
{
    QZBitmapInfoHeader header{};
    // EXPECT, because gtest's fatal ASSERT needs a function returning void and this one returns
    // the header.
    EXPECT_GT(MakeBitmap(&header, kBitmapHeaderSize, cid, width, height, 0, 0), 0);
    return header;
}

// The converter's adjustments are process-wide: each test leaves them as it found them.
class SiteColorControls : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Read before the test body can change anything; TearDown writes the same values back,
        // also after a failed ASSERT.
        COLORCVT_GetColorAdjustments(&m_saved[0], &m_saved[1], &m_saved[2], &m_saved[3]);
        COLORCVT_GetSharpnessAdjustments(&m_savedSharpness, &m_savedExpand);
        m_child = m_tree.AddChild({10, 10}, {40, 20});
        // A sibling of m_child: what is set through one must be readable through the other, by way
        // of the parent.
        m_other = m_tree.AddChild({50, 10}, {40, 20});
    }
    void TearDown() override
    {
        COLORCVT_SetColorAdjustments(m_saved[0], m_saved[1], m_saved[2], m_saved[3]);
        COLORCVT_SetSharpnessAdjustments(m_savedSharpness, m_savedExpand);
    }

    SiteDrawingTree m_tree;
    CQZBaseSite* m_child = nullptr;
    CQZBaseSite* m_other = nullptr;
    float m_saved[4] = {};
    float m_savedSharpness = 0;
    int16_t m_savedExpand = 0;
};

TEST_F(SiteColorControls, AValueSetOnAChildIsTheTreesAndAsksForTheRedraw)
{
    struct Control {
        QZRESULT (CQZBaseSite::*set)(float);
        float (CQZBaseSite::*get)();
        float CQZBaseSite::*field;
    };
    const Control controls[] = {
        {&CQZBaseSite::SetBrightness, &CQZBaseSite::GetBrightness, &CQZBaseSite::m_fBrightness},
        {&CQZBaseSite::SetContrast, &CQZBaseSite::GetContrast, &CQZBaseSite::m_fContrast},
        {&CQZBaseSite::SetSaturation, &CQZBaseSite::GetSaturation, &CQZBaseSite::m_fSaturation},
        {&CQZBaseSite::SetHue, &CQZBaseSite::GetHue, &CQZBaseSite::m_fHue},
        {&CQZBaseSite::SetSharpness, &CQZBaseSite::GetSharpness, &CQZBaseSite::m_fSharpness},
    };
    // The controls get 0.25, 0.5, 0.75, 1.0 and 1.25, all exact as floats, so EXPECT_EQ can
    // compare them, and a setter that wrote a neighbour's field would show.
    float value = 0.25f;
    for (const Control& c : controls) {
        // Clears the changed flag left by the previous setter, so that the check after the call
        // sees this setter alone.
        m_tree.context->Pump();
        ASSERT_FALSE(m_tree.top->m_bColorSettingsChanged);
        EXPECT_EQ((m_child->*c.set)(value), QZR_OK);
        EXPECT_EQ(m_tree.top->*c.field, value);
        // The child's own field keeps its initial value, -1 for sharpness and 0 for the rest: the
        // setter climbed to the parent and wrote there only.
        EXPECT_EQ(m_child->*c.field, c.field == &CQZBaseSite::m_fSharpness ? -1.0f : 0.0f);
        for (CQZBaseSite* site : {static_cast<CQZBaseSite*>(m_tree.top), m_child, m_other})
            EXPECT_EQ((site->*c.get)(), value);
        EXPECT_TRUE(m_tree.top->m_bColorSettingsChanged);
        value += 0.25f;
    }
    // No range is enforced.
    EXPECT_EQ(m_other->SetHue(-7.5f), QZR_OK);
    EXPECT_EQ(m_tree.top->GetHue(), -7.5f);
}

TEST_F(SiteColorControls, OnlyChangesOfATwentiethReachTheConverterAndAnEqualSharpnessIsLeft)
{
    // The first case counts on the converter standing at 0, whatever ran before in this process.
    COLORCVT_SetColorAdjustments(0, 0, 0, 0);
    struct Case {
        float brightness;
        float converterAfter;
    };
    // Each case starts from the converter value the one before left. Times 20 and truncated, 0.04
    // gives 0 and is left; 0.05 gives 1 and is set; 0.09 gives 1 and is left. -0.04 truncates
    // toward zero to 0, which differs from 1, so it is set; 0.01 is 0 again and is left; 0.1 gives
    // 2 and is set.
    const Case cases[] = {{0.04f, 0.0f}, {0.05f, 0.05f}, {0.09f, 0.05f}, {-0.04f, -0.04f}, {0.01f, -0.04f}, {0.1f, 0.1f}};
    for (const Case& c : cases) {
        m_child->SetBrightness(c.brightness);
        m_child->CheckColorSettings();
        float b = 0, k = 0, s = 0, h = 0;
        COLORCVT_GetColorAdjustments(&b, &k, &s, &h);
        EXPECT_EQ(b, c.converterAfter) << c.brightness;
    }
    // The other three values go with any change, all four at once.
    m_tree.top->SetContrast(0.5f);
    m_tree.top->SetSaturation(-0.5f);
    m_tree.top->SetHue(0.25f);
    m_other->CheckColorSettings();
    float b = 0, k = 0, s = 0, h = 0;
    COLORCVT_GetColorAdjustments(&b, &k, &s, &h);
    // Unchanged since the last case, but passed along again because the other three differed.
    EXPECT_EQ(b, 0.1f);
    EXPECT_EQ(k, 0.5f);
    EXPECT_EQ(s, -0.5f);
    EXPECT_EQ(h, 0.25f);

    // A new access object for the context reads the same converter.
    m_tree.top->CreateColorAccess(m_tree.context);
    ASSERT_NE(m_tree.top->m_pColorAccess, nullptr);
    // Step 4 against the converter's 2, so the new object has to pass it on.
    m_tree.top->SetBrightness(0.2f);
    m_child->CheckColorSettings();
    COLORCVT_GetColorAdjustments(&b, &k, &s, &h);
    EXPECT_EQ(b, 0.2f);

    // Sharpness: a different value is set (the converter answers 1), the same one is left.
    m_tree.top->SetSharpness(0.3f);
    EXPECT_EQ(m_child->CheckColorSettings(), 1);
    float sharpness = 0;
    // Starts at 7 so that the 0 read back is known to have been written.
    int16_t expand = 7;
    COLORCVT_GetSharpnessAdjustments(&sharpness, &expand);
    EXPECT_EQ(sharpness, 0.3f);
    EXPECT_EQ(expand, 0);
    // Sharpness is compared exactly, not in twentieths, so only the identical value returns early
    // with QZR_OK.
    EXPECT_EQ(m_child->CheckColorSettings(), QZR_OK);
}

TEST_F(SiteColorControls, SharpeningNeedsASharpnessAboveMinusPointNineAndAYUVFormat)
{
    struct Case {
        float sharpness;
        int32_t cid;
        bool sharpens;
    };
    // The test is sharpness + 1.0 > 0.1, done in double. -0.91 gives about 0.09 and fails; -0.9f
    // is stored as slightly more than -0.9, gives just over 0.1 and passes.
    const Case cases[] = {
        {-1.0f, CID_I420, false}, {-0.91f, CID_I420, false}, {-0.9f, CID_I420, true},  {-0.89f, CID_I420, true},
        {0.5f, CID_YV12, true},   {0.5f, CID_YVU9, true},    {0.5f, CID_YUVA, true},   {0.5f, CID_XING, true},
        {0.5f, CID_YUY2, false},  {0.5f, CID_RGB32, false},  {0.5f, CID_NV21, false},  {0.5f, CID_UYVY, false},
    };
    COLORCVT_SetSharpnessAdjustments(0.5f, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sharpness << " cid " << c.cid);
        // Written straight to the field, so no redraw is scheduled and the converter is not told;
        // SharpenImage hands the value to the filter as an argument.
        m_tree.top->m_fSharpness = c.sharpness;
        QZBitmapInfoHeader header = HeaderOf(c.cid, 32, 16);
        const int pitch = GetBitmapPitch(&header);
        // Room for 64 rows of the format's pitch, though the picture has 16, so planes after the
        // first fit as well.
        std::vector<uint8_t> picture = EdgyPicture(static_cast<size_t>(pitch) * 16 * 4);
        const std::vector<uint8_t> before = picture;
        // Asked on a child: the top-level site's values hold.
        EXPECT_EQ(m_child->SharpenImage(&header, picture.data(), QZxRect{0, 0, 32, 16}), c.sharpens);
        EXPECT_EQ(picture != before, c.sharpens);
    }
    // A rectangle outside the picture is left alone.
    m_tree.top->m_fSharpness = 0.5f;
    QZBitmapInfoHeader header = HeaderOf(CID_I420, 32, 16);
    std::vector<uint8_t> picture(header.imageSize, 9);
    // In turn: left of the picture, one column past its 32, one row past its 16, and an empty
    // width. The check comes before the marker sample is read, so nothing outside the buffer is
    // touched.
    for (const QZxRect& rect : {QZxRect{-1, 0, 8, 8}, QZxRect{0, 0, 33, 8}, QZxRect{0, 8, 8, 17}, QZxRect{4, 4, 4, 8}})
        EXPECT_FALSE(m_child->SharpenImage(&header, picture.data(), rect));
}

TEST_F(SiteColorControls, TheTopLevelSitesModeChoosesTheUniformFilterOverTheRectangle)
{
    COLORCVT_SetSharpnessAdjustments(0.5f, 0);
    m_tree.top->m_fSharpness = 0.5f;
    QZBitmapInfoHeader header = HeaderOf(CID_I420, 32, 16);
    const QZxRect rect{4, 0, 28, 16};
    const std::vector<uint8_t> original = EdgyPicture(header.imageSize);
    auto filtered = [&](void (*filter)(uint8_t*, int32_t, int32_t, int32_t, float)) {
        std::vector<uint8_t> expected = original;
        // The same call SharpenImage has to make for rect: start at column 4 of row 0, then 16
        // rows, 24 columns, a pitch of 32 and the top-level site's sharpness.
        filter(expected.data() + 4, 16, 24, 32, 0.5f);
        return expected;
    };
    const std::vector<uint8_t> plain = filtered(&COLORCVT_Enhance);
    const std::vector<uint8_t> uniform = filtered(&COLORCVT_EnhanceUniform);
    // If both filters gave the same picture, the cases below could not tell which one ran.
    ASSERT_NE(plain, uniform);

    struct Case {
        CQZBaseSite* modeOn;
        const std::vector<uint8_t>* expected;
    };
    // SetModeSharpness does not climb to the parent, unlike the other setters. A mode set on the
    // child therefore stays there and has no effect, as SharpenImage reads the top-level site's.
    for (const Case& c : {Case{nullptr, &plain}, Case{m_child, &plain}, Case{m_tree.top, &uniform}}) {
        for (CQZBaseSite* site : {static_cast<CQZBaseSite*>(m_tree.top), m_child})
            site->SetModeSharpness(site == c.modeOn ? 1 : 0);
        std::vector<uint8_t> picture = original;
        EXPECT_TRUE(m_other->SharpenImage(&header, picture.data(), rect));
        EXPECT_TRUE(picture == *c.expected) << (c.modeOn == m_tree.top ? "top" : c.modeOn ? "child" : "none");
    }
}

TEST_F(SiteColorControls, AMarkedFrameLosesItsMarkerAndIsNotSharpened)
{
    m_tree.top->m_fSharpness = 0.5f;
    QZBitmapInfoHeader header = HeaderOf(CID_I420, 32, 16);
    std::vector<uint8_t> picture = EdgyPicture(header.imageSize);
    // Row 3, column 5 is the top left sample of the rectangle below, at offset 3 * 32 + 5 = 101,
    // where SharpenMarkerOffset points.
    picture[3 * 32 + 5] = 1;
    std::vector<uint8_t> expected = picture;
    // The sample that the marker replaced is not kept anywhere, so its right neighbour at 102
    // stands in for it.
    expected[3 * 32 + 5] = expected[3 * 32 + 6];
    EXPECT_TRUE(m_child->SharpenImage(&header, picture.data(), QZxRect{5, 3, 20, 12}));
    EXPECT_TRUE(picture == expected);
}

// A XING frame, whose rows are 768 bytes apart, drawn twice through a real surface: sharpened
// the first time only, marked where the next drawing looks and nowhere else.
TEST(SiteSharpening, AFrameWithAWiderPitchIsSharpenedOnceOverTwoDrawings)
{
    const bool standIns = UsingStandInSurfaces();
    UseStandInSurfaces(false);
    float savedSharpness = 0;
    int16_t savedExpand = 0;
    COLORCVT_GetSharpnessAdjustments(&savedSharpness, &savedExpand);
    {
        auto tree = std::make_unique<SiteDrawingTree>();
        tree->top->SetSize({64, 32});
        auto* root = new site_test::TestRootSurface(tree->context, tree->top);
        // The test's own reference, given back by the Release at the end of the block, so root is
        // still valid after the site lets go of it.
        root->AddRef();
        tree->top->SetRootSurface(root);
        tree->Recompute();
        tree->top->SetSharpness(0.5f);
        tree->top->CheckColorSettings();

        QZBitmapInfoHeader header = HeaderOf(CID_XING, 64, 32);
        constexpr int kPitch = 768;
        ASSERT_EQ(GetBitmapPitch(&header), kPitch);
        std::vector<uint8_t> frame = EdgyPicture(static_cast<size_t>(kPitch) * 32 * 2);
        const std::vector<uint8_t> original = frame;
        const QZxRect src{8, 4, 56, 24};
        // Offset 3080, the top left sample of src: its left plus the pitch times its top.
        const size_t marker = 4 * kPitch + 8;

        IQZVideoSurface* surface = tree->top->m_pVideoSurface;
        QZxRect dst{0, 0, 64, 32};
        QZxRect s = src;
        ASSERT_EQ(surface->Blt(frame.data(), &header, dst, s), QZR_OK);
        EXPECT_EQ(frame[marker], 1);
        std::vector<uint8_t> sharpened = frame;
        // With the marker sample put back, a difference from the original can only come from the
        // filter.
        sharpened[marker] = original[marker];
        EXPECT_NE(sharpened, original);
        // Outside the rectangle nothing changed.
        for (size_t row = 0; row < 32; ++row) {
            for (size_t col = 0; col < kPitch; ++col) {
                if (row < 4 || row >= 24 || col < 8 || col >= 56) {
                    ASSERT_EQ(frame[row * kPitch + col], original[row * kPitch + col]) << row << "," << col;
                }
            }
        }

        const std::vector<uint8_t> afterFirst = frame;
        dst = {0, 0, 64, 32};
        s = src;
        ASSERT_EQ(surface->Blt(frame.data(), &header, dst, s), QZR_OK);
        // SharpenImage takes the marker out during this drawing, yet the frames must match in
        // full, so the 1 has to be back in place when Blt returns.
        EXPECT_TRUE(frame == afterFirst);
        // Without its marker the same frame is sharpened again.
        frame = sharpened;
        dst = {0, 0, 64, 32};
        s = src;
        ASSERT_EQ(surface->Blt(frame.data(), &header, dst, s), QZR_OK);
        // Leaves the marker sample out of the comparison, as it differs in any case.
        frame[marker] = sharpened[marker];
        EXPECT_NE(frame, sharpened);

        tree->top->SetRootSurface(nullptr);
        root->Release();
    }
    COLORCVT_SetSharpnessAdjustments(savedSharpness, savedExpand);
    UseStandInSurfaces(standIns);
}

}  // namespace
