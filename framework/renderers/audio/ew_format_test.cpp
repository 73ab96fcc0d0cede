/*
 * Drives CEwFormat from stored header to PCM on a fake platform with a fake codec that records its
 * calls. A test sets up the codec, calls Open to parse a header, feeds packets and then pulls
 * frames with Next, checking times, types and sizes. Codec settings have to be in place before
 * Open, because opening the format reads them. Most expected numbers follow from one 40 ms block
 * being 320 mono samples, or 640 bytes.
 */
#include "framework/renderers/audio/ew_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/codecs/audio/codec_entries.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "tests/support/audio/fake_codec_entries.h"
#include "tests/support/auvela_writer.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

// A mono 8000 Hz "Int0" stream: 4 blocks of 10 bytes (one coded frame each) per super block,
// 40 ms a block; the fake codec gives 320 samples a block.
AuvelaV5Fields MonoFields()
{
    AuvelaV5Fields fields;
    fields.interleaverId = "Int0";
    fields.interleaveFactor = 4;
    fields.blockSize = 10;
    fields.frameSize = 10;
    // 10 bytes at 15000 bytes a minute last 10 * 60000 / 15000 = 40 ms, which matches 320 samples
    // at 8000 Hz. A test that changes one of these usually has to change the other.
    fields.bytesPerMinute = 15000;
    fields.sampleRate = 8000;
    fields.actualSampleRate = 8000;
    fields.channels = 1;
    return fields;
}

class EwFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform = engine_test::FakeMediaPlatform::Make();
        platform->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory));
        codec.frameBytes = 10;
        codec.samplesPerBlock = 320;
        // Rule 0 marks a packet that begins a super block and rule 1 one that does not; Feed picks
        // the rule from bBegins.
        flags.flags = {EW_RULE_FLAG_SUPER_BLOCK_START, 0};
    }
    void TearDown() override
    {
        // The format goes first, because it was given the platform, the factory and the flags and
        // frees its decoder through the codec entries.
        format.reset();
        factory->Release();
        platform->Close();
        platform->Release();
    }
    // Replaces any earlier format, so a test can open several headers in turn. pList carries the
    // codec list from one call to the next.
    QZRESULT Open(const AuvelaBytes& header, bool bHasStart = false, uint32_t ulStart = 0, std::string* pList = nullptr)
    {
        format = std::make_unique<CEwFormat>(platform, factory, nullptr, &flags, 0);
        uint32_t consumed = 0;
        char list[64] = {};
        if (pList)
            std::strncpy(list, pList->c_str(), sizeof list - 1);
        // The capacity passed is 13, not the 64 bytes of the array, so that the list's limit can
        // be reached with a few short ids.
        const QZRESULT res = format->NewReadEWHeader(header.data(), uint32_t(header.size()), bHasStart, false, ulStart,
                                                     0, consumed, list, 13);
        if (pList)
            *pList = list;
        return res;
    }
    // Hands over one 10-byte packet. A lost packet has no buffer but still carries its time and
    // rule, so it takes up a place in the super block.
    void Feed(uint32_t ulTime, bool bBegins, bool bLost = false)
    {
        IQZPacket* packet = nullptr;
        CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&packet), platform);
        IQZBuffer* buffer = nullptr;
        if (!bLost) {
            CreateBufferCCF(buffer, platform);
            const std::vector<uint8_t> bytes(10, 0x5A);
            buffer->Set(bytes.data(), 10);
        }
        packet->Set(buffer, ulTime, 0, 0, bBegins ? 0 : 1);
        if (bLost)
            packet->SetAsLost();
        format->OnPacket(packet, 0, &flags);
        // The test drops its own references once OnPacket returns; a lost packet has no buffer to
        // release.
        if (buffer)
            buffer->Release();
        packet->Release();
    }
    void FeedSuperBlocks(uint32_t ulFirst, uint32_t ulCount)
    {
        // Four packets make a super block and each is 40 ms after the last, so two super blocks
        // from 0 cover 0 to 320 ms.
        for (uint32_t k = 0; k < ulCount * 4; ++k)
            Feed(ulFirst + 40 * k, k % 4 == 0);
    }
    // A frame's results copied out of the record. time is where it is to be played, actual its
    // place in the stream; the two differ when a write time is used. first shows which decode made
    // the frame, with the lowest bit set if its data had arrived: 3 is the second decode with
    // data, 2 the same one concealed.
    struct Frame {
        QZRESULT result;
        uint32_t time;
        uint32_t type;
        uint32_t actual;
        uint32_t bytes;
        int16_t first;
    };
    // Without an expected time the frame keeps its own time and the write time is ignored.
    Frame Next(uint32_t ulState = 3, uint32_t ulExpected = 0xFFFFFFFF, uint32_t ulWrite = 0xFFFFFFFF)
    {
        QZAudioData record;
        uint32_t actual = 0;
        Frame f{format->GetAudioData(record, actual, ulState, ulExpected, ulWrite), 0, 0, 0, 0, 0};
        if (record.pData) {
            // Values are copied before the record's buffer is released. When there is no buffer
            // everything but the result stays 0, so tests that expect a time of 0 also check the
            // result or the bytes.
            f = {f.result, record.ulAudioTime, record.ulType, actual, record.pData->GetSize(), 0};
            if (f.bytes >= 2)
                std::memcpy(&f.first, record.pData->GetBuffer(), 2);
            record.pData->Release();
        }
        return f;
    }

    engine_test::FakeMediaPlatform* platform = nullptr;
    IQZCommonClassFactory* factory = nullptr;
    FakeCodecEntries codec;
    CAuvelaRuleFlags flags;
    std::unique_ptr<CEwFormat> format;
};

