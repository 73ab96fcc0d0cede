// The base audio format: the PCM format it derives from a header, the conversions, trimming
// at a discard time and clipping, the packet queue.
#include "framework/renderers/audio/audio_format.h"

#include <gtest/gtest.h>

#include "framework/renderers/audio/audio_renderer_test_rig.h"

namespace {

using audio_test::AudioRendererRig;
using audio_test::PcmTestFormat;

// Sets up a renderer, a factory and a PcmTestFormat for one test. The rig member outlives the
// destructor body, so the format and factory are released while the platform and renderer still
// exist.
struct FormatRig {
    FormatRig()
    {
        rig.platform->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory));
        // InitPlugin comes before the format is made because the format's constructor asks the
        // renderer for its context.
        EXPECT_EQ(rig.renderer->InitPlugin(rig.platform), QZR_OK);
        format = new PcmTestFormat(factory, rig.renderer);
        // This reference is the one the destructor releases.
        format->AddRef();
    }
    ~FormatRig()
    {
        format->Release();
        factory->Release();
    }
    QZRESULT Init(std::initializer_list<std::pair<const char*, uint32_t>> props)
    {
        IQZValues* header = rig.NewHeader(props);
        const QZRESULT res = format->Init(header);
        // The header can go at once, since the format copies the values it needs during Init.
        header->Release();
        return res;
    }
    AudioRendererRig rig;
    IQZCommonClassFactory* factory = nullptr;
    PcmTestFormat* format = nullptr;
};

TEST(AudioFormatTest, InitDerivesTheFormatAndItsLargestBlock)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, uint32_t>> props;
        QZRESULT expected;
        QZAudioFormat format;
    };
    // Default values give 128000 bits per second, so 3200 bytes for 200 ms plus a 2-byte frame. CD
    // stereo gives 35280 + 4. The 6-channel case gives 460824, which shows the modulo: 460824 - 7
    // * 65536 = 2072. In the limit case 1 * 1 / 8 adds nothing, so only the 200 ms term remains.
    const Case cases[] = {
        {"no audio keys", {}, QZR_OK, {1, 16, 8000, 3202}},
        {"CD stereo", {{"Channels", 2}, {"SamplesPerSecond", 44100}}, QZR_OK, {2, 16, 44100, 35284}},
        {"6 channels of 32 bits at 96 kHz", {{"Channels", 6}, {"BitsPerSample", 32}, {"SamplesPerSecond", 96000}},
         QZR_OK, {6, 32, 96000, 2072}},
        {"P at the limit", {{"Channels", 1}, {"BitsPerSample", 1}, {"SamplesPerSecond", 21474835}}, QZR_OK,
         {1, 1, 21474835, (21474835u * 200 / 8000) % 65536}},
        {"P past the limit", {{"Channels", 1}, {"BitsPerSample", 1}, {"SamplesPerSecond", 21474836}}, QZR_FAIL, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormatRig f;
        IQZValues* header = f.rig.NewHeader({});
        // Keys a case leaves out stay unset, so Init's own defaults of 1 channel, 16 bits and 8000
        // apply.
        for (const auto& [name, value] : c.props)
            header->SetPropertyULONG32(name, value);
        EXPECT_EQ(f.format->Init(header), c.expected);
        header->Release();
        // A rejected header leaves no format worth comparing.
        if (c.expected != QZR_OK)
            continue;
        QZAudioFormat got;
        ASSERT_EQ(f.format->GetAudioFormat(got), QZR_OK);
        EXPECT_EQ(got.uChannels, c.format.uChannels);
        EXPECT_EQ(got.uBitsPerSample, c.format.uBitsPerSample);
        EXPECT_EQ(got.ulSamplesPerSec, c.format.ulSamplesPerSec);
        EXPECT_EQ(got.ulMaxBlockSize, c.format.ulMaxBlockSize);
    }
    FormatRig f;
    EXPECT_EQ(f.format->Init(nullptr), QZR_FAIL);
}

