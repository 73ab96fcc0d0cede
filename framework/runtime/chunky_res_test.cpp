/*
 * Exercises the chunk store through its public calls and compares the results with byte ranges,
 * counts and memory totals worked out by hand. Test bytes are computed from their absolute offset,
 * so a read can be checked without keeping a copy of what was written. The fixture gives each test
 * a fresh store on a small class factory, and the two are torn down in that order. Tables of cases
 * cover range merging and removal, and the last test runs a writer, a reader and threshold changes
 * in parallel.
 */
#include "framework/runtime/chunky_res.h"

#include <gtest/gtest.h>

#include <atomic>
#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "framework/runtime/mini_ccf.h"

namespace {

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;  // start, end

constexpr uint32_t kChunk = CChunkyRes::kChunkSize;

// The byte every test writes at an absolute offset, so reads can be checked anywhere.
char PatternAt(uint64_t ulOffset)
{
    // Multiplying by 7 alone would repeat the same bytes in every 64 KiB chunk, so the chunk index
    // is added to expose data taken from a neighbouring chunk. Offset 5 gives 35, while offset
    // 65541, the same place in chunk 1, gives 36.
    return static_cast<char>((ulOffset * 7 + (ulOffset >> 16)) & 0xFF);
}

std::vector<char> PatternBytes(uint64_t ulOffset, uint32_t ulLength)
{
    std::vector<char> bytes(ulLength);
    for (uint32_t i = 0; i < ulLength; ++i)
        bytes[i] = PatternAt(ulOffset + i);
    return bytes;
}

// Lists the ranges as start and exclusive end, in the order the chunk stores them. That order is
// not sorted, so comparing with an expected list checks the order too. The chunk must not be null.
Ranges RangesOf(const CChunkyResChunk* pChunk)
{
    Ranges ranges;
    for (auto pos = pChunk->ValidRanges().GetHeadPosition(); pos; pos = pos->next) {
        const auto* pRange = static_cast<const ChunkyResRange*>(pos->item);
        ranges.emplace_back(pRange->ulStart, pRange->End());
    }
    return ranges;
}

class ChunkyResTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pContext = new CQZMiniCCF;
        // The fixture's own reference, apart from the one the store takes.
        m_pContext->AddRef();
        m_pStore = new CChunkyRes(m_pContext);
    }
    void TearDown() override
    {
        // The store goes first because it holds a reference on the context. The release after it
        // must then reach 0, so a reference the store failed to give back fails the test.
        delete m_pStore;
        EXPECT_EQ(m_pContext->Release(), 0u);
    }

    // Takes a 64-bit offset so that callers can compute positions freely; it is narrowed to 32
    // bits only for the store, so it must lie below 4 GiB.
    QZRESULT Write(uint64_t ulOffset, uint32_t ulLength, void* pCursor = nullptr)
    {
        std::vector<char> bytes = PatternBytes(ulOffset, ulLength);
        return m_pStore->SetData(static_cast<uint32_t>(ulOffset), bytes.data(), ulLength, pCursor);
    }
    // Reads and checks that every byte copied is the one written there.
    QZRESULT Read(uint64_t ulOffset, uint32_t ulLength, uint32_t& ulCount)
    {
        std::vector<char> bytes(ulLength, 0);
        QZRESULT res = m_pStore->GetData(static_cast<uint32_t>(ulOffset), bytes.data(), ulLength, ulCount);
        EXPECT_LE(ulCount, ulLength);
        // EXPECT_LE does not stop the function, so the loop also checks ulLength to stay inside
        // the buffer if the count came back too large.
        for (uint32_t i = 0; i < ulCount && i < ulLength; ++i) {
            if (bytes[i] != PatternAt(ulOffset + i)) {
                ADD_FAILURE() << "wrong byte at " << ulOffset + i;
                // One report per read is enough; a shifted copy would otherwise log thousands of
                // failures.
                break;
            }
        }
        return res;
    }

    CQZMiniCCF* m_pContext = nullptr;
    CChunkyRes* m_pStore = nullptr;
};

