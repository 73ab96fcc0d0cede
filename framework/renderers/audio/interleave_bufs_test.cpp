// The interleave buffers over packet runs: slot placement by sequence number, early blocks of
// the next super block, restarts, slot times counted back and filled in, lost and partial
// super blocks, sequence wrap, block durations, the VBR buffer and a de-interleaver that works
// in place.
#include "framework/renderers/audio/interleave_bufs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "tests/support/auvela_writer.h"

namespace {

// Int0, 8000 Hz mono 16-bit, blocks of 10 bytes lasting 20 ms each.
AuvelaV5Fields Plain(uint16_t factor)
{
    AuvelaV5Fields f;
    f.interleaverId = "Int0";
    f.interleaved = 0;
    f.interleaveFactor = factor;
    f.blockSize = 10;
    f.frameSize = 10;
    // 30000 bytes a minute is 500 bytes a second, so a 10-byte block lasts 10 / 500 s = 20 ms. The
    // packet times in the tests step by 20 to agree with this.
    f.bytesPerMinute = 30000;
    f.sampleRate = 8000;
    f.channels = 1;
    return f;
}

// Builds buffers ready for packets from one header. The samples per block and the VBR mode are set
// before the de-interleaver is initialised and the buffers allocated. The checks are EXPECT
// because gtest's ASSERT macros return from the function and cannot be used in a constructor.
struct Rig {
    explicit Rig(const AuvelaV5Fields& f, uint32_t samplesPerBlock = 0, bool vbr = false)
    {
        const AuvelaBytes header = AuvelaHeaderV5(f);
        EXPECT_EQ(param.ReadOneEWHeader(header.data(), uint32_t(header.size())), QZR_OK);
        bufs = std::make_unique<CInterleaveBufs>(&param, 0);
        bufs->SetSamplesPerBlock(samplesPerBlock);
        bufs->SetVBR(vbr);
        EXPECT_EQ(bufs->InitDeinterleaver(), QZR_OK);
        EXPECT_EQ(bufs->AllocIBufs(), QZR_OK);
    }
    // Each byte of the block is the low byte of the sequence number, so a drained block shows
    // which packet it came from. A fill of 0 means no fill was given. A lost packet goes in as a
    // null pointer with length 0.
    QZRESULT Packet(uint16_t sequence, uint32_t time, bool lost = false, uint16_t flags = 0, uint8_t fill = 0)
    {
        const AuvelaBytes data(param.usInterleaveBlockSize, fill ? fill : uint8_t(sequence));
        return bufs->OnPacket(lost ? nullptr : data.data(), lost ? 0 : uint32_t(data.size()), sequence, time, lost, flags);
    }
    struct Block {
        uint8_t firstByte;
        uint32_t flags;
        uint32_t time;
    };
    // Takes blocks until GetBlock stops returning QZR_OK. NextBlock must follow each GetBlock to
    // move on. Just the first byte is copied out, so the result does not depend on the buffers
    // afterwards.
    std::vector<Block> Drain()
    {
        std::vector<Block> blocks;
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        uint32_t flags = 0;
        uint32_t time = 0;
        while (bufs->GetBlock(data, size, flags, time) == QZR_OK) {
            blocks.push_back({data[0], flags, time});
            bufs->NextBlock();
        }
        return blocks;
    }
    // The buffers are given this object's address, so it is declared before them and destroyed
    // after them.
    CStreamParam param;
    std::unique_ptr<CInterleaveBufs> bufs;
};

// Loss word of a block that arrived: all 32 bits set. A block that never came has 0.
constexpr uint32_t kGot = 0xFFFFFFFF;

TEST(InterleaveBufsTest, FactorOneFillsWithEveryPacket)
{
    Rig rig(Plain(1));
    for (uint16_t q = 0; q < 3; ++q) {
        ASSERT_EQ(rig.Packet(q, 1000 + 20 * q), QZR_OK);
        // With a factor of 1 a single packet completes the super block, so each one is
        // de-interleaved and drained before the next is offered.
        EXPECT_TRUE(rig.bufs->IsISuperBlockFilled());
        ASSERT_EQ(rig.bufs->DeInterleaveData(), QZR_OK);
        const auto blocks = rig.Drain();
        ASSERT_EQ(blocks.size(), 1u);
        EXPECT_EQ(blocks[0].firstByte, q);
        EXPECT_EQ(blocks[0].flags, kGot);
        EXPECT_EQ(blocks[0].time, 1000u + 20 * q);
    }
    EXPECT_TRUE(rig.Drain().empty());
    EXPECT_EQ(rig.bufs->NextBlock(), QZR_NO_DATA);
}

TEST(InterleaveBufsTest, AnEarlyBlockOfTheNextSuperBlockClosesTheCurrentOne)
{
    Rig rig(Plain(6));
    for (uint16_t q = 0; q < 3; ++q)
        ASSERT_EQ(rig.Packet(q, 1000 + 20 * q), QZR_OK);
    EXPECT_FALSE(rig.bufs->IsISuperBlockFilled());
    // The base is 0 and the factor 6, so sequence 7 belongs to slots 6 to 11 of the next super
    // block. The result says the block was not stored: the caller has to de-interleave and then
    // offer the same packet again.
    EXPECT_EQ(rig.Packet(7, 1140), QZR_BUFFER_NOT_AVAILABLE);
    EXPECT_TRUE(rig.bufs->IsISuperBlockFilled());
    ASSERT_EQ(rig.bufs->DeInterleaveData(), QZR_OK);
    const auto blocks = rig.Drain();
    ASSERT_EQ(blocks.size(), 6u);
    // Slots 3 to 5 never got a packet, yet they come out as blocks with an empty loss word and
    // times carried on to 1060, 1080 and 1100.
    const uint32_t flags[6] = {kGot, kGot, kGot, 0, 0, 0};
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(blocks[k].flags, flags[k]) << k;
        EXPECT_EQ(blocks[k].time, 1000 + 20 * k) << k;
    }
    // Offered again, the block begins the next super block.
    EXPECT_EQ(rig.Packet(7, 1140), QZR_OK);
    // With the buffer empty, the base is the packet's own number 7 rather than 6, so it lands in
    // slot 0.
    EXPECT_EQ(rig.bufs->IBase(), 7u);
    EXPECT_EQ(rig.bufs->ICount(), 1);
    EXPECT_EQ(rig.bufs->IFlags()[0], kGot);
}

