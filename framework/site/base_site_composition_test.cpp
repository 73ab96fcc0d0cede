/*
 * Tests how sites that blend record the sites beneath them, and how the top-level site's
 * composition lock holds back clip passes and redraws. Tests build overlapping children, give some
 * an alpha frame, then run a recompute that fills two maps. The blender's m_AlphaBlendSites holds
 * a region per site beneath it, and the lower site's m_AlphaBlendNotifiers holds the blender.
 * Frames and properties must be in place before the recompute, because the pass reads them. The
 * last test covers color converter requests, which also collect at the top-level site.
 */
#include <gtest/gtest.h>

#include "framework/runtime/factory_conveniences.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/site_drawing_test_fakes.h"

namespace {

using site_test::SiteDrawingTree;

// Gives null when the blender has no record for that site. The region still belongs to the map, so
// a test must fetch it again after a recompute.
stQZRegion* BlendRegionFor(CQZBaseSite* blender, CQZBaseSite* beneath)
{
    void* region = nullptr;
    return blender->m_AlphaBlendSites.Lookup(beneath, region) ? static_cast<stQZRegion*>(region) : nullptr;
}

// The lookup runs the other way round from BlendRegionFor: the lower site holds the entry and the
// blender is the key. Just its presence counts, so the value is dropped.
bool NotifiesOf(CQZBaseSite* site, CQZBaseSite* blender)
{
    void* value = nullptr;
    return site->m_AlphaBlendNotifiers.Lookup(blender, value);
}

// A missing region or one split into several boxes fails too, so a match proves a single rectangle
// in absolute coordinates.
bool CompositionBoxIs(const stQZRegion* region, int x1, int y1, int x2, int y2)
{
    return region && region->count == 1 && region->boxes[0].x1 == x1 && region->boxes[0].y1 == y1 &&
           region->boxes[0].x2 == x2 && region->boxes[0].y2 == y2;
}

class SiteComposition : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.top->SetSize({100, 80});
        SiteDrawingTree::GiveOpaqueFrame(tree.top);
    }
    CQZBaseSite* OpaqueChild(QZxPoint at, QZxSize size)
    {
        CQZBaseSite* child = tree.AddChild(at, size);
        SiteDrawingTree::GiveOpaqueFrame(child);
        return child;
    }
    // Overwrites just the format of the last frame, without a blit. A site that was opaque counts
    // as blending from the next recompute on.
    static void GiveAlphaFrame(CQZBaseSite* site)
    {
        MakeBitmap(&site->m_pVideoSurface->m_lastFrameHeader, kBitmapHeaderWithMasks, CID_ARGB, 4, 4, 0, 0);
    }
    SiteDrawingTree tree;
};

TEST_F(SiteComposition, TheTopLevelSiteAnswersForTheTreeAndUnlockRedrawsIt)
{
    CQZBaseSite* child = OpaqueChild({10, 10}, {20, 20});
    tree.context->Pump();
    // Without composition mode both calls fail and leave the top-level flag untouched.
    EXPECT_EQ(child->LockComposition(), QZR_FAIL);
    EXPECT_FALSE(tree.top->m_bCompositionLocked);
    EXPECT_EQ(child->UnlockComposition(), QZR_FAIL);

    EXPECT_EQ(child->SetCompositionMode(true), QZR_OK);
    EXPECT_TRUE(tree.top->m_bCompositionMode);
    EXPECT_FALSE(child->m_bCompositionMode);
    EXPECT_TRUE(child->IsCompositionMode());
    EXPECT_EQ(child->LockComposition(), QZR_OK);
    EXPECT_TRUE(child->IsCompositionLocked());

    // Locked: neither clip computation nor redraws happen.
    const int updates = tree.childUsers[0]->updates;
    // A clip pass creates the new region before it destroys the old one, so an unchanged pointer
    // proves that no pass ran.
    const stQZRegion* computed = child->m_Region;
    tree.top->RecomputeClip();
    child->ForceRedraw();
    EXPECT_EQ(tree.childUsers[0]->updates, updates);
    EXPECT_EQ(child->m_Region, computed);

    tree.top->m_bTransitionRecompute = true;
    EXPECT_EQ(child->UnlockComposition(), QZR_OK);
    EXPECT_FALSE(tree.top->m_bCompositionLocked);
    EXPECT_FALSE(tree.top->m_bTransitionRecompute);
    EXPECT_TRUE(site_test::SiteClipMismatches(child, 100, 80).empty());
    EXPECT_EQ(tree.childUsers[0]->updates, updates + 1);
    EXPECT_GT(tree.topUser->updates, 0);
    EXPECT_EQ(SiteDrawingTree::SurfaceOf(child)->m_calls.back(), "FillColorKey");

    // Leaving composition mode drops a lock that is still held, and a composition blit outside the
    // mode succeeds.
    child->LockComposition();
    child->SetCompositionMode(false);
    EXPECT_FALSE(child->IsCompositionLocked());
    EXPECT_EQ(child->BltComposition(), QZR_OK);
}

