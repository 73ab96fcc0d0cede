// Upload plumbing against its references, each pair measured in one run:
//   - a 256 MiB file through the chunked upload (1 MiB Wi-Fi chunks) to the loopback receiver, beside
//     one libcurl POST of the same file to the same peer: "ratio" is the chunked throughput over the
//     POST's; "rss_growth_MiB" is how much the peak resident size grew during the chunked upload
//     (the pool, the read buffer and the peer's own request buffers), after a first small upload
//     loaded the network code and started the threads;
//   - the same file as the hub's multipart POST (one file part, made on the fly) to a receiver that only
//     counts the bytes, beside one libcurl POST of the file to it: "ratio" and "rss_growth_MiB" as above;
//   - kzcs1 over a 64 MiB buffer beside memcpy of it: "ratio" is the sum's speed over memcpy's;
//   - the multipart body of a 1 GiB file drained from the pair's reading end, beside a plain 32 KiB
//     read() loop over the file: "ratio" is the body's speed over the loop's; "copies_ceiling" is the
//     same ratio for the loop doing only the body's two 32 KiB copies; "rss_growth_MiB" is the peak
//     resident growth while the body is made.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/ApplicationSupport/KZReachability.h"
#include "app/AssetLibrary/KZMediaPropertyKeys.h"
#include "app/UploadManager/KZPOSTRequest.h"
#include "app/UploadManager/KZUpload.h"
#include "app/UploadManager/KZZozOzivaz.h"
#include "app/UploadManager/KZZozOzivazChecksum.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"
#include "platform/foundation/page_aligned_bytes.h"
#include "bench/uploads/discarding_http_sink.h"
#include "tests/support/loopback_chunked_upload_receiver.h"
#include "tests/support/media_api_test_devices.h"
#include "tests/support/stand_in_reachability.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The resident size now; the runs sample it as they go and keep the highest.
double residentMiB() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string benchFile(const std::string& name, std::size_t size) {
    const auto path = std::filesystem::temp_directory_path() / ("mirovo-uploads-bench-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    for (std::size_t written = 0; written < size; written += block.size()) {
        out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
    }
    return path.string();
}

class BenchHub : public TestHubDevice {
public:
    BenchHub(std::string hostAndPort, std::string url) : TestHubDevice("bench-hub", 2, std::move(hostAndPort)), url_(std::move(url)) {}
    NSURL resolvedUploadURL() const override { return NSURL::URLWithString(url_); }

private:
    std::string url_;
};

std::size_t readFileInto(char* buffer, std::size_t size, std::size_t count, void* file) {
    return std::fread(buffer, size, count, static_cast<std::FILE*>(file));
}
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

double curlPostSeconds(const std::string& url, const std::string& path, std::size_t size, bool waitsForContinue = true) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &readFileInto);
    curl_easy_setopt(curl, CURLOPT_READDATA, file);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/octet-stream");
    // The receiver that only counts bytes never sends an interim answer; the uploads do not ask for one.
    if (!waitsForContinue) headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const auto start = Clock::now();
    curl_easy_perform(curl);
    const double elapsed = seconds(start);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    std::fclose(file);
    return elapsed;
}

// Uploads the file through the chunked upload to the device; the sample runs at every pass of the loop.
KZZozOzivazPtr uploadThroughChunks(const std::string& path, const std::shared_ptr<BenchHub>& device,
                                   const std::function<void()>& sample) {
    auto item = KZMediaItem::mediaItemWithProperties(
        {{KZMediaItemPropertyAssetURL, NSURL::fileURLWithPath(path)}, {KZMediaItemPropertyAssetFileName, "bench.mp4"}});
    auto upload = KZZozOzivaz::initWithMediaItem(item, std::string("video/mp4"), device->resolvedUploadURL(), device);
    upload->queue();
    runMainRunLoopUntil(
        [&] {
            sample();
            return upload->isFinished();
        },
        std::chrono::minutes(10));
    return upload;
}