TEST(InterleaveBufsTest, ASuperBlockWhoseFirstSlotNeverCameRestartsAtTheNewBlock)
{
    Rig rig(Plain(6));
    ASSERT_EQ(rig.Packet(0, 1000, true), QZR_OK);
    ASSERT_EQ(rig.Packet(1, 1020), QZR_OK);
    // Slot 0 was lost, so the old super block is given up instead of being closed, and the packet
    // is taken at once. The base moves on by the factor to 6, which puts sequence 8 in slot 8 - 6
    // = 2. The count of 3 includes the two empty slots before it.
    ASSERT_EQ(rig.Packet(8, 1160), QZR_OK);
    EXPECT_FALSE(rig.bufs->IsISuperBlockFilled());
    EXPECT_EQ(rig.bufs->IBase(), 6u);
    EXPECT_EQ(rig.bufs->ICount(), 3);
    EXPECT_EQ(rig.bufs->IFlags(), (std::vector<uint32_t>{0, 0, kGot, 0, 0, 0}));
}

TEST(InterleaveBufsTest, EarlierSlotsAreCountedBackAndAMissingTailIsFilledIn)
{
    Rig rig(Plain(6));
    ASSERT_EQ(rig.Packet(0, 0, true), QZR_OK);
    ASSERT_EQ(rig.Packet(3, 1000), QZR_OK);
    // Slot 3 is the first with a real time, 1000, so slots 2, 1 and 0 get 980, 960 and 940 by
    // stepping back 20 ms a block. The time 0 of the lost packet is not used.
    const std::vector<double> back = {940, 960, 980, 1000};
    for (size_t k = 0; k < back.size(); ++k)
        EXPECT_DOUBLE_EQ(rig.bufs->ITimes()[k], back[k]) << k;
    EXPECT_EQ(rig.bufs->IStart(), 940u);
    // So far the end is that of slot 3, 1000 + 20. After de-interleaving it covers the whole super
    // block, 940 + 6 * 20 = 1060.
    EXPECT_EQ(rig.bufs->IEnd(), 1020u);
    rig.bufs->OnEndofPackets();
    EXPECT_TRUE(rig.bufs->IsISuperBlockFilled());
    ASSERT_EQ(rig.bufs->DeInterleaveData(), QZR_OK);
    EXPECT_EQ(rig.bufs->DTime(), 940u);
    EXPECT_EQ(rig.bufs->DEnd(), 1060u);
    const auto blocks = rig.Drain();
    ASSERT_EQ(blocks.size(), 6u);
    const uint32_t times[6] = {940, 960, 980, 1000, 1020, 1040};
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(blocks[k].time, times[k]) << k;
        EXPECT_EQ(blocks[k].flags, k == 3 ? kGot : 0) << k;
    }
    EXPECT_TRUE(rig.bufs->IsStreamDone());
}

