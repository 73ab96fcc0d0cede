// Bandwidth management and data revert end to end on the real engine over the fake platform:
// the engine's calibrated connection estimate in its statistic; two scripted network sources
// with rule books and a simulated transport each registered with the engine's bandwidth
// manager; the first distribution and the rules it subscribes; latency growth lowering the
// delivery rates, clean windows and upshift probes raising them again; a converted header
// set reverted through a fake reverter plug-in found by the engine's plug-in handler.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/engine/asm/asm_source_info.h"
#include "framework/engine/asm/asm_stream_info.h"
#include "framework/engine/bandwidth_manager.h"
#include "framework/engine/data_revert_controller.h"
#include "framework/interfaces/connection_bw_interfaces.h"
#include "tests/support/engine/engine_test_fixture.h"
#include "tests/support/engine/fake_reverter.h"
#include "tests/support/engine/fake_source_host.h"
#include "tests/support/engine/simulated_transport.h"
#include "tests/support/framework_plugin_handler_fake.h"

namespace engine_test {
namespace {

using mirovo::testing::FakePlugin2Handler;

constexpr const char* kThreeRateVideoRuleBook = "#($Bandwidth < 50000),AverageBandwidth=25000;"
                                       "#($Bandwidth >= 50000) && ($Bandwidth < 100000),AverageBandwidth=50000;"
                                       "#($Bandwidth >= 100000),AverageBandwidth=100000;";
constexpr const char* kAudioRuleBook = "#($Bandwidth < 32000),AverageBandwidth=16000;"
                                       "#($Bandwidth >= 32000),AverageBandwidth=32000;";

SourceScript OneStream(uint32_t ulNumber, const char* pszMimeType, const char* pszRuleBook)
{
    SourceScript script;
    script.fileHeader = {{"StreamCount", 1}};
    script.streamHeaders = {{{"StreamNumber", ulNumber}, {"MimeType", 0, pszMimeType}, {"ASMRuleBook", 0, pszRuleBook}}};
    return script;
}

class BandwidthEndToEndTest : public EngineTest {
protected:
    void SetUp() override
    {
        handler = new FakePlugin2Handler;
        handler->AddRef();
        EngineTest::SetUp();
        platform->SetPluginHandler(handler);
        CloseEngine();
        MakeEngine();
        host = new FakeSourceHost(platform);
        host->AddRef();
    }
    void TearDown() override
    {
        for (ScriptedNetworkSource* source : sources) {
            if (manager)
                manager->UnRegisterSource(source);
            source->transport->Drop();
            source->DoCleanup(0);
            source->Stop();
            source->Release();
        }
        QZReleaseAndNull(manager);
        host->Release();
        EngineTest::TearDown();
        handler->Release();
    }

    IUnknown* Context() { return static_cast<IQZClientEngine*>(engine); }
    template <class I>
    I* Ask(const GUID& iid)
    {
        void* out = nullptr;
        Context()->QueryInterface(iid, &out);
        return static_cast<I*>(out);
    }
    ScriptedNetworkSource* NetworkSource(SourceScript script)
    {
        auto* source = new ScriptedNetworkSource(std::move(script));
        source->AddRef();
        sources.push_back(source);
        EXPECT_EQ(source->Init(host, 0), QZR_OK);
        EXPECT_EQ(source->DeliverHeaders(), QZR_OK);
        EXPECT_EQ(source->MakeStreams(), QZR_OK);
        return source;
    }
    uint32_t Estimate()
    {
        IQZConnectionBWInfo* info = Ask<IQZConnectionBWInfo>(IID_IQZConnectionBWInfo);
        uint32_t value = 0;
        if (info) {
            info->GetConnectionBW(value, false);
            info->Release();
        }
        return value;
    }
    // 100 ms of delivery: every source's transport delivers the percentage of what its rate
    // carries in that time that the network lets through and reports the delay, then the
    // clock moves on.
    void Tick(uint32_t ulDelayMs, uint32_t ulThroughputPercent = 100)
    {
        for (ScriptedNetworkSource* source : sources) {
            ASMSourceInfo* record = manager->FindRecord(source);
            source->transport->Deliver(record->m_ulDeliveryRate / 80 * ulThroughputPercent / 100);
            source->transport->Latency(ulDelayMs);
        }
        platform->Pump(100);
    }

