// A scrolling site showing a picture wider and taller than its window through the device's own
// surface on the test root surface: the sliders get the picture's ranges, the window less the
// sliders shows the picture, and the slider positions choose which part.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/site_drawing_test_fakes.h"
#include "tests/support/site/test_root_surface.h"

namespace {

using site_test::SiteDrawingTree;

constexpr int kTopW = 100;
constexpr int kTopH = 80;
constexpr QZxPoint kAt{10, 10};
constexpr QZxSize kWindow{60, 40};
constexpr int kPictureW = 120;
constexpr int kPictureH = 100;
constexpr int kSlider = 16;

// Each pixel names its column and row.
uint32_t ScrollPixel(int x, int y) { return static_cast<uint32_t>(x << 8 | y); }

class ScrollingSite : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bStandIns = UsingStandInSurfaces();
        UseStandInSurfaces(false);
        m_tree = std::make_unique<SiteDrawingTree>();
        m_tree->top->SetSize({kTopW, kTopH});
        m_root = new site_test::TestRootSurface(m_tree->context, m_tree->top);
        m_root->AddRef();
        m_tree->top->SetRootSurface(m_root);
        m_site = m_tree->AddChild(kAt, kWindow);
        m_site->m_pValues->SetPropertyULONG32("ScrollingSite", 1);
        m_tree->context->Pump();
        MakeBitmap(&m_header, kBitmapHeaderSize, CID_RGB32, kPictureW, kPictureH, 0, 0);
        m_picture.resize(static_cast<size_t>(kPictureW) * kPictureH);
        for (int y = 0; y < kPictureH; ++y)
            for (int x = 0; x < kPictureW; ++x)
                m_picture[static_cast<size_t>(y) * kPictureW + x] = ScrollPixel(x, y);
    }
    void TearDown() override
    {
        m_tree->top->SetRootSurface(nullptr);
        m_root->Release();
        m_tree.reset();
        UseStandInSurfaces(m_bStandIns);
    }
    void Draw()
    {
        QZxRect dst{0, 0, kPictureW, kPictureH};
        QZxRect src{0, 0, kPictureW, kPictureH};
        ASSERT_EQ(m_site->m_pVideoSurface->Blt(reinterpret_cast<uint8_t*>(m_picture.data()), &m_header, dst, src),
                  QZR_OK);
    }

    bool m_bStandIns = false;
    std::unique_ptr<SiteDrawingTree> m_tree;
    site_test::TestRootSurface* m_root = nullptr;
    CQZBaseSite* m_site = nullptr;
    QZBitmapInfoHeader m_header{};
    std::vector<uint32_t> m_picture;
};

TEST_F(ScrollingSite, TheSlidersChooseThePartOfThePictureTheWindowShows)
{
    // The first drawing of a format only prepares.
    Draw();
    Draw();
    EXPECT_EQ(m_site->GetXSliderRange(), kPictureW - 1);
    EXPECT_EQ(m_site->GetYSliderRange(), kPictureH - 1);

    struct Case {
        long xPos, yPos;
        int scrollX, scrollY;
    };
    // With the parent 100 x 80 and the ranges 119 and 99: the offset is (extent - 1 - parent +
    // slider) = 35 times the share, the position over (range - parent) = 19, at most 1.
    const Case cases[] = {
        {0, 0, 0, 0},
        {19, 0, 35, 0},
        {38, 0, 35, 0},   // the share stops at 1
        {0, 19, 0, 35},
        {9, 9, 17, 17},   // 35 x 9 / 19, rounded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xPos << "," << c.yPos);
        m_site->m_lXSliderPos = static_cast<int32_t>(c.xPos);
        m_site->m_lYSliderPos = static_cast<int32_t>(c.yPos);
        std::fill(m_root->buffer.begin(), m_root->buffer.end(), 0xFFFFFFFFu);
        Draw();
        // The window less the sliders shows the picture from the offset; the slider strips
        // are left alone.
        for (int y = 0; y < kWindow.cy; ++y) {
            for (int x = 0; x < kWindow.cx; ++x) {
                const uint32_t got = m_root->Pixel(kAt.x + x, kAt.y + y) & 0xFFFFFF;
                if (x < kWindow.cx - kSlider && y < kWindow.cy - kSlider) {
                    ASSERT_EQ(got, ScrollPixel(x + c.scrollX, y + c.scrollY)) << x << "," << y;
                } else {
                    ASSERT_EQ(got, 0xFFFFFFu) << x << "," << y;
                }
            }
        }
    }
}

}  // namespace
