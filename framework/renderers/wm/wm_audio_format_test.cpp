// The Windows Media audio format over scripted audio decoders (one block of samples per
// payload, filled with the payload's second byte): the choice of the first sub-stream, the
// switch and its hold, sequence jumps and concealment, time jumps, the overlap cut after a
// switch, the codec identities, the dynamic range values, the preroll, a switch that changes
// only the channel count and a rule map entry naming no sub-stream.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/renderers/wm/wm_audio_decoder.h"
#include "framework/renderers/wm/wm_audio_format.h"
#include "framework/renderers/wm/wm_audio_renderer.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_packet.h"
#include "tests/support/engine/fake_media_platform.h"

namespace wm_audio_format_test {

// The defaults make one block 10 ms long: 80 samples at 8000 Hz, or 8 samples per millisecond. The
// times and sample counts in the tests rest on this.
struct SubStreamSpec {
    uint16_t tag = 0x0161;
    uint16_t channels = 1;
    uint32_t rate = 8000;
    uint32_t blockSamplesPerChannel = 80;
};

// One decoder as the format drives it.
class ScriptedAudioDecoder final : public IQZAudioDecoderRenderer, public RARIdizirIziruridovodi {
public:
    explicit ScriptedAudioDecoder(const SubStreamSpec& spec) : m_spec(spec) {}

    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        // The class has two interface bases at different addresses, so each id must get the
        // pointer of its own base; IUnknown is answered through the first.
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IQZAudioDecoder) ||
            IsEqualGUID(iid, IID_IQZAudioDecoderRenderer))
            *out = static_cast<IQZAudioDecoderRenderer*>(this);
        else if (IsEqualGUID(iid, IID_RARIdizirIziruridovodi))
            *out = static_cast<RARIdizirIziruridovodi*>(this);
        else
            return QZR_NOINTERFACE;
        AddRef();
        return QZR_OK;
    }
    uint32_t AddRef() override { return uint32_t(++m_refs); }
    uint32_t Release() override
    {
        // The count is copied first, because the member is gone once the object has deleted
        // itself.
        const int refs = --m_refs;
        if (refs == 0)
            delete this;
        return uint32_t(refs);
    }

    QZRESULT OpenDecoder(uint32_t, const void*, uint32_t) override
    {
        ++opens;
        return QZR_OK;
    }
    QZRESULT Reset() override
    {
        ++resets;
        return QZR_OK;
    }
    QZRESULT Conceal(uint32_t ulSamples) override
    {
        concealed.push_back(ulSamples);
        return QZR_OK;
    }
    QZRESULT Decode(const uint8_t* pData, uint32_t ulLength, uint32_t& ulConsumed, int16_t* pSamples,
                    uint32_t& ulSamples, bool bEnd) override
    {
        ulConsumed = 0;
        // The drain call at the end of the packets lands here and gets no samples, so a test sees
        // no block beyond those it fed.
        if (bEnd || !pData || !ulLength) {
            ulSamples = 0;
            return QZR_OK;
        }
        const uint32_t block = m_spec.blockSamplesPerChannel * m_spec.channels;
        // The whole payload is used in one call, so each packet gives one block and leaves the
        // queue at once.
        ulConsumed = ulLength;
        ulSamples = std::min(ulSamples, block);
        // Every sample carries the marker, so a block cut at its front can still be traced to its
        // payload.
        for (uint32_t i = 0; i < ulSamples; ++i)
            pSamples[i] = int16_t(ulLength > 1 ? pData[1] : 0);
        // One entry per decoded payload, with the time the format announced just before. The
        // number of entries tells which decoder got which packets.
        decodedTimes.push_back(nextFrameTime);
        return QZR_OK;
    }
    QZRESULT GetMaxSamplesOut(uint32_t& ulSamples) override
    {
        // Counted over all channels, as the format expects: a stereo block of 80 per channel
        // reports 160.
        ulSamples = m_spec.blockSamplesPerChannel * m_spec.channels;
        return QZR_OK;
    }
    QZRESULT GetNChannels(uint32_t& ulChannels) override
    {
        ulChannels = m_spec.channels;
        return QZR_OK;
    }
    QZRESULT GetSampleRate(uint32_t& ulRate) override
    {
        ulRate = m_spec.rate;
        return QZR_OK;
    }
    QZRESULT GetDelay(uint32_t& ulSamples) override
    {
        // Without a delay, the block times are the time line itself, and the tests can compare
        // them directly.
        ulSamples = 0;
        return QZR_OK;
    }
    QZRESULT SetStartTime(uint32_t) override { return QZR_OK; }
    QZRESULT SetNextFrameTime(uint32_t ulTime) override
    {
        nextFrameTime = ulTime;
        return QZR_OK;
    }
    QZRESULT SetContext(IUnknown*) override { return QZR_OK; }
    QZRESULT SetConfiguration(IQZValues* pValues) override
    {
        for (const char* key : {"DRCPeakReference", "DRCPeakTarget", "DRCAverageReference", "DRCAverageTarget"}) {
            uint32_t value = 0;
            // A key that is absent leaves no entry, so an empty map means that the sub-stream
            // received no value.
            if (pValues && QZ_SUCCEEDED(pValues->GetPropertyULONG32(key, value)))
                configuration[key] = value;
        }
        return QZR_OK;
    }

    int opens = 0;
    int resets = 0;
    uint32_t nextFrameTime = 0;
    std::vector<uint32_t> concealed;
    std::vector<uint32_t> decodedTimes;
    std::map<std::string, uint32_t> configuration;

