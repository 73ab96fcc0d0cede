/*
 * Tests the path from damage to redraw on a small site tree with recording users and surfaces.
 * Damage goes in relative to a site, collects in m_pDirtyRegion in absolute coordinates and comes
 * out as an update event, after which the region is empty. A recompute builds the clip regions
 * that decide whether a site draws at all, so most tests run one first and then compare counters
 * with values taken after it. Other tests cover clip rectangles, the black fill, sub-rectangle
 * blits and the cases in which a redraw has to wait.
 */
#include <gtest/gtest.h>

#include "framework/site/bitmap_formats.h"
#include "framework/site/site_drawing_test_fakes.h"

namespace {

using site_test::SiteDrawingTree;

// The region must not be null here. A region made of several boxes fails, even if together they
// cover the same pixels.
bool DamageBoxIs(const stQZRegion* region, int x1, int y1, int x2, int y2)
{
    return region->count == 1 && region->boxes[0].x1 == x1 && region->boxes[0].y1 == y1 &&
           region->boxes[0].x2 == x2 && region->boxes[0].y2 == y2;
}

class SiteDamage : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.top->SetSize({100, 80});
        tree.top->SetPosition({0, 0});
        // Sizing and placing the site can leave damage and platform calls behind. Both records are
        // cleared so that tests start from zero.
        QZZeroOutRegion(tree.top->m_pDirtyRegion);
        tree.top->damaged.clear();
    }
    SiteDrawingTree tree;
};

TEST_F(SiteDamage, DamageRectStopsAtTheSiteEdgesAndAlwaysTellsThePlatform)
{
    CQZBaseSite* child = tree.AddChild({10, 20}, {30, 40});
    struct Case {
        QZxRect rect;
        QZxRect absolute;
        bool adds;
    };
    // The child covers x 10 to 40 and y 20 to 60. In the first row -5 is raised to 0, so left is
    // 10 and right is 10 + 10 = 20. In the last row left and right are both 15, and its absolute
    // rectangle is not compared.
    const Case cases[] = {
        {{-5, -5, 10, 10}, {10, 20, 20, 30}, true},    // negative left and top start at the edge
        {{5, 5, 100, 100}, {15, 25, 40, 60}, true},    // right and bottom stop at the edge
        {{5, 5, 5, 30}, {15, 25, 15, 50}, false},      // zero width adds nothing
    };
    for (const Case& c : cases) {
        QZZeroOutRegion(child->m_pDirtyRegion);
        EXPECT_EQ(child->DamageRect(c.rect), QZR_OK);
        if (c.adds)
            EXPECT_TRUE(DamageBoxIs(child->m_pDirtyRegion, c.absolute.left, c.absolute.top, c.absolute.right,
                                    c.absolute.bottom));
        else
            EXPECT_TRUE(QZEmptyRegion(child->m_pDirtyRegion));
    }

    QZZeroOutRegion(tree.top->m_pDirtyRegion);
    tree.top->damaged.clear();
    // An empty rectangle adds no damage, but the platform hook is still called, with left equal to
    // right.
    tree.top->DamageRect({0, 0, 0, 10});
    ASSERT_EQ(tree.top->damaged.size(), 1u);
    EXPECT_EQ(tree.top->damaged[0].right, 0);
    EXPECT_TRUE(QZEmptyRegion(tree.top->m_pDirtyRegion));

    QZxRegion ignored = {};
    // The region passed has no boxes, yet the whole 100 by 80 site is damaged.
    tree.top->DamageRegion(&ignored);
    EXPECT_TRUE(DamageBoxIs(tree.top->m_pDirtyRegion, 0, 0, 100, 80));
}

TEST_F(SiteDamage, SetClipRectClampsReachesTheChildrenAndKeepsTheOldClipForEmptyRectangles)
{
    CQZBaseSite* child = tree.AddChild({10, 20}, {30, 40});
    // Clamped to {0, 5, 50, 80} in the top-level site. Shifted by (10, 20) it is {-10, -15, 40,
    // 60} for the child, which clamps it to {0, 0, 30, 40} and stores {10, 20, 40, 60}.
    QZxRect clip = {-10, 5, 50, 200};
    tree.top->SetClipRect(&clip);
    EXPECT_EQ(tree.top->m_rcClip.left, 0);
    EXPECT_EQ(tree.top->m_rcClip.top, 5);
    EXPECT_EQ(tree.top->m_rcClip.right, 50);
    EXPECT_EQ(tree.top->m_rcClip.bottom, 80);
    // The child gets the clip in its own coordinates, clamped to itself.
    EXPECT_EQ(child->m_rcClip.left, 10);
    EXPECT_EQ(child->m_rcClip.right, 40);
    EXPECT_EQ(child->m_rcClip.top, 20);
    EXPECT_EQ(child->m_rcClip.bottom, 60);

    QZxRect outside = {200, 200, 300, 300};
    tree.top->SetClipRect(&outside);
    EXPECT_EQ(tree.top->m_rcClip.right, 50);
    EXPECT_EQ(child->m_rcClip.right, 40);

    // A site without size returns before any clamping, so the right edge of 50 from the first call
    // is still there.
    tree.top->SetSize({0, 0});
    QZxRect any = {0, 0, 10, 10};
    tree.top->SetClipRect(&any);
    EXPECT_EQ(tree.top->m_rcClip.right, 50);
}

