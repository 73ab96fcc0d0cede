// The FFmpeg segmenter against the ffmpeg command line on the same file in the same run: a 1280x720
// H.264 + AAC Matroska movie (10 minutes; MIROVO_SEGMENTER_BENCH_SECONDS sets another length) made here
// with the ffmpeg command line, written to tmpfs.
// - every segment in order in memory, in chunks, the consumer asking at once, against
//   `ffmpeg -i in.mkv -c copy -f hls -hls_time 10 -hls_list_size 0`;
// - the first chunk of a segment in the middle (a seek and a cut) against
//   `ffmpeg -ss <start> -i in.mkv -t <duration> -c copy -f mpegts` for the same stretch;
// - the playlist of a 2-hour file (opening and cut points, no remux);
// - a 60 s 720p movie through the HLS proxy over loopback HTTP, from the first playlist request to the
//   last byte of the last segment on one kept-alive connection, against
//   `ffmpeg -i in.mkv -c copy -f hls -hls_time 10` writing the same segments to disk.
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "app/HLSProxy/KZFFmpegHLSSegmenter.h"
#include "app/HLSProxy/KZHLSProxyServer.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_user_defaults.h"
#include "tests/support/temporary_home.h"

namespace {

namespace fs = std::filesystem;

// The run's files on tmpfs, removed when the run ends.
struct BenchFolder {
    BenchFolder() : path(fs::path("/dev/shm") / ("segmenter_bench_" + std::to_string(getpid()))) { fs::create_directories(path); }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

fs::path benchFolder() {
    static BenchFolder folder;
    return folder.path;
}

int movieSeconds() {
    const char* seconds = std::getenv("MIROVO_SEGMENTER_BENCH_SECONDS");
    return seconds && std::atoi(seconds) > 0 ? std::atoi(seconds) : 600;
}

std::string makeMovie(const std::string& name, const std::string& video, int seconds) {
    const fs::path file = benchFolder() / name;
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i " + video +
                                ":duration=" + std::to_string(seconds) + " -f lavfi -i sine=duration=" + std::to_string(seconds) +
                                " -c:v libx264 -preset ultrafast -g 60 -pix_fmt yuv420p -b:v 3M -c:a aac -shortest '" +
                                file.string() + "'";
    return std::system(command.c_str()) == 0 ? file.string() : std::string();
}

const std::string& benchMovie() {
    static const std::string path = makeMovie("source.mkv", "testsrc2=size=1280x720:rate=30", movieSeconds());
    return path;
}

// The segmenter delivers to the caller's queue, here the main queue: waiting pumps the main run loop.
struct Waiter {
    std::atomic<bool> done{false};
    void finish() { done = true; }
    void wait() {
        runMainRunLoopUntil([&] { return done.load(); }, std::chrono::minutes(10));
        done = false;
    }
};

std::shared_ptr<KZFFmpegHLSSegmenter> segmented(const std::string& path) {
    DispatchQueue::markMainThread();
    auto segmenter = std::make_shared<KZFFmpegHLSSegmenter>(NSURL::fileURLWithPath(path), 10.0);
    Waiter waiter;
    segmenter->segmentWithCompletion([&](const NSErrorPtr&) { waiter.finish(); });
    waiter.wait();
    return segmenter;
}

// Fetches the segment in chunks, asking at once; with `firstChunkOnly` it cancels after the first piece.
std::size_t fetch(KZFFmpegHLSSegmenter& segmenter, std::uint32_t index, bool firstChunkOnly) {
    Waiter waiter;
    std::size_t bytes = 0;
    bool failed = false;
    segmenter.chunksForSegment(
        index, [](KZHLSTransferID, const NSErrorPtr&) {},
        [&](KZHLSTransferID id, bool final, const NSData& chunk, std::uint32_t, const NSErrorPtr& error) {
            bytes += chunk.size();
            failed = failed || error != nullptr;
            if (final || firstChunkOnly) {
                if (!final) segmenter.cancelDataTransferForTransferID(id);
                waiter.finish();
            } else {
                segmenter.requestNextChunkForTransferID(id);
            }
        });
    waiter.wait();
    return failed ? 0 : bytes;
}

void BM_SegmenterEverySegmentInOrder(benchmark::State& state) {
    if (benchMovie().empty()) return state.SkipWithError("no source movie");
    for (auto _ : state) {
        auto segmenter = segmented(benchMovie());
        std::size_t total = 0;
        for (std::uint32_t i = 0; i < segmenter->numberOfSegments(); ++i) total += fetch(*segmenter, i, false);
        if (total == 0) state.SkipWithError("segmenting failed");
        state.counters["bytes"] = static_cast<double>(total);
    }
}
BENCHMARK(BM_SegmenterEverySegmentInOrder)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FFmpegHLSReference(benchmark::State& state) {
    if (benchMovie().empty()) return state.SkipWithError("no source movie");
    const fs::path out = benchFolder() / "hls";
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + benchMovie() +
                                    "' -c copy -f hls -hls_time 10 -hls_list_size 0 '" + (out / "index.m3u8").string() + "'";
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    }
}
BENCHMARK(BM_FFmpegHLSReference)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The segment in the middle of the file, asked for first on a segmented segmenter.
void BM_SegmenterFirstChunkOfAMiddleSegment(benchmark::State& state) {
    if (benchMovie().empty()) return state.SkipWithError("no source movie");
    for (auto _ : state) {
        state.PauseTiming();
        auto segmenter = segmented(benchMovie());
        const std::uint32_t middle = segmenter->numberOfSegments() / 2;
        state.ResumeTiming();
        if (fetch(*segmenter, middle, true) == 0) state.SkipWithError("segment failed");
    }
}
BENCHMARK(BM_SegmenterFirstChunkOfAMiddleSegment)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_FFmpegMiddleStretchReference(benchmark::State& state) {
    if (benchMovie().empty()) return state.SkipWithError("no source movie");
    // Segments are 10 s apart; the middle one of n starts at (n / 2) × 10 s.
    const int segments = (movieSeconds() + 9) / 10;
    const std::string start = std::to_string((segments / 2) * 10);
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -ss " + start + " -i '" + benchMovie() +
                                "' -t 10 -c copy -f mpegts '" + (benchFolder() / "stretch.ts").string() + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}
BENCHMARK(BM_FFmpegMiddleStretchReference)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_SegmenterPlaylistOfTwoHours(benchmark::State& state) {
    static const std::string movie = makeMovie("two_hours.mkv", "testsrc=size=160x120:rate=2", 7200);
    if (movie.empty()) return state.SkipWithError("no source movie");
    for (auto _ : state) {
        auto segmenter = segmented(movie);
        state.counters["segments"] = segmenter->numberOfSegments();
    }
}
BENCHMARK(BM_SegmenterPlaylistOfTwoHours)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The home the proxy serves from, with a 60 s 1280x720 movie in its Documents folder.
struct ProxyBenchWorld {
    ProxyBenchWorld() {
        fs::create_directories(fs::path(home.path()) / "Documents");
        const std::string made = makeMovie("sixty.mkv", "testsrc2=size=1280x720:rate=30", 60);
        if (made.empty()) return;
        movie = (fs::path(home.path()) / "Documents" / "sixty.mkv").string();
        fs::copy_file(made, movie, fs::copy_options::overwrite_existing);
    }
    TemporaryHome home{"hls-proxy-bench"};
    std::string movie;
};

ProxyBenchWorld& proxyBenchWorld() {
    static ProxyBenchWorld world;
    return world;
}

std::size_t curlBenchCount(char*, std::size_t size, std::size_t count, void* total) {
    *static_cast<std::size_t*>(total) += size * count;
    return size * count;
}

// GETs each URL in turn on one kept-alive connection; the bytes of the bodies (the first one's kept in
// `firstBody` when given), none on a failure.
std::optional<std::size_t> fetchInTurn(CURL* easy, const std::vector<std::string>& urls, std::string* firstBody) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        std::string body;
        curl_easy_setopt(easy, CURLOPT_URL, urls[i].c_str());
        if (i == 0 && firstBody) {
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t size, std::size_t count, void* out) {
                static_cast<std::string*>(out)->append(data, size * count);
                return size * count;
            });
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, firstBody);
        } else {
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &curlBenchCount);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &total);
        }
        long status = 0;
        if (curl_easy_perform(easy) != CURLE_OK) return std::nullopt;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) return std::nullopt;
    }
    return total;
}