TEST(InterleaveBufsTest, AWhollyLostSuperBlockIsNotDeinterleaved)
{
    Rig rig(Plain(6));
    for (uint16_t q = 0; q < 6; ++q)
        ASSERT_EQ(rig.Packet(q, 1000 + 20 * q, true), QZR_OK);
    // Six losses reach the last slot but leave nothing to decode, so this does not count as
    // filled. The next packets are accepted without a reset.
    EXPECT_FALSE(rig.bufs->IsISuperBlockFilled());
    EXPECT_EQ(rig.bufs->DeInterleaveData(), QZR_NO_DATA);
    for (uint16_t q = 6; q < 12; ++q)
        ASSERT_EQ(rig.Packet(q, 1000 + 20 * q), QZR_OK);
    ASSERT_EQ(rig.bufs->DeInterleaveData(), QZR_OK);
    const auto blocks = rig.Drain();
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(blocks[0].firstByte, 6);
    EXPECT_EQ(blocks[0].time, 1120u);
}

TEST(InterleaveBufsTest, HalfASuperBlockAtTheEndOfPacketsIsDecodable)
{
    Rig rig(Plain(6));
    for (uint16_t q = 0; q < 3; ++q)
        ASSERT_EQ(rig.Packet(q, 1000 + 20 * q), QZR_OK);
    EXPECT_FALSE(rig.bufs->DataAvailable(1));
    rig.bufs->OnEndofPackets();
    // The end of packets alone does not finish the stream; the blocks still held have to be
    // drained first.
    EXPECT_FALSE(rig.bufs->IsStreamDone());
    ASSERT_EQ(rig.bufs->DeInterleaveData(), QZR_OK);
    EXPECT_TRUE(rig.bufs->DataAvailable(2));
    // State 0 waits until the next super block has begun to arrive.
    EXPECT_FALSE(rig.bufs->DataAvailable(0));
    const auto blocks = rig.Drain();
    ASSERT_EQ(blocks.size(), 6u);
    EXPECT_EQ(blocks[2].flags, kGot);
    EXPECT_EQ(blocks[3].flags, 0u);
    EXPECT_TRUE(rig.bufs->IsStreamDone());
}