TEST_F(ChunkyResTest, WriteAcrossAChunkBoundarySplitsIntoBothChunks)
{
    ASSERT_EQ(Write(65530, 10), QZR_OK);
    // Ten bytes from 65530 put six in chunk 0, up to its end at 65536, and four at the start of
    // chunk 1.
    EXPECT_EQ(RangesOf(m_pStore->GetChunk(0)), (Ranges{{65530, 65536}}));
    EXPECT_EQ(RangesOf(m_pStore->GetChunk(1)), (Ranges{{0, 4}}));
    EXPECT_EQ(m_pStore->GetContiguousLength(65530), 10u);
    // Memory is counted in whole blocks, so these ten bytes cost 131072.
    EXPECT_EQ(m_pStore->GetCurrentMemoryUsage(), 2 * kChunk);
    uint32_t ulCount = 0;
    EXPECT_EQ(Read(65530, 10, ulCount), QZR_OK);
    EXPECT_EQ(ulCount, 10u);
    EXPECT_TRUE(m_pStore->HasPartialData(10, 65530));
    EXPECT_FALSE(m_pStore->HasPartialData(11, 65530));
}

TEST_F(ChunkyResTest, WrittenRangesMergeWhenTheyOverlapOrTouch)
{
    struct Case {
        const char* name;
        Ranges writes;
        Ranges expected;
    };
    // Ends are exclusive, so [0, 10) and [10, 20) touch and become one range. In "bridge", [5, 45)
    // reaches all three stored ranges and leaves [0, 50). In "one of two", [0, 10) is untouched
    // and stays ahead of the merged [20, 35), which is appended.
    const Case cases[] = {
        {"overlap", {{100, 200}, {150, 300}}, {{100, 300}}},
        {"cover", {{10, 20}, {0, 400}}, {{0, 400}}},
        {"touch", {{0, 10}, {10, 20}}, {{0, 20}}},
        {"apart", {{0, 10}, {20, 30}}, {{0, 10}, {20, 30}}},
        {"bridge", {{0, 10}, {20, 30}, {40, 50}, {5, 45}}, {{0, 50}}},
        {"one of two", {{0, 10}, {20, 30}, {25, 35}}, {{0, 10}, {20, 35}}},
    };
    for (const Case& c : cases) {
        // A new store for each case keeps ranges of earlier cases out of chunk 0.
        CChunkyRes store(m_pContext);
        for (auto [start, end] : c.writes) {
            std::vector<char> bytes = PatternBytes(start, end - start);
            ASSERT_EQ(store.SetData(start, bytes.data(), end - start), QZR_OK) << c.name;
        }
        EXPECT_EQ(RangesOf(store.GetChunk(0)), c.expected) << c.name;
    }
}

TEST_F(ChunkyResTest, RemovingARangeCutsSplitsAndDeletes)
{
    // The expected ranges are in list order. Cutting [120, 150) out of [100, 200) leaves the upper
    // piece [150, 200) ahead of the lower piece [100, 120). "between" removes nothing, because it
    // only touches both neighbours.
    struct Case {
        const char* name;
        uint32_t start;
        uint32_t end;
        Ranges expected;
    };
    // Stored: [100, 200) and [300, 400).
    const Case cases[] = {
        {"inside", 120, 150, {{150, 200}, {100, 120}, {300, 400}}},
        {"whole", 100, 200, {{300, 400}}},
        {"tail", 150, 250, {{100, 150}, {300, 400}}},
        {"head", 250, 350, {{100, 200}, {350, 400}}},
        {"both", 150, 350, {{100, 150}, {350, 400}}},
        {"between", 200, 300, {{100, 200}, {300, 400}}},
    };
    for (const Case& c : cases) {
        // A chunk made directly, with no block: range bookkeeping works without one. Its
        // destructor goes to the owner's in-memory list, so the store must outlive it.
        CChunkyResChunk chunk(m_pStore);
        chunk.AddValidRange(100, 100);
        chunk.AddValidRange(300, 100);
        chunk.RemoveValidRange(c.start, c.end);
        EXPECT_EQ(RangesOf(&chunk), c.expected) << c.name;
    }
}

