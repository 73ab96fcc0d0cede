#include "framework/video/imagemap/image_map_renderer.h"

#include <gtest/gtest.h>

#include "framework/engine/renderer_factories.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_header.h"
#include "framework/runtime/qz_packet.h"
#include "framework/video/imagemap/image_map_test_fakes.h"
#include "tests/support/kaldor_writer.h"

namespace {

using namespace imagemap_test;

const uint16_t kArea[4] = {0, 0, 320, 240};

KaldorImageMapRegion Region(uint16_t action, const std::string& url = "", uint32_t seek = 0)
{
    KaldorImageMapRegion region;
    region.shape = 1;
    region.coords = {0, 0, 100, 100};
    region.action = action;
    region.url = url;
    region.seekTime = seek;
    return region;
}

class ImageMapRendererTest : public ::testing::Test {
protected:
    ImageMapRendererTest()
    {
        context->AddRef();
        player->AddRef();
        source->AddRef();
        vistrel->AddRef();
        header->AddRef();
        renderer->AddRef();
        source->AddStream(static_cast<IQZRenderer*>(vistrel));
        own = source->AddStream(nullptr);
    }
    ~ImageMapRendererTest() override
    {
        renderer->Close();
        // The Vistrel renderer's close drops the sink it was given.
        vistrel->AddTWEventSink(nullptr);
        renderer->Release();
        header->Release();
        vistrel->Release();
        source->Release();
        player->Release();
        context->Close();
        context->Release();
    }
    QZRESULT Start()
    {
        QZRESULT res = renderer->InitPlugin(context);
        if (QZ_SUCCEEDED(res))
            res = renderer->StartStream(own, player);
        if (QZ_SUCCEEDED(res))
            res = renderer->OnHeader(header);
        return res;
    }
    void Send(const KaldorByteVector& bytes, uint32_t time = 0)
    {
        IQZBuffer* buffer = nullptr;
        CreateAndSetBufferCCF(buffer, bytes.data(), uint32_t(bytes.size()), context);
        auto* packet = new CQZPacket;
        packet->AddRef();
        packet->Set(buffer, time, 1, 0, 0);
        buffer->Release();
        renderer->OnPacket(packet, 0);
        packet->Release();
    }
    // One map (id, times) with one region over (0, 0)-(100, 100).
    void SendMap(uint16_t id, uint32_t start, uint32_t end, const KaldorImageMapRegion& region = Region(3))
    {
        Send(KaldorImageMapPacket(id, start, end, kArea, {region}), start);
    }