TEST(InterleaveBufsTest, SequenceNumbersWrapWithoutBreakingPlacement)
{
    Rig rig(Plain(6));
    for (uint32_t i = 0; i < 12; ++i) {
        // The numbers run 65531 to 65535 and then 0 at i = 5, so the wrap falls inside the first
        // super block. The fill i + 1 is independent of the sequence number and is never 0, which
        // Packet would take as no fill.
        const auto q = uint16_t(65531 + i);
        ASSERT_EQ(rig.Packet(q, 1000 + 20 * i, false, 0, uint8_t(i + 1)), QZR_OK) << q;
        EXPECT_EQ(rig.bufs->ICount(), i % 6 + 1) << q;
        if (i % 6 == 5) {
            ASSERT_EQ(rig.bufs->DeInterleaveData(), QZR_OK);
            const auto blocks = rig.Drain();
            ASSERT_EQ(blocks.size(), 6u);
            // At i = 11 block 0 must hold 11 - 5 + 0 + 1 = 7, the fill of the seventh packet.
            for (uint32_t k = 0; k < 6; ++k)
                EXPECT_EQ(blocks[k].firstByte, i - 5 + k + 1);
        }
    }
}

TEST(InterleaveBufsTest, ASuperBlockStartFlagBeginsANewOneAndForgetsTheHalfFilledSlots)
{
    Rig rig(Plain(6));
    for (uint16_t q = 0; q < 3; ++q)
        ASSERT_EQ(rig.Packet(q, 1000 + 20 * q), QZR_OK);
    // The flag overrides the distance from the base: 40 becomes the new base, and the three blocks
    // already held are dropped without being handed out.
    ASSERT_EQ(rig.Packet(40, 2000, false, EW_RULE_FLAG_SUPER_BLOCK_START), QZR_OK);
    EXPECT_EQ(rig.bufs->IBase(), 40u);
    EXPECT_EQ(rig.bufs->IFlags(), (std::vector<uint32_t>{kGot, 0, 0, 0, 0, 0}));
    rig.bufs->OnEndofPackets();
    ASSERT_EQ(rig.bufs->DeInterleaveData(), QZR_OK);
    const auto blocks = rig.Drain();
    EXPECT_EQ(blocks[0].time, 2000u);
    EXPECT_EQ(blocks[1].flags, 0u);
}

TEST(InterleaveBufsTest, AWrongLengthIsABadFormat)
{
    Rig rig(Plain(6));
    // One byte short of the header's block size of 10. The packet is refused before its slot is
    // marked.
    const AuvelaBytes shortBlock(9, 1);
    EXPECT_EQ(rig.bufs->OnPacket(shortBlock.data(), 9, 0, 1000, false, 0), QZR_BAD_FORMAT);
    EXPECT_EQ(rig.bufs->IFlags()[0], 0u);
}

