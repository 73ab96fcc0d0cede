/*
 * Routes region memory through one replaceable allocator and counts, per thread, the requests that
 * return null. Blocks made before a change of allocator are released through the new one, so both
 * must accept the same blocks.
 */
#include "framework/site/region_memory.h"

#include <cstdlib>

namespace {

const QZRegionAllocator kCRegionAllocator = {&std::malloc, &std::realloc, &std::free};
const QZRegionAllocator* g_pRegionAllocator = &kCRegionAllocator;
thread_local uint64_t t_regionAllocationFailures = 0;

void* RegionCountFailure(void* block)
{
    if (!block)
        ++t_regionAllocationFailures;
    return block;
}

}  // namespace

void QZSetRegionAllocator(const QZRegionAllocator* allocator)
{
    // Only the pointer is kept, so the caller's record must outlive its use here.
    g_pRegionAllocator = allocator ? allocator : &kCRegionAllocator;
}

void* QZRegionAllocate(size_t bytes) { return RegionCountFailure(g_pRegionAllocator->allocate(bytes)); }

void* QZRegionResize(void* block, size_t bytes) { return RegionCountFailure(g_pRegionAllocator->resize(block, bytes)); }

uint64_t QZRegionAllocationFailures() { return t_regionAllocationFailures; }

void QZRegionRelease(void* block)
{
    if (block)
        g_pRegionAllocator->release(block);
}

stQZRegion* QZRegionNewEmpty()
{
    auto* region = static_cast<stQZRegion*>(QZRegionAllocate(sizeof(stQZRegion)));
    if (!region)
        return nullptr;
    region->boxes = static_cast<QZRegionBox*>(QZRegionAllocate(sizeof(QZRegionBox)));
    if (!region->boxes) {
        // The record goes back too, so callers get a whole region or null.
        QZRegionRelease(region);
        return nullptr;
    }
    region->capacity = 1;
    region->count = 0;
    region->extents = {0, 0, 0, 0};
    return region;
}
