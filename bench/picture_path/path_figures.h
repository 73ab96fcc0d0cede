#pragma once

#include <benchmark/benchmark.h>

// The best of a picture-path bench's passes: the least time of the picture path and of decoding
// alone, reported with their ratio.
struct PathFigures {
    double path = 0;
    double decoding = 0;

    // Takes one pass's times; true when its path is the fastest so far.
    bool take(double pathNow, double decodingNow) {
        const bool fastest = path == 0 || pathNow < path;
        if (fastest) path = pathNow;
        if (decoding == 0 || decodingNow < decoding) decoding = decodingNow;
        return fastest;
    }

    void report(benchmark::State& state) const {
        state.counters["path_s"] = path;
        state.counters["decoding_s"] = decoding;
        state.counters["ratio"] = decoding > 0 ? path / decoding : 0;
    }
};
