// Pictures per second of the class build and of the procedural build (its vector kernels) on one
// thread, over encoder streams (IPPP and IBBP at 640x480 and 1280x720, deblocking on, quantiser
// 16, each stream made under its build's rules), against real time (30 pictures a second), and
// of the procedural build's pool; the target ratios with both sides measured in turn;
// the milliseconds per picture the deblocking filter takes (the class build's, and the procedural
// record's with its scalar or vector edge kernels); and, as shares of a 30 pictures a second
// interval, the TW8 smoothing of a picture, the concealment of a P picture with half its slices
// lost, and the frame-rate upsampler's setup with one interpolated picture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "framework/codecs/video/decoder/decoder_context.h"
#include "framework/codecs/video/decoder/vistrel_decoder.h"
#include "framework/codecs/video/entry/message_words.h"
#include "framework/codecs/video/entry/nestra.h"
#include "framework/codecs/video/entry/vistrel_entry.h"
#include "framework/codecs/video/filters/deblocking_filter.h"
#include "framework/codecs/video/filters/deblocking_filter_tw8.h"
#include "framework/codecs/video/filters/loss_concealment.h"
#include "framework/codecs/video/filters/smoothing_filter.h"
#include "framework/codecs/video/fru/frame_rate_upsampler.h"
#include "framework/codecs/video/neon/vector_kernels.h"
#include "tests/support/vistrel/vistrel_encoder.h"

namespace {

using namespace vistrel;
using namespace vistrel_writer;

struct BenchStream {
    std::vector<VistrelEncodedPicture> pictures;
};

const BenchStream& benchStream(int width, int height, bool withB, bool procedural = false)
{
    static std::map<std::vector<int>, BenchStream> made;
    const std::vector<int> key{width, height, withB, procedural};
    auto found = made.find(key);
    if (found != made.end()) {
        return found->second;
    }
    VistrelEncoderSettings settings;
    settings.width = width;
    settings.height = height;
    settings.procedural = procedural;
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

    BenchDecoder(uint32_t width, uint32_t height, bool procedural = false)
        : nestra(width, height, kFidSegmentedStream), output(size_t(width) * height * 3 / 2)
    {
        int status = 0;
        if (procedural) {
            decoder = std::make_unique<DecoderContext>(kFidSegmentedStream, &nestra, status);
        } else {
            decoder = std::make_unique<Decoder>(false, kFidSegmentedStream, &nestra, status);
        }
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
    const bool procedural = state.range(3) != 0;
    const BenchStream& stream = benchStream(width, height, state.range(2) != 0, procedural);
    // One decoder, its sequence restarted (untimed) before every pass: the figure is the pictures'
    // decoding, not the making of a decoder and the first touch of its frames' memory.
    BenchDecoder bench{uint32_t(width), uint32_t(height), procedural};
    int64_t pictures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.decoder->Start_Sequence(bench.decoder->inputFormat(), bench.decoder->outputFormat());
        state.ResumeTiming();
        for (const VistrelEncodedPicture& p : stream.pictures) {
            bench.decode(p);
        }
        pictures += int64_t(stream.pictures.size());
    }
    state.counters["pictures_per_s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] =
        benchmark::Counter(double(pictures) / 30.0, benchmark::Counter::kIsRate);
}

// A longer stream of the procedural build's rules (31 pictures: I, then P, or P B B groups),
// for the decoding pool, whose workers overlap consecutive pictures.
const BenchStream& poolStream(int width, int height, bool withB)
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
    settings.procedural = true;
    VistrelEncoder encoder(settings);
    std::mt19937 random(7);
    std::vector<std::pair<uint32_t, uint32_t>> script = {{0, 0}};
    for (uint32_t tr = 3; script.size() < 31; tr += 3) {
        if (withB) {
            script.insert(script.end(), {{1, tr}, {2, tr - 2}, {2, tr - 1}});
        } else {
            script.insert(script.end(), {{1, tr - 2}, {1, tr - 1}, {1, tr}});
        }
    }
    script.resize(31);
    BenchStream stream;
    const int cols = width / 16;
    for (const auto& [type, tr] : script) {
        VistrelEncoderPicture picture = randomPictureScript(settings, type, tr, random);
        picture.quant = 16;
        picture.sliceStarts.clear();
        for (int row = 0; row < height / 16; row += 4) {
            picture.sliceStarts.push_back(uint32_t(row * cols));
        }
        stream.pictures.push_back(encoder.encode(picture));
    }
    return made.emplace(key, std::move(stream)).first->second;
}

// The procedural build's entry set (Init makes its pool of four workers).
struct BenchPool {
    const VistrelDecoderEntryPoints& entries = kVistrelProceduralBuildEntryPoints;
    VistrelDecoderHandle handle = nullptr;
    std::vector<uint8_t> output;