    ImageMapTestContext* context = new ImageMapTestContext;
    RecordingPlayer* player = new RecordingPlayer;
    FakeSource* source = new FakeSource;
    FakeVistrelRenderer* vistrel = new FakeVistrelRenderer;
    FakeStream* own = nullptr;
    CQZHeader* header = new CQZHeader;
    CImageMapRenderer* renderer = new CImageMapRenderer;
};

TEST_F(ImageMapRendererTest, IdentityAndSetUp)
{
    IUnknown* made = nullptr;
    const QZRendererFactories saved = QZGetRendererFactories();
    InstallImageMapRenderer();
    EXPECT_EQ(QZCreateRendererForMimeType("application/x-qj-imagemap", nullptr, made), QZR_OK);
    QZGetRendererFactories() = saved;
    ASSERT_NE(made, nullptr);
    made->Release();
    bool multiple = false;
    const char *description = nullptr, *rights = nullptr, *more = nullptr;
    uint32_t version = 0;
    renderer->GetPluginInfo(multiple, description, rights, more, version);
    EXPECT_STREQ(description, "Tessolan Vistrel Image Map Renderer Plugin");
    EXPECT_EQ(version, 0xA0003003u);
    const char** types = nullptr;
    uint32_t granularity = 0;
    renderer->GetRendererInfo(types, granularity);
    EXPECT_STREQ(types[0], "application/x-qj-imagemap");
    EXPECT_STREQ(types[1], "image_map/x-qj-vistrel");
    EXPECT_EQ(granularity, 50u);

    context->offersNavigation = false;
    EXPECT_EQ(renderer->InitPlugin(context), QZR_UNEXPECTED);
    context->offersNavigation = true;
    header->SetPropertyULONG32("Preroll", 2000);
    ASSERT_EQ(Start(), QZR_OK);
    uint32_t preroll = 1;
    header->GetPropertyULONG32("Preroll", preroll);
    EXPECT_EQ(preroll, 0u);
    EXPECT_TRUE(renderer->FoundVistrelRenderer());
    EXPECT_EQ(vistrel->sink, static_cast<ITWSink*>(renderer));
}

TEST_F(ImageMapRendererTest, TooNewStreamsAskForAnUpgrade)
{
    header->SetPropertyULONG32("StreamVersion", 0x00100000);
    EXPECT_EQ(Start(), QZR_FAIL);
    ASSERT_EQ(context->navigation->upgrades.size(), 1u);
    EXPECT_EQ(context->navigation->upgrades[0].second, "application/x-qj-imagemap");
}

TEST_F(ImageMapRendererTest, MapsByIdAndTrackTime)
{
    header->SetPropertyULONG32("TrackStartTime", 5000);
    header->SetPropertyULONG32("Delay", 2000);
    ASSERT_EQ(Start(), QZR_OK);
    SendMap(1, 3500, 4500, Region(3, "", 1));
    SendMap(1, 0, 0, Region(3, "", 2));  // same id: dropped although it differs
    ASSERT_EQ(renderer->Maps().size(), 1u);
    EXPECT_EQ(renderer->Maps()[0]->regions[0]->seekTime, 1u);
    renderer->OnTimeSync(1000);  // tested at 4000
    EXPECT_EQ(renderer->CurrentMap(), renderer->Maps()[0].get());
    renderer->OnTimeSync(2000);  // 5000: past the map
    EXPECT_EQ(renderer->CurrentMap(), nullptr);
    EXPECT_EQ(context->navigation->statuses, std::vector<std::string>{"<cleared>"});
}

TEST_F(ImageMapRendererTest, NegativeOffsetAndBackwardsSyncs)
{
    header->SetPropertyULONG32("Delay", 3000);
    ASSERT_EQ(Start(), QZR_OK);
    EXPECT_EQ(renderer->TrackTimes()->offset, -3000);
    SendMap(1, 0, 100);
    SendMap(2, 2000, 3000);
    renderer->OnTimeSync(1000);  // tested at 0
    EXPECT_EQ(renderer->CurrentMap(), renderer->Maps()[0].get());
    renderer->OnTimeSync(5500);  // 2500
    EXPECT_EQ(renderer->CurrentMap(), renderer->Maps()[1].get());
    renderer->OnTimeSync(1000);  // back to 0 after a later time: ignored
    EXPECT_EQ(renderer->CurrentMap(), renderer->Maps()[1].get());
}

TEST_F(ImageMapRendererTest, FirstReceivedActiveMapTakesOver)
{
    ASSERT_EQ(Start(), QZR_OK);
    SendMap(1, 100, 1000);
    SendMap(2, 500, 3000);
    SendMap(3, 600, 3000);
    renderer->OnTimeSync(800);
    EXPECT_EQ(renderer->CurrentMap(), renderer->Maps()[0].get());
    renderer->OnTimeSync(1500);
    EXPECT_EQ(renderer->CurrentMap(), renderer->Maps()[1].get());
}

TEST_F(ImageMapRendererTest, ClicksCarryOutTheRegionsActions)
{
    source->AddStream(nullptr);
    ASSERT_EQ(Start(), QZR_OK);
    Send(KaldorImageMapPacket(1, 0, 0, kArea,
                              {[] {
                                   KaldorImageMapRegion r = Region(3, "", 5000);
                                   r.coords = {0, 0, 50, 50};
                                   return r;
                               }(),
                               [] {
                                   KaldorImageMapRegion r = Region(2, "rtsp://user:secret@media.example/clip");
                                   r.coords = {60, 0, 100, 50};
                                   return r;
                               }(),
                               [] {
                                   KaldorImageMapRegion r = Region(1, "&&side&&https://u:pw@www.example/page");
                                   r.coords = {0, 60, 50, 100};
                                   return r;
                               }()}));
    ASSERT_EQ(renderer->CurrentMap(), renderer->Maps()[0].get());
    EXPECT_EQ(vistrel->Click(12, 34), 1);
    EXPECT_EQ(vistrel->Click(70, 10), 1);
    EXPECT_EQ(vistrel->Click(10, 70), 1);
    EXPECT_EQ(vistrel->Click(200, 200), 1);  // a miss: handled, nothing done, nothing logged
    EXPECT_EQ(vistrel->Click(10, 10, 0x3005), 1);
    EXPECT_EQ(vistrel->Click(10, 10, 0x3001), 0);
    EXPECT_EQ(player->calls,
              (std::vector<std::string>{"seek 5000", "open rtsp://user:secret@media.example/clip", "begin"}));
    ASSERT_EQ(context->navigation->opened.size(), 1u);
    EXPECT_EQ(context->navigation->opened[0].first, "https://u:pw@www.example/page");
    EXPECT_EQ(context->navigation->opened[0].second, "side");
    const std::vector<std::pair<std::string, std::string>> logged = {
        {"CLICK", "12,34,SEEK=5000"},
        {"CLICK", "70,10,PLAYER=\"rtsp://user@media.example/clip\""},
        {"CLICK", "10,70,URL=\"&&side&&https://u@www.example/page\""},
    };
    EXPECT_EQ(source->lines, logged);
}

TEST_F(ImageMapRendererTest, TargetTexts)
{
    ASSERT_EQ(Start(), QZR_OK);
    struct Case {
        const char* text;
        const char* url;  // null: nothing opened
        const char* target;
    } cases[] = {
        {"&&frame&&http://a.example/x", "http://a.example/x", "frame"},
        {"&&http://a.example/y", "http://a.example/y", "_tq-default"},
        {"http://a.example/z", "http://a.example/z", "_tq-default"},
        {"&&x/y", nullptr, nullptr},  // a short text is opened whole: not a web page
        {"file:///etc/passwd", nullptr, nullptr},
        {"&&t&&command:quit", nullptr, nullptr},
        {"javascript:alert(1)", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        context->navigation->opened.clear();
        renderer->ParseURLAndTarget(c.text);
        if (!c.url) {
            EXPECT_TRUE(context->navigation->opened.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(context->navigation->opened.size(), 1u) << c.text;
        EXPECT_EQ(context->navigation->opened[0].first, c.url);
        EXPECT_EQ(context->navigation->opened[0].second, c.target);
    }
}

TEST_F(ImageMapRendererTest, PlayerOpensOnlyNetworkURLs)
{
    ASSERT_EQ(Start(), QZR_OK);
    for (const char* url : {"file:///tmp/a.kdf", "fd:3", "fileproxy:/x", "mem:1", "command:Stop()", "notes"}) {
        renderer->SetProperty(4, reinterpret_cast<unsigned char*>(const_cast<char*>(url)), 0);
        EXPECT_TRUE(player->calls.empty()) << url;
    }
    for (const char* url : {"http://h/a", "HTTPS://h/b", "rtsp://h/c", "qjm://h/d"})
        renderer->SetProperty(4, reinterpret_cast<unsigned char*>(const_cast<char*>(url)), 0);
    EXPECT_EQ(player->calls.size(), 8u);
}

TEST_F(ImageMapRendererTest, ScalingFollowsTheVistrelSite)
{
    vistrel->siteSize = {0, 0, 640, 480};
    ASSERT_EQ(Start(), QZR_OK);
    SendMap(1, 0, 0, Region(3, "", 77));
    player->calls.clear();
    vistrel->Click(150, 150);  // (75, 75) in the video
    EXPECT_EQ(player->calls, std::vector<std::string>{"seek 77"});
    player->calls.clear();
    vistrel->Click(250, 150);
    EXPECT_TRUE(player->calls.empty());
}

TEST_F(ImageMapRendererTest, TheVideoSizeIsAskedForAgainUntilTheFirstPictureGivesIt)
{
    // Before its first picture the video has no size; the maps are then left unscaled, and
    // scaled once it has one.
    vistrel->siteSize = {0, 0, 640, 480};
    vistrel->originalSize = {0, 0, 0, 0};
    ASSERT_EQ(Start(), QZR_OK);
    SendMap(1, 0, 0, Region(3, "", 77));
    renderer->OnTimeSync(10);
    vistrel->originalSize = {0, 0, 320, 240};
    renderer->OnTimeSync(20);
    player->calls.clear();
    vistrel->Click(150, 150);  // (75, 75) in the video
    EXPECT_EQ(player->calls, std::vector<std::string>{"seek 77"});
}

TEST_F(ImageMapRendererTest, WithoutASinkManagerNoClicksAndNoScaling)
{
    vistrel->managesSinks = false;
    vistrel->siteSize = {0, 0, 640, 480};
    ASSERT_EQ(Start(), QZR_OK);
    EXPECT_FALSE(renderer->FoundVistrelRenderer());
    SendMap(1, 0, 0);
    renderer->OnTimeSync(10);
    auto* rect = static_cast<CImageMapRegionRect*>(renderer->Maps()[0]->regions[0].get());
    EXPECT_EQ(rect->scaled.right, 100);
    EXPECT_EQ(vistrel->sink, nullptr);
}

TEST_F(ImageMapRendererTest, TruncatedPacketsAreDropped)
{
    ASSERT_EQ(Start(), QZR_OK);
    KaldorByteVector packet = KaldorImageMapPacket(4, 0, 0, kArea, {Region(2, "http://h/x")});
    packet.resize(packet.size() - 3);
    Send(packet);
    Send(KaldorByteVector{0, 5, 0});
    EXPECT_TRUE(renderer->Maps().empty());
    renderer->OnPreSeek(0, 100);
    SendMap(5, 0, 0);
    EXPECT_TRUE(renderer->Maps().empty());
    renderer->OnPostSeek(0, 100);
    SendMap(5, 0, 0);
    EXPECT_EQ(renderer->Maps().size(), 1u);
}

TEST_F(ImageMapRendererTest, StatisticsName)
{
    ASSERT_EQ(Start(), QZR_OK);
    const uint32_t id = context->registry->AddComp("Stream1");
    renderer->InitializeStatistics(id);
    EXPECT_EQ(renderer->UpdateStatistics(), QZR_OK);
    EXPECT_EQ(renderer->UpdateStatistics(), QZR_OK);
    IQZBuffer* value = nullptr;
    ASSERT_EQ(context->registry->GetStrByName("Stream1.name", value), QZR_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(value->GetBuffer()), "Vistrel Image Map");
    value->Release();
}

}  // namespace
