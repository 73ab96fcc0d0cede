// The focus outline a site's user sets is drawn over every frame the site's surface blits into
// the test root surface's composition buffer, read back pixel by pixel; the caller's frame is
// left as it came, and a cleared outline is gone from the next frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/site_drawing_test_fakes.h"
#include "tests/support/site/stand_in_surfaces.h"
#include "tests/support/site/test_root_surface.h"

namespace {

using site_test::SiteDrawingTree;

TEST(SurfaceFocusOutline, TheOutlineIsDrawnOverTheBlittedFrameUntilItIsCleared)
{
    constexpr int kWidth = 32;
    constexpr int kHeight = 16;
    constexpr uint32_t kFrameColour = 0x00102030;
    constexpr uint32_t kRed = 0x00FF0000;
    const bool bStandIns = UsingStandInSurfaces();
    UseStandInSurfaces(false);
    auto tree = std::make_unique<SiteDrawingTree>();
    CQZBaseSite* site = tree->top;
    site->SetSize({kWidth, kHeight});
    auto* root = new site_test::TestRootSurface(tree->context, site);
    // The test's own reference keeps the root readable through every Pixel call; the Release at
    // the end pairs with it.
    root->AddRef();
    site->SetRootSurface(root);
    tree->Recompute();

    QZBitmapInfoHeader header{};
    MakeBitmap(&header, kBitmapHeaderSize, CID_RGB32, kWidth, kHeight, 0, 0);
    std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight, kFrameColour);
    const auto draw = [&] {
        QZxRect dst{0, 0, kWidth, kHeight};
        QZxRect src{0, 0, kWidth, kHeight};
        return site->m_pVideoSurface->Blt(reinterpret_cast<uint8_t*>(frame.data()), &header, dst, src);
    };

    IQZValues* style = nullptr;
    ASSERT_EQ(CreateValuesCCF(style, tree->context), QZR_OK);
    // Only the red component is given, at full strength, so the outline is expected as 0x00FF0000.
    style->SetPropertyULONG32("RED", 0xFF);
    ASSERT_EQ(site->SetStyle(style), QZR_OK);
    style->Release();
    QZxRect outline{2, 3, 20, 12};
    ASSERT_EQ(site->SetFocusRect(&outline), QZR_OK);
    ASSERT_EQ(draw(), QZR_OK);

    // Right and bottom edges belong to the outline: x = 20 and y = 12 are red while 21 and 13 are
    // not. The point (3,7), next to the left edge, keeps the frame colour, so the line is one
    // pixel wide, and (11,7) shows that the inside is not filled.
    const std::pair<int, int> onTheOutline[] = {{2, 3}, {11, 3}, {20, 3}, {20, 8}, {20, 12}, {9, 12}, {2, 7}};
    const std::pair<int, int> offTheOutline[] = {{1, 3}, {11, 2}, {11, 7}, {21, 8}, {9, 13}, {3, 7}, {30, 14}};
    for (auto [x, y] : onTheOutline)
        EXPECT_EQ(root->Pixel(x, y), kRed) << x << "," << y;
    for (auto [x, y] : offTheOutline)
        EXPECT_EQ(root->Pixel(x, y), kFrameColour) << x << "," << y;
    // All 512 pixels of the caller's frame must be untouched, which proves the outline went into
    // the composition buffer alone.
    EXPECT_EQ(std::count(frame.begin(), frame.end(), kFrameColour), kWidth * kHeight);

    ASSERT_EQ(site->ClearFocus(), QZR_OK);
    ASSERT_EQ(draw(), QZR_OK);
    for (auto [x, y] : onTheOutline)
        EXPECT_EQ(root->Pixel(x, y), kFrameColour) << x << "," << y;

    // The root is detached while the site still exists, then released, and only then does the tree
    // go.
    site->SetRootSurface(nullptr);
    root->Release();
    tree.reset();
    UseStandInSurfaces(bStandIns);
}

}  // namespace
