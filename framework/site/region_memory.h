// The allocation functions behind regions, shared by the region files.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/site/region.h"

void* QZRegionAllocate(size_t bytes);
void* QZRegionResize(void* block, size_t bytes);
void QZRegionRelease(void* block);
// How many allocations and resizes have failed on this thread so far.
uint64_t QZRegionAllocationFailures();

// A region record with a one-box array and no boxes in use; null when memory runs out.
stQZRegion* QZRegionNewEmpty();
