/*
 * Reveals a rectangle block by block after a schedule of steps, each step holding a list of blocks
 * with their own wipes. MatrixTransition turns the completeness into a current step and a progress
 * within it, joins the finished blocks with the partly wiped ones, and then derives border lines
 * from the joined region. The schedule classes own their arrays and hand out null for an index out
 * of range. CalcMatrixLines does the interval subtraction on which the border lines rest.
 */
#include "framework/site/transitions/matrix_transition.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "framework/site/transitions/transition_shape_helpers.h"

MatrixBlockTransitionList::~MatrixBlockTransitionList()
{
    delete[] entries;
}

void MatrixBlockTransitionList::CreateList(int count)
{
    // The old entries go first and the count is reset, so a count of zero or less, or a failed
    // allocation, leaves a valid empty list. entryCount is set after the allocation succeeds and
    // thus never exceeds what entries holds.
    delete[] entries;
    entries = nullptr;
    entryCount = 0;
    if (count <= 0)
        return;
    entries = new (std::nothrow) MatrixBlockEntry[count]();
    if (entries)
        entryCount = count;
}

MatrixBlockEntry* MatrixBlockTransitionList::GetListPtr(int index)
{
    if (!entries || index < 0 || index >= entryCount)
        return nullptr;
    return &entries[index];
}

MatrixTransitionData::MatrixTransitionData(int blocksWide, int blocksHigh, int stepCount)
    : blocksWide(blocksWide), blocksHigh(blocksHigh), stepCount(stepCount)
{
    // The parameter hides the member here. CreateTransitionList rewrites the member, which ends at
    // 0 for a negative count or a failed allocation.
    if (stepCount != 0)
        CreateTransitionList(stepCount);
}

MatrixTransitionData::~MatrixTransitionData()
{
    delete[] steps;
}

void MatrixTransitionData::CreateTransitionList(int count)
{
    // Deleting the steps also runs each list's destructor, so all block entries of the old
    // schedule are lost and pointers to them become invalid.
    delete[] steps;
    steps = nullptr;
    stepCount = 0;
    if (count <= 0)
        return;
    steps = new (std::nothrow) MatrixBlockTransitionList[count];
    if (steps)
        stepCount = count;
}

MatrixBlockTransitionList* MatrixTransitionData::GetTransactionListPtr(int index)
{
    // The range test makes callers check for null instead of counting; MatrixTransition does so in
    // its loop conditions.
    if (!steps || index < 0 || index >= stepCount)
        return nullptr;
    return &steps[index];
}