TEST_F(ChunkyResTest, ReadsOfMissingDataFail)
{
    ASSERT_EQ(Write(100, 100), QZR_OK);
    struct Case {
        const char* name;
        uint64_t offset;
    };
    // Offset 200 is the exclusive end of [100, 200). FindRange accepts an offset equal to the end,
    // yet no byte is available there, so the read must still fail.
    const Case cases[] = {
        {"at the end of the data", 200},
        {"before the data", 50},
        {"in a chunk never written", kChunk + 5},
        {"beyond the chunk array", 40ull * kChunk},
    };
    for (const Case& c : cases) {
        // Starts at a nonzero value so that the check for 0 proves GetData wrote the count on
        // failure.
        uint32_t ulCount = 99;
        EXPECT_EQ(Read(c.offset, 10, ulCount), QZR_CHUNK_MISSING) << c.name;
        EXPECT_EQ(ulCount, 0u) << c.name;
        EXPECT_EQ(m_pStore->GetContiguousLength(static_cast<uint32_t>(c.offset)), 0u) << c.name;
    }
}

TEST_F(ChunkyResTest, ReadStopsAtTheFirstGap)
{
    ASSERT_EQ(Write(0, 100), QZR_OK);
    ASSERT_EQ(Write(200, 100), QZR_OK);
    uint32_t ulCount = 0;
    // A short read is a success as long as the first chunk gives some bytes; the caller learns of
    // the gap from the count.
    EXPECT_EQ(Read(0, 300, ulCount), QZR_OK);
    EXPECT_EQ(ulCount, 100u);

    // A first chunk ending early ends the read before the next chunk's bytes.
    ASSERT_EQ(Write(kChunk, 1000), QZR_OK);
    // Chunk 0 now holds 65036 to 65436, then a gap of 100 bytes before chunk 1. Carrying on with
    // chunk 1 in spite of the gap would give 1400 instead of 400.
    ASSERT_EQ(Write(kChunk - 500, 400), QZR_OK);
    EXPECT_EQ(Read(kChunk - 500, 1500, ulCount), QZR_OK);
    EXPECT_EQ(ulCount, 400u);

    // A missing next chunk: the bytes of the chunks before it are counted.
    ASSERT_EQ(Write(3 * kChunk - 536, 536), QZR_OK);
    // The last 536 bytes of chunk 2 are there, but the other 64 would come from chunk 3. Unlike a
    // gap within a chunk, this returns an error, and the count still tells how much was copied.
    EXPECT_EQ(Read(3 * kChunk - 536, 600, ulCount), QZR_CHUNK_MISSING);
    EXPECT_EQ(ulCount, 536u);
}

TEST_F(ChunkyResTest, ContiguousLengthRunsAcrossFullChunks)
{
    ASSERT_EQ(Write(1000, 3 * kChunk), QZR_OK);
    EXPECT_EQ(m_pStore->GetContiguousLength(1000), 3 * kChunk);
    // The data ends at 3 * kChunk + 1000, so starting at kChunk + 7 leaves two chunks and 993
    // bytes.
    EXPECT_EQ(m_pStore->GetContiguousLength(kChunk + 7), 2 * kChunk + 1000 - 7);
    EXPECT_EQ(m_pStore->GetContiguousLength(3 * kChunk + 999), 1u);
    // Asking for zero bytes holds anywhere, even where no chunk exists, since a length of 0 is
    // enough.
    for (uint32_t ulOffset : {0u, 1000u, 5u * kChunk, 0xFFFFFFFFu})
        EXPECT_TRUE(m_pStore->HasPartialData(0, ulOffset)) << ulOffset;
}

