/*
 * Exercises the stream table and the file-level table with GoogleTest: which entries are accepted,
 * lookups by time and by offset, and the state after Close. Many tests fill a small table and run
 * a list of cases against it, streaming the value asked into the failure message. Time lookups
 * overwrite the time passed in, so it is set anew before a lookup that depends on it.
 */
#include "framework/runtime/file_index_table.h"

#include <gtest/gtest.h>

namespace {

TEST(StreamIndexTableTest, EntriesMustBeTheGranularityApart)
{
    CStreamIndexTable table;
    ASSERT_EQ(table.Init(1000, 10, false), QZR_OK);
    struct Case {
        uint32_t time;
        QZRESULT expected;
    };
    // A refused entry does not move the last time: 3000 is only 500 after 2500 and fails, yet 3500
    // is measured from 2500 again and passes. The 2000 case lies before the last time, where an
    // unsigned difference alone would wrap.
    const Case cases[] = {{0, QZR_OK},       {1000, QZR_OK},  {2500, QZR_OK},   {3000, QZR_FAIL},
                          {2500, QZR_FAIL},  {2000, QZR_FAIL}, {3500, QZR_OK}};
    for (const Case& c : cases)
        EXPECT_EQ(table.SetIndex(c.time, c.time * 2, nullptr), c.expected) << c.time;
    EXPECT_EQ(table.GetCount(), 4u);
}

TEST(StreamIndexTableTest, AFullTableRefusesMore)
{
    CStreamIndexTable table;
    ASSERT_EQ(table.Init(1, 2, false), QZR_OK);
    EXPECT_EQ(table.SetIndex(10, 1, nullptr), QZR_OK);
    EXPECT_EQ(table.SetIndex(20, 2, nullptr), QZR_OK);
    // Time 30 is far enough after 20, so the capacity of 2 is the only ground for refusal.
    EXPECT_EQ(table.SetIndex(30, 3, nullptr), QZR_FAIL);
    // Room for no entries is a valid request; Init succeeds and the first SetIndex fails.
    ASSERT_EQ(table.Init(1, 0, false), QZR_OK);
    EXPECT_EQ(table.SetIndex(10, 1, nullptr), QZR_FAIL);
}

// Holds three entries at times 0, 1000 and 2000 with offsets 100, 200 and 300, each carrying the
// address of its own m_data element. GoogleTest builds a fresh fixture for each test, so covered
// times raised in one do not reach another.
class TimeLookupTest : public ::testing::Test {
protected:
    TimeLookupTest()
    {
        // EXPECT_EQ is used because the fatal ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_EQ(m_table.Init(1000, 8, true), QZR_OK);
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(m_table.SetIndex(i * 1000, 100 + i * 100, &m_data[i]), QZR_OK);
    }
    CStreamIndexTable m_table;
    // Only the addresses matter, as marks to tell the entries apart; the values are not read.
    int m_data[3] = {};
};

TEST_F(TimeLookupTest, AnswersTheEntryAtOrBeforeTheTime)
{
    struct Case {
        uint32_t asked;
        QZRESULT expected;
        uint32_t time;
        uint32_t offset;
        int dataIndex;
    };
    // 999 is the last time before the second entry. 5000 guesses index 5, is cut to 2 and still
    // delivers the last entry, with QZR_AT_END because the covered time is 2000.
    const Case cases[] = {
        {1500, QZR_OK, 1000, 200, 1}, {0, QZR_OK, 0, 100, 0},     {999, QZR_OK, 0, 100, 0},
        {2000, QZR_OK, 2000, 300, 2}, {5000, QZR_AT_END, 2000, 300, 2},
    };
    for (const Case& c : cases) {
        uint32_t ulTime = c.asked;
        uint32_t ulOffset = 0;
        void* pData = nullptr;
        EXPECT_EQ(m_table.GetIndex(ulTime, ulOffset, &pData), c.expected) << c.asked;
        EXPECT_EQ(ulTime, c.time) << c.asked;
        EXPECT_EQ(ulOffset, c.offset) << c.asked;
        EXPECT_EQ(pData, &m_data[c.dataIndex]) << c.asked;
    }
}

TEST_F(TimeLookupTest, ACoveredTimeEndsTheAtEndAnswer)
{
    // One short of the time asked, so the answer is still QZR_AT_END.
    m_table.UpdateTimeRange(4999);
    uint32_t ulTime = 5000;
    uint32_t ulOffset = 0;
    EXPECT_EQ(m_table.GetIndex(ulTime, ulOffset, nullptr), QZR_AT_END);
    m_table.UpdateTimeRange(5000);
    // A smaller time must not lower the covered time; otherwise the next lookup would answer
    // QZR_AT_END again.
    m_table.UpdateTimeRange(10);
    // The first lookup replaced the time with 2000, the time of the entry found.
    ulTime = 5000;
    EXPECT_EQ(m_table.GetIndex(ulTime, ulOffset, nullptr), QZR_OK);
    EXPECT_EQ(ulTime, 2000u);
    EXPECT_TRUE(m_table.HasIndex(2000));
    // HasIndex goes by the last entry at 2000, not by the covered time, which is 5000 by now.
    EXPECT_FALSE(m_table.HasIndex(2001));
}

TEST(StreamIndexTableTest, TimeLookupFailures)
{
    CStreamIndexTable table;
    ASSERT_EQ(table.Init(1000, 4, false), QZR_OK);
    uint32_t ulTime = 100;
    uint32_t ulOffset = 0;
    EXPECT_EQ(table.GetIndex(ulTime, ulOffset, nullptr), QZR_FAIL);
    EXPECT_FALSE(table.HasIndex(0));
    table.SetIndex(1000, 10, nullptr);
    table.SetIndex(2000, 20, nullptr);
    // Before the first entry at 1000: the guess is index 0, and there is nothing to step back to.
    ulTime = 500;
    EXPECT_EQ(table.GetIndex(ulTime, ulOffset, nullptr), QZR_FAIL);
}

// Entries further apart than the granularity put the first guess before the answer: the scan
// goes forward onto an entry exactly at the time and onto the last entry.
TEST(StreamIndexTableTest, TheForwardScanReachesAnExactEntryAndTheLastOne)
{
    CStreamIndexTable table;
    ASSERT_EQ(table.Init(1000, 4, false), QZR_OK);
    for (uint32_t t : {0u, 1000u, 2000u, 3000u})
        table.SetIndex(t, t, nullptr);
    table.UpdateGranularity(10000);  // every guess is now entry 0
    // For 3500 the scan passes 1000 and 2000 and stops on 3000, with QZR_AT_END as the covered
    // time is 3000. For 1999 it stops at 1000, since 2000 is already later.
    const struct {
        uint32_t asked;
        uint32_t found;
        QZRESULT result;
    } cases[] = {{3500, 3000, QZR_AT_END}, {3000, 3000, QZR_OK}, {2000, 2000, QZR_OK}, {1999, 1000, QZR_OK}};
    for (const auto& c : cases) {
        uint32_t ulTime = c.asked;
        uint32_t ulOffset = 0;
        EXPECT_EQ(table.GetIndex(ulTime, ulOffset, nullptr), c.result) << c.asked;
        EXPECT_EQ(ulTime, c.found) << c.asked;
        EXPECT_EQ(ulOffset, c.found) << c.asked;
    }
}

TEST(StreamIndexTableTest, ZeroGranularityLooksUpFromTheLastEntry)
{
    CStreamIndexTable table;
    ASSERT_EQ(table.Init(0, 4, false), QZR_OK);
    table.SetIndex(10, 1, nullptr);
    table.SetIndex(20, 2, nullptr);
    // Without a granularity there is nothing to divide by; the search starts at 20, which is later
    // than 15, and steps back to 10.
    uint32_t ulTime = 15;
    uint32_t ulOffset = 0;
    EXPECT_EQ(table.GetIndex(ulTime, ulOffset, nullptr), QZR_OK);
    EXPECT_EQ(ulTime, 10u);
}

TEST(StreamIndexTableTest, OffsetLookup)
{
    CStreamIndexTable table;
    ASSERT_EQ(table.Init(1000, 8, false), QZR_OK);
    table.SetIndex(0, 1000, nullptr);
    table.SetIndex(1000, 5000, nullptr);
    table.SetIndex(2000, 9000, nullptr);
    struct Case {
        uint32_t offset;
        uint32_t time;
        uint32_t entryOffset;
        bool pastEnd;
    };
    // 7000 interpolates to (7000 - 1000) / 8000 * 2 = 1.5, cut to entry 1. 4999 gives just under 1
    // and so entry 0. 9500 lies beyond the last offset, skips the interpolation and sets the
    // past-end flag.
    const Case cases[] = {
        {7000, 1000, 5000, false}, {5000, 1000, 5000, false}, {9000, 2000, 9000, false},
        {9500, 2000, 9000, true},  {500, 0, 1000, false},     {4999, 0, 1000, false},
    };
    for (const Case& c : cases) {
        // The starting values differ from the expected ones, the flag being the opposite, so a
        // result left unwritten would show.
        uint32_t ulTime = 77;
        uint32_t ulEntryOffset = 77;
        bool bPastEnd = !c.pastEnd;
        EXPECT_EQ(table.ConvertOffsetToTime(c.offset, 100000, ulTime, ulEntryOffset, bPastEnd), QZR_OK) << c.offset;
        EXPECT_EQ(ulTime, c.time) << c.offset;
        EXPECT_EQ(ulEntryOffset, c.entryOffset) << c.offset;
        EXPECT_EQ(bPastEnd, c.pastEnd) << c.offset;
    }
    uint32_t ulTime = 0;
    uint32_t ulEntryOffset = 0;
    bool bPastEnd = true;
    // The entries reach 9000, so only the limit, one below the offset, can cause the refusal.
    EXPECT_EQ(table.ConvertOffsetToTime(6000, 5999, ulTime, ulEntryOffset, bPastEnd), QZR_INVALID_PARAMETER);
}

TEST(StreamIndexTableTest, OffsetLookupWithoutEntries)
{
    CStreamIndexTable table;
    ASSERT_EQ(table.Init(1000, 8, false), QZR_OK);
    // These values must all be overwritten even though the call fails.
    uint32_t ulTime = 5;
    uint32_t ulEntryOffset = 5;
    bool bPastEnd = false;
    EXPECT_EQ(table.ConvertOffsetToTime(10, 100, ulTime, ulEntryOffset, bPastEnd), QZR_FAIL);
    EXPECT_TRUE(bPastEnd);
    EXPECT_EQ(ulTime, 0u);
    EXPECT_EQ(ulEntryOffset, 0u);
}

TEST(StreamIndexTableTest, OffsetGuessIsZeroWithoutASpanOrBeforeTheFirstEntry)
{
    struct Case {
        uint32_t firstOffset;
        uint32_t lastOffset;
        uint32_t entries;
        uint32_t asked;
        uint32_t time;
    };
    // The last case computes (10 - 1000) / 2000 * 2 = -0.99, which is taken as 0.
    const Case cases[] = {
        {400, 400, 1, 100, 0},    // one entry: no span
        {400, 400, 1, 400, 0},
        {400, 400, 3, 400, 0},    // equal first and last offsets
        {1000, 3000, 3, 10, 0},   // before the first offset: negative guess
    };
    for (const Case& c : cases) {
        CStreamIndexTable table;
        ASSERT_EQ(table.Init(10, 8, false), QZR_OK);
        for (uint32_t i = 0; i < c.entries; ++i) {
            // Spreads the offsets evenly, such as 1000, 2000, 3000 for three entries; a single
            // entry is handled apart because entries - 1 would be a zero divisor.
            const uint32_t ulOffset = c.entries == 1 ? c.firstOffset
                                                     : c.firstOffset + (c.lastOffset - c.firstOffset) * i / (c.entries - 1);
            table.SetIndex(i * 10, ulOffset, nullptr);
        }
        uint32_t ulTime = 77;
        uint32_t ulEntryOffset = 0;
        bool bPastEnd = true;
        EXPECT_EQ(table.ConvertOffsetToTime(c.asked, 100000, ulTime, ulEntryOffset, bPastEnd), QZR_OK) << c.asked;
        EXPECT_EQ(ulTime, c.time) << c.asked;
        EXPECT_EQ(ulEntryOffset, c.firstOffset) << c.asked;
        EXPECT_FALSE(bPastEnd) << c.asked;
    }
}

TEST(StreamIndexTableTest, AClosedTableAnswersNothing)
{
    CStreamIndexTable table;
    ASSERT_EQ(table.Init(10, 8, false), QZR_OK);
    table.SetIndex(0, 1, nullptr);
    table.SetIndex(10, 2, nullptr);
    table.Close();
    uint32_t ulTime = 10;
    uint32_t ulOffset = 0;
    bool bPastEnd = false;
    // The count is still 2 after Close, so it is the missing entry array that makes the lookups
    // fail.
    EXPECT_EQ(table.GetIndex(ulTime, ulOffset, nullptr), QZR_FAIL);
    EXPECT_EQ(table.ConvertOffsetToTime(1, 10, ulTime, ulOffset, bPastEnd), QZR_FAIL);
    // Time 20 keeps the spacing of 10, so the refusal comes from the capacity, which is now 0.
    EXPECT_EQ(table.SetIndex(20, 3, nullptr), QZR_FAIL);
    EXPECT_EQ(table.GetCount(), 2u);
}

TEST(FileIndexTableTest, StreamsAreAddressedByNumber)
{
    CFileIndexTable file;
    ASSERT_EQ(file.Init(2, 1000, 4, false), QZR_OK);
    EXPECT_EQ(file.GetStreamCount(), 2);
    EXPECT_EQ(file.SetIndex(0, 0, 10, nullptr), QZR_OK);
    EXPECT_EQ(file.SetIndex(1, 0, 20, nullptr), QZR_OK);
    // The valid numbers are 0 and 1; a number equal to the stream count is already out of range.
    EXPECT_EQ(file.SetIndex(2, 0, 30, nullptr), QZR_FAIL);

    uint32_t ulTime = 500;
    uint32_t ulOffset = 0;
    bool bPastEnd = false;
    EXPECT_EQ(file.GetIndex(2, ulTime, ulOffset, nullptr), QZR_FAIL);
    EXPECT_EQ(file.ConvertOffsetToTime(2, 0, 100, ulTime, ulOffset, bPastEnd), QZR_FAIL);
    EXPECT_FALSE(file.HasIndex(2, 0));
    // An unknown stream is ignored without an answer. The next call raises the covered time of
    // stream 1 alone, which is why stream 0 later answers QZR_AT_END for 900.
    file.UpdateTimeRange(2, 100);
    file.UpdateTimeRange(1, 800);

    // The refused lookups on stream 2 left the time at 500, so that is the time asked here; it
    // lies within the 800 covered.
    EXPECT_EQ(file.GetIndex(1, ulTime, ulOffset, nullptr), QZR_OK);
    EXPECT_EQ(ulOffset, 20u);
    ulTime = 900;
    EXPECT_EQ(file.GetIndex(0, ulTime, ulOffset, nullptr), QZR_AT_END);
    EXPECT_EQ(ulOffset, 10u);
    EXPECT_TRUE(file.HasIndex(0, 0));

    // The granularity changes for every stream.
    file.UpdateGranularity(100);
    // Time 100 would be refused under the initial granularity of 1000, so success on both streams
    // shows that the change reached each of them.
    EXPECT_EQ(file.SetIndex(0, 100, 11, nullptr), QZR_OK);
    EXPECT_EQ(file.SetIndex(1, 100, 21, nullptr), QZR_OK);

    file.Close();
    EXPECT_EQ(file.GetStreamCount(), 0);
    EXPECT_EQ(file.SetIndex(0, 200, 12, nullptr), QZR_FAIL);
    // A file without streams is accepted and gets no stream tables.
    EXPECT_EQ(file.Init(0, 1000, 4, false), QZR_OK);
}

}  // namespace
