// Block schedules of the matrix wipes and the renderer that turns a schedule and a
// completeness into a region: the rectangle is cut into a grid of blocks, and each step of the
// schedule wipes some blocks open while the blocks of earlier steps are shown whole.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"
#include "framework/site/region.h"
#include "framework/site/transitions/transition_table.h"

struct MatrixBlockEntry {
    // row * blocksWide + column, from the top left.
    int32_t blockNumber;
    // Nonzero: the block shows the complement of its wipe at the remaining share.
    int32_t reverse;
    TransitionFunc blockWipe;
};

// The blocks of one step.
class MatrixBlockTransitionList {
public:
    MatrixBlockTransitionList() = default;
    MatrixBlockTransitionList(const MatrixBlockTransitionList&) = delete;
    MatrixBlockTransitionList& operator=(const MatrixBlockTransitionList&) = delete;
    virtual ~MatrixBlockTransitionList();

    // Replaces the entries with count zeroed ones.
    void CreateList(int count);
    // Null past the end.
    MatrixBlockEntry* GetListPtr(int index);

    int32_t entryCount = 0;
    MatrixBlockEntry* entries = nullptr;
};

// A schedule: the grid and its steps.
class MatrixTransitionData {
public:
    MatrixTransitionData(int blocksWide, int blocksHigh, int stepCount);
    MatrixTransitionData(const MatrixTransitionData&) = delete;
    MatrixTransitionData& operator=(const MatrixTransitionData&) = delete;
    virtual ~MatrixTransitionData();

    // Replaces the steps with count empty ones.
    void CreateTransitionList(int count);
    // Null past the end.
    MatrixBlockTransitionList* GetTransactionListPtr(int index);

    int32_t blocksWide;
    int32_t blocksHigh;
    int32_t stepCount = 0;
    MatrixBlockTransitionList* steps = nullptr;
};

// The region the schedule has reached at the completeness; the list, when given, gets the
// current step's last block wipe borders followed by the outline of the region.
stQZRegion* MatrixTransition(int left, int top, int right, int bottom, int completeness, MatrixTransitionData* schedule,
                             IUnknown* context, tranLines* lines);

// Appends to out the pieces of seg (horizontal or vertical) that other, on the same line, does
// not cover; overlap becomes 1 when they share any point, else 0 (seg is kept whole).
void CalcMatrixLines(tranLines* out, LineSegment* seg, LineSegment* other, int* overlap);
// The same for each piece of a list.
void CalcMatrixLines(tranLines* out, tranLines* pieces, LineSegment* other, int* overlap);