TEST_F(ChunkyResTest, RangesEndingPastFourGiBAreRefused)
{
    // Sixteen bytes from here end exactly at 4 GiB, which is still allowed. The end itself does
    // not fit in 32 bits and would wrap to 0, so the limit has to be checked in 64 bits.
    const uint64_t ulNearEnd = CChunkyRes::kAddressLimit - 16;
    EXPECT_EQ(Write(ulNearEnd, 32), QZR_INVALID_PARAMETER);
    EXPECT_EQ(m_pStore->GetChunk(0), nullptr);
    EXPECT_EQ(m_pStore->GetCurrentMemoryUsage(), 0u);

    ASSERT_EQ(Write(ulNearEnd, 16), QZR_OK);
    uint32_t ulCount = 0;
    EXPECT_EQ(Read(ulNearEnd, 16, ulCount), QZR_OK);
    EXPECT_EQ(ulCount, 16u);
    std::vector<char> bytes(32);
    // The read is refused as a whole, although its first 16 bytes are present.
    EXPECT_EQ(m_pStore->GetData(static_cast<uint32_t>(ulNearEnd), bytes.data(), 32, ulCount), QZR_INVALID_PARAMETER);
    EXPECT_EQ(m_pStore->GetContiguousLength(static_cast<uint32_t>(ulNearEnd)), 16u);
    // Nothing wrapped onto the first chunks.
    EXPECT_EQ(m_pStore->GetChunk(0), nullptr);
    EXPECT_EQ(m_pStore->GetContiguousLength(0), 0u);
    // The data sits in chunk 65535, yet only that chunk has a block.
    EXPECT_EQ(m_pStore->GetCurrentMemoryUsage(), kChunk);
}

TEST_F(ChunkyResTest, ThresholdZeroDropsEverythingAndWritingWorksAgain)
{
    ASSERT_EQ(Write(0, 3 * kChunk), QZR_OK);
    EXPECT_EQ(m_pStore->GetCurrentMemoryUsage(), 3 * kChunk);
    m_pStore->SetMemUsageThreshold(0);
    EXPECT_EQ(m_pStore->GetCurrentMemoryUsage(), 0u);
    for (uint64_t ulOffset : {0ull, 1ull * kChunk + 10, 2ull * kChunk}) {
        uint32_t ulCount = 0;
        EXPECT_EQ(Read(ulOffset, 10, ulCount), QZR_CHUNK_MISSING) << ulOffset;
    }
    // Trimming frees the block but leaves the chunk object in the array, so a non-null chunk does
    // not mean that its data is there.
    ASSERT_NE(m_pStore->GetChunk(1), nullptr);
    EXPECT_EQ(m_pStore->GetChunk(1)->Block(), nullptr);

    m_pStore->SetMemUsageThreshold(CChunkyRes::kDefaultMemoryThreshold);
    ASSERT_EQ(Write(kChunk + 10, 10), QZR_OK);
    uint32_t ulCount = 0;
    EXPECT_EQ(Read(kChunk + 10, 10, ulCount), QZR_OK);
    EXPECT_EQ(ulCount, 10u);
    // Only the chunk written again gets a block back.
    EXPECT_EQ(m_pStore->GetCurrentMemoryUsage(), kChunk);
}

TEST_F(ChunkyResTest, ThresholdDropsTheLeastRecentlyUsedChunks)
{
    ASSERT_EQ(Write(0, 4 * kChunk), QZR_OK);  // chunk 3 most recent, chunk 0 least
    m_pStore->TouchRange(10, 20);             // chunk 0 becomes most recent
    m_pStore->TouchRange(2 * kChunk, 0);      // nothing
    m_pStore->TouchRange(100 * kChunk, 10);   // beyond the array: nothing
    m_pStore->SetMemUsageThreshold(2 * kChunk);
    EXPECT_EQ(m_pStore->GetCurrentMemoryUsage(), 2 * kChunk);
    // After the touches the order is 0, 3, 2, 1, so a limit of two chunks keeps 0 and 3. Had the
    // zero-length touch counted, chunk 2 would have stayed in place of chunk 3.
    const bool expectedPresent[] = {true, false, false, true};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(m_pStore->GetChunk(i)->Block() != nullptr, expectedPresent[i]) << i;
    EXPECT_EQ(m_pStore->GetContiguousLength(0), kChunk);
}

