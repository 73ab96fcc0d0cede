// Tarvel decoding through the TARV entries on one thread, over encoder-made streams of 10 s of
// music-like tones (flavours 13: old two-channel, 25: joint stereo with coupling, 33: 5.1 of
// four units). The counter "realtime" is the stream's duration over the decode time measured
// in the same run: the target is at least 50.
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <vector>

#include "framework/codecs/audio/codec.h"
#include "tests/support/tarvel_encoder.h"

namespace {

constexpr double kSeconds = 10.0;

struct BenchStream {
    std::vector<TarvelBytes> frames;
    uint32_t sampleRate = 0;
    uint16_t channels = 0;
    uint32_t samples = 0;
    uint32_t frameBytes = 0;
};

const BenchStream& Stream(uint16_t flavor)
{
    static std::map<uint16_t, BenchStream> made;
    if (auto found = made.find(flavor); found != made.end())
        return found->second;
    TarvelEncoder encoder(flavor);
    BenchStream s;
    s.sampleRate = encoder.SampleRate();
    s.channels = encoder.Channels();
    s.samples = encoder.Samples();
    s.frameBytes = encoder.FrameBytes();
    // A chord per channel with a slow tremolo, so that the envelope and categories change.
    std::vector<double> input = TarvelSines(s.sampleRate, s.channels, size_t(kSeconds * s.sampleRate),
                                            {220, 330, 440, 55, 550, 660}, 6000);
    const std::vector<double> upper = TarvelSines(s.sampleRate, s.channels, size_t(kSeconds * s.sampleRate),
                                                  {2500, 3100, 3700, 90, 4300, 4900}, 2000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] += upper[i] * (0.6 + 0.4 * std::sin(double(i) / (s.channels * s.sampleRate * 0.3)));
    s.frames = encoder.Encode(input);
    return made.emplace(flavor, std::move(s)).first->second;
}

void DecodeStream(benchmark::State& state)
{
    const auto flavor = uint16_t(state.range(0));
    const BenchStream& s = Stream(flavor);
    const TarvelBytes opaque = TarvelFlavorOpaque(flavor);
    std::vector<uint8_t> out(size_t(s.samples) * s.channels * 2);
    for (auto _ : state) {
        CCodec codec("tarv", nullptr, 0);
        codec.InitCodec(0);
        ewdecoder_init_params params;
        params.sampleRate = s.sampleRate;
        params.channels = s.channels;
        params.frameSize = s.frameBytes;
        params.opaqueData = opaque.data();
        params.opaqueDataLength = uint32_t(opaque.size());
        if (QZ_FAILED(codec.InitDecoder(&params, 0))) {
            state.SkipWithError("InitDecoder failed");
            return;
        }
        for (const TarvelBytes& frame : s.frames) {
            uint32_t bytes = 0;
            codec.Decode(frame.data(), uint32_t(frame.size()), out.data(), uint32_t(out.size()), &bytes, 1);
            benchmark::DoNotOptimize(out.data());
        }
    }
    const double streamSeconds = double(s.frames.size()) * s.samples / s.sampleRate;
    state.counters["realtime"] =
        benchmark::Counter(streamSeconds * double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(DecodeStream)->Arg(13)->Arg(25)->Arg(33)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