namespace {

struct MatrixBlockRect {
    int x0;
    int y0;
    int x1;
    int y1;
};

// Blocks are numbered row by row from the top left. One block's right edge and the next one's left
// edge come from the same expression, so neighbours meet without gap or overlap. From 0 to 100
// with 4 columns, cw is 25.25 and the edges are 0, 25, 50, 75 and 101, the last cut back to 100.
MatrixBlockRect BlockRect(const MatrixTransitionData& schedule, int n, int left, int top, int right, int bottom)
{
    const double cw = (right - left + 1) / static_cast<double>(schedule.blocksWide);
    const double rh = (bottom - top + 1) / static_cast<double>(schedule.blocksHigh);
    const int row = n / schedule.blocksWide;
    const int column = n % schedule.blocksWide;
    MatrixBlockRect r;
    r.x0 = TransitionTrunc(left + column * cw);
    r.x1 = std::min(TransitionTrunc(left + (column + 1) * cw), right);
    r.y0 = TransitionTrunc(top + row * rh);
    r.y1 = std::min(TransitionTrunc(top + (row + 1) * rh), bottom);
    return r;
}

// One edge of a box with the facing edges of other boxes taken away; the remaining pieces,
// ordered along the edge, are appended to the list.
void AppendUncoveredPieces(tranLines* lines, const LineSegment& edge, const std::vector<LineSegment>& facing)
{
    tranLines pieces;
    pieces += edge;
    // Each facing edge is subtracted from what the earlier ones left, so pieces can shrink, split
    // or vanish. The result goes to a separate list because pieces is being read meanwhile.
    for (const LineSegment& f : facing) {
        tranLines rest;
        LineSegment other = f;
        int overlap = 0;
        CalcMatrixLines(&rest, &pieces, &other, &overlap);
        pieces.Destroy();
        pieces.Copy(rest);
        if (pieces.count == 0)
            return;
    }
    const bool horizontal = edge.y1 == edge.y2;
    // A split emits its far piece before its near one, so the order along the edge has to be
    // restored.
    std::sort(pieces.segments, pieces.segments + pieces.count, [horizontal](const LineSegment& a, const LineSegment& b) {
        return horizontal ? a.x1 < b.x1 : a.y1 < b.y1;
    });
    ConcatTransitionLines(lines, pieces);
}

// The outline of the region's boxes inside the rectangle: edges on the rectangle's border are
// left out, and so are the parts of an edge that another box's edge faces.
void AppendRegionOutline(tranLines* lines, const stQZRegion* region, int left, int top, int right, int bottom)
{
    for (int i = 0; i < region->count; ++i) {
        const QZRegionBox& r = region->boxes[i];
        std::vector<LineSegment> facing;
        if (r.y1 > top) {
            facing.clear();
            // Looking at earlier boxes alone relies on the region storing its boxes from top to
            // bottom: a box that ends where this one begins has then already been passed. The
            // other three sides search the whole region.
            for (int j = 0; j < i; ++j) {
                const QZRegionBox& o = region->boxes[j];
                if (o.y2 == r.y1)
                    facing.push_back({o.x1, o.y2, o.x2, o.y2});
            }
            AppendUncoveredPieces(lines, {r.x1, r.y1, r.x2, r.y1}, facing);
        }
        if (r.x2 < right) {
            facing.clear();
            for (int j = 0; j < region->count; ++j) {
                const QZRegionBox& o = region->boxes[j];
                if (o.x1 == r.x2)
                    facing.push_back({o.x1, o.y1, o.x1, o.y2});
            }
            AppendUncoveredPieces(lines, {r.x2, r.y1, r.x2, r.y2}, facing);
        }
        if (r.y2 < bottom) {
            facing.clear();
            for (int j = 0; j < region->count; ++j) {
                const QZRegionBox& o = region->boxes[j];
                if (o.y1 == r.y2)
                    facing.push_back({o.x1, o.y1, o.x2, o.y1});
            }
            // Boxes may face each other in part. With (0, 0, 10, 10) above (5, 10, 20, 20), the
            // upper box keeps 0..5 of its bottom edge and the lower one 10..20 of its top edge.
            AppendUncoveredPieces(lines, {r.x1, r.y2, r.x2, r.y2}, facing);
        }
        if (r.x1 > left) {
            facing.clear();
            for (int j = 0; j < region->count; ++j) {
                const QZRegionBox& o = region->boxes[j];
                if (o.x2 == r.x1)
                    facing.push_back({o.x2, o.y1, o.x2, o.y2});
            }
            AppendUncoveredPieces(lines, {r.x1, r.y1, r.x1, r.y2}, facing);
        }
    }
}

}  // namespace

