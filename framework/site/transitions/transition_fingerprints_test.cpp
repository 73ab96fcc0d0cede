// Every subtype's regions and border lists, box for box, over a range of completeness values
// and tiles, against fingerprints taken from the generators before the polygon scan and the
// band operations were sped up: the faster code must give the same boxes in the same order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <iterator>

#include "framework/site/transitions/transition_table.h"

namespace {

struct Fnv64 {
    uint64_t value = 1469598103934665603ull;
    void Add(int32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            value ^= static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
            value *= 1099511628211ull;
        }
    }
    void Add(const QZRegionBox& b)
    {
        Add(b.x1);
        Add(b.x2);
        Add(b.y1);
        Add(b.y2);
    }
};

// Tiles as the site cuts them: an 8 x 8 tile of a 1280 x 720 site at the origin and inside it,
// and an odd-sized tile off the origin.
constexpr int kTiles[][4] = {{0, 0, 160, 90}, {480, 270, 640, 360}, {13, 29, 110, 90}};

uint64_t FingerprintOf(TransitionFunc generator)
{
    Fnv64 hash;
    for (const auto& tile : kTiles) {
        for (int c = 0; c <= 1000; c += c < 10 || c > 990 ? 1 : 7) {
            tranLines lines;
            stQZRegion* region = generator(tile[0], tile[1], tile[2], tile[3], c, nullptr, &lines);
            hash.Add(region ? region->count : -1);
            if (region) {
                hash.Add(region->extents);
                for (int32_t i = 0; i < region->count; ++i)
                    hash.Add(region->boxes[i]);
            }
            hash.Add(lines.count);
            for (int32_t i = 0; i < lines.count; ++i) {
                const LineSegment& s = lines.segments[i];
                hash.Add(s.x1);
                hash.Add(s.y1);
                hash.Add(s.x2);
                hash.Add(s.y2);
            }
            QZDestroyRegion(region);
        }
    }
    return hash.value;
}

struct SubtypeFingerprint {
    const char* type;
    const char* subtype;
    uint64_t fingerprint;
};

