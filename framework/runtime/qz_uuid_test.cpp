/*
 * Drives CQZuuid with a replaceable clock, so that a repeated, advancing, stalled or reversed time
 * can be produced at will. TestClock() is passed as a plain function pointer and so keeps its
 * state in globals, which SetUp() resets before each test. The checks rebuild the time and the
 * clock sequence from the UUID fields and compare them with counts worked out from the fixed start
 * time.
 */
#include "framework/runtime/qz_uuid.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstring>

#include "framework/runtime/qz_wall_clock.h"

namespace {

constexpr int64_t kWallMicros = 1797415200250000; // 2026-12-16 10:00:00.25 UTC
// Seconds and the 250 milliseconds are converted to 100-nanosecond units separately, then moved to
// the 1582 epoch.
constexpr uint64_t kWallCount = 1797415200ull * 10000000ull + 250ull * 10000ull + 0x01B21DD213814000ull;

std::atomic<int64_t> g_wall{kWallMicros};
// Reads after which the counting clock moves on by one millisecond; 0: never.
std::atomic<int64_t> g_moveAfterReads{0};
std::atomic<int64_t> g_reads{0};

int64_t TestClock()
{
    int64_t reads = ++g_reads;
    int64_t moveAfter = g_moveAfterReads.load();
    // Lets time pass after a set number of reads, so a loop that waits for the clock can end
    // within a single thread.
    if (moveAfter != 0 && reads > moveAfter)
        return g_wall.load() + 1000;
    return g_wall.load();
}

class UuidTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_wall = kWallMicros;
        g_moveAfterReads = 0;
        g_reads = 0;
        QZSetWallClock(&TestClock);
    }
    // The replacement clock is process-wide and must not leak into other tests.
    void TearDown() override { QZSetWallClock(nullptr); }
};

uint64_t TimeOf(const tag_uuid_tt& u)
{
    // Drops the version nibble before joining the three time fields.
    return (static_cast<uint64_t>(u.time_hi_and_version & 0x0FFF) << 48) |
           (static_cast<uint64_t>(u.time_mid) << 32) | u.time_low;
}

uint16_t ClockSeqLow13(const tag_uuid_tt& u)
{
    // The upper three bits of the high byte are set in each UUID, which leaves 13 bits of the
    // sequence to read.
    return static_cast<uint16_t>(((u.clock_seq_hi_and_reserved & 0x1F) << 8) | u.clock_seq_low);
}

TEST_F(UuidTest, OsTimeCountsFrom1582AtMillisecondResolution)
{
    tag_uuid_ttime_t t{};
    CQZuuid::GetOSTime(&t);
    uint64_t count = (static_cast<uint64_t>(t.high) << 32) | t.low;
    EXPECT_EQ(count, kWallCount);
    // 999 microseconds later is still the same millisecond, so the count must not move.
    g_wall = kWallMicros + 999;
    CQZuuid::GetOSTime(&t);
    EXPECT_EQ((static_cast<uint64_t>(t.high) << 32) | t.low, kWallCount);
}

TEST_F(UuidTest, SameMillisecondDiffersInTimeLowByOne)
{
    CQZuuid maker;
    tag_uuid_tt a{};
    tag_uuid_tt b{};
    maker.GetUuid(&a);
    maker.GetUuid(&b);
    // The constructor already read this millisecond, so the first UUID has counter 1, not 0.
    EXPECT_EQ(TimeOf(a), kWallCount + 1);
    EXPECT_EQ(b.time_low, a.time_low + 1);
    EXPECT_EQ(b.time_mid, a.time_mid);
    EXPECT_EQ(b.time_hi_and_version, a.time_hi_and_version);
    EXPECT_EQ(b.clock_seq_hi_and_reserved, a.clock_seq_hi_and_reserved);
    EXPECT_EQ(b.clock_seq_low, a.clock_seq_low);
    EXPECT_EQ(std::memcmp(a.node, b.node, 6), 0);
    EXPECT_EQ(a.time_hi_and_version >> 12, 1);
    EXPECT_EQ(a.clock_seq_hi_and_reserved & 0xE0, 0xE0);

    g_wall = kWallMicros + 1000;
    tag_uuid_tt c{};
    maker.GetUuid(&c);
    // One millisecond is 10000 units, and the counter starts over without adding to it.
    EXPECT_EQ(TimeOf(c), kWallCount + 10000);
    EXPECT_EQ(c.clock_seq_low, a.clock_seq_low);
}