TEST_F(SiteComposition, AnAlphaFrameBlendsOverItsParentAndNotifiesIt)
{
    // The opaque site covers 0 to 30 and the alpha site 20 to 50 on both axes. They share 20 to
    // 30, so (25, 25) belongs to the opaque sibling and (40, 40) to the top-level site.
    CQZBaseSite* opaque = OpaqueChild({0, 0}, {30, 30});
    CQZBaseSite* alpha = OpaqueChild({20, 20}, {30, 30});
    GiveAlphaFrame(alpha);
    tree.Recompute();

    ASSERT_EQ(alpha->m_AlphaBlendSites.GetCount(), 2u);
    // Over the parent where no lower sibling covers it, over the lower sibling where it does.
    stQZRegion* overTop = BlendRegionFor(alpha, tree.top);
    ASSERT_NE(overTop, nullptr);
    EXPECT_FALSE(QZPointInRegion(overTop, 25, 25));
    EXPECT_TRUE(QZPointInRegion(overTop, 40, 40));
    EXPECT_TRUE(CompositionBoxIs(BlendRegionFor(alpha, opaque), 20, 20, 30, 30));
    EXPECT_TRUE(NotifiesOf(tree.top, alpha));
    EXPECT_TRUE(NotifiesOf(opaque, alpha));
    EXPECT_TRUE(opaque->m_AlphaBlendSites.IsEmpty());
    EXPECT_TRUE(alpha->_TakesPartInAlphaChain());
    EXPECT_FALSE(opaque->_TakesPartInAlphaChain());

    // A second recompute rebuilds the records rather than adding to them.
    tree.Recompute();
    EXPECT_EQ(alpha->m_AlphaBlendSites.GetCount(), 2u);
    EXPECT_EQ(tree.top->m_AlphaBlendNotifiers.GetCount(), 1u);
}

TEST_F(SiteComposition, FadesTakePartEvenWhenFinished)
{
    CQZBaseSite* fading = OpaqueChild({10, 10}, {20, 20});
    fading->m_pTransitionFunc = &Crossfade;
    // At 1000 the fade no longer counts as active, yet the site stays in the alpha chain until it
    // is hidden.
    fading->m_lTransitionCompletion = 1000;
    EXPECT_FALSE(fading->_FadeTransitionActive());
    EXPECT_TRUE(fading->_TakesPartInAlphaChain());
    tree.Recompute();
    EXPECT_TRUE(CompositionBoxIs(BlendRegionFor(fading, tree.top), 10, 10, 30, 30));
    fading->ShowSite(false);
    EXPECT_FALSE(fading->_TakesPartInAlphaChain());
}

