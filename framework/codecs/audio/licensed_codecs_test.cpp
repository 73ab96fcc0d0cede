// The ATRAC3 ("atrc") and ACELP ("sipr") codecs through the codec table: their flavour tables,
// the wrappers' logic on recording kits (records, block sizes, the start delay, losses, flushes,
// failures and missing handles), and real decodes through the FFmpeg-backed kits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/codecs/audio/atrac3_kit.h"
#include "framework/codecs/audio/codec.h"
#include "framework/codecs/audio/sipro_codec.h"
#include "framework/codecs/audio/tokyo_codec.h"

namespace licensed_codecs_test {

using Bytes = std::vector<uint8_t>;

uint32_t Number(const void* value, uint32_t size)
{
    EXPECT_EQ(size, 4u);
    uint32_t number = 0;
    if (value && size == 4)
        std::memcpy(&number, value, 4);
    return number;
}

uint32_t Property(CCodec& codec, uint16_t flavor, uint16_t property)
{
    uint32_t size = 0;
    const void* value = codec.GetFlavorProperty(flavor, property, &size);
    return Number(value, size);
}

std::string Text(CCodec& codec, uint16_t flavor, uint16_t property)
{
    uint32_t size = 0;
    const auto* value = static_cast<const char*>(codec.GetFlavorProperty(flavor, property, &size));
    return value && size ? std::string(value, size - 1) : std::string();
}

TEST(LicensedCodecPropertiesTest, AtracFlavourTable)
{
    struct Row {
        uint32_t frame, block, samples, bitRate, interleave, bandwidth, mode;
    };
    const Row rows[kTokyoFlavorCount] = {
        {192, 768, 8192, 66150, 20, 12400, 18},   {272, 1088, 8192, 93713, 20, 15100, 18},
        {304, 912, 6144, 104738, 30, 13700, 2},   {384, 1152, 6144, 132300, 30, 16500, 2},
        {424, 1272, 6144, 146081, 30, 16500, 2},  {512, 1024, 4096, 176400, 30, 19200, 2},
        {768, 768, 2048, 264600, 10, 22000, 2},   {1024, 1024, 2048, 352800, 10, 22000, 2},
        {384, 1152, 6144, 132300, 30, 16500, 2},  {424, 1272, 6144, 146081, 30, 16500, 2},
        {512, 1024, 4096, 176400, 30, 19200, 2},  {768, 768, 2048, 264600, 10, 22000, 2},
        {1024, 1024, 2048, 352800, 10, 22000, 2},
    };
    CCodec codec("atrc", nullptr, 0);
    ASSERT_EQ(codec.InitCodec(0), QZR_OK);
    for (uint16_t f = 0; f < kTokyoFlavorCount; ++f) {
        SCOPED_TRACE(f);
        const Row& r = rows[f];
        EXPECT_EQ(Property(codec, f, 13), r.frame);
        EXPECT_EQ(Property(codec, f, 6), r.block);
        EXPECT_EQ(Property(codec, f, 14), r.samples);
        EXPECT_EQ(Property(codec, f, 1), r.bitRate);
        EXPECT_EQ(Property(codec, f, 15), r.interleave);
        EXPECT_EQ(Property(codec, f, 19), r.bandwidth);
        uint32_t modeSize = 0;
        const void* mode = codec.GetFlavorProperty(f, 1000, &modeSize);
        ASSERT_EQ(modeSize, 2u);
        uint16_t modeValue = 0;
        std::memcpy(&modeValue, mode, 2);
        EXPECT_EQ(modeValue, r.mode);
        EXPECT_EQ(Property(codec, f, 20), r.frame * 8);
        EXPECT_EQ(Property(codec, f, 16), 0u);
        EXPECT_EQ(Text(codec, f, 7), "Auvela 8 - ATRAC3");
        EXPECT_EQ(Text(codec, f, 4).rfind("Auvela 8 (ATRAC3) : For ", 0), 0u);
    }
    EXPECT_EQ(Text(codec, 0, 0), "66 kbps Stereo Music - EW 8");
    EXPECT_EQ(Text(codec, 12, 0), "352 kbps Surround Audio");
    EXPECT_NE(Text(codec, 10, 4).find("archive quality surround audio"), std::string::npos);
    uint32_t size = 0;
    const auto* record = static_cast<const uint8_t*>(codec.GetFlavorProperty(0, 18, &size));
    ASSERT_EQ(size, 10u);
    EXPECT_EQ(Bytes(record, record + 10), (Bytes{0, 0, 0, 4, 0x08, 0x00, 0x08, 0x8E, 0x00, 0x12}));
    const auto* format = static_cast<const TarvelFormatRecord*>(codec.GetFlavorProperty(3, 2, &size));
    ASSERT_EQ(size, sizeof(TarvelFormatRecord));
    EXPECT_EQ(int(format->formatTag), 1);
    EXPECT_EQ(uint32_t(format->sampleRate), 44100u);
    EXPECT_EQ(int(format->channels), 2);
    const void* content = codec.GetFlavorProperty(0, 5, &size);
    ASSERT_EQ(size, 2u);
    EXPECT_EQ(*static_cast<const uint16_t*>(content), 1);
    for (const auto& [flavor, property] : {std::pair{13, 0}, {0, 17}, {0, 8}, {0, 21}}) {
        EXPECT_EQ(codec.GetFlavorProperty(uint16_t(flavor), uint16_t(property), &size), nullptr);
        EXPECT_EQ(size, 0u);
    }
}

TEST(LicensedCodecPropertiesTest, SpeechFlavourTable)
{
    struct Row {
        uint32_t rate, block, bitRate, bandwidth, samples, bits;
        const char* name;
        const char* family;
    };
    const Row rows[kSiprFlavorCount] = {
        {8000, 232, 6500, 4000, 2304, 116, "6.5 Kbps - Auvela", "Auvela 4.0"},
        {8000, 304, 8500, 4000, 2304, 152, "8.5 Kbps - Auvela", "Auvela 4.0"},
        {8000, 296, 5000, 4000, 3840, 148, "5 Kbps - Auvela", "Auvela 5.0"},
        {16000, 320, 16000, 8000, 2560, 160, "16 Kbps - Auvela", "Auvela 5.0"},
    };
    CCodec codec("sipr", nullptr, 0);
    ASSERT_EQ(codec.InitCodec(0), QZR_OK);
    for (uint16_t f = 0; f < kSiprFlavorCount; ++f) {
        SCOPED_TRACE(f);
        const Row& r = rows[f];
        EXPECT_EQ(Text(codec, f, 0), r.name);
        EXPECT_EQ(Text(codec, f, 7), r.family);
        EXPECT_EQ(Property(codec, f, 1), r.bitRate);
        EXPECT_EQ(Property(codec, f, 6), r.block);
        EXPECT_EQ(Property(codec, f, 14), r.samples);
        EXPECT_EQ(Property(codec, f, 19), r.bandwidth);
        EXPECT_EQ(Property(codec, f, 20), r.bits);
        EXPECT_EQ(Property(codec, f, 15), 6u);
        uint32_t size = 0;
        const auto* format = static_cast<const TarvelFormatRecord*>(codec.GetFlavorProperty(f, 3, &size));
        ASSERT_EQ(size, sizeof(TarvelFormatRecord));
        EXPECT_EQ(uint32_t(format->sampleRate), r.rate);
        EXPECT_EQ(int(format->channels), 1);
        EXPECT_EQ(codec.GetFlavorProperty(f, 13, &size), nullptr);
        EXPECT_EQ(size, 0u);
    }
    EXPECT_EQ(Text(codec, 2, 4), "For speech-based video over 28 Kbps and 56 Kbps modem connections. If better sound "
                                 "quality is required, select the 6.5 Kbps Voice codec.");
    uint32_t size = 0;
    EXPECT_EQ(*static_cast<const uint16_t*>(codec.GetFlavorProperty(1, 5, &size)), 2);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(codec.GetFlavorProperty(4, 0, &size), nullptr);
}

// A kit that records its calls and writes numbered samples: frame k of the run gives samples
// 1000 k, 1000 k + 1, ...; it fails the frames named in failFrames.
struct RecordingAtracKit {
    static RecordingAtracKit*& Current()
    {
        static RecordingAtracKit* kit = nullptr;
        return kit;
    }
    static int Open(void** pHandle)
    {
        *pHandle = Current();
        Current()->calls.push_back("open");
        return Current()->openResult;
    }
    static int Init(void*, uint32_t samples, uint32_t channels, uint32_t mode, uint32_t bits)
    {
        auto* kit = Current();
        kit->samples = samples;
        kit->init = {samples, channels, mode, bits};
        kit->calls.push_back("init");
        return 0;
    }
    static int Decode(void*, const uint8_t* frame, int lost, int16_t* out)
    {
        auto* kit = Current();
        const uint32_t k = kit->frames++;
        kit->lost.push_back(lost);
        kit->sawFrame.push_back(frame != nullptr);
        for (uint32_t i = 0; i < kit->samples; ++i)
            out[i] = int16_t(1000 * k + i % 1000);
        for (uint32_t failing : kit->failFrames)
            if (failing == k)
                return -1;
        return 0;
    }
    static void Free(void*) { Current()->calls.push_back("free"); }
    static void Close(void*) { Current()->calls.push_back("close"); }

