/*
 * Feeds hand-built object bytes to the index object parsers and checks the parsed fields, the
 * return codes and what remains after truncated input. IndexObjectsBlock produces blocks whose
 * numbers reveal their entry and specifier, so a value read from the wrong place shows up.
 * Oversized counts are tested apart from plain truncation, because they must be refused before an
 * array is allocated.
 */
#include <gtest/gtest.h>

#include "framework/formats/asf/asf_index_objects.h"
#include "framework/formats/asf/asf_test_support.h"

namespace {

// The parameter first continues the numbering of earlier blocks: with first 5, entry 2 and
// specifier 1 give 100 x 7 + 1 = 701. Timecodes and a range are filled in for every block,
// whatever kind of index it goes into.
AsfIndexBlockPlan IndexObjectsBlock(uint32_t entries, uint32_t first, uint16_t specifiers)
{
    AsfIndexBlockPlan block;
    for (uint16_t s = 0; s < specifiers; ++s)
        block.positions.push_back(1000 * (s + 1));
    for (uint32_t e = 0; e < entries; ++e) {
        block.timecodes.push_back(7000 + e);
        std::vector<uint32_t> offsets;
        for (uint16_t s = 0; s < specifiers; ++s)
            offsets.push_back(100 * (first + e) + s);
        block.offsets.push_back(offsets);
    }
    block.timecodeRange = 3;
    return block;
}

TEST(AsfIndexObjects, SimpleIndexEntries)
{
    // An empty index is a success, not an error.
    AsfTestObject empty(AsfObject(asfguid::kSimpleIndex, AsfSimpleIndexBody(10000000, 3, {})));
    EXPECT_EQ(empty.unpacked, QZR_OK);
    EXPECT_TRUE(empty.As<CQZASFTopLevelSimpleIndexObject>()->m_IndexEntries.empty());

    AsfTestObject two(AsfObject(asfguid::kSimpleIndex, AsfSimpleIndexBody(10000000, 3, {{0, 1}, {7, 2}})));
    ASSERT_EQ(two.unpacked, QZR_OK);
    auto* p = two.As<CQZASFTopLevelSimpleIndexObject>();
    EXPECT_EQ(p->m_ullIndexEntryTimeInterval, 10000000u);
    EXPECT_EQ(p->m_ulMaximumPacketCount, 3u);
    // ASSERT ends the test on a wrong size, since the lines after it index the vector.
    ASSERT_EQ(p->m_IndexEntries.size(), 2u);
    EXPECT_EQ(p->m_IndexEntries[1].m_ulPacketNumber, 7u);
    EXPECT_EQ(p->m_IndexEntries[1].m_unPacketCount, 2);

    // Three entries announced, two and a half present: the first two are kept, the third stays 0.
    AsfByteVector cut = AsfSimpleIndexBody(10000000, 3, {{0, 1}, {7, 2}, {9, 1}});
    // An entry is 6 bytes, so 3 remain of the last one. That is too few even for its 4-byte packet
    // number, which is why both of its fields are expected to be 0.
    cut.resize(cut.size() - 3);
    AsfTestObject partial(AsfObject(asfguid::kSimpleIndex, cut));
    EXPECT_EQ(partial.unpacked, QZR_FAIL);
    auto* kept = partial.As<CQZASFTopLevelSimpleIndexObject>();
    ASSERT_EQ(kept->m_IndexEntries.size(), 3u);
    EXPECT_EQ(kept->m_IndexEntries[1].m_ulPacketNumber, 7u);
    EXPECT_EQ(kept->m_IndexEntries[1].m_unPacketCount, 2);
    EXPECT_EQ(kept->m_IndexEntries[2].m_ulPacketNumber, 0u);
    EXPECT_EQ(kept->m_IndexEntries[2].m_unPacketCount, 0);
    // The last argument replaces the announced count, while the body holds a single entry.
    AsfTestObject huge(AsfObject(asfguid::kSimpleIndex, AsfSimpleIndexBody(10000000, 3, {{0, 1}}, 0xFFFFFFFF)));
    EXPECT_EQ(huge.unpacked, QZR_FAIL);
    EXPECT_TRUE(huge.As<CQZASFTopLevelSimpleIndexObject>()->m_IndexEntries.empty()) << "no array for a count far past the bytes";
}

TEST(AsfIndexObjects, IndexBlocksNumberTheirEntriesAcrossBlocks)
{
    // Blocks of 5 and 3 entries with two specifiers each; the second continues at entry 5.
    const AsfByteVector body = AsfIndexBody(1000, {{1, 3}, {2, 3}},
                                            {IndexObjectsBlock(5, 0, 2), IndexObjectsBlock(3, 5, 2)});
    AsfTestObject o(AsfObject(asfguid::kIndex, body));
    ASSERT_EQ(o.unpacked, QZR_OK);
    auto* p = o.As<CQZASFTopLevelIndexObject>();
    EXPECT_EQ(p->m_ulIndexEntryTimeInterval, 1000u);
    ASSERT_EQ(p->m_IndexSpecifiers.size(), 2u);
    EXPECT_EQ(p->m_IndexSpecifiers[1].m_unStreamNumber, 2);
    ASSERT_EQ(p->m_IndexBlocks.size(), 2u);
    const CQZASFIndexBlock& second = p->m_IndexBlocks[1];
    EXPECT_EQ(second.m_ulObjectType, uint32_t(QZ_ASF_Index_Object));
    EXPECT_EQ(second.m_ulFirstEntryNumber, 5u);
    EXPECT_EQ(second.m_ulIndexEntryCount, 3u);
    EXPECT_EQ(second.m_BlockPositions, (std::vector<uint64_t>{1000, 2000}));
    // Specifier 1 of entry 2 (the eighth entry of the object).
    EXPECT_EQ(second.m_Offsets[5], 701u);
    // The plan did contain timecodes and a range of 3, so empty and 0 show that neither is taken
    // from an Index Object.
    EXPECT_TRUE(second.m_Timecodes.empty());
    EXPECT_EQ(second.m_unTimecodeRange, 0);

    AsfByteVector cut = body;
    // Cuts the last 4-byte offset in half, leaving everything before it complete.
    cut.resize(cut.size() - 2);
    AsfTestObject partial(AsfObject(asfguid::kIndex, cut));
    EXPECT_EQ(partial.unpacked, QZR_FAIL);
    // The first block stays; the second keeps the offsets read before the cut, the last stays 0.
    auto* q = partial.As<CQZASFTopLevelIndexObject>();
    // 5 entries times 2 specifiers.
    EXPECT_EQ(q->m_IndexBlocks[0].m_Offsets.size(), 10u);
    EXPECT_EQ(q->m_IndexBlocks[1].m_BlockPositions, (std::vector<uint64_t>{1000, 2000}));
    // The array has its full 6 elements although the data ran out, because it is sized before
    // reading.
    ASSERT_EQ(q->m_IndexBlocks[1].m_Offsets.size(), 6u);
    EXPECT_EQ(q->m_IndexBlocks[1].m_Offsets[4], second.m_Offsets[4]);
    EXPECT_EQ(q->m_IndexBlocks[1].m_Offsets[5], 0u);
}

TEST(AsfIndexObjects, BlocksNeedSpecifiersAndRoom)
{
    // No specifiers and no blocks is accepted; the next case differs only in having a block, and
    // that makes it an error.
    AsfTestObject none(AsfObject(asfguid::kIndex, AsfIndexBody(1000, {}, {})));
    EXPECT_EQ(none.unpacked, QZR_OK);
    AsfTestObject noSpecifiers(AsfObject(asfguid::kIndex, AsfIndexBody(1000, {}, {IndexObjectsBlock(2, 0, 0)})));
    EXPECT_EQ(noSpecifiers.unpacked, QZR_UNEXPECTED);
    // One specifier and over four billion announced blocks, with no block bytes at all; the check
    // on the block count refuses it, so the vector stays empty.
    AsfTestObject huge(AsfObject(asfguid::kIndex, AsfBytes().U32(1000).U16(1).U32(0xFFFFFFFF).U16(1).U16(3).Bytes()));
    EXPECT_EQ(huge.unpacked, QZR_FAIL);
    EXPECT_TRUE(huge.As<CQZASFTopLevelIndexObject>()->m_IndexBlocks.empty());
    // The single block has exactly the minimum of 12 bytes, an entry count and one position, so it
    // passes the check on the block count. The refusal has to come from the block's own check of
    // its entry count.
    AsfTestObject hugeBlock(
        AsfObject(asfguid::kIndex, AsfBytes().U32(1000).U16(1).U32(1).U16(1).U16(3).U32(0x7FFFFFFF).U64(0).Bytes()));
    EXPECT_EQ(hugeBlock.unpacked, QZR_FAIL);
}

TEST(AsfIndexObjects, TimecodeBlocksCarryRangeAndTimecodesMediaObjectBlocksNeither)
{
    // The final true makes the body builder include the timecode fields, which the parser expects
    // for this object type.
    AsfTestObject timecode(AsfObject(asfguid::kTimecodeIndex, AsfIndexBody(0, {{1, 2}}, {IndexObjectsBlock(2, 0, 1)}, true)));
    ASSERT_EQ(timecode.unpacked, QZR_OK);
    const CQZASFIndexBlock& t = timecode.As<CQZASFTopLevelIndexObject>()->m_IndexBlocks[0];
    EXPECT_EQ(t.m_ulObjectType, uint32_t(QZ_ASF_Timecode_Index_Object));
    EXPECT_EQ(t.m_unTimecodeRange, 3);
    EXPECT_EQ(t.m_Timecodes, (std::vector<uint32_t>{7000, 7001}));
    // One specifier gives one offset per entry: 100 x 0 and 100 x 1.
    EXPECT_EQ(t.m_Offsets, (std::vector<uint32_t>{0, 100}));

    // Same block plan without the flag; the offsets must match those above, which they would not
    // if the parser tried to read timecodes here.
    AsfTestObject media(AsfObject(asfguid::kMediaObjectIndex, AsfIndexBody(5, {{1, 2}}, {IndexObjectsBlock(2, 0, 1)})));
    ASSERT_EQ(media.unpacked, QZR_OK);
    const CQZASFIndexBlock& m = media.As<CQZASFTopLevelIndexObject>()->m_IndexBlocks[0];
    EXPECT_TRUE(m.m_Timecodes.empty());
    EXPECT_EQ(m.m_Offsets, (std::vector<uint32_t>{0, 100}));
}

TEST(AsfIndexObjects, IndexParameters)
{
    // All three parameters objects share one class and layout, so each GUID runs the same cases.
    for (const char* guid : {asfguid::kIndexParameters, asfguid::kMediaObjectIndexParameters,
                             asfguid::kTimecodeIndexParameters}) {
        AsfTestObject none(AsfObject(guid, AsfBytes().U32(2000).U16(0).Bytes()));
        EXPECT_EQ(none.unpacked, QZR_OK);
        EXPECT_TRUE(none.As<CQZASFIndexParametersObject>()->m_IndexSpecifiers.empty());
        // Two specifiers as pairs of stream number and index type: (1, 3) and (2, 1).
        AsfTestObject two(AsfObject(guid, AsfBytes().U32(2000).U16(2).U16(1).U16(3).U16(2).U16(1).Bytes()));
        ASSERT_EQ(two.unpacked, QZR_OK);
        auto* p = two.As<CQZASFIndexParametersObject>();
        EXPECT_EQ(p->m_ulIndexEntryTimeInterval, 2000u);
        ASSERT_EQ(p->m_IndexSpecifiers.size(), 2u);
        EXPECT_EQ(p->m_IndexSpecifiers[0].m_unIndexType, 3);
        EXPECT_EQ(p->m_IndexSpecifiers[1].m_unStreamNumber, 2);
        // The second specifier lacks its index type, so the count of 2 cannot be met.
        AsfTestObject cut(AsfObject(guid, AsfBytes().U32(2000).U16(2).U16(1).U16(3).U16(2).Bytes()));
        EXPECT_EQ(cut.unpacked, QZR_FAIL);
    }
}

}  // namespace
