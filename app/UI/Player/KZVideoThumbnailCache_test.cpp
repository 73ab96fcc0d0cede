/*
 * Exercises the cache through its public interface with thumbnails that carry times but no
 * picture. The first tests pin down configuration, slot ownership, lookups, purges and the
 * reaction to app notifications with hand-computed lists. The last one runs random operations and
 * checks the shared invariants after each step. Notifications go through the default center, where
 * a cache registers itself on construction.
 */
#include "app/UI/Player/KZVideoThumbnailCache.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/foundation/ns_notification_center.h"
#include "platform/uikit/ui_application.h"

namespace {

// A negative requested time means the same as the actual one, so a test can't ask for a negative
// requested time that differs from the actual.
KZVideoThumbnailPtr thumbnailAt(double actual, double requested = -1) {
    return std::make_shared<KZVideoThumbnail>(nullptr, requested < 0 ? actual : requested, actual);
}

std::vector<double> cachedTimes(const KZVideoThumbnailCache& cache) {
    std::vector<double> times;
    for (const auto& entry : cache.entriesSortedByTime()) times.push_back(entry->sortTime());
    return times;
}

// Sorted, unique times; every slot holder in the list and flagged; the count right; the index in range.
void expectThumbnailCacheInvariants(const KZVideoThumbnailCache& cache) {
    // An ASSERT that fails here leaves just this helper, so a caller that must stop as well has to
    // wrap the call, as the random test does.
    const auto& entries = cache.entriesSortedByTime();
    // Strictly less, so two entries of equal time fail as well as a wrong order.
    for (std::size_t i = 1; i < entries.size(); ++i) ASSERT_LT(entries[i - 1]->sortTime(), entries[i]->sortTime());
    std::uint32_t held = 0;
    for (std::uint32_t slot = 0; slot < cache.maxAnchorCount(); ++slot) {
        const auto& holder = cache.anchorAtIndex(slot);
        if (!holder) continue;
        ++held;
        ASSERT_TRUE(holder->isAnchor());
        // Compares pointers, not times: a slot still naming a replaced entry of equal time would
        // fail.
        ASSERT_NE(std::find(entries.begin(), entries.end(), holder), entries.end()) << "slot " << slot;
    }
    std::uint32_t flagged = 0;
    for (const auto& entry : entries) flagged += entry->isAnchor();
    ASSERT_EQ(held, cache.anchorCount());
    // Catches a displaced holder that kept its flag, which the loop over the slots can't see.
    ASSERT_EQ(flagged, held);
    ASSERT_LE(entries.size(), cache.thumbnailCapacity());
    const auto last = cache.lastAccessedEntryIndex();
    ASSERT_TRUE(last == KZVideoThumbnailCache::kNoIndex || last < entries.size()) << last << " of " << entries.size();
    if (entries.empty()) {
        ASSERT_EQ(last, KZVideoThumbnailCache::kNoIndex);
    }
}

TEST(VideoThumbnailCacheTest, ConfigurationKeepsCapacityAndSlotsAtTwoOrMore) {
    struct Case {
        double duration;
        std::uint32_t capacity, anchors;
        std::uint32_t wantCapacity, wantSlots;
        double wantInterval;
    } cases[] = {
        {0, 0, 0, 2, 2, DBL_MIN}, {-5, 1, 9, 2, 2, DBL_MIN}, {100, 10, 50, 10, 10, 100.0 / 9},
        {100, 10, 1, 10, 2, 100}, {60, 61, 61, 61, 61, 1},
    };
    // Nine intervals lie between 10 slots, hence 100 / 9. A request for 50 slots is cut to the
    // capacity of 10 and one for 1 is raised to 2, while a clip of no length keeps a tiny positive
    // interval.
    for (const auto& c : cases) {
        KZVideoThumbnailCache cache;
        cache.configureWithTotalDuration(c.duration, c.capacity, c.anchors);
        EXPECT_EQ(cache.thumbnailCapacity(), c.wantCapacity);
        EXPECT_EQ(cache.maxAnchorCount(), c.wantSlots);
        EXPECT_DOUBLE_EQ(cache.anchorInterval(), c.wantInterval);
        EXPECT_GE(cache.totalDuration(), 0);
        // The slot at the end refers to the end of the clip, also where the interval is not exact.
        EXPECT_DOUBLE_EQ(cache.referenceTimeForAnchorIndex(c.wantSlots - 1), cache.totalDuration());
    }
    // Uses the configuration of the constructor: duration 0 and two slots.
    KZVideoThumbnailCache zero;
    EXPECT_EQ(zero.anchorIndexForSortTime(0), 0u);
    EXPECT_EQ(zero.anchorIndexForSortTime(3), 1u) << "a clip of no length puts every positive time in the last slot";
    KZVideoThumbnailCache cache;
    cache.setOverflowPurgeFactor(3);
    EXPECT_EQ(cache.overflowPurgeFactor(), 1.0f);
    cache.setOverflowPurgeFactor(-1);
    EXPECT_EQ(cache.overflowPurgeFactor(), 0.0f);
    EXPECT_EQ(cache.shortDescription().find("thumbnails=0/2, anchors=0/2, lastAccessIdx=2147483647>") != std::string::npos, true);
}

TEST(VideoThumbnailCacheTest, SlotsGoToTheNearestThumbnailAndTiesToTheNewcomer) {
    KZVideoThumbnailCache cache;
    cache.configureWithTotalDuration(100, 20, 11);  // slots every 10 s
    // 10 * 12 / 100 rounds to slot 1, whose reference time is 10, so the thumbnail is 2 s off.
    cache.cacheThumbnail(thumbnailAt(12));
    ASSERT_TRUE(cache.anchorAtIndex(1));
    EXPECT_DOUBLE_EQ(cache.anchorAtIndex(1)->sortTime(), 12);
    EXPECT_DOUBLE_EQ(cache.anchorAtIndex(1)->anchorReferenceTime(), 10);
    cache.cacheThumbnail(thumbnailAt(13));
    EXPECT_DOUBLE_EQ(cache.anchorAtIndex(1)->sortTime(), 12) << "farther from the reference time";
    // 0.8 rounds up to slot 1 as well, and 8 is 2 s from 10, just like the holder 12.
    cache.cacheThumbnail(thumbnailAt(8));
    EXPECT_DOUBLE_EQ(cache.anchorAtIndex(1)->sortTime(), 8) << "as near as the holder: the newcomer takes the slot";
    EXPECT_EQ(cache.anchorCount(), 1u);
    EXPECT_EQ(cachedTimes(cache), (std::vector<double>{8, 12, 13})) << "the old holder stays as an ordinary entry";
    EXPECT_FALSE(cache.entriesSortedByTime()[1]->isAnchor());
    // The new 12 ties with the holder 8 and takes the slot, then replaces the ordinary 12. The
    // pair for 12 goes and one for 11 comes, while the list of times stays the same.
    cache.cacheThumbnail(thumbnailAt(12, 11));
    EXPECT_EQ(cachedTimes(cache), (std::vector<double>{8, 12, 13})) << "an equal time replaces the entry";
    EXPECT_EQ(cache.cachedThumbnailForRequestedTime(11, false, false)->actualTime(), 12);
    EXPECT_FALSE(cache.cachedThumbnailForRequestedTime(12, false, false)) << "the replaced entry's pair went with it";
    expectThumbnailCacheInvariants(cache);
}

TEST(VideoThumbnailCacheTest, LookupsTakeTheNearestWithinTheTolerances) {
    KZVideoThumbnailCache empty;
    EXPECT_FALSE(empty.cachedThumbnailClosestToActualTime(5, 1e9, 1e9, true, true));
    EXPECT_EQ(empty.lastAccessedEntryIndex(), KZVideoThumbnailCache::kNoIndex) << "an empty cache never records an access";

    KZVideoThumbnailCache cache;
    cache.configureWithTotalDuration(100, 50, 2);
    // Requested times are half a second off the frame times, so a lookup that mixed up the two
    // would fail.
    for (double t : {10.0, 20.0, 30.0}) cache.cacheThumbnail(thumbnailAt(t, t + 0.5));
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double time, before, after;
        double want;  // -1: none
    } cases[] = {
        {15, inf, inf, 20},  // equal distances: the later one
        {14, inf, inf, 10}, {16, 0, inf, 20},  {14, 0, 5, -1}, {14, 4, 0, 10}, {14, 3.9, 0, -1},
        {5, inf, 5, 10},    {5, inf, 4.9, -1}, {35, 5, 0, 30}, {35, 4, inf, -1}, {20, 0, 0, 20},
    };
    // The bounds are inclusive: from 35, a tolerance before of 5 reaches 30 and one of 4 does not,
    // however large the one after, since no entry follows. The frame times are positive, so -1 can
    // stand for none.
    for (const auto& c : cases) {
        auto found = cache.cachedThumbnailClosestToActualTime(c.time, c.before, c.after, false, false);
        EXPECT_EQ(found ? found->actualTime() : -1, c.want) << c.time;
    }
    // 20 lies 9 s before and 30 lies 1 s after, both outside the tolerances; 29 would go in at
    // index 2.
    cache.cachedThumbnailClosestToActualTime(29, 0, 0.5, false, true);
    EXPECT_EQ(cache.lastAccessedEntryIndex(), 2u) << "a miss records where the time would go";
    // The insertion index is 3, one past the end, and is clipped to 2.
    cache.cachedThumbnailClosestToActualTime(99, 0, 0, false, true);
    EXPECT_EQ(cache.lastAccessedEntryIndex(), 2u) << "past the end: the last entry";
    cache.cachedThumbnailClosestToActualTime(11, 2, 2, true, false);
    EXPECT_EQ(cache.lastAccessedEntryIndex(), 0u);
    EXPECT_DOUBLE_EQ(cache.cachedThumbnailForRequestedTime(20.5, true, false)->actualTime(), 20);
    EXPECT_EQ(cache.lastAccessedEntryIndex(), 1u);
    // An entry with frame time 20 exists, but it was asked for as 20.5.
    EXPECT_FALSE(cache.cachedThumbnailForRequestedTime(20, true, true));
}

