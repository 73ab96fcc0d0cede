/*
 * Checks the affine transform helpers against points and sizes whose images can be worked out by
 * hand.
 */
#include "platform/graphics/cg_affine_transform.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

// Compares within a tolerance because the cosine of pi / 2 comes out as a tiny non-zero double, so
// rotated points miss their whole-number targets slightly.
void expectNear(const CGPoint& actual, const CGPoint& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
}

TEST(CGAffineTransform, PointsUnderRotationScaleAndTranslation) {
    constexpr double pi = std::numbers::pi;
    expectNear(CGPointApplyAffineTransform({1, 0}, CGAffineTransformMakeRotation(pi / 2)), {0, 1});
    expectNear(CGPointApplyAffineTransform({0, 1}, CGAffineTransformMakeRotation(pi / 2)), {-1, 0});
    expectNear(CGPointApplyAffineTransform({2, 3}, CGAffineTransformMakeScale(2, -1)), {4, -3});
    expectNear(CGPointApplyAffineTransform({2, 3}, CGAffineTransformMakeTranslation(10, 20)), {12, 23});
    EXPECT_EQ(CGSizeApplyAffineTransform({4, 2}, CGAffineTransformMakeTranslation(10, 20)), (CGSize{4, 2}));
}

TEST(CGAffineTransform, ConcatenationAppliesTheFirstTransformFirst) {
    constexpr double pi = std::numbers::pi;
    const auto scaleThenMove = CGAffineTransformConcat(CGAffineTransformMakeScale(2, 2),
                                                       CGAffineTransformMakeTranslation(10, 0));
    // The point (1, 1) scales to (2, 2) and then moves to (12, 2); the opposite order would give
    // (22, 2).
    expectNear(CGPointApplyAffineTransform({1, 1}, scaleThenMove), {12, 2});
    const auto moveThenTurn = CGAffineTransformConcat(CGAffineTransformMakeTranslation(1, 0),
                                                      CGAffineTransformMakeRotation(pi / 2));
    // The origin moves to (1, 0) and the quarter turn carries it to (0, 1); turning first would
    // leave it at (1, 0).
    expectNear(CGPointApplyAffineTransform({0, 0}, moveThenTurn), {0, 1});
    EXPECT_TRUE(CGAffineTransformIsIdentity(CGAffineTransformConcat(CGAffineTransformIdentity, CGAffineTransformIdentity)));
    EXPECT_FALSE(CGAffineTransformIsIdentity(scaleThenMove));
}

}  // namespace
