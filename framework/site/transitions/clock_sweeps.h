// The clock sweeps the clock and radial wipes are built from: the sector that a hand turning
// clockwise about the rectangle's centre has swept, from twelve, three, six or nine o'clock,
// by completeness thousandths of a turn. The list, when given, gets the hand.
#pragma once

#include "framework/site/region.h"
#include "framework/site/transitions/transition_lines.h"

stQZRegion* InternalRotatingTopRadial(int left, int top, int right, int bottom, int completeness, tranLines* lines);
stQZRegion* InternalRotatingRightRadial(int left, int top, int right, int bottom, int completeness, tranLines* lines);
stQZRegion* InternalRotatingBottomRadial(int left, int top, int right, int bottom, int completeness, tranLines* lines);
stQZRegion* InternalRotatingLeftRadial(int left, int top, int right, int bottom, int completeness, tranLines* lines);

// A pivot for the sweeps: the centre of a virtual rectangle of the tile's size or twice it.
enum class SweepPivot { Centre, LeftMiddle, TopMiddle, TopLeft, BottomRight, BottomLeft, TopRight };

// The sweep from the hour (12, 3, 6 or 9) by completeness thousandths about the tile's pivot.
stQZRegion* ClockSweep(int hour, int completeness, SweepPivot pivot, int left, int top, int right, int bottom,
                       tranLines* lines);

// The sweep moved by (dx, dy), its hand with it; the hand is appended to the list, when one
// is given.
stQZRegion* SweepAppendingHand(tranLines* lines, int hour, int completeness, SweepPivot pivot, int left, int top,
                               int right, int bottom, int dx = 0, int dy = 0);