stQZRegion* MatrixTransition(int left, int top, int right, int bottom, int completeness, MatrixTransitionData* schedule,
                             IUnknown* context, tranLines* lines)
{
    stQZRegion* result = QZCreateRegion();
    if (!result || !schedule || schedule->stepCount <= 0)
        return result;
    const double stepLength = 1000.0 / schedule->stepCount;
    // The cap keeps completeness 1000 in the last step with progress 1000, instead of a step past
    // the end. With 4 steps of 250, completeness 600 gives k = 2 and progress (600 - 500) / 250 *
    // 1000 = 400.
    const int k = std::min(TransitionTrunc(completeness / stepLength), schedule->stepCount - 1);
    const int progress = TransitionTrunc((completeness - k * stepLength) / stepLength * 1000);
    // Blocks of finished steps are added as plain rectangles; their wipes are not called again.
    for (int step = 0; step < k; ++step) {
        MatrixBlockTransitionList* list = schedule->GetTransactionListPtr(step);
        for (int e = 0; list && e < list->entryCount; ++e) {
            const MatrixBlockRect b = BlockRect(*schedule, list->entries[e].blockNumber, left, top, right, bottom);
            result = CombineTransitionRegions(result, TransitionRect(b.x0, b.y0, b.x1, b.y1), kTransitionUnion);
        }
    }
    MatrixBlockTransitionList* current = schedule->GetTransactionListPtr(k);
    for (int e = 0; current && e < current->entryCount; ++e) {
        const MatrixBlockEntry& entry = current->entries[e];
        const MatrixBlockRect b = BlockRect(*schedule, entry.blockNumber, left, top, right, bottom);
        stQZRegion* block = nullptr;
        // A reversed block runs its wipe backwards and shows the complement: at progress 400 the
        // wipe is built at 600 and cut out of the block, so the hidden shape shrinks as the
        // progress rises.
        if (entry.reverse) {
            stQZRegion* wiped = entry.blockWipe(b.x0, b.y0, b.x1, b.y1, 1000 - progress, context, lines);
            block = CombineTransitionRegions(TransitionRect(b.x0, b.y0, b.x1, b.y1), wiped, kTransitionSubtract);
        } else {
            block = entry.blockWipe(b.x0, b.y0, b.x1, b.y1, progress, context, lines);
        }
        result = CombineTransitionRegions(result, block, kTransitionUnion);
    }
    // The outline is taken from the joined region, so edges between two revealed neighbours drop
    // out. Doing this per block would draw lines between them.
    if (lines && result)
        AppendRegionOutline(lines, result, left, top, right, bottom);
    return result;
}

// Appends to out what remains of seg after other is removed. Only the extents along seg's
// direction are compared, so the caller must pass a parallel segment on the same line.
void CalcMatrixLines(tranLines* out, LineSegment* seg, LineSegment* other, int* overlap)
{
    const bool horizontal = seg->y1 == seg->y2;
    auto along = [horizontal](const LineSegment& s) {
        const int a = horizontal ? s.x1 : s.y1;
        const int b = horizontal ? s.x2 : s.y2;
        return std::pair{std::min(a, b), std::max(a, b)};
    };
    auto piece = [&](int from, int to) {
        return horizontal ? LineSegment{from, seg->y1, to, seg->y1} : LineSegment{seg->x1, from, seg->x1, to};
    };
    const auto [h, m] = along(*seg);
    const auto [l, e] = along(*other);
    *overlap = 1;
    // For seg 0..10: other -2..4 leaves 4..10, 5..12 leaves 0..5, 3..6 leaves 6..10 and then 0..3,
    // and -1..11 leaves nothing. Segments that merely touch, such as 10..15, count as overlapping
    // although seg survives whole.
    if (l <= h && h <= e && e < m) {
        *out += piece(e, m);
    } else if (h < l && l <= m && m <= e) {
        *out += piece(h, l);
    } else if (h < l && e < m) {
        *out += piece(e, m);
        *out += piece(h, l);
    } else if (l <= h && m <= e) {
        // covered whole
    } else {
        *overlap = 0;
        *out += *seg;
    }
}

void CalcMatrixLines(tranLines* out, tranLines* pieces, LineSegment* other, int* overlap)
{
    *overlap = 0;
    // Applies the cut to each piece and reports an overlap if at least one piece had one. out must
    // be a different list from pieces, since it grows while pieces is being walked.
    for (int i = 0; i < pieces->count; ++i) {
        int one = 0;
        CalcMatrixLines(out, &pieces->segments[i], other, &one);
        *overlap |= one;
    }
}