    RecordingAtracKit()
    {
        Current() = this;
        SetAtrac3KitForTesting(&kOps);
    }
    ~RecordingAtracKit()
    {
        SetAtrac3KitForTesting(nullptr);
        Current() = nullptr;
    }

    static constexpr Atrac3KitOps kOps = {&Open, &Init, &Decode, &Free, &Close};
    std::vector<std::string> calls;
    std::vector<uint32_t> init;
    std::vector<int> lost;
    std::vector<bool> sawFrame;
    std::vector<uint32_t> failFrames;
    uint32_t samples = 0;
    uint32_t frames = 0;
    int openResult = 0;
};

// Flavour 0's stream: 192-byte frames, 4 to a block of 768, 2048 samples a frame over two channels.
ewdecoder_init_params AtracParams(const Bytes& opaque, uint32_t frameSize = 192, uint32_t granularity = 768)
{
    ewdecoder_init_params p;
    p.sampleRate = 44100;
    p.channels = 2;
    p.frameSize = frameSize;
    p.granularity = granularity;
    p.opaqueData = opaque.empty() ? nullptr : opaque.data();
    p.opaqueDataLength = uint32_t(opaque.size());
    return p;
}

Bytes AtracRecord(uint16_t samples = 2048, uint16_t delay = 2190, uint16_t mode = 18, uint8_t version = 4)
{
    return {0, 0, 0, version, uint8_t(samples >> 8), uint8_t(samples), uint8_t(delay >> 8), uint8_t(delay),
            uint8_t(mode >> 8), uint8_t(mode)};
}

int16_t SampleAt(const Bytes& pcm, size_t index)
{
    int16_t value = 0;
    std::memcpy(&value, pcm.data() + index * 2, 2);
    return value;
}

TEST(AtracCodecTest, TheWrapperDrivesTheKitFrameByFrame)
{
    RecordingAtracKit kit;
    {
        CCodec codec("atrc", nullptr, 0);
        ASSERT_EQ(codec.InitCodec(0), QZR_OK);
        ASSERT_EQ(codec.SetFlavor(0), QZR_OK);
        const Bytes record = AtracRecord();
        ewdecoder_init_params p = AtracParams(record);
        ASSERT_EQ(codec.InitDecoder(&p, 0), QZR_OK);
        EXPECT_EQ(kit.init, (std::vector<uint32_t>{2048, 2, 18, 192 * 8}));

        // Output bytes = frames x samples per block x 2 / frames per block, less the start delay
        // of 2190 samples x 2 bytes x 2 channels, carried across calls.
        const Bytes block(768, 0x11);
        Bytes out(4 * 2048 * 2);
        uint32_t bytes = 0;
        ASSERT_EQ(codec.Decode(block.data(), 384, out.data(), uint32_t(out.size()), &bytes, 0x3), QZR_OK);
        EXPECT_EQ(bytes, 0u);
        ASSERT_EQ(codec.Decode(block.data(), 768, out.data(), uint32_t(out.size()), &bytes, 0xF), QZR_OK);
        EXPECT_EQ(bytes, 4u * 4096 - (8760 - 2 * 4096));
        // The first sample kept is sample 284 of the third frame (the delay is 4380 samples over both channels).
        EXPECT_EQ(SampleAt(out, 0), int16_t(1000 * 2 + 284));
        ASSERT_EQ(codec.Decode(block.data(), 768, out.data(), uint32_t(out.size()), &bytes, 0x5), QZR_OK);
        EXPECT_EQ(bytes, 4u * 4096);
        EXPECT_EQ(std::vector<int>(kit.lost.begin() + 6, kit.lost.end()), (std::vector<int>{0, 1, 0, 1}));

        // More frames than a block holds: only one block's are decoded. A small output takes what fits.
        const Bytes big(5 * 192, 0);
        ASSERT_EQ(codec.Decode(big.data(), uint32_t(big.size()), out.data(), uint32_t(out.size()), &bytes, ~0u),
                  QZR_OK);
        EXPECT_EQ(bytes, 4u * 4096);
        ASSERT_EQ(codec.Decode(block.data(), 768, out.data(), 4096 * 2 + 100, &bytes, ~0u), QZR_OK);
        EXPECT_EQ(bytes, 2u * 4096);

        // A failed earlier frame is silence; a failed last frame fails the block.
        kit.failFrames = {kit.frames + 1};
        ASSERT_EQ(codec.Decode(block.data(), 768, out.data(), uint32_t(out.size()), &bytes, ~0u), QZR_OK);
        EXPECT_EQ(bytes, 4u * 4096);
        EXPECT_NE(SampleAt(out, 0), 0);
        for (size_t i = 2048; i < 4096; ++i)
            ASSERT_EQ(SampleAt(out, i), 0) << i;
        EXPECT_NE(SampleAt(out, 4096), 0);
        kit.failFrames = {kit.frames + 3};
        EXPECT_EQ(codec.Decode(block.data(), 768, out.data(), uint32_t(out.size()), &bytes, ~0u), QZR_FAIL);
        EXPECT_EQ(bytes, 0u);

        // The flush runs min(3, capacity / frame bytes) frames and arms the delay again.
        const uint32_t before = kit.frames;
        ASSERT_EQ(codec.Flush(out.data(), 2 * 4096 + 10, &bytes), QZR_OK);
        EXPECT_EQ(bytes, 2u * 4096);
        EXPECT_EQ(kit.frames - before, 2u);
        EXPECT_EQ(kit.lost.back(), -1);
        EXPECT_FALSE(kit.sawFrame.back());
        ASSERT_EQ(codec.Flush(out.data(), uint32_t(out.size()), &bytes), QZR_OK);
        EXPECT_EQ(bytes, 3u * 4096);
        ASSERT_EQ(codec.Decode(block.data(), 768, out.data(), uint32_t(out.size()), &bytes, ~0u), QZR_OK);
        EXPECT_EQ(bytes, 4u * 4096 - 8760);
    }
    EXPECT_EQ(kit.calls, (std::vector<std::string>{"open", "init", "free", "close"}));
}

TEST(AtracCodecTest, RecordsAndLayoutsThatCannotBeDecodedAreRefused)
{
    RecordingAtracKit kit;
    const struct {
        const char* name;
        Bytes record;
        uint32_t frameSize;
        uint32_t granularity;
        QZRESULT result;
    } cases[] = {
        {"version 3", AtracRecord(2048, 2190, 18, 3), 192, 768, QZR_INVALID_VERSION},
        {"short record", Bytes{0, 0, 0, 4, 8}, 192, 768, QZR_INVALID_VERSION},
        {"frame size 0", AtracRecord(), 0, 768, QZR_INVALID_PARAMETER},
        {"frame above the block", AtracRecord(), 1024, 768, QZR_INVALID_PARAMETER},
        {"no record", {}, 192, 768, QZR_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCodec codec("atrc", nullptr, 0);
        ASSERT_EQ(codec.InitCodec(0), QZR_OK);
        ewdecoder_init_params p = AtracParams(c.record, c.frameSize, c.granularity);
        EXPECT_EQ(codec.InitDecoder(&p, 0), c.result);
    }
    // A kit that cannot open fails the initialisation.
    kit.openResult = -5;
    CCodec codec("atrc", nullptr, 0);
    ASSERT_EQ(codec.InitCodec(0), QZR_OK);
    const Bytes record = AtracRecord();
    ewdecoder_init_params p = AtracParams(record);
    EXPECT_EQ(codec.InitDecoder(&p, 0), QZR_FAIL);

    // Entries without a handle.
    const EWCodecEntries& e = AtracCodecEntries();
    uint32_t bytes = 7;
    uint8_t out[4];
    EXPECT_EQ(e.SetFlavor(nullptr, 0), QZR_INVALID_PARAMETER);
    EXPECT_EQ(e.InitDecoder(nullptr, &p), QZR_INVALID_PARAMETER);
    EXPECT_EQ(e.Decode(nullptr, out, 4, out, 4, &bytes, 0), QZR_INVALID_PARAMETER);
    EXPECT_EQ(e.Flush(nullptr, out, 4, &bytes), QZR_INVALID_PARAMETER);
    EXPECT_EQ(e.FreeDecoder(nullptr), QZR_OK);
    EXPECT_EQ(e.GetNumberOfFlavors2(nullptr), 0);
    EXPECT_EQ(e.GetFlavorProperty(nullptr, 0, 0, &bytes), nullptr);
    EXPECT_EQ(bytes, 0u);
}

// A speech kit decoder that records its calls; each frame of 10 bytes gives 4 samples.
class RecordingSiproDecoder : public CSiproDecoder {
public:
    static std::vector<std::string>& Calls()
    {
        static std::vector<std::string> calls;
        return calls;
    }
    static CSiproDecoder* Make() { return new RecordingSiproDecoder; }
    static CSiproDecoder* MakeNothing() { return nullptr; }

    uint32_t mSetFlavor(uint16_t unFlavor) override
    {
        Calls().push_back("flavor " + std::to_string(unFlavor));
        return unFlavor == 9 ? 0x10001u : 0x20000u;
    }
    uint32_t mInitDecoder() override
    {
        Calls().push_back("init");
        return 0;
    }
    uint32_t mDecode(const uint8_t*, uint32_t ulInBytes, uint8_t*, uint32_t, uint32_t* pOutBytes,
                     uint32_t ulLossBits) override
    {
        Calls().push_back("decode " + std::to_string(ulLossBits));
        *pOutBytes = ulInBytes / 10 * 8;
        return ulInBytes == 13 ? 0x7u : 0;
    }
    uint32_t mFreeDecoder() override
    {
        Calls().push_back("free");
        return 0;
    }
};

TEST(SiproCodecTest, TheEntriesDriveTheKitDecoder)
{
    RecordingSiproDecoder::Calls().clear();
    SetSiproDecoderMakerForTesting(&RecordingSiproDecoder::Make);
    {
        CCodec codec("sipr", nullptr, 0);
        ASSERT_EQ(codec.InitCodec(0), QZR_OK);
        ewdecoder_init_params p;
        p.channels = 1;
        p.sampleRate = 8000;
        ASSERT_EQ(codec.InitDecoder(&p, 0), QZR_OK);
        EXPECT_EQ(codec.SetFlavor(2), QZR_OK);
        EXPECT_EQ(codec.SetFlavor(9), QZR_INVALID_PARAMETER);
        Bytes in(40);
        Bytes out(64);
        uint32_t bytes = 0;
        ASSERT_EQ(codec.Decode(in.data(), 40, out.data(), uint32_t(out.size()), &bytes, 0xB), QZR_OK);
        EXPECT_EQ(bytes, 32u);
        EXPECT_EQ(codec.Decode(in.data(), 13, out.data(), uint32_t(out.size()), &bytes, 1), QZR_FAIL);
        bytes = 5;
        ASSERT_EQ(codec.Flush(out.data(), uint32_t(out.size()), &bytes), QZR_OK);
        EXPECT_EQ(bytes, 0u);
    }
    EXPECT_EQ(RecordingSiproDecoder::Calls(),
              (std::vector<std::string>{"init", "flavor 2", "flavor 9", "decode 11", "decode 1", "init", "free"}));
    const EWCodecEntries& e = SiprCodecEntries();
    // Without a handle, and when the kit decoder cannot be made.
    EXPECT_EQ(e.SetFlavor(nullptr, 0), QZR_INVALID_PARAMETER);
    EXPECT_EQ(e.InitDecoder(nullptr, nullptr), QZR_INVALID_PARAMETER);
    EXPECT_EQ(e.GetNumberOfFlavors2(nullptr), 0);
    EXPECT_EQ(e.OpenCodec2(nullptr), QZR_OK);
    SetSiproDecoderMakerForTesting(&RecordingSiproDecoder::MakeNothing);
    void* handle = nullptr;
    ASSERT_EQ(e.OpenCodec2(&handle), QZR_OK);
    EXPECT_EQ(e.GetNumberOfFlavors2(handle), kSiprFlavorCount);
    EXPECT_EQ(e.SetFlavor(handle, 0), QZR_FAIL);
    EXPECT_EQ(e.InitDecoder(handle, nullptr), QZR_FAIL);
    uint8_t buffer[8] = {};
    uint32_t bytes = 0;
    EXPECT_EQ(e.Decode(handle, buffer, 8, buffer, 8, &bytes, 1), QZR_FAIL);
    EXPECT_EQ(e.CloseCodec(handle), QZR_OK);
    SetSiproDecoderMakerForTesting(nullptr);
}

// ATRAC3 frames as FFmpeg reads them: one silent sound unit per channel (id 0x28, one band, no
// gain points, no tonal components, one sub-band with no spectrum), scrambled with the stream key.
Bytes SilentAtracFrame(uint32_t frameBytes, uint32_t channels)
{
    Bytes frame(frameBytes, 0);
    for (uint32_t c = 0; c < channels; ++c)
        frame[c * frameBytes / channels] = 0xA0;
    const uint8_t key[4] = {0x53, 0x7F, 0x61, 0x03};
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] ^= key[i % 4];
    return frame;
}

TEST(FFmpegKitsTest, AtracStreamsDecodeThroughTheCodecTable)
{
    // Flavour 2: 304-byte frames, 3 to a 912-byte block, coded channel by channel.
    CCodec codec("atrc", nullptr, 0);
    ASSERT_EQ(codec.InitCodec(0), QZR_OK);
    ASSERT_EQ(codec.SetFlavor(2), QZR_OK);
    uint32_t size = 0;
    const auto* record = static_cast<const uint8_t*>(codec.GetFlavorProperty(2, 18, &size));
    const Bytes opaque(record, record + size);
    ewdecoder_init_params p = AtracParams(opaque, 304, 912);
    ASSERT_EQ(codec.InitDecoder(&p, 0), QZR_OK);
    Bytes block;
    for (int i = 0; i < 3; ++i) {
        const Bytes frame = SilentAtracFrame(304, 2);
        block.insert(block.end(), frame.begin(), frame.end());
    }
    Bytes out(3 * 2048 * 2, 0x55);
    uint32_t bytes = 0;
    ASSERT_EQ(codec.Decode(block.data(), 912, out.data(), uint32_t(out.size()), &bytes, 0x7), QZR_OK);
    EXPECT_EQ(bytes, 3u * 4096 - 8760);
    ASSERT_EQ(codec.Decode(block.data(), 912, out.data(), uint32_t(out.size()), &bytes, 0x5), QZR_OK);
    EXPECT_EQ(bytes, 3u * 4096);
    for (size_t i = 0; i < bytes / 2; ++i)
        ASSERT_EQ(SampleAt(out, i), 0) << i;
    // Frames FFmpeg refuses (no sound unit id) fail the block.
    const Bytes garbage(912, 0x00);
    EXPECT_EQ(codec.Decode(garbage.data(), 912, out.data(), uint32_t(out.size()), &bytes, 0x7), QZR_FAIL);
    EXPECT_EQ(bytes, 0u);
    ASSERT_EQ(codec.Decode(block.data(), 912, out.data(), uint32_t(out.size()), &bytes, 0x7), QZR_OK);
    EXPECT_EQ(bytes, 3u * 4096);
    ASSERT_EQ(codec.Flush(out.data(), uint32_t(out.size()), &bytes), QZR_OK);
    EXPECT_EQ(bytes, 3u * 4096);
    // The kit's own checks: 1024 samples a frame per channel, frames of whole 32-bit words.
    const Bytes stereoRecord = AtracRecord(2048, 2190, 2);
    ewdecoder_init_params one = AtracParams(stereoRecord, 304, 912);
    one.channels = 1;
    ewdecoder_init_params oddBits = AtracParams(stereoRecord, 302, 906);
    for (ewdecoder_init_params* params : {&one, &oddBits}) {
        CCodec refused("atrc", nullptr, 0);
        ASSERT_EQ(refused.InitCodec(0), QZR_OK);
        EXPECT_EQ(refused.InitDecoder(params, 0), QZR_INVALID_PARAMETER);
    }
}

TEST(FFmpegKitsTest, SpeechStreamsDecodeThroughTheCodecTable)
{
    for (uint16_t flavor = 0; flavor < kSiprFlavorCount; ++flavor) {
        SCOPED_TRACE(flavor);
        CCodec codec("sipr", nullptr, 0);
        ASSERT_EQ(codec.InitCodec(0), QZR_OK);
        // The Auvela format initialises the decoder before it sets the flavour.
        ewdecoder_init_params p;
        p.channels = 1;
        ASSERT_EQ(codec.InitDecoder(&p, 0), QZR_OK);
        ASSERT_EQ(codec.SetFlavor(flavor), QZR_OK);
        const uint32_t blockBytes = Property(codec, flavor, 6);
        const uint32_t samples = Property(codec, flavor, 14);
        Bytes block(blockBytes);
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = uint8_t(i * 37 + 11);
        Bytes out(samples * 2);
        uint32_t bytes = 0;
        ASSERT_EQ(codec.Decode(block.data(), blockBytes, out.data(), uint32_t(out.size()), &bytes, ~0u), QZR_OK);
        EXPECT_EQ(bytes, samples * 2);
        bool sound = false;
        for (size_t i = 0; i < samples && !sound; ++i)
            sound = SampleAt(out, i) != 0;
        EXPECT_TRUE(sound);
        // Frame 0 lost: its samples are silence.
        ASSERT_EQ(codec.Decode(block.data(), blockBytes, out.data(), uint32_t(out.size()), &bytes, ~1u), QZR_OK);
        EXPECT_EQ(bytes, samples * 2);
        EXPECT_EQ(SampleAt(out, 0), 0);
        // Less than one frame cannot be decoded.
        EXPECT_EQ(codec.Decode(block.data(), 5, out.data(), uint32_t(out.size()), &bytes, ~0u), QZR_FAIL);
        ASSERT_EQ(codec.Flush(out.data(), uint32_t(out.size()), &bytes), QZR_OK);
        EXPECT_EQ(bytes, 0u);
    }
}

} // namespace licensed_codecs_test
