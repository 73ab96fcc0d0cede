// A Vistrel movie with an image map played end to end: a real player on the fake platform opens
// a Kaldor file by URL through the file source and the container reader; the Vistrel renderer
// decodes its pictures with the real decoder (TW40 and TW30), from split, packed and aggregated
// packets and a frame whose lost slice its parity brings back, and the image-map renderer reads
// its map. The pictures (flat, each known by its luma) reach a recording site in order, on time
// and equal to the encoder's reference reconstruction; a click on the map,
// sent through the site to the Vistrel renderer, seeks the player or opens a page; after a seek
// the movie plays on from the key frame at the target. On a real site in a window whose handle
// is a recording video layer, every picture reaches the layer through the site's overlay.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/engine/player_road_test_fixture.h"
#include "framework/formats/kaldor/kaldor_file_format.h"
#include "framework/runtime/qz_validator.h"
#include "framework/site/base_site.h"
#include "tests/support/site/stand_in_surfaces.h"
#include "framework/site/site_test_fakes.h"
#include "framework/sources/file_source_hooks.h"
#include "framework/video/imagemap/image_map.h"
#include "framework/video/imagemap/image_map_renderer.h"
#include "framework/video/imagemap/image_map_test_fakes.h"
#include "framework/video/vistrel/twx_video_renderer.h"
#include "tests/support/kaldor_writer.h"
#include "tests/support/process_temporary_paths.h"
#include "tests/support/video/one_real_site_manager.h"
#include "tests/support/video/one_site_manager.h"
#include "tests/support/video/recording_video_layer.h"
#include "tests/support/vistrel/vistrel_encoder.h"
#include "tests/support/vistrel_packets.h"