TEST(VideoThumbnailCacheTest, OverflowPurgesTheOrdinaryEntriesFarthestFromTheLastAccess) {
    KZVideoThumbnailCache cache;
    cache.configureWithTotalDuration(100, 10, 3);  // slots at 0, 50, 100
    // Each of these sits exactly on a slot's reference time, so the later ones can't displace them
    // and stay ordinary.
    for (double t : {0.0, 50.0, 100.0}) cache.cacheThumbnail(thumbnailAt(t));
    cache.removeDiscardableThumbnailsWithPurgeFactor(1);
    EXPECT_EQ(cachedTimes(cache).size(), 3u) << "a list of anchors only loses nothing";
    for (double t : {10.0, 20.0, 30.0, 40.0, 60.0, 70.0, 80.0}) cache.cacheThumbnail(thumbnailAt(t));
    ASSERT_EQ(cachedTimes(cache).size(), 10u);
    // Makes 60 the reference from which the purges below measure.
    cache.cachedThumbnailClosestToActualTime(60, 0, 0, true, false);
    // 7 * 0.2 is 1.4, so one entry goes: 10 is 50 s from 60, and 80 just 20 s.
    cache.cacheThumbnail(thumbnailAt(65));  // full: 20 % of the 7 ordinary entries go first, at least one
    EXPECT_EQ(cachedTimes(cache), (std::vector<double>{0, 20, 30, 40, 50, 60, 65, 70, 80, 100}))
        << "10 is the farthest from 60";
    // One removal before 60 moved its index from 6 to 5; 65 went in after it and changed nothing.
    EXPECT_DOUBLE_EQ(cache.entriesSortedByTime()[cache.lastAccessedEntryIndex()]->sortTime(), 60);
    // 7 * 0.5 is 3.5, truncated to 3 removals.
    cache.removeDiscardableThumbnailsWithPurgeFactor(0.5);
    EXPECT_EQ(cachedTimes(cache), (std::vector<double>{0, 40, 50, 60, 65, 70, 100}))
        << "20 and 30 are the farthest from 60, then of 40 and 80 at equal distance the later goes";
    expectThumbnailCacheInvariants(cache);
}

