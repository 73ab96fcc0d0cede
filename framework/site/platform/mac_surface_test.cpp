// This device's video surface: an I420 format announced with BeginOptimizedBlt takes the
// process's overlay, each frame is copied into the overlay's buffer and handed to the video
// layer of the site's window. The picture the layer got is written as a PNG by ffmpeg.
#include "framework/site/platform/mac_surface.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/runtime/platform_context_test_fakes.h"
#include "framework/site/bitmap_formats.h"
#include "framework/site/platform/mac_site.h"
#include "tests/support/site/stand_in_surfaces.h"
#include "framework/site/site_test_fakes.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/video/i420_header.h"
#include "tests/support/video/recording_video_layer.h"

namespace {

using video_test::I420Header;
using video_test::RecordingVideoLayer;

// An I420 picture of colour bars over a luma ramp, different for each frame number.
std::vector<uint8_t> BarsFrame(int width, int height, int n)
{
    // I420 holds a full-size luma plane and two chroma planes of half the width and height, so 3/2
    // bytes a pixel: 320 x 240 takes 115200 bytes.
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3 / 2);
    const uint8_t us[] = {128, 44, 156, 72, 184, 100, 212, 16};
    const uint8_t vs[] = {128, 142, 44, 58, 198, 212, 114, 148};
    // Luma stays between 16 and 235 and wraps there. Each frame number shifts the ramp by 8, so
    // the top left pixel is 16 in frame 0 and 24 in frame 1.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(16 + (x + y + 8 * n) % 220);
    // The planes follow one another without gaps: at 320 x 240, u starts at byte 76800 and v at
    // byte 96000.
    uint8_t* u = frame.data() + static_cast<size_t>(width) * height;
    uint8_t* v = u + static_cast<size_t>(width / 2) * (height / 2);
    for (int y = 0; y < height / 2; ++y)
        for (int x = 0; x < width / 2; ++x) {
            // x runs over half the width, so x * 16 / width gives bars 0 to 7, and the frame
            // number rotates them. At width 320, x = 45 falls in bar 2, which frame 3 turns into
            // entry 5.
            const int bar = (x * 16 / width + n) % 8;
            u[y * (width / 2) + x] = us[bar];
            v[y * (width / 2) + x] = vs[bar];
        }
    return frame;
}

class MacSurfaceOverlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The switch outlives the fixture, so its earlier value is kept here and put back at the
        // end of TearDown. It is changed before the site is made.
        m_bStandIns = UsingStandInSurfaces();
        UseStandInSurfaces(false);
        m_liveAtStart = CQZBaseCountingObject::m_lNumObjects.load();
        m_pPlatform = engine_test::FakeMediaPlatform::Make();
        m_pContext = new site_test::EngineSiteContext(m_pPlatform);
        m_pContext->AddRef();
        m_pTop = MakeWindowedSite(&m_layer, m_window);
    }
    void TearDown() override
    {
        CloseSite(m_pTop);
        EXPECT_EQ(CMacSurface::OverlaySurface(), nullptr);
        EXPECT_EQ(CMacSurface::VideoLayer(), nullptr);
        EXPECT_EQ(m_pContext->Release(), 0u);
        m_pPlatform->Close();
        m_pPlatform->Release();
        EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects.load(), m_liveAtStart);
        UseStandInSurfaces(m_bStandIns);
    }

    // A top-level site of 320 x 240 in a window whose handle is the layer.
    CQZMacSite* MakeWindowedSite(RecordingVideoLayer* pLayer, QZxWindow& window)
    {
        auto* site = static_cast<CQZMacSite*>(site_test::MakeSite(m_pContext));
        // _CreateOverlay casts the window's handle back to QZVideoLayerTarget, so the pointer must
        // be stored as exactly that type and not as the derived recording layer.
        window.window = static_cast<QZVideoLayerTarget*>(pLayer);
        EXPECT_EQ(site->AttachWindow(&window), QZR_OK);
        EXPECT_EQ(site->SetSize({320, 240}), QZR_OK);
        site->RecomputeClip();
        return site;
    }
    static void CloseSite(CQZMacSite* site)
    {
        site->DetachWindow();
        // Must be the last reference; a result other than 0 means that something still holds the
        // site.
        EXPECT_EQ(site->Release(), 0u);
    }
    static CMacSurface* SurfaceOf(CQZMacSite* site) { return static_cast<CMacSurface*>(site->m_pVideoSurface); }

    bool m_bStandIns = false;
    int32_t m_liveAtStart = 0;
    engine_test::FakeMediaPlatform* m_pPlatform = nullptr;
    site_test::EngineSiteContext* m_pContext = nullptr;
    // The static layer pointer in CMacSurface does not own the layer, so the layer has to outlive
    // the site's hold on the overlay; as a member it lasts through TearDown.
    RecordingVideoLayer m_layer;
    QZxWindow m_window;
    CQZMacSite* m_pTop = nullptr;
};

