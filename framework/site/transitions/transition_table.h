// The transition generators' common type and the table of transition types and subtypes a
// site chooses its shape from by its "type" and "subType" names (case-sensitive).
#pragma once

#include <cstdint>

#include "framework/runtime/unknown.h"
#include "framework/site/region.h"
#include "framework/site/transitions/transition_lines.h"

// The region of the rectangle (right and bottom exclusive) that a transition has reached at
// the completeness (thousandths); lines, when not null, receives the border segments. The
// caller owns the region.
using TransitionFunc = stQZRegion* (*)(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                       int32_t completeness, IUnknown* context, tranLines* lines);

struct TransitionSubtypeRecord {
    TransitionFunc generator;
    // The SMPTE wipe code, -1 where there is none.
    int32_t code;
    const char* name;
};

struct TransitionTypeRecord {
    const TransitionSubtypeRecord* subtypes;
    const char* name;
    int32_t count;
};

extern const TransitionTypeRecord z_TransitionTable[];
extern const int32_t z_nNumberTransitionTypes;
