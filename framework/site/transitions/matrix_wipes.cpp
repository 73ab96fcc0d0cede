// The snake, spiral, parallel-snake and waterfall wipes built on block schedules. Each base
// generator builds its schedule once per process (thread-safe one-time initialisation); the
// mirrored members reflect a base generator's result.
#include <utility>
#include <vector>

#include "framework/site/transitions/matrix_transition.h"
#include "framework/site/transitions/matrix_wipes.h"
#include "framework/site/transitions/transition_generators.h"
#include "framework/site/transitions/transition_shape_helpers.h"

namespace {

// A schedule written as steps of (block, reverse, wipe) entries.
struct ScheduleBlock {
    // Row and column count from zero at the top left. BuildSchedule turns them into one number, so
    // in a grid 8 wide row 7, column 0 becomes block 56.
    int row;
    int column;
    bool reverse;
    TransitionFunc wipe;
};
using ScheduleSteps = std::vector<std::vector<ScheduleBlock>>;

// Copies the steps into a newly allocated schedule, so the steps may be temporaries. The result
// belongs to the caller; the builders below hand it on to a static of MatrixBaseSchedule, which
// keeps it for the life of the process.
MatrixTransitionData* BuildSchedule(int wide, int high, const ScheduleSteps& steps)
{
    auto* schedule = new MatrixTransitionData(wide, high, static_cast<int>(steps.size()));
    for (size_t k = 0; k < steps.size(); ++k) {
        MatrixBlockTransitionList* list = schedule->GetTransactionListPtr(static_cast<int>(k));
        // Without a list for this step its blocks are left out rather than written through null.
        if (!list)
            continue;
        list->CreateList(static_cast<int>(steps[k].size()));
        // CreateList decides how many entries there are, so the loop stops at the smaller count
        // and cannot write past the array.
        for (size_t e = 0; e < steps[k].size() && static_cast<int>(e) < list->entryCount; ++e) {
            const ScheduleBlock& b = steps[k][e];
            // The row is multiplied by the width, not the height: in the waterfall that is 4 wide
            // and 8 high, row 2, column 3 is block 2 * 4 + 3 = 11.
            list->entries[e] = {b.row * wide + b.column, b.reverse ? 1 : 0, b.wipe};
        }
    }
    return schedule;
}

// One block per step, in the order the blocks are visited.
ScheduleSteps OneBlockSteps(const std::vector<ScheduleBlock>& order)
{
    // With 64 blocks a step lasts 1000 / 64 = 15.625 units of completeness. Completeness 990 gives
    // 990 * 64 = 63,360, that is step 63 at progress 360.
    ScheduleSteps steps;
    for (const ScheduleBlock& b : order)
        steps.push_back({b});
    return steps;
}

// Walks the rows downwards, even rows left to right and odd rows right to left, so that
// consecutive blocks touch. k = 7 is row 0, column 7; k = 8 is row 1, column 7; k = 63 ends at row
// 7, column 0.
MatrixTransitionData* BuildHorizontalSnake()
{
    std::vector<ScheduleBlock> order;
    for (int k = 0; k < 64; ++k) {
        const int row = k / 8;
        const bool odd = row % 2 == 1;
        // Odd rows set reverse as well as the column order. EdgeWipe opens a block from the left;
        // its complement opens from the right, which is the way the snake runs there.
        order.push_back({row, odd ? 7 - k % 8 : k % 8, odd, &EdgeWipe});
    }
    return BuildSchedule(8, 8, OneBlockSteps(order));
}

// The horizontal snake with row and column swapped, and a wipe that opens along the column. k = 8
// is row 7, column 1, which is block 57, and is reversed so that it opens upwards.
MatrixTransitionData* BuildVerticalSnake()
{
    std::vector<ScheduleBlock> order;
    for (int k = 0; k < 64; ++k) {
        const int column = k / 8;
        const bool odd = column % 2 == 1;
        order.push_back({odd ? 7 - k % 8 : k % 8, column, odd, &SlideVerticalEdgeWipe});
    }
    return BuildSchedule(8, 8, OneBlockSteps(order));
}

// Walks four nested rings from the outside in, starting at the top left of each. The rings hold
// 28, 20, 12 and 4 blocks, together the 64 of the grid, so the innermost one takes steps 60 to 63.
MatrixTransitionData* BuildClockwiseSpiral()
{
    std::vector<ScheduleBlock> order;
    for (int r = 0; r < 4; ++r) {
        for (int c = r; c <= 7 - r; ++c)
            order.push_back({r, c, false, &EdgeWipe});
        // The corners belong to the horizontal sides, so the vertical sides leave out one block at
        // both ends; a corner listed twice would add a step and open again. In the innermost ring,
        // r = 3, this runs from 4 to 3 and adds nothing.
        for (int row = r + 1; row <= 6 - r; ++row)
            order.push_back({row, 7 - r, false, &SlideVerticalEdgeWipe});
        // The bottom side runs right to left and the left side upwards, so both are reversed to
        // open in the direction of travel.
        for (int c = 7 - r; c >= r; --c)
            order.push_back({7 - r, c, true, &EdgeWipe});
        for (int row = 6 - r; row >= r + 1; --row)
            order.push_back({row, r, true, &SlideVerticalEdgeWipe});
    }
    return BuildSchedule(8, 8, OneBlockSteps(order));
}

// The clockwise order with row and column swapped and the two wipes exchanged. Here the vertical
// sides hold the corners and the horizontal ones leave them out, so a change to one spiral's
// bounds has to be carried over to the other.
MatrixTransitionData* BuildCounterClockwiseSpiral()
{
    std::vector<ScheduleBlock> order;
    for (int r = 0; r < 4; ++r) {
        for (int row = r; row <= 7 - r; ++row)
            order.push_back({row, r, false, &SlideVerticalEdgeWipe});
        for (int c = r + 1; c <= 6 - r; ++c)
            order.push_back({7 - r, c, false, &EdgeWipe});
        for (int row = 7 - r; row >= r; --row)
            order.push_back({row, 7 - r, true, &SlideVerticalEdgeWipe});
        for (int c = 6 - r; c >= r + 1; --c)
            order.push_back({r, c, true, &EdgeWipe});
    }
    return BuildSchedule(8, 8, OneBlockSteps(order));
}

// Every block with row + column = k in step k.
MatrixTransitionData* BuildWaterfall(int wide, int high, TransitionFunc wipe, bool byRow)
{
    // A grid has wide + high - 1 diagonals. Both waterfalls have 4 + 8 - 1 = 11 steps, the first
    // and last with a single corner block.
    ScheduleSteps steps(static_cast<size_t>(wide + high - 1));
    for (int k = 0; k < wide + high - 1; ++k) {
        // Both branches list the same blocks and differ in their order within a step, which
        // decides the block whose wipe borders are reported, the last one. For 4 wide, 8 high and
        // k = 5, going by row gives (2,3), (3,2), (4,1), (5,0).
        if (byRow) {
            for (int row = 0; row < high; ++row)
                if (k - row >= 0 && k - row < wide)
                    steps[k].push_back({row, k - row, false, wipe});
        } else {
            for (int column = 0; column < wide; ++column)
                if (k - column >= 0 && k - column < high)
                    steps[k].push_back({k - column, column, false, wipe});
        }
    }
    return BuildSchedule(wide, high, steps);
}

// Two snakes of eight lines from both ends towards the middle: line k and line 7 - k.
MatrixTransitionData* BuildParallelSnakes(bool rows, bool opposite)
{
    // A block is a whole row or column here, so eight lines taken in pairs need four steps, each
    // lasting 250 units of completeness.
    ScheduleSteps steps(4);
    const TransitionFunc wipe = rows ? &EdgeWipe : &SlideVerticalEdgeWipe;
    for (int k = 0; k < 4; ++k) {
        const bool odd = k % 2 == 1;
        const bool firstReverse = odd;
        const bool secondReverse = opposite ? !odd : odd;
        if (rows) {
            // One of the two indexes is always 0 because the grid is one block wide or one block
            // high. Step 1 of the rows is therefore blocks 1 and 6, numbered by row alone.
            steps[k] = {{k, 0, firstReverse, wipe}, {7 - k, 0, secondReverse, wipe}};
        } else {
            steps[k] = {{0, k, firstReverse, wipe}, {0, 7 - k, secondReverse, wipe}};
        }
    }
    return rows ? BuildSchedule(1, 8, steps) : BuildSchedule(8, 1, steps);
}

}  // namespace

