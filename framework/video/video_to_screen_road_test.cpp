// Video to the screen on the player's presentation road: a one-stream video presentation from
// a scripted file source, the video renderer hook filled with a renderer whose frames are I420
// pictures, hooked to a real site of this device in a window whose handle is a recording
// video layer. Each frame reaches the layer through the site's surface and overlay, byte for
// byte and in order; the last one is written as a PNG by ffmpeg. The second road is the
// client kit's: the player's own site manager, the client kit's site supplier making the site
// through the site plug-in, and the overlay manager; each frame reaches the layer when due,
// and the middle one is written as a PNG. The third road is the first drawn by the app's own
// video layer offscreen: every frame is read back after its draw and checked against the
// BT.601 colours of what the surface handed over.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/clientkit/client_callbacks.h"
#include "framework/clientkit/client_site_supplier.h"
#include "framework/clientkit/client_window.h"
#include "framework/clientkit/media_platform_hooks.h"
#include "framework/clientkit/videolayer/video_layer_test_frames.h"
#include "framework/clientkit/videolayer/video_layer_wrapper.h"
#include "framework/engine/player_road_test_fixture.h"
#include "framework/engine/site_services.h"
#include "framework/engine/site_user_interfaces.h"
#include "framework/site/base_site.h"
#include "framework/site/overlay_manager.h"
#include "framework/site/platform/site_surf_factory.h"
#include "framework/site/site_manager.h"
#include "framework/site/platform/mac_surface.h"
#include "tests/support/site/stand_in_surfaces.h"
#include "framework/site/site_test_fakes.h"
#include "framework/video/video_format.h"
#include "framework/video/video_renderer.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/graphics/egl_display.h"
#include "tests/support/main_queue_pump.h"
#include "tests/support/video/i420_header.h"
#include "tests/support/video/one_real_site_manager.h"
#include "tests/support/video/recording_video_layer.h"

