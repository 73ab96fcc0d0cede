/*
 * Lists two transition types that share one generator, which ignores completeness, returns the
 * full rectangle and empties the border list.
 */
#include "framework/site/transition_table.h"

stQZRegion* DefaultTransition(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t /*completeness*/,
                              IUnknown* /*context*/, tranLines* lines)
{
    if (lines)
        lines->Destroy();
    return QZCreateRectRegion(left, top, right - left, bottom - top);
}

namespace {

const TransitionSubtypeRecord z_defaultTable[] = {{"DefaultTransition", 0, &DefaultTransition}};
const TransitionSubtypeRecord z_barWipeTable[] = {{"topToBottom", 2, &DefaultTransition}};

}  // namespace

const TransitionTypeRecord z_TransitionTable[] = {
    {z_defaultTable, "noTransition", 1},
    {z_barWipeTable, "barWipe", 1},
};
// Must match the row count above, because code that sees only the extern declaration cannot
// measure the array.
const int32_t z_nNumberTransitionTypes = 2;