// The axes are separate parameters because ClockwiseTopRightMatrix passes different expressions
// for them; the other callers pass X0 twice. Use the returned pointer afterwards, not the one
// passed in.
stQZRegion* MatrixReflectX(stQZRegion* region, tranLines* lines, int regionAxis, int lineAxis)
{
    ReflectTransitionLinesX(lines, lineAxis);
    return MirrorVertical(region, regionAxis);
}

// The axis comes doubled, so y becomes axis2 - y without a division. For 0 to 480 A0 is 480, and
// the top edge at 0 lands on 480.
stQZRegion* MatrixReflectY(stQZRegion* region, tranLines* lines, int axis2)
{
    ReflectTransitionLinesY(lines, axis2);
    return MirrorHorizontalAbout(region, axis2);
}

// Callers get the shared object itself, from any thread and without a lock, so they must not
// change or delete it.
MatrixTransitionData* MatrixBaseSchedule(MatrixScheduleKind kind)
{
    // Each schedule is built on first use, once per process, and never changed after.
    switch (kind) {
    // Each case has its own static, so a call builds just the schedule it asks for.
    case MatrixScheduleKind::HorizontalSnake: {
        static MatrixTransitionData* const schedule = BuildHorizontalSnake();
        return schedule;
    }
    case MatrixScheduleKind::VerticalSnake: {
        static MatrixTransitionData* const schedule = BuildVerticalSnake();
        return schedule;
    }
    case MatrixScheduleKind::ClockwiseSpiral: {
        static MatrixTransitionData* const schedule = BuildClockwiseSpiral();
        return schedule;
    }
    case MatrixScheduleKind::CounterClockwiseSpiral: {
        static MatrixTransitionData* const schedule = BuildCounterClockwiseSpiral();
        return schedule;
    }
    case MatrixScheduleKind::HorizontalWaterfall: {
        // Four wide and eight high: on a 640 x 480 picture the blocks are 160 x 60, longer in the
        // direction EdgeWipe opens them. The vertical waterfall uses the swapped grid, with blocks
        // of 80 x 120.
        static MatrixTransitionData* const schedule = BuildWaterfall(4, 8, &EdgeWipe, true);
        return schedule;
    }
    case MatrixScheduleKind::VerticalWaterfall: {
        static MatrixTransitionData* const schedule = BuildWaterfall(8, 4, &SlideVerticalEdgeWipe, false);
        return schedule;
    }
    case MatrixScheduleKind::HorizontalParallel: {
        static MatrixTransitionData* const schedule = BuildParallelSnakes(true, false);
        return schedule;
    }
    case MatrixScheduleKind::HorizontalParallelOpposite: {
        static MatrixTransitionData* const schedule = BuildParallelSnakes(true, true);
        return schedule;
    }
    case MatrixScheduleKind::VerticalParallel: {
        static MatrixTransitionData* const schedule = BuildParallelSnakes(false, false);
        return schedule;
    }
    case MatrixScheduleKind::VerticalParallelOpposite: {
        static MatrixTransitionData* const schedule = BuildParallelSnakes(false, true);
        return schedule;
    }
    }
    // Reached when a number outside the enumeration was cast to the kind.
    return nullptr;
}