TEST_F(EwFormatTest, HeaderChecksAndTheCodecsInitialisation)
{
    AuvelaV5Fields fields = MonoFields();
    // A stored depth of 24 bits is replaced: both the stream parameters and the codec see 16.
    fields.bitsPerSample = 24;
    ASSERT_EQ(Open(AuvelaHeaderV5(fields)), QZR_OK);
    EXPECT_EQ(format->StreamParam().usBitsPerSample, 16);
    EXPECT_EQ(codec.initParams.bitsPerSample, 16);
    EXPECT_EQ(codec.initParams.quality, 100);
    EXPECT_EQ(codec.initParams.frameSize, 10u);
    EXPECT_EQ(codec.flavor, 3);
    EXPECT_EQ(format->SamplesPerBlock(), 320u);
    EXPECT_DOUBLE_EQ(format->BlockDuration(), 40.0);
    // A full block is 640 bytes; 636 leaves four bytes of slack before DecodeAudioData treats the
    // output as short.
    EXPECT_EQ(format->FullOutput(), 636u);
    fields = MonoFields();
    fields.sampleRate = fields.actualSampleRate = 7999;
    EXPECT_EQ(Open(AuvelaHeaderV5(fields)), QZR_CORRUPT_FILE);
    // A super block must fit the time ranges' 16 bits: 20 blocks of 3 s do, of 6 s do not.
    for (const auto& [bytesPerMinute, result] : {std::pair{200u, QZR_OK}, std::pair{100u, QZR_CORRUPT_FILE}}) {
        fields = MonoFields();
        fields.interleaveFactor = 20;
        // 10 bytes at 200 a minute last 3000 ms, so 20 blocks make 60000 ms, under 65536. At 100 a
        // minute they make 120000 ms.
        fields.bytesPerMinute = bytesPerMinute;
        EXPECT_EQ(Open(AuvelaHeaderV5(fields)), result) << bytesPerMinute;
    }
    // A stored super block above 4 MiB is refused before its buffers are made: 64 blocks of
    // 65530 bytes are just under, 65 just over.
    for (const auto& [factor, result] : {std::pair{uint16_t(64), QZR_OK}, std::pair{uint16_t(65), QZR_CORRUPT_FILE}}) {
        fields = MonoFields();
        fields.interleaveFactor = factor;
        fields.blockSize = 65530;
        fields.frameSize = 65530;
        // This rate keeps a block at 40 ms, so the stored size alone decides. 64 * 65530 is
        // 4193920, below the limit of 4194304; 65 blocks give 4259450.
        fields.bytesPerMinute = 65530 * 1500;
        EXPECT_EQ(Open(AuvelaHeaderV5(fields)), result) << factor;
    }
    // The codec may change the rate and channels it produces.
    codec.producedSampleRate = 16000;
    codec.producedChannels = 2;
    ASSERT_EQ(Open(AuvelaHeaderV5(MonoFields())), QZR_OK);
    QZAudioFormat audio;
    format->GetAudioFormat(audio);
    EXPECT_EQ(audio.ulSamplesPerSec, 16000u);
    EXPECT_EQ(audio.uChannels, 2);
    EXPECT_EQ(audio.ulMaxBlockSize, format->OutputSize() % 65536);
}