void BM_ChunkedUploadAgainstOneCurlPost(benchmark::State& state) {
    constexpr std::size_t kSize = 256u << 20;
    const std::string path = benchFile("chunked", kSize);
    const std::string warmUpPath = benchFile("warm-up", 2u << 20);
    LoopbackChunkedUploadReceiver receiver;
    receiver.setKeepsBytes(false);
    receiver.peer().setRecordsBodies(false);
    auto device = std::make_shared<BenchHub>(receiver.hostAndPort(), receiver.uploadURL());
    KZReachability::setSharedMonitors(standInNetworkReachability(Reachability::Kind::Internet, [] { return StandInNetwork::WiFi; }),
                                      standInNetworkReachability(Reachability::Kind::LocalWiFi, [] { return StandInNetwork::WiFi; }));
    // A first small upload loads the network code and starts the threads a process pays for once, so the
    // growth measured below is what the large file's upload holds.
    uploadThroughChunks(warmUpPath, device, [] {});
    for (auto _ : state) {
        const double rssBefore = residentMiB();
        double rssPeak = rssBefore;
        const auto start = Clock::now();
        auto upload = uploadThroughChunks(path, device, [&] { rssPeak = std::max(rssPeak, residentMiB()); });
        const double chunked = seconds(start);
        const double rssGrowth = rssPeak - rssBefore;
        if (upload->state() != KZUploadStateFinished || !receiver.uploads().back().checksumMatched) {
            state.SkipWithError("the chunked upload did not commit with a matching checksum");
            break;
        }
        const double post = curlPostSeconds(receiver.peer().urlFor("/post"), path, kSize);
        state.counters["chunked_MiBps"] = 256 / chunked;
        state.counters["curl_post_MiBps"] = 256 / post;
        state.counters["ratio"] = post / chunked;
        state.counters["rss_growth_MiB"] = rssGrowth;
    }
    KZReachability::setSharedMonitors(nullptr, nullptr);
    std::filesystem::remove(path);
    std::filesystem::remove(warmUpPath);
}
BENCHMARK(BM_ChunkedUploadAgainstOneCurlPost)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Sends the file as the multipart POST of the hub's upload (one "file" part) to the URL; true when the
// upload finished. The sample runs at every pass of the loop.
bool uploadAsMultipart(const std::string& path, const std::string& url, std::int64_t& bodyLength,
                       const std::function<void()>& sample) {
    auto request = KZPOSTRequest::initWithRemoteURL(NSURL::URLWithString(url));
    request->addFile(path, std::nullopt, std::string("video/mp4"), "file");
    auto upload = KZUpload::initWithName("bench", request);
    upload->queue();
    runMainRunLoopUntil(
        [&] {
            sample();
            return KZUploadStateHasEnded(upload->state());
        },
        std::chrono::minutes(10));
    bodyLength = request->postBodyLength();
    return upload->state() == KZUploadStateFinished;
}