// The base generators: the matrix transition of their schedule. The context is not read.
#define MATRIX_BASE_GENERATOR(name, kind)                                                                      \
    stQZRegion* name(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,           \
                     IUnknown* context, tranLines* lines)                                                      \
    {                                                                                                          \
        return MatrixTransition(left, top, right, bottom, completeness, MatrixBaseSchedule(kind), context,     \
                                lines);                                                                        \
    }

// The first call of a generator also pays for building its schedule; later calls just fetch the
// pointer.
MATRIX_BASE_GENERATOR(HorizontalMatrix, MatrixScheduleKind::HorizontalSnake)
MATRIX_BASE_GENERATOR(VerticalMatrix, MatrixScheduleKind::VerticalSnake)
MATRIX_BASE_GENERATOR(ClockwiseTopLeftMatrix, MatrixScheduleKind::ClockwiseSpiral)
MATRIX_BASE_GENERATOR(CounterClockwiseTopLeftMatrix, MatrixScheduleKind::CounterClockwiseSpiral)
MATRIX_BASE_GENERATOR(HorizontalWaterfallLeftMatrix, MatrixScheduleKind::HorizontalWaterfall)
MATRIX_BASE_GENERATOR(VerticalWaterfallLeftMatrix, MatrixScheduleKind::VerticalWaterfall)
MATRIX_BASE_GENERATOR(HorizontalStartLeftMatrix, MatrixScheduleKind::HorizontalParallel)
MATRIX_BASE_GENERATOR(HorizontalStartLeftOppositeMatrix, MatrixScheduleKind::HorizontalParallelOpposite)
MATRIX_BASE_GENERATOR(VerticalStartTopMatrix, MatrixScheduleKind::VerticalParallel)
MATRIX_BASE_GENERATOR(VerticalStartTopOppositeMatrix, MatrixScheduleKind::VerticalParallelOpposite)