private:
    // Private, so that only Release can end the object's life.
    virtual ~ScriptedAudioDecoder() = default;
    SubStreamSpec m_spec;
    // The first reference belongs to whoever receives the decoder from the loader.
    int m_refs = 1;
};

// The decoders made, in sub-stream order, each with one reference kept for the test.
struct ScriptedWorld {
    std::vector<SubStreamSpec> specs;
    std::vector<ScriptedAudioDecoder*> decoders;
    std::vector<std::string> loadedFourCCs;
};
// The format creates its decoders without arguments, so they find the test's data through this
// pointer. It is set in SetUp, before any format exists, and cleared last in TearDown.
ScriptedWorld* g_audio = nullptr;

class ScriptedWMAudioDecoder final : public CWMAudioDecoder {
public:
    QZRESULT LoadIQZAudioDecoderDLL(IUnknown*, const char* pszFourCC, IQZAudioDecoder** ppDecoder) override
    {
        // The number of decoders loaded so far picks the specification, which works because the
        // format opens its sub-streams in order. A load beyond the list fails.
        const size_t index = g_audio->decoders.size();
        if (index >= g_audio->specs.size())
            return QZR_FAIL;
        g_audio->loadedFourCCs.emplace_back(pszFourCC);
        auto* decoder = new ScriptedAudioDecoder(g_audio->specs[index]);
        // The second reference is the world's own. It keeps the records readable after the format
        // has closed its decoder, and TearDown gives it back.
        decoder->AddRef();
        g_audio->decoders.push_back(decoder);
        *ppDecoder = decoder;
        return QZR_OK;
    }
};

class TestWMAudioFormat final : public CWMAudioFormat {
public:
    using CWMAudioFormat::CWMAudioFormat;
    // One entry per packet the format assembled; a lost packet yields none and leaves no entry.
    std::vector<uint32_t> packetFlags;

protected:
    CWMAudioDecoder* CreateDecoder() override { return new ScriptedWMAudioDecoder; }
    CMediaPacket* CreateAssembledPacket(IQZPacket* pPacket) override
    {
        CMediaPacket* packet = CWMAudioFormat::CreateAssembledPacket(pPacket);
        if (packet)
            packetFlags.push_back(packet->flags);
        return packet;
    }
};

// Makes Close public so that the fixture can call it.
class TestWMAudioRenderer final : public CWMAudioRenderer {
public:
    using CAudioRenderer::Close;
};

// The wave format is little-endian: 0x0161 is stored as 61 01. The opaque data around it is
// big-endian, hence the two kinds of helper.
void PutLE16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}
void PutLE32(std::vector<uint8_t>& out, uint32_t value)
{
    PutLE16(out, uint16_t(value));
    PutLE16(out, uint16_t(value >> 16));
}
void PutBE16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// A wave format with the standard Windows Media Audio extra data.
std::vector<uint8_t> WaveFormat(const SubStreamSpec& spec)
{
    std::vector<uint8_t> out;
    PutLE16(out, spec.tag);
    PutLE16(out, spec.channels);
    PutLE32(out, spec.rate);
    PutLE32(out, 8000);
    PutLE16(out, 512);
    PutLE16(out, 16);
    // The voice tag has a longer tail: 2 + 4 + 2 + 10 bytes make the 18 announced as its size.
    if (spec.tag == 0x000A) {
        // The voice extra data: valid bits, channel mask, encode options and reserved bytes.
        PutLE16(out, 18);
        PutLE16(out, 16);
        PutLE32(out, 4);
        PutLE16(out, 0);
        out.insert(out.end(), 10, 0);
        return out;
    }
    // The size of the extra data that follows: 4 + 2 + 4 bytes. With the 18 bytes before it, the
    // wave format is 28 bytes long.
    PutLE16(out, 10);
    PutLE32(out, spec.blockSamplesPerChannel);
    PutLE16(out, 1);
    PutLE32(out, 0);
    return out;
}

// Writes both counts, the rule map, and then for each sub-stream a zero word, a length and the
// wave format. Two sub-streams with four rules take 4 + 8 + 2 * 32 = 76 bytes.
std::vector<uint8_t> OpaqueData(const std::vector<SubStreamSpec>& specs, const std::vector<uint16_t>& ruleMap)
{
    std::vector<uint8_t> out;
    PutBE16(out, uint16_t(specs.size()));
    PutBE16(out, uint16_t(ruleMap.size()));
    for (uint16_t entry : ruleMap)
        PutBE16(out, entry);
    for (const SubStreamSpec& spec : specs) {
        const std::vector<uint8_t> wave = WaveFormat(spec);
        PutBE16(out, 0);
        PutBE16(out, uint16_t(wave.size()));
        out.insert(out.end(), wave.begin(), wave.end());
    }
    return out;
}

// What one call of Next gave. Time, samples and value stay zero when there was no data, so the
// result has to be looked at first.
struct Block {
    QZRESULT result;
    uint32_t time;
    uint32_t samples;
    int16_t value;
};

class WMAudioFormatTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_audio = &world;
        platform = engine_test::FakeMediaPlatform::Make();
        platform->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory));
        renderer = new TestWMAudioRenderer;
        renderer->AddRef();
        ASSERT_EQ(renderer->InitPlugin(platform), QZR_OK);
    }
    void TearDown() override
    {
        // A test that never calls Open has neither format nor header. The format goes before the
        // scripted decoders because its destructor still resets and closes them.
        if (format)
            format->Release();
        if (header)
            header->Release();
        for (ScriptedAudioDecoder* decoder : world.decoders)
            decoder->Release();
        renderer->Close();
        renderer->Release();
        factory->Release();
        platform->Close();
        platform->Release();
        g_audio = nullptr;
    }

    // Rules 2k and 2k+1 belong to sub-stream k unless a map is given.
    QZRESULT Open(const std::vector<SubStreamSpec>& specs, std::vector<uint16_t> ruleMap = {},
                  const std::map<std::string, uint32_t>& values = {})
    {
        world.specs = specs;
        // Two sub-streams get the map {0, 0, 1, 1}, which is why the tests feed rule 2 to reach
        // sub-stream 1.
        if (ruleMap.empty()) {
            for (uint16_t k = 0; k < specs.size(); ++k) {
                ruleMap.push_back(k);
                ruleMap.push_back(k);
            }
        }
        CreateValuesCCF(header, platform);
        const auto opaque = OpaqueData(specs, ruleMap);
        SetBufferPropertyCCF(header, "OpaqueData", opaque.data(), uint32_t(opaque.size()), platform);
        std::vector<uint8_t> flags;
        // A count and one entry per rule. The count has to match the rule map, or Init fails when
        // it compares the two tables.
        PutBE16(flags, uint16_t(ruleMap.size()));
        for (size_t i = 0; i < ruleMap.size(); ++i)
            PutBE16(flags, i % 2 ? 0 : 2);
        SetBufferPropertyCCF(header, "ASFFlags", flags.data(), uint32_t(flags.size()), platform);
        // The header describes sub-stream 0 even where another one is chosen, so a test can tell
        // that the format follows the active decoder.
        header->SetPropertyULONG32("Channels", specs[0].channels);
        header->SetPropertyULONG32("SamplesPerSecond", specs[0].rate);
        header->SetPropertyULONG32("BitsPerSample", 16);
        for (const auto& [key, value] : values)
            header->SetPropertyULONG32(key.c_str(), value);
        format = new TestWMAudioFormat(factory, renderer);
        format->AddRef();
        // The result is handed back unchecked, so that tests of refused streams can use this
        // helper too.
        return format->Init(header);
    }

    // A payload whose first byte carries the sequence number and whose second marks the block.
    void Feed(uint32_t time, uint16_t rule, uint8_t sequence, uint8_t marker = 0)
    {
        IQZPacket* packet = nullptr;
        CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&packet), platform);
        IQZBuffer* buffer = nullptr;
        // The sequence number sits in the upper four bits: 15 becomes 0xF0. Only values from 0 to
        // 15 survive the shift.
        const uint8_t bytes[8] = {uint8_t(sequence << 4), marker, 1, 2, 3, 4, 5, 6};
        CreateAndSetBufferCCF(buffer, bytes, sizeof bytes, platform);
        packet->Set(buffer, time, 1, 0, rule);
        buffer->Release();
        format->Enqueue(packet);
        packet->Release();
    }
    void FeedLost()
    {
        IQZPacket* packet = nullptr;
        CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&packet), platform);
        // The packet has no buffer, time or rule; the format only learns that something is
        // missing.
        packet->SetAsLost();
        format->Enqueue(packet);
        packet->Release();
    }

    Block Next()
    {
        QZAudioData record;
        // Asks for one block in the normal state, so an empty queue ends the tests' loops with a
        // result other than QZR_OK.
        Block block{format->CreateAudioFrame(record, AUDIO_STATE_NORMAL), 0, 0, 0};
        if (record.pData) {
            block.time = record.ulAudioTime;
            // Counts 16-bit samples over all channels, so a stereo block of 80 per channel shows
            // as 160.
            block.samples = record.pData->GetSize() / 2;
            if (block.samples)
                std::memcpy(&block.value, record.pData->GetBuffer(), 2);
            record.pData->Release();
        }
        return block;
    }

    ScriptedWorld world;
    engine_test::FakeMediaPlatform* platform = nullptr;
    IQZCommonClassFactory* factory = nullptr;
    TestWMAudioRenderer* renderer = nullptr;
    TestWMAudioFormat* format = nullptr;
    IQZValues* header = nullptr;
};

TEST_F(WMAudioFormatTest, TheFirstSubStreamIsTheHighestRateThenTheMostChannelsThenTheEarliest)
{
    // Index 1 beats 0 by its rate, 2 beats 1 by its channels, and 3 only equals 2 and loses to the
    // earlier one.
    ASSERT_EQ(Open({{0x0161, 2, 22050}, {0x0161, 1, 44100}, {0x0161, 2, 44100}, {0x0161, 2, 44100}}), QZR_OK);
    EXPECT_EQ(format->SubStreamCount(), 4u);
    EXPECT_EQ(format->ActiveSubStream(), 2u);
    QZAudioFormat audio{};
    ASSERT_EQ(format->GetAudioFormat(audio), QZR_OK);
    EXPECT_EQ(audio.uChannels, 2);
    EXPECT_EQ(audio.ulSamplesPerSec, 44100u);
    EXPECT_EQ(audio.uBitsPerSample, 16);
    // All four decoders are loaded when the stream opens, not just the one that plays.
    EXPECT_EQ(world.loadedFourCCs, (std::vector<std::string>(4, "wmaA")));
}

TEST_F(WMAudioFormatTest, ASwitchHoldsForASecondAndDropsTheOldSubStreamsPacketsMeanwhile)
{
    // Two equal sub-streams, so the first one is active and rule 2 means a switch.
    ASSERT_EQ(Open({{}, {}}), QZR_OK);
    ASSERT_EQ(format->ActiveSubStream(), 0u);
    Feed(0, 0, 0, 1);
    Feed(10, 0, 1, 2);
    Feed(20, 2, 0, 3);    // sub-stream 1: the switch
    Feed(30, 0, 2, 4);    // within the hold: dropped
    Feed(30, 2, 1, 5);
    Feed(1030, 0, 3, 6);  // still within the hold of 1000 ms after 20: dropped
    Feed(1040, 2, 2, 7);  // past the hold
    Feed(1050, 0, 4, 8);  // switches back
    std::vector<int16_t> values;
    for (Block block = Next(); block.result == QZR_OK; block = Next())
        values.push_back(block.value);
    EXPECT_EQ(values, (std::vector<int16_t>{1, 2, 3, 5, 7, 8}));
    EXPECT_EQ(format->ActiveSubStream(), 0u);
    // Markers 1, 2 and 8 went to the first decoder and 3, 5 and 7 to the second; the dropped 4 and
    // 6 reached neither.
    EXPECT_EQ(world.decoders[0]->decodedTimes.size(), 3u);
    EXPECT_EQ(world.decoders[1]->decodedTimes.size(), 3u);
}

