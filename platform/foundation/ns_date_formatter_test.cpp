/*
 * Exercises the date formatter in four ways: round trips through a fixed pattern, locale and
 * calendar effects on output, patterns built from templates, and one instance used by several
 * threads at once. Most tests get a configured instance from the formatter helper. The formatting
 * checks share the instant 1367836496, which is Monday 6 May 2013, 10:34:56 GMT.
 */
#include "platform/foundation/ns_date_formatter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Text in single quotes is literal, so GMT is printed whatever zone the formatter has. The zone
// must be set to GMT for the output to be true.
const char* const kRFC1123 = "EEE',' dd MMM yyyy HH':'mm':'ss 'GMT'";

// The zone name must be one that timeZoneWithName knows, because its result is dereferenced
// directly.
std::unique_ptr<NSDateFormatter> formatter(const std::string& format, const std::string& locale,
                                           const std::string& zone) {
    auto result = std::make_unique<NSDateFormatter>();
    result->setDateFormat(format);
    result->setLocale(NSLocale(locale));
    result->setTimeZone(*NSTimeZone::timeZoneWithName(zone));
    return result;
}

TEST(NSDateFormatterTest, FormatsAndParsesAFixedFormat) {
    auto rfc = formatter(kRFC1123, "en_US", "GMT");
    NSDate date = NSDate::dateWithTimeIntervalSince1970(1367836496);
    EXPECT_EQ(rfc->stringFromDate(date), "Mon, 06 May 2013 10:34:56 GMT");
    auto parsed = rfc->dateFromString("Mon, 06 May 2013 10:34:56 GMT");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, date);
    EXPECT_FALSE(rfc->dateFromString(""));
    EXPECT_FALSE(rfc->dateFromString("yesterday"));
    // Parsing has to consume the whole string, so a valid date followed by other text is refused.
    EXPECT_FALSE(rfc->dateFromString("Mon, 06 May 2013 10:34:56 GMT and more"));
}

TEST(NSDateFormatterTest, LocaleCalendarAndSymbols) {
    NSDate date = NSDate::dateWithTimeIntervalSince1970(1367836496);
    EXPECT_EQ(formatter("EEEE d MMMM", "de_DE", "GMT")->stringFromDate(date), "Montag 6 Mai");
    auto thai = formatter("yyyy", "th_TH", "GMT");
    // The Thai locale brings the Buddhist calendar, 543 years ahead: 2013 + 543 = 2556. Setting
    // the calendar explicitly then overrides the locale's choice.
    EXPECT_EQ(thai->stringFromDate(date), "2556");
    thai->setCalendarIdentifier("gregorian");
    EXPECT_EQ(thai->stringFromDate(date), "2013");
    auto clock = formatter("h a", "en_US", "GMT");
    EXPECT_EQ(clock->stringFromDate(date), "10 AM");
    clock->setAMSymbol("vorm.");
    EXPECT_EQ(clock->stringFromDate(date), "10 vorm.");
    // Five hours east turns 10:34 into 15:34, so the same instant now needs the PM symbol.
    clock->setTimeZone(NSTimeZone::timeZoneForSecondsFromGMT(5 * 3600));
    clock->setPMSymbol("nachm.");
    EXPECT_EQ(clock->stringFromDate(date), "3 nachm.");
}

TEST(NSDateFormatterTest, FormatsFromTemplates) {
    EXPECT_EQ(NSDateFormatter::dateFormatFromTemplate("MMMM d", NSLocale("en_US")), "MMMM d");
    EXPECT_EQ(NSDateFormatter::dateFormatFromTemplate("MMMM d", NSLocale("de_DE")), "d. MMMM");
    auto finnish = NSDateFormatter::dateFormatFromTemplate("h:m", NSLocale("fi_FI"));
    ASSERT_TRUE(finnish);
    EXPECT_NE(finnish->find("h.mm"), std::string::npos);
}

TEST(NSDateFormatterTest, OneFormatterSharedAcrossThreads) {
    auto rfc = formatter(kRFC1123, "en_US", "GMT");
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Each thread works on its own day and each pass on its own second, so a result
                // leaking between threads would show up as a mismatch.
                NSDate date = NSDate::dateWithTimeIntervalSince1970(1367836496.0 + t * 86400 + i);
                auto back = rfc->dateFromString(rfc->stringFromDate(date));
                if (!back || *back != date) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
}

}  // namespace
