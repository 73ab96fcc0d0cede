// Downloads beside their plain references, in one run:
//   BM_FileDownload/0 the download manager's file download of 256 MiB, /1 one libcurl easy download of it;
//   BM_ParallelCPU/1 one 64 MiB download, /10 ten at once: process CPU seconds per MB (the server's included);
//   BM_StreamPair/0 256 MiB in 64 KiB writes through the memory stream pair, /1 the same through a pipe.
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/DownloadManager/KZDownloadManager.h"
#include "app/DownloadManager/KZFileDownload.h"
#include "app/DownloadManager/KZMemoryStreamQueue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/ns_url.h"
#include "tests/support/loopback_file_server.h"

namespace {

constexpr std::size_t kMiB = 1 << 20;
constexpr std::size_t kBlock = 64 * 1024;

// The served folder with a 256 MiB and a 64 MiB file, made once and removed at exit.
struct ServedFiles {
    ServedFiles() {
        std::filesystem::create_directories(folder);
        write("big.bin", 256 * kMiB);
        write("part.bin", 64 * kMiB);
        server = std::make_unique<LoopbackFileServer>(folder.string());
    }
    void write(const std::string& name, std::size_t size) {
        std::vector<char> block(kMiB);
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31 + i / 251);
        std::ofstream out(folder / name, std::ios::binary);
        for (std::size_t written = 0; written < size; written += block.size()) out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("mirovo-downloads-bench-" + std::to_string(::getpid()));
    std::filesystem::path into = folder / "into";
    std::unique_ptr<LoopbackFileServer> server;
};

ServedFiles& served() {
    static ServedFiles* files = [] {
        auto* made = new ServedFiles;
        std::filesystem::create_directories(made->into);
        std::atexit([] { std::filesystem::remove_all(served().folder); });
        return made;
    }();
    return *files;
}

double processCPUSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the named files' downloads at once through one manager and waits for all to end.
bool downloadThroughManager(const std::vector<std::string>& names) {
    KZDownloadManager manager;
    std::vector<KZDownloadPtr> downloads;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto destination = served().into / (std::to_string(i) + "-" + names[i]);
        std::filesystem::remove(destination);
        auto download = KZFileDownload::initWithName(names[i], NSURL::URLWithString(served().server->urlFor(names[i])),
                                                     NSURL::fileURLWithPath(destination.string()));
        manager.queueDownload(download);
        downloads.push_back(download);
    }
    runMainRunLoopUntil(
        [&] {
            for (const auto& download : downloads)
                if (download->isActive()) return false;
            return true;
        },
        std::chrono::minutes(10));
    for (const auto& download : downloads)
        if (download->state() != KZDownloadStateFinished) return false;
    return true;
}

std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

bool downloadWithCurl(const std::string& name) {
    const auto destination = served().into / ("curl-" + name);
    std::FILE* file = std::fopen(destination.c_str(), "wb");
    CURL* curl = curl_easy_init();
    const std::string url = served().server->urlFor(name);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    std::fclose(file);
    return result == CURLE_OK;
}

void BM_FileDownload(benchmark::State& state) {
    served();
    bool ok = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ok = state.range(0) == 0 ? downloadThroughManager({"big.bin"}) : downloadWithCurl("big.bin");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 256 * kMiB));
    state.counters["ok"] = ok;
}
BENCHMARK(BM_FileDownload)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ParallelCPU(benchmark::State& state) {
    served();
    const auto count = static_cast<std::size_t>(state.range(0));
    double cpu = 0;
    bool ok = true;
    for (auto _ : state) {
        const double before = processCPUSeconds();
        ok = downloadThroughManager(std::vector<std::string>(count, "part.bin"));
        cpu += processCPUSeconds() - before;
    }
    state.counters["cpu_ms_per_MB"] = 1000 * cpu / static_cast<double>(state.iterations() * count * 64);
    state.counters["ok"] = ok;
}
BENCHMARK(BM_ParallelCPU)->Arg(1)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond);

