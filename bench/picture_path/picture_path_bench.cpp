// The picture path against decoding alone, each measured in turn in the same run (best of three): frames
// in from the decoder to pixels in the window's buffer, as the program composites them (an offscreen
// compositor of the window's 640 x 1136 pixels, the picture area 640 x 360 at its top, on Mesa's
// surfaceless platform; with DISPLAY set each frame is also shown in a window on that X server).
// - Platform engine, 1080p H.264 (30 s at 30 fps made here with the ffmpeg command line): the library's
//   decoder on one thread as the pipeline opens it (and, for comparison, on threads of its own choice);
//   the path runs on the program's threads: the decoding thread, the pipeline's converter into a BGRA
//   picture buffer of the size that covers the layer on its own thread, and on the main thread the player
//   layer's upload and the compositor's frame. Run it on two cores (taskset -c 6,7).
// - Framework layer, Vistrel 720p (IPPP pictures of the project's encoder, quantiser 16, 50 passes): the
//   framework's decoder; the path runs on the program's threads too: a framework thread decodes and queues
//   each frame on the video layer, and on the main thread the layer's tick (through its data queue), the
//   YUV upload and draw and the compositor's frame. Run it on two cores as well.
// Reported: both times, the ratio and the frames shown. Target ratio: 1.2 or less.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "framework/clientkit/videolayer/video_layer.h"
#include "framework/codecs/video/decoder/decoder_context.h"
#include "framework/codecs/video/decoder/vistrel_decoder.h"
#include "framework/codecs/video/entry/message_words.h"
#include "framework/codecs/video/entry/nestra.h"
#include "framework/codecs/video/entry/vistrel_entry.h"
#include "platform/avfoundation/av_picture_converter.h"
#include "platform/avfoundation/av_player_layer.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/graphics/egl_display.h"
#include "bench/picture_path/bench_movie.h"
#include "bench/picture_path/path_figures.h"
#include "bench/picture_path/window_buffer.h"
#include "tests/support/vistrel/vistrel_encoder.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// ---- Platform engine ----

// Seconds spent in each step of the path on the main thread, summed over a run.
struct PathSteps {
    double draw = 0, composite = 0;
};

// Pictures on their way from the decoding thread to the main thread, as the pipeline keeps them: the
// decoder reads ahead while fewer than four are converting or waiting to be shown.
constexpr std::size_t kPicturesAhead = 4;

struct PictureHandover {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<CVPixelBufferRef> converted;
    std::size_t inFlight = 0;
    bool decoded = false;
};

// Decodes the movie's video on the calling thread (one thread of the library's decoder as the pipeline opens
// it, or threads of its choice); each frame goes to the handover's converter when there is one.
int decodeMovie(const std::string& movie, int threads, AVPictureConverter* converter, PictureHandover* handover) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, movie.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[index]->codecpar);
    context->thread_count = threads;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int frames = 0;
    const auto take = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            ++frames;
            if (!converter) continue;
            {
                std::unique_lock lock(handover->mutex);
                handover->changed.wait(lock, [&] { return handover->inFlight < kPicturesAhead; });
                ++handover->inFlight;
            }
            converter->convert(frame, 0, static_cast<std::size_t>(CGRectGetWidth(kPictureArea)),
                               static_cast<std::size_t>(CGRectGetHeight(kPictureArea)), 0);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) {
            avcodec_send_packet(context, packet);
            take();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return frames;
}

double decodingSeconds(const std::string& movie, int threads, int* frames) {
    const auto start = Clock::now();
    *frames = decodeMovie(movie, threads, nullptr, nullptr);
    return secondsSince(start);
}

// The platform engine's way to the window, on the program's threads: the pipeline's thread decodes, its
// converter scales and converts into BGRA picture buffers of the size that covers the layer, and the main
// thread uploads each into the player layer and composites the window.
double pathSeconds(const std::string& movie, int threads, AVPlayerLayer& layer, WindowBuffer& window,
                   const std::shared_ptr<AVPlayerLayer>& shown, int* frames, PathSteps* steps) {
    PictureHandover handover;
    const auto start = Clock::now();
    AVPictureConverter converter([&handover](const CVPixelBufferRef& picture, std::uint64_t) {
        {
            std::lock_guard lock(handover.mutex);
            handover.converted.push_back(picture);
        }
        handover.changed.notify_all();
    });
    std::thread decoding([&] {
        decodeMovie(movie, threads, &converter, &handover);
        {
            std::lock_guard lock(handover.mutex);
            handover.decoded = true;
        }
        handover.changed.notify_all();
    });
    *frames = 0;
    for (;;) {
        CVPixelBufferRef picture;
        {
            std::unique_lock lock(handover.mutex);
            handover.changed.wait(lock, [&] { return !handover.converted.empty() || (handover.decoded && handover.inFlight == 0); });
            if (handover.converted.empty()) break;
            picture = std::move(handover.converted.front());
            handover.converted.pop_front();
        }
        auto stepStart = Clock::now();
        layer.drawPicture(picture);
        steps->draw += secondsSince(stepStart);
        stepStart = Clock::now();
        window.composite(shown);
        steps->composite += secondsSince(stepStart);
        ++*frames;
        {
            std::lock_guard lock(handover.mutex);
            --handover.inFlight;
        }
        handover.changed.notify_all();
    }
    window.finish();
    const double seconds = secondsSince(start);
    decoding.join();
    return seconds;
}

