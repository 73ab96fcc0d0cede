#include "framework/runtime/utc_time_rep.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Sets TZ for the scope of a test and restores the previous value.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        const char* previous = std::getenv("TZ");
        m_bHadPrevious = previous != nullptr;
        if (previous)
            m_previous = previous;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_bHadPrevious)
            setenv("TZ", m_previous.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_bHadPrevious = false;
    std::string m_previous;
};

struct DateCase {
    const char* text;
    int32_t expected;
};

TEST(UTCTimeRepTest, ReadsTheHttpDateForms)
{
    const DateCase cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
        {"sun, 06 nov 1994 08:49:37 gmt", 784111777},
        {"19941106T084937Z", 784111777},
        {"Sun, 06 Nov 1994 08:49:37", -1},
        {"Sun, 6 Nov 1994 08:49:37 GMT", -1},
        {"Sun, 06 Nov 05 08:49:37 GMT", -1},
        {"Sun, 06 Nov 194 08:49:37 GMT", -1},
        {"Sun, 06 Nov 1994 08-49-37 GMT", -1},
        {"Sun, 06 Xyz 1994 08:49:37 GMT", -1},
        {"Sun, 06 Nov 1994 08:49:37 UTC", -1},
        {"20380101T000000Z", -1},
        {"20371231T235959Z", 2145916799},
        {"1994110T084937Z", -1},
        {"19941106T084937ZZ", -1},
        {"19941106T0849a7Z", -1},
        {"Thu, 29 Feb 1996 00:00:00 GMT", 825552000},
        {"Thu, 29 Feb 1995 00:00:00 GMT", -1},
        {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
        {"Fri, 01 Mar 1996 00:00:00 GMT", 825638400},
        {"Mon, 06 Nov 1994 24:00:00 GMT", -1},
        {"Xyz, 06 Nov 1994 08:49:37 GMT", -1},
        {"Sun", -1},
        {"", -1},
    };
    for (const DateCase& c : cases) {
        UTCTimeRep rep(c.text);
        EXPECT_EQ(rep.asUTCTimeT(), c.expected) << c.text;
        EXPECT_EQ(rep.fromString(c.text), c.expected == -1 ? -1 : 0) << c.text;
    }
    UTCTimeRep rep(static_cast<const char*>(nullptr));
    EXPECT_EQ(rep.asUTCTimeT(), -1);
}

TEST(UTCTimeRepTest, AsctimeFormReadsLocalTime)
{
    ScopedTimeZone zone("EST5");
    UTCTimeRep rep("Sun Nov  6 08:49:37 1994");
    EXPECT_EQ(rep.asUTCTimeT(), 784111777 + 5 * 3600);
    EXPECT_EQ(rep.fromString("Sun Nov 16 08:49:37 1994"), 0);
    EXPECT_EQ(rep.asUTCTimeT(), 784111777 + 10 * 86400 + 5 * 3600);
    EXPECT_EQ(rep.fromString("Sun Nov 6 08:49:37 19945"), -1);
    EXPECT_EQ(rep.fromString("Sun Nov  6 08:49:37"), -1);
}

TEST(UTCTimeRepTest, AsctimeConversionGivingMinusOneFails)
{
    ScopedTimeZone zone("UTC0");
    UTCTimeRep rep("Wed Dec 31 23:59:59 1969");
    EXPECT_EQ(rep.asUTCTimeT(), -1);
    EXPECT_EQ(rep.fromString("Wed Dec 31 23:59:59 1969"), -1);
    EXPECT_EQ(rep.fromString("Thu Jan  1 00:00:00 1970"), 0);
    EXPECT_EQ(rep.asUTCTimeT(), 0);
}

TEST(UTCTimeRepTest, WritesRfc1123WithEnglishNames)
{
    UTCTimeRep known(784111777, true);
    EXPECT_STREQ(known.asRFC1123String(), "Sun, 06 Nov 1994 08:49:37 GMT");
    UTCTimeRep invalid(-1, true);
    EXPECT_STREQ(invalid.asRFC1123String(), "");
    UTCTimeRep leap(825552000, true);
    EXPECT_STREQ(leap.asRFC1123String(), "Thu, 29 Feb 1996 00:00:00 GMT");
    UTCTimeRep roundTrip(leap.asRFC1123String());
    EXPECT_EQ(roundTrip.asUTCTimeT(), 825552000);
}

TEST(UTCTimeRepTest, LocalFlagReadsTheUtcFieldsAsLocalTime)
{
    ScopedTimeZone zone("EST5");
    UTCTimeRep rep(784111777, false);
    EXPECT_EQ(rep.asUTCTimeT(), 784111777 + 5 * 3600);
}

TEST(MktimeGmtTest, ChecksFieldsAndCountsLeapDays)
{
    EXPECT_EQ(mktime_gmt(nullptr), -1);
    tm fields{};
    fields.tm_year = 72;
    fields.tm_mon = 1;
    fields.tm_mday = 29;
    EXPECT_EQ(mktime_gmt(&fields), 68169600);
    fields.tm_year = 69;
    EXPECT_EQ(mktime_gmt(&fields), -1);
    fields.tm_year = 137;
    fields.tm_mon = 11;
    fields.tm_mday = 31;
    fields.tm_sec = 61;
    EXPECT_EQ(mktime_gmt(&fields), 2145830400 + 61);
    fields.tm_sec = 62;
    EXPECT_EQ(mktime_gmt(&fields), -1);
    fields.tm_sec = 0;
    fields.tm_mon = 12;
    EXPECT_EQ(mktime_gmt(&fields), -1);
    fields.tm_mon = 10;
    fields.tm_mday = 31;
    EXPECT_EQ(mktime_gmt(&fields), -1);
}

} // namespace