TEST(VideoThumbnailCacheTest, PurgesKeepTheLastAccessInsideTheShortenedList) {
    KZVideoThumbnailCache cache;
    cache.configureWithTotalDuration(100, 20, 2);
    // 101 falls into the last slot too, but 100 holds it at distance 0, so 101 is the one ordinary
    // entry.
    for (double t : {0.0, 100.0, 101.0}) cache.cacheThumbnail(thumbnailAt(t));
    cache.cachedThumbnailClosestToActualTime(101, 0, 0, true, false);
    ASSERT_EQ(cache.lastAccessedEntryIndex(), 2u);
    // 0.2 of one entry truncates to 0 and is raised to 1, so the reference itself has to go.
    cache.removeDiscardableThumbnailsWithPurgeFactor(0.2f);
    EXPECT_EQ(cachedTimes(cache), (std::vector<double>{0, 100})) << "the last accessed entry itself went";
    // Nothing before index 2 was removed, so the index stays 2 and is then clipped to the new last
    // entry.
    EXPECT_EQ(cache.lastAccessedEntryIndex(), 1u);
    expectThumbnailCacheInvariants(cache);
}

TEST(VideoThumbnailCacheTest, BackgroundKeepsAnchorsAndMemoryWarningsEmptyTheCache) {
    KZVideoThumbnailCache cache;
    cache.configureWithTotalDuration(100, 20, 3);
    // 0, 50 and 100 hold the three slots; 10 and 70 are ordinary.
    for (double t : {0.0, 10.0, 50.0, 70.0, 100.0}) cache.cacheThumbnail(thumbnailAt(t));
    auto& center = NSNotificationCenter::defaultCenter();
    // By default the background purge spares the anchors and the one for memory warnings does not,
    // so the order of the two posts matters here.
    center.postNotificationName(UIApplicationDidEnterBackgroundNotification);
    EXPECT_EQ(cachedTimes(cache), (std::vector<double>{0, 50, 100}));
    center.postNotificationName(UIApplicationDidReceiveMemoryWarningNotification);
    EXPECT_TRUE(cachedTimes(cache).empty());
    EXPECT_EQ(cache.anchorCount(), 0u);
    EXPECT_TRUE(cache.requestTimeToSortTimeMap().empty());
    // The emptied cache still has its slots, so it takes new thumbnails without being configured
    // again.
    cache.cacheThumbnail(thumbnailAt(10));
    cache.setPurgeOnMemoryWarning(false);
    center.postNotificationName(UIApplicationDidReceiveMemoryWarningNotification);
    EXPECT_EQ(cachedTimes(cache).size(), 1u);
    expectThumbnailCacheInvariants(cache);
}

