/*
 * Checks the date conversions under chosen time zones and locales, which ScopedEnvironment sets
 * for each test. Expected instants come from utc(), which computes them with a Gregorian calendar
 * in UTC, so they do not depend on the zone or locale under test.
 */
#include "app/Categories/NSDate+KZ.h"

#include <gtest/gtest.h>

#include "app/Categories/test_environment.h"
#include "platform/foundation/ns_calendar.h"

namespace {

double utc(int year, int month, int day, int hour, int minute, int second) {
    NSCalendar calendar("gregorian", *NSTimeZone::timeZoneWithName("UTC"));
    return calendar.dateFromComponents({year, month, day, hour, minute, second})->timeIntervalSince1970();
}

TEST(NSDateKZTest, ISO8601Reading) {
    ScopedEnvironment environment;
    // A zone away from GMT with a half-hour offset, so that a mix-up of local time and UTC, or a
    // lost minute part, changes the result.
    environment.set("TZ", "Asia/Kolkata");
    struct Case {
        const char* text;
        double expected;
    };
    // An offset is subtracted to reach UTC: 12:34 at +02:00 is 10:34, and 12:34 at -05:30 is
    // 18:04. An unknown letter such as "X" counts as UTC, like no designator at all. The date
    // alone is the one row that uses the local zone: midnight at +5:30 is 18:30 on the 5th.
    const Case cases[] = {
        {"2013-05-06T12:34:56+0200", utc(2013, 5, 6, 10, 34, 56)},
        {"2013-05-06T12:34:56+02:00", utc(2013, 5, 6, 10, 34, 56)},
        {"2013-05-06T12:34:56-05:30", utc(2013, 5, 6, 18, 4, 56)},
        {"2013-05-06T12:34:56+02", utc(2013, 5, 6, 10, 34, 56)},
        {"2013-05-06T12:34:56Z", utc(2013, 5, 6, 12, 34, 56)},
        {"2013-05-06T12:34:56U", utc(2013, 5, 6, 12, 34, 56)},
        {"2013-05-06T12:34:56", utc(2013, 5, 6, 12, 34, 56)},
        {"2013-05-06T12:34:56X", utc(2013, 5, 6, 12, 34, 56)},
        {"2013-05-06T12:34:56.789+02:00", utc(2013, 5, 6, 10, 34, 56)},
        {"2013-05-06T12:34:56.7Z", utc(2013, 5, 6, 12, 34, 56)},
        {"2013-05-06T12:34:56.789", utc(2013, 5, 6, 12, 34, 56)},
        {"2013-05-06T12:34+02:00", utc(2013, 5, 6, 10, 34, 0)},
        {"2013-05-06T12:34Z", utc(2013, 5, 6, 12, 34, 0)},
        {"2013-05-06T12:34", utc(2013, 5, 6, 12, 34, 0)},
        {"2013-05-06", utc(2013, 5, 5, 18, 30, 0)},
        {"2013-05-06T12", utc(2013, 5, 6, 0, 0, 0)},  // the "2" at 12 is taken as designator
    };
    for (const Case& c : cases) {
        auto date = dateFromISO8601String(c.text);
        ASSERT_TRUE(date) << c.text;
        EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), c.expected) << c.text;
    }
    // Texts cut short before the day or inside the offset still give a date; its value is not
    // checked, only that reading past the end is avoided and a result comes back.
    for (const char* shortText : {"", "2013", "2013-05-0", "2013-05-06T12:34:56+", "2013-05-06T12:34:56+0"}) {
        EXPECT_TRUE(dateFromISO8601String(shortText)) << shortText;
    }
}

TEST(NSDateKZTest, ISO8601WritingIsGregorianInAnyLocale) {
    ScopedEnvironment environment;
    NSDate date = NSDate::dateWithTimeIntervalSince1970(utc(2013, 5, 6, 10, 34, 56));
    // Locales whose own conventions differ: Thai dates count Buddhist years, where 2013 is 2556,
    // Egyptian Arabic may use other digits, and the last one names the Japanese calendar.
    for (const char* locale : {"en_US", "th_TH", "ar_EG", "ja_JP@calendar=japanese"}) {
        environment.setLocale(locale);
        EXPECT_EQ(UTCISO8601String(date), "2013-05-06T10:34:56Z") << locale;
    }
    // A year below 1000 must be padded to four digits.
    EXPECT_EQ(UTCISO8601String(NSDate::dateWithTimeIntervalSince1970(utc(33, 1, 2, 3, 4, 5))), "0033-01-02T03:04:05Z");
}

TEST(NSDateKZTest, RFC1123RoundTripInEnglishUnderAnotherLocale) {
    ScopedEnvironment environment;
    environment.setLocale("de_DE");
    NSDate date = NSDate::dateWithTimeIntervalSince1970(utc(2013, 5, 6, 10, 34, 56));
    EXPECT_EQ(RFC1123StringFromDate(date), "Mon, 06 May 2013 10:34:56 GMT");
    EXPECT_EQ(dateFromRFC1123String("Mon, 06 May 2013 10:34:56 GMT"), date);
    EXPECT_FALSE(RFC1123StringFromDate(std::nullopt));
    EXPECT_FALSE(dateFromRFC1123String(std::nullopt));
    EXPECT_FALSE(dateFromRFC1123String(""));
    // German day and month names must fail although the current locale is German, as the formatter
    // is fixed to English.
    EXPECT_FALSE(dateFromRFC1123String("Mo, 06 Mai 2013 10:34:56 GMT"));
}

TEST(NSDateKZTest, DateAsStringWithSymbols) {
    ScopedEnvironment environment;
    environment.set("TZ", "UTC");
    environment.setLocale("en_US");
    NSDate morning = NSDate::dateWithTimeIntervalSince1970(utc(2013, 5, 6, 9, 5, 0));
    NSDate evening = NSDate::dateWithTimeIntervalSince1970(utc(2013, 5, 6, 21, 5, 0));
    EXPECT_EQ(dateAsString(morning, "h:mm a"), "9:05 AM");
    EXPECT_EQ(dateAsString(evening, "h:mm a", "vorm.", "nachm."), "9:05 nachm.");
    // The symbols set by the call above must not stick to the shared formatter; the short overload
    // sets "AM" and "PM" again.
    EXPECT_EQ(dateAsString(evening, "h:mm a"), "9:05 PM");
}

TEST(NSDateKZTest, MidnightInTheLocalZone) {
    ScopedEnvironment environment;
    environment.set("TZ", "Asia/Kolkata");
    environment.setLocale("en_US");
    NSDate evening = NSDate::dateWithTimeIntervalSince1970(utc(2013, 5, 6, 20, 0, 0));  // 01:30 on the 7th there
    // The local day is already the 7th, and its midnight at +5:30 is 18:30 UTC on the 6th.
    EXPECT_DOUBLE_EQ(midnight(evening).timeIntervalSince1970(), utc(2013, 5, 6, 18, 30, 0));
}

}  // namespace
