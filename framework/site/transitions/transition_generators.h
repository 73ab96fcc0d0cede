// The shape generators of the transition table, each with the TransitionFunc signature.
#pragma once

#include "framework/site/transitions/transition_table.h"

// The whole rectangle at every completeness; the list, when given, is emptied. The site moves
// itself for the slides and fades its picture for the fades.
stQZRegion* DefaultTransition(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                              tranLines* lines);
// The slides and fades answer as DefaultTransition does: their seven fingerprint rows carry the
// noTransition value. Because the results are equal, that test cannot tell when the table mixes
// two of them up.
stQZRegion* SlideFromLeft(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                          tranLines* lines);
// Left, top, right, bottom and completeness are all int32_t, so arguments in the wrong order still
// compile. TransitionFunc fixes the order, and the table calls its generators through that type.
stQZRegion* SlideFromTop(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                         tranLines* lines);
stQZRegion* SlideFromRight(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                           tranLines* lines);
// The caller owns the returned region and releases it with QZDestroyRegion. The fingerprint test
// also allows for a null result, so check the pointer before reading its count or boxes.
stQZRegion* SlideFromBottom(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                            tranLines* lines);
// The fingerprint test passes completeness from 0 to 1000 with both ends included, so a generator
// has to give an answer at 0 as well, for example without dividing by it.
stQZRegion* Crossfade(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                      tranLines* lines);
stQZRegion* FadeToColor(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                        tranLines* lines);
// A new generator needs a declaration here, an entry in the transition table and a row in the
// fingerprint test, which stops at the first subtype it has no row for.
stQZRegion* FadeFromColor(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                          tranLines* lines);

