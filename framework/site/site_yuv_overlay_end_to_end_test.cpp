// An I420 video child shown through the overlay of a site tree in a window whose handle is a
// recording video layer, with the device's own surfaces on the test root surface, and an ARGB
// logo child over part of it. The layer's pictures carry the logo blended over the video where
// the two overlap and the video elsewhere; a logo that changes while the video stands still
// reaches the layer through the redraw the logo's blit forces on the video.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/platform/mac_surface.h"
#include "framework/site/site_drawing_test_fakes.h"
#include "tests/support/site/test_root_surface.h"
#include "tests/support/video/i420_header.h"
#include "tests/support/video/recording_video_layer.h"

namespace {

using site_test::SiteDrawingTree;
using site_test::TestRootSurface;
using video_test::RecordingVideoLayer;

constexpr int kW = 64;
constexpr int kH = 48;
constexpr QZxPoint kLogoAt{16, 8};
constexpr QZxSize kLogoSize{24, 16};
constexpr uint8_t kVideoY = 60;

class YUVOverlayEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_bStandIns = UsingStandInSurfaces();
        UseStandInSurfaces(false);
        m_tree = std::make_unique<SiteDrawingTree>();
        m_tree->top->SetSize({kW, kH});
        m_root = new TestRootSurface(m_tree->context, m_tree->top);
        m_root->AddRef();
        m_tree->top->SetRootSurface(m_root);
        m_window.window = static_cast<QZVideoLayerTarget*>(&m_layer);
        ASSERT_EQ(m_tree->top->AttachWindow(&m_window), QZR_OK);
        m_video = m_tree->AddChild({0, 0}, {kW, kH});
        m_logo = m_tree->AddChild(kLogoAt, kLogoSize);

        // The video: flat luma, neutral chroma, announced as the optimized format.
        m_frame.assign(kW * kH * 3 / 2, 128);
        std::fill(m_frame.begin(), m_frame.begin() + kW * kH, kVideoY);
        site_test::DrawingSiteUser* video = m_tree->childUsers[0];
        video->picture = m_frame.data();
        video->pictureHeader = video_test::I420Header(kW, kH);
        video->pictureDst = {0, 0, kW, kH};
        video->pictureSrc = {0, 0, kW, kH};
        ASSERT_EQ(m_video->m_pVideoSurface->BeginOptimizedBlt(&video->pictureHeader), QZR_OK);
        ASSERT_EQ(m_video->m_pVideoSurface->m_nBltMode, kBltModeOverlay);

        // The logo: opaque white on its left half, half transparent white on its right half.
        PaintLogo(0x00FFFFFF, 0x7FFFFFFF);
        site_test::DrawingSiteUser* logo = m_tree->childUsers[1];
        logo->picture = reinterpret_cast<uint8_t*>(m_logoPixels.data());
        MakeBitmap(&logo->pictureHeader, kBitmapHeaderSize, CID_ARGB, kLogoSize.cx, kLogoSize.cy, 0, 0);
        logo->pictureDst = {0, 0, kLogoSize.cx, kLogoSize.cy};
        logo->pictureSrc = {0, 0, kLogoSize.cx, kLogoSize.cy};
        m_tree->context->Pump();
    }
    void TearDown() override
    {
        m_video->m_pVideoSurface->EndOptimizedBlt();
        m_tree->top->DetachWindow();
        m_tree->top->SetRootSurface(nullptr);
        m_root->Release();
        m_tree.reset();
        UseStandInSurfaces(m_bStandIns);
    }
    void PaintLogo(uint32_t left, uint32_t right)
    {
        m_logoPixels.resize(static_cast<size_t>(kLogoSize.cx) * kLogoSize.cy);
        for (int y = 0; y < kLogoSize.cy; ++y)
            for (int x = 0; x < kLogoSize.cx; ++x)
                m_logoPixels[y * kLogoSize.cx + x] = x < kLogoSize.cx / 2 ? left : right;
    }
    uint8_t LumaAt(const RecordingVideoLayer::Picture& picture, int x, int y) const
    {
        return picture.bytes[static_cast<size_t>(y) * picture.width + x];
    }
    void WritePng(const RecordingVideoLayer::Picture& picture, const std::string& name) const
    {
        const std::filesystem::path folder = std::filesystem::current_path() / "screens";
        std::filesystem::create_directories(folder);
        const std::filesystem::path raw = folder / (name + ".yuv");
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(picture.bytes.data()), static_cast<std::streamsize>(picture.bytes.size()));
        const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s " +
                                    std::to_string(picture.width) + "x" + std::to_string(picture.height) + " -i '" +
                                    raw.string() + "' -vf scale=256:192:flags=neighbor -frames:v 1 '" +
                                    (folder / (name + ".png")).string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        std::filesystem::remove(raw);
    }

    ManualClocks m_clocks;
    bool m_bStandIns = false;
    RecordingVideoLayer m_layer;
    QZxWindow m_window;
    std::unique_ptr<SiteDrawingTree> m_tree;
    TestRootSurface* m_root = nullptr;
    CQZBaseSite* m_video = nullptr;
    CQZBaseSite* m_logo = nullptr;
    std::vector<uint8_t> m_frame;
    std::vector<uint32_t> m_logoPixels;
};

