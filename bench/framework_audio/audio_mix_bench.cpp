// The rate converters and the mix engine against libswresample (swr_convert) doing the same
// S16 conversion and channel layout change, its filter as long as the converter's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "framework/audio/any_resampler.h"
#include "bench/framework_audio/pcm_bench_source.h"
#include "framework/audio/mix_engine.h"

namespace {

// Input frames per round. Each runner reports this number as its items, whatever its output rate
// or channel count, so the rates compare.
constexpr int kAudioBenchFrames = 4096;

// The fixed seed gives every runner the same noise for the same length.
std::vector<int16_t> AudioBenchNoise(size_t samples)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> d(-12000, 12000);
    std::vector<int16_t> v(samples);
    for (int16_t& s : v)
        s = static_cast<int16_t>(d(rng));
    return v;
}

// The converter's filter length (2c taps) for the rate pair.
int AudioBenchTaps(int in, int out)
{
    EWAnyResampler* r = nullptr;
    // This mono converter is built only to read its filter length. On failure 32 is returned,
    // which is also libswresample's default filter size.
    if (QZ_FAILED(EWExactResampler::Create(&r, in, out, 1, EW_INPUT_SHORT, 3)) || !r)
        return 32;
    std::unique_ptr<EWAnyResampler> owned(r);
    // Only the rational converter has a pair core that can be read as EWResamplerRat, so the
    // static_cast below depends on this check.
    if (!dynamic_cast<EWRationalResampler*>(r))
        return 32;
    int32_t up = 0, down = 0, half = 0;
    EWGetFactorsRat(static_cast<const EWResamplerRat*>(r->GetPairCore(0)), up, down, half);
    return 2 * half;
}

// Owns the libswresample context from construction to destruction.
struct SwrAudioBench {
    SwrAudioBench(int in, int out, int inChannels, int outChannels, int taps)
    {
        AVChannelLayout inLayout, outLayout;
        av_channel_layout_default(&inLayout, inChannels);
        av_channel_layout_default(&outLayout, outChannels);
        swr_alloc_set_opts2(&ctx, &outLayout, AV_SAMPLE_FMT_S16, out, &inLayout, AV_SAMPLE_FMT_S16, in, 0, nullptr);
        // Must be set before swr_init, which builds the filter from the options.
        av_opt_set_int(ctx, "filter_size", taps, 0);
        swr_init(ctx);
    }
    ~SwrAudioBench() { swr_free(&ctx); }
    SwrContext* ctx = nullptr;
};

void RunSwr(benchmark::State& state, int in, int out, int inChannels, int outChannels)
{
    const std::vector<int16_t> input = AudioBenchNoise(static_cast<size_t>(kAudioBenchFrames) * inChannels);
    std::vector<int16_t> output(static_cast<size_t>(kAudioBenchFrames) * 3 * outChannels);
    // With equal rates there is no filter to match, so no converter is made to ask for its length.
    SwrAudioBench swr(in, out, inChannels, outChannels, in == out ? 32 : AudioBenchTaps(in, out));
    // Counted in frames per channel, not samples. The largest ratio registered below is 2, giving
    // about 8192 frames against room for 12288.
    const int capacity = kAudioBenchFrames * 3;
    for (auto _ : state) {
        // Packed S16 holds all channels in one plane, so one pointer each way is enough. The
        // context is kept between rounds, so the filter runs on as in one continuous stream.
        const uint8_t* src = reinterpret_cast<const uint8_t*>(input.data());
        uint8_t* dst = reinterpret_cast<uint8_t*>(output.data());
        benchmark::DoNotOptimize(swr_convert(swr.ctx, &dst, capacity, &src, kAudioBenchFrames));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kAudioBenchFrames);
}

void RunAnyResampler(benchmark::State& state, int in, int out, int channels)
{
    EWAnyResampler* r = nullptr;
    if (QZ_FAILED(EWExactResampler::Create(&r, in, out, channels, EW_INPUT_SHORT, 3)) || !r) {
        state.SkipWithError("no resampler");
        return;
    }
    std::unique_ptr<EWAnyResampler> owned(r);
    const std::vector<int16_t> input = AudioBenchNoise(static_cast<size_t>(kAudioBenchFrames) * channels);
    // GetMaxOutput is given samples over all channels, not frames; 64 samples are added to its
    // answer.
    std::vector<int16_t> output(static_cast<size_t>(r->GetMaxOutput(kAudioBenchFrames * channels)) + 64);
    for (auto _ : state) {
        // The count is in samples, 8192 for stereo, where swr_convert is given 4096 frames for the
        // same audio.
        benchmark::DoNotOptimize(r->Resample(input.data(), kAudioBenchFrames * channels, output.data()));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kAudioBenchFrames);
}

// Output blocks as long as the input frames at the output rate.
void RunMixEngine(benchmark::State& state, int in, int out, int inChannels, int outChannels)
{
    QZAudioSvcMixEngine engine;
    if (QZ_FAILED(engine.Init(in, out, inChannels, outChannels))) {
        state.SkipWithError("no mix engine");
        return;
    }
    PcmBenchSource source(AudioBenchNoise(static_cast<size_t>(kAudioBenchFrames) * inChannels));
    engine.SetSampleConverter(&source);
    // From 44100 to 48000 this is 4096 * 48000 / 44100 = 4458, rounded down.
    const int frames = static_cast<int>(static_cast<int64_t>(kAudioBenchFrames) * out / in);
    std::vector<int16_t> output(static_cast<size_t>(frames) * outChannels);
    for (auto _ : state) {
        // Made anew for each block, so no round starts with the flag of the one before.
        bool dirty = false;
        // The size is passed in bytes, two per sample: 4458 stereo frames make 17832.
        benchmark::DoNotOptimize(
            engine.MixIntoBuffer(output.data(), static_cast<int32_t>(output.size() * 2), dirty, false));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kAudioBenchFrames);
}

// Each converter or engine run is followed by libswresample at the same rates and channels, so
// neighbouring lines of the report are the pairs to compare.
BENCHMARK_CAPTURE(RunAnyResampler, mono_22050_44100, 22050, 44100, 1);
BENCHMARK_CAPTURE(RunSwr, mono_22050_44100, 22050, 44100, 1, 1);
BENCHMARK_CAPTURE(RunAnyResampler, stereo_44100_48000, 44100, 48000, 2);
BENCHMARK_CAPTURE(RunSwr, stereo_44100_48000, 44100, 48000, 2, 2);

BENCHMARK_CAPTURE(RunMixEngine, mono22050_stereo44100, 22050, 44100, 1, 2);
BENCHMARK_CAPTURE(RunSwr, mono22050_stereo44100, 22050, 44100, 1, 2);
BENCHMARK_CAPTURE(RunMixEngine, stereo_44100_48000, 44100, 48000, 2, 2);
// The same run as the earlier stereo RunSwr, repeated beside the mix engine; the suffix keeps the
// two apart in the report.
BENCHMARK_CAPTURE(RunSwr, stereo_44100_48000_mix, 44100, 48000, 2, 2);
// Equal rates leave the reduction from six channels to two as the conversion asked for.
BENCHMARK_CAPTURE(RunMixEngine, six_to_two_48000, 48000, 48000, 6, 2);
BENCHMARK_CAPTURE(RunSwr, six_to_two_48000, 48000, 48000, 6, 2);

} // namespace
