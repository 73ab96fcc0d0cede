// Time per frame of AACDecode over 20 s of ADTS frames in memory, against FFmpeg's aac (the reference)
// and aac_fixed decoders on the same packets: stereo 44.1 kHz at 128 kbit/s and 5.1 at 48 kHz. The
// decoder runs with the processor's best vector kernels, and again with the scalar reference code.
// HE-AAC: stereo 48 kHz, a 24 kHz core at 64 kbit/s with SBR payloads spliced into every frame, against
// FFmpeg's aac and aac_fixed decoders.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "framework/codecs/audio/aac/aac_decoder.h"
#include "framework/codecs/audio/aac/aac_vector_level.h"
#include "tests/support/aac/aac_reference_decoder.h"
#include "tests/support/aac/aac_sbr_payload_writer.h"
#include "tests/support/aac/aac_stream_writer.h"

namespace {

// Makes AAC test streams by running the ffmpeg command line, keeps them in memory and times
// decoders over them. Each stream is built on first use in a function-local static and then shared
// by the benchmarks that name it, so compared decoders get identical data. The two forms of a
// stream serve the two runners: runOurDecoder walks the contiguous bytes, while runReference hands
// over one split frame at a time. Both runners publish the same inverted counter, which makes
// their "frame" values directly comparable.
struct BenchStream {
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> frames;
};

// The first term is a sweep whose frequency is 200 + 400t Hz, so it climbs from 200 Hz to 8200 Hz
// over 20 s. The last term is noise that sounds only in the final 0.05 s of every 0.4 s, which
// mixes transients with steady tones. The amplitudes add up to at most 0.6, so the signal cannot
// clip.
const char* const kBenchTone =
    "0.3*sin(2*PI*(200*t+200*t*t))+0.1*sin(2*PI*440*t)+0.1*sin(2*PI*5100*t)+"
    "0.1*gt(mod(t\\,0.4)\\,0.35)*(2*random(0)-1)";

BenchStream makeBenchStream(int channels, int rate, const char* bitRate)
{
    // The process id keeps benchmark processes running side by side apart. The rate is not part of
    // the name, so the 44.1 kHz stereo stream and the 24 kHz core use the same path; that works
    // because each call removes its file before it returns.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("mirovo_aac_bench_" + std::to_string(getpid()) + "_" +
                                                  std::to_string(channels) + ".aac");
    std::string signal;
    // aevalsrc takes one expression per channel, separated by a bar, so two channels give
    // "tone|tone".
    for (int c = 0; c < channels; c++)
        signal += std::string(c ? "|" : "") + kBenchTone;
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i \"aevalsrc='" + signal +
                                "':s=" + std::to_string(rate) + ":d=20\" -c:a aac -b:a " + bitRate + " -f adts '" +
                                path.string() + "'";
    BenchStream stream;
    // When the command fails, bytes stays empty. The removal below runs either way, and removing a
    // file that does not exist is not an error.
    if (std::system(command.c_str()) == 0)
        stream.bytes = readAACTestFile(path.string());
    std::filesystem::remove(path);
    stream.frames = splitADTSFrames(stream.bytes);
    return stream;
}

const BenchStream& stereoStream()
{
    // The runners receive the stream as an argument, so the ffmpeg run happens before their timed
    // loops begin.
    static const BenchStream stream = makeBenchStream(2, 44100, "128k");
    return stream;
}

const BenchStream& heStereoStream()
{
    static const BenchStream stream = [] {
        // The core is coded at 24 kHz because SBR doubles the output rate, which gives the 48 kHz
        // of the benchmark names.
        BenchStream core = makeBenchStream(2, 24000, "64k");
        BenchStream he;
        he.bytes = spliceSBRStream(core.bytes, 2, 24000, [](int frame) {
            SBRPayloadOptions o;
            // Cycles through modes 0, 1 and 2 on successive frames, so that one pass covers all
            // three.
            o.inverseFilterMode = frame % 3;
            o.noiseLevel = 8;
            return o;
        });
        he.frames = splitADTSFrames(he.bytes);
        return he;
    }();
    return stream;
}

