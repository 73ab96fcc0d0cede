// A prefetching source stops when its streams hold what the prefetch asked for: a time span
// on every stream still fetching, a sum of bytes, or everything; percent goals become time or
// bytes of the clip, and a bandwidth goal a delivery rate for RTSP.
#include <gtest/gtest.h>

#include <vector>

#include "framework/sources/net_source_prefetch.h"

namespace {

struct PrefetchCase {
    const char* name;
    std::vector<QZPrefetchFigures> streams;
    uint32_t type;
    uint32_t value;
    QZPrefetchClip clip;
    QZPrefetchStep step;
    uint32_t typeAfter;
    uint32_t valueAfter;
};

TEST(NetSourcePrefetch, TheGoalOrTheEndOfEveryStreamEndsPrefetch)
{
    const QZPrefetchClip clip{60000, 128000, 300000, true};
    const QZPrefetchFigures fourSeconds{1000, 5000, 2000, false};
    const QZPrefetchFigures twoSeconds{1000, 3000, 1000, false};
    const QZPrefetchFigures done{0, 0, 0, true};
    const PrefetchCase cases[] = {
        {"no streams yet", {}, 1, 1000, clip, QZPrefetchStep::kGoOn, 1, 1000},
        {"every stream done", {done, done}, 1, 100000, clip, QZPrefetchStep::kEnded, 1, 100000},
        {"time reached on every stream", {fourSeconds, fourSeconds}, 1, 4000, clip, QZPrefetchStep::kEnded, 1, 4000},
        {"time short on one stream", {fourSeconds, twoSeconds}, 1, 4000, clip, QZPrefetchStep::kGoOn, 1, 4000},
        {"a done stream counts as reached", {fourSeconds, done}, 1, 4000, clip, QZPrefetchStep::kEnded, 1, 4000},
        {"bytes summed over the streams", {fourSeconds, twoSeconds}, 3, 3000, clip, QZPrefetchStep::kEnded, 3, 3000},
        {"bytes short", {fourSeconds, twoSeconds}, 3, 3001, clip, QZPrefetchStep::kGoOn, 3, 3001},
        // 5 percent of 60 s is 3 s.
        {"percent of the duration", {fourSeconds}, 2, 5, clip, QZPrefetchStep::kEnded, 1, 3000},
        // 10 percent of 128 kbit/s for 60 s is 96000 bytes.
        {"percent of the clip's bytes", {fourSeconds}, 4, 10, clip, QZPrefetchStep::kGoOn, 3, 96000},
        // 50 percent of the 300 kbit/s preference.
        {"percent of the bandwidth", {fourSeconds}, 6, 50, clip, QZPrefetchStep::kLimitRate, 5, 150000},
        {"a rate for another protocol ends", {fourSeconds}, 5, 64000, {60000, 128000, 0, false},
         QZPrefetchStep::kEnded, 5, 64000},
        {"no goal fetches until done", {fourSeconds}, 0, 0, clip, QZPrefetchStep::kGoOn, 0, 0},
    };
    for (const PrefetchCase& c : cases) {
        uint32_t ulType = c.type;
        uint32_t ulValue = c.value;
        EXPECT_EQ(PrefetchStep(c.streams, ulType, ulValue, c.clip), c.step) << c.name;
        EXPECT_EQ(ulType, c.typeAfter) << c.name;
        EXPECT_EQ(ulValue, c.valueAfter) << c.name;
    }
}

} // namespace