void BM_MultipartUploadAgainstOneCurlPost(benchmark::State& state) {
    constexpr std::size_t kSize = 256u << 20;
    const std::string path = benchFile("multipart-upload", kSize);
    const std::string warmUpPath = benchFile("multipart-warm-up", 2u << 20);
    DiscardingHTTPSink sink;
    std::int64_t bodyLength = 0;
    // As for the chunked upload: the first upload of the process pays for loading the network code.
    uploadAsMultipart(warmUpPath, sink.urlFor("/upload"), bodyLength, [] {});
    for (auto _ : state) {
        const double rssBefore = residentMiB();
        double rssPeak = rssBefore;
        const auto start = Clock::now();
        const bool finished =
            uploadAsMultipart(path, sink.urlFor("/upload"), bodyLength, [&] { rssPeak = std::max(rssPeak, residentMiB()); });
        const double multipart = seconds(start);
        const auto received = sink.last();
        const std::string closing = "--\r\n";
        if (!finished || received.bodyBytes != static_cast<std::uint64_t>(bodyLength) || received.tail.size() < closing.size() ||
            received.tail.compare(received.tail.size() - closing.size(), closing.size(), closing) != 0) {
            state.SkipWithError("the multipart upload did not deliver its whole body");
            break;
        }
        const double post = curlPostSeconds(sink.urlFor("/post"), path, kSize, false);
        state.counters["multipart_MiBps"] = 256 / multipart;
        state.counters["curl_post_MiBps"] = 256 / post;
        state.counters["ratio"] = post / multipart;
        state.counters["rss_growth_MiB"] = rssPeak - rssBefore;
    }
    std::filesystem::remove(path);
    std::filesystem::remove(warmUpPath);
}
BENCHMARK(BM_MultipartUploadAgainstOneCurlPost)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_ChecksumAgainstMemcpy(benchmark::State& state) {
    constexpr std::size_t kSize = 64u << 20;
    std::vector<std::uint8_t> source(kSize);
    for (std::size_t i = 0; i < kSize; ++i) source[i] = static_cast<std::uint8_t>(i * 131 + 7);
    std::vector<std::uint8_t> target(kSize);
    for (auto _ : state) {
        auto start = Clock::now();
        std::memcpy(target.data(), source.data(), kSize);
        benchmark::DoNotOptimize(target.data());
        const double copy = seconds(start);
        start = Clock::now();
        std::uint32_t sum = KZZozOzivazChecksumPart(source.data(), kSize, 0);
        benchmark::DoNotOptimize(sum);
        const double checksum = seconds(start);
        state.counters["ratio"] = copy / checksum;
    }
}
BENCHMARK(BM_ChecksumAgainstMemcpy)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_MultipartBodyAgainstAReadLoop(benchmark::State& state) {
    constexpr std::size_t kSize = 1u << 30;
    const std::string path = benchFile("multipart", kSize);
    for (auto _ : state) {
        // The reference: 32 KiB read() calls to the end (which also warms the page cache). Every buffer
        // here starts on a page, as the body's own do: copies whose target lies a few bytes past their
        // source modulo 4 KiB run many times slower on some processors.
        PageAlignedBytes buffer(32768);
        auto start = Clock::now();
        int fd = ::open(path.c_str(), O_RDONLY);
        std::size_t total = 0;
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) total += static_cast<std::size_t>(n);
        ::close(fd);
        const double loop = seconds(start);

        // The same loop with the two copies the body's design makes of every 32 KiB (read buffer into the
        // pair's ring, ring into the reader's buffer): the most the body can reach against the loop.
        PageAlignedBytes ring(32768);
        PageAlignedBytes out(65536);
        start = Clock::now();
        fd = ::open(path.c_str(), O_RDONLY);
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
            std::memcpy(ring.data(), buffer.data(), static_cast<std::size_t>(n));
            std::memcpy(out.data(), ring.data(), static_cast<std::size_t>(n));
            benchmark::DoNotOptimize(out.data());
        }
        ::close(fd);
        const double loopWithCopies = seconds(start);

        auto request = KZPOSTRequest::initWithRemoteURL(NSURL::URLWithString("http://127.0.0.1:9/upload"));
        request->addPostValue("bench", "title");
        request->addFile(path, "file");
        const double rssBefore = residentMiB();
        double rssPeak = rssBefore;
        start = Clock::now();
        request->setupForSending();
        auto consumer = request->consumerStream();
        consumer->open();
        std::uint64_t body = 0;
        std::uint64_t passes = 0;
        PageAlignedBytes read(65536);
        NSRunLoop& mainLoop = NSRunLoop::mainRunLoop();
        while (consumer->streamStatus() != NSStreamStatusAtEnd && consumer->streamStatus() != NSStreamStatusError) {
            while (consumer->hasBytesAvailable()) {
                const long n = consumer->read(read.data(), read.size());
                if (n <= 0) break;
                body += static_cast<std::uint64_t>(n);
            }
            mainLoop.runOnce(Clock::now() + std::chrono::milliseconds(5));
            if (++passes % 64 == 0) rssPeak = std::max(rssPeak, residentMiB());
        }
        const double made = seconds(start);
        if (body != static_cast<std::uint64_t>(request->postBodyLength()) || total != kSize) {
            state.SkipWithError("the body is not complete");
            break;
        }
        state.counters["body_MiBps"] = 1024 / made;
        state.counters["read_loop_MiBps"] = 1024 / loop;
        state.counters["ratio"] = loop / made;
        state.counters["copies_ceiling"] = loop / loopWithCopies;
        state.counters["rss_growth_MiB"] = rssPeak - rssBefore;
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_MultipartBodyAgainstAReadLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
