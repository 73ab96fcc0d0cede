/*
 * Holds the constant data that turns a type name and a subtype name into a generator function and
 * its wipe code. Each transition type has its own array of subtype rows, private to this
 * translation unit and reached through z_TransitionTable, whose rows carry the array, the type's
 * name and the number of its subtypes. A lookup first matches the type and then walks that many
 * subtype rows. Subtype names are unique only within their type: "vertical" and "left", for
 * instance, stand in several arrays. Everything is constant-initialised, so the tables can be read
 * even while other static objects are being constructed.
 */
#include "framework/site/transitions/transition_table.h"

#include "framework/site/transitions/transition_generators.h"

namespace {

// Code -1 appears here and in the slide and fade arrays, eight rows in all, so it cannot be used
// to find a row. The other codes each occur once.
const TransitionSubtypeRecord z_defaultTable[] = {
    {&DefaultTransition, -1, "DefaultTransition"},
};
// The string is what a lookup compares; the generator's identifier often says something else, as
// EdgeWipe does for "leftToRight". Renaming a function is harmless, but changing a string changes
// which names are accepted.
const TransitionSubtypeRecord z_barWipeTable[] = {
    {&EdgeWipe, 1, "leftToRight"},
    {&SlideVerticalEdgeWipe, 2, "topToBottom"},
};
// Two runs of codes share this type: 3 to 6 for the corners and 23 to 26 for the middles of the
// sides. A type therefore cannot be worked out from a code range; 21 and 22 belong to
// barnDoorWipe.
const TransitionSubtypeRecord z_boxWipeTable[] = {
    {&TopLeftEdgeWipe, 3, "topLeft"},
    {&TopRightEdgeWipe, 4, "topRight"},
    {&BottomRightEdgeWipe, 5, "bottomRight"},
    {&BottomLeftEdgeWipe, 6, "bottomLeft"},
    {&TopCenterEdgeWipe, 23, "topCenter"},
    {&CenterRightEdgeWipe, 24, "rightCenter"},
    {&BottomCenterEdgeWipe, 25, "bottomCenter"},
    {&LeftCenterEdgeWipe, 26, "leftCenter"},
};
const TransitionSubtypeRecord z_fourBoxTable[] = {
    {&FourCornerEdgeWipe, 7, "cornersIn"},
    {&FourBoxEdgeWipe, 8, "cornersOut"},
};
// Codes 45 and 46 sit between those of bowTieWipe (43, 44) and miscDiagonalWipe (47, 48), so the
// order of the arrays is not the order of the codes.
const TransitionSubtypeRecord z_barnDoorTable[] = {
    {&BarnVerticalEdgeWipe, 21, "vertical"},
    {&BarnHorizontalEdgeWipe, 22, "horizontal"},
    {&DiagonaLeftOutEdgeWipe, 45, "diagonalBottomLeft"},
    {&DiagonaRightOutEdgeWipe, 46, "diagonalTopLeft"},
};
const TransitionSubtypeRecord z_diagonalTable[] = {
    {&DiagonalLeftDownEdgeWipe, 41, "topLeft"},
    {&DiagonalRightDownEdgeWipe, 42, "topRight"},
};
const TransitionSubtypeRecord z_bowTieTable[] = {
    {&VerticalBowTieEdgeWipe, 43, "vertical"},
    {&HorizontalBowTieEdgeWipe, 44, "horizontal"},
};
const TransitionSubtypeRecord z_miscDiagonalTable[] = {
    {&DiagonaCrossEdgeWipe, 47, "doubleBarnDoor"},
    {&DiagonalBoxEdgeWipe, 48, "doubleDiamond"},
};
// The words cross over on purpose of the data: FilledVRightEdgeWipe answers to "left" and
// FilledVLeftEdgeWipe to "right". Making strings and identifiers agree would swap the shapes that
// existing names select.
const TransitionSubtypeRecord z_veeTable[] = {
    {&FilledVEdgeWipe, 61, "down"},
    {&FilledVRightEdgeWipe, 62, "left"},
    {&FilledVBottomEdgeWipe, 63, "up"},
    {&FilledVLeftEdgeWipe, 64, "right"},
};
// Same order and same left and right crossing as z_veeTable, with each code four higher: "down" is
// 61 there and 65 here.
const TransitionSubtypeRecord z_barnVeeTable[] = {
    {&HollowVEdgeWipe, 65, "down"},
    {&HollowVRightEdgeWipe, 66, "left"},
    {&HollowVBottomEdgeWipe, 67, "up"},
    {&HollowVLeftEdgeWipe, 68, "right"},
};
// The subtype names the direction of travel and the generator the line of the edge, so the
// vertical zigzag goes with "leftToRight".
const TransitionSubtypeRecord z_zigZagTable[] = {
    {&VerticalZigZagEdgeWipe, 71, "leftToRight"},
    {&HorizontalZigZagEdgeWipe, 72, "topToBottom"},
};
const TransitionSubtypeRecord z_barnZigZagTable[] = {
    {&VerticalBarnZigZagEdgeWipe, 73, "vertical"},
    {&HorizontalBarnZigZagEdgeWipe, 74, "horizontal"},
};
const TransitionSubtypeRecord z_irisTable[] = {
    {&RectangleIris, 101, "rectangle"},
    {&DiamondIris, 102, "diamond"},
};
// Here "right" and "left" do match the generators' identifiers, unlike in the two vee arrays, so
// rows cannot be copied from one kind to the other by pattern.
const TransitionSubtypeRecord z_triangleTable[] = {
    {&TriangleIris, 103, "up"},
    {&TriangleRightIris, 104, "right"},
    {&TriangleUpsideDownIris, 105, "down"},
    {&TriangleLeftIris, 106, "left"},
};
// Runs parallel to z_triangleTable, each code four higher: "up" is 103 there and 107 here.
const TransitionSubtypeRecord z_arrowHeadTable[] = {
    {&ArrowHeadIris, 107, "up"},
    {&ArrowHeadRightIris, 108, "right"},
    {&ArrowHeadUpsideDownIris, 109, "down"},
    {&ArrowHeadLeftIris, 110, "left"},
};
const TransitionSubtypeRecord z_pentagonTable[] = {
    {&PentagonIris, 111, "up"},
    {&PentagonUpsideDownLeftIris, 112, "down"},
};
// The Side variant is the "horizontal" one here, but the "vertical" one in z_ellipseTable and
// z_eyeTable.
const TransitionSubtypeRecord z_hexagonTable[] = {
    {&HexagonSideIris, 113, "horizontal"},
    {&HexagonIris, 114, "vertical"},
};
// Codes jump from 114 to 119 at this point; no row carries 115 to 118, and 126 is likewise absent
// before the stars.
const TransitionSubtypeRecord z_ellipseTable[] = {
    {&CircleIris, 119, "circle"},
    {&OvalIris, 120, "horizontal"},
    {&OvalSideIris, 121, "vertical"},
};
const TransitionSubtypeRecord z_eyeTable[] = {
    {&CatEyeIris, 122, "horizontal"},
    {&CatEyeSideIris, 123, "vertical"},
};
const TransitionSubtypeRecord z_roundRectTable[] = {
    {&RoundRectHorizontal, 124, "horizontal"},
    {&RoundRectVeritical, 125, "vertical"},
};
const TransitionSubtypeRecord z_starTable[] = {
    {&FourPointStarIris, 127, "fourPoint"},
    {&FivePointStarIris, 128, "fivePoint"},
    {&SixPointStarIris, 129, "sixPoint"},
};
const TransitionSubtypeRecord z_miscShapeTable[] = {
    {&HeartIris, 130, "heart"},
    {&KeyHoleIris, 131, "keyhole"},
};
const TransitionSubtypeRecord z_clockTable[] = {
    {&RotatingTopRadial, 201, "clockwiseTwelve"},
    {&RotatingRightRadial, 202, "clockwiseThree"},
    {&RotatingBottomRadial, 203, "clockwiseSix"},
    {&RotatingLeftRadial, 204, "clockwiseNine"},
};
const TransitionSubtypeRecord z_pinWheelTable[] = {
    {&RotatingTopBottomRadial, 205, "twoBladeVertical"},
    {&RotatingLeftRightRadial, 206, "twoBladeHorizontal"},
    {&RotatingQuadrantRadial, 207, "fourBlade"},
};
// Rows mix clockwise and counterclockwise names, and the codes come in two runs, 221 to 224 and
// 241 to 244. The codes in between, such as 225 and 231, belong to other types.
const TransitionSubtypeRecord z_singleSweepTable[] = {
    {&Top180Radial, 221, "clockwiseTop"},
    {&Right180Radial, 222, "clockwiseRight"},
    {&Bottom180Radial, 223, "clockwiseBottom"},
    {&Left180Radial, 224, "clockwiseLeft"},
    {&RotatingTopLeftRadial, 241, "clockwiseTopLeft"},
    {&RotatingBottomLeftRadial, 242, "counterClockwiseBottomLeft"},
    {&RotatingBottomRightRadial, 243, "clockwiseBottomRight"},
    {&RotatingTopRightRadial, 244, "counterClockwiseTopRight"},
};
// Shares its code runs with z_doubleFanTable: 211 and 212 here continue as 213 and 214 there, and
// 231 to 234 as 235 and 236.
const TransitionSubtypeRecord z_fanTable[] = {
    {&TopBottom180Radial, 211, "centerTop"},
    {&RightToLeft180Radial, 212, "centerRight"},
    {&OpenVTopRadial, 231, "top"},
    {&OpenVRightRadial, 232, "right"},
    {&OpenVBottomRadial, 233, "bottom"},
    {&OpenVLeftRadial, 234, "left"},
};
const TransitionSubtypeRecord z_doubleFanTable[] = {
    {&topBottom90Radial, 213, "fanOutVertical"},
    {&RightToLeft90Radial, 214, "fanOutHorizontal"},
    {&OpenVTopBottomRadial, 235, "fanInVertical"},
    {&OpenVLeftRightRadial, 236, "fanInHorizontal"},
};
const TransitionSubtypeRecord z_doubleSweepTable[] = {
    {&CounterRotatingTopBottomRadial, 225, "parallelVertical"},
    {&CounterRotatingLeftRightRadial, 226, "parallelDiagonal"},
    {&DoubleRotatingTopBottomRadial, 227, "oppositeVertical"},
    {&DoubleRotatingLeftRightRadial, 228, "oppositeHorizontal"},
    {&RotatingTopLeftBottomRightRadial, 245, "parallelDiagonalTopLeft"},
    {&RotatingBottomLeftTopRightRadial, 246, "parallelDiagonalBottomLeft"},
};
const TransitionSubtypeRecord z_saloonDoorTable[] = {
    {&RotatingTopLeftRightRadial, 251, "top"},
    {&RotatingLeftTopBottomRadial, 252, "left"},
    {&RotatingBottomLeftRightRadial, 253, "bottom"},
    {&RotatingRightTopBottomRadial, 254, "right"},
};
const TransitionSubtypeRecord z_windshieldTable[] = {
    {&RotatingDoubleCenterRightRadial, 261, "right"},
    {&RotatingDoubleCenterTopRadial, 262, "up"},
    {&RotatingDoubleCenterTopBottomRadial, 263, "vertical"},
    {&RotatingDoubleCenterLeftRightRadial, 264, "horizontal"},
};
const TransitionSubtypeRecord z_snakeTable[] = {
    {&HorizontalMatrix, 301, "topLeftHorizontal"},
    {&VerticalMatrix, 302, "topLeftVertical"},
    {&TopLeftDiagonalMatrix, 303, "topLeftDiagonal"},
    {&TopRightDiagonalMatrix, 304, "topRightDiagonal"},
    {&BottomRightDiagonalMatrix, 305, "bottomRightDiagonal"},
    {&BottomLeftDiagonalMatrix, 306, "bottomLeftDiagonal"},
};
// The four clockwise rows come first and the counterclockwise ones follow in the same corner
// order, so a corner's two codes differ by four: "topLeftClockwise" is 310 and
// "topLeftCounterClockwise" 314.
const TransitionSubtypeRecord z_spiralTable[] = {
    {&ClockwiseTopLeftMatrix, 310, "topLeftClockwise"},
    {&ClockwiseTopRightMatrix, 311, "topRightClockwise"},
    {&ClockwiseBottomRightMatrix, 312, "bottomRightClockwise"},
    {&ClockwiseBottomLeftMatrix, 313, "bottomLeftClockwise"},
    {&CounterClockwiseTopLeftMatrix, 314, "topLeftCounterClockwise"},
    {&CounterClockwiseTopRightMatrix, 315, "topRightCounterClockwise"},
    {&CounterClockwiseBottomRightMatrix, 316, "bottomRightCounterClockwise"},
    {&CounterClockwiseBottomLeftMatrix, 317, "bottomLeftCounterClockwise"},
};
// The longest array; its count in z_TransitionTable is 10.
const TransitionSubtypeRecord z_parallelSnakesTable[] = {
    {&VerticalStartTopMatrix, 320, "verticalTopSame"},
    {&VerticalStartBottomMatrix, 321, "verticalBottomSame"},
    {&VerticalStartTopOppositeMatrix, 322, "verticalTopLeftOpposite"},
    {&VerticalStartBottomOppositeMatrix, 323, "verticalBottomLeftOpposite"},
    {&HorizontalStartLeftMatrix, 324, "horizontalLeftSame"},
    {&HorizontalStartRightMatrix, 325, "horizontalRightSame"},
    {&HorizontalStartLeftOppositeMatrix, 326, "horizontalTopLeftOpposite"},
    {&HorizontalStartRightOppositeMatrix, 327, "horizontalTopRightOpposite"},
    {&DoubleDiagonalBottom, 328, "diagonalBottomLeftOpposite"},
    {&DoubleDiagonalTop, 329, "diagonalTopLeftOpposite"},
};
const TransitionSubtypeRecord z_boxSnakesTable[] = {
    {&DoubleSpiralTopMatrix, 340, "twoBoxTop"},
    {&DoubleSpiralBottomMatrix, 341, "twoBoxBottom"},
    {&DoubleSpiralLeftMatrix, 342, "twoBoxLeft"},
    {&DoubleSpiralRightMatrix, 343, "twoBoxRight"},
    {&QuadSpiralVerticalMatrix, 344, "fourBoxVertical"},
    {&QuadSpiralHorizontalMatrix, 345, "fourBoxHorizontal"},
};
const TransitionSubtypeRecord z_waterfallTable[] = {
    {&VerticalWaterfallLeftMatrix, 350, "verticalLeft"},
    {&VerticalWaterfallRightMatrix, 351, "verticalRight"},
    {&HorizontalWaterfallLeftMatrix, 352, "horizontalLeft"},
    {&HorizontalWaterfallRightMatrix, 353, "horizontalRight"},
};
// None of these rows has a wipe code, so the name is the only way to tell them apart.
const TransitionSubtypeRecord z_slideTable[] = {
    {&SlideFromLeft, -1, "fromLeft"},
    {&SlideFromTop, -1, "fromTop"},
    {&SlideFromRight, -1, "fromRight"},
    {&SlideFromBottom, -1, "fromBottom"},
};
const TransitionSubtypeRecord z_fadeTable[] = {
    {&Crossfade, -1, "crossfade"},
    {&FadeToColor, -1, "fadeToColor"},
    {&FadeFromColor, -1, "fadeFromColor"},
};

}  // namespace

