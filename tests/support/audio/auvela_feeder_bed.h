// A packet feeder on real stream parameters and interleave buffers, for the feeder's and the
// format front end's tests: an "Int0" (not interleaved) header of 4 blocks of 10 bytes per
// super block, 40 ms a block, and packets of one block whose rule 0 begins a super block.
// Header-only.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/renderers/audio/auvela_packet_feeder.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "tests/support/auvela_writer.h"
#include "tests/support/engine/fake_media_platform.h"

namespace audio_test {

class AuvelaFeederBed {
public:
    explicit AuvelaFeederBed(uint16_t unFactor = 4, uint32_t ulBytesPerMinute = 15000)
    {
        platform = engine_test::FakeMediaPlatform::Make();
        AuvelaV5Fields fields;
        fields.interleaverId = "Int0";
        fields.interleaveFactor = unFactor;
        fields.blockSize = 10;
        fields.frameSize = 10;
        fields.bytesPerMinute = ulBytesPerMinute;
        fields.sampleRate = 8000;
        fields.actualSampleRate = 8000;
        fields.channels = 1;
        const AuvelaBytes header = AuvelaHeaderV5(fields);
        EXPECT_EQ(param.ReadOneEWHeader(header.data(), uint32_t(header.size())), QZR_OK);
        bufs = std::make_unique<CInterleaveBufs>(&param, 0);
        EXPECT_EQ(bufs->InitDeinterleaver(), QZR_OK);
        EXPECT_EQ(bufs->AllocIBufs(), QZR_OK);
        flags.flags = {EW_RULE_FLAG_SUPER_BLOCK_START, 0};
        feeder.reset(CAuvelaRendererFactory::CreateAuvelaAdvancedPacketFeeder(&param, bufs.get(), &flags, 0));
    }
    ~AuvelaFeederBed()
    {
        feeder.reset();
        bufs.reset();
        platform->Close();
        platform->Release();
    }
    AuvelaFeederBed(const AuvelaFeederBed&) = delete;
    AuvelaFeederBed& operator=(const AuvelaFeederBed&) = delete;

    IQZPacket* Packet(uint32_t ulTime, bool bBegins, bool bLost = false, uint8_t unFill = 0)
    {
        IQZPacket* packet = nullptr;
        CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&packet), platform);
        IQZBuffer* buffer = nullptr;
        if (!bLost) {
            CreateBufferCCF(buffer, platform);
            const std::vector<uint8_t> bytes(10, unFill);
            buffer->Set(bytes.data(), 10);
        }
        packet->Set(buffer, ulTime, 0, 0, bBegins ? 0 : 1);
        if (bLost)
            packet->SetAsLost();
        if (buffer)
            buffer->Release();
        return packet;
    }
    void Feed(uint32_t ulTime, bool bBegins, bool bLost = false)
    {
        IQZPacket* packet = Packet(ulTime, bBegins, bLost);
        EXPECT_EQ(feeder->OnPacket(packet, 0, &flags), QZR_OK);
        packet->Release();
    }
    // One super block of packets from ulStart, its first beginning the super block.
    void FeedSuperBlock(uint32_t ulStart)
    {
        for (uint32_t k = 0; k < param.usInterleaveFactor; ++k)
            Feed(ulStart + 40 * k, k == 0);
    }
    // "time/id" of each queued block of a range, "time/id/lost" for placeholders.
    std::vector<std::string> Blocks(size_t range = 0) const
    {
        std::vector<std::string> out;
        if (range >= feeder->Ranges().size())
            return out;
        for (const _packetinfo* block : feeder->Ranges()[range]->Blocks())
            out.push_back(std::to_string(block->time) + "/" + std::to_string(block->id) + (block->lost ? "/lost" : ""));
        return out;
    }

    engine_test::FakeMediaPlatform* platform = nullptr;
    CStreamParam param;
    std::unique_ptr<CInterleaveBufs> bufs;
    CAuvelaRuleFlags flags;
    std::unique_ptr<CAuvelaAdvancedPacketFeeder> feeder;
};

} // namespace audio_test
