// 100 artworks of different JPEG sources, whose reader images (266 x 200) are in the file cache already,
// answered by the artwork manager: asked on the main thread, loaded on its queue, delivered with their change
// notifications. Against decoding the same cached files directly with libturbojpeg; the manager should take
// at most one and a half times as long.

#include <benchmark/benchmark.h>

#include <turbojpeg.h>

#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/ArtworkSupport/KZFileArtworkReader.h"
#include "app/DownloadManager/KZDownloadManager.h"
#include "app/DownloadManager/KZFileDownload.h"
#include "bench/artwork_readers/bench_home.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"

namespace {

using namespace artwork_bench;

constexpr int kSources = 100;
constexpr CGSize kSize{200, 200};

// The manager, made first (a first launch starts with an empty file cache).
const KZArtworkManagerPtr& manager() {
    static const KZArtworkManagerPtr made = [] {
        DispatchQueue::markMainThread();
        benchHome();
        KZArtworkManager::Environment environment;
        environment.downloadManager = std::make_shared<KZDownloadManager>();
        auto manager = KZArtworkManager::managerWithEnvironment(environment);
        KZArtworkManager::setSharedManager(manager);
        return manager;
    }();
    return made;
}

// The sources and their cached reader images, made once.
const std::vector<NSURL>& sources() {
    static const std::vector<NSURL> urls = [] {
        manager();
        std::vector<NSURL> made;
        for (int i = 0; i < kSources; ++i) {
            const NSURL url =
                NSURL::fileURLWithPath(writeJPEG(benchHome() + "/Pictures/source-" + std::to_string(i) + ".jpg", 1200, 900, i));
            KZFileArtworkReader(url).posterImageForSize(kSize);
            made.push_back(url);
        }
        return made;
    }();
    return urls;
}

void BM_ManagerAnswersFromCachedReaderImages(benchmark::State& state) {
    const auto& urls = sources();
    for (auto _ : state) {
        state.PauseTiming();
        manager()->imageRAMCache().removeAllObjects();
        std::vector<KZArtworkPtr> artworks;
        for (const NSURL& url : urls) artworks.push_back(KZArtwork::initByReferencingURL(url, nullptr));
        int delivered = 0;
        NSNotificationCenter::defaultCenter().addObserver(&delivered, KZArtworkDidChangeNotification, Value(),
                                                          [&delivered](const NSNotification&) { ++delivered; });
        state.ResumeTiming();
        for (const auto& artwork : artworks) artwork->imageWithSize(kSize);
        if (!runMainRunLoopUntil([&] { return delivered == kSources; }, std::chrono::seconds(60)))
            state.SkipWithError("not every artwork was delivered");
        state.PauseTiming();
        NSNotificationCenter::defaultCenter().removeObserver(&delivered);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ManagerAnswersFromCachedReaderImages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectDecodeOfTheCachedFiles(benchmark::State& state) {
    std::vector<std::string> cached;
    for (const NSURL& url : sources()) cached.push_back(KZArtworkManager::persistentCacheImageURLForSourceURL(url, kSize).path());
    for (auto _ : state) {
        tjhandle decoder = tjInitDecompress();
        for (const std::string& path : cached) {
            const std::vector<std::uint8_t> jpeg = fileBytes(path);
            int width = 0, height = 0, subsampling = 0, colorspace = 0;
            tjDecompressHeader3(decoder, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colorspace);
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
            tjDecompress2(decoder, jpeg.data(), jpeg.size(), pixels.data(), width, width * 4, height, TJPF_RGBA, 0);
            benchmark::DoNotOptimize(pixels.data());
        }
        tjDestroy(decoder);
    }
}
BENCHMARK(BM_DirectDecodeOfTheCachedFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