TEST_F(SiteComposition, ASiteThatNeverBlitsPassesItsEntriesOn)
{
    CQZBaseSite* clear = OpaqueChild({10, 10}, {60, 50});
    // ComputeSubRects reads this property on each pass, so it has to be set before the recompute
    // below.
    SetCStringPropertyCCF(clear->m_pValues, "SiteNeverBlts", "1", tree.context);
    IQZSite* aboveSite = nullptr;
    ASSERT_EQ(clear->CreateChild(aboveSite), QZR_OK);
    CQZBaseSite* above = site_test::SiteOf(aboveSite);
    // Positions are relative to the parent: (10, 10) inside a site at (10, 10) gives (20, 20), and
    // the size of 20 ends the box at 40.
    above->SetPosition({10, 10});
    above->SetSize({20, 20});
    GiveAlphaFrame(above);
    tree.Recompute();

    EXPECT_TRUE(clear->m_bSiteNeverBlts);
    EXPECT_EQ(clear->m_nSensitivity, kSiteSensitivityTransparent);
    // The clear site blends over the top-level site and makes it draw where it shows through.
    EXPECT_NE(BlendRegionFor(clear, tree.top), nullptr);
    EXPECT_FALSE(NotifiesOf(tree.top, clear));
    EXPECT_TRUE(QZPointInRegion(tree.top->m_Region, 50, 50));
    EXPECT_FALSE(QZPointInRegion(tree.top->m_Region, 25, 25));
    // The blending grandchild records the top-level site beneath the clear one.
    EXPECT_TRUE(CompositionBoxIs(BlendRegionFor(above, tree.top), 20, 20, 40, 40));
    EXPECT_EQ(BlendRegionFor(above, clear), nullptr);
    EXPECT_TRUE(NotifiesOf(tree.top, above));

    // The test holds its own reference from CreateChild, so it detaches the child first and then
    // releases it.
    clear->DestroyChild(aboveSite);
    aboveSite->Release();
}

TEST_F(SiteComposition, OpaqueChildrenOfTheBlenderCutThemselvesOutUnlessTheirBordersShow)
{
    CQZBaseSite* low = OpaqueChild({0, 0}, {60, 60});
    CQZBaseSite* blender = OpaqueChild({10, 10}, {40, 40});
    GiveAlphaFrame(blender);
    IQZSite* coverSite = nullptr;
    ASSERT_EQ(blender->CreateChild(coverSite), QZR_OK);
    CQZBaseSite* cover = site_test::SiteOf(coverSite);
    // The cover spans x 10 to 20 and y 10 to 50 in absolute coordinates. That puts (15, 20) under
    // it, while (30, 20) is still open to the blender.
    cover->SetPosition({0, 0});
    cover->SetSize({10, 40});
    SiteDrawingTree::GiveOpaqueFrame(cover);
    tree.Recompute();

    stQZRegion* overLow = BlendRegionFor(blender, low);
    ASSERT_NE(overLow, nullptr);
    EXPECT_FALSE(QZPointInRegion(overLow, 15, 20));
    EXPECT_TRUE(QZPointInRegion(overLow, 30, 20));

    // With active borders the child is not cut out.
    cover->m_nTransitionBorderWidth = 2;
    cover->m_TransitionLines += LineSegment{0, 0, 5, 5};
    // The step is called directly because a full pass hands m_TransitionLines to SiteShape for
    // writing, which could replace the line added here.
    low->m_bClipComputed = false;
    low->AlphaBlendComputeSubRects(blender);
    EXPECT_TRUE(QZPointInRegion(BlendRegionFor(blender, low), 15, 20));

    blender->DestroyChild(coverSite);
    coverSite->Release();
}

TEST_F(SiteComposition, ConverterLookupsBecomeOneUpgradeRequestPerSite)
{
    CQZBaseSite* child = OpaqueChild({0, 0}, {10, 10});
    child->ColorConverterRequest(CID_YUY2, CID_RGB32, 0);
    // The second lookup for the same site adds no record, and the first source format stays in it.
    child->ColorConverterRequest(CID_BGR32, CID_RGB32, 0);
    ASSERT_EQ(tree.top->m_ColorConverterRequests.GetCount(), 1u);
    void* record = nullptr;
    // The key is the IQZSite pointer from AsSite, not the CQZBaseSite pointer, whose address may
    // differ.
    ASSERT_TRUE(tree.top->m_ColorConverterRequests.Lookup(child->AsSite(), record));
    EXPECT_EQ(static_cast<SiteColorConverterRequest*>(record)->fromCID, CID_YUY2);
    EXPECT_TRUE(tree.top->m_bUpgradeRequested);
    EXPECT_NE(tree.top->m_hCallback, 0u);
    // A last argument of 1 withdraws the site's request. With no request left, the upgrade flag
    // goes down as well.
    child->ColorConverterRequest(CID_YUY2, CID_RGB32, 1);
    EXPECT_TRUE(tree.top->m_ColorConverterRequests.IsEmpty());
    EXPECT_FALSE(tree.top->m_bUpgradeRequested);
}

}  // namespace
