// The region operations: creation, tests, copies, and union, intersection, subtraction and
// xor through one band operator that walks the bands of both sources.
#include "framework/site/region.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

#include "framework/site/region_memory.h"

namespace {

// Grows the array, doubling it, when at most one free box is left. False when the array
// cannot grow: the caller stops appending.
bool RegionMakeRoom(stQZRegion* dst)
{
    // This is the state a failed allocation leaves behind. Doubling a capacity of 0 would give 0
    // again, so such a region takes no more boxes.
    if (dst->capacity <= 0 || !dst->boxes)
        return false;
    if (dst->count < dst->capacity - 1)
        return true;
    // With capacity 4, a count of 2 passes the test above, while a count of 3 doubles the array to
    // 8. If the resize fails, boxes and capacity keep their old values.
    const int32_t grown = dst->capacity * 2;
    auto* boxes = static_cast<QZRegionBox*>(QZRegionResize(dst->boxes, sizeof(QZRegionBox) * grown));
    if (!boxes)
        return false;
    dst->boxes = boxes;
    dst->capacity = grown;
    return true;
}

// Repeats RegionMakeRoom's test so that the usual append needs no call. The box is stored as
// given: callers must append bands from top to bottom and the boxes of a band from left to right,
// all with the same y1 and y2, because the merging and the band walk rely on that order.
inline bool RegionAppendBox(stQZRegion* dst, int16_t x1, int16_t x2, int16_t y1, int16_t y2)
{
    if ((dst->count >= dst->capacity - 1 || !dst->boxes) && !RegionMakeRoom(dst))
        return false;
    dst->boxes[dst->count++] = {x1, x2, y1, y2};
    return true;
}

// Joins the band just appended at curStart with the band at prevStart when they touch
// vertically and have the same spans; returns the start of the band to merge with next.
int32_t miMergeBands(stQZRegion* region, int32_t prevStart, int32_t curStart)
{
    QZRegionBox* boxes = region->boxes;
    const int32_t end = region->count;
    const int32_t prevCount = curStart - prevStart;
    const int16_t bandY1 = boxes[curStart].y1;
    int32_t curCount = 0;
    int32_t afterCur = curStart;
    while (afterCur != end && boxes[afterCur].y1 == bandY1) {
        ++afterCur;
        ++curCount;
    }
    int32_t result = curStart;
    // More bands follow when several were appended at once; the start of the last one is then the
    // result.
    if (afterCur != end) {
        int32_t last = end - 1;
        while (last > afterCur && boxes[last - 1].y1 == boxes[last].y1)
            --last;
        result = last;
    }
    // Bands join only with equal box counts and no gap between their rows. Rows 0..5 and 5..8,
    // each with the single span 0..10, become one box with rows 0..8; with rows 6..8 below, both
    // bands stay.
    if (curCount != prevCount || curCount == 0 || boxes[prevStart].y2 != boxes[curStart].y1)
        return result;
    for (int32_t i = 0; i < curCount; ++i) {
        if (boxes[prevStart + i].x1 != boxes[curStart + i].x1 || boxes[prevStart + i].x2 != boxes[curStart + i].x2)
            return result;
    }
    for (int32_t i = 0; i < curCount; ++i)
        boxes[prevStart + i].y2 = boxes[curStart + i].y2;
    region->count -= curCount;
    if (afterCur == end)
        return prevStart;
    // The later bands move down over the boxes that were merged away. Source and target may
    // overlap, which std::copy allows when the target starts lower.
    std::copy(boxes + afterCur, boxes + end, boxes + curStart);
    return result;
}

// miMergeBands for the case of one band appended at curStart, which ends the array.
inline int32_t RegionMergeLastBand(stQZRegion* region, int32_t prevStart, int32_t curStart)
{
    QZRegionBox* boxes = region->boxes;
    const int32_t curCount = region->count - curStart;
    // For the first band of a result prevStart equals curStart, so the previous count is 0, the
    // counts differ and nothing is merged.
    if (curCount != curStart - prevStart || boxes[prevStart].y2 != boxes[curStart].y1)
        return curStart;
    for (int32_t i = 0; i < curCount; ++i) {
        if (boxes[prevStart + i].x1 != boxes[curStart + i].x1 || boxes[prevStart + i].x2 != boxes[curStart + i].x2)
            return curStart;
    }
    const int16_t y2 = boxes[curStart].y2;
    for (int32_t i = 0; i < curCount; ++i)
        boxes[prevStart + i].y2 = y2;
    region->count = curStart;
    return prevStart;
}

// Finds the end of the band that starts at box by its shared y1. A source that is used up is fine:
// when box equals end, the loop stops before reading y1.
inline const QZRegionBox* RegionBandEnd(const QZRegionBox* box, const QZRegionBox* end)
{
    const QZRegionBox* bandEnd = box;
    while (bandEnd != end && bandEnd->y1 == box->y1)
        ++bandEnd;
    return bandEnd;
}

// Walks the bands of both sources: the parts of a band that only one source covers go to its
// non-overlap function (none: dropped), the rows both cover to the overlap function, and each
// band appended joins the one before it when they match.
template <auto overlap, auto nonOverlap1, auto nonOverlap2>
void miBandOperate(stQZRegion* dst, const stQZRegion* reg1, const stQZRegion* reg2)
{
    // A nullptr argument compiles the calls for that source out, so one walk serves several
    // operations: union keeps the rows of either source alone, subtraction only those of the
    // first, intersection neither.
    constexpr bool kKeep1 = !std::is_same_v<decltype(nonOverlap1), std::nullptr_t>;
    constexpr bool kKeep2 = !std::is_same_v<decltype(nonOverlap2), std::nullptr_t>;
    // dst may be either source or both: every count, pointer and extent of the sources is read
    // before dst changes, and the old array is freed only once the walk is over.
    const int32_t count1 = reg1->count;
    const int32_t count2 = reg2->count;
    const QZRegionBox* r1 = reg1->boxes;
    const QZRegionBox* r1End = r1 + count1;
    const QZRegionBox* r2 = reg2->boxes;
    const QZRegionBox* r2End = r2 + count2;
    const int16_t extentsTop = std::min(reg1->extents.y1, reg2->extents.y1);
    QZRegionBox* oldBoxes = dst->boxes;

    dst->count = 0;
    // A first estimate, not a limit: RegionAppendBox doubles the array when the result needs more
    // boxes.
    dst->capacity = 2 * std::max(count1, count2);
    dst->boxes = static_cast<QZRegionBox*>(QZRegionAllocate(sizeof(QZRegionBox) * std::max(dst->capacity, 1)));
    if (!dst->boxes) {
        dst->capacity = 0;
        dst->extents = {0, 0, 0, 0};
        QZRegionRelease(oldBoxes);
        return;
    }

    // ybot is the bottom of the rows already handled; it starts at the top of both sources so that
    // the first band is not clipped. Take a band of reg1 with rows 0..10 and one of reg2 with rows
    // 4..6. Rows 0..4 go to nonOverlap1 and 4..6 to overlap, which sets ybot to 6 and finishes
    // reg2. The rest of reg1, rows 6..10, is left to the code after the loop.
    int16_t ybot = extentsTop;
    int16_t ytop = 0;
    int32_t prevBand = 0;
    const QZRegionBox* r1BandEnd = RegionBandEnd(r1, r1End);
    const QZRegionBox* r2BandEnd = RegionBandEnd(r2, r2End);
    while (r1 != r1End && r2 != r2End) {
        int32_t curBand = dst->count;
        if (r1->y1 < r2->y1) {
            if constexpr (kKeep1) {
                const int16_t top = std::max(r1->y1, ybot);
                const int16_t bottom = std::min(r1->y2, r2->y1);
                // Equal when the rows above r2 were handled in an earlier pass: r1 rows 0..10
                // after an r2 band 4..6, with the next r2 band at 6..8, give top 6 and bottom 6.
                if (top != bottom)
                    nonOverlap1(dst, r1, r1BandEnd, top, bottom);
            }
            ytop = r2->y1;
        } else if (r2->y1 < r1->y1) {
            if constexpr (kKeep2) {
                const int16_t top = std::max(r2->y1, ybot);
                const int16_t bottom = std::min(r2->y2, r1->y1);
                if (top != bottom)
                    nonOverlap2(dst, r2, r2BandEnd, top, bottom);
            }
            ytop = r1->y1;
        } else {
            ytop = r1->y1;
        }
        // Each call appends at most one band.
        if (dst->count != curBand)
            prevBand = RegionMergeLastBand(dst, prevBand, curBand);

        ybot = std::min(r1->y2, r2->y2);
        curBand = dst->count;
        // Bands without a common row fail this test: rows 0..3 against 5..9 give ytop 5 and ybot
        // 3.
        if (ybot > ytop)
            overlap(dst, r1, r1BandEnd, r2, r2BandEnd, ytop, ybot);
        if (dst->count != curBand)
            prevBand = RegionMergeLastBand(dst, prevBand, curBand);

        // A band is left once its last row is handled. The other one stays current and is clipped
        // to ybot in the next pass; both move on when they end on the same row.
        const bool r1Done = r1->y2 == ybot;
        if (r2->y2 == ybot) {
            r2 = r2BandEnd;
            r2BandEnd = RegionBandEnd(r2, r2End);
        }
        if (r1Done) {
            r1 = r1BandEnd;
            r1BandEnd = RegionBandEnd(r1, r1End);
        }
    }

    const int32_t curBand = dst->count;
    if (r1 != r1End) {
        if constexpr (kKeep1) {
            while (r1 != r1End) {
                const QZRegionBox* bandEnd = RegionBandEnd(r1, r1End);
                // Only the first remaining band can be partly handled already; for the later ones
                // max picks their own y1.
                nonOverlap1(dst, r1, bandEnd, std::max(r1->y1, ybot), r1->y2);
                r1 = bandEnd;
            }
        }
    } else if (r2 != r2End) {
        if constexpr (kKeep2) {
            while (r2 != r2End) {
                const QZRegionBox* bandEnd = RegionBandEnd(r2, r2End);
                nonOverlap2(dst, r2, bandEnd, std::max(r2->y1, ybot), r2->y2);
                r2 = bandEnd;
            }
        }
    }
    // Several bands may have been added here, so the merge for the last band alone does not fit.
    // Only the first of them can newly match the band before it; the others follow each other as
    // they did in their source.
    if (dst->count != curBand)
        miMergeBands(dst, prevBand, curBand);

    // Gives memory back when less than half is used, such as 3 boxes in a capacity of 8. If the
    // resize fails, the larger array simply stays in use.
    if (dst->count < dst->capacity / 2) {
        if (dst->count > 0) {
            auto* shrunk = static_cast<QZRegionBox*>(QZRegionResize(dst->boxes, sizeof(QZRegionBox) * dst->count));
            if (shrunk) {
                dst->boxes = shrunk;
                dst->capacity = dst->count;
            }
        } else {
            // An empty result keeps room for one box, because RegionMakeRoom refuses a region with
            // a null array.
            QZRegionRelease(dst->boxes);
            dst->boxes = static_cast<QZRegionBox*>(QZRegionAllocate(sizeof(QZRegionBox)));
            dst->capacity = dst->boxes ? 1 : 0;
        }
    }
    QZRegionRelease(oldBoxes);
}

// Appends a box, or widens the last box of the band when the new one touches or overlaps it.
bool RegionMergeSpan(stQZRegion* dst, const QZRegionBox& box, int16_t y1, int16_t y2)
{
    if (dst->count > 0) {
        QZRegionBox& last = dst->boxes[dst->count - 1];
        // The row test keeps a span from joining the last box of the band above. Spans must arrive
        // ordered by x1, since only the last box is looked at: 0..5 followed by 5..9 gives 0..9,
        // while 0..5 followed by 6..9 gives two boxes.
        if (last.y1 == y1 && last.y2 == y2 && last.x2 >= box.x1) {
            last.x2 = std::max(last.x2, box.x2);
            return true;
        }
    }
    return RegionAppendBox(dst, box.x1, box.x2, y1, y2);
}

void miUnionOverlap(stQZRegion* dst, const QZRegionBox* r1, const QZRegionBox* r1End, const QZRegionBox* r2,
                    const QZRegionBox* r2End, int16_t y1, int16_t y2)
{
    while (r1 != r1End && r2 != r2End) {
        // Takes the span that starts further left, which gives RegionMergeSpan the order it needs.
        // Spans 0..4 and 10..12 with 3..8 arrive as 0..4, 3..8, 10..12 and become 0..8 and 10..12.
        const QZRegionBox* taken = r1->x1 < r2->x1 ? r1++ : r2++;
        if (!RegionMergeSpan(dst, *taken, y1, y2))
            return;
    }
    for (; r1 != r1End; ++r1) {
        if (!RegionMergeSpan(dst, *r1, y1, y2))
            return;
    }
    for (; r2 != r2End; ++r2) {
        if (!RegionMergeSpan(dst, *r2, y1, y2))
            return;
    }
}

// Takes only the spans from the source boxes; the rows come from the caller, which may have
// clipped the band.
void miCopyBandSpans(stQZRegion* dst, const QZRegionBox* r, const QZRegionBox* rEnd, int16_t y1, int16_t y2)
{
    for (; r != rEnd; ++r) {
        if (!RegionAppendBox(dst, r->x1, r->x2, y1, y2))
            return;
    }
}

void miIntersectO(stQZRegion* dst, const QZRegionBox* r1, const QZRegionBox* r1End, const QZRegionBox* r2,
                  const QZRegionBox* r2End, int16_t y1, int16_t y2)
{
    while (r1 != r1End && r2 != r2End) {
        const int16_t left = std::max(r1->x1, r2->x1);
        const int16_t right = std::min(r1->x2, r2->x2);
        // Spans that only touch share no column and add nothing. The span that ends first is then
        // left, as the other may still meet a later one: 0..10 against 2..4 and 8..12 gives 2..4
        // and 8..10.
        if (left < right && !RegionAppendBox(dst, left, right, y1, y2))
            return;
        if (r1->x2 < r2->x2) {
            ++r1;
        } else if (r2->x2 < r1->x2) {
            ++r2;
        } else {
            ++r1;
            ++r2;
        }
    }
}

void miSubtractOverlap(stQZRegion* dst, const QZRegionBox* m, const QZRegionBox* mEnd, const QZRegionBox* s,
                       const QZRegionBox* sEnd, int16_t y1, int16_t y2)
{
    // x is the left edge of what is still undecided in the current minuend box. For 0..10 minus
    // 3..5, the part 0..3 is appended, x moves to 5, and the last loop appends 5..10.
    int16_t x = m->x1;
    // Moves past the subtrahend box that ends at x, or to the next minuend box.
    auto advance = [&] {
        // The minuend box is used up, but s stays because it may reach into the next one: with
        // boxes 0..4 and 6..10 minus 2..8, s cuts both and leaves 0..2 and 8..10.
        if (x >= m->x2) {
            if (++m != mEnd)
                x = m->x1;
        } else {
            ++s;
        }
    };
    while (m != mEnd && s != sEnd) {
        if (s->x2 <= x) {
            ++s;
        } else if (s->x1 <= x) {
            x = s->x2;
            advance();
        } else if (s->x1 < m->x2) {
            if (!RegionAppendBox(dst, x, s->x1, y1, y2))
                return;
            x = s->x2;
            advance();
        } else {
            // The subtrahend box starts at or beyond the end of this minuend box, so the rest of
            // the minuend box is kept and s waits for the next one.
            if (m->x2 > x && !RegionAppendBox(dst, x, m->x2, y1, y2))
                return;
            if (++m != mEnd)
                x = m->x1;
        }
    }
    while (m != mEnd) {
        if (!RegionAppendBox(dst, x, m->x2, y1, y2))
            return;
        if (++m != mEnd)
            x = m->x1;
    }
}

void RegionSetExtents(stQZRegion* region)
{
    if (region->count == 0) {
        region->extents = {0, 0, 0, 0};
        return;
    }
    const QZRegionBox* boxes = region->boxes;
    // Bands are ordered from top to bottom, so the first box has the top and the last one the
    // bottom. Left and right edges can be in any band and need the scan.
    QZRegionBox extents = {boxes[0].x1, boxes[0].x2, boxes[0].y1, boxes[region->count - 1].y2};
    for (int32_t i = 1; i < region->count; ++i) {
        extents.x1 = std::min(extents.x1, boxes[i].x1);
        extents.x2 = std::max(extents.x2, boxes[i].x2);
    }
    region->extents = extents;
}

bool RegionExtentsOverlap(const stQZRegion* a, const stQZRegion* b)
{
    // Strict comparisons, as right and bottom edges are exclusive: 0..5 and 5..9 do not overlap.
    return b->extents.x1 < a->extents.x2 && a->extents.x1 < b->extents.x2 && b->extents.y1 < a->extents.y2 &&
           a->extents.y1 < b->extents.y2;
}

bool RegionBoxContains(const QZRegionBox& outer, const QZRegionBox& inner)
{
    return outer.x1 <= inner.x1 && outer.y1 <= inner.y1 && outer.x2 >= inner.x2 && outer.y2 >= inner.y2;
}

}  // namespace