TEST_F(WMAudioFormatTest, SequenceJumpsMarkADiscontinuityButTheWrapAndTheFirstPacketDoNot)
{
    ASSERT_EQ(Open({{}}), QZR_OK);
    Feed(0, 0, 3);
    Feed(10, 0, 5);
    Feed(20, 0, 6);
    Feed(30, 0, 15);
    Feed(40, 0, 0);
    // The flags are recorded while the packets are queued, so no block has to be decoded first.
    // Bit 0x80 is on each packet here; 0x02 appears where 4 was skipped before 5 and where 7 to 14
    // were skipped before 15.
    EXPECT_EQ(format->packetFlags, (std::vector<uint32_t>{0x80, 0x82, 0x80, 0x82, 0x80}));
    // A lost packet marks the next one.
    FeedLost();
    // Number 1 is the right one after 0, so the mark can come only from the loss.
    Feed(60, 0, 1);
    EXPECT_EQ(format->packetFlags.back(), 0x82u);
    // The number of the packet before, again (an encoder that numbers no packets): no discontinuity.
    Feed(70, 0, 1);
    Feed(80, 0, 1);
    EXPECT_EQ(format->packetFlags.back(), 0x80u);
    EXPECT_EQ(format->packetFlags[format->packetFlags.size() - 2], 0x80u);
}

TEST_F(WMAudioFormatTest, AGapOfSixMillisecondsAfterADiscontinuityIsConcealedAndAShorterOneIsNot)
{
    ASSERT_EQ(Open({{}}), QZR_OK);
    Feed(0, 0, 3, 1);
    Feed(10, 0, 4, 2);
    Feed(25, 0, 6, 3);  // 5 ms after the end at 20: not concealed, the block goes on at 20
    Feed(36, 0, 8, 4);  // 6 ms after the end at 30: concealed
    std::vector<uint32_t> times;
    for (Block block = Next(); block.result == QZR_OK; block = Next())
        times.push_back(block.time);
    // The third packet starts at tick 200, 40 after the end at 160, which is too little. The
    // fourth starts at tick 288, 48 after the end at 240, which is just enough, so its block takes
    // the packet's own time.
    EXPECT_EQ(times, (std::vector<uint32_t>{0, 10, 20, 36}));
    EXPECT_EQ(world.decoders[0]->concealed, std::vector<uint32_t>{48});
}

TEST_F(WMAudioFormatTest, AJumpOfMoreThanASecondRestartsTheTimeLineAndAHalfSecondJumpDoesNot)
{
    ASSERT_EQ(Open({{}}), QZR_OK);
    Feed(0, 0, 0);
    Feed(10, 0, 1);
    Feed(510, 0, 2);   // 0.5 s on: the time line goes on from 20
    Feed(2030, 0, 3);  // 1.5 s on from 30: restarts
    std::vector<uint32_t> times;
    for (Block block = Next(); block.result == QZR_OK; block = Next())
        times.push_back(block.time);
    // Tick 4080 less 160 is 3920, within the 8000 of one second, so that block stays at 20. Tick
    // 16240 less 240 is 16000, which is beyond it. The sequence numbers are unbroken, so no
    // concealment takes part.
    EXPECT_EQ(times, (std::vector<uint32_t>{0, 10, 20, 2030}));
}

