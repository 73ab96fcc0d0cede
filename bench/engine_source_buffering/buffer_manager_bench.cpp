// Per-packet accounting of the buffer manager against the cost of copying the packet's
// payload into a buffer, in the same run: 8 stream records, 1,400-byte packets round-robin.
#include <benchmark/benchmark.h>

#include <vector>

#include "framework/engine/buffer_manager.h"
#include "framework/engine/event_list.h"
#include "framework/engine/stream_records.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_packet.h"
#include "framework/runtime/qz_ref_count.h"

namespace {

constexpr uint16_t kStreams = 8;
constexpr uint32_t kPayload = 1400;
constexpr uint32_t kPackets = 1024;

class BenchSource final : public IQZBufferedSource {
public:
    virtual ~BenchSource() = default;
    QZRESULT QueryInterface(const GUID&, void** out) override
    {
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    QZ_REFCOUNT_IMPL
    bool IsLive() override { return false; }
    bool IsPalomir() override { return false; }
    uint32_t GetPalomirTime() override { return 0; }
    uint32_t GetClipStartTime() override { return 0; }
    QZRESULT EventReady(CQZEvent* pEvent) override
    {
        delete pEvent;
        return QZR_OK;
    }
    uint32_t CalcEventTime(STREAM_INFO*, uint32_t ulTime, bool, int32_t) override { return ulTime; }
};

void BM_UpdateCounters(benchmark::State& state)
{
    auto* pSource = new BenchSource;
    pSource->AddRef();
    CQZMapLongToObj table;
    for (uint16_t n = 0; n < kStreams; ++n) {
        auto* pInfo = new STREAM_INFO;
        pInfo->streamNumber = n;
        pInfo->bufferingState.OnStreamHeader(n, 3000, 0, false, false, true, true, 64000, 128000, nullptr);
        table.SetAt(n, pInfo);
    }
    auto* pManager = new CBufferManager(pSource, &table, nullptr);
    pManager->Init();

    std::vector<uint8_t> payload(kPayload, 0x5A);
    std::vector<CQZPacket*> packets;
    for (uint32_t i = 0; i < kPackets; ++i) {
        auto* pBuffer = new CQZBuffer(payload.data(), kPayload, false);
        pBuffer->AddRef();
        auto* pPacket = new CQZPacket;
        pPacket->AddRef();
        pPacket->Set(pBuffer, i * 10, static_cast<uint16_t>(i % kStreams), 0, 0);
        pBuffer->Release();
        packets.push_back(pPacket);
    }
    uint32_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pManager->UpdateCounters(packets[i], 0));
        i = (i + 1) % kPackets;
    }
    state.SetItemsProcessed(state.iterations());

    for (CQZPacket* pPacket : packets)
        pPacket->Release();
    delete pManager;
    for (auto it = table.Begin(); it != table.End(); ++it)
        delete static_cast<STREAM_INFO*>(*it);
    pSource->Release();
}
BENCHMARK(BM_UpdateCounters);

void BM_CopyPayloadIntoBuffer(benchmark::State& state)
{
    std::vector<uint8_t> payload(kPayload, 0x5A);
    for (auto _ : state) {
        auto* pBuffer = new CQZBuffer(payload.data(), kPayload, false);
        pBuffer->AddRef();
        benchmark::DoNotOptimize(pBuffer->GetBuffer());
        pBuffer->Release();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyPayloadIntoBuffer);

} // namespace