TEST_F(EwFormatTest, ToleranceFollowsTheBlockDurationAndFactor)
{
    struct Case {
        uint32_t bytesPerMinute;
        uint16_t factor;
        uint32_t samples;
        uint32_t tolerance;
    };
    // 10-byte blocks: 15000 bytes a minute is 40 ms, 3000 is 200 ms.
    for (const Case& c : {Case{15000, 6, 320, 10}, Case{3000, 6, 1600, 30}, Case{15000, 20, 320, 20}}) {
        AuvelaV5Fields fields = MonoFields();
        fields.bytesPerMinute = c.bytesPerMinute;
        fields.interleaveFactor = c.factor;
        // The samples follow the block's duration, 1600 at 8000 Hz being 200 ms. The super blocks
        // of the three cases last 240, 1200 and 800 ms.
        codec.samplesPerBlock = c.samples;
        ASSERT_EQ(Open(AuvelaHeaderV5(fields)), QZR_OK);
        EXPECT_EQ(format->Tolerance(), c.tolerance) << c.bytesPerMinute << " " << c.factor;
    }
}

TEST_F(EwFormatTest, CodecIdsAndTheCodecList)
{
    std::string list;
    ASSERT_EQ(Open(AuvelaHeaderV5(MonoFields()), false, 0, &list), QZR_OK);
    EXPECT_EQ(list, "tarv");
    // Opening the same codec again must not add its id a second time.
    ASSERT_EQ(Open(AuvelaHeaderV5(MonoFields()), false, 0, &list), QZR_OK);
    EXPECT_EQ(list, "tarv");
    // An id the table binds nothing to has no decoder: the sub-stream may be skipped.
    AuvelaV5Fields fields = MonoFields();
    fields.codecId = "dnet";
    EXPECT_EQ(Open(AuvelaHeaderV5(fields), false, 0, &list), QZR_DEC_NOT_FOUND);
    EXPECT_TRUE(format->IsSkippable());
    EXPECT_EQ(list, "tarv, dnet");
    // The list never grows past its capacity (13 bytes here). A row of the table with no codec
    // linked to it is not skippable.
    const EWCodecEntries* linked = EWFindCodecRow("sipr")->entries;
    // The codec table is shared by the whole process, so the entries saved above are put back at
    // the end. The checks in between are EXPECTs, which let the test run on to that point.
    EWSetCodecEntriesForTesting("sipr", nullptr);
    fields.codecId = "sipr";
    EXPECT_EQ(Open(AuvelaHeaderV5(fields), false, 0, &list), QZR_DEC_NOT_FOUND);
    EXPECT_FALSE(format->IsSkippable());
    // "tarv, dnet, " is 12 characters and fills the 13 bytes with its terminating zero: the
    // separator still fits, the id does not.
    EXPECT_EQ(list, "tarv, dnet, ");
    EWSetCodecEntriesForTesting("sipr", linked);
}

