// The block schedules of the matrix wipes and the reflections the matrix and snake wipes share.
#pragma once

#include "framework/site/region.h"
#include "framework/site/transitions/matrix_transition.h"
#include "framework/site/transitions/transition_lines.h"

enum class MatrixScheduleKind {
    HorizontalSnake,
    VerticalSnake,
    ClockwiseSpiral,
    CounterClockwiseSpiral,
    HorizontalWaterfall,
    VerticalWaterfall,
    HorizontalParallel,
    HorizontalParallelOpposite,
    VerticalParallel,
    VerticalParallelOpposite,
};

// The base generator's schedule, built on the first call from any thread.
MatrixTransitionData* MatrixBaseSchedule(MatrixScheduleKind kind);

// Reflects the region in x about regionAxis (with MirrorVertical) and the segments about
// lineAxis; returns the region.
stQZRegion* MatrixReflectX(stQZRegion* region, tranLines* lines, int regionAxis, int lineAxis);
// Reflects the region and the segments in y about axis2 / 2; returns the region.
stQZRegion* MatrixReflectY(stQZRegion* region, tranLines* lines, int axis2);

// X0 = left + (right - left + 1) / 2 and A0 = 2 * (top + (bottom - top + 1) / 2).
inline int MatrixReflectionX0(int left, int right)
{
    return left + (right - left + 1) / 2;
}
inline int MatrixReflectionA0(int top, int bottom)
{
    return 2 * (top + (bottom - top + 1) / 2);
}
