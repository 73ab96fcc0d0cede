// A top-level site with two overlapping children on a test root surface: the higher child slides
// in from the left over the lower one on the hand-pumped scheduler, and the scene is composed
// while locked and pushed at once.
#include <gtest/gtest.h>

#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/site_drawing_test_fakes.h"
#include "tests/support/site/test_root_surface.h"

namespace {

using site_test::SiteDrawingTree;
using site_test::TestRootSurface;

// Two distinct colours, neither of them 0, so an untouched pixel cannot be mistaken for a child.
constexpr uint32_t kSceneLowColour = 0x00C02010;
constexpr uint32_t kSceneHighColour = 0x001080F0;

// Blits a solid picture of the site's size into the root surface over every box of the site's
// clip region, one locked blit per box, as the site's surface does in composition mode.
void BlitSiteScene(TestRootSurface* root, CQZBaseSite* site, uint32_t colour)
{
    QZBitmapInfoHeader header;
    MakeBitmap(&header, kBitmapHeaderSize, CID_RGB32, site->m_size.cx, site->m_size.cy, 0, 0);
    std::vector<uint32_t> picture(static_cast<size_t>(site->m_size.cx) * site->m_size.cy, colour);
    // Going by the clip region and not the whole rectangle keeps a covered site from painting over
    // the one above it, so the order in which sites are blitted does not matter.
    for (int32_t i = 0; i < site->m_Region->count; ++i) {
        const QZRegionBox& box = site->m_Region->boxes[i];
        QZxRect dst = {box.x1, box.y1, box.x2, box.y2};
        // Clip boxes are in root coordinates, the picture starts at the site's corner. For a site
        // at (40, 10), a box from (40, 10) to (100, 50) reads the picture from (0, 0) to (60, 40).
        QZxRect src = {box.x1 - site->m_topLeft.x, box.y1 - site->m_topLeft.y, box.x2 - site->m_topLeft.x,
                       box.y2 - site->m_topLeft.y};
        ASSERT_EQ(root->Lock(0), QZR_OK);
        EXPECT_EQ(root->Blt(reinterpret_cast<uint8_t*>(picture.data()), &header, dst, src, site), QZR_OK);
        root->Unlock(0, nullptr, site);
    }
}

TEST(SiteCompositionEndToEnd, ASlidingChildUncoversTheSceneAndTheLockedSceneIsPushedAtOnce)
{
    SiteDrawingTree tree;
    tree.top->SetSize({120, 60});
    auto* root = new TestRootSurface(tree.context, tree.top);
    // The test's own reference, which keeps root usable after the site has let go of it.
    root->AddRef();
    tree.top->SetRootSurface(root);
    CQZBaseSite* low = tree.AddChild({0, 0}, {80, 60});
    CQZBaseSite* high = tree.AddChild({40, 10}, {60, 40});
    for (CQZBaseSite* site : {static_cast<CQZBaseSite*>(tree.top), low, high})
        SiteDrawingTree::GiveOpaqueFrame(site);
    tree.context->Pump();
    // (50, 20) lies in both children's rectangles, so it must be cut from the lower clip region
    // and stay in the higher one.
    EXPECT_FALSE(QZPointInRegion(low->m_Region, 50, 20));
    EXPECT_TRUE(QZPointInRegion(high->m_Region, 50, 20));
    EXPECT_TRUE(site_test::SiteClipMismatches(low, 120, 60).empty());

    IQZValues* slide = nullptr;
    ASSERT_EQ(CreateValuesCCF(slide, tree.context), QZR_OK);
    SetCStringPropertyCCF(slide, "type", "slideWipe", tree.context);
    SetCStringPropertyCCF(slide, "subType", "fromLeft", tree.context);
    ASSERT_EQ(high->Initialize(slide), QZR_OK);
    slide->Release();
    EXPECT_EQ(high->m_pTransitionFunc, &SlideFromLeft);

    struct Step {
        uint32_t completeness;
        int x;
    };
    // The child travels its own width, from 40 - 60 = -20 to 40, so x is -20 + 60 * completeness /
    // 1000. At 250 that is -5; at 1 it is -19.94, whose whole part is -19.
    for (const Step& step : {Step{1, -19}, Step{250, -5}, Step{500, 10}, Step{750, 25}, Step{1000, 40}}) {
        // The counters are read before the move, so each step has to cause fresh updates of the
        // sites beneath.
        const int lowUpdates = tree.childUsers[0]->updates;
        const int topUpdates = tree.topUser->updates;
        high->SetPercentage(step.completeness);
        // The uncovered part must be marked dirty by SetPercentage itself, before the scheduler
        // runs.
        EXPECT_FALSE(QZEmptyRegion(low->m_pDirtyRegion)) << step.completeness;
        tree.context->Pump();
        EXPECT_EQ(high->m_topLeft.x, step.x);
        EXPECT_GT(tree.childUsers[0]->updates, lowUpdates) << step.completeness;
        EXPECT_GT(tree.topUser->updates, topUpdates) << step.completeness;
        for (CQZBaseSite* site : {static_cast<CQZBaseSite*>(tree.top), low, high})
            EXPECT_TRUE(site_test::SiteClipMismatches(site, 120, 60).empty()) << step.completeness;
    }

    tree.top->SetCompositionMode(true);
    ASSERT_EQ(tree.top->LockComposition(), QZR_OK);
    // Drops the pushes left from the slide, so the list shows only what the locked scene causes.
    root->pushed.clear();
    BlitSiteScene(root, low, kSceneLowColour);
    BlitSiteScene(root, high, kSceneHighColour);
    EXPECT_TRUE(root->pushed.empty());
    EXPECT_EQ(tree.top->UnlockComposition(), QZR_OK);
    // Unlocking does not push anything; the scene waits for BltComposition, which sends it as a
    // single rectangle of full size.
    EXPECT_TRUE(root->pushed.empty());
    EXPECT_EQ(tree.top->BltComposition(), QZR_OK);
    ASSERT_EQ(root->pushed.size(), 1u);
    EXPECT_EQ(root->pushed[0].right, 120);
    EXPECT_EQ(root->pushed[0].bottom, 60);
    EXPECT_EQ(root->Pixel(10, 5), kSceneLowColour);
    // low was blitted first and also spans this point, but its clip region leaves it out, so the
    // colour is that of high.
    EXPECT_EQ(root->Pixel(50, 20), kSceneHighColour);
    EXPECT_EQ(root->Pixel(90, 40), kSceneHighColour);
    // Outside both children nothing was blitted in this scene, as the top site itself is not drawn
    // here.
    EXPECT_EQ(root->Pixel(110, 5), 0u);

    // Must come before the release: only once the site has dropped its reference can the test's be
    // the last one, giving 0.
    tree.top->SetRootSurface(nullptr);
    EXPECT_EQ(root->Release(), 0u);
}

}  // namespace