TEST_F(EwFormatTest, AacIdsOpenTheAacCodecAndShowItsNames)
{
    FakeCodecEntries aac("ewac");
    aac.frameBytes = 10;
    aac.samplesPerBlock = 320;
    uint32_t parent = 0;
    for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{{"ewac", "AAC"}, {"ewcp", "AAC+"}}) {
        AuvelaV5Fields fields = MonoFields();
        fields.codecId = id;
        // Clears the calls of the previous id, so that the InitDecoder found below belongs to this
        // one.
        aac.calls.clear();
        ASSERT_EQ(Open(AuvelaHeaderV5(fields)), QZR_OK) << id;
        EXPECT_NE(std::find(aac.calls.begin(), aac.calls.end(), "InitDecoder"), aac.calls.end());
        // Each id gets its own parent entry, so the values read back cannot be left over from the
        // other one.
        parent = platform->Registry()->AddComp(("Stream" + id).c_str());
        CEwStatisticsIds ids;
        ASSERT_EQ(format->UpdateStatistics(platform->Registry(), parent, ids, false), QZR_OK);
        IQZBuffer* value = nullptr;
        ASSERT_EQ(platform->Registry()->GetStrById(ids.codec, value), QZR_OK);
        EXPECT_STREQ(reinterpret_cast<const char*>(value->GetBuffer()), name.c_str());
        value->Release();
        ASSERT_EQ(platform->Registry()->GetStrById(ids.fourCC, value), QZR_OK);
        EXPECT_STREQ(reinterpret_cast<const char*>(value->GetBuffer()), id.c_str());
        value->Release();
        int32_t rate = 0;
        platform->Registry()->GetIntById(ids.rate, rate);
        EXPECT_EQ(rate, 25);
        // Own names: the codec's flavour text stays.
        CEwStatisticsIds own;
        // A fresh parent and fresh ids again, so the names written above do not show through here.
        parent = platform->Registry()->AddComp(("Own" + id).c_str());
        ASSERT_EQ(format->UpdateStatistics(platform->Registry(), parent, own, true), QZR_OK);
        ASSERT_EQ(platform->Registry()->GetStrById(own.codec, value), QZR_OK);
        EXPECT_STREQ(reinterpret_cast<const char*>(value->GetBuffer()), "Fake flavour 3");
        value->Release();
    }
    EXPECT_EQ(format->UpdateStatistics(nullptr, parent, *std::make_unique<CEwStatisticsIds>(), false), QZR_FAIL);
    // The format frees its decoder through the entries, which go at the end of this test.
    format.reset();
}

TEST_F(EwFormatTest, OlderHeadersTakeTheFlavoursFrameSize)
{
    AuvelaV4Fields fields;
    fields.interleaverId = "Int0";
    fields.interleaveFactor = 4;
    fields.blockSize = 10;
    fields.bytesPerMinute = 15000;
    // The older header's fields set no frame size, so the 38 seen by the codec can only come from
    // its flavour.
    codec.frameBytes = 38;
    ASSERT_EQ(Open(AuvelaHeaderV4(fields)), QZR_OK);
    EXPECT_EQ(codec.initParams.frameSize, 38u);
}

TEST_F(EwFormatTest, OutputSizeIsCheckedAndFitsTheCodecsBlock)
{
    AuvelaV5Fields fields = MonoFields();
    // One block of 65535 bytes at one byte a minute would last 65535 minutes, about 3.9 thousand
    // million ms, so the header is refused as corrupt.
    fields.blockSize = 65535;
    fields.bytesPerMinute = 1;
    EXPECT_EQ(Open(AuvelaHeaderV5(fields)), QZR_CORRUPT_FILE);
    // 40 ms at 8000 Hz is 16000 bytes by the header; a codec block of 16000 samples needs 32000.
    codec.samplesPerBlock = 16000;
    ASSERT_EQ(Open(AuvelaHeaderV5(MonoFields())), QZR_OK);
    EXPECT_EQ(format->OutputSize(), 32000u);
    // One decode shows that the enlarged size also reaches the codec as its output capacity, not
    // just the accessor.
    FeedSuperBlocks(0, 1);
    Next();
    ASSERT_FALSE(codec.decodes.empty());
    EXPECT_EQ(codec.decodes[0].capacity, 32000u);
}

TEST_F(EwFormatTest, DecoderDelayAndShortOutputKeepTheTimelineContinuous)
{
    codec.delayedBlocks = 1;
    codec.shortBlocks = {2};
    codec.shortSamples = 160;
    ASSERT_EQ(Open(AuvelaHeaderV5(MonoFields())), QZR_OK);
    FeedSuperBlocks(0, 2);
    // Block 0 gives nothing: block 1's frame carries its time.
    Frame f = Next();
    EXPECT_EQ(f.result, QZR_OK);
    // Block 1 is at 40, and the 40 ms held back for block 0 bring it to 0.
    EXPECT_EQ(f.time, 0u);
    EXPECT_EQ(f.first, 1 << 1 | 1);
    EXPECT_EQ(format->Compensation(), 40u);
    // Block 2 gives half its audio: the next block continues right after it.
    f = Next();
    // Block 2 is at 80 and gives 20 of its 40 ms: 80 + 20 - (40 + 20) = 40.
    EXPECT_EQ(f.time, 40u);
    EXPECT_EQ(f.bytes, 320u);
    f = Next();
    // Block 3 at 120 less the 60 ms of compensation starts exactly where the 20 ms frame at 40
    // ended.
    EXPECT_EQ(f.time, 60u);
    EXPECT_EQ(format->Compensation(), 60u);
}

