// The platform engine playing a 1080p60 H.264 file in real time (20 s, or 10 minutes for the memory over a
// long play, made here with the ffmpeg command line, no sound, so the wall clock leads): the pipeline decodes and converts on its thread, the main
// thread draws each newest picture into the player layer and composites the window, as the program does.
// Run it on 2 cores (taskset -c 0,1). Reported: the pictures in the file, those the pipeline handed out
// (it leaves out pictures already late), those drawn (a newer picture replaces one not drawn yet), the
// time the play took against the file's length, and the resident memory after the first second, its least
// and most from then on (sampled every second) and at the end. PLATFORM_PLAYBACK_SECONDS=600 in the
// environment plays a 10-minute file instead.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include <unistd.h>


#include "bench/picture_path/bench_movie.h"
#include "bench/picture_path/window_buffer.h"
#include "platform/avfoundation/av_playback_pipeline.h"
#include "platform/avfoundation/av_player_layer.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/graphics/egl_display.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRate = 60;

double residentMegabytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// What the pipeline's thread hands the main thread.
struct Handover {
    std::mutex mutex;
    std::condition_variable changed;
    CVPixelBufferRef newest;
    int handedOut = 0;
    bool ended = false;
};

void BM_PlatformEnginePlays1080p60(benchmark::State& state) {
    if (eglSharedDisplay().display == EGL_NO_DISPLAY) {
        state.SkipWithError(eglSharedDisplay().error.c_str());
        return;
    }
    const int movieSeconds = static_cast<int>(state.range(0));
    const BenchMovie movie("platform_playback_bench", kRate, movieSeconds);
    WindowBuffer window;
    auto layer = std::make_shared<AVPlayerLayer>();
    layOut(layer);
    if (movie.path().empty() || !window.ready() || layer->drawableWidth() == 0) {
        state.SkipWithError("no movie, compositor or layer storage");
        return;
    }
    for (auto _ : state) {
        Handover handover;
        AVPlaybackPipelineEvents events;
        events.pictureDue = [&handover](const CVPixelBufferRef& picture) {
            std::lock_guard lock(handover.mutex);
            handover.newest = picture;
            ++handover.handedOut;
            handover.changed.notify_one();
        };
        const auto end = [&handover] {
            std::lock_guard lock(handover.mutex);
            handover.ended = true;
            handover.changed.notify_one();
        };
        events.playedToEnd = end;
        events.failedToPlayToEnd = [end](const NSErrorPtr&) { end(); };
        NSErrorPtr error;
        auto pipeline = AVPlaybackPipeline::open(NSURL::fileURLWithPath(movie.path()), std::move(events), &error);
        if (!pipeline) {
            state.SkipWithError("the pipeline did not open the movie");
            return;
        }
        pipeline->setLargestPictureSize(layer->drawableWidth(), layer->drawableHeight());
        int drawn = 0;
        double memoryAfterFirstSecond = 0, leastMemory = 0, mostMemory = 0;
        int secondsSampled = 0;
        const auto start = Clock::now();
        pipeline->setRate(1);
        for (;;) {
            CVPixelBufferRef picture;
            {
                std::unique_lock lock(handover.mutex);
                handover.changed.wait(lock, [&] { return handover.newest || handover.ended; });
                if (!handover.newest && handover.ended) break;
                picture = std::move(handover.newest);
                handover.newest = nullptr;
            }
            layer->drawPicture(picture);
            window.composite(layer);
            DispatchQueue::drainMainQueue();
            NSRunLoop::mainRunLoop().runOnce(NSRunLoop::Clock::now());
            ++drawn;
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            if (elapsed >= secondsSampled + 1) {
                ++secondsSampled;
                const double memory = residentMegabytes();
                if (memoryAfterFirstSecond == 0) memoryAfterFirstSecond = leastMemory = mostMemory = memory;
                leastMemory = std::min(leastMemory, memory);
                mostMemory = std::max(mostMemory, memory);
            }
        }
        window.finish();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["pictures_in_file"] = movieSeconds * kRate;
        state.counters["handed_out"] = handover.handedOut;
        state.counters["drawn"] = drawn;
        state.counters["play_s"] = seconds;
        state.counters["rss_1s_mb"] = memoryAfterFirstSecond;
        state.counters["rss_least_mb"] = leastMemory;
        state.counters["rss_most_mb"] = mostMemory;
        state.counters["rss_end_mb"] = residentMegabytes();
    }
}

// The file's length: 20 s unless the environment asks for another.
int playSeconds() {
    const char* seconds = std::getenv("PLATFORM_PLAYBACK_SECONDS");
    const int asked = seconds ? std::atoi(seconds) : 0;
    return asked > 0 ? asked : 20;
}

BENCHMARK(BM_PlatformEnginePlays1080p60)->ArgName("seconds")->Arg(playSeconds())->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace
