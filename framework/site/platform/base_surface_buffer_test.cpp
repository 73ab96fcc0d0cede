// The base surface's blit in buffer mode, on a platform surface whose buffer and copy to the
// screen are the test's: each frame is converted into the buffer and its rectangle shown from
// it; a failing copy, or a site nested below a child, falls back to the composition. A frame
// without pixels fails, and a picture in a format the converters do not know is not drawn.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/site/base_site.h"
#include "framework/site/base_surface.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/platform/mac_site.h"
#include "framework/site/platform/mac_surface.h"
#include "framework/site/site_test_fakes.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/site/stand_in_surfaces.h"
#include "tests/support/video/i420_header.h"
#include "tests/support/video/recording_video_layer.h"

namespace {

using video_test::I420Header;
using video_test::RecordingVideoLayer;

constexpr int kSide = 32;

// A surface in buffer mode whose buffer is an RGB32 picture of the test's and whose copies to the
// screen are recorded.
class BufferSurface final : public CMacSurface {
public:
    BufferSurface(IUnknown* pContext, CQZBaseSite* pSite) : CMacSurface(pContext, pSite)
    {
        InitSurface(pContext);
        SetRootSurface(pSite->GetRootSurface());
        m_nBltMode = kBltModeBuffer;
        m_nInputCID = CID_I420;
        m_nDisplayCID = CID_RGB32;
        m_nDisplayWidth = kSide;
        m_nDisplayHeight = kSide;
        m_lastFrameHeader = I420Header(kSide, kSide);
    }
    ~BufferSurface() override { m_nDisplayWidth = m_nDisplayHeight = 0; }
    int _LockInternalSurface(uint8_t** ppPixels, long* pPitch, QZxSize& /*size*/) override
    {
        ++locks;
        *ppPixels = buffer.data();
        *pPitch = kSide * 4;
        return 0;
    }
    int _UnlockInternalSurface(uint8_t* /*pPixels*/) override
    {
        ++unlocks;
        return QZR_OK;
    }
    int _BltToPrimary(QZxRect& dst, QZxRect& /*src*/) override
    {
        shown.push_back(dst);
        return primaryResult;
    }

    using CBaseSurface::_ConstructRects;

    std::vector<uint8_t> buffer = std::vector<uint8_t>(size_t(kSide) * kSide * 4, 0xAB);
    std::vector<QZxRect> shown;
    int primaryResult = 0;
    int locks = 0;
    int unlocks = 0;
};

// The root surface of a platform with a monitor: every rectangle lies on it.
class MonitorRootSurface final : public CMacRootSurface {
public:
    using CMacRootSurface::CMacRootSurface;
    bool _RectOnNthMonitor(QZxRect rect, unsigned long /*n*/, QZxRect& out) override
    {
        out = rect;
        return true;
    }
};

class BaseSurfaceBlt : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bStandIns = UsingStandInSurfaces();
        UseStandInSurfaces(false);
        m_pPlatform = engine_test::FakeMediaPlatform::Make();
        m_pContext = new site_test::EngineSiteContext(m_pPlatform);
        m_pContext->AddRef();
        m_pTop = static_cast<CQZMacSite*>(site_test::MakeSite(m_pContext));
        m_window.window = static_cast<QZVideoLayerTarget*>(&m_layer);
        ASSERT_EQ(m_pTop->AttachWindow(&m_window), QZR_OK);
        ASSERT_EQ(m_pTop->SetSize({kSide, kSide}), QZR_OK);
        m_pTop->RecomputeClip();
        m_pMonitorRoot = new MonitorRootSurface(m_pContext, m_pTop);
        m_pMonitorRoot->AddRef();
        m_pPlatformRoot = m_pTop->m_pRootSurface;
        m_pTop->m_pRootSurface = m_pMonitorRoot;
    }
    void TearDown() override
    {
        for (BufferSurface* surface : m_surfaces)
            surface->Release();
        m_pTop->m_pRootSurface = m_pPlatformRoot;
        m_pMonitorRoot->Release();
        m_pTop->DetachWindow();
        EXPECT_EQ(m_pTop->Release(), 0u);
        EXPECT_EQ(m_pContext->Release(), 0u);
        m_pPlatform->Close();
        m_pPlatform->Release();
        UseStandInSurfaces(m_bStandIns);
    }
    BufferSurface* Surface(CQZBaseSite* site)
    {
        auto* surface = new BufferSurface(m_pContext, site);
        surface->AddRef();
        m_surfaces.push_back(surface);
        return surface;
    }
    QZRESULT Blt(CBaseSurface* surface)
    {
        QZxRect dst{0, 0, kSide, kSide};
        QZxRect src{0, 0, kSide, kSide};
        return surface->CBaseSurface::Blt(m_frame.data(), &m_header, dst, src);
    }
    bool BufferTouched(const BufferSurface* surface) const
    {
        for (uint8_t byte : surface->buffer)
            if (byte != 0xAB)
                return true;
        return false;
    }

    bool m_bStandIns = false;
    engine_test::FakeMediaPlatform* m_pPlatform = nullptr;
    site_test::EngineSiteContext* m_pContext = nullptr;
    RecordingVideoLayer m_layer;
    QZxWindow m_window;
    CQZMacSite* m_pTop = nullptr;
    CBaseRootSurface* m_pMonitorRoot = nullptr;
    CBaseRootSurface* m_pPlatformRoot = nullptr;
    std::vector<BufferSurface*> m_surfaces;
    std::vector<uint8_t> m_frame = std::vector<uint8_t>(size_t(kSide) * kSide * 3 / 2, 100);
    QZBitmapInfoHeader m_header = I420Header(kSide, kSide);
};