// Edge, iris, shape, clock, radial and matrix wipes.
stQZRegion* EdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                     tranLines* lines);
// From EdgeWipe on, the declarations run in the same order as the fingerprint rows from barWipe to
// waterfallWipe, 133 of each, so a name can be matched to a SMIL type and subtype by its place.
// The comments below use that matching. This one falls on barWipe topToBottom, whose value differs
// from that of the slides, so it is a wipe in spite of its name.
stQZRegion* SlideVerticalEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                  tranLines* lines);
// The four boxWipe corners go clockwise here: top left, top right, bottom right, bottom left. The
// corner sweeps further down, from RotatingTopLeftRadial, go the other way round.
stQZRegion* TopLeftEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                            tranLines* lines);
stQZRegion* TopRightEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                             tranLines* lines);
stQZRegion* BottomRightEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                tranLines* lines);
stQZRegion* BottomLeftEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                               tranLines* lines);
// The boxWipe rows that start from the middle of a side. The middle is not always a whole number:
// the tile from 13 to 110 has it at 61.5, and the side that gets the odd column is part of the
// tested result.
stQZRegion* TopCenterEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                              tranLines* lines);
stQZRegion* CenterRightEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                tranLines* lines);
stQZRegion* BottomCenterEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                 tranLines* lines);
stQZRegion* LeftCenterEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                               tranLines* lines);
// Matches fourBoxWipe cornersIn, and FourBoxEdgeWipe matches cornersOut. The result can be several
// boxes in one region, and joining them in another order counts as a change even when the area is
// the same.
stQZRegion* FourCornerEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                               tranLines* lines);
stQZRegion* FourBoxEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                            tranLines* lines);
// Matches barnDoorWipe vertical, with horizontal next. The tested tiles are wider than they are
// high, so the boxes of one are not those of the other with x and y exchanged; check both after
// changing code they share.
stQZRegion* BarnVerticalEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                 tranLines* lines);
stQZRegion* BarnHorizontalEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                   tranLines* lines);
stQZRegion* DiagonaLeftOutEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                   tranLines* lines);
stQZRegion* DiagonaRightOutEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                    tranLines* lines);
// Matches diagonalWipe topLeft, with topRight next. The names are close to those of the diagonal
// barn doors above and the signature is the same, so a mix-up in the table compiles; the
// fingerprints are what catch it.
stQZRegion* DiagonalLeftDownEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                     tranLines* lines);
stQZRegion* DiagonalRightDownEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                      tranLines* lines);
// Matches bowTieWipe vertical. Its parts come from opposite sides, so where they meet depends on
// how the middle is rounded: the tile from 29 to 90 is 61 high and has its middle at 59.5.
stQZRegion* VerticalBowTieEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                   tranLines* lines);
stQZRegion* HorizontalBowTieEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                     tranLines* lines);
// Matches miscDiagonalWipe doubleBarnDoor, with doubleDiamond next. Neither subtype has a
// direction, and the two have different fingerprints, so one cannot stand in for the other.
stQZRegion* DiagonaCrossEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                 tranLines* lines);
stQZRegion* DiagonalBoxEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                tranLines* lines);
// The veeWipe rows run down, left, up, right, while the names run plain, Right, Bottom, Left.
// FilledVRightEdgeWipe therefore falls on left and FilledVLeftEdgeWipe on right: match these by
// place and not by the word in the name.
stQZRegion* FilledVEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                            tranLines* lines);
stQZRegion* FilledVRightEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                 tranLines* lines);
stQZRegion* FilledVBottomEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                  tranLines* lines);
stQZRegion* FilledVLeftEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                tranLines* lines);
// The barnVeeWipe rows repeat the veeWipe order, so here too Right falls on left and Left on
// right.
stQZRegion* HollowVEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                            tranLines* lines);
stQZRegion* HollowVRightEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                 tranLines* lines);
stQZRegion* HollowVBottomEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                  tranLines* lines);
stQZRegion* HollowVLeftEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                tranLines* lines);
// Falls on zigZagWipe leftToRight, and HorizontalZigZagEdgeWipe on topToBottom. The name gives the
// line of the edge and the subtype gives the way it moves, at right angles to it.
stQZRegion* VerticalZigZagEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                   tranLines* lines);
stQZRegion* HorizontalZigZagEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                     tranLines* lines);
// For barnZigZagWipe the words agree: Vertical falls on vertical and Horizontal on horizontal,
// unlike the single zigzags above.
stQZRegion* VerticalBarnZigZagEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                       tranLines* lines);
stQZRegion* HorizontalBarnZigZagEdgeWipe(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                         tranLines* lines);
// Matches irisWipe rectangle, with diamond next. One box can hold a rectangle, while a diamond
// needs a new box wherever its width changes from one row to the next.
stQZRegion* RectangleIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                          tranLines* lines);
stQZRegion* DiamondIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                        tranLines* lines);
// The triangleWipe rows run up, right, down, left, and here the names agree with them, the plain
// name being up and UpsideDown being down.
stQZRegion* TriangleIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                         tranLines* lines);
stQZRegion* TriangleRightIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                              tranLines* lines);
stQZRegion* TriangleUpsideDownIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                   tranLines* lines);
stQZRegion* TriangleLeftIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                             tranLines* lines);
// Same order as the triangles, for arrowHeadWipe. The notch makes the outline concave, so a single
// row can be cut into two boxes where a triangle has one.
stQZRegion* ArrowHeadIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                          tranLines* lines);
stQZRegion* ArrowHeadRightIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                               tranLines* lines);
stQZRegion* ArrowHeadUpsideDownIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                    tranLines* lines);
stQZRegion* ArrowHeadLeftIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                              tranLines* lines);
// Matches pentagonWipe up. PentagonUpsideDownLeftIris falls on down; the Left in its name has no
// counterpart in the subtype.
stQZRegion* PentagonIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                         tranLines* lines);
stQZRegion* PentagonUpsideDownLeftIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                       tranLines* lines);
// Falls on hexagonWipe horizontal, and the plain HexagonIris on vertical. For the ovals and cat
// eyes below it is the reverse: there the plain name is horizontal and Side is vertical.
stQZRegion* HexagonSideIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                            tranLines* lines);
stQZRegion* HexagonIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                        tranLines* lines);
// Matches ellipseWipe circle. A circle has to reach the corners to cover a tile: centred on 160 x
// 90 it needs a radius of about 91.8, the root of 80 squared plus 45 squared, and so runs well
// past the top and bottom before the tile is full.
stQZRegion* CircleIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                       tranLines* lines);
// Falls on ellipseWipe horizontal, and OvalSideIris on vertical.
stQZRegion* OvalIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                     tranLines* lines);
stQZRegion* OvalSideIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                         tranLines* lines);
// Falls on eyeWipe horizontal, and CatEyeSideIris on vertical, as with the ovals.
stQZRegion* CatEyeIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                       tranLines* lines);
stQZRegion* CatEyeSideIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                           tranLines* lines);
// Matches roundRectWipe horizontal, with vertical next. Rows between the rounded corners have the
// same left and right and can share a box; the corner rows need boxes of their own.
stQZRegion* RoundRectHorizontal(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                tranLines* lines);
stQZRegion* RoundRectVeritical(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                               tranLines* lines);
// The starWipe rows run fourPoint, fivePoint, sixPoint. An upright five-pointed star is not the
// same above and below its centre, so its lower half cannot be had by mirroring the upper one.
stQZRegion* FourPointStarIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                              tranLines* lines);
stQZRegion* FivePointStarIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                              tranLines* lines);
stQZRegion* SixPointStarIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                             tranLines* lines);
// Matches miscShapeWipe heart, with keyhole next. The two lobes of a heart leave a gap at the top,
// so the upper rows can hold two boxes each.
stQZRegion* HeartIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                      tranLines* lines);
stQZRegion* KeyHoleIris(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                        tranLines* lines);
// The clockWipe rows start at twelve, three, six and nine. On a 160 x 90 tile a hand leaving
// twelve reaches the first corner at about 60.6 degrees, not 45, because the tile is not square.
// If the angle grows evenly over a full turn, that is near completeness 168.
stQZRegion* RotatingTopRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                              tranLines* lines);
stQZRegion* RotatingRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                tranLines* lines);
stQZRegion* RotatingBottomRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                 tranLines* lines);
stQZRegion* RotatingLeftRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                               tranLines* lines);
// The pinWheelWipe rows run twoBladeVertical, twoBladeHorizontal, fourBlade. Two blades cover the
// tile after half a turn and four after a quarter, so at an even pace completeness 500 means 90
// degrees for the first two and 45 for RotatingQuadrantRadial.
stQZRegion* RotatingTopBottomRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                    tranLines* lines);
stQZRegion* RotatingLeftRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                    tranLines* lines);
stQZRegion* RotatingQuadrantRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                   tranLines* lines);
// The first four singleSweepWipe rows, clockwise from top, right, bottom and left. A hand fixed in
// the middle of a side sweeps 180 degrees to cross the whole tile.
stQZRegion* Top180Radial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                         tranLines* lines);
stQZRegion* Right180Radial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                           tranLines* lines);
stQZRegion* Bottom180Radial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                            tranLines* lines);
stQZRegion* Left180Radial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                          tranLines* lines);
// The corner sweeps of singleSweepWipe. The turn alternates, which the names do not show:
// clockwise from top left, counter-clockwise from bottom left, clockwise from bottom right,
// counter-clockwise from top right. A hand in a corner needs 90 degrees to cross the tile.
stQZRegion* RotatingTopLeftRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                  tranLines* lines);
stQZRegion* RotatingBottomLeftRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                     tranLines* lines);
stQZRegion* RotatingBottomRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                      tranLines* lines);
stQZRegion* RotatingTopRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                   tranLines* lines);
// Falls on fanWipe centerTop, and RightToLeft180Radial on centerRight. The names give two sides,
// but the rows are those of a single fan and not of doubleFanWipe.
stQZRegion* TopBottom180Radial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                               tranLines* lines);
stQZRegion* RightToLeft180Radial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                 tranLines* lines);
// The remaining fanWipe rows, clockwise from top to left. A fan opens to both sides at once, so it
// has two moving edges where a single sweep has one.
stQZRegion* OpenVTopRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                           tranLines* lines);
stQZRegion* OpenVRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                             tranLines* lines);
stQZRegion* OpenVBottomRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                              tranLines* lines);
stQZRegion* OpenVLeftRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                            tranLines* lines);
// The doubleFanWipe rows: the two 90 names fall on fanOutVertical and fanOutHorizontal, the two
// OpenV names after them on fanInVertical and fanInHorizontal. This name begins with a small
// letter, and the table has to spell it the same way.
stQZRegion* topBottom90Radial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                              tranLines* lines);
stQZRegion* RightToLeft90Radial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                tranLines* lines);
stQZRegion* OpenVTopBottomRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                 tranLines* lines);
stQZRegion* OpenVLeftRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                 tranLines* lines);
// Falls on doubleSweepWipe parallelVertical. CounterRotatingLeftRightRadial next to it falls on
// parallelDiagonal, though its name says nothing of a diagonal.
stQZRegion* CounterRotatingTopBottomRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                           tranLines* lines);
stQZRegion* CounterRotatingLeftRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                           tranLines* lines);
// Falls on doubleSweepWipe oppositeVertical, with oppositeHorizontal next.
stQZRegion* DoubleRotatingTopBottomRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                          tranLines* lines);
stQZRegion* DoubleRotatingLeftRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                          tranLines* lines);
// Falls on doubleSweepWipe parallelDiagonalTopLeft, with parallelDiagonalBottomLeft next. The
// names give both corners, the subtypes only the first.
stQZRegion* RotatingTopLeftBottomRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                             tranLines* lines);
stQZRegion* RotatingBottomLeftTopRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                             tranLines* lines);
// The saloonDoorWipe rows go top, left, bottom, right, which is counter-clockwise, while the fans
// above go clockwise. Copying an order from one group to the other would exchange left and right.
stQZRegion* RotatingTopLeftRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                       tranLines* lines);
stQZRegion* RotatingLeftTopBottomRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                        tranLines* lines);
stQZRegion* RotatingBottomLeftRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                          tranLines* lines);
stQZRegion* RotatingRightTopBottomRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                         tranLines* lines);
// The windshieldWipe rows run right, up, vertical, horizontal, so the Top in the next name goes
// with up.
stQZRegion* RotatingDoubleCenterRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                            tranLines* lines);
stQZRegion* RotatingDoubleCenterTopRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                          tranLines* lines);
stQZRegion* RotatingDoubleCenterTopBottomRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                                tranLines* lines);
stQZRegion* RotatingDoubleCenterLeftRightRadial(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                                tranLines* lines);
// Matches snakeWipe topLeftHorizontal and begins the matrix wipes, which fill the tile cell by
// cell. The fourth test tile is 97 x 61, both primes, so no grid of several rows or columns
// divides it evenly. Neighbouring cells must take their common edge from the same rounding, or a
// gap or an overlap appears.
stQZRegion* HorizontalMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                             tranLines* lines);
stQZRegion* VerticalMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                           tranLines* lines);
// The snakeWipe diagonals, by starting corner clockwise from top left. The cells filled at one
// moment can touch only at their corners, so they do not always join into larger boxes.
stQZRegion* TopLeftDiagonalMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                  tranLines* lines);
stQZRegion* TopRightDiagonalMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                   tranLines* lines);
stQZRegion* BottomRightDiagonalMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                      tranLines* lines);
stQZRegion* BottomLeftDiagonalMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                     tranLines* lines);
// The clockwise spiralWipe rows, by starting corner: top left, top right, bottom right, bottom
// left.
stQZRegion* ClockwiseTopLeftMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                   tranLines* lines);
stQZRegion* ClockwiseTopRightMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                    tranLines* lines);
stQZRegion* ClockwiseBottomRightMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                       tranLines* lines);
stQZRegion* ClockwiseBottomLeftMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                      tranLines* lines);
// The same four corners with the turn reversed. Mirroring finished boxes is not the same as
// walking the mirrored path: on the tile from 13 to 110, half of 97 rounded down puts an edge at
// 61, and mirroring moves it to 123 minus 61, which is 62.
stQZRegion* CounterClockwiseTopLeftMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                          tranLines* lines);
stQZRegion* CounterClockwiseTopRightMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                           tranLines* lines);
stQZRegion* CounterClockwiseBottomRightMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                              tranLines* lines);
stQZRegion* CounterClockwiseBottomLeftMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                             tranLines* lines);
// The parallelSnakesWipe rows begin with verticalTopSame and verticalBottomSame, where both snakes
// start at the same end.
stQZRegion* VerticalStartTopMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                   tranLines* lines);
stQZRegion* VerticalStartBottomMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                      tranLines* lines);
// Falls on parallelSnakesWipe verticalTopLeftOpposite, with verticalBottomLeftOpposite next. The
// snakes start at opposite ends, and the subtype tells where the left one starts, which the name
// leaves out.
stQZRegion* VerticalStartTopOppositeMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                           tranLines* lines);
stQZRegion* VerticalStartBottomOppositeMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                              tranLines* lines);
// Falls on parallelSnakesWipe horizontalLeftSame, with horizontalRightSame next.
stQZRegion* HorizontalStartLeftMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                      tranLines* lines);
stQZRegion* HorizontalStartRightMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                       tranLines* lines);
// Falls on parallelSnakesWipe horizontalTopLeftOpposite, with horizontalTopRightOpposite next;
// here the subtype tells where the top snake starts.
stQZRegion* HorizontalStartLeftOppositeMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                              tranLines* lines);
stQZRegion* HorizontalStartRightOppositeMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                               tranLines* lines);
// The last two parallelSnakesWipe rows, diagonalBottomLeftOpposite and then
// diagonalTopLeftOpposite. The names do not mention snakes or a matrix, but by place they belong
// to this group.
stQZRegion* DoubleDiagonalBottom(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                 tranLines* lines);
stQZRegion* DoubleDiagonalTop(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                              tranLines* lines);
// The boxSnakesWipe rows twoBoxTop, twoBoxBottom, twoBoxLeft and twoBoxRight, in that order.
stQZRegion* DoubleSpiralTopMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                  tranLines* lines);
stQZRegion* DoubleSpiralBottomMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                     tranLines* lines);
stQZRegion* DoubleSpiralLeftMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                   tranLines* lines);
stQZRegion* DoubleSpiralRightMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                    tranLines* lines);
// Falls on boxSnakesWipe fourBoxVertical, with fourBoxHorizontal next. Quarters of an odd tile are
// not equal: 97 x 61 splits into 48 and 49 columns and 30 and 31 rows, so boxes worked out for one
// quarter cannot simply be shifted to the others.
stQZRegion* QuadSpiralVerticalMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                     tranLines* lines);
stQZRegion* QuadSpiralHorizontalMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                       tranLines* lines);
// The waterfallWipe rows run verticalLeft, verticalRight, horizontalLeft, horizontalRight, and the
// names agree with them.
stQZRegion* VerticalWaterfallLeftMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                        tranLines* lines);
stQZRegion* VerticalWaterfallRightMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                         tranLines* lines);
stQZRegion* HorizontalWaterfallLeftMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                          tranLines* lines);
// The matching by place ends here. The fingerprint rows go on with the slides and fades, which are
// declared at the top of this header.
stQZRegion* HorizontalWaterfallRightMatrix(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t completeness, IUnknown* context,
                                           tranLines* lines);