void BM_PlatformEnginePicturePath1080pH264(benchmark::State& state) {
    if (eglSharedDisplay().display == EGL_NO_DISPLAY) {
        state.SkipWithError(eglSharedDisplay().error.c_str());
        return;
    }
    static const BenchMovie movie("picture_path_bench", 30, 30);
    WindowBuffer window;
    auto layer = std::make_shared<AVPlayerLayer>();
    layOut(layer);
    if (movie.path().empty() || !window.ready() || layer->drawableWidth() == 0) {
        state.SkipWithError("no movie, compositor or layer storage");
        return;
    }
    PathFigures figures;
    int frames = 0, decoded = 0;
    PathSteps steps;
    for (auto _ : state) {
        PathSteps stepsNow;
        const int threads = static_cast<int>(state.range(0));
        const double pathNow = pathSeconds(movie.path(), threads, *layer, window, layer, &frames, &stepsNow);
        const double decodingNow = decodingSeconds(movie.path(), threads, &decoded);
        if (figures.take(pathNow, decodingNow)) steps = stepsNow;
        state.SetIterationTime(pathNow);
        DispatchQueue::drainMainQueue();
    }
    figures.report(state);
    state.counters["frames_shown"] = frames;
    state.counters["draw_s"] = steps.draw;
    state.counters["composite_s"] = steps.composite;
}

// Decoder threads: 1 as the pipeline opens its decoder, 0 for the library's own choice.
BENCHMARK(BM_PlatformEnginePicturePath1080pH264)->ArgName("threads")->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);

// ---- Framework layer, Vistrel ----

constexpr uint32_t kVistrelWidth = 1280;
constexpr uint32_t kVistrelHeight = 720;
constexpr int kVistrelPasses = 50;

std::vector<vistrel_writer::VistrelEncodedPicture> vistrelStream() {
    using namespace vistrel_writer;
    VistrelEncoderSettings settings;
    settings.width = kVistrelWidth;
    settings.height = kVistrelHeight;
    settings.procedural = true;
    VistrelEncoder encoder(settings);
    std::mt19937 random(7);
    std::vector<VistrelEncodedPicture> pictures;
    const int cols = kVistrelWidth / 16;
    for (const auto& [type, tr] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}}) {
        VistrelEncoderPicture script = randomPictureScript(settings, type, tr, random);
        script.quant = 16;
        script.sliceStarts.clear();
        for (uint32_t row = 0; row < kVistrelHeight / 16; row += 4) script.sliceStarts.push_back(row * cols);
        pictures.push_back(encoder.encode(script));
    }
    return pictures;
}

struct VistrelBenchDecoder {
    vistrel::Vistrel_Decoder_Nestra nestra{kVistrelWidth, kVistrelHeight, vistrel::kFidSegmentedStream};
    std::unique_ptr<vistrel::Decoder> decoder;
    std::vector<uint8_t> output = std::vector<uint8_t>(size_t(kVistrelWidth) * kVistrelHeight * 3 / 2);

