/*
 * Reduces a picture to one byte per square tile and turns those bytes into rectangles to draw.
 * update refreshes the marks of the tile rows it is told about, and drawnRects reads them,
 * widening each covered tile by its neighbours through coveredAround. The pixels are not kept, so
 * until update is told of a change, drawnRects answers from the old marks.
 */
#include "platform/uikit/ui_picture_coverage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void UIPictureCoverage::update(const std::uint8_t* pixels, int width, int height, int stride, int first, int last) {
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        // Rounds up so that a partial tile at the edge gets a mark: width 100 gives (100 + 15) /
        // 16 = 7 columns, the last 4 pixels wide.
        columns_ = (width + kTile - 1) / kTile;
        rows_ = (height + kTile - 1) / kTile;
        covered_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_), 0);
        first = 0;
        last = height;
    }
    first = std::clamp(first, 0, height);
    last = std::clamp(last, first, height);
    if (last <= first) return;
    for (int row = first / kTile; row <= (last - 1) / kTile; ++row) {
        std::uint8_t* marks = covered_.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_);
        // Clearing drops the marks of the whole tile row, so all its lines are read again even if
        // one changed; otherwise pixels on the unchanged lines would be lost.
        std::fill(marks, marks + columns_, 0);
        const int y1 = std::min(height, (row + 1) * kTile);
        for (int y = row * kTile; y < y1; ++y) {
            const std::uint8_t* line = pixels + static_cast<std::ptrdiff_t>(y) * stride;
            for (int column = 0; column < columns_; ++column) {
                if (marks[column]) continue;
                const int x0 = column * kTile, x1 = std::min(width, x0 + kTile);
                for (int x = x0; x < x1; ++x) {
                    std::uint32_t pixel;
                    std::memcpy(&pixel, line + static_cast<std::ptrdiff_t>(x) * 4, 4);
                    // In a premultiplied picture a fully transparent pixel is zero in all four
                    // bytes, so one comparison does whatever the channel order.
                    if (pixel != 0) {
                        marks[column] = 1;
                        break;
                    }
                }
            }
        }
    }
}

bool UIPictureCoverage::coveredAround(int column, int row) const {
    for (int r = std::max(0, row - 1); r <= std::min(rows_ - 1, row + 1); ++r)
        for (int c = std::max(0, column - 1); c <= std::min(columns_ - 1, column + 1); ++c)
            if (covered_[static_cast<std::size_t>(r) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(c)]) return true;
    return false;
}

std::vector<CGRect> UIPictureCoverage::drawnRects(const CGRect& area) const {
    std::vector<CGRect> rects;
    if (CGRectIsNull(area) || columns_ == 0 || rows_ == 0) return rects;
    // The tile range is half open and rounds outward: an area from y 50 to 55 gives rows 3 to 4,
    // so row 3 alone is visited.
    const int column0 = std::clamp(static_cast<int>(std::floor(CGRectGetMinX(area) / kTile)), 0, columns_);
    const int column1 = std::clamp(static_cast<int>(std::ceil(CGRectGetMaxX(area) / kTile)), column0, columns_);
    const int row0 = std::clamp(static_cast<int>(std::floor(CGRectGetMinY(area) / kTile)), 0, rows_);
    const int row1 = std::clamp(static_cast<int>(std::ceil(CGRectGetMaxY(area) / kTile)), row0, rows_);
    for (int row = row0; row < row1; ++row) {
        const double y0 = row * kTile, y1 = std::min(height_, (row + 1) * kTile);
        for (int column = column0; column < column1;) {
            if (!coveredAround(column, row)) {
                ++column;
                continue;
            }
            const int start = column;
            while (column < column1 && coveredAround(column, row)) ++column;
            const double x0 = start * kTile, x1 = std::min(width_, column * kTile);
            // A run under one of the same columns grows it.
            const auto above = std::find_if(rects.begin(), rects.end(), [&](const CGRect& rect) {
                // All three values are whole pixel numbers, so exact comparison works. For a lone
                // pixel at (40, 40), rows 1 to 3 each yield the run 16 to 64, and one rectangle
                // grows from height 16 to 48.
                return rect.origin.x == x0 && CGRectGetMaxX(rect) == x1 && CGRectGetMaxY(rect) == y0;
            });
            if (above != rects.end()) above->size.height = y1 - above->origin.y;
            else rects.push_back(CGRectMake(x0, y0, x1 - x0, y1 - y0));
        }
    }
    return rects;
}