// Reads the pair's reading end on the main thread until its end, counting the bytes.
struct CountingReader : NSStreamDelegate {
    std::size_t bytes = 0;
    bool ended = false;
    void streamHandleEvent(NSStream& stream, NSStreamEvent event) override {
        if (event == NSStreamEventEndEncountered) ended = true;
        if (event != NSStreamEventHasBytesAvailable) return;
        auto& in = static_cast<KZDataInputStream&>(stream);
        std::uint8_t buffer[kBlock];
        for (long n; (n = in.read(buffer, sizeof buffer)) > 0;) bytes += static_cast<std::size_t>(n);
        if (in.streamStatus() == NSStreamStatusAtEnd) ended = true;
    }
};

// The writing end's events: the producer writes on its own schedule.
struct QuietWriter : NSStreamDelegate {
    void streamHandleEvent(NSStream&, NSStreamEvent) override {}
};

// Holds the producer back from the high-water mark until the reader has drained the pair below the
// low-water mark, as the pair's owner does with a download; the reader's crossing wakes the producer.
struct HoldingBack : KZMemoryStreamQueueDelegate {
    explicit HoldingBack(NSRunLoop& producerLoop) : producerLoop(&producerLoop) {}
    void memoryStreamQueueWentAboveHighWaterMark(KZMemoryStreamQueue&) override { held = true; }
    void memoryStreamQueueWentBelowLowWaterMark(KZMemoryStreamQueue&) override {
        held = false;
        std::lock_guard lock(mutex);
        if (producerLoop) producerLoop->performBlock([] {});
    }
    // The producer's loop goes with its thread; the reader may still cross the low mark after that.
    void producerEnded() {
        std::lock_guard lock(mutex);
        producerLoop = nullptr;
    }
    std::mutex mutex;
    NSRunLoop* producerLoop;
    std::atomic<bool> held{false};
};

// A producer thread writes 64 KiB blocks into the pair, holding back between the marks; the main thread
// reads them as they become available.
bool throughStreamPair(std::size_t total) {
    std::shared_ptr<KZMemoryStreamQueue> queue;
    std::shared_ptr<HoldingBack> holding;
    std::atomic<bool> made{false};
    std::thread producer([&] {
        auto& loop = NSRunLoop::currentRunLoop();
        queue = KZMemoryStreamQueue::initWithHighWaterBytes(1536000, 512000);
        holding = std::make_shared<HoldingBack>(loop);
        queue->setDelegate(holding);
        made = true;
        auto& out = *queue->outputStream();
        auto quiet = std::make_shared<QuietWriter>();
        out.setDelegate(quiet);
        out.open();
        std::vector<std::uint8_t> block(kBlock, 7);
        for (std::size_t sent = 0; sent < total;) {
            if (holding->held) {
                loop.runOnce(NSRunLoop::now() + std::chrono::seconds(1));
                continue;
            }
            sent += static_cast<std::size_t>(out.write(block.data(), block.size()));
            loop.runOnce(NSRunLoop::now());
        }
        out.close();
        holding->producerEnded();
    });
    while (!made) std::this_thread::yield();
    auto reader = std::make_shared<CountingReader>();
    queue->inputStream()->setDelegate(reader);
    queue->inputStream()->scheduleInRunLoop(NSRunLoop::currentRunLoop(), NSDefaultRunLoopMode);
    queue->inputStream()->open();
    runMainRunLoopUntil([&] { return reader->ended; }, std::chrono::minutes(5));
    producer.join();
    queue->inputStream()->close();
    return reader->bytes == total;
}

bool throughPipe(std::size_t total) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::thread producer([&] {
        std::vector<char> block(kBlock, 7);
        for (std::size_t sent = 0; sent < total;) {
            const ssize_t n = write(fds[1], block.data(), block.size());
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        close(fds[1]);
    });
    std::vector<char> buffer(kBlock);
    std::size_t received = 0;
    for (ssize_t n; (n = read(fds[0], buffer.data(), buffer.size())) > 0;) received += static_cast<std::size_t>(n);
    producer.join();
    close(fds[0]);
    return received == total;
}

void BM_StreamPair(benchmark::State& state) {
    const std::size_t total = 256 * kMiB;
    bool ok = true;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ok = state.range(0) == 0 ? throughStreamPair(total) : throughPipe(total);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total));
    state.counters["ok"] = ok;
}
BENCHMARK(BM_StreamPair)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
