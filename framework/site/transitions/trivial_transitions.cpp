// The generators that give the whole rectangle: no transition, the slides (the site moves
// itself) and the fades (the surface fades the picture).
#include "framework/site/transitions/transition_generators.h"

namespace {

stQZRegion* WholeTransitionRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, tranLines* lines)
{
    if (lines)
        lines->Destroy();
    return QZCreateRectRegion(left, top, right - left, bottom - top);
}

}  // namespace

#define TRANSITION_WHOLE_SHAPE(name)                                                                    \
    stQZRegion* name(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t /*completeness*/, \
                     IUnknown* /*context*/, tranLines* lines)                                           \
    {                                                                                                   \
        return WholeTransitionRectangle(left, top, right, bottom, lines);                               \
    }

TRANSITION_WHOLE_SHAPE(DefaultTransition)
TRANSITION_WHOLE_SHAPE(SlideFromLeft)
TRANSITION_WHOLE_SHAPE(SlideFromTop)
TRANSITION_WHOLE_SHAPE(SlideFromRight)
TRANSITION_WHOLE_SHAPE(SlideFromBottom)
TRANSITION_WHOLE_SHAPE(Crossfade)
TRANSITION_WHOLE_SHAPE(FadeToColor)
TRANSITION_WHOLE_SHAPE(FadeFromColor)

#undef TRANSITION_WHOLE_SHAPE
