/*
 * Checks parsing against a table of texts, then numbers too large for the fields, then the
 * conversion to milliseconds and the difference of two times.
 */
#include "framework/runtime/np_time.h"

#include <gtest/gtest.h>

namespace {

struct NptCase {
    const char* text;
    uint32_t seconds;
    int32_t micros;
};

TEST(NPTimeTest, ReadsUpToFourFields)
{
    // A fraction in a leading field counts, so "1.5:00" is 90 seconds. Letters read as 0, which
    // leaves "2:xyz" at 120.
    const NptCase cases[] = {
        {"1:02:03.5", 3723, 500000},
        {"1.5:00", 90, 0},
        {"1:2:3:4:5", 0, 0},
        {"1:0:0:0", 86400, 0},
        {"20", 20, 0},
        {"10.25", 10, 250000},
        {"1::30", 90, 0},
        {"", 0, 0},
        {":", 0, 0},
        {"abc", 0, 0},
        {"2:xyz", 120, 0},
    };
    for (const NptCase& c : cases) {
        NPTime t(c.text);
        EXPECT_EQ(t.m_ulSeconds, c.seconds) << c.text;
        EXPECT_EQ(t.m_lMicroseconds, c.micros) << c.text;
        // Parsing does not store the text in this member.
        EXPECT_TRUE(t.m_strText.IsEmpty());
    }
}

TEST(NPTimeTest, NumbersBeyondTheRangeSaturate)
{
    EXPECT_EQ(NPTime("1e300").m_ulSeconds, 4294967295u);
    // The saturated case returns before a fraction is computed.
    EXPECT_EQ(NPTime("1e300").m_lMicroseconds, 0);
    EXPECT_EQ(NPTime("nan").m_ulSeconds, 0u);
    EXPECT_EQ(NPTime("nan").m_lMicroseconds, 0);
    // A huge leading field wraps as a large one always did; it is no longer undefined.
    EXPECT_EQ(NPTime("1e300:5").m_ulSeconds, static_cast<uint32_t>(INT64_MAX) + 5u);
    const NPTime negative("-1e300");
    // Borrowing makes the unsigned seconds wrap, so only the range of the microseconds is checked.
    EXPECT_GE(negative.m_lMicroseconds, 0);
    EXPECT_LT(negative.m_lMicroseconds, 1000000);
}

TEST(NPTimeTest, MillisecondsAndDifference)
{
    // 3723 * 1000 plus 500000 / 1000.
    EXPECT_EQ(static_cast<uint32_t>(NPTime("1:02:03.5")), 3723500u);
    NPTime difference = NPTime("20") - NPTime("10.25");
    // The quarter second forces a borrow: 10 seconds less 250000 microseconds becomes 9 seconds
    // and 750000.
    EXPECT_EQ(difference.m_ulSeconds, 9u);
    EXPECT_EQ(difference.m_lMicroseconds, 750000);
    EXPECT_EQ(static_cast<uint32_t>(difference), 9750u);
}

} // namespace
