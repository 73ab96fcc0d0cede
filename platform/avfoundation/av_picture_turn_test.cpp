#include "platform/avfoundation/av_picture_turn.h"

#include <gtest/gtest.h>

namespace {

// Each transform as the container's matrix gives it (16.16 values divided out), and which stored corner
// shows at the shown picture's top left and top right.
struct TurnCase {
    const char* name;
    CGAffineTransform transform;
    bool swapsSides;
    CGPoint topLeft, topRight;
};

TEST(AVPictureTurn, ShowsEachStoredCornerWhereTheTransformPutsIt) {
    const TurnCase cases[] = {
        {"none", CGAffineTransformIdentity, false, {0, 0}, {1, 0}},
        {"anticlockwise quarter", {0, -1, 1, 0, 0, 0}, true, {1, 0}, {1, 1}},
        {"clockwise quarter with its translation", {0, 1, -1, 0, 360, 0}, true, {0, 1}, {0, 0}},
        {"half", {-1, 0, 0, -1, 640, 360}, false, {1, 1}, {0, 1}},
        {"mirrored", {-1, 0, 0, 1, 640, 0}, false, {1, 0}, {0, 0}},
        {"scaled a little off a quarter", {0.01, 2, -2, 0.01, 0, 0}, true, {0, 1}, {0, 0}},
        {"flat", {0, 0, 0, 0, 0, 0}, false, {0, 0}, {1, 0}},
    };
    for (const auto& turnCase : cases) {
        SCOPED_TRACE(turnCase.name);
        const AVPictureTurn turn = AVPictureTurn::ofTransform(turnCase.transform);
        EXPECT_EQ(turn.swapsSides(), turnCase.swapsSides);
        EXPECT_EQ(turn.storedPointOf({0, 0}), turnCase.topLeft);
        EXPECT_EQ(turn.storedPointOf({1, 0}), turnCase.topRight);
    }
}

}  // namespace
