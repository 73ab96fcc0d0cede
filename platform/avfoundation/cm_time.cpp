/*
 * Implements arithmetic on rational times, where the flags decide first and the numbers count only
 * for numeric times. Validity is tested before the other flags, since an invalid time has no
 * further meaning. Comparison sorts times by rank and compares values only between two numeric
 * ones. Addition settles the special times in a fixed order, then works on a common timescale and
 * leaves whole numbers only when that timescale does not fit.
 */
#include "platform/avfoundation/cm_time.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

// Where a time stands among the non-numeric ones, for ordering: invalid lowest, then negative
// infinity, numeric times, positive infinity and the indefinite time.
int rank(CMTime time) {
    // What is left after the four tests is numeric, so a new special flag would need a test of its
    // own here.
    if (!CMTIME_IS_VALID(time)) return 0;
    if (CMTIME_IS_NEGATIVE_INFINITY(time)) return 1;
    if (CMTIME_IS_POSITIVE_INFINITY(time)) return 3;
    if (CMTIME_IS_INDEFINITE(time)) return 4;
    return 2;
}

}  // namespace

CMTime CMTimeMake(std::int64_t value, std::int32_t timescale) {
    // Keeps zero out of the divisions in CMTimeGetSeconds and CMTimeAdd.
    if (timescale <= 0) return kCMTimeInvalid;
    return CMTime{value, timescale, kCMTimeFlags_Valid, 0};
}

CMTime CMTimeMakeWithSeconds(double seconds, std::int32_t preferredTimescale) {
    if (preferredTimescale <= 0 || !std::isfinite(seconds)) return kCMTimeInvalid;
    const double exact = seconds * preferredTimescale;
    // The largest int64 becomes 2^63 as a double, one more than fits, so equality must be refused
    // as well.
    if (std::fabs(exact) >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) return kCMTimeInvalid;
    const double rounded = std::round(exact);
    CMTime time = CMTimeMake(static_cast<std::int64_t>(rounded), preferredTimescale);
    // Halves round away from zero: 0.25 s at timescale 10 is 2.5, stored as 3 and marked as
    // rounded.
    if (rounded != exact) time.flags |= kCMTimeFlags_HasBeenRounded;
    return time;
}

double CMTimeGetSeconds(CMTime time) {
    // The special times have timescale 0, so they must be handled before the division below.
    if (!CMTIME_IS_VALID(time) || CMTIME_IS_INDEFINITE(time)) return std::numeric_limits<double>::quiet_NaN();
    if (CMTIME_IS_POSITIVE_INFINITY(time)) return std::numeric_limits<double>::infinity();
    if (CMTIME_IS_NEGATIVE_INFINITY(time)) return -std::numeric_limits<double>::infinity();
    return static_cast<double>(time.value) / time.timescale;
}

bool CMTIME_IS_VALID(CMTime time) { return (time.flags & kCMTimeFlags_Valid) != 0; }
bool CMTIME_IS_INVALID(CMTime time) { return !CMTIME_IS_VALID(time); }
bool CMTIME_IS_INDEFINITE(CMTime time) {
    return CMTIME_IS_VALID(time) && (time.flags & kCMTimeFlags_Indefinite) != 0;
}
bool CMTIME_IS_POSITIVE_INFINITY(CMTime time) {
    return CMTIME_IS_VALID(time) && (time.flags & kCMTimeFlags_PositiveInfinity) != 0;
}
bool CMTIME_IS_NEGATIVE_INFINITY(CMTime time) {
    return CMTIME_IS_VALID(time) && (time.flags & kCMTimeFlags_NegativeInfinity) != 0;
}
bool CMTIME_IS_NUMERIC(CMTime time) { return rank(time) == 2; }

int CMTimeCompare(CMTime time1, CMTime time2) {
    const int rank1 = rank(time1);
    const int rank2 = rank(time2);
    if (rank1 != rank2) return rank1 < rank2 ? -1 : 1;
    // Equal ranks other than numeric mean the same special time, so their values are not looked
    // at.
    if (rank1 != 2) return 0;
    // value1 / scale1 against value2 / scale2, cross-multiplied in 128 bits.
    const __int128 left = static_cast<__int128>(time1.value) * time2.timescale;
    // Timescales of numeric times are positive, so multiplying keeps the order. A 64-bit product
    // could overflow.
    const __int128 right = static_cast<__int128>(time2.value) * time1.timescale;
    return left < right ? -1 : (left > right ? 1 : 0);
}

CMTime CMTimeAdd(CMTime addend1, CMTime addend2) {
    // The order of these checks sets the precedence: invalid beats indefinite, and indefinite
    // beats the infinities.
    if (!CMTIME_IS_VALID(addend1) || !CMTIME_IS_VALID(addend2)) return kCMTimeInvalid;
    if (CMTIME_IS_INDEFINITE(addend1) || CMTIME_IS_INDEFINITE(addend2)) return kCMTimeIndefinite;
    const bool positive = CMTIME_IS_POSITIVE_INFINITY(addend1) || CMTIME_IS_POSITIVE_INFINITY(addend2);
    const bool negative = CMTIME_IS_NEGATIVE_INFINITY(addend1) || CMTIME_IS_NEGATIVE_INFINITY(addend2);
    if (positive && negative) return kCMTimeInvalid;
    if (positive) return kCMTimePositiveInfinity;
    if (negative) return kCMTimeNegativeInfinity;
    // The least common multiple keeps the sum exact: 1/2 + 1/3 becomes 3/6 + 2/6 = 5/6. Computed
    // in 64 bits, it cannot overflow for two 32-bit timescales.
    const std::int64_t scale = std::lcm<std::int64_t>(addend1.timescale, addend2.timescale);
    // The common scale does not fit a timescale, so the sum is taken in seconds and rounded to the
    // larger of the two scales.
    if (scale > std::numeric_limits<std::int32_t>::max()) {
        return CMTimeMakeWithSeconds(CMTimeGetSeconds(addend1) + CMTimeGetSeconds(addend2),
                                     std::max(addend1.timescale, addend2.timescale));
    }
    const __int128 sum = static_cast<__int128>(addend1.value) * (scale / addend1.timescale) +
                         static_cast<__int128>(addend2.value) * (scale / addend2.timescale);
    // A sum outside 64 bits becomes the infinity of its sign instead of wrapping around.
    if (sum > std::numeric_limits<std::int64_t>::max() || sum < std::numeric_limits<std::int64_t>::min())
        return sum > 0 ? kCMTimePositiveInfinity : kCMTimeNegativeInfinity;
    CMTime time = CMTimeMake(static_cast<std::int64_t>(sum), static_cast<std::int32_t>(scale));
    // An exact sum of a rounded time is still inexact, so the mark is carried over.
    time.flags |= (addend1.flags | addend2.flags) & kCMTimeFlags_HasBeenRounded;
    return time;
}

CMTimeRange CMTimeRangeMake(CMTime start, CMTime duration) { return CMTimeRange{start, duration}; }

CMTime CMTimeRangeGetEnd(CMTimeRange range) { return CMTimeAdd(range.start, range.duration); }

bool CMTIMERANGE_IS_VALID(CMTimeRange range) {
    // An infinite or indefinite duration passes, as both rank above zero; negative infinity does
    // not.
    return CMTIME_IS_VALID(range.start) && CMTIME_IS_VALID(range.duration) &&
           CMTimeCompare(range.duration, kCMTimeZero) >= 0;
}
