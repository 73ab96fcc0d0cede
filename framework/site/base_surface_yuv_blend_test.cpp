#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/site/base_site.h"
#include "framework/site/base_surface.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/platform/mac_surface.h"
#include "framework/site/site_drawing_test_fakes.h"

namespace {

using site_test::SiteDrawingTree;

// A YUVA picture of w x h with one luma, neutral chroma and one transparency throughout.
std::unique_ptr<QZYUVAImage> FlatYUVA(int w, int h, uint8_t y, uint8_t t)
{
    auto image = std::make_unique<QZYUVAImage>();
    MakeBitmap(&image->header, kBitmapHeaderSize, CID_YUVA, w, h, 0, 0);
    const size_t luma = static_cast<size_t>(w) * h;
    image->pixels.assign(luma * 5 / 2, 128);
    std::fill(image->pixels.begin(), image->pixels.begin() + static_cast<ptrdiff_t>(luma), y);
    std::fill(image->pixels.begin() + static_cast<ptrdiff_t>(luma * 3 / 2), image->pixels.end(), t);
    return image;
}

uint8_t LumaAt(const QZBlendImage& image, int x, int y)
{
    return image.pixels[static_cast<size_t>(y) * image.header.width + x];
}

class YUVOverlayBlend : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_yuvSite = m_tree.AddChild({0, 0}, {40, 40});
        m_overSite = m_tree.AddChild({10, 10}, {20, 20});
        m_yuv = m_yuvSite->m_pVideoSurface;
        m_over = m_overSite->m_pVideoSurface;
        // The YUV site's frame is a 40 x 40 I420 picture on an overlay.
        MakeBitmap(&m_frameHeader, kBitmapHeaderSize, CID_I420, 40, 40, 0, 0);
        m_frame.assign(40 * 40 * 3 / 2, 128);
        std::fill(m_frame.begin(), m_frame.begin() + 40 * 40, 100);
        m_yuv->m_lastFrameHeader = m_frameHeader;
        m_yuv->m_nBltMode = kBltModeOverlay;
        // As the root surface does.
        m_over->m_pColorAccess->InitColorConverter();
    }
    void TearDown() override
    {
        m_yuvSite->_EmptyNotifierList();
        for (CQZBaseSite* site : m_tree.children)
            site->_EmptyBlenderList();
    }
    // Records that `above` blends over `below` over the given absolute rectangle.
    static void Blends(CQZBaseSite* above, CQZBaseSite* below, int x1, int y1, int x2, int y2)
    {
        above->m_AlphaBlendSites.SetAt(below, QZCreateRectRegion(x1, y1, x2 - x1, y2 - y1));
        below->_AlphaBlendAddNotifier(above);
    }

    SiteDrawingTree m_tree;
    CQZBaseSite* m_yuvSite = nullptr;
    CQZBaseSite* m_overSite = nullptr;
    CBaseSurface* m_yuv = nullptr;
    CBaseSurface* m_over = nullptr;
    QZBitmapInfoHeader m_frameHeader{};
    std::vector<uint8_t> m_frame;
};

TEST_F(YUVOverlayBlend, TheSiteShownThroughTheOverlayIsFoundDepthFirst)
{
    EXPECT_EQ(m_over->_SearchForYUV(m_yuvSite), m_yuvSite);
    EXPECT_EQ(m_over->_SearchForYUV(m_overSite), nullptr);
    EXPECT_EQ(m_over->_SearchForYUV(nullptr), nullptr);
    // A site that blends over the YUV site leads to it.
    CQZBaseSite* third = m_tree.AddChild({0, 0}, {5, 5});
    third->m_AlphaBlendSites.SetAt(m_overSite, QZCreateRectRegion(0, 0, 1, 1));
    m_overSite->m_AlphaBlendSites.SetAt(m_yuvSite, QZCreateRectRegion(0, 0, 1, 1));
    EXPECT_EQ(m_over->_SearchForYUV(third), m_yuvSite);
    // Not on an overlay, or not a YUV frame: not found.
    m_yuv->m_nBltMode = 0;
    EXPECT_EQ(m_over->_SearchForYUV(third), nullptr);
    m_yuv->m_nBltMode = kBltModeOverlay;
    SiteDrawingTree::GiveOpaqueFrame(m_yuvSite);
    EXPECT_EQ(m_over->_SearchForYUV(third), nullptr);
}

