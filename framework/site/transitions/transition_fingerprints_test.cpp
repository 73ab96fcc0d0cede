// Every subtype's regions and border lists, box for box, over a range of completeness values
// and tiles, against fingerprints taken from the generators before the polygon scan and the
// band operations were sped up: the faster code must give the same boxes in the same order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>

#include "framework/site/region_test_fingerprint.h"
#include "framework/site/transitions/transition_table.h"

namespace {

// Tiles as the site cuts them, one frame after another: 8 x 8 tiles of a 1280 x 720 site at
// the origin, beside it and inside the site, and an odd-sized tile off the origin.
constexpr int kTiles[][4] = {{0, 0, 160, 90}, {160, 0, 320, 90}, {480, 270, 640, 360}, {13, 29, 110, 90}};

// Runs one generator 620 times, over 155 completeness values and 4 tiles, and folds what comes
// back into a single value. The hash is not restarted between calls, so a mismatch says that a
// subtype changed somewhere in the range but not at which tile or completeness. To find the spot,
// compare the boxes call by call.
uint64_t FingerprintOf(TransitionFunc generator)
{
    RegionTestFingerprint hash;
    // The step is 1 near both ends and 7 between. That gives 0 to 10, then 17, 24 and so on up to
    // 990; 990 is not above 990, so 997 follows, then 998, 999 and 1000. The step of 1 makes the
    // loop land on 1000 exactly, where another 7 from 997 would jump past it to 1004.
    for (int c = 0; c <= 1000; c += c < 10 || c > 990 ? 1 : 7) {
        // The rectangle changes on each call while completeness stays the same, so a generator
        // that wrongly kept something from the previous tile would show up here.
        for (const auto& tile : kTiles) {
            // Declared inside the loop, so each call gets its own list and segments left by one
            // tile are not counted again for the next.
            tranLines lines;
            // A tile goes in as left, top, right, bottom. The context is null, so the fingerprints
            // hold what a generator gives without one.
            stQZRegion* region = generator(tile[0], tile[1], tile[2], tile[3], c, nullptr, &lines);
            // A null region adds -1, which no count of boxes can be, so returning null and
            // returning a region with zero boxes are told apart. The count goes in ahead of the
            // boxes and so fixes how many of the following values belong to this region.
            hash.Add(region ? region->count : -1);
            if (region) {
                // The extents are hashed apart from the boxes, so an operation that builds the
                // right boxes but leaves the extents stale still changes the result.
                hash.Add(region->extents);
                // Boxes go in by index: two regions that cover the same pixels with boxes split or
                // ordered differently count as different.
                for (int32_t i = 0; i < region->count; ++i)
                    hash.Add(region->boxes[i]);
            }
            // Stands outside the region check, so the border list is covered even when the region
            // is null.
            hash.Add(lines.count);
            for (int32_t i = 0; i < lines.count; ++i) {
                const LineSegment& s = lines.segments[i];
                // The first end of a segment goes in before the second, so the same border drawn
                // the other way round counts as a change.
                hash.Add(s.x1);
                hash.Add(s.y1);
                hash.Add(s.x2);
                hash.Add(s.y2);
            }
            // The region belongs to this function once the generator returns it. It is released
            // after its extents and boxes have been read and before the pointer goes out of scope;
            // otherwise one subtype could leave 620 regions behind.
            QZDestroyRegion(region);
        }
    }
    return hash.value;
}

// One expected result, keyed by both names together. The subtype alone is not enough: topLeft
// stands under boxWipe and diagonalWipe, and vertical under several types.
struct SubtypeFingerprint {
    const char* type;
    const char* subtype;
    // Depends on the tiles, the sampled completeness values and the order of hashing as much as on
    // the generator. Changing any of those in FingerprintOf means taking all the rows again.
    uint64_t fingerprint;
};

// Rows are found by name, so their order is free. Eight of them, noTransition with the slides and
// fades, share one value because their regions and lines are the same. The others all differ, so
// two of those generators swapped in the table are caught. Values with fewer than 16 digits have
// their leading zeros left off.
const SubtypeFingerprint kFingerprints[] = {
    {"noTransition", "DefaultTransition", 0x64066a253b83dbull},
    {"barWipe", "leftToRight", 0x7b1935eadeb2ab36ull},
    {"barWipe", "topToBottom", 0xbe2b3968f5235aa2ull},
    {"boxWipe", "topLeft", 0x21eaa42def56c8e8ull},
    {"boxWipe", "topRight", 0x466769fa7bbe0394ull},
    {"boxWipe", "bottomRight", 0xfb7e2e717b096a30ull},
    {"boxWipe", "bottomLeft", 0x904188d98da3763cull},
    {"boxWipe", "topCenter", 0x9455a466c216e971ull},
    {"boxWipe", "rightCenter", 0xb8f3f3110a68ac9full},
    {"boxWipe", "bottomCenter", 0x5b8ea8165ecc72b5ull},
    {"boxWipe", "leftCenter", 0x3855072700f56337ull},
    {"fourBoxWipe", "cornersIn", 0x92c59a8171ad4d7eull},
    {"fourBoxWipe", "cornersOut", 0x30a8de52aa79cb39ull},
    {"barnDoorWipe", "vertical", 0x906bb0fc669a8f6full},
    {"barnDoorWipe", "horizontal", 0x559a3a3fa326142bull},
    {"barnDoorWipe", "diagonalBottomLeft", 0x97491cad6c342458ull},
    {"barnDoorWipe", "diagonalTopLeft", 0xa3e7b3ad8fc6d2d9ull},
    {"diagonalWipe", "topLeft", 0x3a722e5f0f354598ull},
    {"diagonalWipe", "topRight", 0x174a42f3d4a86abeull},
    {"bowTieWipe", "vertical", 0xef0a571f0b4d0ff1ull},
    {"bowTieWipe", "horizontal", 0x5f75fd50cc2def72ull},
    {"miscDiagonalWipe", "doubleBarnDoor", 0x6f2c62d780c20455ull},
    {"miscDiagonalWipe", "doubleDiamond", 0x475b477bc608f94cull},
    {"veeWipe", "down", 0x9bc1f7181acfc90full},
    {"veeWipe", "left", 0xc786444135c094b1ull},
    {"veeWipe", "up", 0xe0bc80629496042bull},
    {"veeWipe", "right", 0x53cacc76afc16b06ull},
    {"barnVeeWipe", "down", 0xb41653ecd5a87851ull},
    {"barnVeeWipe", "left", 0xa01e211dd83dc8e3ull},
    {"barnVeeWipe", "up", 0xa34e8c2eb49a2e6dull},
    {"barnVeeWipe", "right", 0x3c7c9f998c12f3b6ull},
    {"zigZagWipe", "leftToRight", 0x79e68c4b942c249full},
    {"zigZagWipe", "topToBottom", 0x56e87d47ede5a8beull},
    {"barnZigZagWipe", "vertical", 0x96ef16465a768d62ull},
    {"barnZigZagWipe", "horizontal", 0xa15e175606c4f77full},
    {"irisWipe", "rectangle", 0x3b9c89ac5b077d17ull},
    {"irisWipe", "diamond", 0x96279b5629ba529bull},
    {"triangleWipe", "up", 0x8ca0d542dead545cull},
    {"triangleWipe", "right", 0x2b4816efc5fdcc57ull},
    {"triangleWipe", "down", 0x451dc9988dd4f1f4ull},
    {"triangleWipe", "left", 0x29c0cd73b85e3420ull},
    {"arrowHeadWipe", "up", 0x74072fb49112771bull},
    {"arrowHeadWipe", "right", 0xb2e39bf1115572a8ull},
    {"arrowHeadWipe", "down", 0x1201102ba33dd1feull},
    {"arrowHeadWipe", "left", 0x88599cc0ed8bfc79ull},
    {"pentagonWipe", "up", 0xb80d8a05cb5a1011ull},
    {"pentagonWipe", "down", 0xba3fff690399d2full},
    {"hexagonWipe", "horizontal", 0xba5e3ae8e94a1ef3ull},
    {"hexagonWipe", "vertical", 0x91a8796e78b898f9ull},
    {"ellipseWipe", "circle", 0xd63c79bf0ca02c88ull},
    {"ellipseWipe", "horizontal", 0x53cdc66081714f88ull},
    {"ellipseWipe", "vertical", 0x94461182cc57df6aull},
    {"eyeWipe", "horizontal", 0xf1bc9a85130ffef2ull},
    {"eyeWipe", "vertical", 0x75bfe6d259f9d4c1ull},
    {"roundRectWipe", "horizontal", 0xc6b6b26d2156282aull},
    {"roundRectWipe", "vertical", 0xe20e909387ae4dccull},
    {"starWipe", "fourPoint", 0x1e23a54bf27827bcull},
    {"starWipe", "fivePoint", 0x3b5fb6a3d33cb80ull},
    {"starWipe", "sixPoint", 0x8fbe13acb1ab28a2ull},
    {"miscShapeWipe", "heart", 0x3ad95dc84d4f7327ull},
    {"miscShapeWipe", "keyhole", 0xfe5180b0a61505b6ull},
    {"clockWipe", "clockwiseTwelve", 0x7e63dea9290a1fd3ull},
    {"clockWipe", "clockwiseThree", 0x729cc6ec6625e722ull},
    {"clockWipe", "clockwiseSix", 0x9412b677343514b6ull},
    {"clockWipe", "clockwiseNine", 0x28ebe9747830cc0bull},
    {"pinWheelWipe", "twoBladeVertical", 0xce27e116bcd8bc6full},
    {"pinWheelWipe", "twoBladeHorizontal", 0x1c2dce9d5640a97dull},
    {"pinWheelWipe", "fourBlade", 0x38182cef30db1519ull},
    {"singleSweepWipe", "clockwiseTop", 0x399a78046eb023f5ull},
    {"singleSweepWipe", "clockwiseRight", 0xb16cc8f7cc1fb124ull},
    {"singleSweepWipe", "clockwiseBottom", 0xebe3c4ba7522380dull},
    {"singleSweepWipe", "clockwiseLeft", 0xe015ba73c311e191ull},
    {"singleSweepWipe", "clockwiseTopLeft", 0xcb4d2add4857fe22ull},
    {"singleSweepWipe", "counterClockwiseBottomLeft", 0xbbb01e7d7b25b54full},
    {"singleSweepWipe", "clockwiseBottomRight", 0x3d69d8dc960f2febull},
    {"singleSweepWipe", "counterClockwiseTopRight", 0x4c2057d1d24a3eedull},
    {"fanWipe", "centerTop", 0x2e2381a62375118bull},
    {"fanWipe", "centerRight", 0xa2a63a2e0ce2a6ddull},
    {"fanWipe", "top", 0x4995ad10baa55333ull},
    {"fanWipe", "right", 0x75dd0d728775fa3ull},
    {"fanWipe", "bottom", 0xc10d0b7d9ae9e81full},
    {"fanWipe", "left", 0x9a4fe6870a4519bbull},
    {"doubleFanWipe", "fanOutVertical", 0x7dc776a3432a329cull},
    {"doubleFanWipe", "fanOutHorizontal", 0x4392f237d8a0598bull},
    {"doubleFanWipe", "fanInVertical", 0xc7cc9c0802ed0ffull},
    {"doubleFanWipe", "fanInHorizontal", 0x9f1e262568e6e190ull},
    {"doubleSweepWipe", "parallelVertical", 0xe5d3a59ad5fb9e12ull},
    {"doubleSweepWipe", "parallelDiagonal", 0x7e58cf3efb3ac957ull},
    {"doubleSweepWipe", "oppositeVertical", 0xfacddd0987905d2full},
    {"doubleSweepWipe", "oppositeHorizontal", 0xef88647ef54c1b86ull},
    {"doubleSweepWipe", "parallelDiagonalTopLeft", 0x380bd04b568351d5ull},
    {"doubleSweepWipe", "parallelDiagonalBottomLeft", 0x8abf618a6a32c973ull},
    {"saloonDoorWipe", "top", 0x607bcc1a0e8181a4ull},
    {"saloonDoorWipe", "left", 0x9330d30c73a89ed4ull},
    {"saloonDoorWipe", "bottom", 0xc9770ea0710a1d6cull},
    {"saloonDoorWipe", "right", 0x4b12ff089d14ce38ull},
    {"windshieldWipe", "right", 0xc211eb7534b061d5ull},
    {"windshieldWipe", "up", 0x38120bba7d05c694ull},
    {"windshieldWipe", "vertical", 0x414535d105f05e63ull},
    {"windshieldWipe", "horizontal", 0x433b318b848f6156ull},
    {"snakeWipe", "topLeftHorizontal", 0x3e0caa1b4d7371c8ull},
    {"snakeWipe", "topLeftVertical", 0xabda6b60b81f1eccull},
    {"snakeWipe", "topLeftDiagonal", 0x6d987eaf2983d38full},
    {"snakeWipe", "topRightDiagonal", 0xd4a817864f4b16d9ull},
    {"snakeWipe", "bottomRightDiagonal", 0x4957140e6cb7a847ull},
    {"snakeWipe", "bottomLeftDiagonal", 0xa36cbc36d8024609ull},
    {"spiralWipe", "topLeftClockwise", 0xf1b8f601b1c63a80ull},
    {"spiralWipe", "topRightClockwise", 0x797a7319ba65d9cdull},
    {"spiralWipe", "bottomRightClockwise", 0x172c919ccc4075a0ull},
    {"spiralWipe", "bottomLeftClockwise", 0x5a0971d11ead29fcull},
    {"spiralWipe", "topLeftCounterClockwise", 0x919da9c5620ed496ull},
    {"spiralWipe", "topRightCounterClockwise", 0x646957295ca6e78ull},
    {"spiralWipe", "bottomRightCounterClockwise", 0x69ebf108c5363cb3ull},
    {"spiralWipe", "bottomLeftCounterClockwise", 0xa69ed359d484b538ull},
    {"parallelSnakesWipe", "verticalTopSame", 0xc45e2d56193ad4f6ull},
    {"parallelSnakesWipe", "verticalBottomSame", 0xc161bbeee87457aull},
    {"parallelSnakesWipe", "verticalTopLeftOpposite", 0x6ed6e29f4b0806f0ull},
    {"parallelSnakesWipe", "verticalBottomLeftOpposite", 0x7b2bd7332caae9a6ull},
    {"parallelSnakesWipe", "horizontalLeftSame", 0xb7a7f7ef038f5d33ull},
    {"parallelSnakesWipe", "horizontalRightSame", 0x7001027fe5c55ed2ull},
    {"parallelSnakesWipe", "horizontalTopLeftOpposite", 0x75a7b0f0ec558d5full},
    {"parallelSnakesWipe", "horizontalTopRightOpposite", 0xcd727032f74b2b94ull},
    {"parallelSnakesWipe", "diagonalBottomLeftOpposite", 0x77ed9d38488fba38ull},
    {"parallelSnakesWipe", "diagonalTopLeftOpposite", 0x72eabea1df23364full},
    {"boxSnakesWipe", "twoBoxTop", 0xafb95bb32288ee8ull},
    {"boxSnakesWipe", "twoBoxBottom", 0x13a999162dbe9888ull},
    {"boxSnakesWipe", "twoBoxLeft", 0xfc93e189e67c670dull},
    {"boxSnakesWipe", "twoBoxRight", 0xde31d1373bd213d4ull},
    {"boxSnakesWipe", "fourBoxVertical", 0x6cec70e3743e1ab7ull},
    {"boxSnakesWipe", "fourBoxHorizontal", 0x2e2f32dafc2734ccull},
    {"waterfallWipe", "verticalLeft", 0x414083356b083206ull},
    {"waterfallWipe", "verticalRight", 0x40cea33ceb1265e2ull},
    {"waterfallWipe", "horizontalLeft", 0xe5e5f9b07892a5e3ull},
    {"waterfallWipe", "horizontalRight", 0x8f27832d68fc451cull},
    {"slideWipe", "fromLeft", 0x64066a253b83dbull},
    {"slideWipe", "fromTop", 0x64066a253b83dbull},
    {"slideWipe", "fromRight", 0x64066a253b83dbull},
    {"slideWipe", "fromBottom", 0x64066a253b83dbull},
    {"fade", "crossfade", 0x64066a253b83dbull},
    {"fade", "fadeToColor", 0x64066a253b83dbull},
    {"fade", "fadeFromColor", 0x64066a253b83dbull},
};

// Compares the two tables both ways: each subtype of z_TransitionTable must have a row above, and
// the final count shows a row above that no subtype used.
TEST(TransitionFingerprints, EverySubtypeGivesTheRegionsAndLinesItGaveBefore)
{
    int checked = 0;
    // The bounds come from the table itself, so a new type or subtype is picked up without a
    // change here and then fails until it is given a row.
    for (int t = 0; t < z_nNumberTransitionTypes; ++t) {
        const TransitionTypeRecord& type = z_TransitionTable[t];
        for (int s = 0; s < type.count; ++s) {
            const TransitionSubtypeRecord& sub = type.subtypes[s];
            const SubtypeFingerprint* expected = nullptr;
            // The scan has no early exit, so of two rows with the same names the later one would
            // be used. The extra row would then make the final count differ.
            for (const SubtypeFingerprint& f : kFingerprints) {
                if (std::strcmp(f.type, type.name) == 0 && std::strcmp(f.subtype, sub.name) == 0)
                    expected = &f;
            }
            const uint64_t got = FingerprintOf(sub.generator);
            // The assertion ends the test, because the next line reads through the pointer. The
            // comparison after it only records a failure and goes on, so one run lists all the
            // subtypes that changed.
            ASSERT_NE(expected, nullptr) << "no fingerprint for " << type.name << " " << sub.name;
            EXPECT_EQ(got, expected->fingerprint) << type.name << " " << sub.name;
            ++checked;
        }
    }
    // There are 141 rows. If a subtype were dropped from the transition table, its row would stay
    // unused and this would compare 140 with 141.
    EXPECT_EQ(checked, static_cast<int>(std::size(kFingerprints)));
}

}  // namespace