const BenchStream& surroundStream()
{
    // 384 kbit/s over six channels is 64 kbit/s per channel, the same share as stereo at 128
    // kbit/s.
    static const BenchStream stream = makeBenchStream(6, 48000, "384k");
    return stream;
}

// The vector level is state shared by the whole process, so the level found on entry is put back
// after the loop for whatever runs next.
void runOurDecoder(benchmark::State& state, const BenchStream& stream, AACVectorLevel level)
{
    const AACVectorLevel best = ewac_VectorLevel();
    ewac_SetVectorLevel(level);
    // Room for six channels of 2048 samples, the length of a 1024-sample AAC frame after SBR
    // doubles it.
    std::vector<int16_t> pcm(6 * 2048);
    for (auto _ : state) {
        // A new decoder for each pass means no pass starts with state left by the last one. Its
        // creation and release are part of the measured time.
        AACDecoderInstance* decoder = AACInitDecoder();
        const uint8_t* input = stream.bytes.data();
        int left = static_cast<int>(stream.bytes.size());
        // The input pointer and the remaining byte count go in by address, and the loop relies on
        // the call to advance them. A nonzero result ends the pass early.
        while (left > 0 && AACDecode(decoder, &input, &left, pcm.data()) == 0)
            benchmark::DoNotOptimize(pcm.data());
        AACFreeDecoder(decoder);
    }
    ewac_SetVectorLevel(best);
    // The rate flag multiplies the frame count by the iterations and divides by the elapsed time;
    // the invert flag turns that into seconds per frame. With 861 frames, a pass of 86.1 ms shows
    // as 0.1 ms.
    state.counters["frame"] = benchmark::Counter(static_cast<double>(stream.frames.size()),
                                                 benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void runReference(benchmark::State& state, const BenchStream& stream, const char* decoderName)
{
    for (auto _ : state) {
        // Built inside the loop, as in runOurDecoder, so both sides pay for their setup.
        AACReferenceDecoder decoder(decoderName);
        for (const auto& frame : stream.frames)
            benchmark::DoNotOptimize(decoder.decodeOnly(frame));
    }
    state.counters["frame"] = benchmark::Counter(static_cast<double>(stream.frames.size()),
                                                 benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void BM_AACDecodeStereo44(benchmark::State& state) { runOurDecoder(state, stereoStream(), AACVectorLevel::kAvx2); }
void BM_AACDecodeScalarStereo44(benchmark::State& state)
{
    runOurDecoder(state, stereoStream(), AACVectorLevel::kNone);
}
void BM_FFmpegAACStereo44(benchmark::State& state) { runReference(state, stereoStream(), "aac"); }
void BM_FFmpegAACFixedStereo44(benchmark::State& state) { runReference(state, stereoStream(), "aac_fixed"); }
void BM_AACDecodeHEStereo48(benchmark::State& state) { runOurDecoder(state, heStereoStream(), AACVectorLevel::kAvx2); }
void BM_FFmpegAACHEStereo48(benchmark::State& state) { runReference(state, heStereoStream(), "aac"); }
void BM_FFmpegAACFixedHEStereo48(benchmark::State& state) { runReference(state, heStereoStream(), "aac_fixed"); }
void BM_AACDecodeSurround48(benchmark::State& state)
{
    runOurDecoder(state, surroundStream(), AACVectorLevel::kAvx2);
}
void BM_AACDecodeScalarSurround48(benchmark::State& state)
{
    runOurDecoder(state, surroundStream(), AACVectorLevel::kNone);
}
void BM_FFmpegAACSurround48(benchmark::State& state) { runReference(state, surroundStream(), "aac"); }
void BM_FFmpegAACFixedSurround48(benchmark::State& state) { runReference(state, surroundStream(), "aac_fixed"); }

// The millisecond column is the time of a whole pass over the stream; the time of one frame is in
// the "frame" counter.
BENCHMARK(BM_AACDecodeStereo44)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AACDecodeScalarStereo44)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFmpegAACStereo44)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFmpegAACFixedStereo44)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AACDecodeHEStereo48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFmpegAACHEStereo48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFmpegAACFixedHEStereo48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AACDecodeSurround48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AACDecodeScalarSurround48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFmpegAACSurround48)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFmpegAACFixedSurround48)->Unit(benchmark::kMillisecond);

}  // namespace