TEST_F(BaseSurfaceBlt, BufferModeConvertsIntoTheBufferAndShowsEachRectangleFromIt)
{
    CQZBaseSite* site = m_pTop;
    BufferSurface* surface = Surface(site);
    ASSERT_EQ(Blt(surface), QZR_OK);
    EXPECT_TRUE(BufferTouched(surface));
    ASSERT_EQ(surface->shown.size(), 1u);
    EXPECT_EQ(surface->shown[0].right - surface->shown[0].left, kSide);
    EXPECT_EQ(surface->shown[0].bottom - surface->shown[0].top, kSide);
    EXPECT_EQ(surface->m_nBltMode, kBltModeBuffer);
    // Locked for the frame, unlocked for the copy, locked again and unlocked at the end.
    EXPECT_EQ(surface->locks, 2);
    EXPECT_EQ(surface->unlocks, 2);
}

TEST_F(BaseSurfaceBlt, AFailedCopyToTheScreenFallsBackToTheComposition)
{
    CQZBaseSite* site = m_pTop;
    BufferSurface* surface = Surface(site);
    surface->primaryResult = 1;
    ASSERT_EQ(Blt(surface), QZR_OK);
    EXPECT_EQ(surface->shown.size(), 1u);
    EXPECT_EQ(surface->m_nBltMode, kBltModeComposition);
    EXPECT_EQ(surface->m_nSavedBltMode, kBltModeBuffer);
    EXPECT_EQ(surface->locks, surface->unlocks);
    // A remembered buffer mode is not brought back by the next frame.
    ASSERT_EQ(Blt(surface), QZR_OK);
    EXPECT_EQ(surface->m_nBltMode, kBltModeComposition);
    EXPECT_EQ(surface->shown.size(), 1u);
}

TEST_F(BaseSurfaceBlt, ASiteBelowAChildIsComposedAndAFrameWithoutPixelsFails)
{
    IQZSite* childSite = nullptr;
    ASSERT_EQ(m_pTop->CreateChild(childSite), QZR_OK);
    CQZBaseSite* child = site_test::SiteOf(childSite);
    child->SetSize({kSide, kSide});
    IQZSite* grandchildSite = nullptr;
    ASSERT_EQ(child->CreateChild(grandchildSite), QZR_OK);
    CQZBaseSite* grandchild = site_test::SiteOf(grandchildSite);
    grandchild->SetSize({kSide, kSide});
    m_pTop->RecomputeClip();
    BufferSurface* surface = Surface(grandchild);
    ASSERT_EQ(Blt(surface), QZR_OK);
    EXPECT_EQ(surface->m_nBltMode, kBltModeComposition);
    EXPECT_TRUE(surface->shown.empty());
    EXPECT_FALSE(BufferTouched(surface));
    EXPECT_EQ(surface->locks, surface->unlocks);
    QZxRect dst{0, 0, kSide, kSide};
    QZxRect src{0, 0, kSide, kSide};
    EXPECT_EQ(surface->CBaseSurface::Blt(nullptr, &m_header, dst, src), QZR_FAIL);
    EXPECT_EQ(surface->CBaseSurface::Blt(m_frame.data(), nullptr, dst, src), QZR_FAIL);
    for (BufferSurface* made : m_surfaces)
        made->Release();
    m_surfaces.clear();
    child->DestroyChild(grandchildSite);
    grandchildSite->Release();
    m_pTop->DestroyChild(childSite);
    childSite->Release();
}

