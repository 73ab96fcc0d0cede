// A child site over its parent on the test root surface, with the device's own surfaces,
// driven through whole transitions on the hand-pumped scheduler: a bar wipe, a clock wipe with
// borders of width 2, then a crossfade. At each step the composed pixels show the child where
// its generator's region says, the borders in their colour, and the crossfade's mix.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/site_drawing_test_fakes.h"
#include "tests/support/site/test_root_surface.h"

namespace {

using site_test::SiteDrawingTree;
using site_test::TestRootSurface;

constexpr int kBlendTopW = 120;
constexpr int kBlendTopH = 60;
constexpr QZxPoint kChildAt{20, 10};
constexpr QZxSize kChildSize{80, 40};
constexpr uint32_t kParentColour = 0x000000FF;
constexpr uint32_t kChildColour = 0x00FF0000;
// The three colours use separate bytes: blue for the parent, red for the child, green for the
// border. A mixed pixel thus shows each share on its own.
constexpr uint32_t kBorderColour = 0x0000FF00;

// Owns the tree of sites, the root surface and the two source pictures. SetUp composes one first
// frame, so a test starts with parent and child already visible.
class SiteBlendEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bStandIns = UsingStandInSurfaces();
        UseStandInSurfaces(false);
        m_tree = std::make_unique<SiteDrawingTree>();
        m_tree->top->SetSize({kBlendTopW, kBlendTopH});
        m_root = new TestRootSurface(m_tree->context, m_tree->top);
        // This reference belongs to the fixture and keeps m_root valid until the Release in
        // TearDown, whatever the site does with its own.
        m_root->AddRef();
        m_tree->top->SetRootSurface(m_root);
        m_child = m_tree->AddChild(kChildAt, kChildSize);
        Paint(m_tree->topUser, m_parentFrame, kBlendTopW, kBlendTopH, kParentColour);
        Paint(m_tree->childUsers[0], m_childFrame, kChildSize.cx, kChildSize.cy, kChildColour);
        m_tree->context->Pump();
    }
    void TearDown() override
    {
        // The site lets go of the surface first, then the fixture drops its reference, and the
        // tree goes last, because the surface was created with the tree's context and top site.
        m_tree->top->SetRootSurface(nullptr);
        m_root->Release();
        m_tree.reset();
        UseStandInSurfaces(m_bStandIns);
    }
    // The user blits a solid RGB32 picture of the size at every update.
    static void Paint(site_test::DrawingSiteUser* user, std::vector<uint32_t>& frame, int w, int h, uint32_t colour)
    {
        frame.assign(static_cast<size_t>(w) * h, colour);
        // The user keeps a bare pointer into frame, so the vector must outlive the user's updates
        // and must not be resized without setting this again. That is why the frames are members.
        user->picture = reinterpret_cast<uint8_t*>(frame.data());
        MakeBitmap(&user->pictureHeader, kBitmapHeaderSize, CID_RGB32, w, h, 0, 0);
        user->pictureDst = {0, 0, w, h};
        user->pictureSrc = {0, 0, w, h};
    }
    void Transition(const std::vector<std::pair<const char*, const char*>>& properties)
    {
        IQZValues* values = nullptr;
        // On failure this returns from Transition only, and the test itself goes on.
        ASSERT_EQ(CreateValuesCCF(values, m_tree->context), QZR_OK);
        for (const auto& [name, value] : properties)
            SetCStringPropertyCCF(values, name, value, m_tree->context);
        ASSERT_EQ(m_child->Initialize(values), QZR_OK);
        values->Release();
    }
    void Step(uint32_t completeness)
    {
        // Setting the percentage alone is not enough for the checks; the pump runs the scheduled
        // update that brings the new state to the root surface.
        m_child->SetPercentage(completeness);
        m_tree->context->Pump();
    }
    // Masks off the top byte, which carries no colour, so pixels compare directly with the
    // constants.
    uint32_t At(int x, int y) const { return m_root->Pixel(x, y) & 0xFFFFFF; }
    // The composed pixels of the child's rectangle against the generator's region: child inside,
    // parent outside, border colour allowed where borders are drawn. Returns the border pixels.
    int CheckAgainstGenerator(int completeness, bool borders)
    {
        tranLines lines;
        // Asks the child's current transition function for the region at the same completeness,
        // over the child's rectangle in root coordinates, (20, 10) to (100, 50). The region is
        // owned here and destroyed below.
        stQZRegion* region = m_child->m_pTransitionFunc(kChildAt.x, kChildAt.y, kChildAt.x + kChildSize.cx,
                                                        kChildAt.y + kChildSize.cy, completeness, nullptr, &lines);
        int borderPixels = 0;
        int wrong = 0;
        for (int y = kChildAt.y; y < kChildAt.y + kChildSize.cy; ++y) {
            for (int x = kChildAt.x; x < kChildAt.x + kChildSize.cx; ++x) {
                const uint32_t expected = QZPointInRegion(region, x, y) ? kChildColour : kParentColour;
                const uint32_t got = At(x, y);
                // Border colour is accepted only where the region shows the child. A border pixel
                // on the parent's side counts as wrong.
                if (borders && got == kBorderColour && expected == kChildColour)
                    ++borderPixels;
                else
                    wrong += got != expected;
            }
        }
        QZDestroyRegion(region);
        EXPECT_EQ(wrong, 0) << completeness;
        return borderPixels;
    }
    void WritePng(const std::string& name) const
    {
        const std::filesystem::path folder = std::filesystem::current_path() / "screens";
        std::filesystem::create_directories(folder);
        const std::filesystem::path raw = folder / (name + ".bgra");
        std::vector<uint32_t> pixels(static_cast<size_t>(kBlendTopW) * kBlendTopH);
        for (int y = 0; y < kBlendTopH; ++y)
            for (int x = 0; x < kBlendTopW; ++x)
                pixels[y * kBlendTopW + x] = m_root->Pixel(x, y);
        // The temporary stream closes at the end of this statement, so the whole file is written
        // before ffmpeg reads it.
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size() * 4));
        // Needs ffmpeg on the search path, or the check below fails. Each pixel becomes a 4 by 4
        // block, from 120x60 to 480x240, without smoothing.
        const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt bgr0 -s " + std::to_string(kBlendTopW) + "x" +
                                    std::to_string(kBlendTopH) + " -i '" + raw.string() +
                                    "' -vf scale=480:240:flags=neighbor -frames:v 1 '" +
                                    (folder / (name + ".png")).string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::filesystem::remove(raw);
    }

    bool m_bStandIns = false;
    std::unique_ptr<SiteDrawingTree> m_tree;
    TestRootSurface* m_root = nullptr;
    // Comes from the tree and is not released here; it is not to be used after m_tree is reset.
    CQZBaseSite* m_child = nullptr;
    std::vector<uint32_t> m_parentFrame;
    std::vector<uint32_t> m_childFrame;
};