TEST_F(YUVOverlayEndToEnd, TheLayerShowsTheLogoBlendedOverTheVideoAndFollowsItsChanges)
{
    // The video draws again, with the logo's YUVA picture there: its frame reaches the layer
    // with the logo blended in.
    m_video->ForceRedraw();
    ASSERT_FALSE(m_layer.pictures.empty());
    const RecordingVideoLayer::Picture first = m_layer.pictures.back();
    ASSERT_EQ(first.width, kW);
    ASSERT_EQ(first.height, kH);
    WritePng(first, "site_yuv_overlay_logo");
    // The video elsewhere; white where the logo is opaque; half way to white where it is half
    // transparent (T 127 weighs the video by 128/256).
    const int whiteY = LumaAt(first, kLogoAt.x + 2, kLogoAt.y + 2);
    EXPECT_GE(whiteY, 235);
    const int halfY = (kVideoY * 128 + whiteY * 128) >> 8;
    int wrong = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const bool inLogo = x >= kLogoAt.x && x < kLogoAt.x + kLogoSize.cx && y >= kLogoAt.y &&
                                y < kLogoAt.y + kLogoSize.cy;
            const bool opaque = inLogo && x < kLogoAt.x + kLogoSize.cx / 2;
            const int expected = !inLogo ? kVideoY : opaque ? whiteY : halfY;
            wrong += std::abs(LumaAt(first, x, y) - expected) > 1;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Chroma stays neutral: the logo is white.
    const size_t chroma = static_cast<size_t>(kW) * kH;
    for (size_t i = chroma; i < first.bytes.size(); ++i)
        ASSERT_NEAR(first.bytes[i], 128, 1) << i;

    // The logo turns black while the video stands still. Its blit finds the video's blend
    // images older than 50 ms and has the video redraw: the layer gets the new logo.
    PaintLogo(0x00000000, 0x00000000);
    m_clocks.Advance(40);
    const size_t shown = m_layer.pictures.size();
    QZZeroOutRegion(m_video->m_pDirtyRegion);
    m_logo->ForceRedraw();
    EXPECT_EQ(m_layer.pictures.size(), shown);
    // The logo's blit damages the video beneath it where the logo was drawn, and only there.
    EXPECT_TRUE(QZPointInRegion(m_video->m_pDirtyRegion, kLogoAt.x + 1, kLogoAt.y + 1));
    EXPECT_FALSE(QZPointInRegion(m_video->m_pDirtyRegion, kLogoAt.x - 1, kLogoAt.y));
    m_clocks.Advance(11);
    m_logo->ForceRedraw();
    ASSERT_GT(m_layer.pictures.size(), shown);
    const RecordingVideoLayer::Picture& second = m_layer.pictures.back();
    EXPECT_LE(LumaAt(second, kLogoAt.x + 2, kLogoAt.y + 2), 17);
    EXPECT_LE(LumaAt(second, kLogoAt.x + kLogoSize.cx - 2, kLogoAt.y + kLogoSize.cy - 2), 17);
    EXPECT_EQ(LumaAt(second, kLogoAt.x - 1, kLogoAt.y), kVideoY);
    EXPECT_EQ(LumaAt(second, 0, 0), kVideoY);
    WritePng(second, "site_yuv_overlay_logo_black");
}

}  // namespace
