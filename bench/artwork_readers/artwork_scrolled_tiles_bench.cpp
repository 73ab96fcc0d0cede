// A grid scrolled from its top to its foot: 500 tiles of different JPEG sources (640 x 480, not yet in the
// file cache) ask the artwork manager for their pictures one after another, the 490 scrolled past cancel
// theirs, and the time until the 10 tiles shown at the foot have their pictures is measured, against the
// time the manager takes to read those 10 alone. The tiles shown should not wait for the ones scrolled past.

#include <benchmark/benchmark.h>

#include "app/ArtworkSupport/KZArtworkManager.h"
#include "app/DownloadManager/KZDownloadManager.h"
#include "bench/artwork_readers/bench_home.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/ns_run_loop.h"

namespace {

using namespace artwork_bench;

constexpr int kTiles = 500;
constexpr int kShown = 10;
constexpr CGSize kSize{296, 184};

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

// Fresh sources for each run, so that none is in the file cache yet.
std::vector<NSURL> freshSources(int count) {
    static int run = 0;
    ++run;
    std::vector<NSURL> made;
    for (int i = 0; i < count; ++i)
        made.push_back(NSURL::fileURLWithPath(writeJPEG(benchHome() + "/Pictures/run" + std::to_string(run) + "-" +
                                                            std::to_string(i) + ".jpg",
                                                        640, 480, static_cast<unsigned>(i))));
    return made;
}

// Asks for every source's picture as its tile comes by, cancels the asks of all but the last `shown`, and
// waits until those are delivered.
void scrollToTheFoot(benchmark::State& state, int tiles, int shown) {
    manager();
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<NSURL> urls = freshSources(tiles);
        std::vector<KZArtworkPtr> artworks;
        for (const NSURL& url : urls) artworks.push_back(KZArtwork::initByReferencingURL(url, nullptr));
        int delivered = 0;
        for (int i = tiles - shown; i < tiles; ++i)
            NSNotificationCenter::defaultCenter().addObserver(&delivered, KZArtworkDidChangeNotification,
                                                              Value(artworks[static_cast<std::size_t>(i)]),
                                                              [&delivered](const NSNotification&) { ++delivered; });
        state.ResumeTiming();
        for (int i = 0; i < tiles; ++i) {
            artworks[static_cast<std::size_t>(i)]->imageWithSize(kSize, Value(static_cast<long long>(i % 12)));
            if (i >= 12) artworks[static_cast<std::size_t>(i - 12)]->cancelForSize(kSize, Value(static_cast<long long>(i % 12)));
        }
        if (!runMainRunLoopUntil([&] { return delivered == shown; }, std::chrono::seconds(300)))
            state.SkipWithError("the tiles shown got no pictures");
        state.PauseTiming();
        NSNotificationCenter::defaultCenter().removeObserver(&delivered);
        // Whatever is still queued runs before the next run.
        bool drained = false;
        manager()->ioQueue()->async([&drained] { DispatchQueue::main()->async([&drained] { drained = true; }); });
        runMainRunLoopUntil([&] { return drained; }, std::chrono::seconds(300));
        state.ResumeTiming();
    }
}

void BM_TilesShownAtTheFootAfterScrollingPastTheRest(benchmark::State& state) { scrollToTheFoot(state, kTiles, kShown); }
BENCHMARK(BM_TilesShownAtTheFootAfterScrollingPastTheRest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_TheShownTilesAlone(benchmark::State& state) { scrollToTheFoot(state, kShown, kShown); }
BENCHMARK(BM_TheShownTilesAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