TEST_F(MacSurfaceOverlay, FramesReachTheVideoLayerByteForByte)
{
    CMacSurface* surface = SurfaceOf(m_pTop);
    QZBitmapInfoHeader header = I420Header(320, 240);
    ASSERT_EQ(surface->BeginOptimizedBlt(&header), QZR_OK);
    // The overlay: the layer's frame size, a 24-bit buffer of 960-byte rows.
    uint32_t caps = 0;
    EXPECT_EQ(surface->_GetCaps(&caps), QZR_OK);
    EXPECT_EQ(caps, 1u);
    EXPECT_EQ(surface->m_nBltMode, kBltModeOverlay);
    EXPECT_EQ(CMacSurface::OverlaySurface(), surface);
    ASSERT_EQ(m_layer.frameSizes.size(), 1u);
    EXPECT_EQ(m_layer.frameSizes[0], std::make_pair(320, 240));
    EXPECT_EQ(surface->m_lOverlayPitch, 960);
    // Three bytes a pixel, 960 * 240. An I420 frame of this size fills only half of it, 115200
    // bytes.
    EXPECT_EQ(surface->m_ulOverlaySize, 230400u);

    // The first frame only prepares (its format is new); the next ones are shown.
    std::vector<std::vector<uint8_t>> frames;
    for (int n = 0; n < 4; ++n) {
        frames.push_back(BarsFrame(320, 240, n));
        QZxRect dst{0, 0, 320, 240};
        QZxRect src{0, 0, 320, 240};
        ASSERT_EQ(surface->OptimizedBlt(frames.back().data(), dst, src), QZR_OK);
    }
    ASSERT_EQ(m_layer.pictures.size(), 3u);
    for (size_t i = 0; i < m_layer.pictures.size(); ++i) {
        EXPECT_EQ(m_layer.pictures[i].bytes.size(), 115200u);
        // Frame 0 was never shown, so picture i must be frame i + 1. Comparing inside EXPECT_TRUE
        // keeps a failure from printing the byte vectors.
        EXPECT_TRUE(m_layer.pictures[i].bytes == frames[i + 1]) << "picture " << i;
    }

    // The last picture as the layer shows it, through ffmpeg's I420 reading.
    const std::filesystem::path folder = std::filesystem::current_path() / "screens";
    std::filesystem::create_directories(folder);
    const std::filesystem::path raw = folder / "mac_surface_overlay.yuv";
    const std::filesystem::path png = folder / "mac_surface_overlay.png";
    // The temporary stream is closed at the end of this statement, so the raw file is complete
    // before ffmpeg opens it.
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(m_layer.pictures.back().bytes.data()), 115200);
    // Raw video has no header, so the pixel format and size must be given and must match the
    // layer's picture. The quotes keep a path with spaces in one piece.
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s 320x240 -i '" + raw.string() +
                                "' -frames:v 1 '" + png.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(png));
    EXPECT_EQ(surface->EndOptimizedBlt(), QZR_OK);
}

TEST_F(MacSurfaceOverlay, WithoutUseOverlayNothingReachesTheLayer)
{
    // The fixture's own site was made before this change, so the test makes a second one to get a
    // surface under the new preference.
    m_pPlatform->Preferences()->SetText("UseOverlay", "0");
    RecordingVideoLayer layer;
    QZxWindow window;
    CQZMacSite* site = MakeWindowedSite(&layer, window);
    CMacSurface* surface = SurfaceOf(site);
    // Starts at 7, so that the 0 expected below must have been written by the call.
    uint32_t caps = 7;
    EXPECT_EQ(surface->_GetCaps(&caps), QZR_OK);
    EXPECT_EQ(caps, 0u);
    QZBitmapInfoHeader header = I420Header(320, 240);
    ASSERT_EQ(surface->BeginOptimizedBlt(&header), QZR_OK);
    std::vector<uint8_t> frame = BarsFrame(320, 240, 0);
    // One frame would prove nothing, as the first of a new format only prepares; with an overlay
    // the other two would have been shown.
    for (int n = 0; n < 3; ++n) {
        QZxRect dst{0, 0, 320, 240};
        QZxRect src{0, 0, 320, 240};
        EXPECT_EQ(surface->OptimizedBlt(frame.data(), dst, src), QZR_OK);
    }
    EXPECT_EQ(surface->m_nBltMode, kBltModeComposition);
    EXPECT_TRUE(layer.frameSizes.empty());
    EXPECT_TRUE(layer.pictures.empty());
    // Null data draws nothing and marks the frame as blitted.
    site->m_bFrameBlitted = false;
    QZxRect dst{0, 0, 320, 240};
    QZxRect src{0, 0, 320, 240};
    EXPECT_EQ(surface->Blt(nullptr, &header, dst, src), QZR_OK);
    EXPECT_TRUE(site->m_bFrameBlitted);
    CloseSite(site);
}