namespace {

using video_test::OneRealSiteManager;
using video_test::OneSiteManager;
using video_test::RecordingVideoLayer;
using video_test::RecordingSite;
using vistrel_writer::VistrelEncodedPicture;
using vistrel_writer::VistrelEncoder;
using vistrel_writer::VistrelEncoderPicture;
using vistrel_writer::VistrelEncoderSettings;
using vistrel_writer::VistrelModelPicture;

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kPictures = 10;
constexpr uint32_t kFrameMs = 100;
constexpr uint32_t kSeekTarget = 500;
// The most a picture may be late after decoding at velocity 100.
constexpr uint32_t kLateLimitMs = 66;

// Picture n of the movie is flat with luma 40 + 16 n.
int LumaOf(int n) { return 40 + 16 * n; }
int PictureOf(int luma) { return (luma - 40 + 8) / 16; }

VistrelModelPicture FlatPicture(int luma)
{
    VistrelModelPicture picture(kWidth, kHeight);
    std::fill(picture.y.samples.begin(), picture.y.samples.end(), uint8_t(luma));
    std::fill(picture.u.samples.begin(), picture.u.samples.end(), uint8_t(128));
    std::fill(picture.v.samples.begin(), picture.v.samples.end(), uint8_t(128));
    return picture;
}

enum class MovieKind { kTW40WithMap, kTW40, kTW30 };

// The luma planes the encoder's reference reconstruction gives for each picture of a movie.
std::map<MovieKind, std::vector<std::vector<uint8_t>>>& ExpectedLuma()
{
    static std::map<MovieKind, std::vector<std::vector<uint8_t>>> planes;
    return planes;
}

// The movie: stream 0 the video (TW40 of the procedural build, or TW30 of the class build), an
// I picture every five, each frame's segments in packets of their own; with the map, stream 1
// an image map whose left half seeks to the target and whose right half opens a page.
KaldorByteVector Movie(MovieKind kind)
{
    const bool withMap = kind == MovieKind::kTW40WithMap;
    const bool tw30 = kind == MovieKind::kTW30;
    VistrelEncoderSettings settings;
    settings.tw8 = tw30;
    settings.procedural = !tw30;
    settings.width = kWidth;
    settings.height = kHeight;
    VistrelEncoder encoder(settings);
    std::vector<std::vector<uint8_t>>& expected = ExpectedLuma()[kind];
    expected.clear();

    KaldorFileWriter writer;
    KaldorMdprFields video = KaldorVideoStream(0, kPictures * kFrameMs);
    KaldorVideoHeaderFields vido;
    vido.codec = tw30 ? "TW30" : "TW40";
    vido.width = kWidth;
    vido.height = kHeight;
    vido.framesPerSecond = (1000 / kFrameMs) << 16;
    vido.privateData = std::make_pair(0u, tw30 ? 0x30200002u : 0x40000000u);
    video.typeSpecific = KaldorVideoHeader(vido);
    writer.streams.push_back({video, true});
    KaldorMdprFields map = KaldorVideoStream(1, kPictures * kFrameMs);
    map.name = "Image Map";
    map.mimeType = "application/x-qj-imagemap";
    map.typeSpecific = {};
    if (withMap)
        writer.streams.push_back({map, false});

    const uint16_t rect[4] = {0, 0, kWidth, kHeight};
    KaldorImageMapRegion seek;
    seek.shape = 1;
    seek.coords = {0, 0, kWidth / 2, kHeight};
    seek.action = kImageMapActionSeek;
    seek.seekTime = kSeekTarget;
    seek.status = "Seek";
    KaldorImageMapRegion page;
    page.shape = 1;
    page.coords = {kWidth / 2, 0, kWidth, kHeight};
    page.action = kImageMapActionURL;
    page.url = "http://example.com/page";
    std::vector<VistrelPacked> packed;
    std::vector<VistrelAggregatePart> aggregated;
    for (int n = 0; n < kPictures; ++n) {
        if (withMap && n == 0)
            writer.packets.push_back(KaldorPacketOf(1, 0, 2, 0, KaldorImageMapPacket(1, 0, 0xFFFFFFFF, rect, {seek, page})));
        const bool key = n % 5 == 0;
        const uint32_t time = uint32_t(n) * kFrameMs;
        const VistrelModelPicture source = FlatPicture(LumaOf(n));
        VistrelEncoderPicture script;
        script.picType = key ? 0 : 1;
        script.temporalRef = uint32_t(n);
        script.source = &source;
        // Pictures 1 and 2 travel packed in one packet, 3 and 4 in an aggregate: one slice each.
        const bool whole = n >= 1 && n <= 4;
        script.sliceStarts = whole ? std::vector<uint32_t>{0} : std::vector<uint32_t>{0, 6};
        const VistrelEncodedPicture picture = encoder.encode(script);
        expected.push_back(picture.expected.y.samples);
        if (n == 1 || n == 2) {
            packed.push_back({picture.frame.data, time, uint8_t(n)});
            if (n == 2)
                writer.packets.push_back(KaldorPacketOf(0, kFrameMs, 0, 0, VistrelPackedPacket(packed)));
            continue;
        }
        if (n == 3 || n == 4) {
            aggregated.push_back({VistrelWholePacket(uint8_t(n), picture.frame.data), time - 3 * kFrameMs});
            if (n == 4)
                writer.packets.push_back(KaldorPacketOf(0, 3 * kFrameMs, 0, 0, VistrelAggregate(aggregated)));
            continue;
        }
        std::vector<uint32_t> offsets;
        for (const auto& segment : picture.frame.segments)
            offsets.push_back(segment.offset);
        if (n == 6) {
            // Picture 6 carries a parity segment; its second slice is lost on the way (its
            // packet is missing from the file) and comes back from the parity.
            std::vector<VistrelBytes> slices;
            for (size_t i = 0; i < offsets.size(); ++i) {
                const uint32_t end = i + 1 < offsets.size() ? offsets[i + 1] : uint32_t(picture.frame.data.size());
                slices.emplace_back(picture.frame.data.begin() + offsets[i], picture.frame.data.begin() + end);
            }
            const VistrelParityFrame parity = VistrelMakeParityFrame(slices, 1, tw30 ? 0x20 : 0x80);
            const std::vector<VistrelBytes> pieces = VistrelSplitFrameAt(parity.bytes, parity.offsets, uint8_t(n), false);
            for (size_t k = 0; k < pieces.size(); ++k)
                if (k != 1)
                    writer.packets.push_back(KaldorPacketOf(0, time, 0, 0, pieces[k]));
            continue;
        }
        for (const VistrelBytes& piece : VistrelSplitFrameAt(picture.frame.data, offsets, uint8_t(n), false))
            writer.packets.push_back(KaldorPacketOf(0, time, key ? 2 : 0, 0, piece));
    }
    return writer.Write();
}

std::string WriteMovie(MovieKind kind)
{
    const auto file = processTemporaryFolder("mirovo_vistrel") / ("movie_" + std::to_string(int(kind)) + ".kd");
    const KaldorByteVector bytes = Movie(kind);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return out ? file.string() : std::string();
}

const std::string& MoviePath(MovieKind kind)
{
    static std::map<MovieKind, std::string> paths;
    auto it = paths.find(kind);
    if (it == paths.end())
        it = paths.emplace(kind, WriteMovie(kind)).first;
    return it->second;
}

// The Vistrel renderer decoding on the engine's turns, so that the run follows the pumped clock.
class EngineThreadTWXRenderer final : public CTWXVideoRenderer {
public:
    bool ShouldDecodeOnSeparateThread() override { return false; }
};

struct ShownPicture {
    uint32_t time;
    int luma;
    std::vector<uint8_t> plane;
    uint32_t clock;
};

class VistrelPlayerEndToEndTest : public engine_test::PlayerRoadTest {
protected:
    void SetUp() override
    {
        PlayerRoadTest::SetUp();
        QZFileSourceHooks::SetContainerFormatHook(&CreateKaldorFileFormat);
        InstallImageMapRenderer();
        validator = new QZValidator(platform);
        validator->AddRef();
        engine->Offer(IID_IQZValidator, validator);
        player->bRealFileSources = true;
        site->AddRef();
        QZGetRendererFactories().twx = [this](IUnknown*& pOut) -> QZRESULT {
            videoRenderer = new EngineThreadTWXRenderer;
            videoRenderer->AddRef();
            return videoRenderer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pOut));
        };
        site->surface->onBlt = [this](const uint8_t* pData, const QZBitmapInfoHeader& header) {
            const int luma = header.width > 10 && header.height > 10 ? pData[10 * header.width + 10] : -1;
            std::vector<uint8_t> plane;
            if (header.width == kWidth && header.height == kHeight)
                plane.assign(pData, pData + kWidth * kHeight);
            shown.push_back({site->user && site->user->CurrentFrame() ? site->user->CurrentFrame()->time : 0, luma,
                             std::move(plane), audio->clockMs});
        };
    }
    // The application's navigator, which the player takes from the client context.
    void PrepareClientContext(engine_test::FakeClientContext* pContext) override
    {
        pContext->Offer(IID_IQZHyperNavigate, static_cast<IQZHyperNavigate*>(navigation));
    }
    CQZSiteManager* NewSiteManager() override
    {
        sites = new OneSiteManager(site);
        return sites;
    }
    void TearDown() override
    {
        if (videoRenderer)
            videoRenderer->Release();
        PlayerRoadTest::TearDown();
        QZFileSourceHooks::SetContainerFormatHook(nullptr);
        validator->Release();
        navigation->Release();
        site->Release();
    }

    bool Start(MovieKind kind = MovieKind::kTW40WithMap)
    {
        const std::string& path = MoviePath(kind);
        if (path.empty())
            return false;
        EXPECT_EQ(player->OpenURL(("file://" + path).c_str()), QZR_OK);
        EXPECT_EQ(player->Begin(), QZR_OK);
        return PumpUntil([this] { return player->IsPlaying() || !sinks->errors.empty(); }, 2000) &&
               sinks->errors.empty();
    }
    // A click at a point of the video, sent at the matching point of the site (whatever size
    // the site has now), as the site hands the user's events to its user.
    bool Click(int32_t x, int32_t y)
    {
        if (!site->user)
            return false;
        QZxSize size{};
        site->GetSize(size);
        QZxPoint point{x * size.cx / kWidth, y * size.cy / kHeight};
        QZxEvent event;
        event.event = 0x3002;
        event.param1 = &point;
        site->user->HandleEvent(&event);
        return event.handled != 0;
    }
    std::vector<int> PicturesFrom(size_t first) const
    {
        std::vector<int> pictures;
        for (size_t i = first; i < shown.size(); ++i) {
            const int n = PictureOf(shown[i].luma);
            EXPECT_NEAR(shown[i].luma, LumaOf(n), 3) << "at " << shown[i].time;
            if (pictures.empty() || pictures.back() != n)
                pictures.push_back(n);
        }
        return pictures;
    }

    // Each picture shown is the encoder's reference reconstruction of the picture at its time.
    void ExpectReferencePictures(MovieKind kind) const
    {
        const std::vector<std::vector<uint8_t>>& expected = ExpectedLuma()[kind];
        ASSERT_EQ(expected.size(), size_t(kPictures));
        for (const ShownPicture& picture : shown) {
            const size_t n = picture.time / kFrameMs;
            ASSERT_LT(n, expected.size());
            EXPECT_TRUE(picture.plane == expected[n]) << "picture " << n;
            // Drawn on time: not after the lateness limit at normal speed.
            EXPECT_LE(picture.clock, picture.time + kLateLimitMs) << "picture " << n;
        }
    }

    // Paused at 200 ms, sought to the target and begun again: the pictures from the key frame
    // there to the end, each the encoder's and on time.
    void SeekAndPlayToTheEnd(MovieKind kind)
    {
        ASSERT_TRUE(Start(kind)) << (sinks->errors.empty() ? "" : sinks->errors.front());
        ASSERT_TRUE(PumpUntil([this] { return !shown.empty() && audio->clockMs >= 200; }));
        ASSERT_EQ(player->Pause(), QZR_OK);
        ASSERT_EQ(player->Seek(kSeekTarget), QZR_OK);
        // The audio clock follows the seek, as the audio player's does.
        audio->clockMs = kSeekTarget;
        const size_t before = shown.size();
        ASSERT_EQ(player->Begin(), QZR_OK);
        ASSERT_TRUE(PumpUntil([this] { return player->IsDone() || !sinks->errors.empty(); }, 3000));
        ASSERT_TRUE(sinks->errors.empty()) << sinks->errors.front();
        ASSERT_GT(shown.size(), before);
        EXPECT_EQ(shown[before].time, kSeekTarget);
        EXPECT_EQ(PicturesFrom(before), (std::vector<int>{5, 6, 7, 8, 9}));
        EXPECT_EQ(videoRenderer->Statistics()->framesDropped.load(), 0u);
        ExpectReferencePictures(kind);
    }

    QZValidator* validator = nullptr;
    imagemap_test::RecordingNavigation* navigation = QZHeld(new imagemap_test::RecordingNavigation);
    RecordingSite* site = new RecordingSite(QZxSize{kWidth * 2, kHeight * 2});
    OneSiteManager* sites = nullptr;
    EngineThreadTWXRenderer* videoRenderer = nullptr;
    std::vector<ShownPicture> shown;
};