#undef MATRIX_BASE_GENERATOR

// Members that reflect a base generator's result in x about X0.
#define MATRIX_MIRRORED_X(name, base)                                                                          \
    stQZRegion* name(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,           \
                     IUnknown* context, tranLines* lines)                                                      \
    {                                                                                                          \
        const int x0 = MatrixReflectionX0(left, right);                                                               \
        return MatrixReflectX(base(left, top, right, bottom, completeness, context, lines), lines, x0, x0);    \
    }

// Members that reflect a base generator's result in y about A0.
#define MATRIX_MIRRORED_Y(name, base)                                                                          \
    stQZRegion* name(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,           \
                     IUnknown* context, tranLines* lines)                                                      \
    {                                                                                                          \
        return MatrixReflectY(base(left, top, right, bottom, completeness, context, lines), lines,             \
                              MatrixReflectionA0(top, bottom));                                                      \
    }

MATRIX_MIRRORED_X(CounterClockwiseTopRightMatrix, ClockwiseTopLeftMatrix)
MATRIX_MIRRORED_X(HorizontalWaterfallRightMatrix, HorizontalWaterfallLeftMatrix)
MATRIX_MIRRORED_X(VerticalWaterfallRightMatrix, VerticalWaterfallLeftMatrix)
MATRIX_MIRRORED_X(HorizontalStartRightMatrix, HorizontalStartLeftMatrix)
MATRIX_MIRRORED_X(HorizontalStartRightOppositeMatrix, HorizontalStartLeftOppositeMatrix)
MATRIX_MIRRORED_Y(ClockwiseBottomLeftMatrix, CounterClockwiseTopLeftMatrix)
MATRIX_MIRRORED_Y(CounterClockwiseBottomLeftMatrix, ClockwiseTopLeftMatrix)
MATRIX_MIRRORED_Y(VerticalStartBottomMatrix, VerticalStartTopMatrix)
MATRIX_MIRRORED_Y(VerticalStartBottomOppositeMatrix, VerticalStartTopOppositeMatrix)

#undef MATRIX_MIRRORED_X
#undef MATRIX_MIRRORED_Y

stQZRegion* ClockwiseTopRightMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                    IUnknown* context, tranLines* lines)
{
    // Reflecting in x moves the start from the left corner to the right one and turns the
    // direction of travel round, so a clockwise result needs the counter-clockwise base.
    stQZRegion* region = CounterClockwiseTopLeftMatrix(left, top, right, bottom, completeness, context, lines);
    return MatrixReflectX(region, lines, MatrixReflectionX0(left, right), (left + right) / 2);
}

// Two reflections make a half turn, which keeps the direction of travel: the clockwise spiral from
// the top left becomes the clockwise one from the bottom right.
stQZRegion* ClockwiseBottomRightMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                                       IUnknown* context, tranLines* lines)
{
    const int x0 = MatrixReflectionX0(left, right);
    stQZRegion* region = ClockwiseTopLeftMatrix(left, top, right, bottom, completeness, context, lines);
    region = MatrixReflectX(region, lines, x0, x0);
    // Equal to A0 when top + bottom is even, as for 0 to 480. With an odd sum it is two less, so
    // exchanging the two expressions moves the result.
    return MatrixReflectY(region, lines, 2 * ((top + bottom) / 2));
}

// The same half turn applied to the counter-clockwise spiral, with X0 and A0 as the axes.
stQZRegion* CounterClockwiseBottomRightMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                              int32_t completeness, IUnknown* context, tranLines* lines)
{
    const int x0 = MatrixReflectionX0(left, right);
    stQZRegion* region = CounterClockwiseTopLeftMatrix(left, top, right, bottom, completeness, context, lines);
    region = MatrixReflectX(region, lines, x0, x0);
    return MatrixReflectY(region, lines, MatrixReflectionA0(top, bottom));
}
