// The diagonal snake's polygon, which its members reflect and combine.
#pragma once

#include "framework/interfaces/site_geometry.h"
#include "framework/runtime/unknown.h"
#include "framework/site/transitions/transition_lines.h"

// Fills corners (room for 7) with the polygon that the snake from the top-left corner has
// covered at the completeness and returns their number; the list, when given, gets the three
// frontier segments (none once the whole rectangle is covered).
int GetTopLeftDiagonalCoords(int left, int top, int right, int bottom, int completeness, QZxPoint* corners,
                             IUnknown* context, tranLines* lines);
// The ends p and q of the cut across the strip between s0-s1 and s3-s2 at fraction thousandths.
void GetDiagonalStripCoords(QZxPoint s0, QZxPoint s1, QZxPoint s2, QZxPoint s3, QZxPoint* p, QZxPoint* q,
                            int fraction);
