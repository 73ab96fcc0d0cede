/*
 * Checks locale lookup, number symbols, time zones and calendars against known values. Several
 * tests change environment variables, which belong to the whole process, so they use a guard
 * object that restores them and resets the current locale when it leaves scope. The current locale
 * is cached and must be reset after the variables change; the language list and the local time
 * zone are expected to follow the environment without that.
 */
#include "platform/foundation/ns_locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/foundation/ns_calendar.h"
#include "platform/foundation/ns_notification_center.h"
#include "platform/foundation/ns_number_formatter.h"
#include "platform/foundation/ns_time_zone.h"

namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnvironment {
public:
    // Saves a name's value on its first change only, so setting LANGUAGE twice in one test still
    // restores the value from before the test. A null value removes the variable, which differs
    // from setting it to an empty string.
    void set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnvironment() {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
        // Has to follow the loop: the empty identifier makes the locale read the environment
        // again, which must hold the old values by then. It also posts the change notification.
        NSLocale::setCurrentLocaleIdentifier("");
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(NSLocaleTest, CurrentLocaleComesFromTheEnvironmentInOrder) {
    struct Case {
        const char* all;
        const char* time;
        const char* lang;
        const char* expected;
    };
    // The second row has an empty LC_ALL, which is passed over, and an LC_TIME whose encoding and
    // modifier are both cut off.
    const Case cases[] = {
        {"fi_FI.UTF-8", "de_DE.UTF-8", "en_GB.UTF-8", "fi_FI"},
        {"", "de_DE.UTF-8@euro", "en_GB.UTF-8", "de_DE"},
        {nullptr, nullptr, "en_GB.UTF-8", "en_GB"},
        {nullptr, nullptr, "C", "en_US_POSIX"},
        {nullptr, nullptr, "POSIX", "en_US_POSIX"},
        {nullptr, nullptr, nullptr, "en_US_POSIX"},
    };
    for (const Case& c : cases) {
        ScopedEnvironment environment;
        environment.set("LC_ALL", c.all);
        environment.set("LC_TIME", c.time);
        environment.set("LANG", c.lang);
        // Drops the identifier cached by the previous row; without this the new variables would
        // have no effect.
        NSLocale::setCurrentLocaleIdentifier("");
        EXPECT_EQ(NSLocale::currentLocale().localeIdentifier(), c.expected) << (c.lang ? c.lang : "none");
    }
}

TEST(NSLocaleTest, ChangingTheLocalePostsTheNotification) {
    ScopedEnvironment environment;
    int posts = 0;
    NSNotificationCenter::defaultCenter().addObserver(&posts, NSCurrentLocaleDidChangeNotification, Value(),
                                                      [&](const NSNotification&) { ++posts; });
    NSLocale::setCurrentLocaleIdentifier("de_DE");
    EXPECT_EQ(NSLocale::currentLocale().localeIdentifier(), "de_DE");
    EXPECT_EQ(posts, 1);
    // Must happen before the scope ends. posts is destroyed before environment, whose destructor
    // posts the notification again, and the block would then write to a dead variable.
    NSNotificationCenter::defaultCenter().removeObserver(&posts);
}

TEST(NSLocaleTest, PreferredLanguagesFromLanguageVariable) {
    ScopedEnvironment environment;
    environment.set("LANGUAGE", "de_DE:fr::en");
    EXPECT_EQ(NSLocale::preferredLanguages(), (std::vector<std::string>{"de-DE", "fr", "en"}));
    environment.set("LANGUAGE", nullptr);
    EXPECT_TRUE(NSLocale::preferredLanguages().empty());
}

TEST(NSLocaleTest, CanonicalIdentifiersAndParts) {
    EXPECT_EQ(NSLocale::canonicalLanguageIdentifierFromString("en_US"), "en-US");
    EXPECT_EQ(NSLocale::canonicalLanguageIdentifierFromString("de"), "de");
    EXPECT_EQ(NSLocale::canonicalLanguageIdentifierFromString("zh_Hans_CN"), "zh-Hans-CN");
    NSLocale german("de_DE");
    EXPECT_EQ(german.languageCode(), "de");
    EXPECT_EQ(german.countryCode(), "DE");
    EXPECT_EQ(german.calendarIdentifier(), "gregorian");
    // No calendar keyword here: the region alone selects the Buddhist calendar.
    EXPECT_EQ(NSLocale("th_TH").calendarIdentifier(), "buddhist");
}

TEST(NSNumberFormatterTest, SymbolsOfTheLocale) {
    NSNumberFormatter us(NSLocale("en_US"));
    EXPECT_EQ(us.decimalSeparator(), ".");
    EXPECT_EQ(us.minusSign(), "-");
    EXPECT_EQ(us.percentSymbol(), "%");
    EXPECT_EQ(NSNumberFormatter(NSLocale("de_DE")).decimalSeparator(), ",");
}

TEST(NSTimeZoneTest, AbbreviationsNamesAndOffsets) {
    ASSERT_TRUE(NSTimeZone::timeZoneWithAbbreviation("GMT"));
    EXPECT_EQ(NSTimeZone::timeZoneWithAbbreviation("GMT")->secondsFromGMT(), 0);
    ASSERT_TRUE(NSTimeZone::timeZoneWithAbbreviation("UTC"));
    EXPECT_EQ(NSTimeZone::timeZoneWithAbbreviation("UTC")->secondsFromGMT(), 0);
    EXPECT_FALSE(NSTimeZone::timeZoneWithAbbreviation("XYZ"));
    EXPECT_FALSE(NSTimeZone::timeZoneWithName("Nowhere/Special"));
    EXPECT_EQ(NSTimeZone::timeZoneForSecondsFromGMT(19800).secondsFromGMT(), 19800);
    EXPECT_EQ(NSTimeZone::timeZoneForSecondsFromGMT(-3600).secondsFromGMT(), -3600);
    NSDate winter = NSDate::dateWithTimeIntervalSince1970(1358000000);  // January 2013
    NSDate summer = NSDate::dateWithTimeIntervalSince1970(1373000000);  // July 2013
    // Central Europe is one hour ahead in winter and two in summer, so the abbreviation must give
    // a zone with daylight saving rules, not a fixed offset.
    EXPECT_EQ(NSTimeZone::timeZoneWithAbbreviation("CET")->secondsFromGMTForDate(winter), 3600);
    EXPECT_EQ(NSTimeZone::timeZoneWithAbbreviation("CET")->secondsFromGMTForDate(summer), 7200);
}

TEST(NSTimeZoneTest, LocalZoneFollowsTZ) {
    ScopedEnvironment environment;
    environment.set("TZ", "Asia/Kolkata");
    EXPECT_EQ(NSTimeZone::localTimeZone().secondsFromGMT(), 19800);
    // The leading colon is part of the TZ syntax and must not appear in the name. The second value
    // also shows that the first zone was not kept.
    environment.set("TZ", ":UTC");
    EXPECT_EQ(NSTimeZone::localTimeZone().name(), "UTC");
}

TEST(NSCalendarTest, ComponentsAndStartOfDay) {
    // 19800 seconds is 5 h 30 min, so local midnight on 6 May falls on the previous day in UTC; a
    // start of day computed in UTC would give another instant.
    NSCalendar gregorian("gregorian", NSTimeZone::timeZoneForSecondsFromGMT(19800));
    auto date = gregorian.dateFromComponents({2013, 5, 6, 0, 0, 0});
    ASSERT_TRUE(date);
    EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), 1367778600);  // 2013-05-05 18:30 UTC
    NSDate noon = date->dateByAddingTimeInterval(12 * 3600 + 17);
    EXPECT_EQ(gregorian.startOfDayForDate(noon), *date);
    NSDateComponents parts = gregorian.components(noon);
    EXPECT_EQ(parts.year, 2013);
    EXPECT_EQ(parts.month, 5);
    EXPECT_EQ(parts.day, 6);
    EXPECT_EQ(parts.hour, 12);
    EXPECT_EQ(parts.second, 17);
    NSCalendar buddhist("buddhist", NSTimeZone::timeZoneForSecondsFromGMT(0));
    // The Buddhist year count runs 543 ahead: 2013 + 543 = 2556.
    EXPECT_EQ(buddhist.components(noon).year, 2556);
}

}  // namespace