namespace video_to_screen {

using video_test::OneRealSiteManager;
using video_test::RecordingVideoLayer;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr uint32_t kDuration = 1000;
constexpr uint32_t kFrameStep = 50;
constexpr uint32_t kPictureSize = kWidth * kHeight * 3 / 2;

// The picture of the frame at the time: a luma ramp moving with the time, chroma by time.
std::vector<uint8_t> PictureAt(uint32_t time)
{
    std::vector<uint8_t> picture(kPictureSize);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            picture[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>(16 + (x * 3 + y + time / 10) % 220);
    for (size_t i = static_cast<size_t>(kWidth) * kHeight; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(i < kWidth * kHeight * 5 / 4 ? 90 + time / 20 : 200 - time / 20);
    return picture;
}

// Decodes each input into the picture of its time; frames carry a sample description, and
// the bitmap header is the pictures'.
class PictureFormat final : public CVideoFormat {
public:
    using CVideoFormat::CVideoFormat;
    CMediaPacket* CreateDecodedPacket(CMediaPacket* pFrame) override
    {
        std::vector<uint8_t> picture = PictureAt(pFrame->time);
        auto* bytes = new uint8_t[kPictureSize];
        std::copy(picture.begin(), picture.end(), bytes);
        pFrame->SetBuffer(bytes, bytes, kPictureSize, kPictureSize, 0);
        pFrame->sampleDesc = &kSampleDesc;
        pFrame->freeSampleDesc = nullptr;
        return pFrame;
    }
    bool IsBitmapFormatChanged(QZBitmapInfoHeader& header, CMediaPacket*) override
    {
        return header.bitCount != 12 || header.width != kWidth || header.height != kHeight;
    }
    QZRESULT InitBitmapInfoHeader(QZBitmapInfoHeader& header, CMediaPacket*) override
    {
        header = video_test::I420Header(kWidth, kHeight);
        return QZR_OK;
    }

private:
    static inline int kSampleDesc = 0;
};

class PictureRenderer final : public CVideoRenderer, public CQZBaseCountingObject {
public:
    CVideoFormat* CreateFormatObject(IQZValues*) override { return new PictureFormat(classFactory, this); }
    bool ShouldDecodeOnSeparateThread() override { return false; }
};

// The renderer hook filled with picture renderers, each kept (referenced) in the list.
void FillRendererHook(std::vector<PictureRenderer*>& made)
{
    QZGetRendererFactories().twx = [&made](IUnknown*& pOut) -> QZRESULT {
        auto* renderer = new PictureRenderer;
        renderer->AddRef();
        made.push_back(renderer);
        return renderer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pOut));
    };
}

// One video stream of pictures, a frame every step.
engine_test::SourceScript PictureContent()
{
    engine_test::SourceScript content;
    content.fileHeader = {{"StreamCount", 1}};
    content.streamHeaders = {{{"StreamNumber", 0},
                              {"Duration", kDuration},
                              {"MimeType", 0, "video/x-qj-vistrel"},
                              {"Preroll", 0},
                              {"Width", kWidth},
                              {"Height", kHeight}}};
    for (uint32_t t = 0; t < kDuration; t += kFrameStep)
        content.packets.push_back({0, t, 1400});
    return content;
}

// The frame time of each picture the layer got (each must be one of the frames).
std::vector<uint32_t> PictureTimes(const RecordingVideoLayer& layer)
{
    std::vector<uint32_t> times;
    for (const RecordingVideoLayer::Picture& picture : layer.pictures) {
        bool matched = false;
        for (uint32_t t = 0; t < kDuration && !matched; t += kFrameStep) {
            if (picture.bytes == PictureAt(t)) {
                times.push_back(t);
                matched = true;
            }
        }
        EXPECT_TRUE(matched) << "picture " << times.size() << " is no frame";
    }
    return times;
}

std::vector<uint32_t> AllFrameTimes()
{
    std::vector<uint32_t> expected;
    for (uint32_t t = 0; t < kDuration; t += kFrameStep)
        expected.push_back(t);
    return expected;
}

// The picture as a PNG (scaled 4 times) in the screens folder, through ffmpeg's I420 reading.
void WritePng(const RecordingVideoLayer::Picture& picture, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::current_path() / "screens";
    std::filesystem::create_directories(folder);
    const std::filesystem::path raw = folder / (name + ".yuv");
    const std::filesystem::path png = folder / (name + ".png");
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(picture.bytes.data()), kPictureSize);
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s " + std::to_string(kWidth) + "x" +
                                std::to_string(kHeight) + " -i '" + raw.string() + "' -vf scale=256:192 -frames:v 1 '" +
                                png.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

class VideoToScreenRoad : public engine_test::PlayerRoadTest {
protected:
    void SetUp() override
    {
        m_bStandIns = UsingStandInSurfaces();
        UseStandInSurfaces(false);
        PlayerRoadTest::SetUp();
        siteContext = new site_test::EngineSiteContext(platform);
        siteContext->AddRef();
        site = site_test::MakeSite(siteContext);
        window.window = Target();
        ASSERT_EQ(site->AttachWindow(&window), QZR_OK);
        ASSERT_EQ(site->SetSize({kWidth, kHeight}), QZR_OK);
        site->RecomputeClip();
        FillRendererHook(made);
        player->defaultScript.content = PictureContent();
    }
    CQZSiteManager* NewSiteManager() override
    {
        sites = new OneRealSiteManager(&site);
        return sites;
    }
    void TearDown() override
    {
        for (PictureRenderer* renderer : made)
            renderer->Release();
        made.clear();
        PlayerRoadTest::TearDown();
        site->DetachWindow();
        EXPECT_EQ(site->Release(), 0u);
        siteContext->Release();
        UseStandInSurfaces(m_bStandIns);
    }

    // What the site's window shows its overlay on.
    virtual QZVideoLayerTarget* Target() { return &layer; }

