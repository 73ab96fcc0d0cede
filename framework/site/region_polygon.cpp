// Scan conversion of a polygon into a region: an edge table of scan-line buckets, an active
// edge list stepped one line at a time with integer (Bresenham) terms, and the crossings of
// each line collected as points and paired into spans.
#include <algorithm>

#include "framework/site/region.h"
#include "framework/site/region_memory.h"

namespace {

constexpr int kPolygonBucketsPerBlock = 25;
// Must stay even: ToRegion pairs points within one block, so an odd size would split a span across
// two blocks.
constexpr int kPolygonPointsPerBlock = 200;

// Edges sit in one array owned by QZPolygonRegion. The next link chains an edge first in its
// bucket, then in the active list; back has a use only in the active list.
struct PolygonEdge {
    int ymax;
    // The edge's x on the current line and its stepping terms.
    int x;
    int d;
    int m;
    int m1;
    int incr1;
    int incr2;
    PolygonEdge* next;
    PolygonEdge* back;
    PolygonEdge* nextWinding;
    bool clockwise;
};

struct PolygonBucket {
    int scanline;
    PolygonEdge* edges;
    PolygonBucket* next;
};

struct PolygonBucketBlock {
    PolygonBucket buckets[kPolygonBucketsPerBlock];
    PolygonBucketBlock* next;
};

struct PolygonPoint {
    int x;
    int y;
};

struct PolygonPointBlock {
    PolygonPoint points[kPolygonPointsPerBlock];
    PolygonPointBlock* next;
};

// Needs dy above 0. The terms keep x at the exact crossing rounded up, reaching bottomX after dy
// steps. With topX 0, bottomX 5 and dy 3: m is 1, m1 2, d 4, incr1 -2 and incr2 4, so x runs 0, 2,
// 4, 5.
void PolygonEdgeInit(PolygonEdge& edge, int dy, int topX, int bottomX)
{
    edge.x = topX;
    const int dx = bottomX - topX;
    edge.m = dx / dy;
    // Division truncates toward zero, so the longer step of an edge going left is m - 1. With dx
    // -4 and dy 3, m is -1, m1 is -2 and x runs 0, -1, -2, -4 from a topX of 0.
    if (dx < 0) {
        edge.m1 = edge.m - 1;
        edge.incr1 = -2 * dx + 2 * dy * edge.m1;
        edge.incr2 = -2 * dx + 2 * dy * edge.m;
        edge.d = 2 * edge.m * dy - 2 * dx - 2 * dy;
    } else {
        edge.m1 = edge.m + 1;
        edge.incr1 = 2 * dx - 2 * dy * edge.m1;
        edge.incr2 = 2 * dx - 2 * dy * edge.m;
        edge.d = -2 * edge.m * dy + 2 * dx;
    }
}

void PolygonEdgeStep(PolygonEdge& edge)
{
    // The sign of m1 tells the direction. The two tests differ at d == 0 so that both directions
    // round up.
    const bool major = edge.m1 > 0 ? edge.d > 0 : edge.d >= 0;
    if (major) {
        edge.x += edge.m1;
        edge.d += edge.incr1;
    } else {
        edge.x += edge.m;
        edge.d += edge.incr2;
    }
}

// The edge table: a sentinel bucket ahead of the buckets sorted by scan line.
struct PolygonEdgeTable {
    int ymin = 1000000;
    int ymax = -1000000;
    PolygonBucket head{0, nullptr, nullptr};
    PolygonBucketBlock* firstBlock = nullptr;
    PolygonBucketBlock* lastBlock = nullptr;
    // Starts as full, so the first new bucket allocates a block.
    int usedInBlock = kPolygonBucketsPerBlock;

    // Releases the bucket blocks only; the edges belong to the caller's array.
    ~PolygonEdgeTable()
    {
        while (firstBlock) {
            PolygonBucketBlock* next = firstBlock->next;
            QZRegionRelease(firstBlock);
            firstBlock = next;
        }
    }