TEST_F(EwFormatTest, FramesSnapToTheExpectedTimeWithinTheTolerance)
{
    ASSERT_EQ(Open(AuvelaHeaderV5(MonoFields())), QZR_OK);
    ASSERT_EQ(format->Tolerance(), 10u);
    FeedSuperBlocks(0, 2);
    // The first frame follows a discontinuity: at the write time but timed.
    Frame f = Next(3, 5, 1000);
    EXPECT_EQ(f.time, 1000u);
    EXPECT_EQ(f.type, 2u);
    EXPECT_EQ(f.actual, 0u);
    // The frame at 40 is 8 ms from the expected 48, inside the tolerance of 10. No discontinuity
    // precedes it, so the type is 0.
    f = Next(3, 48, 1040);
    EXPECT_EQ(f.time, 1040u);
    EXPECT_EQ(f.type, 0u);
    // Further than the tolerance: the distance is kept.
    f = Next(3, 60, 1080);
    // The frame at 80 is 20 ms after the expected 60, so it goes 20 ms after the write time of
    // 1080.
    EXPECT_EQ(f.time, 1100u);
    EXPECT_EQ(f.type, 2u);
    EXPECT_EQ(f.actual, 80u);
}

TEST_F(EwFormatTest, BlocksBeforeTheStartAreSkippedAndTheNextIsCutThere)
{
    ASSERT_EQ(Open(AuvelaHeaderV5(MonoFields()), true, 90), QZR_OK);
    FeedSuperBlocks(0, 1);
    Frame f = Next();
    EXPECT_EQ(f.result, QZR_OK);
    EXPECT_EQ(f.time, 90u);
    EXPECT_EQ(f.actual, 90u);
    // The block from 80 to 120 loses its first 10 ms, 160 of its 640 bytes. The blocks at 0 and 40
    // end before 90 and do not reach the codec, hence the single decode.
    EXPECT_EQ(f.bytes, 480u);
    EXPECT_EQ(codec.decodes.size(), 1u);
    // The end of a cross-fade into this sub-stream cuts the same way.
    ASSERT_EQ(Open(AuvelaHeaderV5(MonoFields())), QZR_OK);
    // The codec object outlives each format, so its record of decodes has to be emptied for the
    // second half.
    codec.decodes.clear();
    FeedSuperBlocks(0, 2);
    // Called after the packets are fed, because it looks for the time in what is already buffered.
    // The blocks at 0, 40 and 80 are then skipped and the one at 120 is cut by 10 ms.
    format->DiscardTillEndOfCrossFade(130);
    f = Next();
    EXPECT_EQ(f.time, 130u);
    EXPECT_EQ(f.bytes, 480u);
    EXPECT_EQ(codec.decodes.size(), 1u);
    // The frame ran past 130, so the discard time is gone and the next block at 160 comes out
    // whole.
    EXPECT_EQ(format->DiscardTime(), 0xFFFFFFFFu);
    EXPECT_EQ(Next().time, 160u);
}

TEST_F(EwFormatTest, ThirtyPassesWithoutAFrameGiveNoData)
{
    // A start of 1200 lies exactly 30 blocks of 40 ms in, as many as one call has passes.
    ASSERT_EQ(Open(AuvelaHeaderV5(MonoFields()), true, 1200), QZR_OK);
    FeedSuperBlocks(0, 10);
    // The first call spends every pass on skipping a block. The second finds the block at 1200
    // straight away, and the single decode shows that the skipped ones were not decoded.
    EXPECT_EQ(Next().result, QZR_NO_DATA);
    const Frame f = Next();
    EXPECT_EQ(f.result, QZR_OK);
    EXPECT_EQ(f.time, 1200u);
    EXPECT_EQ(codec.decodes.size(), 1u);
}