const SubtypeFingerprint kFingerprints[] = {
    {"noTransition", "DefaultTransition", 0x956f8c7ec9f1e2ceull},
    {"barWipe", "leftToRight", 0x60591dd9f66d8e5dull},
    {"barWipe", "topToBottom", 0x2de68e805c642a20ull},
    {"boxWipe", "topLeft", 0xcdba83abc01e857eull},
    {"boxWipe", "topRight", 0xe524b92f088f79aull},
    {"boxWipe", "bottomRight", 0xb9c5a041c602ecb2ull},
    {"boxWipe", "bottomLeft", 0x589d39118a0b86baull},
    {"boxWipe", "topCenter", 0x35104067ca2841adull},
    {"boxWipe", "rightCenter", 0xe16794d2d884d637ull},
    {"boxWipe", "bottomCenter", 0xa5138fc5e20c05b9ull},
    {"boxWipe", "leftCenter", 0xf97ec9ba23427b8bull},
    {"fourBoxWipe", "cornersIn", 0x61b117d84949e7f6ull},
    {"fourBoxWipe", "cornersOut", 0x9f4bcfeeaa481e9bull},
    {"barnDoorWipe", "vertical", 0xbf364e577cf235cdull},
    {"barnDoorWipe", "horizontal", 0x36f9806e2da97049ull},
    {"barnDoorWipe", "diagonalBottomLeft", 0xe839c98ab929e769ull},
    {"barnDoorWipe", "diagonalTopLeft", 0x49f5a8aff13df812ull},
    {"diagonalWipe", "topLeft", 0x801b1f4d3595db42ull},
    {"diagonalWipe", "topRight", 0x7b79d669cc5d1216ull},
    {"bowTieWipe", "vertical", 0xfe292070668e5733ull},
    {"bowTieWipe", "horizontal", 0xe3d533cd64e4c155ull},
    {"miscDiagonalWipe", "doubleBarnDoor", 0xe6fd4be73197adbaull},
    {"miscDiagonalWipe", "doubleDiamond", 0x5a1662909277c9b7ull},
    {"veeWipe", "down", 0x122f7e82511ef65aull},
    {"veeWipe", "left", 0x20ec798b3d3ec52ull},
    {"veeWipe", "up", 0xad3167a3451ff6b6ull},
    {"veeWipe", "right", 0xda0a049acce7edcull},
    {"barnVeeWipe", "down", 0x470b71bdf276b03cull},
    {"barnVeeWipe", "left", 0x2ca2aa0e6fdf2fbbull},
    {"barnVeeWipe", "up", 0x9a30f29a73781ef6ull},
    {"barnVeeWipe", "right", 0xb4f2d5fc84996f86ull},
    {"zigZagWipe", "leftToRight", 0x6d87ba0cdd2ba56dull},
    {"zigZagWipe", "topToBottom", 0xb57e1db1897e3c2bull},
    {"barnZigZagWipe", "vertical", 0xb37c508e6cab4ef9ull},
    {"barnZigZagWipe", "horizontal", 0x4e918f0c4db93657ull},
    {"irisWipe", "rectangle", 0xce1eaf537ed26a0bull},
    {"irisWipe", "diamond", 0xb6c634ad2c56f203ull},
    {"triangleWipe", "up", 0xe6ec61a9da62aa6aull},
    {"triangleWipe", "right", 0xf0355b532e12e136ull},
    {"triangleWipe", "down", 0x8d47f6e211a2f58eull},
    {"triangleWipe", "left", 0xa3b471369fbfc837ull},
    {"arrowHeadWipe", "up", 0xcb5eee1f2224c0e0ull},
    {"arrowHeadWipe", "right", 0x45ddbb2819e18465ull},
    {"arrowHeadWipe", "down", 0x765703277412f937ull},
    {"arrowHeadWipe", "left", 0x218afa726e664a35ull},
    {"pentagonWipe", "up", 0xf6323db84a9c0728ull},
    {"pentagonWipe", "down", 0xe0fed3f3e4a898e8ull},
    {"hexagonWipe", "horizontal", 0x9757c92391855a8ull},
    {"hexagonWipe", "vertical", 0xccff6124c60826f6ull},
    {"ellipseWipe", "circle", 0x9068b1ef874e089ull},
    {"ellipseWipe", "horizontal", 0xe54e55bde33ef6b3ull},
    {"ellipseWipe", "vertical", 0x604f31f099ed1b9cull},
    {"eyeWipe", "horizontal", 0x662506024f079e50ull},
    {"eyeWipe", "vertical", 0xcc90d1d6c186289ull},
    {"roundRectWipe", "horizontal", 0x2e0bfee028ac547aull},
    {"roundRectWipe", "vertical", 0x8af047df4dc94034ull},
    {"starWipe", "fourPoint", 0x9a81774dcd98815dull},
    {"starWipe", "fivePoint", 0x55f368822545155aull},
    {"starWipe", "sixPoint", 0xee065b79a65fea15ull},
    {"miscShapeWipe", "heart", 0x424f68e099be519bull},
    {"miscShapeWipe", "keyhole", 0xc521e358e7f62533ull},
    {"clockWipe", "clockwiseTwelve", 0x2edc6819d6143c09ull},
    {"clockWipe", "clockwiseThree", 0x37086ec470967f7aull},
    {"clockWipe", "clockwiseSix", 0x70c3c193cd9ed296ull},
    {"clockWipe", "clockwiseNine", 0x2ff9e1b6dadbf08eull},
    {"pinWheelWipe", "twoBladeVertical", 0x4c4b598ca1b9b953ull},
    {"pinWheelWipe", "twoBladeHorizontal", 0x88891a3d443f1e73ull},
    {"pinWheelWipe", "fourBlade", 0x98a41258577a39fcull},
    {"singleSweepWipe", "clockwiseTop", 0x8054c211cb2f158aull},
    {"singleSweepWipe", "clockwiseRight", 0x5b804e73d2b12a0aull},
    {"singleSweepWipe", "clockwiseBottom", 0x750875ee48b81495ull},
    {"singleSweepWipe", "clockwiseLeft", 0xe91d265355ae8b39ull},
    {"singleSweepWipe", "clockwiseTopLeft", 0xcb23f2ea2d00cbfull},
    {"singleSweepWipe", "counterClockwiseBottomLeft", 0xcc45d39cd2957879ull},
    {"singleSweepWipe", "clockwiseBottomRight", 0xb2ce6904f1085f27ull},
    {"singleSweepWipe", "counterClockwiseTopRight", 0xcd84f71edbd82ca8ull},
    {"fanWipe", "centerTop", 0x19a455a4f9e89af0ull},
    {"fanWipe", "centerRight", 0x185f32efe597cb04ull},
    {"fanWipe", "top", 0xa94a54472741a0c9ull},
    {"fanWipe", "right", 0xf9c38b7fa630df69ull},
    {"fanWipe", "bottom", 0x2ea5d9b7a029ae46ull},
    {"fanWipe", "left", 0xddb480e357c23119ull},
    {"doubleFanWipe", "fanOutVertical", 0xa3555d9a8a75a2e9ull},
    {"doubleFanWipe", "fanOutHorizontal", 0x50a78aee52a46acbull},
    {"doubleFanWipe", "fanInVertical", 0x6f06b043779a4626ull},
    {"doubleFanWipe", "fanInHorizontal", 0xdc726770c240597bull},
    {"doubleSweepWipe", "parallelVertical", 0xb71cae250502a800ull},
    {"doubleSweepWipe", "parallelDiagonal", 0x3feb0344163507f7ull},
    {"doubleSweepWipe", "oppositeVertical", 0x425ef907efa02ffdull},
    {"doubleSweepWipe", "oppositeHorizontal", 0xd1018f023651c914ull},
    {"doubleSweepWipe", "parallelDiagonalTopLeft", 0xde1423da0dfceec6ull},
    {"doubleSweepWipe", "parallelDiagonalBottomLeft", 0xe130134396ef7efbull},
    {"saloonDoorWipe", "top", 0xda8d62e5248c4beeull},
    {"saloonDoorWipe", "left", 0xec811c6d7b5848a9ull},
    {"saloonDoorWipe", "bottom", 0xed5043a77458b7baull},
    {"saloonDoorWipe", "right", 0x69fcf2cf1ff80985ull},
    {"windshieldWipe", "right", 0xa07fb63a3c19c220ull},
    {"windshieldWipe", "up", 0x9cc5dd0e22af7ac4ull},
    {"windshieldWipe", "vertical", 0x4375eb96c492ca06ull},
    {"windshieldWipe", "horizontal", 0x941c9dcb0d5dfeb9ull},
    {"snakeWipe", "topLeftHorizontal", 0x2ff8bbf89da26263ull},
    {"snakeWipe", "topLeftVertical", 0x1d48cad517ce46dcull},
    {"snakeWipe", "topLeftDiagonal", 0xbdb826227691dbf6ull},
    {"snakeWipe", "topRightDiagonal", 0xf7d3b80c9a46c2f2ull},
    {"snakeWipe", "bottomRightDiagonal", 0x9faff0306ad3ba8aull},
    {"snakeWipe", "bottomLeftDiagonal", 0x3e0c42aa57fa0e82ull},
    {"spiralWipe", "topLeftClockwise", 0xeef656bdabd130dbull},
    {"spiralWipe", "topRightClockwise", 0xc43ddafc47c2689dull},
    {"spiralWipe", "bottomRightClockwise", 0x61f7ab7181afca7full},
    {"spiralWipe", "bottomLeftClockwise", 0x1353c6ce7f4a34ccull},
    {"spiralWipe", "topLeftCounterClockwise", 0xa9916b47320158b2ull},
    {"spiralWipe", "topRightCounterClockwise", 0x238b27452ed503dull},
    {"spiralWipe", "bottomRightCounterClockwise", 0xe3292b04a85539f7ull},
    {"spiralWipe", "bottomLeftCounterClockwise", 0x9022bf6d6ce13939ull},
    {"parallelSnakesWipe", "verticalTopSame", 0x1ba65bdf7ad52579ull},
    {"parallelSnakesWipe", "verticalBottomSame", 0x67dad35fd3031a9bull},
    {"parallelSnakesWipe", "verticalTopLeftOpposite", 0x46ca7ad34971612ull},
    {"parallelSnakesWipe", "verticalBottomLeftOpposite", 0x4562f5a910c062b8ull},
    {"parallelSnakesWipe", "horizontalLeftSame", 0xbc1c387ffbbfbd64ull},
    {"parallelSnakesWipe", "horizontalRightSame", 0xdce553d06b3b3a6eull},
    {"parallelSnakesWipe", "horizontalTopLeftOpposite", 0x5c1e14517f6e0905ull},
    {"parallelSnakesWipe", "horizontalTopRightOpposite", 0x6d5920ceaab9da68ull},
    {"parallelSnakesWipe", "diagonalBottomLeftOpposite", 0x83cca3f2f7bac9e5ull},
    {"parallelSnakesWipe", "diagonalTopLeftOpposite", 0x794cd1cea3f7d8bull},
    {"boxSnakesWipe", "twoBoxTop", 0x8e4ada028319be45ull},
    {"boxSnakesWipe", "twoBoxBottom", 0xb5b16723196eac87ull},
    {"boxSnakesWipe", "twoBoxLeft", 0x2226fc594af2cbcdull},
    {"boxSnakesWipe", "twoBoxRight", 0x7b1dac2e1e28eabull},
    {"boxSnakesWipe", "fourBoxVertical", 0x96c9fe100ef0c83bull},
    {"boxSnakesWipe", "fourBoxHorizontal", 0x9a49baabffb0352aull},
    {"waterfallWipe", "verticalLeft", 0x9e2d3dd27ed21877ull},
    {"waterfallWipe", "verticalRight", 0xaabcb686e85a371full},
    {"waterfallWipe", "horizontalLeft", 0x1eda794163d5393full},
    {"waterfallWipe", "horizontalRight", 0xf8676656a39b1454ull},
    {"slideWipe", "fromLeft", 0x956f8c7ec9f1e2ceull},
    {"slideWipe", "fromTop", 0x956f8c7ec9f1e2ceull},
    {"slideWipe", "fromRight", 0x956f8c7ec9f1e2ceull},
    {"slideWipe", "fromBottom", 0x956f8c7ec9f1e2ceull},
    {"fade", "crossfade", 0x956f8c7ec9f1e2ceull},
    {"fade", "fadeToColor", 0x956f8c7ec9f1e2ceull},
    {"fade", "fadeFromColor", 0x956f8c7ec9f1e2ceull},
};

TEST(TransitionFingerprints, EverySubtypeGivesTheRegionsAndLinesItGaveBefore)
{
    int checked = 0;
    for (int t = 0; t < z_nNumberTransitionTypes; ++t) {
        const TransitionTypeRecord& type = z_TransitionTable[t];
        for (int s = 0; s < type.count; ++s) {
            const TransitionSubtypeRecord& sub = type.subtypes[s];
            const SubtypeFingerprint* expected = nullptr;
            for (const SubtypeFingerprint& f : kFingerprints) {
                if (std::strcmp(f.type, type.name) == 0 && std::strcmp(f.subtype, sub.name) == 0)
                    expected = &f;
            }
            const uint64_t got = FingerprintOf(sub.generator);
            ASSERT_NE(expected, nullptr) << "no fingerprint for " << type.name << " " << sub.name;
            EXPECT_EQ(got, expected->fingerprint) << type.name << " " << sub.name;
            ++checked;
        }
    }
    EXPECT_EQ(checked, static_cast<int>(std::size(kFingerprints)));
}

}  // namespace
