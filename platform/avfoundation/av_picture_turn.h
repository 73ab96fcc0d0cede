#pragma once

#include "platform/graphics/cg_affine_transform.h"
#include "platform/graphics/cg_geometry.h"

// How a video track's preferred transform turns its pictures on screen: a quarter turn, a half turn or a
// mirror, the transform's linear part snapped to the nearest of these (its translation only places the
// turned picture, which the layer centres anyway).
struct AVPictureTurn {
    int a = 1, b = 0, c = 0, d = 1;

    static AVPictureTurn ofTransform(const CGAffineTransform& transform);
    bool isIdentity() const { return a == 1 && b == 0 && c == 0 && d == 1; }
    // Whether the shown picture is the stored one on its side: its width the stored height.
    bool swapsSides() const { return a == 0; }
    // The point of the stored picture shown at the point of the shown one; both as fractions of their
    // width and height, y growing downwards.
    CGPoint storedPointOf(CGPoint shown) const;
    bool operator==(const AVPictureTurn&) const = default;
};
