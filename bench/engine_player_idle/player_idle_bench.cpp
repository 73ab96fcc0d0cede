// One tick of the player's timeline loop (QZPlayer::ProcessIdle) while it plays a
// presentation of 8 scripted sources with an audio and a video stream each, with 100 events
// due in its pending list, on renderers that only count what they get. The sources have no
// packets left to fetch, so every tick does the same work: the sources' turns, the buffering
// pass over the 16 streams, the delivery of the 100 events and the end check. The figure is set
// against the player's update interval, the wait between two ticks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "framework/engine/player_callbacks.h"
#include "framework/engine/qz_player.h"
#include "framework/engine/renderer_factories.h"
#include "framework/engine/source_info.h"
#include "framework/runtime/factory_conveniences.h"
#include "tests/support/engine/fake_audio_services.h"
#include "tests/support/engine/fake_engine.h"
#include "tests/support/engine/fake_engine_factories.h"
#include "tests/support/engine/fake_media_platform.h"
#include "tests/support/engine/quiet_renderer.h"
#include "tests/support/engine/scripted_player_source.h"

namespace {

constexpr int kSources = 8;
constexpr int kDueEvents = 100;

// A renderer that counts the packets it gets and does nothing else.
class CountingRenderer final : public engine_test::QuietRenderer {
public:
    QZRESULT OnPacket(IQZPacket*, int32_t) override
    {
        ++packets;
        return QZR_OK;
    }
    uint64_t packets = 0;
};

// A player whose tracks get scripted file sources of an endless audio and video stream
// without packets.
class BenchPlayer final : public QZPlayer {
public:
    QZFileSource* NewFileSource() override
    {
        engine_test::PlayerSourceScript script;
        script.content.fileHeader = {{"StreamCount", 2}};
        script.content.streamHeaders = {
            {{"StreamNumber", 0}, {"Duration", 3600000}, {"MimeType", 0, "audio/x-qj-auvela"}},
            {{"StreamNumber", 1}, {"Duration", 3600000}, {"MimeType", 0, "video/x-qj-vistrel"}},
        };
        script.bEndAfterPackets = false;
        auto* source = new engine_test::ScriptedFileSource("file", script, nullptr);
        source->AddRef();
        sources.push_back(source);
        return source;
    }
    void CancelPendingTicks()
    {
        for (QZPlayerCallback* callback : {m_pPlayerCallback, m_pInterruptSafeCallback, m_pInterruptOnlyCallback})
            static_cast<CQZGenericCallback*>(callback)->Cancel(m_pScheduler);
    }
    std::vector<QZSource*> sources;
};

void BM_ProcessIdle(benchmark::State& state)
{
    engine_test::ScopedFakeEngineFactories factories;
    std::vector<CountingRenderer*> renderers;
    QZRendererFactories& hooks = QZGetRendererFactories();
    auto make = [&renderers](IUnknown*& pOut) -> QZRESULT {
        auto* renderer = new CountingRenderer;
        renderer->AddRef();
        renderers.push_back(renderer);
        pOut = renderer->AsUnknown();
        pOut->AddRef();
        return QZR_OK;
    };
    hooks.ewRender = make;
    hooks.twx = make;

    engine_test::FakeMediaPlatform* platform = engine_test::FakeMediaPlatform::Make();
    engine_test::FakeEngine* engine = engine_test::FakeEngine::Make(platform);
    auto* audio = new engine_test::FakeAudioPlayer(nullptr, nullptr);
    audio->AddRef();
    auto* player = new BenchPlayer;
    player->AddRef();
    platform->Registry()->AddComp("PlaybackEngine0x1");
    player->Init(engine, platform->Registry()->AddComp("PlaybackEngine0x1.Player0"), audio);

    player->OpenURL("file:///media/clip0.qzm");
    IQZGroupManager* groups = nullptr;
    player->QueryInterface(IID_IQZGroupManager, reinterpret_cast<void**>(&groups));
    IQZGroup* group = nullptr;
    groups->GetGroup(0, group);
    for (int i = 1; i < kSources; ++i) {
        IQZValues* track = nullptr;
        CreateValuesCCF(track, platform);
        const std::string url = "file:///media/clip" + std::to_string(i) + ".qzm";
        SetCStringPropertyCCF(track, "url", url.c_str(), platform, false);
        group->AddTrack(track);
        track->Release();
    }
    group->Release();
    groups->Release();
    player->Begin();
    for (int i = 0; i < 200 && !player->IsPlaying(); ++i)
        platform->Pump(10);
    if (!player->IsPlaying() || player->sources.size() != kSources) {
        state.SkipWithError("the presentation does not play");
        return;
    }
    player->CancelPendingTicks();

    // The packets of the due events, one per event, spread over the 16 streams.
    std::vector<IQZPacket*> packets;
    for (int i = 0; i < kDueEvents; ++i) {
        IQZBuffer* buffer = nullptr;
        CreateSizedBufferCCF(buffer, platform, 1400, true, 0);
        auto* packet = new CQZPacket;
        packet->AddRef();
        packet->Set(buffer, 0, static_cast<uint16_t>(i % 2), 0, 0);
        buffer->Release();
        packets.push_back(packet);
    }
    uint32_t ulTime = 1000;
    std::chrono::duration<double> ticking{0};
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kDueEvents; ++i)
            player->EventReady(player->sources[static_cast<size_t>(i / 2) % kSources],
                               new CQZEvent(packets[static_cast<size_t>(i)], ulTime, 0));
        ++ulTime;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        player->ProcessIdle(false);
        ticking += std::chrono::steady_clock::now() - start;
    }
    uint64_t delivered = 0;
    for (CountingRenderer* renderer : renderers)
        delivered += renderer->packets;
    state.counters["events_per_tick"] = static_cast<double>(delivered) / static_cast<double>(state.iterations());
    // The reference: the update interval the player waits between ticks.
    const std::chrono::duration<double> interval = std::chrono::milliseconds(player->GetPlayerUpdateInterval());
    state.counters["share_of_update_interval"] = ticking / interval / static_cast<double>(state.iterations());

    for (IQZPacket* packet : packets)
        packet->Release();
    player->ClosePlayer();
    for (QZSource* source : player->sources)
        source->Release();
    audio->Close();
    player->Release();
    audio->Release();
    engine->Release();
    platform->Close();
    platform->Release();
    QZGetRendererFactories() = QZDefaultRendererFactories();
    for (CountingRenderer* renderer : renderers)
        renderer->Release();
}
BENCHMARK(BM_ProcessIdle)->Unit(benchmark::kMicrosecond);

} // namespace
