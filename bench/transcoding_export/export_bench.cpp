// Export speed: a 60 s 1920x1080 H.264 + AAC movie (made here with the ffmpeg command line) exported with
// the 1280x720 preset by the export session. Reference: `ffmpeg -c:v libx264 -b:v 10600k -s 1280x720
// -c:a aac` on the same file in the same run.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include <unistd.h>

#include "platform/avfoundation/av_asset_export_session.h"
#include "tests/support/process_temporary_paths.h"

namespace {

namespace fs = std::filesystem;

// Times two ways of making a 1280x720 file from one generated movie, each run once and by the wall
// clock, because the benchmark's own thread mostly waits for the work. The source is made on first
// use, and an empty path stands for failure, which both benchmarks test before timing. All files
// share a folder named after the process id, so runs at the same time keep apart; asking for the
// folder again is harmless, as create_directories accepts an existing one.
fs::path exportBenchFolder() {
    const fs::path folder = fs::temp_directory_path() / ("export_bench_" + std::to_string(getpid()));
    fs::create_directories(folder);
    removeAtProcessExit(folder);
    return folder;
}

const std::string& exportBenchMovie() {
    static const std::string path = [] {
        const fs::path file = exportBenchFolder() / "source.mp4";
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "
                                    "testsrc2=size=1920x1080:rate=30:duration=60 -f lavfi -i sine=duration=60 "
                                    "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest '" +
                                    file.string() + "'";
        // The result is kept either way: after a failed command the empty path stays, so both
        // benchmarks skip without trying again.
        return std::system(command.c_str()) == 0 ? file.string() : std::string();
    }();
    return path;
}

void BM_ExportSession1280x720(benchmark::State& state) {
    // In whichever benchmark runs first, this call also makes the movie, which keeps that encoding
    // out of the timed loop.
    if (exportBenchMovie().empty()) {
        state.SkipWithError("no source movie");
        return;
    }
    const std::string output = (exportBenchFolder() / "session.mp4").string();
    for (auto _ : state) {
        fs::remove(output);
        auto session = AVAssetExportSession::exportSessionWithAsset(
            AVURLAsset::URLAssetWithURL(NSURL::fileURLWithPath(exportBenchMovie())), AVAssetExportPreset1280x720);
        session->setOutputURL(NSURL::fileURLWithPath(output));
        session->setOutputFileType(AVFileTypeMPEG4);
        // The handler captures these locals by reference, so the wait below must not be left
        // before it has run.
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        session->exportAsynchronouslyWithCompletionHandler([&] {
            std::lock_guard lock(mutex);
            done = true;
            // Notifying under the lock keeps the waiter from returning, and destroying the
            // condition variable, while notify_all is still using it.
            ended.notify_all();
        });
        std::unique_lock lock(mutex);
        // The predicate covers a handler that finished before the wait began, as well as spurious
        // wakeups.
        ended.wait(lock, [&] { return done; });
        if (session->status() != AVAssetExportSessionStatusCompleted) state.SkipWithError("export failed");
    }
}
BENCHMARK(BM_ExportSession1280x720)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_FFmpegCommandLine1280x720(benchmark::State& state) {
    if (exportBenchMovie().empty()) {
        state.SkipWithError("no source movie");
        return;
    }
    const std::string output = (exportBenchFolder() / "reference.mp4").string();
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + exportBenchMovie() +
                                "' -c:v libx264 -b:v 10600k -s 1280x720 -c:a aac '" + output + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}
BENCHMARK(BM_FFmpegCommandLine1280x720)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