stQZRegion* QZCreateRegion() { return QZRegionNewEmpty(); }

void QZDestroyRegion(stQZRegion* region)
{
    if (!region)
        return;
    // The box array is a separate allocation and has to go before the record that points to it.
    QZRegionRelease(region->boxes);
    QZRegionRelease(region);
}

int QZZeroOutRegion(stQZRegion* region)
{
    if (!region)
        return 0;
    // Replaces the array with one of a single box instead of keeping its size. The result is 0 for
    // a null region or a failed allocation, and 1 otherwise.
    QZRegionRelease(region->boxes);
    region->count = 0;
    region->extents = {0, 0, 0, 0};
    region->boxes = static_cast<QZRegionBox*>(QZRegionAllocate(sizeof(QZRegionBox)));
    region->capacity = region->boxes ? 1 : 0;
    return region->boxes ? 1 : 0;
}

bool QZEmptyRegion(const stQZRegion* region) { return !region || region->count == 0; }

bool QZEqualRegion(const stQZRegion* a, const stQZRegion* b)
{
    if (a->count != b->count)
        return false;
    if (a->count == 0)
        return true;
    const QZRegionBox& ea = a->extents;
    const QZRegionBox& eb = b->extents;
    if (ea.x1 != eb.x1 || ea.x2 != eb.x2 || ea.y1 != eb.y1 || ea.y2 != eb.y2)
        return false;
    // Compares box by box, so it relies on both regions being split into bands the same way; the
    // same area cut into different boxes counts as unequal.
    for (int32_t i = 0; i < a->count; ++i) {
        const QZRegionBox& ba = a->boxes[i];
        const QZRegionBox& bb = b->boxes[i];
        if (ba.x1 != bb.x1 || ba.x2 != bb.x2 || ba.y1 != bb.y1 || ba.y2 != bb.y2)
            return false;
    }
    return true;
}

int QZOffsetRegion(stQZRegion* region, int dx, int dy)
{
    auto shift = [dx, dy](QZRegionBox& box) {
        box.x1 = static_cast<int16_t>(box.x1 + dx);
        box.x2 = static_cast<int16_t>(box.x2 + dx);
        box.y1 = static_cast<int16_t>(box.y1 + dy);
        box.y2 = static_cast<int16_t>(box.y2 + dy);
    };
    // Every box moves by the same amount, so bands and order stay as they are while the
    // coordinates fit 16 bits. The extents must move too, since QZPointInRegion rejects by them
    // first.
    for (int32_t i = 0; i < region->count; ++i)
        shift(region->boxes[i]);
    shift(region->extents);
    return 1;
}

bool QZPointInRegion(const stQZRegion* region, int x, int y)
{
    const QZRegionBox& e = region->extents;
    if (region->count == 0 || x < e.x1 || x >= e.x2 || y < e.y1 || y >= e.y2)
        return false;
    for (int32_t i = 0; i < region->count; ++i) {
        const QZRegionBox& box = region->boxes[i];
        // Left and top edges belong to the box, right and bottom edges do not: a box with columns
        // 0..10 holds x = 9 but not x = 10.
        if (x >= box.x1 && x < box.x2 && y >= box.y1 && y < box.y2)
            return true;
    }
    return false;
}