TEST(InterleaveBufsTest, BlockDurationFromSamplesPerBlockInsideTheBand)
{
    struct Case {
        const char* name;
        uint32_t bytesPerMinute;
        uint32_t samplesPerBlock;
        bool vbr;
        double expected;
    };
    // The bytes give 20 ms and the samples give samples / 8 ms at 8000 Hz. 166 samples make 20.75
    // ms, close enough to be taken; 176 make 22 ms and 150 make 18.75 ms, which are too far off,
    // so the bytes win. In VBR mode, or without a byte rate, the samples decide alone.
    const Case cases[] = {
        {"bytes per minute only", 30000, 0, false, 20.0},
        {"3.75 % longer", 30000, 166, false, 20.75},
        {"10 % longer", 30000, 176, false, 20.0},
        {"6.25 % shorter", 30000, 150, false, 20.0},
        {"VBR takes the samples", 30000, 176, true, 22.0},
        {"no bytes per minute", 0, 176, false, 22.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AuvelaV5Fields f = Plain(6);
        f.bytesPerMinute = c.bytesPerMinute;
        Rig rig(f, c.samplesPerBlock, c.vbr);
        EXPECT_DOUBLE_EQ(rig.bufs->BlockDuration(), c.expected);
    }
    Rig rig(Plain(6));
    // 16 bytes are 8 samples of 16-bit mono, which is 1 ms at 8000 Hz.
    EXPECT_DOUBLE_EQ(rig.bufs->CalcMs(16), 1.0);
    EXPECT_EQ(rig.bufs->CalcBytes(2.0), 32u);
}

TEST(InterleaveBufsTest, TheDecodedTimelineFollowsTheBytesDecoded)
{
    Rig rig(Plain(1));
    ASSERT_EQ(rig.Packet(0, 1000), QZR_OK);
    ASSERT_EQ(rig.bufs->DeInterleaveData(), QZR_OK);
    EXPECT_EQ(rig.bufs->DTime(), 1000u);
    // 320 bytes are 160 samples, so the time moves on by 20 ms.
    rig.bufs->NumDecodedBytes(320);
    EXPECT_EQ(rig.bufs->DTime(), 1020u);
    // The form with a time starts from it instead of the running time. 4294967290 is 6 below the
    // 32-bit wrap, so 20 ms more gives 14.
    rig.bufs->NumDecodedBytes(4294967290u, 320);
    EXPECT_EQ(rig.bufs->DTime(), 14u);
    rig.bufs->OnSeek();
    // A seek forgets the time, and decoded bytes alone do not bring it back: it stays at all ones.
    rig.bufs->NumDecodedBytes(320);
    EXPECT_EQ(rig.bufs->DTime(), 0xFFFFFFFFu);
}

TEST(InterleaveBufsTest, AVbrPacketLargerThanTheBufferMakesItGrow)
{
    AuvelaV5Fields f = Plain(1);
    f.interleaverId = "vbrs";
    f.interleaved = 1;
    Rig rig(f, 0, true);
    AuvelaBytes big(65535);
    // The byte values repeat after 256 positions, so a cut or slightly shifted copy would not
    // compare equal.
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 13);
    ASSERT_EQ(rig.bufs->OnPacket(big.data(), uint32_t(big.size()), 0, 500, false, 0), QZR_OK);
    ASSERT_EQ(rig.bufs->DeInterleaveData(), QZR_OK);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    uint32_t flags = 0;
    uint32_t time = 0;
    ASSERT_EQ(rig.bufs->GetBlock(data, size, flags, time), QZR_OK);
    ASSERT_EQ(size, big.size());
    EXPECT_EQ(AuvelaBytes(data, data + size), big);
    EXPECT_EQ(time, 500u);
}

TEST(InterleaveBufsTest, AnUnknownInterleaverIsRefused)
{
    AuvelaV5Fields f = Plain(6);
    f.interleaverId = "Int9";
    f.interleaved = 1;
    const AuvelaBytes header = AuvelaHeaderV5(f);
    // Rig is not used here because it expects the initialisation to succeed. The header itself
    // parses; the unknown id is refused when the de-interleaver is set up.
    CStreamParam param;
    ASSERT_EQ(param.ReadOneEWHeader(header.data(), uint32_t(header.size())), QZR_OK);
    CInterleaveBufs bufs(&param, 0);
    EXPECT_EQ(bufs.InitDeinterleaver(), QZR_INVALID_INTERLEAVER);
}

// A de-interleaver that works in place: it reverses the order of the blocks.
class InPlaceReverser final : public CInterleave {
public:
    QZRESULT Init(uint16_t*, uint16_t* pBlockSize, uint16_t* pFactor, const uint16_t*, uint32_t) override
    {
        m_ulBlock = *pBlockSize;
        m_ulFactor = *pFactor;
        return QZR_OK;
    }
    QZRESULT Interleave(const uint8_t*, uint8_t*) override { return QZR_NOTIMPL; }
    QZRESULT Deinterleave(const uint8_t*, uint32_t, uint8_t*, uint32_t*, uint32_t*) override { return QZR_NOTIMPL; }
    int32_t ErrorCorrection(uint32_t, uint32_t*, uint32_t, const uint8_t*, uint8_t*, uint32_t*, uint32_t*, void*, uint32_t,
                            uint32_t, uint32_t) override
    {
        return 1;
    }
    // The one method here that yields data. Input and output are the same memory, so it must not
    // write a byte before the old value has been saved, which swapping whole blocks ensures.
    QZRESULT ErrorCorrection2(const uint8_t* pIn, uint32_t, uint8_t* pOut, uint32_t* pOutLength, uint32_t*, uint32_t) override
    {
        EXPECT_EQ(pIn, pOut);
        // With a factor of 3 blocks 0 and 2 change places and block 1 stays. Init has to have
        // stored a factor of at least 1, since b starts one below it.
        for (uint32_t a = 0, b = m_ulFactor - 1; a < b; ++a, --b)
            std::swap_ranges(pOut + a * m_ulBlock, pOut + (a + 1) * m_ulBlock, pOut + b * m_ulBlock);
        *pOutLength = m_ulBlock * m_ulFactor;
        return QZR_OK;
    }
    uint32_t GetProperties() override { return 1; }

private:
    uint32_t m_ulBlock = 0;
    uint32_t m_ulFactor = 0;
};

