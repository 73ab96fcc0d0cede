// The velocity proxy in front of a file format of 10^5 video packets (25 per second, one key
// frame in 15) in key-frame mode at 200 % and at -200 %, with the player's time regulator
// stood in for. One iteration plays the whole file (forwards from the start, backwards from
// the end down to the stall at 0); "per_packet" is the time per packet the consumer received,
// "per_read" the time per packet the format handed the proxy. The second argument 1 gives the
// format a key-frame mode of its own in which it passes over delta frames, as a container
// that reads key frames only does; with 0 the proxy itself drops them.
// For comparison, the time to make and set one IQZPacket through the framework's class factory.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "framework/engine/playback_velocity_proxy_ff.h"
#include "framework/runtime/factory_conveniences.h"
#include "tests/support/engine/fake_file_format.h"
#include "tests/support/engine/velocity_proxy_context.h"

namespace {

using namespace engine_test;

constexpr uint32_t kPackets = 100000;
constexpr uint32_t kFrameMs = 40;

// The consumer: counts what it receives.
class CountingResponse final : public IQZFormatResponse {
public:
    virtual ~CountingResponse() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZFormatResponse), QZ_QI_ENTRY(IQZFormatResponse)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT InitDone(QZRESULT) override { return QZR_OK; }
    QZRESULT PacketReady(QZRESULT, IQZPacket*) override
    {
        ++packets;
        return QZR_OK;
    }
    QZRESULT SeekDone(QZRESULT) override { return QZR_OK; }
    QZRESULT FileHeaderReady(QZRESULT, IQZValues*) override { return QZR_OK; }
    QZRESULT StreamHeaderReady(QZRESULT, IQZValues*) override { return QZR_OK; }
    QZRESULT StreamDone(uint16_t) override { return QZR_OK; }
    uint64_t packets = 0;
};

void BM_CreateAndSetPacket(benchmark::State& state)
{
    auto* context = new VelocityProxyContext;
    context->AddRef();
    IQZCommonClassFactory* factory = nullptr;
    context->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory));
    IQZBuffer* buffer = nullptr;
    CreateSizedBufferCCF(buffer, context, 16, true, 0x5A);
    uint32_t ulTime = 0;
    for (auto _ : state) {
        IQZPacket* packet = nullptr;
        factory->CreateInstance(IID_IQZPacket, reinterpret_cast<void**>(&packet));
        packet->Set(buffer, ulTime += kFrameMs, 0, 1, 0);
        benchmark::DoNotOptimize(packet);
        packet->Release();
    }
    buffer->Release();
    factory->Release();
    context->Release();
}
BENCHMARK(BM_CreateAndSetPacket);

void BM_ProxyKeyFrameMode(benchmark::State& state)
{
    const int32_t lVelocity = static_cast<int32_t>(state.range(0));
    const bool bFormatSkipsDeltaFrames = state.range(1) != 0;
    auto* context = new VelocityProxyContext;
    context->AddRef();
    context->Regulator()->forwards = lVelocity > 0;
    FormatScript script;
    script.fileHeader = {{"StreamCount", 1}};
    script.streams = {{{{"StreamNumber", 0}, {"MimeType", 0, "video/x-qj-vistrel"}, {"SamplesPerSecond", 90000}}, {}}};
    for (uint32_t i = 0; i < kPackets; ++i)
        script.packets.push_back({0, i * kFrameMs, static_cast<uint8_t>(i % 15 == 0 ? 1 : 0)});
    script.bOwnVelocity = bFormatSkipsDeltaFrames;
    script.bSkipsDeltaFrames = bFormatSkipsDeltaFrames;
    auto* format = new FakeFileFormat(context, std::move(script));
    format->AddRef();
    auto* proxy = new CQZPlaybackVelocityProxyFF(context, format);
    proxy->AddRef();
    auto* response = new CountingResponse;
    response->AddRef();
    proxy->InitFileFormat(nullptr, response, nullptr);
    proxy->GetFileHeader();
    proxy->GetStreamHeader(0);
    proxy->SetVelocity(lVelocity, true, false);

    uint64_t delivered = 0;
    const int readsBefore = format->getPacketCalls;
    for (auto _ : state) {
        context->Regulator()->anchors.clear();
        response->packets = 0;
        proxy->Seek(lVelocity > 0 ? 0 : kPackets * kFrameMs);
        for (uint64_t before = UINT64_MAX; before != response->packets;) {
            before = response->packets;
            if (QZ_FAILED(proxy->GetPacket(0)))
                break;
        }
        delivered += response->packets;
    }
    state.counters["delivered"] = static_cast<double>(response->packets);
    state.counters["per_packet"] =
        benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["per_read"] = benchmark::Counter(static_cast<double>(format->getPacketCalls - readsBefore),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    proxy->Close();
    proxy->Release();
    format->Release();
    response->Release();
    context->Release();
}
BENCHMARK(BM_ProxyKeyFrameMode)
    ->Args({200, 0})
    ->Args({-200, 0})
    ->Args({200, 1})
    ->Args({-200, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