int QZUnionRectWithRegion(const QZRegionRect* rect, stQZRegion* src, stQZRegion* dst)
{
    // An empty rectangle is reported with 0, and dst is not touched, even when it is not src.
    if (rect->width == 0 || rect->height == 0)
        return 0;
    QZRegionBox box = {rect->x, static_cast<int16_t>(rect->x + rect->width), rect->y,
                       static_cast<int16_t>(rect->y + rect->height)};
    // The box as a region of its own; union never frees a source's array.
    stQZRegion single = {1, 1, &box, box};
    QZUnionRegion(&single, src, dst);
    return 1;
}

stQZRegion* QZCreateRectRegion(int x, int y, int width, int height)
{
    stQZRegion* region = QZRegionNewEmpty();
    if (!region)
        return nullptr;
    // Only the low 16 bits of a size survive in a box. A width of 65536 would give x2 equal to x1,
    // so it makes an empty region, as 0 does.
    if ((width & 0xFFFF) != 0 && (height & 0xFFFF) != 0) {
        region->boxes[0] = {static_cast<int16_t>(x), static_cast<int16_t>(x + width), static_cast<int16_t>(y),
                            static_cast<int16_t>(y + height)};
        region->count = 1;
        region->extents = region->boxes[0];
    }
    return region;
}