TEST_F(SiteDamage, ClipRegionsMatchThePixelOracle)
{
    // The lower site ends at (60, 50) and the higher one starts at (40, 30). The grandchild starts
    // at (40, 30) too, so the part its parent leaves visible lies wholly under the higher site.
    CQZBaseSite* low = tree.AddChild({10, 10}, {50, 40});
    CQZBaseSite* high = tree.AddChild({40, 30}, {50, 40});
    // This one reaches y 90, past the top-level site's edge at 80, and contains the point (5, 75)
    // that is checked below.
    CQZBaseSite* hidden = tree.AddChild({0, 60}, {30, 30});
    hidden->ShowSite(false);
    IQZSite* grandSite = nullptr;
    ASSERT_EQ(low->CreateChild(grandSite), QZR_OK);
    CQZBaseSite* grand = site_test::SiteOf(grandSite);
    grand->SetPosition({30, 20});
    grand->SetSize({40, 30});
    QZxRect clip = {5, 0, 45, 40};
    low->SetClipRect(&clip);
    tree.Recompute();

    for (CQZBaseSite* site : {static_cast<CQZBaseSite*>(tree.top), low, high, grand, hidden})
        EXPECT_TRUE(site_test::SiteClipMismatches(site, 100, 80).empty()) << site->m_topLeft.x;
    EXPECT_TRUE(QZEmptyRegion(hidden->m_Region));
    // The invisible site cuts nothing from the top-level site.
    EXPECT_TRUE(QZPointInRegion(tree.top->m_Region, 5, 75));

    // CreateChild left the test with a reference of its own, so the child is detached first and
    // then released.
    low->DestroyChild(grandSite);
    grandSite->Release();
}

TEST_F(SiteDamage, RedrawsAreSentOnlyForChangedSitesAndMovesCount)
{
    CQZBaseSite* child = tree.AddChild({10, 10}, {20, 20});
    tree.Recompute();
    // The first pass has no earlier region to compare with and redraws the sites, so the counts
    // are taken after it.
    const int topUpdates = tree.topUser->updates;
    const int childUpdates = tree.childUsers[0]->updates;
    EXPECT_GT(childUpdates, 0);

    // Unchanged: nothing is redrawn by the clip computation itself.
    tree.top->RecomputeClip();
    EXPECT_EQ(tree.topUser->updates, topUpdates);
    EXPECT_EQ(tree.childUsers[0]->updates, childUpdates);

    // A moved child has a new rectangle: it is redrawn.
    child->m_position = {50, 50};
    child->m_topLeft = {50, 50};
    tree.top->RecomputeClip();
    EXPECT_EQ(tree.childUsers[0]->updates, childUpdates + 1);
    EXPECT_TRUE(site_test::SiteClipMismatches(child, 100, 80).empty());
}

TEST_F(SiteDamage, ForceRedrawFillsBlackUntilAFrameWasBlitted)
{
    CQZBaseSite* child = tree.AddChild({10, 10}, {20, 30});
    tree.Recompute();
    StandInSurface* surface = SiteDrawingTree::SurfaceOf(child);
    // The passes so far may have filled the site already, so the test counts from here.
    const size_t before = surface->Blts().size();
    child->ForceRedraw();
    ASSERT_EQ(surface->Blts().size(), before + 1);
    const StandInSurface::BltRecord& fill = surface->Blts().back();
    // The fill is one pixel of 32 bits stretched to the site's 20 by 30.
    EXPECT_EQ(fill.header.size, 52u);
    EXPECT_EQ(fill.header.width, 1);
    EXPECT_EQ(fill.header.bitCount, 32);
    EXPECT_EQ(fill.dst.right, 20);
    EXPECT_EQ(fill.dst.bottom, 30);
    EXPECT_EQ(fill.src.right, 1);
    // ForceRedraw empties the last blit rectangle at its start and the recording surface does not
    // set it, hence the zeros.
    EXPECT_EQ(surface->m_calls.back(), "UpdateBltStats 0 0 0 0");

    // A handled update, a blitted frame, an overlay or an own window: no fill.
    tree.childUsers[0]->handles = true;
    child->ForceRedraw();
    tree.childUsers[0]->handles = false;
    child->m_bFrameBlitted = true;
    child->ForceRedraw();
    child->m_bFrameBlitted = false;
    surface->m_nBltMode = 1;
    child->ForceRedraw();
    surface->m_nBltMode = 0;
    // A window object without a handle is enough to stop the fill, but it gets no platform update.
    QZxWindow window;
    child->m_pWindow = &window;
    child->ForceRedraw();
    child->m_pWindow = nullptr;
    EXPECT_EQ(surface->Blts().size(), before + 1);

    // A window with a handle gets the platform's update when the user did not handle it.
    int handle = 0;
    QZxWindow own;
    // Any address that is not null serves as a handle, since the test counts the platform update
    // rather than drawing.
    own.window = &handle;
    tree.top->m_pWindow = &own;
    tree.top->ForceRedraw();
    EXPECT_EQ(tree.top->osUpdates, 1);
    // The window is a local while the tree belongs to the fixture and lives longer, so the pointer
    // must not stay behind.
    tree.top->m_pWindow = nullptr;
}