    bool m_bStandIns = false;
    site_test::EngineSiteContext* siteContext = nullptr;
    CQZBaseSite* site = nullptr;
    RecordingVideoLayer layer;
    QZxWindow window;
    OneRealSiteManager* sites = nullptr;
    std::vector<PictureRenderer*> made;
};

TEST_F(VideoToScreenRoad, EveryFrameReachesTheVideoLayerInOrderByteForByte)
{
    ASSERT_EQ(player->OpenURL("file:///media/video.qzm"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return sites->Hooked() > 0 || !sinks->errors.empty(); }));
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors.front();
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    AudioAt(audio->clockMs);
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }, 2000));
    EXPECT_TRUE(sinks->errors.empty()) << sinks->errors.front();

    // The overlay was made at the pictures' size; the layer got every picture once, in
    // order, as the renderer made it.
    ASSERT_FALSE(layer.frameSizes.empty());
    EXPECT_EQ(layer.frameSizes.back(), std::make_pair(kWidth, kHeight));
    const std::vector<uint32_t> expected = AllFrameTimes();
    EXPECT_EQ(PictureTimes(layer), expected);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made.front()->Statistics()->framesDisplayed.load(), expected.size());

    ASSERT_FALSE(layer.pictures.empty());
    WritePng(layer.pictures.back(), "video_to_screen_road");
}

// The app's video layer in the site's window, drawn offscreen on Mesa's surfaceless platform.
// Each picture the surface hands over is drawn at once (the test ticks the layer in place of
// its display link) and read back after the draw, on the main queue.
class ReadBackVideoLayer final : public QZVideoLayerTarget {
public:
    explicit ReadBackVideoLayer(VideoLayerWrapper& wrapper) : m_wrapper(wrapper) {}
    void setFrameSize(int width, int height) override { m_wrapper.setFrameSize(width, height); }
    void display(const uint8_t* pPicture) override
    {
        m_wrapper.display(pPicture);
        handed.emplace_back(pPicture, pPicture + kPictureSize);
        std::shared_ptr<VideoLayer> shown = m_wrapper.getLayer();
        shown->display();
        // Waits for the data queue, which has by then put the draw on the main queue: the
        // read-back goes after it.
        shown->queuedFrameCount();
        DispatchQueue::main()->async([this, shown] {
            if (shown->presentCount() > m_presents) {
                m_presents = shown->presentCount();
                pictures.push_back(shown->copyPresentedPicture());
            }
        });
    }

    // What the surface handed over, and what was drawn of it, in order.
    std::vector<std::vector<uint8_t>> handed;
    std::vector<GLLayerPicture> pictures;

private:
    VideoLayerWrapper& m_wrapper;
    uint64_t m_presents = 0;
};

// The pixels of the drawn picture further than the tolerance from the BT.601 colours of the
// handed frame.
int PixelsOffBt601(const GLLayerPicture& picture, const std::vector<uint8_t>& frame, int tolerance)
{
    int off = 0;
    const uint8_t* u = frame.data() + kWidth * kHeight;
    const uint8_t* v = u + (kWidth / 2) * (kHeight / 2);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const int chroma = (y / 2) * (kWidth / 2) + x / 2;
            const uint8_t luma = frame[static_cast<size_t>(y) * kWidth + x];
            const std::array<int, 3> rgb = ExpectedRGB(Quadrant{luma, u[chroma], v[chroma]});
            const uint8_t* pixel = picture.pixelAt(static_cast<size_t>(x), static_cast<size_t>(y));
            bool near = pixel != nullptr;
            for (int i = 0; i < 3 && near; ++i)
                near = std::abs(pixel[i] - rgb[i]) <= tolerance;
            off += near ? 0 : 1;
        }
    }
    return off;
}