TEST_F(BaseSurfaceBlt, AnInputFormatThatDoesNotConvertIntoItselfIsNotDrawn)
{
    CQZBaseSite* site = m_pTop;
    BufferSurface* surface = Surface(site);
    // YVU9 has converters into I420, and I420 into RGB32, but none into itself nor into RGB32.
    surface->m_nInputCID = CID_YVU9;
    QZxRect dst{0, 0, kSide, kSide};
    QZxRect src{0, 0, kSide, kSide};
    EXPECT_EQ(surface->ByPassCompositionSurface(m_frame.data(), &m_header, dst, src, surface->buffer.data(), kSide * 4),
              QZR_FAIL);
    EXPECT_FALSE(BufferTouched(surface));
}

// Before drawing: the source size is recorded for every frame; a site that never blits draws
// nothing and succeeds; the first frame in a new colour format is not drawn (the redraw that
// follows draws it) and the next one is.
TEST_F(BaseSurfaceBlt, TheRulesBeforeDrawingAFrame)
{
    QZBitmapInfoHeader rgb{};
    MakeBitmap(&rgb, kBitmapHeaderSize, CID_RGB32, kSide, kSide, 0, 0);
    const struct {
        const char* what;
        bool neverBlts;
        bool newFormat;
        bool drawn;
    } cases[] = {
        {"a frame in the format of the last", false, false, true},
        {"a site that never blits", true, false, false},
        {"the first frame in a new format", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BufferSurface* surface = Surface(m_pTop);
        m_pTop->m_bSiteNeverBlts = c.neverBlts;
        if (c.newFormat)
            surface->m_lastFrameHeader = rgb;
        QZxRect dst{0, 0, kSide, kSide};
        QZxRect src{0, 0, kSide / 2, kSide / 4};
        ASSERT_EQ(surface->CBaseSurface::Blt(m_frame.data(), &m_header, dst, src), QZR_OK);
        EXPECT_EQ(surface->m_nLastSrcWidth, kSide / 2);
        EXPECT_EQ(surface->m_nLastSrcHeight, kSide / 4);
        EXPECT_EQ(surface->shown.size(), c.drawn ? 1u : 0u);
        EXPECT_EQ(BufferTouched(surface), c.drawn);
        m_pTop->m_bSiteNeverBlts = false;
        if (c.newFormat) {
            EXPECT_EQ(GetBitmapColor(&surface->m_lastFrameHeader), CID_I420) << "the new format is remembered";
            ASSERT_EQ(Blt(surface), QZR_OK);
            EXPECT_EQ(surface->shown.size(), 1u) << "the next frame is drawn";
        }
        uint32_t fourCC = 1;
        EXPECT_EQ(surface->GetPreferredFormat(fourCC), QZR_OK);
        EXPECT_EQ(fourCC, 0u);
    }
}

// A source of one pixel stays one pixel however far the destination scales it; a site with nothing
// visible gets no rectangle at all.
TEST_F(BaseSurfaceBlt, OnePixelSourcesAndSitesWithNothingVisible)
{
    BufferSurface* top = Surface(m_pTop);
    QZxRect one{0, 0, 1, 1};
    QZxRect wide{0, 0, kSide, kSide};
    ASSERT_EQ(top->_ConstructRects(one, wide, false), 1);
    EXPECT_EQ(top->m_srcRects[0].left, 0);
    EXPECT_EQ(top->m_srcRects[0].top, 0);
    EXPECT_EQ(top->m_srcRects[0].right, 1);
    EXPECT_EQ(top->m_srcRects[0].bottom, 1);
    EXPECT_EQ(top->m_dstRects[0].right - top->m_dstRects[0].left, kSide);

    IQZSite* childSite = nullptr;
    ASSERT_EQ(m_pTop->CreateChild(childSite), QZR_OK);
    CQZBaseSite* child = site_test::SiteOf(childSite);
    child->SetSize({0, 0});
    m_pTop->RecomputeClip();
    BufferSurface* hidden = Surface(child);
    QZxRect src{0, 0, kSide, kSide};
    QZxRect dst{0, 0, kSide, kSide};
    EXPECT_EQ(hidden->_ConstructRects(src, dst, false), 0);
    ASSERT_EQ(Blt(hidden), QZR_OK);
    EXPECT_TRUE(hidden->shown.empty());
    for (BufferSurface* made : m_surfaces)
        made->Release();
    m_surfaces.clear();
    m_pTop->DestroyChild(childSite);
    childSite->Release();
}

}  // namespace