TEST_F(SiteDamage, SubRectangleUpdatesCarryTheDamageRelativeToTheSite)
{
    CQZBaseSite* child = tree.AddChild({10, 10}, {20, 30});
    tree.Recompute();
    EXPECT_EQ(child->SendSubRectMessages(true), QZR_OK);
    EXPECT_TRUE(child->m_bSubRectModeChanged);
    // The recompute may have left damage, and this test needs to start with none.
    QZZeroOutRegion(child->m_pDirtyRegion);
    const int updates = tree.childUsers[0]->updates;
    const size_t blts = SiteDrawingTree::SurfaceOf(child)->Blts().size();

    // No damage: no event, but the black fill still happens.
    child->ForceRedraw();
    EXPECT_EQ(tree.childUsers[0]->updates, updates);
    EXPECT_EQ(SiteDrawingTree::SurfaceOf(child)->Blts().size(), blts + 1);

    // Stored as {12, 13, 18, 19} and moved back by the site's corner (10, 10) before the user sees
    // it.
    child->DamageRect({2, 3, 8, 9});
    child->ForceRedraw();
    ASSERT_EQ(tree.childUsers[0]->updates, updates + 1);
    EXPECT_EQ(tree.childUsers[0]->codes.back(), SITEEV_SUBRECT_UPDATE);
    const QZxRect& extents = tree.childUsers[0]->subRectExtents.back();
    EXPECT_EQ(extents.left, 2);
    EXPECT_EQ(extents.top, 3);
    EXPECT_EQ(extents.right, 8);
    EXPECT_EQ(extents.bottom, 9);
    EXPECT_TRUE(QZEmptyRegion(child->m_pDirtyRegion));

    // A scrolled site gets its whole rectangle.
    child->m_lXSliderPos = 4;
    child->DamageRect({2, 3, 8, 9});
    child->ForceRedraw();
    EXPECT_EQ(tree.childUsers[0]->subRectExtents.back().right, 20);
    EXPECT_EQ(tree.childUsers[0]->subRectExtents.back().bottom, 30);
    child->m_lXSliderPos = 0;

    // I420 frames refuse sub-rectangles.
    QZBitmapInfoHeader& last = child->m_pVideoSurface->m_lastFrameHeader;
    // The format is read from the last frame when the call is made. The refusal also switches off
    // the mode enabled at the start of the test.
    MakeBitmap(&last, kBitmapHeaderSize, CID_I420, 16, 16, 0, 0);
    EXPECT_EQ(child->SendSubRectMessages(true), QZR_FAIL);
    EXPECT_FALSE(child->m_bSendSubRectMessages);
}

