// The transition generators' common types and the table of transition types and subtypes a
// site chooses its shape from. The table here is a stand-in holding the default entry and
// the top-to-bottom bar wipe only, both on the default generator, until the transition
// generators are built.
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"
#include "framework/site/region.h"

// One border segment; both end points inclusive.
struct LineSegment {
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t x2 = 0;
    int32_t y2 = 0;
};

// The border segments of a transition's moving edges; owns its array.
class tranLines {
public:
    tranLines() = default;
    tranLines(const tranLines&) = delete;
    tranLines& operator=(const tranLines&) = delete;
    virtual ~tranLines() { Destroy(); }

    void Destroy()
    {
        delete[] segments;
        segments = nullptr;
        count = 0;
    }

    int32_t count = 0;
    LineSegment* segments = nullptr;
};

// The region of the rectangle (right and bottom exclusive) that a transition has reached at
// the completeness (thousandths); lines, when not null, receives the border segments.
using TransitionFunc = stQZRegion* (*)(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                       int32_t completeness, IUnknown* context, tranLines* lines);

struct TransitionSubtypeRecord {
    const char* name;
    int32_t code;
    TransitionFunc generator;
};

struct TransitionTypeRecord {
    const TransitionSubtypeRecord* subtypes;
    const char* name;
    int32_t count;
};

// No transition: the whole rectangle at every completeness.
stQZRegion* DefaultTransition(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness,
                              IUnknown* context, tranLines* lines);

extern const TransitionTypeRecord z_TransitionTable[];
extern const int32_t z_nNumberTransitionTypes;
