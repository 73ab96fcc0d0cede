/*
 * Measures nearest-time lookups in the thumbnail cache beside the same search in an ordered map,
 * then inserts into a full cache and the purge on its own. Both lookup runs fill their cache
 * through the same helper and draw the same pseudo-random times, so their figures at equal sizes
 * can be set side by side. Fixed seeds repeat the sequences from run to run, and the filling is
 * kept out of the timed part.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "app/UI/Player/KZVideoThumbnailCache.h"

namespace {

constexpr double kBenchDuration = 600;

// A cache filled to capacity on the count grid of n thumbnails, as the scrub overlay configures it.
void fillAtCapacity(KZVideoThumbnailCache& cache, std::uint32_t n) {
    const double resolution = kBenchDuration / n;
    // The extra one makes room for both ends of the range: n = 60 gives a step of 10, a capacity
    // of 61 and times 0, 10 and so on up to 600.
    const auto capacity = static_cast<std::uint32_t>(std::ceil(kBenchDuration / resolution)) + 1;
    cache.configureWithTotalDuration(kBenchDuration, capacity, capacity);
    for (std::uint32_t i = 0; i < capacity; ++i)
        cache.cacheThumbnail(std::make_shared<KZVideoThumbnail>(nullptr, i * resolution, i * resolution + 0.01));
}

std::vector<double> lookupTimes() {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> time(0, kBenchDuration);
    // The size is a power of two so that the callers can wrap their index with a mask: 1024 & 1023
    // is 0 again.
    std::vector<double> times(1024);
    for (double& t : times) t = time(random);
    return times;
}

void BM_CacheLookup(benchmark::State& state) {
    KZVideoThumbnailCache cache;
    fillAtCapacity(cache, static_cast<std::uint32_t>(state.range(0)));
    const auto times = lookupTimes();
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cache.cachedThumbnailClosestToActualTime(times[i++ & 1023], 5, 5, true, true));
    }
}

// The reference: the same entries in an ordered map, the lower bound and its neighbour compared.
void BM_MapLowerBoundLookup(benchmark::State& state) {
    KZVideoThumbnailCache cache;
    fillAtCapacity(cache, static_cast<std::uint32_t>(state.range(0)));
    std::map<double, KZVideoThumbnailPtr> map;
    for (const auto& entry : cache.entriesSortedByTime()) map.emplace(entry->sortTime(), entry->thumbnail());
    const auto times = lookupTimes();
    std::size_t i = 0;
    for (auto _ : state) {
        const double t = times[i++ & 1023];
        auto it = map.lower_bound(t);
        KZVideoThumbnailPtr found;
        // lower_bound gives the first key not below t, so the nearest is that one or its
        // predecessor, and at either end just one candidate is left. Stepping back from the end
        // needs a map that is not empty. Between keys 10 and 20, t = 13 takes 10 (3 < 7) and t =
        // 15 takes 20, since a tie goes to the later key.
        if (it == map.end()) found = std::prev(it)->second;
        else if (it == map.begin()) found = it->second;
        else found = (t - std::prev(it)->first < it->first - t) ? std::prev(it)->second : it->second;
        benchmark::DoNotOptimize(found);
    }
}

// Inserts into a full cache whose capacity exceeds its slots, so that every few inserts purge.
void BM_CacheInsertWithOverflowPurge(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    KZVideoThumbnailCache cache;
    // For n = 100 the last argument is 70.
    cache.configureWithTotalDuration(kBenchDuration, n, static_cast<std::uint32_t>(std::ceil(n * 0.7)));
    std::mt19937 random(11);
    std::uniform_real_distribution<double> time(0, kBenchDuration);
    // Twice n inserts run before timing starts, so growth from an empty cache stays out of the
    // measured loop.
    for (std::uint32_t i = 0; i < n * 2; ++i) {
        const double t = time(random);
        cache.cacheThumbnail(std::make_shared<KZVideoThumbnail>(nullptr, t, t));
    }
    for (auto _ : state) {
        const double t = time(random);
        cache.cachedThumbnailClosestToActualTime(t, 1, 1, true, true);
        cache.cacheThumbnail(std::make_shared<KZVideoThumbnail>(nullptr, t, t));
    }
}

// One overflow purge at the given size: a full list, then the purge alone timed.
void BM_CacheOverflowPurge(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    KZVideoThumbnailCache cache;
    std::mt19937 random(13);
    std::uniform_real_distribution<double> time(0, kBenchDuration);
    for (auto _ : state) {
        state.PauseTiming();
        cache.configureWithTotalDuration(kBenchDuration, n, static_cast<std::uint32_t>(std::ceil(n * 0.7)));
        // Loops on the list's size rather than on a count of inserts, so the refill ends only with
        // at least n entries, even if some inserts do not lengthen the list.
        while (cache.entriesSortedByTime().size() < n) {
            const double t = time(random);
            cache.cacheThumbnail(std::make_shared<KZVideoThumbnail>(nullptr, t, t));
        }
        cache.cachedThumbnailClosestToActualTime(time(random), 1, 1, true, true);
        state.ResumeTiming();
        cache.removeDiscardableThumbnailsWithPurgeFactor(0.2f);
    }
}

}  // namespace

BENCHMARK(BM_CacheLookup)->Arg(60)->Arg(80)->Arg(99)->Arg(120)->Arg(160)->Arg(199);
BENCHMARK(BM_MapLowerBoundLookup)->Arg(60)->Arg(80)->Arg(99)->Arg(120)->Arg(160)->Arg(199);
BENCHMARK(BM_CacheInsertWithOverflowPurge)->Arg(100)->Arg(200);
BENCHMARK(BM_CacheOverflowPurge)->Arg(100)->Arg(200);
