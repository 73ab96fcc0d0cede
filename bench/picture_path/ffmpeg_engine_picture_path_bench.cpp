// The FFmpeg engine's picture path against decoding alone, each measured in turn in the same run (best of
// three), on the 1080p H.264 movie of the platform engine's case: the library's decoder on one thread as
// the engine opens it; the path runs on the engine's threads: the decoding thread makes each picture a
// packed planar YUV 4:2:0 frame and hands it over through a one-frame slot, and the main thread has the
// player layer draw it (laid out at the window's picture area) and composites the window. Run it on two
// cores (taskset -c 6,7). Reported: both times, the ratio and the frames shown. Target ratio: 1.2 or less.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/MediaPlayer/KZFMPlayerLayer.h"
#include "app/MediaPlayer/KZFMVideoFrame.h"
#include "bench/picture_path/bench_movie.h"
#include "bench/picture_path/path_figures.h"
#include "bench/picture_path/window_buffer.h"
#include "platform/graphics/egl_display.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Decodes the movie's video on one thread of the library's decoder; each picture goes to `picture`.
int decodeMovie(const std::string& movie, const std::function<void(const AVFrame*)>& picture) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, movie.c_str(), nullptr, nullptr) < 0) return -1;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[index]->codecpar);
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int frames = 0;
    const auto take = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            ++frames;
            if (picture) picture(frame);
            av_frame_unref(frame);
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

// The frame the decoder shows for a picture: its own planes when packed, else a packed copy.
std::unique_ptr<KZFMVideoFrame> frameOf(const AVFrame* picture) {
    if (auto shared = KZFMVideoFrame::sharingPackedPicture(picture)) return shared;
    auto copy = std::make_unique<KZFMVideoFrame>(AV_PIX_FMT_YUV420P, picture->width, picture->height);
    KZFMPicture& planes = copy->picture();
    av_image_copy(planes.data, planes.linesize, const_cast<const std::uint8_t**>(picture->data), picture->linesize,
                  AV_PIX_FMT_YUV420P, picture->width, picture->height);
    return copy;
}

double pathSeconds(const std::string& movie, KZFMPlayerLayer& layer, const std::shared_ptr<KZFMPlayerLayer>& shown,
                   WindowBuffer& window, int* frames) {
    std::mutex mutex;
    std::condition_variable changed;
    std::unique_ptr<KZFMVideoFrame> slot;
    bool decoded = false;
    const auto start = Clock::now();
    std::thread decoding([&] {
        decodeMovie(movie, [&](const AVFrame* picture) {
            auto frame = frameOf(picture);
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return slot == nullptr; });
            slot = std::move(frame);
            changed.notify_all();
        });
        std::lock_guard lock(mutex);
        decoded = true;
        changed.notify_all();
    });
    *frames = 0;
    for (;;) {
        std::unique_ptr<KZFMVideoFrame> frame;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return slot != nullptr || decoded; });
            if (!slot) break;
            frame = std::move(slot);
            changed.notify_all();
        }
        KZFMPlayerLayerPicture picture;
        picture.pixelFormat = frame->pixelFormat();
        picture.pixelsWide = frame->pixelsWide();
        picture.pixelsHigh = frame->pixelsHigh();
        for (std::size_t i = 0; i < picture.planes.size(); ++i) picture.planes[i] = frame->bitmapPlanes()[i];
        layer.drawVideoFrame(picture);
        window.composite(shown);
        ++*frames;
    }
    window.finish();
    const double seconds = secondsSince(start);
    decoding.join();
    return seconds;
}

void BM_FFmpegEnginePicturePath1080pH264(benchmark::State& state) {
    if (eglSharedDisplay().display == EGL_NO_DISPLAY) {
        state.SkipWithError(eglSharedDisplay().error.c_str());
        return;
    }
    static const BenchMovie movie("ffmpeg_engine_picture_path_bench", 30, 30);
    WindowBuffer window;
    auto layer = std::make_shared<KZFMPlayerLayer>();
    layOut(layer);
    if (movie.path().empty() || !window.ready() || layer->drawableWidth() == 0) {
        state.SkipWithError("no movie, compositor or layer storage");
        return;
    }
    PathFigures figures;
    int frames = 0, decoded = 0;
    for (auto _ : state) {
        const double pathNow = pathSeconds(movie.path(), *layer, layer, window, &frames);
        const auto decodingStart = Clock::now();
        decoded = decodeMovie(movie.path(), nullptr);
        const double decodingNow = secondsSince(decodingStart);
        figures.take(pathNow, decodingNow);
        state.SetIterationTime(pathNow);
    }
    figures.report(state);
    state.counters["frames_shown"] = frames;
    state.counters["frames_decoded"] = decoded;
}

BENCHMARK(BM_FFmpegEnginePicturePath1080pH264)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);

}  // namespace
