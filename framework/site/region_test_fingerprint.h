// A 64-bit FNV-1a hash of whole numbers and region boxes, for tests that compare regions box
// for box with what earlier code gave.
#pragma once

#include <cstdint>

#include "framework/site/region.h"

struct RegionTestFingerprint {
    uint64_t value = 1469598103934665603ull;
    void Add(int32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            value ^= static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
            value *= 1099511628211ull;
        }
    }
    void Add(const QZRegionBox& b)
    {
        Add(b.x1);
        Add(b.x2);
        Add(b.y1);
        Add(b.y2);
    }
};