void miRegionCopy(stQZRegion* dst, const stQZRegion* src)
{
    if (dst == src)
        return;
    // An array that is large enough is reused. The size is at least one box, so copying an empty
    // region into one without an array still gives it one.
    if (dst->capacity < src->count || !dst->boxes) {
        auto* boxes = static_cast<QZRegionBox*>(
            QZRegionResize(dst->boxes, sizeof(QZRegionBox) * std::max(src->count, 1)));
        if (!boxes) {
            // On failure dst becomes empty without an array instead of keeping its old contents.
            QZRegionRelease(dst->boxes);
            dst->boxes = nullptr;
            dst->capacity = 0;
            dst->count = 0;
            dst->extents = {0, 0, 0, 0};
            return;
        }
        dst->boxes = boxes;
        dst->capacity = std::max(src->count, 1);
    }
    dst->count = src->count;
    dst->extents = src->extents;
    std::copy(src->boxes, src->boxes + src->count, dst->boxes);
}

void CopyRegion(stQZRegion* dst, const stQZRegion* src) { miRegionCopy(dst, src); }

int QZUnionRegion(stQZRegion* a, stQZRegion* b, stQZRegion* dst)
{
    if (a == b || a->count == 0) {
        if (dst != b)
            miRegionCopy(dst, b);
        return 1;
    }
    // With a single box the extents are the region itself, so containment can be decided from
    // them. With more boxes there may be gaps inside the extents, and the band walk is needed.
    if (b->count == 0 || (a->count == 1 && RegionBoxContains(a->extents, b->extents))) {
        if (dst != a)
            miRegionCopy(dst, a);
        return 1;
    }
    if (b->count == 1 && RegionBoxContains(b->extents, a->extents)) {
        if (dst != b)
            miRegionCopy(dst, b);
        return 1;
    }
    // Computed before the walk because dst may be a or b. The extents of a union are the outer
    // edges of both, so no scan of the boxes is needed.
    const QZRegionBox bounds = {std::min(a->extents.x1, b->extents.x1), std::max(a->extents.x2, b->extents.x2),
                                std::min(a->extents.y1, b->extents.y1), std::max(a->extents.y2, b->extents.y2)};
    miBandOperate<miUnionOverlap, miCopyBandSpans, miCopyBandSpans>(dst, a, b);
    dst->extents = dst->count ? bounds : QZRegionBox{0, 0, 0, 0};
    return 1;
}

