/*
 * Checks that the cache returns one formatter per combination of inputs and that the shared RFC
 * 1123 formatter stays correct beside other users and under concurrent calls. The first two tests
 * build a cache of their own, while the RFC 1123 tests go through the process-wide one, whose
 * content outlives a single test.
 */
#include "app/Categories/KZDateFormatterCache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app/Categories/NSDate+KZ.h"
#include "app/Categories/NSDateFormatter+KZ.h"
#include "app/Categories/test_environment.h"

namespace {

TEST(KZDateFormatterCacheTest, OneFormatterPerFormatLocaleAndZone) {
    KZDateFormatterCache cache;
    auto first = cache.dateFormatterWithFormat("MMMM d");
    // Comparing pointers proves a cache hit; equal settings alone would not.
    EXPECT_EQ(cache.dateFormatterWithFormat("MMMM d"), first);
    auto german = cache.dateFormatterWithFormat("MMMM d", "de_DE", std::nullopt);
    EXPECT_NE(german, first);
    EXPECT_EQ(german->locale().localeIdentifier(), "de_DE");
    EXPECT_EQ(german->dateFormat(), "MMMM d");
    auto inGMT = cache.dateFormatterWithFormat("MMMM d", "de_DE", "GMT");
    EXPECT_NE(inGMT, german);
    EXPECT_EQ(inGMT->timeZone().name(), "GMT");
}

TEST(KZDateFormatterCacheTest, WithoutLocaleTheFormatIsATemplateForTheCurrentLocale) {
    ScopedEnvironment environment;
    environment.setLocale("de_DE");
    KZDateFormatterCache cache;
    EXPECT_EQ(cache.dateFormatterWithFormat("MMMM d")->dateFormat(), "d. MMMM");
    EXPECT_EQ(cache.dateFormatterWithFormat("MMMM yyyy")->dateFormat(), "MMMM yyyy");
}

TEST(KZDateFormatterCacheTest, RFC1123FormatterKeepsEnglishAndGMTWhateverCameFirst) {
    ScopedEnvironment environment;
    environment.setLocale("de_DE");
    // The same text that RFC1123DateFormatter asks for, requested first without locale or zone, so
    // only those two parts of the key can keep the formatters apart.
    const char* format = "EEE',' dd MMM yyyy HH':'mm':'ss 'GMT'";
    auto plain = KZDateFormatterCache::sharedDateFormatterCache()->dateFormatterWithFormat(format);
    auto rfc = RFC1123DateFormatter();
    EXPECT_NE(rfc, plain);
    EXPECT_EQ(rfc->locale().localeIdentifier(), "en_US");
    EXPECT_EQ(rfc->timeZone().name(), "GMT");
    EXPECT_EQ(RFC1123DateFormatter(), rfc);
}

TEST(KZDateFormatterCacheTest, RFC1123FromManyThreadsAtOnce) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i) {
                // Whole seconds, since the format has no fraction and the round trip must be
                // exact. As i stays below 3600, t * 3600 + i differs for each pass, so a result
                // mixed up between threads would show.
                NSDate date = NSDate::dateWithTimeIntervalSince1970(1367836496.0 + t * 3600 + i);
                auto text = RFC1123StringFromDate(date);
                auto back = dateFromRFC1123String(text);
                if (!back || *back != date) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
}

}  // namespace