class VideoLayerRoad : public VideoToScreenRoad {
protected:
    void SetUp() override
    {
        NSRunLoop::mainRunLoop();
        if (eglSharedDisplay().display == EGL_NO_DISPLAY)
            GTEST_SKIP() << "no EGL display on Mesa's surfaceless platform: " << eglSharedDisplay().error;
        wrapper.initLayer();
        ASSERT_NE(wrapper.getLayer(), nullptr);
        wrapper.getLayer()->setKeepsPresentedPicture(true);
        wrapper.getLayer()->setFrame(CGRectMake(0, 0, kWidth, kHeight));
        // The layer sizes its storage when it is laid out, as the window's layout does.
        wrapper.getLayer()->layoutIfNeeded();
        wrapper.getLayer()->setScalingMode(3);
        VideoToScreenRoad::SetUp();
        beforeStep = [] { DispatchQueue::drainMainQueue(); };
    }
    QZVideoLayerTarget* Target() override { return &readBack; }

    VideoLayerWrapper wrapper;
    ReadBackVideoLayer readBack{wrapper};
};

TEST_F(VideoLayerRoad, TheVideoLayerDrawsEveryFrameInBt601Colours)
{
    ASSERT_EQ(player->OpenURL("file:///media/video.qzm"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    ASSERT_TRUE(PumpUntil([this] { return sites->Hooked() > 0 || !sinks->errors.empty(); }));
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors.front();
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    AudioAt(audio->clockMs);
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }, 2000));
    ASSERT_TRUE(DrainMainQueueUntil([this] { return readBack.pictures.size() >= readBack.handed.size(); }));

    // Every frame reached the layer once, in order, and was drawn as it was handed over.
    std::vector<uint32_t> times;
    for (const std::vector<uint8_t>& bytes : readBack.handed) {
        for (uint32_t t = 0; t < kDuration; t += kFrameStep) {
            if (bytes == PictureAt(t))
                times.push_back(t);
        }
    }
    EXPECT_EQ(times, AllFrameTimes());
    ASSERT_EQ(readBack.pictures.size(), readBack.handed.size());
    for (size_t i = 0; i < readBack.pictures.size(); ++i) {
        ASSERT_EQ(readBack.pictures[i].width, static_cast<size_t>(kWidth));
        ASSERT_EQ(readBack.pictures[i].height, static_cast<size_t>(kHeight));
        EXPECT_EQ(PixelsOffBt601(readBack.pictures[i], readBack.handed[i], 4), 0) << "picture " << i;
    }
    ASSERT_FALSE(readBack.pictures.empty());
    WriteVideoLayerPng(readBack.pictures[readBack.pictures.size() / 2], "video_layer_road");
}

// The client kit's road. The site plug-in makes the sites the platform's factory is asked
// for, on the test's site context (with the overlay manager); the client kit's supplier makes
// the player's site in the window when the player needs one, and adds it to the player's own
// site manager, which hooks the renderer to it.
IUnknown* g_siteContext = nullptr;

QZRESULT MakeSiteWindowed(const GUID& clsid, IUnknown*, void** ppObject)
{
    *ppObject = nullptr;
    const QZPluginEntryHook pfEntry = QZMediaPlatformHooks::VideoSiteHook();
    IUnknown* plugin = pfEntry ? pfEntry() : nullptr;
    if (!plugin)
        return QZR_OUTOFMEMORY;
    IQZPlugin* init = nullptr;
    if (QZ_SUCCEEDED(plugin->QueryInterface(IID_IQZPlugin, reinterpret_cast<void**>(&init))) && init) {
        init->InitPlugin(g_siteContext);
        init->Release();
    }
    IQZCommonClassFactory* factory = nullptr;
    if (QZ_SUCCEEDED(plugin->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory))) && factory) {
        factory->CreateInstance(clsid, ppObject);
        factory->Release();
    }
    plugin->Release();
    return *ppObject ? QZR_OK : QZR_FAIL;
}

