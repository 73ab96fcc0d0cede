// Every subtype of the transition table on a 1280x720 site, tiled 1 x 1 and 8 x 8, completeness
// 0 to 1000 in steps of 10 with border lists, as the site calls the generators. Reported per
// family: how many times faster than real time a 30 fps transition's calls run (one call of
// every tile per frame; target at least 10).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

#include "framework/site/transitions/transition_table.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The tiles of the site, cut as the site cuts them, every generator call of one frame.
// As the site does, the border list starts empty each frame and is asked for only inside the
// transition (completeness 1 to 999).
void OneFrame(TransitionFunc generator, int repeats, int completeness, tranLines* frameLines)
{
    frameLines->Destroy();
    tranLines* lines = completeness >= 1 && completeness <= 999 ? frameLines : nullptr;
    const double tileW = double(kWidth) / repeats;
    const double tileH = double(kHeight) / repeats;
    for (int i = 0; i < repeats; ++i) {
        const int left = static_cast<int>(i * tileW);
        const int right = static_cast<int>(left + tileW);
        for (int j = 0; j < repeats; ++j) {
            const int top = static_cast<int>(j * tileH);
            const int bottom = static_cast<int>(top + tileH);
            QZDestroyRegion(generator(left, top, right, bottom, completeness, nullptr, lines));
        }
    }
}

void BM_TransitionFamily(benchmark::State& state)
{
    const TransitionTypeRecord& type = z_TransitionTable[state.range(0)];
    const int repeats = static_cast<int>(state.range(1));
    state.SetLabel(std::string(type.name) + " " + std::to_string(repeats) + "x" + std::to_string(repeats));
    for (auto _ : state) {
        double slowest = 0;
        for (int s = 0; s < type.count; ++s) {
            tranLines lines;
            const double start = ThreadSeconds();
            int frames = 0;
            for (int c = 0; c <= 1000; c += 10, ++frames)
                OneFrame(type.subtypes[s].generator, repeats, c, &lines);
            const double perFrame = (ThreadSeconds() - start) / frames;
            slowest = std::max(slowest, perFrame);
        }
        state.counters["realtime_factor_slowest_subtype"] = (1.0 / 30.0) / slowest;
    }
}

void AllFamilies(benchmark::internal::Benchmark* b)
{
    for (int t = 0; t < z_nNumberTransitionTypes; ++t)
        for (int repeats : {1, 8})
            b->Args({t, repeats});
}

BENCHMARK(BM_TransitionFamily)->Apply(AllFamilies)->Iterations(1);

}  // namespace
