// Every subtype of the table: its state at the start and the end, and the same shape on a
// tile moved away from the origin.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/site/transitions/transition_generators.h"
#include "framework/site/transitions/transition_table.h"
#include "framework/site/transitions/transition_test_pixels.h"

namespace {

enum class Expect {
    Empty,       // no area inside the rectangle
    Whole,       // the whole rectangle
    NearlyWhole, // all but a few corner pixels or one column
    Small,       // a sliver
};

struct SubtypeExpectation {
    const char* type;
    const char* subtype;  // null: every subtype of the type
    Expect atStart;
    Expect atEnd;
};

// Exceptions first; the first match holds.
const SubtypeExpectation kExpectations[] = {
    {"noTransition", nullptr, Expect::Whole, Expect::Whole},
    {"slideWipe", nullptr, Expect::Whole, Expect::Whole},
    {"fade", nullptr, Expect::Whole, Expect::Whole},
    {"bowTieWipe", "vertical", Expect::Small, Expect::Whole},
    {"eyeWipe", nullptr, Expect::Empty, Expect::NearlyWhole},
    // The diagonal snakes start with the cut at the start of the first strip, mostly left of
    // the rectangle.
    {"snakeWipe", "topLeftDiagonal", Expect::Small, Expect::Whole},
    {"snakeWipe", "topRightDiagonal", Expect::Small, Expect::Whole},
    {"snakeWipe", "bottomLeftDiagonal", Expect::Small, Expect::Whole},
    {"snakeWipe", "bottomRightDiagonal", Expect::Small, Expect::Whole},
    // The halves of the box snakes leave the column between them open on some widths.
    {"boxSnakesWipe", nullptr, Expect::Empty, Expect::NearlyWhole},
};

const int kFamiliesBuilt[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                               22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34};

SubtypeExpectation ExpectationFor(const char* type, const char* subtype)
{
    for (const SubtypeExpectation& e : kExpectations) {
        if (std::strcmp(e.type, type) == 0 && (!e.subtype || std::strcmp(e.subtype, subtype) == 0))
            return e;
    }
    return {type, subtype, Expect::Empty, Expect::Whole};
}

void CheckState(const stQZRegion* region, Expect expect, int x1, int y1, int x2, int y2, const std::string& what)
{
    const long area = TransitionAreaIn(region, x1, y1, x2, y2);
    const long whole = static_cast<long>(x2 - x1) * (y2 - y1);
    switch (expect) {
    case Expect::Empty:
        EXPECT_EQ(area, 0) << what;
        break;
    case Expect::Whole:
        EXPECT_EQ(area, whole) << what;
        break;
    case Expect::NearlyWhole:
        EXPECT_GT(area, whole * 98 / 100) << what;
        EXPECT_LE(area, whole) << what;
        break;
    case Expect::Small:
        EXPECT_LT(area, whole / 100) << what;
        break;
    }
}

// Equal, or different only in pixels next to an edge of either shape: coordinates truncated
// toward zero move a vertex that lies left of or above the origin by one pixel, but not the
// same vertex on a tile further out.
bool SameShapeUpToEdgePixels(const TransitionPixelGrid& a, const TransitionPixelGrid& b)
{
    auto onEdge = [](const TransitionPixelGrid& grid, int x, int y, bool inside) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (grid.At(x + dx, y + dy) != inside)
                    return true;
        return false;
    };
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            if (a.At(x, y) == b.At(x, y))
                continue;
            const TransitionPixelGrid& in = a.At(x, y) ? a : b;
            const TransitionPixelGrid& out = a.At(x, y) ? b : a;
            if (!onEdge(in, x, y, true) && !onEdge(out, x, y, false))
                return false;
        }
    }
    return true;
}

bool NearlyMoved(const LineSegment& moved, const LineSegment& p, int dx, int dy)
{
    return std::abs(moved.x1 - p.x1 - dx) <= 1 && std::abs(moved.y1 - p.y1 - dy) <= 1 &&
           std::abs(moved.x2 - p.x2 - dx) <= 1 && std::abs(moved.y2 - p.y2 - dy) <= 1;
}

bool FamilyBuilt(int type)
{
    for (int t : kFamiliesBuilt)
        if (t == type)
            return true;
    return type == 0 || type == 35 || type == 36;
}

TEST(TransitionGenerators, EverySubtypeStartsAndEndsAsItsFamilySays)
{
    const int rects[][4] = {{0, 0, 200, 100}, {0, 0, 100, 100}, {0, 0, 90, 160}};
    for (int t = 0; t < z_nNumberTransitionTypes; ++t) {
        if (!FamilyBuilt(t))
            continue;
        const TransitionTypeRecord& type = z_TransitionTable[t];
        for (int s = 0; s < type.count; ++s) {
            const TransitionSubtypeRecord& entry = type.subtypes[s];
            const SubtypeExpectation e = ExpectationFor(type.name, entry.name);
            for (const auto& r : rects) {
                const std::string what = std::string(type.name) + " " + entry.name + " on " + std::to_string(r[2]) +
                                         "x" + std::to_string(r[3]);
                TransitionTestRegion start(entry.generator(r[0], r[1], r[2], r[3], 0, nullptr, nullptr));
                CheckState(start.get(), e.atStart, r[0], r[1], r[2], r[3], what + " at 0");
                tranLines lines;
                TransitionTestRegion end(entry.generator(r[0], r[1], r[2], r[3], 1000, nullptr, &lines));
                CheckState(end.get(), e.atEnd, r[0], r[1], r[2], r[3], what + " at 1000");
            }
        }
    }
}

TEST(TransitionGenerators, AMovedTileGivesTheSameShapeMoved)
{
    for (int t = 0; t < z_nNumberTransitionTypes; ++t) {
        if (!FamilyBuilt(t))
            continue;
        const TransitionTypeRecord& type = z_TransitionTable[t];
        for (int s = 0; s < type.count; ++s) {
            const TransitionSubtypeRecord& entry = type.subtypes[s];
            for (int c : {0, 137, 250, 500, 751, 1000}) {
                tranLines atOrigin;
                tranLines moved;
                TransitionTestRegion a(entry.generator(0, 0, 200, 100, c, nullptr, &atOrigin));
                TransitionTestRegion b(entry.generator(400, 300, 600, 400, c, nullptr, &moved));
                const std::string what = std::string(type.name) + " " + entry.name + " at " + std::to_string(c);
                EXPECT_TRUE(SameShapeUpToEdgePixels(TransitionPixelsIn(a.get(), 0, 0, 200, 100),
                                                    TransitionPixelsIn(b.get(), 400, 300, 600, 400)))
                    << what;
                ASSERT_EQ(atOrigin.count, moved.count) << what;
                for (int i = 0; i < moved.count; ++i) {
                    const LineSegment& p = atOrigin.segments[i];
                    EXPECT_TRUE(NearlyMoved(moved.segments[i], p, 400, 300)) << what << " segment " << i;
                }
            }
        }
    }
}

}  // namespace
