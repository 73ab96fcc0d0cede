// Decode-and-present throughput of the FFmpeg engine: a 1080p H.264 video-only file (30 s at 30 fps,
// made here with the ffmpeg command line) played through the demuxer, the video decoder and the GL layer
// on Mesa's surfaceless platform (with DISPLAY set also shown in a window on that X server), with a wall
// clock that is always at the next frame's due time, so the time is demuxing, decoding, conversion,
// upload and drawing. Playback's codec set has no H.264: the benchmark's decoder admits the library's
// own, with its automatic threading, as the command line uses.
// Reference: `ffmpeg -i FILE -f null -` on the same file in the same run; the two take turns three times
// and the ratio is of their best times, beside the ratio of the processor time each used (the least of
// three each; steadier than the times on a busy machine). Two paths: into a layer of the movie's size, and
// into the window: the layer at the player screen's picture area, composited into the window's buffer
// after every frame shown, as the window does. When no frame is ready the main thread waits for the next
// refresh of a display far faster than the frames come, as the display link waits, instead of spinning on
// the processor the decoder's threads need.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "app/MediaPlayer/KZFMDemuxer.h"
#include "app/MediaPlayer/KZFMPlayerLayer.h"
#include "app/MediaPlayer/KZFMVideoDecoder.h"
#include "bench/picture_path/window_buffer.h"
#include "platform/graphics/egl_display.h"

namespace {

namespace fs = std::filesystem;

// The movie made for this process, removed when the process ends.
class BenchmarkMovie {
public:
    BenchmarkMovie() {
        const fs::path file = fs::temp_directory_path() / ("fm_playback_bench_" + std::to_string(getpid()) + ".mp4");
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                                    "testsrc2=size=1920x1080:rate=30:duration=30 -c:v libx264 -preset veryfast "
                                    "-pix_fmt yuv420p '" + file.string() + "'";
        if (std::system(command.c_str()) == 0) path_ = file.string();
    }
    ~BenchmarkMovie() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove(path_, ignored);
    }
    BenchmarkMovie(const BenchmarkMovie&) = delete;
    BenchmarkMovie& operator=(const BenchmarkMovie&) = delete;
    // Empty when ffmpeg could not make it.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const std::string& benchmarkMovie() {
    static const BenchmarkMovie movie;
    return movie.path();
}

// The library's own decoder for the stream, with automatic threading.
class AnyCodecVideoDecoder : public KZFMVideoDecoder {
public:
    int open() override {
        const AVCodec* codec = avcodec_find_decoder(codecContext()->codec_id);
        if (!codec) return AVERROR_DECODER_NOT_FOUND;
        codecContext()->thread_count = 0;
        return avcodec_open2(codecContext(), codec, nullptr);
    }
};

