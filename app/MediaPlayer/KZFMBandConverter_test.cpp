#include "app/MediaPlayer/KZFMBandConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Bands of a fake picture: converting band k fills its bytes with k + 1; an upload copies them out.
struct FakeBands {
    explicit FakeBands(int count) : converted(static_cast<std::size_t>(count) * kBytes) {}
    static constexpr std::size_t kBytes = 4096;
    std::uint8_t* band(int k) { return converted.data() + static_cast<std::size_t>(k) * kBytes; }
    bool convert(int k) {
        ++converting;
        std::fill_n(band(k), kBytes, static_cast<std::uint8_t>(k + 1));
        ++conversions;
        --converting;
        return true;
    }
    // Every byte of the band as its conversion left it, and the order bands came in.
    void upload(int k) {
        const bool whole = std::all_of(band(k), band(k) + kBytes, [k](std::uint8_t b) { return b == k + 1; });
        uploaded.push_back(whole ? k : -1 - k);
    }
    std::vector<std::uint8_t> converted;
    std::vector<int> uploaded;
    std::atomic<int> converting{0};
    std::atomic<int> conversions{0};
};

std::vector<int> sorted(std::vector<int> bands) {
    std::sort(bands.begin(), bands.end());
    return bands;
}

std::vector<int> allBands(int count) {
    std::vector<int> bands(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) bands[static_cast<std::size_t>(k)] = k;
    return bands;
}

TEST(KZFMBandConverter, EveryBandIsUploadedOnceAfterItsConversion) {
    struct Case {
        int helpers, bands, runs;
    };
    // Without helpers, with more helpers than bands, and many runs on the same helpers, which must not
    // carry a band of one run into the next.
    const Case cases[] = {{0, 1, 1}, {0, 7, 1}, {3, 1, 1}, {3, 2, 1}, {3, 40, 1}, {2, 5, 300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.helpers << " helpers, " << c.bands << " bands");
        KZFMBandConverter converter(c.helpers);
        for (int run = 0; run < c.runs; ++run) {
            FakeBands bands(c.bands);
            ASSERT_TRUE(converter.run(
                c.bands, [&](int k) { return bands.convert(k); }, [&](int k) { bands.upload(k); }));
            EXPECT_EQ(bands.converting.load(), 0);
            EXPECT_EQ(bands.conversions.load(), c.bands);
            ASSERT_EQ(sorted(bands.uploaded), allBands(c.bands));
        }
    }
}

TEST(KZFMBandConverter, ABandIsUploadedWhenItIsDoneNotWhenItIsTaken) {
    // The first band a helper takes is held until every other band is done, and this thread's first band
    // until a helper took one: all the while the held band is taken and not converted, and it is uploaded
    // whole.
    const int count = 6;
    FakeBands bands(count);
    const auto caller = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    int held = -1;
    int done = 0;
    bool callerWaited = false;
    bool waitedTooLong = false;
    const auto waitFor = [&](std::unique_lock<std::mutex>& lock, auto condition) {
        if (!changed.wait_for(lock, std::chrono::seconds(20), condition)) waitedTooLong = true;
    };
    KZFMBandConverter converter(3);
    const bool converted = converter.run(
        count,
        [&](int k) {
            {
                std::unique_lock lock(mutex);
                if (std::this_thread::get_id() == caller && !callerWaited) {
                    callerWaited = true;
                    waitFor(lock, [&] { return held >= 0; });
                } else if (std::this_thread::get_id() != caller && held < 0) {
                    held = k;
                    changed.notify_all();
                    waitFor(lock, [&] { return done == count - 1; });
                }
            }
            bands.convert(k);
            std::lock_guard lock(mutex);
            ++done;
            changed.notify_all();
            return true;
        },
        [&](int k) { bands.upload(k); });
    EXPECT_TRUE(converted);
    EXPECT_FALSE(waitedTooLong);
    EXPECT_GE(held, 0);
    EXPECT_EQ(sorted(bands.uploaded), allBands(count));
}

TEST(KZFMBandConverter, ARefusedBandFailsTheRunAndNothingRunsOnAfterIt) {
    struct Case {
        int helpers, refused;
    };
    const Case cases[] = {{0, 0}, {0, 3}, {3, 0}, {3, 9}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.helpers << " helpers, band " << c.refused << " refused");
        const int count = 10;
        FakeBands bands(count);
        std::atomic<int> calls{0};
        {
            KZFMBandConverter converter(c.helpers);
            const bool converted = converter.run(
                count,
                [&](int k) {
                    ++calls;
                    return k != c.refused && bands.convert(k);
                },
                [&](int k) { bands.upload(k); });
            EXPECT_FALSE(converted);
            // Every band was taken once, and nothing the run took is still converting once it returned.
            EXPECT_EQ(calls.load(), count);
            EXPECT_EQ(bands.converting.load(), 0);
            EXPECT_EQ(std::count(bands.uploaded.begin(), bands.uploaded.end(), c.refused), 0);
            // Alone, bands are converted in order and nothing after the refused one is uploaded.
            if (c.helpers == 0) {
                EXPECT_EQ(bands.uploaded, allBands(c.refused));
            }
        }
        // Once the helpers are gone: none of them converted a band of the run late.
        EXPECT_EQ(calls.load(), count);
    }
}

}  // namespace