TEST(InterleaveBufsTest, InPlaceTheInterleavedSideIsHeldUntilTheLastBlockIsTaken)
{
    // The maker is shared by later tests too, so it is put back to null at the end. It answers
    // just one id and gives null for others.
    CInterleave::SetMakerForTesting([](const char* pszId) -> CInterleave* {
        return std::strcmp(pszId, "rvrs") == 0 ? new InPlaceReverser : nullptr;
    });
    AuvelaV5Fields f = Plain(3);
    f.interleaverId = "rvrs";
    f.interleaved = 1;
    {
        // The inner scope destroys the buffers, and the de-interleaver with them, before the maker
        // is taken away.
        Rig rig(f);
        for (uint16_t q = 0; q < 3; ++q)
            ASSERT_EQ(rig.Packet(q, 1000 + 20 * q), QZR_OK);
        ASSERT_TRUE(rig.bufs->IsISuperBlockFilled());
        ASSERT_EQ(rig.bufs->DeInterleaveData(), QZR_OK);
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        uint32_t flags = 0;
        uint32_t time = 0;
        const uint8_t expected[3] = {2, 1, 0};
        for (uint32_t k = 0; k < 3; ++k) {
            // The blocks are read from the interleaved side, which stays taken until the last.
            EXPECT_TRUE(rig.bufs->IsISuperBlockFilled()) << k;
            EXPECT_EQ(rig.bufs->ICount(), 3) << k;
            ASSERT_EQ(rig.bufs->GetBlock(data, size, flags, time), QZR_OK) << k;
            EXPECT_EQ(data[0], expected[k]) << k;
            EXPECT_EQ(size, 10u);
            EXPECT_EQ(flags, kGot);
            // Times belong to the output position and are not reversed with the data: the block of
            // packet 2 comes out first, at 1000.
            EXPECT_EQ(time, 1000 + 20 * k);
            ASSERT_EQ(rig.bufs->NextBlock(), QZR_OK);
        }
        EXPECT_TRUE(rig.bufs->IsDSuperBlockEmpty());
        EXPECT_FALSE(rig.bufs->IsISuperBlockFilled());
        // Taking the last block frees both sides at once, because they are the same memory.
        EXPECT_EQ(rig.bufs->ICount(), 0);
        EXPECT_EQ(rig.bufs->NextBlock(), QZR_NO_DATA);
        // The next super block fills the freed side from its first slot.
        ASSERT_EQ(rig.Packet(3, 1060), QZR_OK);
        EXPECT_EQ(rig.bufs->IBase(), 3u);
        EXPECT_EQ(rig.bufs->ICount(), 1);
        for (uint16_t q = 4; q < 6; ++q)
            ASSERT_EQ(rig.Packet(q, 1060 + 20 * (q - 3)), QZR_OK);
        ASSERT_TRUE(rig.bufs->IsISuperBlockFilled());
        ASSERT_EQ(rig.bufs->DeInterleaveData(), QZR_OK);
        const auto blocks = rig.Drain();
        ASSERT_EQ(blocks.size(), 3u);
        EXPECT_EQ(blocks[0].firstByte, 5);
        EXPECT_EQ(blocks[2].firstByte, 3);
    }
    CInterleave::SetMakerForTesting(nullptr);
}

}  // namespace