TEST_F(VistrelPlayerEndToEndTest, EveryPictureIsShownInOrderOnTimeAndBitForBit)
{
    ASSERT_TRUE(Start()) << (sinks->errors.empty() ? "" : sinks->errors.front());
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone() || !sinks->errors.empty(); }, 3000));
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors.front();
    ASSERT_NE(videoRenderer, nullptr);
    std::vector<int> all;
    for (int n = 0; n < kPictures; ++n)
        all.push_back(n);
    EXPECT_EQ(PicturesFrom(0), all);
    EXPECT_EQ(videoRenderer->Statistics()->framesDropped.load(), 0u);
    // The image-map renderer found the Vistrel renderer and sits in its event slot.
    EXPECT_NE(videoRenderer->EventSink(), nullptr);
    ExpectReferencePictures(MovieKind::kTW40WithMap);
}

TEST_F(VistrelPlayerEndToEndTest, TW30OfTheClassBuildShowsTheEncodersPicturesBitForBit)
{
    ASSERT_TRUE(Start(MovieKind::kTW30)) << (sinks->errors.empty() ? "" : sinks->errors.front());
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone() || !sinks->errors.empty(); }, 3000));
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors.front();
    std::vector<int> all;
    for (int n = 0; n < kPictures; ++n)
        all.push_back(n);
    EXPECT_EQ(PicturesFrom(0), all);
    ExpectReferencePictures(MovieKind::kTW30);
}