    // False when a bucket block cannot be had.
    bool Insert(PolygonEdge* edge, int scanline)
    {
        PolygonBucket* prev = &head;
        PolygonBucket* bucket = head.next;
        while (bucket && bucket->scanline < scanline) {
            prev = bucket;
            bucket = bucket->next;
        }
        // No bucket has this line yet, so a new one goes between prev and the first later line.
        if (!bucket || bucket->scanline > scanline) {
            if (usedInBlock == kPolygonBucketsPerBlock) {
                auto* block = static_cast<PolygonBucketBlock*>(QZRegionAllocate(sizeof(PolygonBucketBlock)));
                if (!block)
                    return false;
                // Set before anything follows the chain, since the destructor walks it until a
                // null link.
                block->next = nullptr;
                (lastBlock ? lastBlock->next : firstBlock) = block;
                lastBlock = block;
                usedInBlock = 0;
            }
            bucket = &lastBlock->buckets[usedInBlock++];
            bucket->next = prev->next;
            bucket->edges = nullptr;
            bucket->scanline = scanline;
            prev->next = bucket;
        }
        PolygonEdge* before = nullptr;
        PolygonEdge* at = bucket->edges;
        // Keeps the bucket in x order, which PolygonLoadActive relies on. An edge with an equal x
        // goes ahead of those already there.
        while (at && at->x < edge->x) {
            before = at;
            at = at->next;
        }
        edge->next = at;
        (before ? before->next : bucket->edges) = edge;
        return true;
    }
};

// Merges a bucket's edges (sorted by x) into the active list behind the sentinel.
void PolygonLoadActive(PolygonEdge* active, PolygonEdge* edges)
{
    // Both lists are sorted by x, so a single forward pass places every edge.
    PolygonEdge* prev = active;
    PolygonEdge* at = active->next;
    while (edges) {
        while (at && at->x < edges->x) {
            prev = at;
            at = at->next;
        }
        // Saved first, because the edge's next link is about to be reused for the active list.
        PolygonEdge* following = edges->next;
        edges->next = at;
        if (at)
            at->back = edges;
        edges->back = prev;
        prev->next = edges;
        prev = edges;
        edges = following;
    }
}

// Links the edges where the winding number changes between zero and non-zero.
void PolygonComputeWinding(PolygonEdge* active)
{
    // Holds the state being looked for, not the current one. For directions +1, +1, -1, -1 the
    // sums are 1, 2, 1, 0, so only the first and fourth edges are linked, and the span runs
    // between them.
    bool inside = true;
    int winding = 0;
    PolygonEdge* last = active;
    active->nextWinding = nullptr;
    for (PolygonEdge* edge = active->next; edge; edge = edge->next) {
        winding += edge->clockwise ? 1 : -1;
        if (inside == (winding != 0)) {
            last->nextWinding = edge;
            last = edge;
            inside = !inside;
        }
    }
    last->nextWinding = nullptr;
}

// Re-sorts the active list by x, moving an edge left only past edges with a greater x.
// True when an edge moved.
bool PolygonSortActive(PolygonEdge* active)
{
    bool changed = false;
    PolygonEdge* edge = active->next;
    while (edge) {
        PolygonEdge* insert = edge;
        PolygonEdge* chase = edge;
        // The sentinel's very low x ends this walk before it can run off the head of the list.
        while (chase->back->x > edge->x)
            chase = chase->back;
        // Advances before the relinking below overwrites the moved edge's next link.
        edge = edge->next;
        if (chase != insert) {
            PolygonEdge* chaseBack = chase->back;
            insert->back->next = edge;
            if (edge)
                edge->back = insert->back;
            insert->next = chase;
            chase->back->next = insert;
            chase->back = insert;
            insert->back = chaseBack;
            changed = true;
        }
    }
    return changed;
}

// The crossings of every line, in blocks.
class PolygonPointCollector {
public:
    PolygonPointCollector() { m_first.next = nullptr; }
    ~PolygonPointCollector()
    {
        PolygonPointBlock* block = m_first.next;
        while (block) {
            PolygonPointBlock* next = block->next;
            QZRegionRelease(block);
            block = next;
        }
    }
    // m_current may point at this object's own m_first, so a copied collector would write into the
    // original.
    PolygonPointCollector(const PolygonPointCollector&) = delete;
    PolygonPointCollector& operator=(const PolygonPointCollector&) = delete;