TEST_F(MacSurfaceOverlay, OnlyTheHolderDisplaysAndNothingDanglesAfterIt)
{
    RecordingVideoLayer secondLayer;
    QZxWindow secondWindow;
    CQZMacSite* second = MakeWindowedSite(&secondLayer, secondWindow);
    QZBitmapInfoHeader small = I420Header(160, 120);
    QZBitmapInfoHeader large = I420Header(320, 240);
    // The order decides the outcome: the first surface takes the overlay, then the second takes it
    // over while the first is still in use.
    ASSERT_EQ(SurfaceOf(m_pTop)->BeginOptimizedBlt(&small), QZR_OK);
    ASSERT_EQ(SurfaceOf(second)->BeginOptimizedBlt(&large), QZR_OK);
    EXPECT_EQ(CMacSurface::OverlaySurface(), SurfaceOf(second));

    // The first surface keeps its buffer and mode but shows nothing any more.
    std::vector<uint8_t> frame = BarsFrame(160, 120, 1);
    for (int n = 0; n < 3; ++n) {
        QZxRect dst{0, 0, 160, 120};
        QZxRect src{0, 0, 160, 120};
        EXPECT_EQ(SurfaceOf(m_pTop)->OptimizedBlt(frame.data(), dst, src), QZR_OK);
    }
    EXPECT_TRUE(m_layer.pictures.empty());
    EXPECT_TRUE(secondLayer.pictures.empty());

    // The holder goes: no surface holds the overlay, no layer is kept.
    CloseSite(second);
    EXPECT_EQ(CMacSurface::OverlaySurface(), nullptr);
    EXPECT_EQ(CMacSurface::VideoLayer(), nullptr);
    for (int n = 0; n < 2; ++n) {
        QZxRect dst{0, 0, 160, 120};
        QZxRect src{0, 0, 160, 120};
        // The call still succeeds with no holder left; the frame simply stays off the screen.
        EXPECT_EQ(SurfaceOf(m_pTop)->OptimizedBlt(frame.data(), dst, src), QZR_OK);
    }
    EXPECT_TRUE(m_layer.pictures.empty());
}

TEST_F(MacSurfaceOverlay, AFrameLargerThanTheOverlayIsNotCopiedAndTheOverlayIsRemade)
{
    CMacSurface* surface = SurfaceOf(m_pTop);
    QZBitmapInfoHeader small = I420Header(64, 48);
    ASSERT_EQ(surface->BeginOptimizedBlt(&small), QZR_OK);
    // This is 9216 bytes, far less than the 115200 of the frame that follows. Copying that frame
    // before the overlay is remade would run past the end of the buffer.
    ASSERT_EQ(surface->m_ulOverlaySize, 64u * 3 * 48);
    std::vector<uint8_t> first = BarsFrame(64, 48, 0);
    QZxRect dst{0, 0, 320, 240};
    QZxRect src{0, 0, 64, 48};
    ASSERT_EQ(surface->Blt(first.data(), &small, dst, src), QZR_OK);

    QZBitmapInfoHeader large = I420Header(320, 240);
    std::vector<uint8_t> big = BarsFrame(320, 240, 2);
    QZxRect bigSrc{0, 0, 320, 240};
    for (int n = 0; n < 3; ++n) {
        // Blt takes both rectangles by non-const reference and may change them, so each round
        // starts from fresh copies.
        QZxRect d = dst;
        QZxRect s = bigSrc;
        EXPECT_EQ(surface->Blt(big.data(), &large, d, s), QZR_OK);
    }
    // The overlay now has the frame's size and what reached the layer is the frame.
    EXPECT_EQ(surface->m_nDisplayWidth, 320);
    EXPECT_EQ(surface->m_ulOverlaySize, 230400u);
    ASSERT_FALSE(m_layer.pictures.empty());
    EXPECT_EQ(m_layer.pictures.back().width, 320);
    EXPECT_TRUE(m_layer.pictures.back().bytes == big);
    EXPECT_EQ(surface->EndOptimizedBlt(), QZR_OK);
}