// The last number of each row is written by hand and must equal the number of rows in its array:
// one too many makes a lookup read past the end, one too few hides the last subtype. When adding a
// subtype, change both places. Rows have no terminator. The extern declaration in the header is
// what gives this const array external linkage, so the include has to stay.
const TransitionTypeRecord z_TransitionTable[] = {
    {z_defaultTable, "noTransition", 1},
    {z_barWipeTable, "barWipe", 2},
    {z_boxWipeTable, "boxWipe", 8},
    {z_fourBoxTable, "fourBoxWipe", 2},
    {z_barnDoorTable, "barnDoorWipe", 4},
    {z_diagonalTable, "diagonalWipe", 2},
    {z_bowTieTable, "bowTieWipe", 2},
    {z_miscDiagonalTable, "miscDiagonalWipe", 2},
    {z_veeTable, "veeWipe", 4},
    {z_barnVeeTable, "barnVeeWipe", 4},
    {z_zigZagTable, "zigZagWipe", 2},
    {z_barnZigZagTable, "barnZigZagWipe", 2},
    {z_irisTable, "irisWipe", 2},
    {z_triangleTable, "triangleWipe", 4},
    {z_arrowHeadTable, "arrowHeadWipe", 4},
    {z_pentagonTable, "pentagonWipe", 2},
    {z_hexagonTable, "hexagonWipe", 2},
    {z_ellipseTable, "ellipseWipe", 3},
    {z_eyeTable, "eyeWipe", 2},
    {z_roundRectTable, "roundRectWipe", 2},
    {z_starTable, "starWipe", 3},
    {z_miscShapeTable, "miscShapeWipe", 2},
    {z_clockTable, "clockWipe", 4},
    {z_pinWheelTable, "pinWheelWipe", 3},
    {z_singleSweepTable, "singleSweepWipe", 8},
    {z_fanTable, "fanWipe", 6},
    {z_doubleFanTable, "doubleFanWipe", 4},
    {z_doubleSweepTable, "doubleSweepWipe", 6},
    {z_saloonDoorTable, "saloonDoorWipe", 4},
    {z_windshieldTable, "windshieldWipe", 4},
    {z_snakeTable, "snakeWipe", 6},
    {z_spiralTable, "spiralWipe", 8},
    {z_parallelSnakesTable, "parallelSnakesWipe", 10},
    {z_boxSnakesTable, "boxSnakesWipe", 6},
    {z_waterfallTable, "waterfallWipe", 4},
    {z_slideTable, "slideWipe", 4},
    {z_fadeTable, "fade", 3},
};
// Worked out from the array, so a new type row is counted by itself, unlike the subtype counts
// above. With 8-byte pointers a row takes 24 bytes, and 888 / 24 gives the 37 types.
const int32_t z_nNumberTransitionTypes = sizeof(z_TransitionTable) / sizeof(z_TransitionTable[0]);