TEST_F(YUVOverlayBlend, TheBlendingSiteMakesAYUVAPictureAtTheYUVSitesScale)
{
    Blends(m_overSite, m_yuvSite, 10, 10, 30, 30);
    // The YUV site shows an 80 x 80 source in its 40 x 40: half scale.
    m_yuv->m_nLastSrcWidth = 80;
    m_yuv->m_nLastSrcHeight = 80;
    // The blending site's 21 x 20 ARGB frame: opaque on the left half, transparent on the right.
    QZBitmapInfoHeader header;
    MakeBitmap(&header, kBitmapHeaderSize, CID_ARGB, 21, 20, 0, 0);
    std::vector<uint32_t> pixels(21 * 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 21; ++x)
            pixels[y * 21 + x] = x < 10 ? 0x00FFFFFFu : 0xFF000000u;
    m_over->_BuildYUVAImages(&header, reinterpret_cast<uint8_t*>(pixels.data()), 0);

    EXPECT_DOUBLE_EQ(m_yuv->m_dScaleX, 0.5);
    EXPECT_DOUBLE_EQ(m_yuv->m_dScaleY, 0.5);
    ASSERT_EQ(m_over->m_YUVImageMap.count(m_yuvSite), 1u);
    const QZYUVAImage& yuva = *m_over->m_YUVImageMap[m_yuvSite];
    // 42 x 40 frame pixels, the width rounded up to a multiple of 4.
    EXPECT_EQ(GetBitmapColor(&yuva.header), CID_YUVA);
    EXPECT_EQ(yuva.header.width, 44);
    EXPECT_EQ(std::abs(yuva.header.height), 40);
    ASSERT_EQ(yuva.pixels.size(), 44u * 40u * 5u / 2u);
    EXPECT_TRUE(m_yuv->m_bBlendedIntoParent);
    const size_t alpha = 44 * 40 * 3 / 2;
    EXPECT_EQ(yuva.pixels[alpha + 0], 0);             // opaque left part
    EXPECT_GT(yuva.pixels[0], 200);                   // white
    EXPECT_EQ(yuva.pixels[alpha + 30], 255);          // transparent right part
    EXPECT_EQ(yuva.pixels[alpha + 43], 255);          // beyond the picture: transparent
    EXPECT_EQ(yuva.pixels[alpha + 39 * 44 + 5], 0);   // last row, left part

    // Without a YUV site beneath, no picture is kept.
    m_yuv->m_nBltMode = 0;
    m_over->_BuildYUVAImages(&header, reinterpret_cast<uint8_t*>(pixels.data()), 0);
    EXPECT_TRUE(m_over->m_YUVImageMap.empty());
}

TEST_F(YUVOverlayBlend, BlendImagesMixTheFrameWithThePictureAtEvenPositions)
{
    // Odd left and top: the blend image starts at the even position before.
    Blends(m_overSite, m_yuvSite, 11, 11, 31, 31);
    m_over->m_YUVImageMap[m_yuvSite] = FlatYUVA(24, 24, 200, 127);
    m_overSite->m_Region = QZCreateRectRegion(10, 10, 20, 20);
    EXPECT_EQ(m_yuv->_SetUpBlendRects(&m_frameHeader, m_frame.data()), 1);
    ASSERT_EQ(m_yuv->m_BlendImages.size(), 1u);
    const QZBlendImage& image = *m_yuv->m_BlendImages[0];
    EXPECT_EQ(image.left, 10);
    EXPECT_EQ(image.top, 10);
    EXPECT_EQ(image.right, 30);
    EXPECT_EQ(image.bottom, 30);
    EXPECT_EQ(image.offsetX, 1);
    EXPECT_EQ(image.offsetY, 1);
    EXPECT_EQ(image.site, m_overSite);
    EXPECT_EQ(GetBitmapColor(&image.header), CID_I420);
    EXPECT_EQ(image.header.width, 20);
    EXPECT_EQ(std::abs(image.header.height), 20);
    // Transparency 127 weighs the picture by 128/256: (100 * 256 + 100 * 128) >> 8.
    EXPECT_EQ(LumaAt(image, 0, 0), 150);
    EXPECT_EQ(LumaAt(image, 19, 19), 150);
    EXPECT_EQ(image.pixels[20 * 20], 128);
    EXPECT_NE(m_yuv->m_ulLastYUVBlendTime, 0u);
    // The blended area is the blend region and is no longer drawn by the blending site.
    EXPECT_TRUE(QZPointInRegion(m_yuv->m_pBlendRegion, 20, 20));
    EXPECT_FALSE(QZPointInRegion(m_yuv->m_pBlendRegion, 10, 10));
    EXPECT_FALSE(QZPointInRegion(m_overSite->m_Region, 20, 20));
    EXPECT_TRUE(QZPointInRegion(m_overSite->m_Region, 10, 10));

    // An opaque picture replaces the frame.
    m_over->m_YUVImageMap[m_yuvSite] = FlatYUVA(24, 24, 200, 0);
    m_yuv->_SetUpBlendRects(&m_frameHeader, m_frame.data());
    ASSERT_EQ(m_yuv->m_BlendImages.size(), 1u);
    EXPECT_EQ(LumaAt(*m_yuv->m_BlendImages[0], 7, 3), 200);

    // A picture too small for the box: the blend image stays black.
    m_over->m_YUVImageMap[m_yuvSite] = FlatYUVA(8, 8, 200, 0);
    m_yuv->_SetUpBlendRects(&m_frameHeader, m_frame.data());
    ASSERT_EQ(m_yuv->m_BlendImages.size(), 1u);
    EXPECT_EQ(LumaAt(*m_yuv->m_BlendImages[0], 0, 0), 16);
    EXPECT_EQ(m_yuv->m_BlendImages[0]->pixels[20 * 20 + 3], 128);
    QZDestroyRegion(m_overSite->m_Region);
    m_overSite->m_Region = nullptr;
}

