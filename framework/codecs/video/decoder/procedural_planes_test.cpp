// The procedural build's plane helpers: field-wise border expansion keeps row parity, the
// row-by-row pieces of each mode, and the two-rows-a-step output copy at small heights.
#include "framework/codecs/video/decoder/procedural_planes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "framework/codecs/video/decoder/picture_buffers.h"

namespace vistrel {
namespace {

// A plane of width x height samples inside a border, each sample distinct by position.
struct BorderedPlane {
    BorderedPlane(uint32_t w, uint32_t h, uint32_t b) : width(w), height(h), border(b), pitch(w + 2 * b)
    {
        bytes.assign(size_t(pitch) * (h + 2 * b), 0);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                at(int(x), int(y)) = uint8_t(1 + x + 16 * y);
            }
        }
    }
    uint8_t& at(int x, int y) { return bytes[size_t(int(border) + y) * pitch + size_t(int(border) + x)]; }
    uint8_t* origin() { return &at(0, 0); }

    uint32_t width, height, border, pitch;
    std::vector<uint8_t> bytes;
};

TEST(VistrelProceduralPlanesTest, FieldExpansionKeepsRowParity)
{
    BorderedPlane p(4, 5, 4);
    ExpandPlanei(p.origin(), p.width, p.height, p.pitch, p.border);
    for (int x = -4; x < 8; ++x) {
        const int cx = std::clamp(x, 0, 3);
        // Above: -2, -4 copy row 0; -1, -3 copy row 1.
        EXPECT_EQ(p.at(x, -1), p.at(cx, 1)) << x;
        EXPECT_EQ(p.at(x, -2), p.at(cx, 0)) << x;
        EXPECT_EQ(p.at(x, -3), p.at(cx, 1)) << x;
        EXPECT_EQ(p.at(x, -4), p.at(cx, 0)) << x;
        // Below the last row (4): 6 and 8 copy it, 5 and 7 copy row 3.
        EXPECT_EQ(p.at(x, 5), p.at(cx, 3)) << x;
        EXPECT_EQ(p.at(x, 6), p.at(cx, 4)) << x;
        EXPECT_EQ(p.at(x, 7), p.at(cx, 3)) << x;
        EXPECT_EQ(p.at(x, 8), p.at(cx, 4)) << x;
    }
    // The whole-plane form is the class build's.
    BorderedPlane a(4, 5, 4), b(4, 5, 4);
    OPT_ExpandPlane(a.origin(), 4, 5, a.pitch, 4);
    ExpandPlane(b.origin(), 4, 5, b.pitch, 4);
    EXPECT_EQ(a.bytes, b.bytes);
}

TEST(VistrelProceduralPlanesTest, LineExpansionByMode)
{
    struct Case {
        uint32_t mode;
        // The sample that (x, y) must hold afterwards, for the places the mode writes.
        int fromX, fromY, x, y;
    };
    // Row 1 of a 4x3 plane, length 4, count 2 (modes 0, 1); rows 0-1, count 3 (modes 2, 3).
    const Case cases[] = {
        {0, 2, 1, 2, 0}, {0, 3, 1, 3, -1}, {1, 0, 1, 0, 2}, {1, 1, 1, 1, 3},
        {2, 0, 0, -3, 0}, {2, 0, 1, -1, 1}, {3, 3, 0, 6, 0}, {3, 3, 1, 4, 1},
    };
    for (const Case& c : cases) {
        BorderedPlane p(4, 3, 4);
        const BorderedPlane before = p;
        switch (c.mode) {
        case 0:
        case 1: ExpandPlaneByLine(&p.at(0, 1), p.pitch, 4, 2, c.mode); break;
        case 2: ExpandPlaneByLine(&p.at(0, 0), p.pitch, 2, 3, 2); break;
        default: ExpandPlaneByLine(&p.at(3, 0), p.pitch, 2, 3, 3); break;
        }
        EXPECT_EQ(p.at(c.x, c.y), p.at(c.fromX, c.fromY)) << "mode " << c.mode << " at " << c.x << ", " << c.y;
        // The side modes change nothing inside the plane.
        for (int y = 0; y < 3 && c.mode >= 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                EXPECT_EQ(p.at(x, y), const_cast<BorderedPlane&>(before).at(x, y));
            }
        }
    }
    // Mode 0 writes only count rows: row 1 - 3 stays clear.
    BorderedPlane p(4, 3, 4);
    ExpandPlaneByLine(&p.at(0, 1), p.pitch, 4, 2, 0);
    EXPECT_EQ(p.at(0, -2), 0);
}

TEST(VistrelProceduralPlanesTest, OutputCopyTwoRowsAStep)
{
    // Heights that are multiples of 4 give the class build's copy; at height 2 only luma is
    // written; at 6 the chroma's odd last row is left out.
    for (uint32_t height : {2u, 4u, 6u, 8u}) {
        const uint32_t width = 8, pitch = 16;
        std::vector<uint8_t> y(pitch * height), u(pitch * height), v(pitch * height);
        for (size_t i = 0; i < y.size(); ++i) {
            y[i] = uint8_t(i);
            u[i] = uint8_t(100 + i);
            v[i] = uint8_t(200 + i);
        }
        const size_t total = size_t(width) * height * 3 / 2;
        std::vector<uint8_t> got(total, 0xEE), want(total, 0xEE);
        OPT_C_YUV12ToYUV(y.data(), v.data(), u.data(), width, height, pitch, pitch, 0, got.data());
        C_YUV12ToYUV(y.data(), v.data(), u.data(), width, height, pitch, pitch, 0, want.data());
        const size_t luma = size_t(width) * height;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + long(luma), want.begin())) << height;
        if (height % 4 == 0) {
            EXPECT_EQ(got, want) << height;
        } else if (height == 2) {
            EXPECT_TRUE(std::all_of(got.begin() + long(luma), got.end(), [](uint8_t b) { return b == 0xEE; }));
        } else {
            // height 6: one chroma pair per plane, U then V, each 4 wide.
            const size_t chromaRow = width / 2;
            EXPECT_TRUE(std::equal(got.begin() + long(luma), got.begin() + long(luma + 2 * chromaRow),
                                   want.begin() + long(luma)));
            EXPECT_TRUE(std::equal(got.begin() + long(luma + 2 * chromaRow), got.begin() + long(luma + 4 * chromaRow),
                                   want.begin() + long(luma + 3 * chromaRow)));
        }
    }
}

}  // namespace
}  // namespace vistrel