class ClientKitRoad : public engine_test::PlayerRoadTest {
protected:
    void SetUp() override
    {
        m_bStandIns = UsingStandInSurfaces();
        UseStandInSurfaces(false);
        RegisterVideoSite();
        PlayerRoadTest::SetUp();
        platform->SetMaker(IID_IQZSiteWindowed, &MakeSiteWindowed);
        FillRendererHook(made);
        player->defaultScript.content = PictureContent();
        player->timeSyncObserver = [this](uint32_t ulTime) { syncTicks.emplace(ulTime, GetTickCount()); };
    }
    void PrepareClientContext(engine_test::FakeClientContext* pContext) override
    {
        siteContext = new site_test::EngineSiteContext(platform);
        siteContext->AddRef();
        // Made on the platform: the site context holds the manager.
        overlays = new CQZOverlayManager(platform);
        overlays->AddRef();
        siteContext->Offer(IID_IQZOverlayManager, static_cast<IQZOverlayManager*>(overlays));
        g_siteContext = siteContext;
        window.window = static_cast<QZVideoLayerTarget*>(&layer);
        window.width = kWidth;
        window.height = kHeight;
        clientSites = new CQZClientSiteSupplier(player, &window, nullptr, &callbacks);
        clientSites->AddRef();
        pContext->Offer(IID_IQZSiteSupplier, clientSites);
    }
    CQZSiteManager* NewSiteManager() override
    {
        sites = new CQZPlayerSiteManager(platform);
        return sites;
    }
    void TearDown() override
    {
        for (PictureRenderer* renderer : made)
            renderer->Release();
        made.clear();
        PlayerRoadTest::TearDown();
        if (clientSites)
            clientSites->Release();
        if (overlays)
            overlays->Release();
        if (siteContext)
            siteContext->Release();
        g_siteContext = nullptr;
        UseStandInSurfaces(m_bStandIns);
    }

    bool m_bStandIns = false;
    site_test::EngineSiteContext* siteContext = nullptr;
    CQZOverlayManager* overlays = nullptr;
    CQZClientSiteSupplier* clientSites = nullptr;
    QZClientCallbacks callbacks{};
    SQZClientWindow window;
    RecordingVideoLayer layer;
    CQZPlayerSiteManager* sites = nullptr;
    std::vector<PictureRenderer*> made;
    std::map<uint32_t, uint32_t> syncTicks;
};

TEST_F(ClientKitRoad, TheClientKitsSiteShowsEveryFrameWhenDue)
{
    ASSERT_EQ(player->OpenURL("file:///media/video.qzm"), QZR_OK);
    ASSERT_EQ(player->Begin(), QZR_OK);
    unsigned long count = 0;
    ASSERT_TRUE(PumpUntil([&] { return (sites->GetNumberOfSites(count), count > 0) || !sinks->errors.empty(); }));
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors.front();
    ASSERT_TRUE(PumpUntil([this] { return player->IsPlaying(); }));
    AudioAt(audio->clockMs);
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone(); }, 2000));
    EXPECT_TRUE(sinks->errors.empty()) << sinks->errors.front();

    // The client kit's site, made by the plug-in and hooked by the player's site manager, got
    // the renderer's frames: every picture once, in order, byte for byte, each when the fake
    // audio clock reached its time.
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(supplier->log.empty());
    ASSERT_EQ(sites->GetNumberOfSites(count), QZR_OK);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(PictureTimes(layer), AllFrameTimes());
    ASSERT_FALSE(syncTicks.empty());
    for (size_t i = 0; i < layer.pictures.size() && i < AllFrameTimes().size(); ++i) {
        const uint32_t time = AllFrameTimes()[i];
        auto sync = syncTicks.upper_bound(time);
        ASSERT_NE(sync, syncTicks.begin());
        --sync;
        const int64_t due = int64_t{sync->second} + (time - sync->first);
        EXPECT_NEAR(static_cast<int64_t>(layer.pictures[i].tick), due, 10) << "frame " << time;
    }
    ASSERT_FALSE(layer.pictures.empty());
    WritePng(layer.pictures[layer.pictures.size() / 2], "client_kit_road");
}

}  // namespace video_to_screen