TEST_F(YUVOverlayBlend, SitesOverTheBlendingSiteAreBlendedIntoTheSameImage)
{
    CQZBaseSite* topmost = m_tree.AddChild({14, 14}, {6, 6});
    Blends(m_overSite, m_yuvSite, 10, 10, 30, 30);
    Blends(topmost, m_overSite, 14, 14, 20, 20);
    m_over->m_YUVImageMap[m_yuvSite] = FlatYUVA(20, 20, 200, 0);
    topmost->m_pVideoSurface->m_YUVImageMap[m_overSite] = FlatYUVA(8, 6, 50, 0);
    EXPECT_EQ(m_yuv->_SetUpBlendRects(&m_frameHeader, m_frame.data()), 1);
    ASSERT_EQ(m_yuv->m_BlendImages.size(), 1u);
    const QZBlendImage& image = *m_yuv->m_BlendImages[0];
    // The image starts at (10, 10); the topmost site covers (14, 14) to (20, 20).
    EXPECT_EQ(LumaAt(image, 3, 3), 200);
    EXPECT_EQ(LumaAt(image, 4, 4), 50);
    EXPECT_EQ(LumaAt(image, 9, 9), 50);
    EXPECT_EQ(LumaAt(image, 10, 10), 200);
    EXPECT_EQ(LumaAt(image, 4, 12), 200);
    topmost->m_pVideoSurface->m_YUVImageMap.clear();
    topmost->_EmptyNotifierList();
    m_overSite->_EmptyNotifierList();
}

TEST_F(YUVOverlayBlend, WithNoSiteOverItNothingIsBlendedAndTheListsCanBeDropped)
{
    m_yuv->m_bBlendedIntoParent = true;
    EXPECT_EQ(m_yuv->_SetUpBlendRects(&m_frameHeader, m_frame.data()), 0);
    EXPECT_FALSE(m_yuv->m_bBlendedIntoParent);
    EXPECT_TRUE(m_yuv->m_BlendImages.empty());
    ASSERT_NE(m_yuv->m_pBlendRegion, nullptr);
    EXPECT_TRUE(QZEmptyRegion(m_yuv->m_pBlendRegion));

    Blends(m_overSite, m_yuvSite, 10, 10, 30, 30);
    m_over->m_YUVImageMap[m_yuvSite] = FlatYUVA(20, 20, 200, 0);
    m_yuv->_SetUpBlendRects(&m_frameHeader, m_frame.data());
    EXPECT_EQ(m_yuv->m_BlendImages.size(), 1u);
    // (The stand-in surfaces only record the call.)
    m_yuv->CBaseSurface::_RemoveYUVImageLists();
    m_over->CBaseSurface::_RemoveYUVImageLists();
    EXPECT_TRUE(m_yuv->m_BlendImages.empty());
    EXPECT_TRUE(m_over->m_YUVImageMap.empty());
    // The picture gone, the site over it has nothing to blend.
    EXPECT_EQ(m_yuv->_SetUpBlendRects(&m_frameHeader, m_frame.data()), 0);
    EXPECT_TRUE(m_yuv->m_BlendImages.empty());
}

// The device's surface with its fill hook recorded.
class FillRecordingSurface final : public CMacSurface {
public:
    using CMacSurface::CMacSurface;
    void _FillRectangle(void* /*pDC*/, uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) override
    {
        fills.push_back({static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
                         static_cast<int32_t>(bottom)});
    }
    bool Filled(int x, int y) const
    {
        for (const QZxRect& r : fills)
            if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
                return true;
        return false;
    }
    std::vector<QZxRect> fills;
};

TEST_F(YUVOverlayBlend, TheColourKeyCoversTheAreasBlendedOverTheOverlayAndTheLinkedSitesBlends)
{
    auto* surface = new FillRecordingSurface(m_tree.context, m_yuvSite);
    surface->AddRef();
    surface->m_bOverlayPaused = false;
    // The YUV site draws a strip itself; the site above blends over it lower down.
    QZDestroyRegion(m_yuvSite->m_Region);
    m_yuvSite->m_Region = QZCreateRectRegion(0, 0, 40, 10);
    Blends(m_overSite, m_yuvSite, 10, 10, 30, 30);
    // A site sharing the overlay, whose surface has blend images at the bottom left.
    CQZBaseSite* linked = m_tree.AddChild({0, 36}, {4, 4});
    QZDestroyRegion(linked->m_Region);
    linked->m_Region = QZCreateRegion();
    linked->m_pVideoSurface->m_pBlendRegion = QZCreateRectRegion(0, 36, 4, 4);
    surface->m_LinkedSites.push_back(linked);

    surface->FillColorKey(nullptr);
    EXPECT_TRUE(surface->Filled(5, 5));
    EXPECT_TRUE(surface->Filled(20, 20));
    EXPECT_TRUE(surface->Filled(1, 37));
    EXPECT_FALSE(surface->Filled(35, 35));
    surface->m_LinkedSites.clear();
    surface->Release();
}

}  // namespace
