// The polygons and region combinations of the transition shapes, through a per-thread memory
// of the last ones worked out. The tiles of one frame have the same size, so each tile's
// shapes are the last tile's moved; the polygon scan and the band operations work on
// differences of whole numbers only, so the region of a moved polygon, or of a combination of
// moved regions, is the region moved, box for box. What was worked out lately for the same
// shapes is answered with a moved copy.
#pragma once

#include "framework/site/region.h"

// QZPolygonRegion's region of the polygon.
stQZRegion* RememberedPolygonRegion(const QZxPoint* points, int count, int rule);
// QZCombineRgn(a, a, b, mode): a becomes a op b.
void RememberedCombineRegions(stQZRegion* a, stQZRegion* b, unsigned mode);
