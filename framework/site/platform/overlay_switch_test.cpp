// Two players' surfaces and the engine's overlay manager: the surface that blits more takes the
// overlay, and the one that had it stops reaching its video layer.
#include <gtest/gtest.h>

#include <vector>

#include "framework/site/overlay_manager.h"
#include "framework/site/platform/mac_site.h"
#include "framework/site/platform/mac_surface.h"
#include "tests/support/site/stand_in_surfaces.h"
#include "framework/site/site_test_fakes.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/video/i420_header.h"
#include "tests/support/video/recording_video_layer.h"

namespace {

using video_test::I420Header;
using video_test::RecordingVideoLayer;

// One player's half of the test: a window whose video target is the recording layer, and the site
// attached to it. The test fills in the site before use, and Surface() needs it to hold a real
// CMacSurface, because the cast is unchecked.
struct Player {
    RecordingVideoLayer layer;
    QZxWindow window;
    CQZBaseSite* site = nullptr;
    CMacSurface* Surface() const { return static_cast<CMacSurface*>(site->m_pVideoSurface); }
    // One frame of the value; false when the call failed.
    bool Blit(uint8_t value)
    {
        // An I420 frame of 320 by 240 takes 76800 luma bytes and two chroma planes of 19200,
        // 115200 in all. Every byte holds the same value, so the first byte of a recorded picture
        // tells which blit made it.
        std::vector<uint8_t> frame(320 * 240 * 3 / 2, value);
        QZBitmapInfoHeader header = I420Header(320, 240);
        QZxRect dst{0, 0, 320, 240};
        QZxRect src{0, 0, 320, 240};
        return Surface()->Blt(frame.data(), &header, dst, src) == QZR_OK;
    }
};

TEST(OverlaySwitch, TheSurfaceThatWinsTheOverlayStopsTheOtherFromDisplaying)
{
    const bool standIns = UsingStandInSurfaces();
    UseStandInSurfaces(false);
    const int32_t liveAtStart = CQZBaseCountingObject::m_lNumObjects.load();
    engine_test::FakeMediaPlatform* platform = engine_test::FakeMediaPlatform::Make();
    auto* manager = new CQZOverlayManager(platform);
    manager->AddRef();
    ASSERT_EQ(manager->Initialize(), QZR_OK);
    auto* context = new site_test::EngineSiteContext(platform);
    context->AddRef();
    context->Offer(IID_IQZOverlayManager, static_cast<IQZOverlayManager*>(manager));
    Player first;
    Player second;
    // Both sites are made on the same context, so their surfaces meet the same manager and compete
    // for one overlay.
    for (Player* p : {&first, &second}) {
        p->site = site_test::MakeSite(context);
        p->window.window = static_cast<QZVideoLayerTarget*>(&p->layer);
        ASSERT_EQ(p->site->AttachWindow(&p->window), QZR_OK);
        ASSERT_EQ(p->site->SetSize({320, 240}), QZR_OK);
        p->site->RecomputeClip();
    }
    QZBitmapInfoHeader format = I420Header(320, 240);

    // The first player's surface makes the overlay and holds it.
    ASSERT_EQ(first.Surface()->BeginOptimizedBlt(&format), QZR_OK);
    EXPECT_EQ(manager->Owner(), static_cast<IQZOverlayResponse*>(first.Surface()));
    ASSERT_TRUE(first.Blit(1) && first.Blit(2));
    // Both blits succeed but the layer holds one picture, so a successful Blt does not by itself
    // mean that a picture was shown.
    EXPECT_EQ(first.layer.pictures.size(), 1u);

    // The second one blits more: the manager takes the overlay from the first and gives it to
    // the second, on the scheduler.
    ASSERT_EQ(second.Surface()->BeginOptimizedBlt(&format), QZR_OK);
    ASSERT_TRUE(second.Blit(3));
    QZxRect area{0, 0, 320, 240};
    first.Surface()->UpdateBltStats(&area);
    for (int i = 0; i < 3; ++i)
        second.Surface()->UpdateBltStats(&area);
    // A nonzero handle means that the switch is scheduled but has not run. Pump runs it, so the
    // new owner is checked only afterwards.
    EXPECT_NE(manager->SwitchHandle(), 0u);
    platform->Pump(0);
    EXPECT_EQ(manager->Owner(), static_cast<IQZOverlayResponse*>(second.Surface()));
    EXPECT_EQ(CMacSurface::OverlaySurface(), second.Surface());
    EXPECT_EQ(first.Surface()->m_nBltMode, kBltModeComposition);

    // The counts are taken after the switch, so the checks below measure only the next two blits.
    const size_t firstShown = first.layer.pictures.size();
    const size_t secondShown = second.layer.pictures.size();
    ASSERT_TRUE(first.Blit(4) && second.Blit(5));
    // The first player's blit still answers success, though nothing reaches its layer.
    EXPECT_EQ(first.layer.pictures.size(), firstShown);
    ASSERT_EQ(second.layer.pictures.size(), secondShown + 1);
    EXPECT_EQ(second.layer.pictures.back().bytes.front(), 5);

    for (Player* p : {&first, &second}) {
        p->Surface()->EndOptimizedBlt();
        p->site->DetachWindow();
        EXPECT_EQ(p->site->Release(), 0u);
    }
    // A count of zero here shows that both sites let go of the context, which is why they are
    // released first.
    EXPECT_EQ(context->Release(), 0u);
    manager->Close();
    EXPECT_EQ(manager->Release(), 0u);
    platform->Close();
    platform->Release();
    EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), liveAtStart);
    UseStandInSurfaces(standIns);
}

}  // namespace