TEST(VideoThumbnailCacheTest, RandomOperationsKeepTheInvariants) {
    // A fixed seed repeats the same sequence, so the round and step printed on a failure lead back
    // to it.
    std::mt19937 random(29);
    for (int round = 0; round < 40; ++round) {
        KZVideoThumbnailCache cache;
        const double duration = std::uniform_real_distribution<double>(0, 300)(random);
        // The ranges reach below the minimum of 2 and let the slots exceed the capacity, where
        // both become equal and a full list is not purged before caching.
        const auto capacity = std::uniform_int_distribution<std::uint32_t>(0, 30)(random);
        cache.configureWithTotalDuration(duration, capacity, std::uniform_int_distribution<std::uint32_t>(0, 40)(random));
        // Goes 5 s beyond both ends of the clip, to reach the first and the last slot from
        // outside.
        std::uniform_real_distribution<double> time(-5, duration + 5);
        for (int step = 0; step < 300; ++step) {
            // Six of ten operations cache, so the list tends to fill up between purges.
            const int op = std::uniform_int_distribution<int>(0, 9)(random);
            // Coarse times, so that equal times and equal distances happen.
            const double t = std::round(time(random) * 2) / 2;
            if (op < 6) cache.cacheThumbnail(thumbnailAt(t, t + 0.25));
            else if (op == 6) cache.cachedThumbnailClosestToActualTime(t, 3, 3, true, true);
            else if (op == 7) cache.cachedThumbnailForRequestedTime(t + 0.25, true, true);
            else if (op == 8) cache.removeDiscardableThumbnailsWithPurgeFactor(std::uniform_real_distribution<float>(0, 1)(random));
            else cache.purgeThumbnailsIncludingAnchors(step % 2);
            // Stops at the first broken step, since later ones would run on a damaged state.
            ASSERT_NO_FATAL_FAILURE(expectThumbnailCacheInvariants(cache)) << "round " << round << " step " << step;
        }
    }
}

}  // namespace
