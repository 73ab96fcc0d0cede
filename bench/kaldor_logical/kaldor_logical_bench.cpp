// Packets per second that the file format delivers from a file of two logical streams (video
// and audio at two rates each, every physical stream with its own data chunk; the low rates
// are played), against the interleaved reader over an interleaved file of the packets played;
// 16 MiB are played from memory by the same loop, each stream asking again as soon as it is
// answered.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "framework/formats/kaldor/kaldor_pool_fakes.h"

namespace {

constexpr size_t kLogicalBenchBytes = 16u << 20;
constexpr uint32_t kLogicalBenchSteps = uint32_t(kLogicalBenchBytes / (4000 + 500 + 24));

// Physical streams of a multi-rate file carry packets of object version 1.
KaldorPacket LogicalBenchPacket(uint16_t unStream, uint32_t i, uint16_t unVersion)
{
    const bool bVideo = unStream == 0;
    return KaldorPacketOf(unStream, i * 40, !bVideo || i % 25 == 0 ? 0x03 : 0, 0,
                          KaldorByteVector(bVideo ? 4000 : 500, uint8_t(i)), unVersion);
}

KaldorMdprFields LogicalBenchPhysical(uint16_t unNumber, const char* pszMime)
{
    KaldorMdprFields m;
    m.streamNumber = unNumber;
    m.maxBitRate = m.avgBitRate = 800000;
    m.mimeType = pszMime;
    m.duration = kLogicalBenchSteps * 40;
    if (strcmp(pszMime, "audio/x-qj-auvela") == 0) {
        KaldorAuvelaV4Fields audio;
        audio.blockSize = 500;
        audio.bytesPerMinute = 750000;
        m.typeSpecific = KaldorAuvelaV4Header(audio);
    } else {
        m.typeSpecific = KaldorVideoHeader({});
    }
    return m;
}

// Video and audio logical streams at two rates each: physical streams 0 and 1 (video), 2 and 3
// (audio), every one holding the packets played; rule 0 of each selects the low rate.
KaldorByteVector LogicalBenchMultiRate()
{
    KaldorMultiRateFile f;
    f.physical = {LogicalBenchPhysical(0, "video/x-qj-vistrel"), LogicalBenchPhysical(1, "video/x-qj-vistrel"),
                  LogicalBenchPhysical(2, "audio/x-qj-auvela"), LogicalBenchPhysical(3, "audio/x-qj-auvela")};
    for (uint16_t s = 0; s < 4; ++s)
        for (uint32_t i = 0; i < kLogicalBenchSteps; ++i) {
            KaldorPacket packet = LogicalBenchPacket(s < 2 ? 0 : 1, i, 1);
            packet.stream = s;
            f.packets.push_back(packet);
        }
    const char* const mimes[2] = {"logical-video/x-qj-multirate-vistrel", "logical-audio/x-qj-multirate-auvela"};
    for (uint16_t s = 0; s < 2; ++s) {
        KaldorMultiRateFile::Logical l;
        l.mdpr.streamNumber = uint16_t(4 + s);
        l.mdpr.mimeType = mimes[s];
        l.mdpr.duration = kLogicalBenchSteps * 40;
        l.record.physicalStreams = {uint16_t(2 * s), uint16_t(2 * s + 1)};
        l.record.ruleToPhysical = l.record.physicalStreams;
        l.record.properties = {KaldorStringProperty("ASMRuleBook", "#$Bandwidth < 20000;#$Bandwidth >= 20000;")};
        f.logical.push_back(l);
    }
    return f.Write();
}

KaldorByteVector LogicalBenchInterleaved()
{
    KaldorFileWriter w;
    w.prop.duration = kLogicalBenchSteps * 40;
    w.streams.push_back({LogicalBenchPhysical(0, "video/x-qj-vistrel"), true});
    w.streams.push_back({LogicalBenchPhysical(1, "audio/x-qj-auvela"), true});
    for (uint32_t i = 0; i < kLogicalBenchSteps; ++i) {
        w.packets.push_back(LogicalBenchPacket(0, i, 0));
        w.packets.push_back(LogicalBenchPacket(1, i, 0));
    }
    return w.Write();
}

const KaldorByteVector& LogicalBenchFile(bool bLogical)
{
    static const KaldorByteVector files[2] = {LogicalBenchInterleaved(), LogicalBenchMultiRate()};
    return files[bLogical ? 1 : 0];
}

void LogicalBenchPlay(benchmark::State& state, bool bLogical)
{
    const KaldorByteVector& bytes = LogicalBenchFile(bLogical);
    size_t packets = 0;
    for (auto _ : state) {
        // Copying the file into the pool, the open, the headers and the subscriptions are not
        // part of the delivery.
        state.PauseTiming();
        auto h = std::make_unique<KaldorPoolHarness>(bytes);
        h->Open();
        h->Headers();
        for (uint16_t s = 0; s < h->format->StreamCount(); ++s)
            h->format->Subscribe(s, 0);
        state.ResumeTiming();
        h->Play();
        packets += h->response.packets.size();
        state.PauseTiming();
        if (h->response.packets.size() != 2 * size_t(kLogicalBenchSteps)) {
            state.SkipWithError("not every packet was delivered");
            break;
        }
        h.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(packets));
}

void BM_KaldorInterleavedPlay(benchmark::State& state)
{
    LogicalBenchPlay(state, false);
}
BENCHMARK(BM_KaldorInterleavedPlay)->Unit(benchmark::kMillisecond);

void BM_KaldorLogicalPlay(benchmark::State& state)
{
    LogicalBenchPlay(state, true);
}
BENCHMARK(BM_KaldorLogicalPlay)->Unit(benchmark::kMillisecond);

}  // namespace