int QZIntersectRegion(stQZRegion* a, stQZRegion* b, stQZRegion* dst)
{
    if (a->count == 0 || b->count == 0 || !RegionExtentsOverlap(a, b)) {
        // Nothing in common: dst is emptied but keeps its array for later use.
        dst->count = 0;
        dst->extents = {0, 0, 0, 0};
        return 1;
    }
    miBandOperate<miIntersectO, nullptr, nullptr>(dst, a, b);
    // The common area can be smaller than the overlap of the two extents, so they are taken from
    // the resulting boxes.
    RegionSetExtents(dst);
    return 1;
}

int QZSubtractRegion(stQZRegion* minuend, stQZRegion* subtrahend, stQZRegion* dst)
{
    if (minuend->count == 0 || subtrahend->count == 0 || !RegionExtentsOverlap(minuend, subtrahend)) {
        // There is nothing to take away, so the result is the minuend; when dst is the minuend
        // itself, the copy does nothing.
        miRegionCopy(dst, minuend);
        return 1;
    }
    miBandOperate<miSubtractOverlap, miCopyBandSpans, nullptr>(dst, minuend, subtrahend);
    RegionSetExtents(dst);
    return 1;
}

int QZXorRegion(stQZRegion* a, stQZRegion* b, stQZRegion* dst)
{
    // Xor is (a minus b) joined with (b minus a). Both differences go to temporary regions,
    // because dst may be a or b and each source is needed twice. Without both temporaries dst
    // stays unchanged.
    stQZRegion* aOnly = QZRegionNewEmpty();
    stQZRegion* bOnly = QZRegionNewEmpty();
    if (aOnly && bOnly) {
        QZSubtractRegion(a, b, aOnly);
        QZSubtractRegion(b, a, bOnly);
        QZUnionRegion(aOnly, bOnly, dst);
    }
    QZDestroyRegion(aOnly);
    QZDestroyRegion(bOnly);
    return 0;
}

