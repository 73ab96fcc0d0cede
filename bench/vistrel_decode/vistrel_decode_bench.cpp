// Pictures per second of the class build on one thread, over encoder streams (IPPP and IBBP at
// 640x480 and 1280x720, deblocking on, quantiser 16), against real time (30 pictures a second);
// and the milliseconds per picture the deblocking filter takes.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "framework/codecs/video/decoder/vistrel_decoder.h"
#include "framework/codecs/video/entry/message_words.h"
#include "framework/codecs/video/entry/nestra.h"
#include "framework/codecs/video/filters/deblocking_filter.h"
#include "tests/support/vistrel/vistrel_encoder.h"

namespace {

using namespace vistrel;
using namespace vistrel_writer;

struct BenchStream {
    std::vector<VistrelEncodedPicture> pictures;
};

const BenchStream& benchStream(int width, int height, bool withB)
{
    static std::map<std::vector<int>, BenchStream> made;
    const std::vector<int> key{width, height, withB};
    auto found = made.find(key);
    if (found != made.end()) {
        return found->second;
    }
    VistrelEncoderSettings settings;
    settings.width = width;
    settings.height = height;
    VistrelEncoder encoder(settings);
    std::mt19937 random(7);
    const std::vector<std::pair<uint32_t, uint32_t>> ippp = {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}};
    const std::vector<std::pair<uint32_t, uint32_t>> ibbp = {{0, 0}, {1, 3}, {2, 1}, {2, 2}, {1, 6}, {2, 4}, {2, 5}};
    BenchStream stream;
    const int cols = width / 16;
    for (const auto& [type, tr] : withB ? ibbp : ippp) {
        VistrelEncoderPicture script = randomPictureScript(settings, type, tr, random);
        script.quant = 16;
        script.sliceStarts.clear();
        for (int row = 0; row < height / 16; row += 4) {
            script.sliceStarts.push_back(uint32_t(row * cols));
        }
        stream.pictures.push_back(encoder.encode(script));
    }
    return made.emplace(key, std::move(stream)).first->second;
}

struct BenchDecoder {
    Vistrel_Decoder_Nestra nestra;
    std::unique_ptr<Decoder> decoder;
    std::vector<uint8_t> output;

    BenchDecoder(uint32_t width, uint32_t height)
        : nestra(width, height, kFidSegmentedStream), output(size_t(width) * height * 3 / 2)
    {
        int status = 0;
        decoder = std::make_unique<Decoder>(false, kFidSegmentedStream, &nestra, status);
        uint32_t delay[10] = {kMsgDelayOutput, 1};
        decoder->Custom_Message(delay);
        decoder->Start_Sequence(PIA_Image_Format::Make(kFidSegmentedStream, width, height),
                                PIA_Image_Format::Make(kFidYUV420, width, height));
    }

    void decode(const VistrelEncodedPicture& p)
    {
        std::vector<ILVC_Segment_Info> segments;
        for (const auto& s : p.frame.segments) {
            segments.push_back({s.isValid, s.offset});
        }
        decoder->SetSegmentProperties(uint32_t(segments.size()), segments.data());
        PIA_Image in;
        in.setFormat(decoder->inputFormat());
        in.dataSize = uint32_t(p.frame.data.size());
        in.Set_Buffer_Pointers(const_cast<uint8_t*>(p.frame.data.data()));
        PIA_Image out;
        out.setFormat(decoder->outputFormat());
        out.Set_Buffer_Pointers(output.data());
        uint32_t flags = 0;
        int32_t adjust = 0;
        decoder->Decode(in, out, 0, flags, adjust);
    }
};

void BM_DecodePictures(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const BenchStream& stream = benchStream(width, height, state.range(2) != 0);
    int64_t pictures = 0;
    for (auto _ : state) {
        BenchDecoder bench{uint32_t(width), uint32_t(height)};
        for (const VistrelEncodedPicture& p : stream.pictures) {
            bench.decode(p);
        }
        pictures += int64_t(stream.pictures.size());
    }
    state.counters["pictures_per_s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(double(pictures) / 30.0, benchmark::Counter::kIsRate);
}

// The deblocking of the stream's last reference, filtered again and again from the same samples.
void BM_DeblockPicture(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const BenchStream& stream = benchStream(width, height, false);
    BenchDecoder bench{uint32_t(width), uint32_t(height)};
    for (const VistrelEncodedPicture& p : stream.pictures) {
        bench.decode(p);
    }
    DecodedFrame& frame = *bench.decoder->referenceList.tail;
    const std::vector<uint8_t> samples(frame.allocation, frame.allocation + frame.allocationSize);
    const DeblockingMbArrays arrays = DeblockingMbArrays::of(bench.decoder->regions.mbInfoIP);
    DeblockingFilter filter;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(samples.begin(), samples.end(), frame.allocation);
        state.ResumeTiming();
        filter.FilterYUVFrameNew(frame.yPlane, frame.vPlane, frame.uPlane, frame.width, frame.height, frame.pitch, 0,
                                 arrays, PIC_P, arrays.qp[0]);
    }
    state.counters["ms_per_picture"] =
        benchmark::Counter(double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_DecodePictures)->Args({640, 480, 0})->Args({640, 480, 1})->Args({1280, 720, 0})->Args({1280, 720, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeblockPicture)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMillisecond);

}  // namespace