class Ends : public KZFMDemuxerDelegate {
public:
    void demuxerDidFinishPrepareToPlay(const std::shared_ptr<KZFMDemuxer>&) override {
        std::lock_guard lock(mutex);
        prepared = true;
        changed.notify_all();
    }
    void demuxerDidFinishPlayback(const std::shared_ptr<KZFMDemuxer>&) override {
        std::lock_guard lock(mutex);
        finished = true;
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool prepared = false;
    bool finished = false;
};

// A display refresh far shorter than a frame's decoding, so that waiting for it delays a ready frame little.
constexpr auto kRefresh = std::chrono::microseconds(250);

// Processor seconds (user and system) of this process or of its waited-for children.
double processorSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double commandLineSeconds(const std::string& movie) {
    const auto start = std::chrono::steady_clock::now();
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -i '" + movie + "' -f null -";
    if (std::system(command.c_str()) != 0) return -1;
    return secondsSince(start);
}

// Plays the movie to its end; answers the seconds it took and the frames shown. With a window, the layer
// lies at its picture area and every frame shown is composited into it.
double engineSeconds(const std::string& movie, int* framesShown, WindowBuffer* window) {
    auto layer = std::make_shared<KZFMPlayerLayer>();
    if (window) {
        layOut(layer);
    } else {
        layer->setBounds(CGRectMake(0, 0, 1920, 1080));
        layer->layoutIfNeeded();
    }
    auto ends = std::make_shared<Ends>();
    auto demuxer = std::make_shared<KZFMDemuxer>(NSURL::fileURLWithPath(movie));
    demuxer->setDelegate(ends);
    demuxer->setLayer(layer);
    demuxer->setDecoderMaker([](AVFormatContext* context, int index, AVMediaType type, int* errorCode) -> std::shared_ptr<KZFMDecoder> {
        if (type != AVMEDIA_TYPE_VIDEO) return nullptr;
        return KZFMDecoder::makeDecoder<AnyCodecVideoDecoder>(context, index, errorCode);
    });
    const auto start = std::chrono::steady_clock::now();
    demuxer->prepareToPlay();
    {
        std::unique_lock lock(ends->mutex);
        ends->changed.wait(lock, [&] { return ends->prepared || ends->finished; });
    }
    auto video = std::dynamic_pointer_cast<KZFMVideoDecoder>(demuxer->videoDecoder());
    if (!video) return -1;
    // Every draw finds the next frame due.
    double now = 0;
    video->setWallClock([&now] { return now += 1.0; });
    *framesShown = 0;
    video->setFrameShownObserver([framesShown](const KZFMVideoFrame&, double) { ++*framesShown; });
    demuxer->play();
    for (;;) {
        const int shown = *framesShown;
        video->drawFrame();
        {
            std::lock_guard lock(ends->mutex);
            if (ends->finished) break;
        }
        // Nothing was ready: the decoder's threads get the processor until the next refresh.
        if (*framesShown == shown) std::this_thread::sleep_for(kRefresh);
        else if (window) window->composite(layer);
    }
    if (window) window->finish();
    else glFinish();
    return secondsSince(start);
}

void BM_DecodeAndPresent1080pH264(benchmark::State& state) {
    if (eglSharedDisplay().display == EGL_NO_DISPLAY) {
        state.SkipWithError(eglSharedDisplay().error.c_str());
        return;
    }
    std::unique_ptr<WindowBuffer> window;
    if (state.range(0) == 1) window = std::make_unique<WindowBuffer>();
    if (window && !window->ready()) {
        state.SkipWithError("no compositor");
        return;
    }
    const std::string& movie = benchmarkMovie();
    if (movie.empty()) {
        state.SkipWithError("ffmpeg could not make the movie");
        return;
    }
    // The two take turns; each one's best time counts, the one least disturbed by the machine's other work.
    double engine = 0, reference = 0, engineProcessor = 0, referenceProcessor = 0;
    const auto least = [](double best, double now) { return best > 0 ? std::min(best, now) : now; };
    int frames = 0;
    for (auto _ : state) {
        const double ownBefore = processorSeconds(RUSAGE_SELF);
        const double engineNow = engineSeconds(movie, &frames, window.get());
        const double ownAfter = processorSeconds(RUSAGE_SELF);
        const double childrenBefore = processorSeconds(RUSAGE_CHILDREN);
        const double referenceNow = commandLineSeconds(movie);
        const double childrenAfter = processorSeconds(RUSAGE_CHILDREN);
        engine = least(engine, engineNow);
        reference = least(reference, referenceNow);
        engineProcessor = least(engineProcessor, ownAfter - ownBefore);
        referenceProcessor = least(referenceProcessor, childrenAfter - childrenBefore);
        state.SetIterationTime(engineNow);
    }
    state.counters["engine_s"] = engine;
    state.counters["ffmpeg_null_s"] = reference;
    state.counters["ratio"] = reference > 0 ? engine / reference : 0;
    state.counters["engine_cpu_s"] = engineProcessor;
    state.counters["ffmpeg_null_cpu_s"] = referenceProcessor;
    state.counters["cpu_ratio"] = referenceProcessor > 0 ? engineProcessor / referenceProcessor : 0;
    state.counters["frames_shown"] = frames;
}

// window 0: into a layer of the movie's size; 1: into the window's buffer.
BENCHMARK(BM_DecodeAndPresent1080pH264)->ArgName("window")->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(3);

}  // namespace