TEST_F(WMAudioFormatTest, TheNewDecodersFirstBlockIsCutWhereItOverlapsWhatWasDelivered)
{
    ASSERT_EQ(Open({{}, {}}), QZR_OK);
    Feed(0, 0, 0, 1);
    Feed(10, 0, 1, 2);
    Feed(20, 0, 2, 3);  // delivered up to 30
    Feed(22, 2, 0, 4);  // the switch: 8 ms of overlap
    std::vector<Block> blocks;
    for (Block block = Next(); block.result == QZR_OK; block = Next())
        blocks.push_back(block);
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[3].value, 4);
    // The block began at tick 176 and lost 64 samples, which puts its start at tick 240, where the
    // last delivery ended.
    EXPECT_EQ(blocks[3].time, 30u);
    EXPECT_EQ(blocks[3].samples, 80u - 64u);
}

// The lookups are static, so no fixture is needed. Each tag has a first identity and an alternate
// one with its own FourCC.
TEST(WMAudioCodecIdentity, FormatTagsGiveTheCodecFourCCAndName)
{
    struct Row {
        uint16_t tag;
        const char* fourCC;
        const char* name;
        const char* altName;
    };
    const Row rows[] = {
        {0x0160, "wmaA", "Windows Media Audio 10", "Windows Media Audio 9"},
        {0x0161, "wmaA", "Windows Media Audio 10", "Windows Media Audio 9"},
        {0x0162, "wmaA", "Windows Media Audio 10 Professional", "Windows Media Audio 9 Professional"},
        {0x0163, "wmaA", "Windows Media Audio 10 Lossless", "Windows Media Audio 9 Lossless"},
    };
    for (const Row& row : rows) {
        std::string fourCC;
        std::string name;
        ASSERT_EQ(CWMAudioDecoder::GetCodecInfo(row.tag, fourCC, name), QZR_OK) << row.tag;
        EXPECT_EQ(fourCC, row.fourCC);
        EXPECT_EQ(name, row.name);
        ASSERT_EQ(CWMAudioDecoder::GetAltCodecInfo(row.tag, fourCC, name), QZR_OK) << row.tag;
        EXPECT_EQ(fourCC, "wma9");
        EXPECT_EQ(name, row.altName);
    }
    std::string fourCC;
    std::string name;
    ASSERT_EQ(CWMAudioDecoder::GetWMA9VoiceCodecInfo(fourCC, name), QZR_OK);
    EXPECT_EQ(fourCC, "wm9v");
    EXPECT_EQ(name, "Windows Media Audio 9 Voice");
    // A tag outside the family fails in both lookups.
    EXPECT_EQ(CWMAudioDecoder::GetCodecInfo(0x0055, fourCC, name), QZR_FAIL);
    EXPECT_EQ(CWMAudioDecoder::GetAltCodecInfo(0x0055, fourCC, name), QZR_FAIL);
}

TEST_F(WMAudioFormatTest, AnMp3SubStreamIsRefused)
{
    EXPECT_FALSE(QZ_SUCCEEDED(Open({{0x0055, 2, 44100}})));
    // The refusal comes before any decoder is loaded.
    EXPECT_TRUE(world.decoders.empty());
}

TEST_F(WMAudioFormatTest, TheVoiceTagLoadsTheVoiceCodec)
{
    ASSERT_EQ(Open({{0x000A, 1, 8000}}), QZR_OK);
    EXPECT_EQ(world.loadedFourCCs, std::vector<std::string>{"wm9v"});
}

TEST_F(WMAudioFormatTest, TheStatisticsNameTheCodecOfTheActiveSubStream)
{
    QZClientRegistry* registry = platform->Registry();
    const uint32_t id = registry->AddComp("Stream0");
    // Has to come before Open: Init publishes the codec once, and without statistics it would
    // publish nothing.
    ASSERT_EQ(renderer->InitializeStatistics(id), QZR_OK);
    // The voice sub-stream plays: its rate is the highest.
    ASSERT_EQ(Open({{0x0161, 1, 8000}, {0x000A, 1, 16000}}), QZR_OK);
    ASSERT_EQ(renderer->UpdateStatistics(), QZR_OK);
    for (const auto& [name, text] : {std::pair{"CodecName", "Windows Media Audio 9 Voice"},
                                     std::pair{"CodecFourCC", "wm9v"}}) {
        IQZBuffer* buffer = nullptr;
        ASSERT_EQ(registry->GetStrByName((std::string("Stream0.") + name).c_str(), buffer), QZR_OK) << name;
        EXPECT_STREQ(reinterpret_cast<const char*>(buffer->GetBuffer()), text) << name;
        buffer->Release();
    }
}

