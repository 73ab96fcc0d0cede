// End to end through the audio family's plumbing: a writer-made stored header and its packet
// run go through the interleave buffers, the de-interleaver and the codec table into the test
// codec, which must see the writer's frames in their original order and loss bits that match
// the lost packets.
#include <gtest/gtest.h>

#include <set>

#include "framework/renderers/audio/interleave_bufs.h"
#include "framework/codecs/audio/codec.h"
#include "tests/support/audio/fake_codec_entries.h"
#include "tests/support/auvela_writer.h"

namespace {

// The lost set holds packet indexes counted from 0 over the whole run, not slots within a super
// block. The block size has to be a multiple of the frame size.
struct Scenario {
    const char* name;
    const char* interleaver;
    uint16_t frameSize;
    uint16_t blockSize;
    uint16_t factor;
    uint32_t superBlocks;
    std::set<size_t> lost;
};

// Codec frames carry their number in their first two bytes.
AuvelaBytes NumberedFrames(uint32_t count, uint32_t frameSize)
{
    // The number is stored high byte first, so frame 300 begins with 1 and 44. Frames must be at
    // least two bytes long; the rest is filler.
    AuvelaBytes frames(size_t(count) * frameSize, 0x55);
    for (uint32_t f = 0; f < count; ++f) {
        frames[size_t(f) * frameSize] = uint8_t(f >> 8);
        frames[size_t(f) * frameSize + 1] = uint8_t(f);
    }
    return frames;
}

TEST(InterleavePlumbingTest, TheCodecSeesTheWritersFramesInOrderWithTheirLosses)
{
    const Scenario scenarios[] = {
        {"generic", "genr", 20, 80, 6, 2, {2, 9}},
        {"error correcting", "Int4", 38, 228, 12, 2, {3, 20}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // The generic case has 80 / 20 = 4 frames a block and 24 a super block; the Int4 case has
        // 228 / 38 = 6 and 72.
        const uint32_t framesPerBlock = s.blockSize / s.frameSize;
        const uint32_t framesPerSuperBlock = framesPerBlock * s.factor;
        const std::vector<uint16_t> pattern = AuvelaGenericPattern(s.factor, framesPerBlock);
        AuvelaV5Fields f;
        f.interleaverId = s.interleaver;
        f.codecId = "TARV";
        f.interleaveFactor = s.factor;
        f.blockSize = s.blockSize;
        f.frameSize = s.frameSize;
        f.granularity = uint32_t(s.blockSize) * s.factor;
        f.sampleRate = 8000;
        f.channels = 1;
        f.bytesPerMinute = 60000;
        f.opaque = {9, 8, 7};
        if (std::string(s.interleaver) == "genr")
            f.pattern = pattern;
        const AuvelaBytes header = AuvelaHeaderV5(f);

        const AuvelaBytes frames = NumberedFrames(framesPerSuperBlock * s.superBlocks, s.frameSize);
        AuvelaBytes stored;
        // Each super block is shuffled on its own, as the receiving side also restores one super
        // block at a time.
        for (uint32_t sb = 0; sb < s.superBlocks; ++sb) {
            const AuvelaBytes one(frames.begin() + long(sb * framesPerSuperBlock * s.frameSize),
                                  frames.begin() + long((sb + 1) * framesPerSuperBlock * s.frameSize));
            const AuvelaBytes shuffled = std::string(s.interleaver) == "genr"
                                             ? AuvelaInterleaveGeneric(one, s.frameSize, pattern)
                                             : AuvelaInterleaveInt4(one);
            stored.insert(stored.end(), shuffled.begin(), shuffled.end());
        }
        const auto run = AuvelaPacketRun(stored, s.blockSize, s.factor, 65530, 4000, double(s.blockSize), s.lost);

        CStreamParam param;
        ASSERT_EQ(param.ReadOneEWHeader(header.data(), uint32_t(header.size())), QZR_OK);
        CInterleaveBufs bufs(&param, 0);
        ASSERT_EQ(bufs.InitDeinterleaver(), QZR_OK);
        ASSERT_EQ(bufs.AllocIBufs(), QZR_OK);
        // Declared before the codec, so it outlives it. Its frame size and samples are set before
        // the codec is initialised.
        FakeCodecEntries fake;
        fake.frameBytes = s.frameSize;
        fake.samplesPerBlock = framesPerBlock * 4;
        CCodec codec(param.codecId.c_str(), nullptr, 0);
        ASSERT_EQ(codec.InitCodec(0), QZR_OK);
        ewdecoder_init_params init;
        init.sampleRate = param.ulSampleRate;
        init.channels = param.usNumChannels;
        init.quality = 100;
        init.frameSize = param.usCodecFrameSize;
        init.granularity = param.ulGranularity;
        init.opaqueDataLength = param.ulOpaqueDataLength;
        // Points into the parsed header, which lives until the end of the scenario.
        init.opaqueData = param.opaqueData.data();
        ASSERT_EQ(codec.InitDecoder(&init, 0), QZR_OK);
        EXPECT_EQ(fake.initOpaque, f.opaque);

        std::vector<uint8_t> pcm(1024);
        for (const AuvelaPacket& packet : run) {
            const uint8_t* data = packet.data.empty() ? nullptr : packet.data.data();
            ASSERT_EQ(bufs.OnPacket(data, uint32_t(packet.data.size()), packet.sequence, packet.time, packet.lost,
                                    packet.ruleFlags),
                      QZR_OK);
            if (!bufs.IsISuperBlockFilled())
                continue;
            ASSERT_EQ(bufs.DeInterleaveData(), QZR_OK);
            const uint8_t* block = nullptr;
            uint32_t size = 0;
            uint32_t flags = 0;
            uint32_t time = 0;
            // The blocks are drained before the next packet goes in, since the loop requires
            // OnPacket to accept each packet the first time.
            while (bufs.GetBlock(block, size, flags, time) == QZR_OK) {
                uint32_t outBytes = 0;
                ASSERT_EQ(codec.Decode(block, size, pcm.data(), uint32_t(pcm.size()), &outBytes, flags), QZR_OK);
                bufs.NextBlock();
            }
        }
        // Lost blocks are decoded as well, with their loss bits cleared, so the number of calls is
        // that of the packets sent: 12 for the generic case and 24 for Int4.
        ASSERT_EQ(fake.decodes.size(), size_t(s.factor) * s.superBlocks);
        for (size_t k = 0; k < fake.decodes.size(); ++k) {
            const auto& call = fake.decodes[k];
            const size_t sb = k / s.factor;
            for (uint32_t j = 0; j < framesPerBlock; ++j) {
                // Position in the decoded order, over the whole run. Modulo the super block it
                // becomes i, which the interleaver's rule maps to the place the frame had in the
                // stored data.
                const uint32_t codecFrame = uint32_t(k) * framesPerBlock + j;
                const uint32_t i = codecFrame % framesPerSuperBlock;
                const size_t storedFrame = std::string(s.interleaver) == "genr" ? pattern[i]
                                                                                 : size_t((i % 12) * 6 + i / 12);
                // For Int4, packet 20 is slot 8 of the second super block and carries stored
                // frames 48 to 53. These are i = 8, 20, 32, 44, 56 and 68, so the loss costs one
                // frame in each of six different blocks instead of one whole block.
                const bool lost = s.lost.count(sb * s.factor + storedFrame / framesPerBlock) != 0;
                const uint32_t number = (call.input[j * s.frameSize] << 8) | call.input[j * s.frameSize + 1];
                // The bytes of a lost frame are not checked, because they are either absent or
                // made up by the corrector.
                if (!lost) {
                    EXPECT_EQ(number, codecFrame) << k << " " << j;
                }
                if (std::string(s.interleaver) == "genr") {
                    // Bit j stands for frame j of the block, counted from the lowest bit, and is
                    // set when the frame arrived.
                    EXPECT_EQ((call.lossBits >> j) & 1, lost ? 0u : 1u) << k << " " << j;
                }
            }
            if (std::string(s.interleaver) == "Int4") {
                // The corrector conceals; the loss words stay those of the stored blocks.
                EXPECT_EQ(call.lossBits, s.lost.count(k) ? 0u : 0xFFFFFFFFu) << k;
            }
        }
    }
}

}  // namespace