// The player's road: the playlist, then every segment it names, on one connection.
void BM_ProxyPlaylistToLastByte(benchmark::State& state) {
    ProxyBenchWorld& world = proxyBenchWorld();
    if (world.movie.empty()) return state.SkipWithError("no source movie");
    DispatchQueue::markMainThread();
    NSUserDefaults::standardUserDefaults()->setInteger(0, KZHLSProxyServerPortKey);
    for (auto _ : state) {
        const NSURL target = NSURL::fileURLWithPath(world.movie);
        std::optional<NSURL> url;
        NSErrorPtr error;
        if (!KZHLSProxyServer::startProxyingTargetURL(target, std::make_shared<KZFFmpegHLSSegmenter>(target, 10.0), &url, &error) ||
            !url)
            return state.SkipWithError("proxying failed");
        std::atomic<std::size_t> bytes{0};
        std::atomic<bool> done{false};
        std::thread player([&] {
            CURL* easy = curl_easy_init();
            std::string playlist;
            if (fetchInTurn(easy, {url->absoluteString()}, &playlist)) {
                const std::string base = url->absoluteString().substr(0, url->absoluteString().find("index.m3u8"));
                std::vector<std::string> segments;
                std::istringstream lines(playlist);
                for (std::string line; std::getline(lines, line);)
                    if (!line.empty() && line[0] != '#') segments.push_back(base + line);
                bytes = fetchInTurn(easy, segments, nullptr).value_or(0);
            }
            curl_easy_cleanup(easy);
            done = true;
        });
        runMainRunLoopUntil([&] { return done.load(); }, std::chrono::minutes(10));
        player.join();
        KZHLSProxyServer::stopProxyingTargetURL(target, *url);
        if (bytes == 0) state.SkipWithError("a segment failed");
        state.counters["bytes"] = static_cast<double>(bytes);
    }
}
BENCHMARK(BM_ProxyPlaylistToLastByte)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_FFmpegHLSOfTheSameMovieReference(benchmark::State& state) {
    ProxyBenchWorld& world = proxyBenchWorld();
    if (world.movie.empty()) return state.SkipWithError("no source movie");
    const fs::path out = benchFolder() / "hls60";
    for (auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y -i '" + world.movie +
                                    "' -c copy -f hls -hls_time 10 -hls_list_size 0 '" + (out / "index.m3u8").string() + "'";
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    }
}
BENCHMARK(BM_FFmpegHLSOfTheSameMovieReference)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