TEST_F(WMAudioFormatTest, DynamicRangeValuesReachOnlyTheSubStreamOfTheirIndex)
{
    // The digit at the end of each key is the sub-stream's index. The decoder sees the key without
    // it.
    ASSERT_EQ(Open({{}, {}}, {},
                   {{"DRCPeakReference1", 11}, {"DRCPeakTarget1", 12}, {"DRCAverageReference1", 13},
                    {"DRCAverageTarget1", 14}}),
              QZR_OK);
    ASSERT_EQ(world.decoders.size(), 2u);
    EXPECT_TRUE(world.decoders[0]->configuration.empty());
    EXPECT_EQ(world.decoders[1]->configuration,
              (std::map<std::string, uint32_t>{{"DRCPeakReference", 11}, {"DRCPeakTarget", 12},
                                               {"DRCAverageReference", 13}, {"DRCAverageTarget", 14}}));
}

TEST_F(WMAudioFormatTest, ThePrerollIsThreeBlocksOrTwoSecondsBeforeTheFormatIsKnown)
{
    // A format that was never opened has no block size yet, so it answers with the fixed 2000 ms.
    auto* unopened = new TestWMAudioFormat(factory, renderer);
    unopened->AddRef();
    EXPECT_EQ(unopened->GetDefaultPreroll(nullptr), 2000u);
    unopened->Release();
    ASSERT_EQ(Open({{0x0161, 2, 44100, 2048}}), QZR_OK);
    EXPECT_EQ(format->GetDefaultPreroll(header), 139u);
}

TEST_F(WMAudioFormatTest, ASwitchThatChangesOnlyTheChannelsRewritesTheFormat)
{
    ASSERT_EQ(Open({{0x0161, 1, 8000}, {0x0161, 2, 8000}}), QZR_OK);
    // The rates are equal, so the stereo sub-stream wins by its channels.
    ASSERT_EQ(format->ActiveSubStream(), 1u);
    EXPECT_EQ(format->BlockSamplesPerChannel(), 80u);
    EXPECT_EQ(format->MaxOutputBytes(), 320u);
    Feed(0, 2, 0, 1);
    // Rule 0 switches to the mono sub-stream. The rate stays the same, so the channel count is the
    // only thing that can trigger the update.
    Feed(10, 0, 0, 2);
    EXPECT_EQ(Next().samples, 160u);
    const Block mono = Next();
    EXPECT_EQ(mono.value, 2);
    EXPECT_EQ(mono.samples, 80u);
    QZAudioFormat audio{};
    ASSERT_EQ(format->GetAudioFormat(audio), QZR_OK);
    EXPECT_EQ(audio.uChannels, 1);
    EXPECT_EQ(audio.ulSamplesPerSec, 8000u);
    EXPECT_EQ(format->BlockSamplesPerChannel(), 80u);
    // 80 mono samples of two bytes each, half the stereo figure, while the samples per channel
    // stay at 80.
    EXPECT_EQ(format->MaxOutputBytes(), 160u);
}

TEST_F(WMAudioFormatTest, ARuleMapEntryNamingNoSubStreamStaysOnTheActiveOne)
{
    // Rules 2 and 3 map to 7, but there are only sub-streams 0 and 1.
    ASSERT_EQ(Open({{}, {}}, {0, 0, 7, 7}), QZR_OK);
    ASSERT_EQ(format->ActiveSubStream(), 0u);
    Feed(0, 0, 0, 1);
    Feed(10, 2, 0, 2);
    // The number jumps from 0 to 5, which would mark a discontinuity on a tracked sub-stream.
    Feed(20, 2, 5, 3);
    std::vector<int16_t> values;
    for (Block block = Next(); block.result == QZR_OK; block = Next())
        values.push_back(block.value);
    EXPECT_EQ(values, (std::vector<int16_t>{1, 2, 3}));
    EXPECT_EQ(format->ActiveSubStream(), 0u);
    EXPECT_EQ(world.decoders[0]->decodedTimes.size(), 3u);
    EXPECT_TRUE(world.decoders[1]->decodedTimes.empty());
    // No sequence is tracked for it.
    EXPECT_EQ(format->packetFlags, (std::vector<uint32_t>{0x80, 0x80, 0x80}));
}

}  // namespace wm_audio_format_test