    // False when a further block cannot be had.
    bool Add(int x, int y)
    {
        // A block that fills up is followed at once by a new one, so there is room here on entry.
        // After a false return there is none, and no more points may be added.
        m_current->points[m_used++] = {x, y};
        if (m_used < kPolygonPointsPerBlock)
            return true;
        auto* block = static_cast<PolygonPointBlock*>(QZRegionAllocate(sizeof(PolygonPointBlock)));
        if (!block)
            return false;
        block->next = nullptr;
        m_current->next = block;
        m_current = block;
        m_used = 0;
        ++m_fullBlocks;
        return true;
    }

    // Pairs the points into spans, joining a span to the box above it where it continues
    // that box exactly.
    void ToRegion(stQZRegion* region) const
    {
        // An upper bound on the boxes, as empty spans are dropped and others joined. 250 points
        // make 1 full block and 50 more, hence 125 pairs.
        const int pairs = (m_fullBlocks * kPolygonPointsPerBlock + m_used) >> 1;
        auto* boxes = static_cast<QZRegionBox*>(QZRegionResize(region->boxes, sizeof(QZRegionBox) * std::max(pairs, 1)));
        if (!boxes)
            return;
        region->boxes = boxes;
        region->capacity = std::max(pairs, 1);
        int count = 0;
        int16_t x1 = 32767;
        int16_t x2 = -32767;
        const PolygonPointBlock* block = &m_first;
        // The block reached with full at 0 is the last one, which holds m_used points and may be
        // empty.
        for (int full = m_fullBlocks; full >= 0; --full, block = block->next) {
            const int blockPairs = (full ? kPolygonPointsPerBlock : m_used) >> 1;
            for (int i = 0; i < blockPairs; ++i) {
                const PolygonPoint* pt = &block->points[2 * i];
                // Two crossings at the same x enclose no pixel on this line.
                if (pt[0].x == pt[1].x)
                    continue;
                QZRegionBox* last = count ? &boxes[count - 1] : nullptr;
                if (last && pt[0].x == last->x1 && pt[0].y == last->y2 && pt[1].x == last->x2 &&
                    (count == 1 || boxes[count - 2].y1 != last->y1) && i + 1 < blockPairs && pt[2].y > pt[1].y) {
                    last->y2 = static_cast<int16_t>(pt[1].y + 1);
                    continue;
                }
                QZRegionBox& box = boxes[count++];
                box = {static_cast<int16_t>(pt[0].x), static_cast<int16_t>(pt[1].x), static_cast<int16_t>(pt[0].y),
                       static_cast<int16_t>(pt[1].y + 1)};
                x1 = std::min(x1, box.x1);
                x2 = std::max(x2, box.x2);
            }
        }
        region->count = count;
        // Boxes come out in line order, so the first and last give the y bounds; the x bounds had
        // to be gathered along the way.
        region->extents = count ? QZRegionBox{x1, x2, boxes[0].y1, boxes[count - 1].y2} : QZRegionBox{0, 0, 0, 0};
    }

private:
    // Held in the object itself, so the first 199 points need no allocation.
    PolygonPointBlock m_first;
    PolygonPointBlock* m_current = &m_first;
    int m_used = 0;
    int m_fullBlocks = 0;
};

bool PolygonIsRectangle(const QZxPoint* p, int count)
{
    // A fifth point is accepted only when it repeats the first to close the outline.
    if (count != 4 && !(count == 5 && p[4].x == p[0].x && p[4].y == p[0].y))
        return false;
    return (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x) ||
           (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y);
}

// Runs the scan; false when memory ran out part-way.
bool PolygonScan(PolygonEdgeTable& table, PolygonPointCollector& points, bool evenOdd)
{
    PolygonEdge active{};
    active.x = -1000000000;
    PolygonBucket* bucket = table.head.next;
    bool fixWinding = false;
    for (int y = table.ymin; y < table.ymax; ++y) {
        // Buckets are in line order and the first lies at ymin, so looking at one bucket per line
        // misses none.
        if (bucket && bucket->scanline == y) {
            PolygonLoadActive(&active, bucket->edges);
            if (!evenOdd)
                PolygonComputeWinding(&active);
            bucket = bucket->next;
        }
        PolygonEdge* prev = &active;
        PolygonEdge* edge = active.next;
        // The first active edge brings the winding to 1 or -1, so it is the first link of the
        // chain.
        PolygonEdge* winding = edge;
        while (edge) {
            if (evenOdd || winding == edge) {
                // Recorded before the edge is stepped or removed, while x still belongs to line y.
                if (!points.Add(edge->x, y))
                    return false;
                if (!evenOdd)
                    winding = winding->nextWinding;
            }
            if (edge->ymax == y) {
                prev->next = edge->next;
                edge = prev->next;
                if (edge)
                    edge->back = prev;
                fixWinding = true;
            } else {
                PolygonEdgeStep(*edge);
                prev = edge;
                edge = edge->next;
            }
        }
        // Stepping can make edges cross, and both the pairing of points and the next
        // PolygonLoadActive need x order.
        const bool moved = PolygonSortActive(&active);
        // The links depend on which edges are active and in what order, so a removal or a move
        // makes them stale.
        if (!evenOdd && (moved || fixWinding)) {
            PolygonComputeWinding(&active);
            fixWinding = false;
        }
    }
    return true;
}

}  // namespace