    BenchPool(int width, int height) : output(size_t(width) * size_t(height) * 3 / 2)
    {
        DecoderInitRecord record;
        record.outputType = 11;
        record.width = uint16_t(width);
        record.height = uint16_t(height);
        record.streamFlags = 0x1000;
        record.versionWord = 0x40000000;
        if (entries.init(&record, &handle) != QZR_OK) {
            handle = nullptr;
        }
    }
    ~BenchPool()
    {
        if (handle) {
            entries.free(handle);
        }
    }

    uint32_t call(const VistrelEncodedPicture* p, uint32_t flags)
    {
        std::vector<ILVC_Segment_Info> segments{{1, 0}};
        if (p) {
            segments.clear();
            for (const auto& s : p->frame.segments) {
                segments.push_back({s.isValid, s.offset});
            }
        }
        H263DecoderInParams in;
        in.dataLength = p ? uint32_t(p->frame.data.size()) : 0;
        in.numSegmentsMinus1 = uint32_t(segments.size() - 1);
        in.segments = segments.data();
        in.flags = flags;
        DecoderOutputParams out;
        entries.transform(p ? p->frame.data.data() : nullptr, output.data(), &in, &out, handle);
        return out.notes;
    }

    // The stream, then what is in flight drained, then the sequence restarted.
    void decodeStream(const BenchStream& stream)
    {
        for (const VistrelEncodedPicture& p : stream.pictures) {
            call(&p, 0);
        }
        for (uint32_t flags = kTransformFlush; call(nullptr, flags) & 0x1; flags |= kTransformNextPending) {
        }
        uint32_t restart[4] = {20};
        entries.nestraMessage(restart, handle);
    }
};

// The procedural decoder without a pool: the stream, then the sequence restarted.
void decodeOnOneThread(BenchDecoder& bench, const BenchStream& stream)
{
    for (const VistrelEncodedPicture& p : stream.pictures) {
        bench.decode(p);
    }
    bench.decoder->Start_Sequence(bench.decoder->inputFormat(), bench.decoder->outputFormat());
}

// The procedural build's entry set over the long stream, on its pool of four workers (arg 3 = 1)
// or on one thread (arg 3 = 0, the decoder without a pool): each iteration decodes the stream,
// drains what is in flight and restarts the sequence.
void BM_DecodeOnPool(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const bool pool = state.range(3) != 0;
    const BenchStream& stream = poolStream(width, height, state.range(2) != 0);
    int64_t pictures = 0;
    if (!pool) {
        BenchDecoder bench{uint32_t(width), uint32_t(height), true};
        for (auto _ : state) {
            decodeOnOneThread(bench, stream);
            pictures += int64_t(stream.pictures.size());
        }
    } else {
        BenchPool bench(width, height);
        if (!bench.handle) {
            state.SkipWithError("no decoder");
            return;
        }
        for (auto _ : state) {
            bench.decodeStream(stream);
            pictures += int64_t(stream.pictures.size());
        }
    }
    state.counters["pictures_per_s"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(double(pictures) / 30.0, benchmark::Counter::kIsRate);
}

// Milliseconds of wall time a call takes.
template <typename Work>
double millisecondsOf(Work&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Milliseconds of processor time all the process's threads have used.
double processCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

// The ratios of the targets, each side measured in turn within every iteration (the order
// alternating), so that both sides see the same load on a shared machine: the procedural
// build on one thread against the class build (procedural_share, the time per picture of the
// one over the other's), over the picture bench's streams.
void BM_ProceduralAgainstClass(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const bool withB = state.range(2) != 0;
    const BenchStream& classStream = benchStream(width, height, withB, false);
    const BenchStream& proceduralStream = benchStream(width, height, withB, true);
    BenchDecoder classBuild{uint32_t(width), uint32_t(height), false};
    BenchDecoder procedural{uint32_t(width), uint32_t(height), true};
    double classMs = 0, proceduralMs = 0;
    int64_t passes = 0;
    auto pass = [](BenchDecoder& bench, const BenchStream& stream) {
        return millisecondsOf([&] {
            for (const VistrelEncodedPicture& p : stream.pictures) {
                bench.decode(p);
            }
        });
    };
    for (auto _ : state) {
        classBuild.decoder->Start_Sequence(classBuild.decoder->inputFormat(), classBuild.decoder->outputFormat());
        procedural.decoder->Start_Sequence(procedural.decoder->inputFormat(), procedural.decoder->outputFormat());
        if (passes++ % 2 == 0) {
            classMs += pass(classBuild, classStream);
            proceduralMs += pass(procedural, proceduralStream);
        } else {
            proceduralMs += pass(procedural, proceduralStream);
            classMs += pass(classBuild, classStream);
        }
    }
    const double n = double(std::max<int64_t>(1, passes));
    state.counters["class_ms_per_picture"] = classMs / n / double(classStream.pictures.size());
    state.counters["procedural_ms_per_picture"] = proceduralMs / n / double(proceduralStream.pictures.size());
    state.counters["procedural_share"] = (proceduralMs / double(proceduralStream.pictures.size())) /
                                         (classMs / double(classStream.pictures.size()));
}

// The same for the pool against the procedural decoder on one thread, over the long stream:
// pool_speedup is the one-thread time over the pool's, x_realtime the pool's rate over 30
// pictures a second, pool_cpu_ms_per_picture the processor time of all its threads.
void BM_PoolAgainstOneThread(benchmark::State& state)
{
    const int width = int(state.range(0)), height = int(state.range(1));
    const BenchStream& stream = poolStream(width, height, state.range(2) != 0);
    BenchDecoder oneThread{uint32_t(width), uint32_t(height), true};
    BenchPool pool(width, height);
    if (!pool.handle) {
        state.SkipWithError("no decoder");
        return;
    }
    double oneThreadMs = 0, poolMs = 0, poolCpuMs = 0;
    auto poolPass = [&] {
        const double cpu = processCpuMilliseconds();
        poolMs += millisecondsOf([&] { pool.decodeStream(stream); });
        poolCpuMs += processCpuMilliseconds() - cpu;
    };
    int64_t passes = 0;
    for (auto _ : state) {
        if (passes++ % 2 == 0) {
            oneThreadMs += millisecondsOf([&] { decodeOnOneThread(oneThread, stream); });
            poolPass();
        } else {
            poolPass();
            oneThreadMs += millisecondsOf([&] { decodeOnOneThread(oneThread, stream); });
        }
    }
    const double pictures = double(std::max<int64_t>(1, passes)) * double(stream.pictures.size());
    state.counters["one_thread_ms_per_picture"] = oneThreadMs / pictures;
    state.counters["pool_ms_per_picture"] = poolMs / pictures;
    state.counters["pool_cpu_ms_per_picture"] = poolCpuMs / pictures;
    state.counters["pool_speedup"] = oneThreadMs / std::max(poolMs, 1e-9);
    state.counters["x_realtime"] = (1000.0 / 30.0) / std::max(poolMs / pictures, 1e-9);
}

// The deblocking of the stream's last reference, filtered again and again from the same samples:
// by the class build's filter (argument 2 = 0), or by the procedural record's whole-picture
// driver with the scalar edge kernels (1) or the vector ones (2).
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
    DeblockingFilterRecord record;
    DeblockingFilter_Init(record, tw8StrengthTable);
    if (state.range(2) == 2) {
        installVectorEdgeFilters(record);
    } else {
        DeblockingFilter_InstallScalarKernels(record);
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(samples.begin(), samples.end(), frame.allocation);
        state.ResumeTiming();
        if (state.range(2) == 0) {
            filter.FilterYUVFrameNew(frame.yPlane, frame.vPlane, frame.uPlane, frame.width, frame.height, frame.pitch,
                                     0, arrays, PIC_P, arrays.qp[0]);
        } else {
            DeblockingFilter_EdgeFilter4x4StrongOptimizedNSM(record, frame.yPlane, frame.vPlane, frame.uPlane,
                                                             frame.width, frame.height, frame.pitch, arrays, PIC_P,
                                                             arrays.qp[0]);
        }
    }
    DeblockingFilter_Delete(record);
    state.counters["ms_per_picture"] =
        benchmark::Counter(double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

constexpr double kFrameIntervalMs = 1000.0 / 30.0;

void reportShareOfInterval(benchmark::State& state)
{
    state.counters["share_of_interval"] = benchmark::Counter(double(state.iterations()) * (kFrameIntervalMs / 1000.0),
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The newest reference of the 640x480 IPPP stream, decoded.
struct BenchDecodedStream {
    BenchDecoder bench{640, 480};
    BenchDecodedStream()
    {
        for (const VistrelEncodedPicture& p : benchStream(640, 480, false).pictures) {
            bench.decode(p);
        }
    }
    DecodedFrame& tail() { return *bench.decoder->referenceList.tail; }
};

void BM_SmoothPicture(benchmark::State& state)
{
    BenchDecodedStream decoded;
    DecodedFrame& frame = decoded.tail();
    std::vector<DecoderMBInfo> mbInfo(decoded.bench.decoder->regions.mbInfoIP,
                                      decoded.bench.decoder->regions.mbInfoIP + frame.mbCols * frame.mbRows);
    for (DecoderMBInfo& mb : mbInfo) {
        mb.qp = 28;
    }
    std::vector<uint8_t> out(size_t(640) * 480 * 3 / 2);
    SmoothingFilter filter;
    for (auto _ : state) {
        filter.FilterYUVFrame(frame.yPlane, frame.vPlane, frame.uPlane, frame.pitch, frame.pitch, out.data(),
                              out.data() + 640 * 480, out.data() + 640 * 480 * 5 / 4, 640, 320, 640, 480,
                              mbInfo.data(), 0);
    }
    reportShareOfInterval(state);
}

void BM_ConcealHalfTheSlices(benchmark::State& state)
{
    BenchDecodedStream decoded;
    DecodedFrame& frame = decoded.tail();
    Decoder& d = *decoded.bench.decoder;
    const uint32_t count = frame.mbCols * frame.mbRows;
    std::vector<DecoderMBInfo> records(d.regions.mbInfoIP, d.regions.mbInfoIP + count);
    uint32_t lost = 0;
    // Slices of four macroblock rows; every second one lost, its macroblocks copied.
    for (uint32_t k = 0; k < count; ++k) {
        if ((k / frame.mbCols / 4) % 2 == 1) {
            records[k].missing = 1;
            records[k].mbType = MB_SKIP;
            ++lost;
        }
    }
    std::vector<DecoderPackedMotionVector> vectors(d.regions.mvIP, d.regions.mvIP + count * 16);
    const std::vector<uint8_t> samples(frame.allocation, frame.allocation + frame.allocationSize);
    ConcealFrame view;
    view.current = {frame.yPlane, frame.uPlane, frame.vPlane};
    view.forward = {frame.olderRef->yPlane, frame.olderRef->uPlane, frame.olderRef->vPlane};
    view.width = int32_t(frame.width);
    view.height = int32_t(frame.height);
    view.pitch = int32_t(frame.pitch);
    view.mbCols = frame.mbCols;
    view.mbRows = frame.mbRows;
    view.picType = PIC_P;
    view.mvStride = frame.blockCols;
    LossConcealment conceal(kFidSegmentedStream);
    std::vector<DecoderMBInfo> work;
    std::vector<DecoderPackedMotionVector> workVectors;
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(samples.begin(), samples.end(), frame.allocation);
        work = records;
        workVectors = vectors;
        state.ResumeTiming();
        conceal.Conceal(view, 0, lost, work.data(), workVectors.data());
    }
    reportShareOfInterval(state);
}

// A textured 640x480 picture whose inner part (96 samples in from the edges) moves by (4, 2)
// samples, with a little noise, the decoder's vectors saying so: the engine refines the field,
// classifies the pair as motion and moves blocks.
void BM_UpsamplerSetupAndPicture(benchmark::State& state)
{
    const uint32_t width = 640, height = 480, cols = width / 16, rows = height / 16, pitch = width + 32;
    const VistrelModelPicture base = syntheticPicture(int(width), int(height), 5);
    std::vector<uint8_t> earlier(size_t(pitch) * height * 2), later(earlier.size()), out(earlier.size());
    std::mt19937 random(3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            earlier[size_t(y) * pitch + x] = uint8_t(base.y.at(int(x), int(y)));
            const bool inner = x >= 96 && x < width - 96 && y >= 96 && y < height - 96;
            const int moved = base.y.at(int(x) - (inner ? 4 : 0), int(y) - (inner ? 2 : 0)) + int(random() % 5) - 2;
            later[size_t(y) * pitch + x] = uint8_t(std::clamp(moved, 0, 255));
        }
    }
    const size_t luma = size_t(pitch) * height;
    std::fill(earlier.begin() + long(luma), earlier.end(), 128);
    std::fill(later.begin() + long(luma), later.end(), 128);
    auto view = [&](const std::vector<uint8_t>& p, uint32_t timestamp) {
        return FruPicture{&p, p.data(), p.data() + luma, p.data() + luma + luma / 4, pitch, cols, rows, timestamp,
                          PIC_P};
    };
    const FruPicture p = view(earlier, 1000), c = view(later, 1066);
    std::vector<DecoderMBInfo> info(cols * rows);
    for (DecoderMBInfo& mb : info) {
        mb.mbType = MB_P16x16;
        mb.qp = 16;
    }
    // Quarter-sample vectors pointing from the later picture back into the earlier one.
    std::vector<DecoderPackedMotionVector> vectors(cols * rows * 16);
    for (uint32_t r = 6; r < rows - 6; ++r) {
        for (uint32_t c = 6; c < cols - 6; ++c) {
            vectors[size_t(r) * 4 * cols * 4 + c * 4] = {-16, -8};
        }
    }
    uint8_t* const planes[3] = {out.data(), out.data() + luma, out.data() + luma + luma / 4};
    FrameRateUpsampler upsampler;
    uint32_t count = 0;
    int64_t made = 0;
    for (auto _ : state) {
        upsampler.SetUpFRU(&p, &c, &p, &c, nullptr, info.data(), nullptr, vectors.data(), cols * 4, count);
        uint32_t stamp = 0;
        if (upsampler.FillAFRUFrame(planes, stamp) == 0) {
            ++made;
        }
    }
    state.counters["interpolated_share"] = double(made) / double(std::max<int64_t>(1, int64_t(state.iterations())));
    reportShareOfInterval(state);
}

BENCHMARK(BM_SmoothPicture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConcealHalfTheSlices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpsamplerSetupAndPicture)->Unit(benchmark::kMillisecond);
// Per size and stream kind: the class build (last argument 0), then the procedural build (1).
BENCHMARK(BM_DecodeOnPool)
    ->ArgNames({"w", "h", "ibbp", "pool"})
    ->Args({640, 480, 0, 0})
    ->Args({640, 480, 0, 1})
    ->Args({640, 480, 1, 0})
    ->Args({640, 480, 1, 1})
    ->Args({1280, 720, 0, 0})
    ->Args({1280, 720, 0, 1})
    ->Args({1280, 720, 1, 0})
    ->Args({1280, 720, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DecodePictures)
    ->ArgsProduct({{640}, {480}, {0, 1}, {0, 1}})
    ->ArgsProduct({{1280}, {720}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProceduralAgainstClass)
    ->ArgNames({"w", "h", "ibbp"})
    ->ArgsProduct({{640}, {480}, {0, 1}})
    ->ArgsProduct({{1280}, {720}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(BM_PoolAgainstOneThread)
    ->ArgNames({"w", "h", "ibbp"})
    ->ArgsProduct({{640}, {480}, {0, 1}})
    ->ArgsProduct({{1280}, {720}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
BENCHMARK(BM_DeblockPicture)->ArgsProduct({{640}, {480}, {0, 1, 2}})->ArgsProduct({{1280}, {720}, {0, 1, 2}})->Unit(benchmark::kMillisecond);

}  // namespace
