// Time to decode 10 s of 44.1 kHz stereo lossless blocks (4096 samples per channel, order-64
// predictors, mid/side) through CLSDDec; the "realtime" counter is seconds of audio per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "framework/codecs/audio/lossless_audio_decoder.h"
#include "tests/support/lossless_writer.h"

namespace {

// Synthesises stereo PCM, encodes it once into lossless blocks with the test writer, and times
// CLSDDec decoding all of them in order. The header must be accepted by OpenDecoder before any
// block is decoded, and one decoder then serves every iteration.
constexpr int kRate = 44100;
constexpr int kBlock = 4096;
constexpr int kSeconds = 10;

struct BenchBlocks {
    std::vector<uint8_t> header;
    std::vector<std::vector<uint8_t>> blocks;
};

const BenchBlocks& benchBlocks()
{
    static const BenchBlocks made = [] {
        BenchBlocks b;
        b.header = writeLosslessHeader({});
        std::mt19937 rng(3);
        std::normal_distribution<double> noise(0.0, 300.0);
        // Integer division rounds down to whole blocks: 441000 / 4096 gives 107, so 438272 samples
        // per channel are made, about 9.94 s.
        const int frames = kRate * kSeconds / kBlock * kBlock;
        std::vector<int16_t> pcm(static_cast<size_t>(2 * frames));
        for (int i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // The tones peak at 15000 together and the noise has a deviation of 300, which leaves
            // the 16-bit casts below ample headroom. The last tone sweeps from 5100 Hz towards
            // 15300 Hz.
            const double tone = 9000 * std::sin(2 * M_PI * 220 * t) + 4000 * std::sin(2 * M_PI * 1250 * t) +
                                2000 * std::sin(2 * M_PI * 5100 * t * (1 + 0.1 * t));
            pcm[2 * static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(tone + noise(rng)));
            // The second channel is a scaled copy of the same tone with its own noise, so the
            // channels are strongly correlated but not identical, which suits mid/side coding.
            pcm[2 * static_cast<size_t>(i) + 1] = static_cast<int16_t>(std::lround(0.8 * tone + noise(rng)));
        }
        LosslessBlockCoding coding;
        coding.mode = 4;
        for (LosslessChannelCoding& c : coding.channel) {
            c.order = 64;
            c.precision = 9;
        }
        // The PCM is interleaved, so a block that starts at sample at begins at element 2 * at.
        for (int at = 0; at < frames; at += kBlock)
            b.blocks.push_back(writeLosslessBlock(pcm.data() + 2 * at, kBlock, 2, coding));
        return b;
    }();
    return made;
}

void BM_LosslessDecode(benchmark::State& state)
{
    const BenchBlocks& b = benchBlocks();
    CLSDDec* decoder = nullptr;
    CLSDDec::CreateObject(&decoder);
    // This reference is given back by the Release on each way out of the function.
    decoder->AddRef();
    if (decoder->OpenDecoder(0, b.header.data(), static_cast<uint32_t>(b.header.size())) != QZR_OK) {
        state.SkipWithError("header refused");
        decoder->Release();
        return;
    }
    std::vector<int16_t> out(2 * kBlock);
    for (auto _ : state) {
        for (const auto& block : b.blocks) {
            // Both are set afresh for every block, samples to the full buffer of 8192 values (two
            // channels of 4096), so nothing carries over from the previous call.
            uint32_t consumed = 0;
            uint32_t samples = static_cast<uint32_t>(out.size());
            if (decoder->Decode(block.data(), static_cast<uint32_t>(block.size()), consumed, out.data(), samples, false) !=
                QZR_OK) {
                state.SkipWithError("block refused");
                break;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    // Uses the blocks really made, not kSeconds: 107 * 4096 / 44100 is about 9.94 s, so a pass of
    // 10 ms reads as roughly 994 times real time.
    const double audioSeconds = static_cast<double>(b.blocks.size()) * kBlock / kRate;
    state.counters["realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
    decoder->Release();
}
BENCHMARK(BM_LosslessDecode)->Unit(benchmark::kMillisecond);

}  // namespace