TEST_F(UuidTest, CounterUsedUpWaitsForTheNextMillisecond)
{
    CQZuuid maker;
    tag_uuid_tt u{};
    // 0x7FFF calls bring the counter to its limit, so the next one has to wait.
    for (int i = 0; i < 0x7FFF; ++i)
        maker.GetUuid(&u);
    EXPECT_EQ(TimeOf(u), kWallCount + 0x7FFF);
    // The extra 50 reads make sure the call below really loops before time moves.
    g_moveAfterReads = g_reads.load() + 50;
    maker.GetUuid(&u);
    EXPECT_GT(g_reads.load(), g_moveAfterReads.load());
    EXPECT_EQ(TimeOf(u), kWallCount + 10000);
}

TEST_F(UuidTest, ClockSetBackStepsTheClockSequenceSkippingZero)
{
    CQZuuid maker;
    tag_uuid_tt u{};
    maker.GetUuid(&u);
    uint8_t node[6];
    std::memcpy(node, u.node, 6);
    uint16_t previous = ClockSeqLow13(u);
    int skips = 0;
    // The sequence runs from 1 to 0x3FFF, so the 16383 steps after the first pass cover exactly
    // one cycle.
    for (int i = 0; i < 0x4000; ++i) {
        g_wall = g_wall.load() - 1000;
        maker.GetUuid(&u);
        EXPECT_EQ(TimeOf(u), kWallCount - static_cast<uint64_t>(i + 1) * 10000);
        uint16_t current = ClockSeqLow13(u);
        uint16_t step = static_cast<uint16_t>((current - previous) & 0x1FFF);
        // The first step is not checked, as the sequence drawn at construction may be 0 and is
        // then replaced by a random one.
        if (i > 0) {
            // A step of 2 is the wrap from 0x3FFF past 0 to 1, seen in 13 bits. Going from 0x1FFF
            // to 0x2000 reads as 0 and is an ordinary step of 1.
            if (step == 2) {
                EXPECT_EQ(previous, 0x1FFF);
                EXPECT_EQ(current, 1);
                ++skips;
            } else {
                EXPECT_EQ(step, 1) << i;
            }
        }
        previous = current;
    }
    EXPECT_EQ(skips, 1);
    EXPECT_EQ(std::memcmp(node, u.node, 6), 0);
}

TEST_F(UuidTest, TextFormIsThirtySixLowerCaseCharacters)
{
    CQZuuid maker;
    for (int i = 0; i < 50; ++i) {
        tag_uuid_tt u{};
        maker.GetUuid(&u);
        CQZString text;
        EXPECT_EQ(CQZuuid::QZUuidToString(&u, &text), QZR_OK);
        ASSERT_EQ(text.GetLength(), 36);
        const char* s = text;
        for (int k = 0; k < 36; ++k) {
            if (k == 8 || k == 13 || k == 18 || k == 23)
                EXPECT_EQ(s[k], '-');
            else
                EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(s[k])) && !std::isupper(s[k])) << s;
        }
        // Position 14 holds the version digit, and position 19 the top of the sequence byte, where
        // three set bits allow just e or f.
        EXPECT_EQ(s[14], '1');
        EXPECT_TRUE(s[19] == 'e' || s[19] == 'f') << s;
    }
    // Fixed fields with distinct bytes would reveal a swapped or unpadded field in the text.
    tag_uuid_tt fixed{0x12345678, 0x9ABC, 0x1DEF, 0xE1, 0x02, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
    CQZString text;
    CQZuuid::QZUuidToString(&fixed, &text);
    EXPECT_STREQ(text, "12345678-9abc-1def-e102-aabbccddeeff");
    EXPECT_EQ(CQZuuid::QZUuidToString(&fixed, nullptr), QZR_OK);
}

} // namespace
