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
        EXPECT_TRUE(t.m_strText.IsEmpty());
    }
}

TEST(NPTimeTest, MillisecondsAndDifference)
{
    EXPECT_EQ(static_cast<uint32_t>(NPTime("1:02:03.5")), 3723500u);
    NPTime difference = NPTime("20") - NPTime("10.25");
    EXPECT_EQ(difference.m_ulSeconds, 9u);
    EXPECT_EQ(difference.m_lMicroseconds, 750000);
    EXPECT_EQ(static_cast<uint32_t>(difference), 9750u);
}

} // namespace
