// The polygon builders of the iris and shape wipes. Angles are degrees clockwise from up; a
// builder given a list leaves in it the segments that close its outline.
#pragma once

#include "framework/site/region.h"
#include "framework/site/transitions/transition_lines.h"

// A regular polygon about the box's centre, its radii the box's extents scaled by completeness
// (thousandths) and scale (percent).
stQZRegion* CreateConvexPoly(int sides, int startAngle, int x1, int y1, int x2, int y2, int completeness, int scale,
                             int sweep, int extraVertices, tranLines* lines);
// A star of points tips: inner vertices on the radii, outer ones on twice them.
stQZRegion* CreateConcavePoly(int points, int startAngle, int x1, int y1, int x2, int y2, int completeness, int scale,
                              tranLines* lines);
// An arrow head about the rectangle's centre pointing at the rotation.
stQZRegion* CreateArrowHeadPoly(int rotation, int left, int top, int right, int bottom, int completeness, int scale,
                                tranLines* lines);
// The inner rectangle w by h about (x0, y0) grown by radius on every side with round corners.
stQZRegion* RoundRectCalc(int x0, int y0, int w, int h, int radius, tranLines* lines);