TEST_F(ChunkyResTest, DiscardReadKeepsTheChunkBeforeTheReadsEnd)
{
    ASSERT_EQ(Write(0, 6 * kChunk), QZR_OK);
    m_pStore->SetDiscardReadMode(true);
    uint32_t ulCount = 0;
    ASSERT_EQ(Read(0, 5 * kChunk + 10, ulCount), QZR_OK);
    EXPECT_EQ(ulCount, 5 * kChunk + 10);
    // The read ends in chunk 5, so chunks 0 to 3 go and chunk 4 is kept behind the reader.
    // Discarding removes the chunk objects themselves, whereas trimming only drops their blocks.
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(m_pStore->GetChunk(i), nullptr) << i;
    EXPECT_NE(m_pStore->GetChunk(4), nullptr);
    EXPECT_NE(m_pStore->GetChunk(5), nullptr);
    EXPECT_EQ(m_pStore->GetFirstKeptChunk(), 4u);
    EXPECT_EQ(m_pStore->GetCurrentMemoryUsage(), 2 * kChunk);

    EXPECT_EQ(Read(0, 10, ulCount), QZR_CHUNK_MISSING);
    // Writing below the first kept chunk is allowed and moves that index back from 4 to 2.
    ASSERT_EQ(Write(2 * kChunk, 10), QZR_OK);
    EXPECT_EQ(m_pStore->GetFirstKeptChunk(), 2u);
}

TEST_F(ChunkyResTest, DataPointersStayInOneChunkAndExtendAValidRange)
{
    char* pData = nullptr;
    // These 20 bytes would run from chunk 0 into chunk 1, and separate blocks cannot be covered by
    // one pointer.
    EXPECT_EQ(m_pStore->GetContiguousDataPointer(kChunk - 10, pData, 20), QZR_FAIL);
    EXPECT_EQ(m_pStore->GetContiguousDataPointer(0, pData, 0), QZR_FAIL);
    EXPECT_EQ(m_pStore->GetContiguousDataPointer(100, pData, 10), QZR_FAIL);  // nothing valid there

    ASSERT_EQ(Write(100, 50), QZR_OK);
    EXPECT_EQ(m_pStore->GetContiguousDataPointer(150, pData, 10), QZR_FAIL);  // at the range's end
    // Offset 120 lies in [100, 150), and the request ends at 220, so the valid range grows to
    // [100, 220) at once. Bytes 150 to 219 count as valid before the copy below fills them, so the
    // caller must write them before anyone reads.
    ASSERT_EQ(m_pStore->GetContiguousDataPointer(120, pData, 100), QZR_OK);
    std::vector<char> bytes = PatternBytes(120, 100);
    std::copy(bytes.begin(), bytes.end(), pData);
    EXPECT_EQ(RangesOf(m_pStore->GetChunk(0)), (Ranges{{100, 220}}));
    uint32_t ulCount = 0;
    EXPECT_EQ(Read(100, 120, ulCount), QZR_OK);
    EXPECT_EQ(ulCount, 120u);
    EXPECT_TRUE(m_pStore->GetChunk(0)->IsDirty());
}

TEST_F(ChunkyResTest, CursorsAreKeptAndSetByWrites)
{
    // Cursors are identified by address alone; the array just supplies three distinct ones.
    int readers[3] = {};
    m_pStore->AddCursor(&readers[0], 10);
    m_pStore->AddCursor(&readers[1], 20);
    EXPECT_EQ(m_pStore->CountCursors(), 2u);
    ASSERT_EQ(Write(500, 100, &readers[1]), QZR_OK);

    std::vector<std::pair<void*, uint32_t>> seen;
    for (uint32_t n = 0; n < 2; ++n) {
        void* pCursor = nullptr;
        uint32_t ulPosition = 0;
        ASSERT_EQ(m_pStore->GetNthCursorInformation(n, pCursor, ulPosition), QZR_OK);
        seen.emplace_back(pCursor, ulPosition);
    }
    // The map's iteration order is not fixed, so both lists are sorted before comparing. The write
    // moved the second cursor from 20 to 500 + 100 = 600.
    std::sort(seen.begin(), seen.end());
    std::vector<std::pair<void*, uint32_t>> expected = {{&readers[0], 10u}, {&readers[1], 600u}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);

    void* pCursor = nullptr;
    uint32_t ulPosition = 0;
    EXPECT_EQ(m_pStore->GetNthCursorInformation(2, pCursor, ulPosition), QZR_UNEXPECTED);
    m_pStore->RemoveCursor(&readers[0]);
    // This cursor was never added; removing it must leave the count alone.
    m_pStore->RemoveCursor(&readers[2]);
    EXPECT_EQ(m_pStore->CountCursors(), 1u);
}

