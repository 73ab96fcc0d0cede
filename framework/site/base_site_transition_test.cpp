#include <gtest/gtest.h>

#include "framework/site/site_drawing_test_fakes.h"

namespace {

using site_test::SiteDrawingTree;

// A tiled shape for the tests: the left half of its tile, with one border segment.
stQZRegion* LeftHalfTileShape(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t /*completeness*/,
                              IUnknown* /*context*/, tranLines* lines)
{
    if (lines)
        *lines += LineSegment{left, top, left, bottom - 1};
    return QZCreateRectRegion(left, top, (right - left) / 2, bottom - top);
}

std::vector<int> TileStarts(const stQZRegion* region)
{
    std::vector<int> starts;
    for (int32_t i = 0; i < region->count; ++i)
        starts.push_back(region->boxes[i].x1);
    return starts;
}

class SiteTransition : public ::testing::Test {
protected:
    void SetUp() override { tree.top->SetSize({200, 100}); }
    stQZRegion* Shape(CQZBaseSite* site, tranLines* lines = nullptr)
    {
        return site->Transition(site->m_topLeft.x, site->m_topLeft.y, site->m_topLeft.x + site->m_size.cx,
                                site->m_topLeft.y + site->m_size.cy, lines);
    }
    SiteDrawingTree tree;
};

TEST_F(SiteTransition, TheDefaultShapeIsTheRectangleAndClipRectanglesNarrowIt)
{
    CQZBaseSite* child = tree.AddChild({10, 20}, {100, 50});
    for (int32_t completeness : {0, 1, 500, 999, 1000}) {
        child->m_lTransitionCompletion = completeness;
        stQZRegion* shape = Shape(child);
        ASSERT_EQ(shape->count, 1);
        EXPECT_EQ(shape->boxes[0].x1, 10);
        EXPECT_EQ(shape->boxes[0].x2, 110);
        EXPECT_EQ(shape->boxes[0].y2, 70);
        QZDestroyRegion(shape);
    }
    child->m_rcClip = {0, 30, 50, 200};
    stQZRegion* clipped = Shape(child);
    EXPECT_EQ(clipped->boxes[0].x1, 10);
    EXPECT_EQ(clipped->boxes[0].y1, 30);
    EXPECT_EQ(clipped->boxes[0].x2, 50);
    EXPECT_EQ(clipped->boxes[0].y2, 70);
    QZDestroyRegion(clipped);

    // Tiled: the site rectangle narrowed by the clip.
    child->m_pTransitionFunc = &LeftHalfTileShape;
    child->m_rcClip = {30, 0, 80, 200};
    stQZRegion* tiled = Shape(child);
    ASSERT_EQ(tiled->count, 1);
    EXPECT_EQ(tiled->boxes[0].x1, 30);
    EXPECT_EQ(tiled->boxes[0].x2, 60);
    QZDestroyRegion(tiled);
}

TEST_F(SiteTransition, TilesAreTruncatedAndBordersRecordedOnlyInProgress)
{
    CQZBaseSite* child = tree.AddChild({0, 0}, {100, 40});
    child->m_pTransitionFunc = &LeftHalfTileShape;
    child->m_nTransitionHorzRepeat = 3;
    child->m_lTransitionCompletion = 500;
    tranLines lines;
    stQZRegion* shape = Shape(child, &lines);
    EXPECT_EQ(TileStarts(shape), (std::vector<int>{0, 33, 66}));
    EXPECT_EQ(shape->boxes[2].x2, 82);
    EXPECT_EQ(lines.count, 3);
    QZDestroyRegion(shape);

    for (int32_t edge : {0, 1000}) {
        child->m_lTransitionCompletion = edge;
        lines += LineSegment{1, 1, 2, 2};
        QZDestroyRegion(Shape(child, &lines));
        EXPECT_EQ(lines.count, 0) << edge;
    }

    // Out-transitions that are not reversed show the rest of the rectangle.
    child->m_bTransitionIn = false;
    child->m_nTransitionHorzRepeat = 1;
    child->m_lTransitionCompletion = 500;
    stQZRegion* inverted = Shape(child);
    ASSERT_EQ(inverted->count, 1);
    EXPECT_EQ(inverted->boxes[0].x1, 50);
    EXPECT_EQ(inverted->boxes[0].x2, 100);
    QZDestroyRegion(inverted);
}

TEST_F(SiteTransition, SlideFromLeftMovesTheSiteAndRedrawsWhatItUncovers)
{
    CQZBaseSite* low = tree.AddChild({0, 0}, {200, 100});
    CQZBaseSite* slide = tree.AddChild({100, 0}, {100, 100});
    slide->m_pTransitionFunc = &SlideFromLeft;
    slide->SetPercentage(1);
    tree.context->Pump();
    struct Step {
        uint32_t completeness;
        int x;
    };
    for (const Step& step : {Step{0, 0}, Step{500, 50}, Step{1000, 100}}) {
        const int lowUpdates = tree.childUsers[0]->updates;
        slide->SetPercentage(step.completeness);
        EXPECT_EQ(slide->m_position.x, step.x);
        EXPECT_TRUE(tree.top->m_bRecomputeClipPending);
        EXPECT_TRUE(tree.top->m_bTransitionRecompute);
        tree.context->Pump();
        EXPECT_FALSE(tree.top->m_bTransitionRecompute);
        EXPECT_EQ(slide->m_topLeft.x, step.x);
        EXPECT_GT(tree.childUsers[0]->updates, lowUpdates);
        EXPECT_TRUE(site_test::SiteClipMismatches(low, 200, 100).empty());
    }

    // Reversed, the slide runs the other way.
    slide->m_bTransitionReversed = true;
    slide->SetPercentage(0);
    EXPECT_EQ(slide->m_position.x, 100);
    slide->SetPercentage(250);
    EXPECT_EQ(slide->m_position.x, 75);
    tree.context->Pump();
}

TEST_F(SiteTransition, TheSameProgressChangesNothing)
{
    CQZBaseSite* child = tree.AddChild({0, 0}, {50, 50});
    tree.Recompute();
    child->SetPercentage(300);
    tree.context->Pump();
    QZZeroOutRegion(child->m_pDirtyRegion);
    child->SetPercentage(300);
    EXPECT_FALSE(tree.top->m_bRecomputeClipPending);
    EXPECT_TRUE(QZEmptyRegion(child->m_pDirtyRegion));

    // On the top-level site the recompute runs at once.
    QZDestroyRegion(tree.top->m_Region);
    tree.top->m_Region = nullptr;
    tree.top->SetPercentage(10);
    EXPECT_NE(tree.top->m_Region, nullptr);
    EXPECT_FALSE(tree.top->m_bRecomputeClipPending);
}

TEST_F(SiteTransition, BorderAndFadeTests)
{
    CQZBaseSite* child = tree.AddChild({0, 0}, {50, 50});
    EXPECT_FALSE(child->_BordersActive());
    child->m_TransitionLines += LineSegment{0, 0, 1, 1};
    EXPECT_FALSE(child->_BordersActive());
    child->m_nTransitionBorderWidth = 2;
    EXPECT_TRUE(child->_BordersActive());
    EXPECT_FALSE(child->_BlendedBordersActive());
    child->m_bTransitionBlendBorder = true;
    EXPECT_TRUE(child->_BlendedBordersActive());
    child->m_lTransitionCompletion = 1000;
    EXPECT_FALSE(child->_BlendedBordersActive());

    for (TransitionFunc fade : {&Crossfade, &FadeToColor, &FadeFromColor}) {
        child->m_pTransitionFunc = fade;
        child->m_lTransitionCompletion = 999;
        EXPECT_TRUE(child->_FadeTransitionActive());
        child->m_lTransitionCompletion = 1000;
        EXPECT_FALSE(child->_FadeTransitionActive());
    }
    child->m_pTransitionFunc = &SlideFromTop;
    child->m_lTransitionCompletion = 0;
    EXPECT_FALSE(child->_FadeTransitionActive());
}

}  // namespace
