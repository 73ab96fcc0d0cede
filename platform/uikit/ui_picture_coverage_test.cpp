#include "platform/uikit/ui_picture_coverage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A transparent 100 x 70 picture (rows padded to 416 bytes) with the given pixels opaque white.
std::vector<std::uint8_t> coverageTestPicture(const std::vector<CGPoint>& opaque) {
    std::vector<std::uint8_t> pixels(416 * 70, 0);
    for (const CGPoint& at : opaque)
        std::memset(pixels.data() + static_cast<std::size_t>(at.y) * 416 + static_cast<std::size_t>(at.x) * 4, 0xFF, 4);
    return pixels;
}

TEST(UIPictureCoverage, ThePictureIsDrawnOnlyAroundTilesThatHoldAPixel) {
    struct Case {
        const char* name;
        std::vector<CGPoint> opaque;
        CGRect area;
        std::vector<CGRect> drawn;
    };
    const std::vector<Case> cases = {
        {"transparent", {}, CGRectMake(0, 0, 100, 70), {}},
        // Tile (2, 2) and its neighbours, cut at the picture's edges; rows of one run grow one rectangle.
        {"one pixel", {{40, 40}}, CGRectMake(0, 0, 100, 70), {CGRectMake(16, 16, 48, 48)}},
        {"at the corner", {{99, 69}}, CGRectMake(0, 0, 100, 70), {CGRectMake(80, 48, 20, 22)}},
        {"area elsewhere", {{40, 40}}, CGRectMake(80, 0, 20, 16), {}},
        {"area cuts the rows", {{40, 40}}, CGRectMake(0, 50, 100, 5), {CGRectMake(16, 48, 48, 16)}},
        {"two apart", {{0, 0}, {99, 0}}, CGRectMake(0, 0, 100, 70), {CGRectMake(0, 0, 32, 32), CGRectMake(80, 0, 20, 32)}},
    };
    for (const Case& test : cases) {
        std::vector<std::uint8_t> pixels = coverageTestPicture(test.opaque);
        UIPictureCoverage coverage;
        coverage.update(pixels.data(), 100, 70, 416, 0, 0);
        const std::vector<CGRect> drawn = coverage.drawnRects(test.area);
        ASSERT_EQ(drawn.size(), test.drawn.size()) << test.name;
        for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(drawn[i], test.drawn[i]) << test.name << " " << i;
    }
}

TEST(UIPictureCoverage, ChangedRowsAreLookedAtAgainWholeTileRowsAtATime) {
    std::vector<std::uint8_t> pixels = coverageTestPicture({{5, 5}, {5, 20}});
    UIPictureCoverage coverage;
    coverage.update(pixels.data(), 100, 70, 416, 0, 70);
    EXPECT_EQ(coverage.drawnRects(CGRectMake(0, 0, 100, 70)).size(), 1u);
    // Row 20 cleared and reported: its tile row no longer counts; the untouched row 5 still does.
    std::memset(pixels.data() + 20 * 416, 0, 416);
    coverage.update(pixels.data(), 100, 70, 416, 20, 21);
    EXPECT_EQ(coverage.drawnRects(CGRectMake(0, 0, 100, 70)), (std::vector<CGRect>{CGRectMake(0, 0, 32, 32)}));
    // Row 5 cleared without a report is not looked at.
    std::memset(pixels.data() + 5 * 416, 0, 416);
    EXPECT_FALSE(coverage.drawnRects(CGRectMake(0, 0, 100, 70)).empty());
    coverage.update(pixels.data(), 100, 70, 416, 0, 1);
    EXPECT_TRUE(coverage.drawnRects(CGRectMake(0, 0, 100, 70)).empty());
}

}  // namespace
