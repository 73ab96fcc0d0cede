#pragma once

#include <cmath>
#include <cstdint>

// A media time as a rational number of seconds, and a range of such times.
struct KZMediaTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;
    double seconds() const { return timescale > 0 ? static_cast<double>(value) / timescale : 0.0; }
    bool operator==(const KZMediaTime&) const = default;
};

struct KZMediaTimeRange {
    KZMediaTime start;
    KZMediaTime duration;
    bool operator==(const KZMediaTimeRange&) const = default;
};

// The seconds as a time of the given timescale, rounded to the nearest unit.
inline KZMediaTime KZMediaTimeMakeWithSeconds(double seconds, std::int32_t timescale) {
    return KZMediaTime{static_cast<std::int64_t>(std::llround(seconds * timescale)), timescale};
}