TEST_F(SiteDamage, TheSubRectangleSurfaceBlitsEachPairOfBoxes)
{
    CQZBaseSite* child = tree.AddChild({10, 10}, {20, 30});
    tree.Recompute();
    IQZSubRectVideoSurface* surface = nullptr;
    ASSERT_EQ(child->GetSubRectVideoSurface(surface), QZR_OK);
    EXPECT_EQ(surface, static_cast<IQZSubRectVideoSurface*>(child->m_pVideoSurface));
    // The site still owns the surface, so the pointer can be used after this reference is given
    // back.
    surface->Release();
    auto* recording = SiteDrawingTree::SurfaceOf(child);
    const size_t before = recording->Blts().size();
    SiteDrawingTree::GiveOpaqueFrame(child);
    uint32_t pixel = 0;
    QZBitmapInfoHeader header = child->m_pVideoSurface->m_lastFrameHeader;
    // A box lists x1, x2, y1, y2, so {6, 20, 8, 30} is left 6, right 20, top 8, bottom 30.
    QZRegionBox dstBoxes[] = {{0, 4, 0, 2}, {6, 20, 8, 30}};
    QZRegionBox srcBoxes[] = {{0, 2, 0, 1}, {3, 10, 4, 15}};
    QZxRegion dst = {dstBoxes, 2};
    QZxRegion src = {srcBoxes, 2};
    QZxRegion fewer = {srcBoxes, 1};
    QZxRegion noBoxes = {nullptr, 2};
    auto* data = reinterpret_cast<uint8_t*>(&pixel);
    struct Refusal {
        uint8_t* data;
        QZBitmapInfoHeader* header;
        QZxRegion* dst;
        QZxRegion* src;
    };
    // Null data, a null header, unequal box counts and a null box array are each refused before
    // any blit.
    for (const Refusal& r : {Refusal{nullptr, &header, &dst, &src}, Refusal{data, nullptr, &dst, &src},
                             Refusal{data, &header, &dst, &fewer}, Refusal{data, &header, &noBoxes, &src}}) {
        EXPECT_EQ(surface->BltSubRects(r.data, r.header, r.dst, r.src, 2.0f, 2.0f), QZR_FAIL);
    }
    EXPECT_EQ(recording->Blts().size(), before);

    // An opaque frame: the caller's scale is kept and each pair goes to one Blt.
    ASSERT_EQ(surface->BltSubRects(data, &header, &dst, &src, 2.0f, 2.0f), QZR_OK);
    ASSERT_EQ(recording->Blts().size(), before + 2);
    const QZxRect& d = recording->Blts().back().dst;
    const QZxRect& s = recording->Blts().back().src;
    EXPECT_EQ(d.left, 6);
    EXPECT_EQ(d.top, 8);
    EXPECT_EQ(d.right, 20);
    EXPECT_EQ(d.bottom, 30);
    EXPECT_EQ(s.left, 3);
    EXPECT_EQ(s.top, 4);
    EXPECT_EQ(s.right, 10);
    EXPECT_EQ(s.bottom, 15);
    EXPECT_DOUBLE_EQ(child->m_pVideoSurface->m_dScaleX, 2.0);
    EXPECT_DOUBLE_EQ(child->m_pVideoSurface->m_dScaleY, 2.0);

    // A site that blends keeps the scale its own blits compute.
    MakeBitmap(&child->m_pVideoSurface->m_lastFrameHeader, kBitmapHeaderSize, CID_ARGB, 1, 1, 0, 0);
    ASSERT_EQ(surface->BltSubRects(data, &header, &dst, &src, 4.0f, 4.0f), QZR_OK);
    EXPECT_DOUBLE_EQ(child->m_pVideoSurface->m_dScaleX, 2.0);

    // A site that never blits takes nothing.
    child->m_bSiteNeverBlts = true;
    // This check comes before the argument checks, so even null arguments succeed. The total of 4
    // is the two pairs from each of the calls above.
    EXPECT_EQ(surface->BltSubRects(nullptr, nullptr, nullptr, nullptr, 1.0f, 1.0f), QZR_OK);
    EXPECT_EQ(recording->Blts().size(), before + 4);
    child->m_bSiteNeverBlts = false;
}

TEST_F(SiteDamage, RedrawsWaitDuringARecomputeAndAfterAVeto)
{
    CQZBaseSite* child = tree.AddChild({10, 10}, {20, 30});
    tree.Recompute();
    const int updates = tree.childUsers[0]->updates;
    child->DamageRect({0, 0, 5, 5});
    // Set by hand to imitate a pass in progress. The redraw sends nothing and keeps the damage for
    // later.
    tree.top->m_bInRecomputeClip = true;
    child->ForceRedraw();
    tree.top->m_bInRecomputeClip = false;
    EXPECT_EQ(tree.childUsers[0]->updates, updates);
    EXPECT_FALSE(QZEmptyRegion(child->m_pDirtyRegion));

    // Makes the top-level site refuse to enter the redraw, which then returns before the damage is
    // consumed.
    tree.top->entersRedraw = false;
    tree.top->DamageRect({0, 0, 5, 5});
    tree.top->ForceRedraw();
    EXPECT_FALSE(QZEmptyRegion(tree.top->m_pDirtyRegion));
    tree.top->entersRedraw = true;

    // A pending clip recompute runs before the redraw.
    tree.top->ScheduleCallback(1, 0, false);
    ASSERT_TRUE(tree.top->m_bRecomputeClipPending);
    // The redraw starts at the child, but the pending state belongs to the top-level site. The
    // child must be able to draw, because ForceRedraw runs the pending recompute just for a site
    // that does.
    child->ForceRedraw();
    EXPECT_FALSE(tree.top->m_bRecomputeClipPending);
}

}  // namespace