TEST_F(VistrelPlayerEndToEndTest, AClickOnThePageRegionOpensThePageInTheDefaultTarget)
{
    ASSERT_TRUE(Start()) << (sinks->errors.empty() ? "" : sinks->errors.front());
    ASSERT_TRUE(PumpUntil([this] { return !shown.empty() && audio->clockMs >= 200; }));
    ASSERT_NE(videoRenderer, nullptr);
    ASSERT_NE(videoRenderer->EventSink(), nullptr);
    // (50, 20) is in the map's right half.
    EXPECT_TRUE(Click(50, 20));
    ASSERT_EQ(navigation->opened.size(), 1u);
    EXPECT_EQ(navigation->opened[0].first, "http://example.com/page");
    EXPECT_EQ(navigation->opened[0].second, "_tq-default");
    EXPECT_EQ(sinks->Count("PreSeek"), 0);
}

TEST_F(VistrelPlayerEndToEndTest, AClickOnTheMapsSeekRegionSeeksThePlayerAndPlaysOnFromTheKeyFrameThere)
{
    ASSERT_TRUE(Start()) << (sinks->errors.empty() ? "" : sinks->errors.front());
    ASSERT_TRUE(PumpUntil([this] { return !shown.empty() && audio->clockMs >= 200; }));
    ASSERT_NE(videoRenderer, nullptr);
    ASSERT_NE(videoRenderer->EventSink(), nullptr);
    const size_t before = shown.size();
    // (10, 20) is in the map's left half.
    EXPECT_TRUE(Click(10, 20));
    ASSERT_TRUE(PumpUntil([this] { return sinks->Count("PostSeek") > 0 || !sinks->errors.empty(); }));
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors.front();
    EXPECT_EQ(sinks->Only({"PreSeek"}), (std::vector<std::string>{"PreSeek 200 500"}));
    EXPECT_TRUE(navigation->opened.empty());
    // The audio clock follows the seek, as the audio player's does.
    audio->clockMs = kSeekTarget;
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone() || !sinks->errors.empty(); }, 3000));
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors.front();
    ASSERT_GT(shown.size(), before);
    EXPECT_EQ(shown[before].time, kSeekTarget);
    EXPECT_EQ(PicturesFrom(before), (std::vector<int>{5, 6, 7, 8, 9}));
    ExpectReferencePictures(MovieKind::kTW40WithMap);
}