TEST_F(SiteBlendEndToEnd, WipesShowTheGeneratorsRegionAndTheCrossfadeMixes)
{
    // (5, 5) lies outside the child's rectangle and (50, 30) inside it; both points serve again
    // for the crossfade.
    EXPECT_EQ(At(5, 5), kParentColour);
    EXPECT_EQ(At(50, 30), kChildColour);

    Transition({{"type", "barWipe"}, {"subType", "leftToRight"}});
    // Completeness counts in thousandths. The wipe is sampled just after its start, at the
    // quarters and just before its end.
    for (uint32_t c : {1u, 250u, 500u, 750u, 999u}) {
        Step(c);
        CheckAgainstGenerator(static_cast<int>(c), false);
    }
    WritePng("site_blend_bar_wipe_999");

    // The values are passed as text; 65280 is 0x00FF00, the same green as kBorderColour.
    Transition({{"type", "clockWipe"}, {"subType", "clockwiseTwelve"}, {"BorderWidth", "2"},
                {"BorderColor", "65280"}});
    for (uint32_t c : {100u, 375u, 600u, 900u}) {
        Step(c);
        // Besides having no wrong pixels, each step must show some border, or a wipe drawn without
        // borders would pass.
        EXPECT_GT(CheckAgainstGenerator(static_cast<int>(c), true), 0) << c;
        if (c == 375)
            WritePng("site_blend_clock_wipe_375");
    }

    Transition({{"type", "fade"}, {"subType", "crossfade"}});
    Step(1);
    Step(500);
    WritePng("site_blend_crossfade_500");
    const uint32_t mixed = At(50, 30);
    // Half of 255 is 127.5, so the tolerance of 1 allows for either rounding. Red comes from the
    // child, blue in the next check from the parent.
    EXPECT_NEAR(static_cast<int>(mixed >> 16), 127, 1);
    EXPECT_NEAR(static_cast<int>(mixed & 0xFF), 127, 1);
    EXPECT_EQ(At(5, 5), kParentColour);
    // At 1000 the child must be fully opaque, with no trace of the parent's blue.
    Step(1000);
    EXPECT_EQ(At(50, 30), kChildColour);
}

}  // namespace