    FakePlugin2Handler* handler = nullptr;
    FakeSourceHost* host = nullptr;
    QZSM* manager = nullptr;
    std::vector<ScriptedNetworkSource*> sources;
};

TEST_F(BandwidthEndToEndTest, SharedDistributedSteeredAndReverted)
{
    // The engine's calibration gives the connection estimate, kept in its statistic.
    engine->GetErrorText(QZR_FAIL);
    ASSERT_TRUE(engine->IsInitialized());
    EXPECT_EQ(Estimate(), 0u);
    ASSERT_NE(fakes.calibrator, nullptr);
    fakes.calibrator->Finish(QZR_OK, 100);
    manager = static_cast<QZSM*>(Ask<IQZBandwidthManager>(IID_IQZBandwidthManager));
    ASSERT_NE(manager, nullptr);

    // Two network sources with rule books, each over its simulated transport.
    ScriptedNetworkSource* video = NetworkSource(OneStream(1, "video/x-qj-vistrel", kThreeRateVideoRuleBook));
    ScriptedNetworkSource* audio = NetworkSource(OneStream(2, "audio/x-qj-auvela", kAudioRuleBook));
    for (ScriptedNetworkSource* source : {video, audio}) {
        ASSERT_EQ(manager->RegisterSource(source, Context()), QZR_OK);
        ASSERT_NE(source->transport->input, nullptr);
    }
    char statistic[256];
    std::snprintf(statistic, sizeof statistic, "PlaybackEngine%p.EstimatedBandwidth", static_cast<void*>(engine));
    int32_t estimated = 0;
    ASSERT_EQ(platform->Registry()->GetIntByName(statistic, estimated), QZR_OK);
    EXPECT_EQ(estimated, 100000);
    EXPECT_EQ(manager->m_ulEstimate, 85000u);

    // The first distribution: shares of 42500 give the video its rule of 50000 and the audio
    // its top rule of 32000; each rule stream subscribes its rule at its transport at once.
    ASSERT_EQ(manager->RegisterSourcesDone(), QZR_OK);
    EXPECT_EQ(manager->m_ulState, QZSM::kStateIdle);
    EXPECT_EQ(video->transport->ruleChanges, std::vector<std::string>{"Subscribe 1 1"});
    EXPECT_EQ(audio->transport->ruleChanges, std::vector<std::string>{"Subscribe 2 1"});
    EXPECT_EQ(manager->FindRecord(video)->m_ulSubscribedBandwidth, 50000u);
    EXPECT_EQ(manager->FindRecord(audio)->m_ulSubscribedBandwidth, 32000u);
    EXPECT_FALSE(manager->NotEnoughBandwidth());

    // Steady delivery at the base delay.
    for (int i = 0; i < 40; ++i)
        Tick(50);
    const uint32_t videoRate = manager->FindRecord(video)->m_ulDeliveryRate;
    const uint32_t audioRate = manager->FindRecord(audio)->m_ulDeliveryRate;
    EXPECT_EQ(videoRate, 50000u);
    EXPECT_EQ(audioRate, 32000u);

    // The delay grows past the high threshold while the network carries only 60 percent:
    // congestion lowers both delivery rates (and the video's rule) step by step.
    for (uint32_t delay = 150; delay <= 3050; delay += 100)
        Tick(delay, 60);
    ASSERT_FALSE(video->transport->rates.empty());
    ASSERT_FALSE(audio->transport->rates.empty());
    const uint32_t videoLowered = video->transport->LastRate();
    const uint32_t audioLowered = audio->transport->LastRate();
    EXPECT_LT(videoLowered, videoRate);
    EXPECT_LT(audioLowered, audioRate);

    // Back at the base delay: clean loss windows go by, nothing lost, nothing raised yet.
    for (int i = 0; i < 200; ++i)
        Tick(50);
    EXPECT_GT(manager->m_ulCleanWindows, 5u);
    EXPECT_EQ(video->transport->LastRate(), videoLowered);
    EXPECT_EQ(audio->transport->LastRate(), audioLowered);
    const uint32_t resistance = manager->m_ulResistanceRate;

    // Twelve probes show 1 Mbit/s reachable: the rates climb again, past the resistance
    // rate that the clean windows let them exceed.
    for (int i = 0; i < 12; ++i)
        video->transport->Probe(1000000, 125000);
    uint32_t upshift = 0;
    ASSERT_EQ(manager->GetUpshiftBW(upshift), QZR_OK);
    EXPECT_EQ(upshift, 1000000u);
    EXPECT_GT(video->transport->LastRate(), videoLowered);
    EXPECT_GT(audio->transport->LastRate(), audioLowered);
    EXPECT_GT(manager->m_ulResistanceRate, resistance);

    // A converted header set comes back reverted through the reverter plug-in.
    auto* reverter = new FakeReverter;
    reverter->AddRef();
    reverter->autoAnswer = true;
    handler->AddPlugin({{"PluginType", "PLUGIN_REVERTER"}, {"ReverterMime", "scrambled"}}, [reverter]() -> IUnknown* {
        reverter->AddRef();
        return static_cast<IQZDataRevert*>(reverter);
    });
    auto* controller = new DataRevertController(Context());
    controller->AddRef();
    RecordingRevertResponse response;
    RecordingPacketFilter next;
    controller->SetControlResponse(&response);
    controller->SetFilterResponse(&next);

    IQZValues* file = MakeScriptedValues(platform, {{"Title", 0, "Announced"}});
    const std::string packedFile = PackedEntry('s', "Title", "Concert");
    IQZBuffer* buffer = nullptr;
    CreateAndSetBufferCCF(buffer, reinterpret_cast<const uint8_t*>(packedFile.data()),
                          static_cast<uint32_t>(packedFile.size()), platform);
    file->SetPropertyBuffer("DataConvertFileHeader", buffer);
    buffer->Release();
    IQZValues* stream = MakeScriptedValues(platform, {{"MimeType", 0, "application/vnd.tq.dataconvert.scrambled"},
                                                      {"OriginalMimeType", 0, "audio/x-qj-auvela"},
                                                      {"StreamNumber", 1}});
    CQZSimpleList headers;
    headers.AddTail(stream);
    ASSERT_EQ(controller->RevertHeaders(file, &headers, nullptr), QZR_OK);
    ASSERT_EQ(response.answers, 1);
    EXPECT_TRUE(response.reverted);
    EXPECT_EQ(TextOf(response.fileHeader, "Title"), "Concert");
    ASSERT_EQ(response.streamHeaders.size(), 1u);
    EXPECT_EQ(TextOf(response.streamHeaders[0], "MimeType"), "audio/x-qj-auvela");
    EXPECT_EQ(reverter->calls,
              (std::vector<std::string>{"Start", "File Concert", "Stream application/vnd.tq.dataconvert.scrambled"}));

    for (uint32_t time : {100u, 200u}) {
        auto* packet = new CQZPacket;
        packet->AddRef();
        packet->Set(nullptr, time, 1, 0, 0);
        controller->FilterPacket(packet);
        packet->Release();
    }
    EXPECT_EQ(next.times, (std::vector<uint32_t>{100, 200}));
    controller->Done();
    controller->Release();
    stream->Release();
    file->Release();
    reverter->Release();
}

} // namespace
} // namespace engine_test
