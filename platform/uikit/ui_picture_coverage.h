#pragma once

#include <cstdint>
#include <vector>

#include "platform/graphics/cg_geometry.h"

// Which square tiles of a premultiplied 32-bit picture hold a pixel that is not fully transparent, so that
// a compositor draws the picture over its GL layers only where it covers something (a player's controls,
// not the hole its video shows through).
class UIPictureCoverage {
public:
    static constexpr int kTile = 16;

    // Looks again at the tile rows that the picture's rows first to last (exclusive) touch; a picture of a
    // new size is looked at whole.
    void update(const std::uint8_t* pixels, int width, int height, int stride, int first, int last);
    // Rectangles of picture pixels, along each tile row that meets the area (picture pixels), holding
    // every covered tile and its neighbours: all that a filtered sample of a covered pixel can reach.
    std::vector<CGRect> drawnRects(const CGRect& area) const;

private:
    bool coveredAround(int column, int row) const;

    int width_ = 0;
    int height_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    std::vector<std::uint8_t> covered_;
};
