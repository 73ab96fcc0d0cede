#pragma once

#include <cstdint>

// A time as a rational number of seconds (value / timescale), with flags for validity and the
// non-numeric times (infinities and the indefinite time of live streams).
struct CMTime {
    std::int64_t value = 0;
    std::int32_t timescale = 0;
    std::uint32_t flags = 0;
    std::int64_t epoch = 0;
};

inline constexpr std::uint32_t kCMTimeFlags_Valid = 1u << 0;
inline constexpr std::uint32_t kCMTimeFlags_HasBeenRounded = 1u << 1;
inline constexpr std::uint32_t kCMTimeFlags_PositiveInfinity = 1u << 2;
inline constexpr std::uint32_t kCMTimeFlags_NegativeInfinity = 1u << 3;
inline constexpr std::uint32_t kCMTimeFlags_Indefinite = 1u << 4;

inline constexpr CMTime kCMTimeInvalid{};
inline constexpr CMTime kCMTimeZero{0, 1, kCMTimeFlags_Valid, 0};
inline constexpr CMTime kCMTimeIndefinite{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_Indefinite, 0};
inline constexpr CMTime kCMTimePositiveInfinity{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity, 0};
inline constexpr CMTime kCMTimeNegativeInfinity{0, 0, kCMTimeFlags_Valid | kCMTimeFlags_NegativeInfinity, 0};

// A valid time of value / timescale seconds; invalid for a timescale that is not positive.
CMTime CMTimeMake(std::int64_t value, std::int32_t timescale);
// The nearest time in the given timescale (marked rounded when not exact); invalid for a timescale
// that is not positive or seconds that are not finite.
CMTime CMTimeMakeWithSeconds(double seconds, std::int32_t preferredTimescale);
// Seconds; NaN for invalid and indefinite times, infinities for the infinite ones.
double CMTimeGetSeconds(CMTime time);

bool CMTIME_IS_VALID(CMTime time);
bool CMTIME_IS_INVALID(CMTime time);
bool CMTIME_IS_INDEFINITE(CMTime time);
bool CMTIME_IS_POSITIVE_INFINITY(CMTime time);
bool CMTIME_IS_NEGATIVE_INFINITY(CMTime time);
// Valid and neither infinite nor indefinite.
bool CMTIME_IS_NUMERIC(CMTime time);

// -1, 0 or 1. Invalid times are equal to each other and less than any valid time; negative infinity
// is below every numeric time, positive infinity and then the indefinite time above.
int CMTimeCompare(CMTime time1, CMTime time2);
// The sum in the finer of the two timescales; invalid when either is invalid, indefinite when either
// is, an infinity when either is one (invalid for the sum of opposite infinities).
CMTime CMTimeAdd(CMTime addend1, CMTime addend2);

inline bool operator==(CMTime time1, CMTime time2) { return CMTimeCompare(time1, time2) == 0; }

// A span of time from a start for a duration.
struct CMTimeRange {
    CMTime start;
    CMTime duration;
};

inline constexpr CMTimeRange kCMTimeRangeZero{kCMTimeZero, kCMTimeZero};
inline constexpr CMTimeRange kCMTimeRangeInvalid{kCMTimeInvalid, kCMTimeInvalid};

CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration);
// The start plus the duration.
CMTime CMTimeRangeGetEnd(CMTimeRange range);
// Valid when start and duration are valid and the duration is not negative.
bool CMTIMERANGE_IS_VALID(CMTimeRange range);