    VistrelBenchDecoder() {
        using namespace vistrel;
        int status = 0;
        decoder = std::make_unique<DecoderContext>(kFidSegmentedStream, &nestra, status);
        uint32_t delay[10] = {kMsgDelayOutput, 1};
        decoder->Custom_Message(delay);
        restart();
    }
    void restart() {
        using namespace vistrel;
        decoder->Start_Sequence(PIA_Image_Format::Make(kFidSegmentedStream, kVistrelWidth, kVistrelHeight),
                                PIA_Image_Format::Make(kFidYUV420, kVistrelWidth, kVistrelHeight));
    }
    void decode(const vistrel_writer::VistrelEncodedPicture& p) {
        using namespace vistrel;
        std::vector<ILVC_Segment_Info> segments;
        for (const auto& s : p.frame.segments) segments.push_back({s.isValid, s.offset});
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

// Runs the main run loop as the program's main thread does, asleep until work comes (so that waiting for a
// draw takes no processor time from the decoding thread), until the layer has presented more than the
// count; false after ten seconds.
bool presentedPast(VideoLayer& layer, uint64_t count) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (layer.presentCount() <= count) {
        if (Clock::now() > deadline) return false;
        NSRunLoop::mainRunLoop().runOnce(deadline);
    }
    return true;
}

double vistrelDecodingSeconds(const std::vector<vistrel_writer::VistrelEncodedPicture>& stream, VistrelBenchDecoder& bench,
                              int* frames) {
    *frames = 0;
    const auto start = Clock::now();
    for (int pass = 0; pass < kVistrelPasses; ++pass) {
        bench.restart();
        for (const auto& picture : stream) {
            bench.decode(picture);
            ++*frames;
        }
    }
    return secondsSince(start);
}

// The framework's way to the window on the program's threads: a framework thread decodes and queues each
// frame on the layer, never more than two waiting so that none is left out; the main thread ticks the
// layer, whose draw comes through its data queue onto the main queue, and composites the window after each
// present. Negative when a tick presented nothing.
double vistrelPathSeconds(const std::vector<vistrel_writer::VistrelEncodedPicture>& stream, VistrelBenchDecoder& bench,
                          VideoLayer& layer, const std::shared_ptr<VideoLayer>& shown, WindowBuffer& window, int* frames,
                          PathSteps* steps) {
    std::mutex mutex;
    std::condition_variable changed;
    int handed = 0;
    int drawn = 0;
    bool decoded = false;
    bool missed = false;
    const auto start = Clock::now();
    std::thread decoding([&] {
        for (int pass = 0; pass < kVistrelPasses; ++pass) {
            bench.restart();
            for (const auto& picture : stream) {
                bench.decode(picture);
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return handed - drawn < 2; });
                }
                layer.setData(bench.output.data());
                {
                    std::lock_guard lock(mutex);
                    ++handed;
                }
                changed.notify_all();
            }
        }
        {
            std::lock_guard lock(mutex);
            decoded = true;
        }
        changed.notify_all();
    });
    for (;;) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return handed > drawn || decoded; });
            if (handed == drawn) break;
        }
        const uint64_t before = layer.presentCount();
        auto stepStart = Clock::now();
        layer.display();
        missed = !presentedPast(layer, before) || missed;
        steps->draw += secondsSince(stepStart);
        stepStart = Clock::now();
        window.composite(shown);
        steps->composite += secondsSince(stepStart);
        {
            std::lock_guard lock(mutex);
            ++drawn;
        }
        changed.notify_all();
    }
    window.finish();
    const double seconds = secondsSince(start);
    decoding.join();
    *frames = drawn;
    return missed ? -1 : seconds;
}

void BM_FrameworkLayerPicturePathVistrel720p(benchmark::State& state) {
    if (eglSharedDisplay().display == EGL_NO_DISPLAY) {
        state.SkipWithError(eglSharedDisplay().error.c_str());
        return;
    }
    WindowBuffer window;
    auto layer = VideoLayer::init();
    layOut(layer);
    layer->setFrameWith(kVistrelWidth, kVistrelHeight);
    layer->setScalingMode(1);
    DispatchQueue::drainMainQueue();
    if (!window.ready() || !layer->renderer() || layer->drawableWidth() == 0) {
        state.SkipWithError("no compositor, renderer or layer storage");
        return;
    }
    const auto stream = vistrelStream();
    VistrelBenchDecoder bench;
    PathFigures figures;
    int frames = 0, decoded = 0;
    PathSteps steps;
    for (auto _ : state) {
        PathSteps stepsNow;
        const double pathNow = vistrelPathSeconds(stream, bench, *layer, layer, window, &frames, &stepsNow);
        const double decodingNow = vistrelDecodingSeconds(stream, bench, &decoded);
        if (pathNow < 0) {
            state.SkipWithError("a frame was not presented");
            return;
        }
        if (figures.take(pathNow, decodingNow)) steps = stepsNow;
        state.SetIterationTime(pathNow);
    }
    figures.report(state);
    state.counters["frames_shown"] = frames;
    state.counters["decoded_fps"] = figures.decoding > 0 ? decoded / figures.decoding : 0;
    state.counters["draw_s"] = steps.draw;
    state.counters["composite_s"] = steps.composite;
}

BENCHMARK(BM_FrameworkLayerPicturePathVistrel720p)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);

}  // namespace
