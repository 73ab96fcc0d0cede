// Region helpers of the transition shapes.
#pragma once

#include "framework/site/region.h"

// The rectangle minus the region; frees the region.
stQZRegion* InvertRGN(stQZRegion* region, int left, int top, int right, int bottom);
// Reflects the region in place about the vertical line x = axis; each box comes out one pixel
// wider on its left (unless that edge is 0).
stQZRegion* MirrorVertical(stQZRegion* region, int axis);
// Reflects the region in place about the horizontal line through the middle of top and bottom.
stQZRegion* MirrorHorizontal(stQZRegion* region, int top, int bottom);
// Reflects the region in place about the horizontal line y = axis2 / 2: each band [y1, y2)
// becomes [axis2 - y2, axis2 - y1).
stQZRegion* MirrorHorizontalAbout(stQZRegion* region, int axis2);