// Here dst comes first, unlike in the functions it calls. The order of a and b matters for mode 0,
// where b is taken from a. Any mode above 3 leaves dst alone, and the result is 0 in every case.
int QZCombineRgn(stQZRegion* dst, stQZRegion* a, stQZRegion* b, unsigned mode)
{
    switch (mode) {
    case 0:
        QZSubtractRegion(a, b, dst);
        break;
    case 1:
        QZIntersectRegion(a, b, dst);
        break;
    case 2:
        QZUnionRegion(a, b, dst);
        break;
    case 3:
        QZXorRegion(a, b, dst);
        break;
    default:
        break;
    }
    return 0;
}

// Has the signature qsort expects and sorts into band order, by y1 and then by x1: (y1 0, x1 9)
// comes before (y1 3, x1 0). Boxes with the same top left corner compare as equal, whatever their
// size.
int CompareRects(const void* a, const void* b)
{
    const auto* boxA = static_cast<const QZRegionBox*>(a);
    const auto* boxB = static_cast<const QZRegionBox*>(b);
    if (boxA->y1 != boxB->y1)
        return boxA->y1 < boxB->y1 ? -1 : 1;
    if (boxA->x1 == boxB->x1)
        return 0;
    return boxA->x1 < boxB->x1 ? -1 : 1;
}