stQZRegion* QZPolygonRegion(const QZxPoint* points, int count, int rule)
{
    stQZRegion* region = QZRegionNewEmpty();
    if (!region)
        return nullptr;
    if (PolygonIsRectangle(points, count)) {
        QZRegionBox& e = region->extents;
        // Points 0 and 2 are opposite corners, whichever way round the outline is listed.
        e.x1 = static_cast<int16_t>(std::min(points[0].x, points[2].x));
        e.x2 = static_cast<int16_t>(std::max(points[0].x, points[2].x));
        e.y1 = static_cast<int16_t>(std::min(points[0].y, points[2].y));
        e.y2 = static_cast<int16_t>(std::max(points[0].y, points[2].y));
        if (e.x1 != e.x2 && e.y1 != e.y2) {
            region->boxes[0] = e;
            region->count = 1;
        }
        return region;
    }
    if (count < 2)
        return region;

    // One slot per point is enough, as each point closes at most one edge. The buckets and the
    // active list point into this array, so it must not move.
    auto* edges = static_cast<PolygonEdge*>(QZRegionAllocate(sizeof(PolygonEdge) * count));
    if (!edges) {
        QZDestroyRegion(region);
        return nullptr;
    }
    bool ok = true;
    {
        PolygonEdgeTable table;
        PolygonEdge* edge = edges;
        // Starting from the last point adds the side that closes the outline.
        const QZxPoint* prev = &points[count - 1];
        for (int i = 0; i < count && ok; ++i) {
            const QZxPoint* cur = &points[i];
            const bool down = prev->y <= cur->y;
            const QZxPoint* top = down ? prev : cur;
            const QZxPoint* bottom = down ? cur : prev;
            // Level sides are left out: they cross no line, and PolygonEdgeInit would divide by
            // zero.
            if (bottom->y != top->y) {
                edge->clockwise = down;
                edge->ymax = bottom->y - 1;
                edge->next = edge->back = edge->nextWinding = nullptr;
                PolygonEdgeInit(*edge, bottom->y - top->y, top->x, bottom->x);
                ok = table.Insert(edge, top->y);
                // Looking at prev alone is enough: in a closed outline, a level reached by one
                // sloping side is left by another, whose prev lies on it.
                table.ymax = std::max(table.ymax, prev->y);
                table.ymin = std::min(table.ymin, prev->y);
                ++edge;
            }
            prev = cur;
        }
        if (ok) {
            PolygonPointCollector collector;
            // Out of memory part-way through the scan: the region is left empty.
            if (PolygonScan(table, collector, rule == 1))
                collector.ToRegion(region);
        }
    }
    // The table and collector are gone by now, so nothing still points into the edges.
    QZRegionRelease(edges);
    if (!ok) {
        QZDestroyRegion(region);
        return nullptr;
    }
    return region;
}