TEST(AudioFormatTest, Conversions)
{
    FormatRig f;
    // 16-bit stereo at 44100 is 176400 bytes, 88200 samples or 44100 ticks a second; the table's
    // expected values follow from these.
    ASSERT_EQ(f.Init({{"Channels", 2}, {"SamplesPerSecond", 44100}}), QZR_OK);
    struct Case {
        const char* name;
        uint32_t (CAudioFormat::*convert)(uint32_t) const;
        uint32_t in;
        uint32_t out;
    };
    // The pairs sit on either side of a rounding step. For bytes, 88 gives (704000 + 705600) /
    // 1411200 = 0 while 89 gives 1417600 / 1411200 = 1. For ticks the step lies between 22 and 23,
    // half of the 44.1 ticks in a millisecond.
    const Case cases[] = {
        {"4500 bytes are 25.51 ms", &CAudioFormat::ConvertBytesToMs, 4500, 26},
        {"176400 bytes are a second", &CAudioFormat::ConvertBytesToMs, 176400, 1000},
        {"4 bytes round to 0 ms", &CAudioFormat::ConvertBytesToMs, 4, 0},
        {"88 bytes round down", &CAudioFormat::ConvertBytesToMs, 88, 0},
        {"89 bytes round up", &CAudioFormat::ConvertBytesToMs, 89, 1},
        {"samples of a second", &CAudioFormat::ConvertSamplesToMs, 88200, 1000},
        {"44 samples", &CAudioFormat::ConvertSamplesToMs, 44, 0},
        {"89 samples", &CAudioFormat::ConvertSamplesToMs, 89, 1},
        {"bytes to samples", &CAudioFormat::ConvertBytesToSamples, 7, 4},
        {"samples to bytes", &CAudioFormat::ConvertSamplesToBytes, 5, 10},
        {"ms to ticks", &CAudioFormat::ConvertMsToTime, 1500, 66150},
        {"1 ms to ticks", &CAudioFormat::ConvertMsToTime, 1, 44},
        {"ticks to ms", &CAudioFormat::ConvertTimeToMs, 66150, 1500},
        {"22 ticks to ms", &CAudioFormat::ConvertTimeToMs, 22, 0},
        {"23 ticks to ms", &CAudioFormat::ConvertTimeToMs, 23, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ((f.format->*c.convert)(c.in), c.out) << c.name;
}

TEST(AudioFormatTest, TheQueueAndTheDiscardTime)
{
    FormatRig f;
    ASSERT_EQ(f.Init({}), QZR_OK);
    EXPECT_EQ(f.format->PeekAudioPacket(), nullptr);
    EXPECT_EQ(f.format->GetAudioPacket(), nullptr);
    EXPECT_EQ(f.format->PutAudioPacket(nullptr), QZR_FAIL);
    // Three packets of 20 ms at the default format, back to back. Each is released after Enqueue
    // because the queue holds the assembled packet instead.
    for (uint32_t t : {100u, 120u, 140u}) {
        IQZPacket* packet = f.rig.Packet(t, 20);
        f.format->Enqueue(packet);
        packet->Release();
    }
    EXPECT_EQ(f.format->QueuedPackets(), 3u);
    EXPECT_EQ(f.format->PeekAudioPacket()->time, 100u);
    // The none value is turned into 0, and since no unsigned time is below 0, no packet is
    // dropped.
    f.format->DiscardAudioUntil(0xFFFFFFFF);
    EXPECT_EQ(f.format->GetDiscardTime(), 0u);
    EXPECT_EQ(f.format->QueuedPackets(), 3u);
    // 100 and 120 start before 121 and go, although the packet at 120 runs to 140.
    f.format->DiscardAudioUntil(121);
    EXPECT_EQ(f.format->QueuedPackets(), 1u);
    EXPECT_EQ(f.format->PeekAudioPacket()->time, 140u);
    // Reset also puts the discard time back to none, so later frames pass untrimmed.
    f.format->Reset();
    EXPECT_EQ(f.format->QueuedPackets(), 0u);
    EXPECT_EQ(f.format->GetDiscardTime(), 0xFFFFFFFFu);
}

TEST(AudioFormatTest, CreateAudioFrameDropsAFrameEndingAtTheDiscardTimeAndCutsOneStraddlingIt)
{
    FormatRig f;
    ASSERT_EQ(f.Init({}), QZR_OK);
    // Bypass the queue's own discarding: frames put back after the discard time is set.
    for (uint32_t t : {100u, 120u}) {
        IQZPacket* packet = f.rig.Packet(t, 20);
        f.format->Enqueue(packet);
        packet->Release();
    }
    // Taking both out empties the queue, so DiscardAudioUntil finds nothing to drop and trimming
    // is left to CreateAudioFrame.
    CMediaPacket* first = f.format->GetAudioPacket();
    CMediaPacket* second = f.format->GetAudioPacket();
    f.format->DiscardAudioUntil(120);
    f.format->PutAudioPacket(first);
    f.format->PutAudioPacket(second);
    QZAudioData record;
    // The first frame ends 0 ms past 120, too little to keep, so one call decodes both packets and
    // returns the second.
    ASSERT_EQ(f.format->CreateAudioFrame(record, 0), QZR_OK);
    // The frame 100..120 ended at the discard time and was dropped whole.
    EXPECT_EQ(record.ulAudioTime, 120u);
    // 20 ms at 16 bytes per millisecond, so the frame starting exactly at the discard time is not
    // cut.
    EXPECT_EQ(record.pData->GetSize(), 320u);
    // The buffer belongs to the caller once the frame is returned.
    record.pData->Release();
    record.pData = nullptr;

    for (uint32_t t : {200u}) {
        IQZPacket* packet = f.rig.Packet(t, 20);
        f.format->Enqueue(packet);
        packet->Release();
    }
    CMediaPacket* straddling = f.format->GetAudioPacket();
    // Set while the packet is out of the queue; otherwise a packet starting at 200 would be
    // dropped whole.
    f.format->DiscardAudioUntil(207);
    f.format->PutAudioPacket(straddling);
    ASSERT_EQ(f.format->CreateAudioFrame(record, 0), QZR_OK);
    EXPECT_EQ(record.ulAudioTime, 207u);
    // 7 ms are cut from the front: 112 of 320 bytes, leaving 13 ms.
    EXPECT_EQ(record.pData->GetSize(), 320u - 7 * 16);
    int16_t firstSample = 0;
    std::memcpy(&firstSample, record.pData->GetBuffer(), 2);
    // The test samples count up at 8 per millisecond from time 0, so the sample at 207 ms is 1656.
    EXPECT_EQ(firstSample, 207 * 8);
    // The cut frame ends at 220, past 207, which clears the discard time.
    EXPECT_EQ(f.format->GetDiscardTime(), 0xFFFFFFFFu);
    record.pData->Release();
    record.pData = nullptr;
}

TEST(AudioFormatTest, ClipCutsOnSampleFramesFromEitherEnd)
{
    FormatRig f;
    ASSERT_EQ(f.Init({{"Channels", 2}, {"SamplesPerSecond", 44100}}), QZR_OK);
    IQZBuffer* buffer = nullptr;
    CreateBufferCCF(buffer, f.rig.platform);
    buffer->SetSize(4 * 441 * 2);  // 20 ms
    // Each byte holds its own offset modulo 256, so the first byte after a cut shows where it
    // fell.
    for (uint32_t i = 0; i < buffer->GetSize(); ++i)
        buffer->GetBuffer()[i] = uint8_t(i);
    // The record takes over the buffer's only reference here; each successful clip releases the
    // old buffer and leaves a new one in its place.
    QZAudioData record{buffer, 1000, 0};
    // From the end: the 5 ms after 1015 are 882.5 bytes, cut as 880 (220 whole frames).
    ASSERT_TRUE(f.format->ClipAudioBuffer(record, 1015, false));
    EXPECT_EQ(record.ulAudioTime, 1000u);
    // 2648 bytes remain, which convert to 15 ms, so the record now spans 1000 to 1015.
    EXPECT_EQ(record.pData->GetSize(), 3528u - 880u);
    EXPECT_EQ(record.pData->GetSize() % 4, 0u);
    // From the start: 5 ms in is byte 882, the frame boundary below it.
    ASSERT_TRUE(f.format->ClipAudioBuffer(record, 1005, true));
    EXPECT_EQ(record.ulAudioTime, 1005u);
    // The first clip cut only the tail, so offsets still match the original buffer: byte 880 holds
    // 880 - 3 * 256 = 112.
    EXPECT_EQ(record.pData->GetBuffer()[0], uint8_t(880));
    EXPECT_EQ(record.pData->GetSize() % 4, 0u);
    // Nothing is left to cut: a time past the end from the start, before the start from the end.
    EXPECT_FALSE(f.format->ClipAudioBuffer(record, 1100, true));
    EXPECT_FALSE(f.format->ClipAudioBuffer(record, 1000, false));
    record.pData->Release();
}

// Runs CAudioFormat itself rather than a subclass, to pin down the defaults a subclass inherits.
TEST(AudioFormatTest, TheBaseDecodesNothing)
{
    AudioRendererRig rig;
    ASSERT_EQ(rig.renderer->InitPlugin(rig.platform), QZR_OK);
    IQZCommonClassFactory* factory = nullptr;
    rig.platform->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory));
    auto* base = new CAudioFormat(factory, rig.renderer);
    base->AddRef();
    IQZValues* header = rig.NewHeader({});
    ASSERT_EQ(base->Init(header), QZR_OK);
    header->Release();
    IQZPacket* packet = rig.Packet(0, 20);
    base->Enqueue(packet);
    packet->Release();
    // The base's CreateAssembledPacket returns null, so Enqueue added nothing.
    EXPECT_EQ(base->QueuedPackets(), 0u);
    QZAudioData record;
    // DecodeAudioData's QZR_NOTIMPL leaves the frame loop on the first pass.
    EXPECT_EQ(base->CreateAudioFrame(record, 0), QZR_NOTIMPL);
    EXPECT_EQ(base->GetDefaultPreroll(nullptr), 2000u);
    EXPECT_EQ(base->GetMaximumPreroll(nullptr), 7500u);
    EXPECT_FALSE(base->CanChangeAudioStream());
    void* unknown = nullptr;
    // The format answers only for IID_IUnknown.
    EXPECT_EQ(base->QueryInterface(IID_IQZValues, &unknown), QZR_NOINTERFACE);
    EXPECT_EQ(unknown, nullptr);
    base->Release();
    factory->Release();
}

}  // namespace
