// The polygons of the transition shapes, through a per-thread memory of the last ones scanned.
// The tiles of one frame have the same size, so each tile's polygons are the last tile's moved;
// the scan works on differences of whole numbers only, so the region of a moved polygon is the
// region moved, box for box. A polygon of a shape seen lately is answered with a moved copy.
#pragma once

#include "framework/site/region.h"

// QZPolygonRegion's region of the polygon, from the memory when the same shape was scanned on
// this thread lately.
stQZRegion* CachedPolygonRegion(const QZxPoint* points, int count, int rule);