// A seek restarts the sequence at the key frame of the target, with or without the image
// map beside the video, and the movie plays on from there to its end, every picture on time.
TEST_F(VistrelPlayerEndToEndTest, ASeekRestartsTheSequenceAtTheKeyFrameAndPlaysToTheEnd)
{
    SeekAndPlayToTheEnd(MovieKind::kTW40);
}

TEST_F(VistrelPlayerEndToEndTest, WithTheImageMapBesideItASeekAlsoPlaysToTheEnd)
{
    SeekAndPlayToTheEnd(MovieKind::kTW40WithMap);
}

// The same road ending on a real site of this device in a window whose handle is a recording
// video layer: the pictures go through the site's surface and overlay.
class VistrelOnTheVideoLayerTest : public VistrelPlayerEndToEndTest {
protected:
    void SetUp() override
    {
        standIns = UsingStandInSurfaces();
        UseStandInSurfaces(false);
        VistrelPlayerEndToEndTest::SetUp();
        siteContext = QZHeld(new site_test::EngineSiteContext(platform));
        realSite = site_test::MakeSite(siteContext);
        window.window = static_cast<QZVideoLayerTarget*>(&layer);
        ASSERT_EQ(realSite->AttachWindow(&window), QZR_OK);
        ASSERT_EQ(realSite->SetSize({kWidth, kHeight}), QZR_OK);
        realSite->RecomputeClip();
    }
    CQZSiteManager* NewSiteManager() override { return new OneRealSiteManager(&realSite); }
    void TearDown() override
    {
        VistrelPlayerEndToEndTest::TearDown();
        realSite->DetachWindow();
        realSite->Release();
        siteContext->Release();
        UseStandInSurfaces(standIns);
    }
    // The picture of the movie each picture of the layer is (its luma plane the encoder's
    // reference of that picture), -1 for none.
    std::vector<int> LayerPictures(MovieKind kind) const
    {
        const std::vector<std::vector<uint8_t>>& expected = ExpectedLuma()[kind];
        std::vector<int> pictures;
        for (const RecordingVideoLayer::Picture& picture : layer.pictures) {
            int found = -1;
            if (picture.width == kWidth && picture.height == kHeight)
                for (size_t n = 0; n < expected.size() && found < 0; ++n)
                    if (std::equal(expected[n].begin(), expected[n].end(), picture.bytes.begin()))
                        found = int(n);
            pictures.push_back(found);
        }
        return pictures;
    }

    bool standIns = false;
    site_test::EngineSiteContext* siteContext = nullptr;
    CQZBaseSite* realSite = nullptr;
    RecordingVideoLayer layer;
    QZxWindow window;
};

TEST_F(VistrelOnTheVideoLayerTest, EveryPictureReachesTheVideoLayerInOrderAsTheEncodersReference)
{
    ASSERT_TRUE(Start(MovieKind::kTW40)) << (sinks->errors.empty() ? "" : sinks->errors.front());
    ASSERT_TRUE(PumpUntil([this] { return player->IsDone() || !sinks->errors.empty(); }, 3000));
    ASSERT_TRUE(sinks->errors.empty()) << sinks->errors.front();
    ASSERT_FALSE(layer.frameSizes.empty());
    EXPECT_EQ(layer.frameSizes.back(), std::make_pair(kWidth, kHeight));
    EXPECT_EQ(LayerPictures(MovieKind::kTW40), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

}  // namespace
