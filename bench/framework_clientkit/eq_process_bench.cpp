// The equaliser's pass over 16-bit stereo in blocks of 1024 samples: with every band boosted
// and the reverb at level 12, reported as a multiple of real time ("x_realtime", target at
// least 50); and with flat settings against a memcpy of the same block (target: at least half
// its speed), both in bytes per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "framework/clientkit/eq_state.h"

namespace {

constexpr int32_t kBlockSamples = 1024;

std::vector<int16_t> EQBenchBlock()
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-12000, 12000);
    std::vector<int16_t> block(kBlockSamples);
    for (int16_t& s : block)
        s = static_cast<int16_t>(value(random));
    return block;
}

void BM_EQProcessAllBandsReverb(benchmark::State& state)
{
    const auto rate = static_cast<uint32_t>(state.range(0));
    EQState* eq = EQInit(rate, 2);
    int32_t gains[kEQBandCount];
    for (int32_t b = 0; b < kEQBandCount; ++b)
        gains[b] = b % 2 ? 96 : -96;
    EQSetGain(eq, gains);
    EQSetReverb(eq, 6, 12);
    EQEnableAutoPreGain(eq, true);
    const std::vector<int16_t> input = EQBenchBlock();
    std::vector<int16_t> output(input.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(EQProcess(eq, input.data(), output.data(), kBlockSamples));
        benchmark::ClobberMemory();
    }
    // Seconds of audio per second of processing.
    const double secondsPerBlock = static_cast<double>(kBlockSamples / 2) / rate;
    state.counters["x_realtime"] =
        benchmark::Counter(secondsPerBlock * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    EQFree(eq);
}
BENCHMARK(BM_EQProcessAllBandsReverb)->Arg(44100)->Arg(48000);

void BM_EQProcessFlat(benchmark::State& state)
{
    EQState* eq = EQInit(44100, 2);
    const std::vector<int16_t> input = EQBenchBlock();
    std::vector<int16_t> output(input.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(EQProcess(eq, input.data(), output.data(), kBlockSamples));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlockSamples * 2);
    EQFree(eq);
}
BENCHMARK(BM_EQProcessFlat);

void BM_EQReferenceMemcpy(benchmark::State& state)
{
    const std::vector<int16_t> input = EQBenchBlock();
    std::vector<int16_t> output(input.size());
    for (auto _ : state) {
        std::memcpy(output.data(), input.data(), kBlockSamples * sizeof(int16_t));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlockSamples * 2);
}
BENCHMARK(BM_EQReferenceMemcpy);

}  // namespace