// A writer appends, a reader reads behind it and the owner changes the threshold, all at
// once: every byte read must be the one written (run under TSan and ASan by hand too).
TEST_F(ChunkyResTest, WriterReaderAndThresholdChangesRunTogether)
{
    constexpr uint32_t kTotal = 48 * kChunk;
    // Not a divisor of the chunk size, so pieces cross chunk boundaries at changing places. The
    // last piece is shorter, 3396 bytes.
    constexpr uint32_t kPiece = 4096 + 17;
    std::atomic<uint32_t> ulWritten{0};
    std::atomic<bool> bWriterDone{false};
    std::atomic<uint32_t> ulBadBytes{0};
    std::atomic<uint32_t> ulReads{0};

    std::thread writer([&] {
        for (uint32_t ulOffset = 0; ulOffset < kTotal; ulOffset += kPiece) {
            const uint32_t ulLength = std::min(kPiece, kTotal - ulOffset);
            std::vector<char> bytes = PatternBytes(ulOffset, ulLength);
            if (QZ_FAILED(m_pStore->SetData(ulOffset, bytes.data(), ulLength)))
                ulBadBytes.fetch_add(1);
            // Published only after SetData returns, so the reader picks offsets whose write has
            // finished, though the data may have been trimmed since.
            ulWritten.store(ulOffset + ulLength);
        }
        bWriterDone.store(true);
    });
    std::thread reader([&] {
        std::vector<char> bytes(3 * kPiece);
        uint32_t ulStep = 0;
        // At least 64 steps run even if the writer finishes first, which the final check on
        // ulReads relies on.
        while (!bWriterDone.load() || ulStep < 64) {
            const uint32_t ulLimit = ulWritten.load();
            // Nothing is written yet, and the remainder below would divide by zero.
            if (ulLimit == 0)
                continue;
            // Scatters the reads over the written part. With 4113 bytes written, step 1 reads at
            // 40503 % 4113 = 3486.
            const uint32_t ulOffset = static_cast<uint32_t>((uint64_t{ulStep++} * 40503u) % ulLimit);
            const uint32_t ulWant = std::min<uint32_t>(m_pStore->GetContiguousLength(ulOffset), bytes.size());
            uint32_t ulCount = 0;
            // A threshold change can drop chunks between the length query and this read, so a
            // failed or shorter read is normal here. Only a wrong byte counts as an error.
            if (QZ_SUCCEEDED(m_pStore->GetData(ulOffset, bytes.data(), ulWant, ulCount))) {
                for (uint32_t i = 0; i < ulCount; ++i) {
                    if (bytes[i] != PatternAt(ulOffset + i)) {
                        ulBadBytes.fetch_add(1);
                        break;
                    }
                }
            }
            ulReads.fetch_add(1);
        }
    });
    // The main thread plays the owner and cycles the limit through 0, 4, 8 and 12 chunks until the
    // writer is done.
    for (uint32_t ulRound = 0; !bWriterDone.load(); ++ulRound)
        m_pStore->SetMemUsageThreshold((ulRound % 4) * 4 * kChunk);
    writer.join();
    reader.join();
    // Failed writes are counted here as well as wrong bytes.
    EXPECT_EQ(ulBadBytes.load(), 0u);
    EXPECT_GE(ulReads.load(), 64u);
    EXPECT_LE(m_pStore->GetCurrentMemoryUsage(), 48 * kChunk);
}

}  // namespace
