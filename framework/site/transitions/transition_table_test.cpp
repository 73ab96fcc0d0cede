/*
 * Checks the pieces that transitions are built from: clipping and joining border segments,
 * inverting and mirroring regions, the name table, and the generators that give the whole
 * rectangle. Expected values are written out as numbers, so the tests also fix edge behaviour such
 * as inclusive clip limits and the extra column of a mirrored box. Regions are held in an owning
 * pointer, which destroys them even when an ASSERT leaves the test early.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "framework/site/transitions/transition_generators.h"
#include "framework/site/transitions/transition_regions.h"

namespace {

struct TransitionRegionDeleter {
    void operator()(stQZRegion* r) const { QZDestroyRegion(r); }
};
using OwnedTransitionRegion = std::unique_ptr<stQZRegion, TransitionRegionDeleter>;

// The null and count checks come first, so a missing or empty region gives false and boxes[0] is
// not read.
bool TransitionRegionIsRect(const stQZRegion* region, int x1, int y1, int x2, int y2)
{
    return region && region->count == 1 && region->boxes[0].x1 == x1 && region->boxes[0].y1 == y1 &&
           region->boxes[0].x2 == x2 && region->boxes[0].y2 == y2;
}

// Compares both names exactly. The result points into the constant table and must not be freed; it
// is null when either name is unknown.
const TransitionSubtypeRecord* FindTransitionEntry(const char* type, const char* subtype)
{
    for (int32_t i = 0; i < z_nNumberTransitionTypes; ++i) {
        if (std::strcmp(z_TransitionTable[i].name, type) != 0)
            continue;
        for (int32_t j = 0; j < z_TransitionTable[i].count; ++j) {
            if (std::strcmp(z_TransitionTable[i].subtypes[j].name, subtype) == 0)
                return &z_TransitionTable[i].subtypes[j];
        }
    }
    return nullptr;
}

TEST(TransitionLineSegment, ClipTable)
{
    struct Case {
        LineSegment in;
        int kept;
        LineSegment out;
    };
    // The limits 0 and 9 are inclusive: the vertical line from -10 to 10 keeps rows 0 to 9. For
    // rejected segments out stays empty, since their coordinates are not compared.
    const Case cases[] = {
        {{5, -10, 5, 10}, 1, {5, 0, 5, 9}},   // vertical through both limits
        {{-5, 3, 20, 3}, 1, {0, 3, 9, 3}},    // horizontal through both sides
        {{20, 3, -5, 3}, 1, {0, 3, 9, 3}},    // reversed: turned round first
        {{-8, 2, -1, 7}, 0, {}},              // wholly left of the box
        {{2, 5, 3, 4}, 1, {2, 5, 3, 4}},      // second end one row above, inside: kept as it is
        {{2, 12, 3, 11}, 0, {}},              // ... below the box: rejected before clipping
        {{2, 10, 3, 9}, 0, {}},               // ... crossing the bottom limit: no slope to clip by
        {{2, 0, 3, -1}, 0, {}},               // ... crossing the top limit
        {{3, 3, 6, 6}, 1, {3, 3, 6, 6}},      // inside
    };
    for (const Case& c : cases) {
        LineSegment s = c.in;
        EXPECT_EQ(s.Clip(0, 0, 9, 9), c.kept) << c.in.x1 << "," << c.in.y1 << " " << c.in.x2 << "," << c.in.y2;
        if (c.kept) {
            EXPECT_EQ(s.x1, c.out.x1);
            EXPECT_EQ(s.y1, c.out.y1);
            EXPECT_EQ(s.x2, c.out.x2);
            EXPECT_EQ(s.y2, c.out.y2);
        }
    }
}

TEST(TransitionLines, ClipCopyAndConcatenation)
{
    tranLines all;
    all += LineSegment{-8, 2, -1, 7};
    all += LineSegment{20, 3, 30, 3};
    // One segment lies left of the box and the other right of it, so both go and the array pointer
    // must be null again, not just the count zero.
    all.Clip(0, 0, 9, 9);
    EXPECT_EQ(all.count, 0);
    EXPECT_EQ(all.segments, nullptr);

    tranLines some;
    some += LineSegment{5, -10, 5, 10};
    some += LineSegment{1, 1, 2, 2};
    some.Clip(0, 0, 9, 9);
    ASSERT_EQ(some.count, 2);
    EXPECT_EQ(some.segments[0].y1, 0);
    EXPECT_EQ(some.segments[0].y2, 9);
    EXPECT_EQ(some.segments[1].x2, 2);

    tranLines empty;
    tranLines copied;
    // Given a segment first, so that copying an empty list has something to drop.
    copied += LineSegment{1, 1, 1, 1};
    copied.Copy(empty);
    EXPECT_EQ(copied.count, 0);
    EXPECT_EQ(copied.segments, nullptr);
    copied.Copy(some);
    ASSERT_EQ(copied.count, 2);
    // The copy must have its own array; the two lists are separate objects.
    EXPECT_NE(copied.segments, some.segments);
    EXPECT_EQ(copied.segments[1].x1, 1);

    // An empty list is tried on either side and on both, and the segments must keep their order.
    tranLines sum = some + empty;
    ASSERT_EQ(sum.count, 2);
    EXPECT_EQ(sum.segments[0].x1, 5);
    EXPECT_EQ(sum.segments[1].x1, 1);
    tranLines both = empty + some;
    EXPECT_EQ(both.count, 2);
    tranLines none = empty + empty;
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.segments, nullptr);
}

TEST(TransitionRegionHelpers, InvertAndMirror)
{
    // The helpers are handed a bare region and the test keeps only what they return, so it must
    // not destroy the argument itself.
    OwnedTransitionRegion whole(InvertRGN(QZCreateRegion(), 0, 0, 10, 20));
    EXPECT_TRUE(TransitionRegionIsRect(whole.get(), 0, 0, 10, 20));
    OwnedTransitionRegion none(InvertRGN(QZCreateRectRegion(0, 0, 10, 20), 0, 0, 10, 20));
    EXPECT_TRUE(QZEmptyRegion(none.get()));

    // The box spans columns 10 to 20. Mirrored about 50, plain arithmetic gives 80 to 90, but the
    // expected left edge is 79, one column wider. Mirrored about 10, it gives exactly 0 to 10.
    OwnedTransitionRegion band(MirrorVertical(QZCreateRectRegion(10, 0, 10, 5), 50));
    EXPECT_TRUE(TransitionRegionIsRect(band.get(), 79, 0, 90, 5));
    OwnedTransitionRegion edge(MirrorVertical(QZCreateRectRegion(10, 0, 10, 5), 10));
    EXPECT_TRUE(TransitionRegionIsRect(edge.get(), 0, 0, 10, 5));

    // Rows 10 to 20 within 0 to 100 become 100 - 20 = 80 to 100 - 10 = 90, with no extra row.
    OwnedTransitionRegion rows(MirrorHorizontal(QZCreateRectRegion(0, 10, 5, 10), 0, 100));
    EXPECT_TRUE(TransitionRegionIsRect(rows.get(), 0, 80, 5, 90));

    // Two bands come back in band order with the bounding box recomputed.
    stQZRegion* two = QZCreateRectRegion(0, 0, 5, 10);
    stQZRegion* lower = QZCreateRectRegion(20, 30, 5, 10);
    QZUnionRegion(two, lower, two);
    QZDestroyRegion(lower);
    // The lower box, rows 30 to 40, turns into rows 0 to 10 and must now come first, which its
    // left edge of 20 shows.
    OwnedTransitionRegion flipped(MirrorHorizontal(two, 0, 40));
    ASSERT_EQ(flipped->count, 2);
    EXPECT_EQ(flipped->boxes[0].y1, 0);
    EXPECT_EQ(flipped->boxes[0].x1, 20);
    EXPECT_EQ(flipped->boxes[1].y1, 30);
    EXPECT_EQ(flipped->extents.x1, 0);
    EXPECT_EQ(flipped->extents.y2, 40);
}

TEST(TransitionTable, NamesEveryTypeAndSubtypeInOrder)
{
    EXPECT_EQ(z_nNumberTransitionTypes, 37);
    int subtypes = 0;
    // A set drops duplicates, so a size equal to the sum of the counts proves that no generator
    // serves two rows.
    std::set<TransitionFunc> generators;
    for (int32_t i = 0; i < z_nNumberTransitionTypes; ++i) {
        subtypes += z_TransitionTable[i].count;
        for (int32_t j = 0; j < z_TransitionTable[i].count; ++j)
            generators.insert(z_TransitionTable[i].subtypes[j].generator);
    }
    // This total and the 37 above have to be raised when a subtype or type is added.
    EXPECT_EQ(subtypes, 141);
    EXPECT_EQ(generators.size(), 141u);
    EXPECT_STREQ(z_TransitionTable[0].name, "noTransition");
    EXPECT_EQ(z_TransitionTable[0].subtypes[0].generator, &DefaultTransition);
    EXPECT_STREQ(z_TransitionTable[36].name, "fade");

    const TransitionSubtypeRecord* bar = FindTransitionEntry("barWipe", "topToBottom");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->generator, &SlideVerticalEdgeWipe);
    EXPECT_EQ(bar->code, 2);
    // Differing only in the case of one letter, in the type or in the subtype, is enough to miss.
    EXPECT_EQ(FindTransitionEntry("BarWipe", "topToBottom"), nullptr);
    EXPECT_EQ(FindTransitionEntry("barWipe", "TopToBottom"), nullptr);
    const TransitionSubtypeRecord* waterfall = FindTransitionEntry("waterfallWipe", "horizontalRight");
    ASSERT_NE(waterfall, nullptr);
    EXPECT_EQ(waterfall->code, 353);
    EXPECT_EQ(FindTransitionEntry("slideWipe", "fromBottom")->code, -1);
}

TEST(TransitionTable, SlidesAndFadesGiveTheWholeRectangle)
{
    const TransitionFunc whole[] = {&DefaultTransition, &SlideFromLeft, &SlideFromTop,  &SlideFromRight,
                                    &SlideFromBottom,   &Crossfade,     &FadeToColor,   &FadeFromColor};
    for (TransitionFunc generator : whole) {
        // The shape must be the full rectangle from start to end, even at completeness 0, and with
        // a null context.
        for (int32_t completeness : {0, 500, 1000}) {
            tranLines lines;
            // The list starts with one segment, so a count of 0 afterwards shows that the
            // generator emptied it and did not merely leave it alone.
            lines += LineSegment{1, 2, 3, 4};
            OwnedTransitionRegion region(generator(5, 6, 25, 16, completeness, nullptr, &lines));
            EXPECT_TRUE(TransitionRegionIsRect(region.get(), 5, 6, 25, 16));
            EXPECT_EQ(lines.count, 0);
        }
    }
}

}  // namespace