TEST_F(EwFormatTest, LostBlocksAndStretchesAreConcealed)
{
    ASSERT_EQ(Open(AuvelaHeaderV5(MonoFields())), QZR_OK);
    Feed(0, true);
    // The lost packet keeps its slot at 40, so the frame made for it stays on the timeline between
    // its neighbours.
    Feed(40, false, true);
    Feed(80, false);
    Feed(120, false);
    Next();
    const Frame lost = Next();
    EXPECT_EQ(lost.time, 40u);
    EXPECT_EQ(lost.first, 1 << 1);
    EXPECT_EQ(codec.decodes[1].lossBits, 0u);
    // A stretch without packets: concealment at the write time, cut to the end limit.
    QZAudioData record;
    uint32_t actual = 0;
    // The gap starts at 40 and the limit is 60, so the 40 ms block is cut to 20 ms, or 320 bytes.
    // It plays at the write time of 1000 while actual stays at 40.
    ASSERT_EQ(format->GenerateLostAudioData(60, record, actual, 40, 1000), QZR_OK);
    EXPECT_EQ(record.ulAudioTime, 1000u);
    EXPECT_EQ(record.ulType, 0u);
    EXPECT_EQ(actual, 40u);
    EXPECT_EQ(record.pData->GetSize(), 320u);
    EXPECT_EQ(codec.decodes.back().lossBits, 0u);
    EXPECT_EQ(codec.decodes.back().input, std::vector<uint8_t>(10, 0));
    record.pData->Release();
}

TEST_F(EwFormatTest, NextBlockTimesAndTheEndOfPackets)
{
    ASSERT_EQ(Open(AuvelaHeaderV5(MonoFields())), QZR_OK);
    uint32_t start = 0;
    uint32_t end = 0;
    EXPECT_EQ(format->GetNextAudioDataTime(start, end), QZR_NO_DATA);
    FeedSuperBlocks(0, 1);
    // Two of the four blocks of the second super block, which leaves it partly filled.
    Feed(160, true);
    Feed(200, false);
    ASSERT_EQ(format->GetNextAudioDataTime(start, end), QZR_OK);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 40u);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Next(0).result, QZR_OK);
    // The second super block is not full: it waits for more, until the packets end.
    EXPECT_EQ(Next(4).result, QZR_NO_DATA);
    format->OnEndofPackets();
    // With the packets ended the partial super block is drained: its two blocks come out at their
    // own times, and the stream is not yet done after the second.
    EXPECT_EQ(Next(4).time, 160u);
    EXPECT_EQ(Next(4).time, 200u);
    EXPECT_FALSE(format->IsStreamDone());
    // Calls on until no frame comes, since the stream counts as done only after the format has
    // moved past its last range.
    while (Next(4).result == QZR_OK) {
    }
    EXPECT_TRUE(format->IsStreamDone());
    // A seek starts over.
    format->OnSeek(0, 5000);
    // The seek leaves the format inactive until new packets arrive; the next frame then starts at
    // 5000 with nothing left of the old timeline.
    EXPECT_FALSE(format->IsActive());
    FeedSuperBlocks(5000, 1);
    EXPECT_EQ(Next().time, 5000u);
}

TEST_F(EwFormatTest, ClipAudioBufferCutsAtATime)
{
    ASSERT_EQ(Open(AuvelaHeaderV5(MonoFields())), QZR_OK);
    FeedSuperBlocks(0, 1);
    QZAudioData record;
    uint32_t actual = 0;
    ASSERT_EQ(format->GetAudioData(record, actual, 3, 0xFFFFFFFF, 0), QZR_OK);
    // The frame covers 0 to 40, so a time of 100 lies outside it: the call succeeds and cuts
    // nothing.
    EXPECT_TRUE(format->ClipAudioBuffer(record, actual, 100, true));
    EXPECT_EQ(record.pData->GetSize(), 640u);
    EXPECT_TRUE(format->ClipAudioBuffer(record, actual, 10, true));
    // A front cut of 10 ms takes 160 bytes and moves both times to 10.
    EXPECT_EQ(record.ulAudioTime, 10u);
    EXPECT_EQ(actual, 10u);
    EXPECT_EQ(record.pData->GetSize(), 480u);
    // The frame now covers 10 to 40. Cutting from 30 on takes another 160 bytes from the tail and
    // leaves its start alone.
    EXPECT_TRUE(format->ClipAudioBuffer(record, actual, 30, false));
    EXPECT_EQ(record.pData->GetSize(), 320u);
    record.pData->Release();
}

}  // namespace
