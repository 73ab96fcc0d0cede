// The transition generators whose own shapes are not written yet: each gives the whole
// rectangle with no border segments.
#include "framework/site/transitions/transition_generators.h"

// Defines a family of generators with one shared signature, each handing its arguments unchanged
// to DefaultTransition, so completeness selects no shape at this level. The parameters keep the
// order in which generators are called: the four rectangle edges, completeness, context and the
// border list. Changing that list in the macro changes the type of every function made from it,
// and they would no longer fit a pointer or declaration with the present signature.
#define TRANSITION_PENDING_SHAPE(name)                                                                            \
    stQZRegion* name(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context, \
                     tranLines* lines)                                                                            \
    {                                                                                                             \
        return DefaultTransition(left, top, right, bottom, completeness, context, lines);                         \
    }

// Each line expands to a complete function definition, which is why no semicolon follows; this one
// defines HorizontalMatrix with the seven parameters above. When a generator gets a shape of its
// own, its line has to go in the same change, since two definitions of the same name and signature
// clash at build time.
TRANSITION_PENDING_SHAPE(HorizontalMatrix)
TRANSITION_PENDING_SHAPE(VerticalMatrix)
TRANSITION_PENDING_SHAPE(TopLeftDiagonalMatrix)
TRANSITION_PENDING_SHAPE(TopRightDiagonalMatrix)
TRANSITION_PENDING_SHAPE(BottomRightDiagonalMatrix)
TRANSITION_PENDING_SHAPE(BottomLeftDiagonalMatrix)
TRANSITION_PENDING_SHAPE(ClockwiseTopLeftMatrix)
TRANSITION_PENDING_SHAPE(ClockwiseTopRightMatrix)
TRANSITION_PENDING_SHAPE(ClockwiseBottomRightMatrix)
TRANSITION_PENDING_SHAPE(ClockwiseBottomLeftMatrix)
TRANSITION_PENDING_SHAPE(CounterClockwiseTopLeftMatrix)
TRANSITION_PENDING_SHAPE(CounterClockwiseTopRightMatrix)
TRANSITION_PENDING_SHAPE(CounterClockwiseBottomRightMatrix)
TRANSITION_PENDING_SHAPE(CounterClockwiseBottomLeftMatrix)
TRANSITION_PENDING_SHAPE(VerticalStartTopMatrix)
TRANSITION_PENDING_SHAPE(VerticalStartBottomMatrix)
TRANSITION_PENDING_SHAPE(VerticalStartTopOppositeMatrix)
TRANSITION_PENDING_SHAPE(VerticalStartBottomOppositeMatrix)
TRANSITION_PENDING_SHAPE(HorizontalStartLeftMatrix)
TRANSITION_PENDING_SHAPE(HorizontalStartRightMatrix)
TRANSITION_PENDING_SHAPE(HorizontalStartLeftOppositeMatrix)
TRANSITION_PENDING_SHAPE(HorizontalStartRightOppositeMatrix)
TRANSITION_PENDING_SHAPE(DoubleDiagonalBottom)
TRANSITION_PENDING_SHAPE(DoubleDiagonalTop)
TRANSITION_PENDING_SHAPE(DoubleSpiralTopMatrix)
TRANSITION_PENDING_SHAPE(DoubleSpiralBottomMatrix)
TRANSITION_PENDING_SHAPE(DoubleSpiralLeftMatrix)
TRANSITION_PENDING_SHAPE(DoubleSpiralRightMatrix)
TRANSITION_PENDING_SHAPE(QuadSpiralVerticalMatrix)
TRANSITION_PENDING_SHAPE(QuadSpiralHorizontalMatrix)
TRANSITION_PENDING_SHAPE(VerticalWaterfallLeftMatrix)
TRANSITION_PENDING_SHAPE(VerticalWaterfallRightMatrix)
TRANSITION_PENDING_SHAPE(HorizontalWaterfallLeftMatrix)
TRANSITION_PENDING_SHAPE(HorizontalWaterfallRightMatrix)

#undef TRANSITION_PENDING_SHAPE