TEST_F(MacSurfaceOverlay, UnchangedUpdatesReachThePlatformAtTheFirstAndTheEleventh)
{
    CMacSurface* surface = SurfaceOf(m_pTop);
    QZBitmapInfoHeader header = I420Header(320, 240);
    ASSERT_EQ(surface->BeginOptimizedBlt(&header), QZR_OK);
    std::vector<uint8_t> frame = BarsFrame(320, 240, 0);
    QZxRect dst{0, 0, 320, 240};
    QZxRect src{0, 0, 320, 240};
    // The first call only prepares for the new format and the second one shows its frame, so the
    // moves below start from a running overlay.
    ASSERT_EQ(surface->OptimizedBlt(frame.data(), dst, src), QZR_OK);
    ASSERT_EQ(surface->OptimizedBlt(frame.data(), dst, src), QZR_OK);
    // Moves with the same rectangles, as after a new format: the 1st and the 11th reach the
    // platform.
    surface->m_nSameUpdateCount = 9;
    std::vector<size_t> reached;
    for (int n = 1; n <= 11; ++n) {
        const size_t before = m_layer.pictures.size();
        QZxRect d = dst;
        QZxRect s = src;
        ASSERT_EQ(surface->UpdateOverlay(d, s, 0, 0), QZR_OK);
        // A longer picture list after the call is the sign that this move reached the layer.
        if (m_layer.pictures.size() > before)
            reached.push_back(static_cast<size_t>(n));
    }
    EXPECT_EQ(reached, (std::vector<size_t>{1, 11}));
    // The partly off-screen destination shows the matching part of the source.
    QZxRect d{-100, 0, 300, 200};
    QZxRect s{0, 0, 400, 200};
    ASSERT_EQ(surface->UpdateOverlay(d, s, 0, 0), QZR_OK);
    EXPECT_EQ(surface->m_rcLastOverlayDest.left, 0);
    EXPECT_EQ(surface->m_rcLastOverlayDest.right, 300);
    EXPECT_EQ(surface->m_rcLastOverlaySrc.left, 100);
    EXPECT_EQ(surface->m_rcLastOverlaySrc.right, 400);
    EXPECT_EQ(surface->EndOptimizedBlt(), QZR_OK);
}

}  // namespace

namespace {

// Calls the converter directly, with the formats and display size set by hand and a buffer owned
// by the test, so no overlay is made and each byte written can be checked.
TEST_F(MacSurfaceOverlay, ConversionIntoADisplayBufferStaysInsideTheDestination)
{
    CMacSurface* surface = SurfaceOf(m_pTop);
    surface->m_nInputCID = CID_I420;
    surface->m_nDisplayCID = CID_RGB32;
    surface->m_nDisplayWidth = 64;
    surface->m_nDisplayHeight = 48;
    // The fill value marks bytes that nothing has written. At four bytes a pixel, 64 x 48 takes
    // 12288 bytes.
    std::vector<uint8_t> buffer(64 * 4 * 48, 0xAB);
    std::vector<uint8_t> frame = BarsFrame(32, 32, 3);
    QZBitmapInfoHeader header = I420Header(32, 32);
    // Right and bottom are exclusive: columns 16 to 47 and rows 8 to 39, which is 32 x 32 like the
    // source, so nothing is scaled.
    QZxRect dst{16, 8, 48, 40};
    QZxRect src{0, 0, 32, 32};
    ASSERT_EQ(surface->ByPassCompositionSurface(frame.data(), &header, dst, src, buffer.data(), 64 * 4), QZR_OK);
    int inside = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const uint8_t* p = &buffer[(static_cast<size_t>(y) * 64 + x) * 4];
            const bool untouched = p[0] == 0xAB && p[1] == 0xAB && p[2] == 0xAB && p[3] == 0xAB;
            const bool inDst = x >= 16 && x < 48 && y >= 8 && y < 40;
            // Outside the destination all four bytes must still hold the fill value; inside, each
            // changed pixel is counted. The total of 1024 then shows that no pixel was left out,
            // as the first check shows that none was written beyond the edge.
            if (!inDst)
                ASSERT_TRUE(untouched) << x << "," << y;
            else if (!untouched)
                ++inside;
        }
    EXPECT_EQ(inside, 32 * 32);
    // An input no converter reads fails, so that the blit falls back to the composition.
    surface->m_nInputCID = CID_RGB444;
    EXPECT_EQ(surface->ByPassCompositionSurface(frame.data(), &header, dst, src, buffer.data(), 64 * 4), QZR_FAIL);
    // The size set by hand goes back to 0 before the fixture closes the site, as no overlay stands
    // behind it.
    surface->m_nDisplayWidth = 0;
    surface->m_nDisplayHeight = 0;
}

}  // namespace
