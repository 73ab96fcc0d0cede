// The Windows Media audio shims: their init-buffer checks, the kit cycle they run (chunks of at
// most one block, consumed bytes counted when the kit asks for more, a bound on the steps) with a
// scripted kit, and real wmav1 and wmav2 streams decoded to what the ffmpeg command line gives.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/codecs/wm/wma10_decoder_shim.h"
#include "framework/codecs/wm/wma9_voice_decoder_shim.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/wm/asf_stream_packets.h"

namespace {

// Builds init buffers for the parse and open tests; the defaults describe a stereo stream of tag
// 0x0161. The tests fill it by position, so the order of the fields must stay.
struct WaveFormat {
    uint16_t tag = 0x0161;
    uint16_t channels = 2;
    uint32_t rate = 44100;
    uint32_t avgBytes = 8000;
    uint16_t blockAlign = 1486;
    uint16_t bits = 16;
    std::vector<uint8_t> extra;
    // The buffer: the 18-byte wave format with the extra data, cut to this many bytes when set.
    std::vector<uint8_t> Bytes(size_t cut = 0) const
    {
        std::vector<uint8_t> out;
        const auto put = [&out](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                out.push_back(uint8_t(value >> (8 * i)));
        };
        // Low byte first: the tag 0x0161 in 2 bytes goes out as 61 01. These six fields and the
        // size of the extra data make 2 + 2 + 4 + 4 + 2 + 2 + 2 = 18 bytes.
        put(tag, 2);
        put(channels, 2);
        put(rate, 4);
        put(avgBytes, 4);
        put(blockAlign, 2);
        put(bits, 2);
        put(uint32_t(extra.size()), 2);
        out.insert(out.end(), extra.begin(), extra.end());
        // The size field above keeps the full count, so a cut buffer announces more extra data
        // than it holds. A cut of 0 means none.
        if (cut)
            out.resize(cut);
        return out;
    }
};

// Each pair is a value and its width in bytes: {0x20000, 4} gives 00 00 02 00.
std::vector<uint8_t> Le(std::initializer_list<std::pair<uint32_t, int>> fields)
{
    std::vector<uint8_t> out;
    for (auto [value, bytes] : fields) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(uint8_t(value >> (8 * i)));
    }
    return out;
}

// The shim inherits IUnknown twice, so the pointer has to go back down through
// IQZAudioDecoderRenderer, the base its interface table answers IID_IUnknown with; a direct cast
// would be ambiguous. The caller owns the one reference and must call Release.
template <typename Shim>
Shim* MakeShim()
{
    IUnknown* object = nullptr;
    EXPECT_EQ(Shim::QZCreateInstance(&object), QZR_OK);
    return static_cast<Shim*>(static_cast<IQZAudioDecoderRenderer*>(object));
}

TEST(WMA10InitBuffer, FormatChecksAndDerivedValues)
{
    // For a format that is refused the last four values are fillers of 0 and are not compared.
    struct Case {
        const char* name;
        WaveFormat format;
        QZRESULT expected;
        uint32_t samplesPerBlock;
        uint32_t channelMask;
        uint16_t containerBits;
        uint16_t outputKind;
    };
    WaveFormat v1{0x0160, 1, 22050, 2000, 372, 16, Le({{0, 2}, {1, 2}})};
    WaveFormat v1Stereo = v1;
    v1Stereo.channels = 2;
    // The first four bytes of the extra data carry the samples per block. The cases expect 0 to
    // become 2048 and 0x20000, which is 131072, to be held at 65536.
    WaveFormat v2Zero{0x0161, 2, 44100, 8000, 1486, 16, Le({{0, 4}, {1, 2}, {0, 4}})};
    WaveFormat v2Big = v2Zero;
    v2Big.extra = Le({{0x20000, 4}, {1, 2}, {0, 4}});
    WaveFormat v2Six = v2Zero;
    v2Six.channels = 6;
    WaveFormat v2Three = v2Zero;
    v2Three.channels = 3;
    WaveFormat pro{0x0162, 2, 44100, 16000, 2230, 16, Le({{0, 2}, {3, 4}, {0, 4}, {0, 4}, {0xE0, 2}, {0, 2}})};
    WaveFormat proNine = pro;
    proNine.channels = 9;
    WaveFormat proNoChannels = pro;
    proNoChannels.channels = 0;
    // The size field grows to 19 with the data, so the buffer agrees with itself and it is the
    // size as such that must be refused.
    WaveFormat proBadExtra = pro;
    proBadExtra.extra.push_back(0);
    WaveFormat lossless24 = pro;
    lossless24.tag = 0x0163;
    lossless24.bits = 20;
    WaveFormat noBlock = v2Zero;
    noBlock.blockAlign = 0;
    WaveFormat unknown = v2Zero;
    unknown.tag = 0x0055;
    const Case cases[] = {
        {"v1 mono", v1, QZR_OK, 65536, 4, 16, 1},
        {"v1 stereo", v1Stereo, QZR_OK, 65536, 3, 16, 1},
        {"v2 samples per block 0", v2Zero, QZR_OK, 2048, 3, 16, 1},
        {"v2 samples per block 0x20000", v2Big, QZR_OK, 65536, 3, 16, 1},
        {"v2 six channels", v2Six, QZR_OK, 2048, 0x3F, 16, 1},
        {"v2 three channels", v2Three, QZR_FAIL, 0, 0, 0, 0},
        {"pro", pro, QZR_OK, 65536, 3, 16, 0xFFFE},
        {"pro nine channels", proNine, QZR_FAIL, 0, 0, 0, 0},
        {"pro no channels", proNoChannels, QZR_FAIL, 0, 0, 0, 0},
        {"pro extra size 19", proBadExtra, QZR_FAIL, 0, 0, 0, 0},
        {"lossless 20 bits", lossless24, QZR_OK, 65536, 3, 24, 0xFFFE},
        {"block align 0", noBlock, QZR_FAIL, 0, 0, 0, 0},
        {"unknown tag", unknown, QZR_FAIL, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A new shim for each case, so no value from an earlier parse can satisfy a check.
        CWMA10DecoderShim* shim = MakeShim<CWMA10DecoderShim>();
        const std::vector<uint8_t> bytes = c.format.Bytes();
        EXPECT_EQ(shim->ParseAudioInitBuffer(bytes.data(), uint32_t(bytes.size())), c.expected) << c.name;
        if (c.expected == QZR_OK) {
            EXPECT_EQ(shim->SamplesPerBlock(), c.samplesPerBlock) << c.name;
            EXPECT_EQ(shim->ChannelMask(), c.channelMask) << c.name;
            EXPECT_EQ(shim->ContainerBitsPerSample(), c.containerBits) << c.name;
            EXPECT_EQ(shim->OutputKind(), c.outputKind) << c.name;
        }
        shim->Release();
    }
    // Too short for the tag's fields.
    for (auto [format, cut] : {std::pair{v1, size_t(21)}, std::pair{v2Zero, size_t(27)}, std::pair{pro, size_t(35)}}) {
        CWMA10DecoderShim* shim = MakeShim<CWMA10DecoderShim>();
        // Each cut takes just the last byte: the full buffers are 18 + 4 = 22, 18 + 10 = 28 and 18
        // + 18 = 36 bytes long.
        const std::vector<uint8_t> bytes = format.Bytes(cut);
        EXPECT_EQ(shim->ParseAudioInitBuffer(bytes.data(), uint32_t(bytes.size())), QZR_FAIL) << cut;
        shim->Release();
    }
}

TEST(WMA9VoiceInitBuffer, MonoOnlyWithItsCodecValues)
{
    // The extra data starts at offset 18: value 0 lies there, twelve bytes are skipped, and values
    // 1 to 4 follow at 32, 34, 36 and 40. The buffer ends at 44, so value 5 has nothing to read
    // and stays 0.
    WaveFormat voice{0x000A, 1, 16000, 2000, 40, 16, Le({{7, 2}, {0, 4}, {0, 4}, {0, 4}, {8, 2}, {9, 2}, {10, 4}, {11, 4}})};
    CWMA9VoiceDecoderShim* shim = MakeShim<CWMA9VoiceDecoderShim>();
    std::vector<uint8_t> bytes = voice.Bytes();
    ASSERT_EQ(shim->ParseAudioInitBuffer(bytes.data(), uint32_t(bytes.size())), QZR_OK);
    EXPECT_EQ(shim->KitInit().codecValue0, 7);
    EXPECT_EQ(shim->KitInit().codecValue1, 8);
    EXPECT_EQ(shim->KitInit().codecValue2, 9);
    EXPECT_EQ(shim->KitInit().codecValue3, 10u);
    EXPECT_EQ(shim->KitInit().codecValue4, 11u);
    EXPECT_EQ(shim->KitInit().codecValue5, 0u);  // beyond the buffer's end
    bytes = voice.Bytes(27);
    EXPECT_EQ(shim->ParseAudioInitBuffer(bytes.data(), uint32_t(bytes.size())), QZR_FAIL);
    voice.channels = 2;
    bytes = voice.Bytes();
    EXPECT_EQ(shim->ParseAudioInitBuffer(bytes.data(), uint32_t(bytes.size())), QZR_FAIL);
    uint32_t value = 0;
    // Parsing alone does not set the sample capacity; it is still 0, which Known answers with
    // QZR_UNEXPECTED.
    EXPECT_EQ(shim->GetMaxSamplesOut(value), QZR_UNEXPECTED);
    shim->Release();
}

// A WMA 10 kit that records what it is handed: each input gives 150 samples per channel, more
// than one output buffer of the tests holds; the PCM state can be made to last.
struct ScriptedWMA10 {
    // Static, because the kit table holds plain function pointers. The address of this vector also
    // serves as a handle that is not null; the functions never use it.
    static inline std::vector<uint32_t> inputs;
    static inline bool endless = false;
    static inline bool pending = false;
    static inline uint32_t ready = 0;
    static void* New(void*, int32_t) { return &inputs; }
    static WMARESULT Format2PCM(const WMA10KitFormat* f, WMA10KitPCMFormat* p)
    {
        p->channels = f->channels;
        return 0;
    }
    static WMARESULT Init(void*, const WMA10KitFormat*, const WMA10KitPCMFormat*, const WMA10KitPlaybackConfig*,
                          int32_t* state, void*)
    {
        ready = 0;
        pending = false;
        *state = kWMA10StateInput;
        return 0;
    }
    static WMARESULT Input(void*, const uint8_t*, uint32_t length, int32_t, int32_t, int32_t, int64_t, int32_t* state, void*)
    {
        inputs.push_back(length);
        pending = true;
        *state = kWMA10StateDecode;
        return 0;
    }
    static WMARESULT Decode(void*, uint32_t* samples, int32_t* state, void*)
    {
        // An input gives 150 samples once. A later call without new input finds ready at 0 when
        // all were taken and asks for input, which is how the shim learns that the block is used
        // up.
        if (pending)
            ready = 150;
        pending = false;
        *samples = ready;
        *state = ready ? kWMA10StatePCM : kWMA10StateInput;
        return 0;
    }
    static WMARESULT GetPCM(void*, uint32_t, uint32_t* got, uint8_t* out, uint32_t room, uint32_t* written, int64_t*,
                            int32_t* state, const WMA10KitPlaybackConfig*, void*)
    {
        // Four bytes hold one stereo sample of 16 bits, so room for 400 bytes takes 100 of the 150
        // and leaves 50, and the state stays at PCM. The endless kit gives nothing and stays there
        // too.
        const uint32_t samples = endless ? 0 : std::min(ready, room / 4);
        std::memset(out, 1, samples * 4);
        ready -= samples;
        *got = samples;
        *written = samples * 4;
        *state = endless || ready ? kWMA10StatePCM : kWMA10StateDecode;
        return 0;
    }
    static WMARESULT Reset(void*) { return 0; }
    static void Delete(void*) {}
    static constexpr WMA10KitEntries kEntries = {New, Format2PCM, Init, Input, Decode, GetPCM, Reset, Delete};
};

class WMA10ShimScripted : public testing::Test {
protected:
    void SetUp() override
    {
        // Init clears ready and pending but not these two, which would otherwise carry over
        // between tests.
        ScriptedWMA10::inputs.clear();
        ScriptedWMA10::endless = false;
        SetWMA10Kit(&ScriptedWMA10::kEntries);
        shim = MakeShim<CWMA10DecoderShim>();
        // 100 samples per block in two channels make the capacity of 200 values that the tests
        // expect, and the block align of 100 sets the chunk size.
        WaveFormat format{0x0161, 2, 44100, 8000, 100, 16, Le({{100, 4}, {1, 2}, {0, 4}})};
        const std::vector<uint8_t> bytes = format.Bytes();
        ASSERT_EQ(shim->OpenDecoder(0, bytes.data(), uint32_t(bytes.size())), QZR_OK);
    }
    void TearDown() override
    {
        // The shim goes first: the kit calls use the table in place at that moment, and the FFmpeg
        // kit would take the scripted handle for a decoder object.
        shim->Release();
        SetWMA10Kit(nullptr);
    }
    CWMA10DecoderShim* shim = nullptr;
};

TEST_F(WMA10ShimScripted, ABlockCountsAsConsumedOnlyWhenTheKitAsksForMore)
{
    uint32_t maxSamples = 0;
    ASSERT_EQ(shim->GetMaxSamplesOut(maxSamples), QZR_OK);
    EXPECT_EQ(maxSamples, 200u);
    std::vector<uint8_t> data(250, 0);
    std::vector<int16_t> pcm(200);
    uint32_t consumed = 0;
    uint32_t samples = 200;
    // The kit takes the first block and fills the buffer without asking for more.
    ASSERT_EQ(shim->Decode(data.data(), 250, consumed, pcm.data(), samples, false), QZR_OK);
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(samples, 200u);
    EXPECT_EQ(ScriptedWMA10::inputs, (std::vector<uint32_t>{100}));
    // The next call counts that block first and goes on after it, one block at a time.
    samples = 200;
    // The 50 samples left give 100 values, the kit asks for more and the first 100 bytes count.
    // The second block fills the other 100 values but is not counted yet, so consumed is 100
    // although two blocks have been handed over.
    ASSERT_EQ(shim->Decode(data.data(), 250, consumed, pcm.data(), samples, false), QZR_OK);
    EXPECT_EQ(ScriptedWMA10::inputs, (std::vector<uint32_t>{100, 100}));
    EXPECT_EQ(consumed, 100u);
    EXPECT_EQ(samples, 200u);
}

TEST_F(WMA10ShimScripted, AKitThatNeverAsksForMoreStopsAfterAThousandSteps)
{
    ScriptedWMA10::endless = true;
    std::vector<uint8_t> data(100, 0);
    std::vector<int16_t> pcm(200);
    // Starts at 7, so the 0 below can only come from the call itself.
    uint32_t consumed = 7;
    uint32_t samples = 200;
    EXPECT_EQ(shim->Decode(data.data(), 100, consumed, pcm.data(), samples, false), QZR_OK);
    EXPECT_EQ(consumed, 0u);
    EXPECT_EQ(samples, 0u);
    EXPECT_EQ(shim->Decode(data.data(), 100, consumed, nullptr, samples, false), QZR_UNEXPECTED);
}

// A voice kit that uses what it is given and records the chunk sizes.
struct ScriptedVoice {
    static inline std::vector<uint32_t> chunks;
    static WMARESULT Create(void** h)
    {
        *h = &chunks;
        return 0;
    }
    static WMARESULT Init(void*, const WMAVoiceKitInit*) { return 0; }
    static WMARESULT Decode(void*, const uint8_t*, uint32_t length, uint32_t* used, int32_t, int32_t, int32_t,
                            uint32_t* ready, int32_t)
    {
        // Every chunk is used whole and gives 10 samples, so the total of samples tells how many
        // chunks were decoded.
        chunks.push_back(length);
        *used = length;
        *ready = 10;
        return 0;
    }
    static WMARESULT Flush(void*) { return 0; }
    // The output buffer is left untouched, so only counts can be checked with this kit; room / 2
    // is the number of mono samples that fit.
    static WMARESULT GetPCM(void*, uint32_t* samples, uint8_t*, uint32_t room, uint32_t* written, int64_t*)
    {
        *samples = std::min(*samples, room / 2);
        *written = *samples * 2;
        return 0;
    }
    static WMARESULT Reset(void*) { return 0; }
    static void Destroy(void*) {}
    static constexpr WMAVoiceKitEntries kEntries = {Create, Init, Decode, Flush, GetPCM, Reset, Destroy};
};

TEST(WMA9VoiceShim, ThreeAndAHalfBlocksGoToTheKitHalfBlockFirst)
{
    ScriptedVoice::chunks.clear();
    SetWMAVoiceKit(&ScriptedVoice::kEntries);
    auto* shim = MakeShim<CWMA9VoiceDecoderShim>();
    WaveFormat voice{0x000A, 1, 16000, 2000, 40, 16, Le({{7, 2}, {0, 4}, {0, 4}, {0, 4}, {8, 2}})};
    const std::vector<uint8_t> bytes = voice.Bytes();
    ASSERT_EQ(shim->OpenDecoder(0, bytes.data(), uint32_t(bytes.size())), QZR_OK);
    // 140 bytes are 3 blocks of 40 and a rest of 20. The rest goes first, so the chunks end at 20,
    // 60, 100 and 140, and 4 chunks of 10 samples give 40.
    std::vector<uint8_t> data(140, 0);
    std::vector<int16_t> pcm(1000);
    uint32_t consumed = 0;
    uint32_t samples = 1000;
    ASSERT_EQ(shim->Decode(data.data(), 140, consumed, pcm.data(), samples, false), QZR_OK);
    EXPECT_EQ(ScriptedVoice::chunks, (std::vector<uint32_t>{20, 40, 40, 40}));
    EXPECT_EQ(consumed, 140u);
    EXPECT_EQ(samples, 40u);
    shim->Release();
    SetWMAVoiceKit(nullptr);
}

class WMARealStreams : public testing::TestWithParam<MediaFixture> {};

TEST_P(WMARealStreams, PcmEqualsWhatFfmpegDecodesWithinOne)
{
    const std::string path = mediaFixturePath(GetParam());
    ASSERT_FALSE(path.empty());
    wm_test::AsfStream stream;
    ASSERT_TRUE(wm_test::ReadAsfStream(path, false, stream));
    auto* context = new CQZMiniCCF;
    context->AddRef();
    IUnknown* object = nullptr;
    ASSERT_EQ(WMA10DECODER_EWCreateDecoderInstance(IID_IQZAudioDecoder, &object), QZR_OK);
    IQZAudioDecoder* decoder = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IQZAudioDecoder, reinterpret_cast<void**>(&decoder)), QZR_OK);
    RARIdizirIziruridovodi* config = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_RARIdizirIziruridovodi, reinterpret_cast<void**>(&config)), QZR_OK);
    // The decoder and config references keep the shim alive from here.
    object->Release();
    EXPECT_EQ(config->SetContext(context), QZR_OK);
    config->Release();
    ASSERT_EQ(decoder->OpenDecoder(0, stream.typeSpecific.data(), uint32_t(stream.typeSpecific.size())), QZR_OK);
    uint32_t maxSamples = 0;
    ASSERT_EQ(decoder->GetMaxSamplesOut(maxSamples), QZR_OK);
    std::vector<int16_t> pcm;
    std::vector<int16_t> block(maxSamples);
    for (const wm_test::AsfPayload& payload : stream.payloads) {
        uint32_t offset = 0;
        // A block may give samples before it is counted, so the loop goes on past the last byte
        // until a call returns no samples. The limit of 100 calls ends it if the decoder makes no
        // progress.
        for (int calls = 0; calls < 100; ++calls) {
            uint32_t consumed = 0;
            uint32_t samples = maxSamples;
            ASSERT_EQ(decoder->Decode(payload.data.data() + offset, uint32_t(payload.data.size()) - offset, consumed,
                                      block.data(), samples, false),
                      QZR_OK);
            pcm.insert(pcm.end(), block.begin(), block.begin() + samples);
            offset += consumed;
            if (offset >= payload.data.size() && samples == 0)
                break;
        }
    }
    // The end of the stream hands out what the decoder still holds.
    uint32_t consumed = 0;
    uint32_t samples = maxSamples;
    ASSERT_EQ(decoder->Decode(nullptr, 0, consumed, block.data(), samples, true), QZR_OK);
    pcm.insert(pcm.end(), block.begin(), block.begin() + samples);
    decoder->Release();
    context->Release();

    const std::vector<uint8_t> bytes = wm_test::FfmpegOutput(path, "-map 0:a -f s16le -acodec pcm_s16le");
    std::vector<int16_t> reference(bytes.size() / 2);
    // The output is raw 16-bit little-endian PCM; a plain copy fits a little-endian host.
    std::memcpy(reference.data(), bytes.data(), reference.size() * 2);
    const size_t blockSamples = maxSamples;
    EXPECT_EQ(pcm.size(), reference.size());
    EXPECT_LE(std::abs(int64_t(pcm.size()) - int64_t(reference.size())), int64_t(blockSamples));
    const size_t common = std::min(pcm.size(), reference.size());
    // Keeps an empty or very short decode from passing with nothing to compare.
    ASSERT_GT(common, size_t(stream.sampleRate) / 2);
    size_t off = 0;
    for (size_t i = 0; i < common; ++i) {
        // A difference of 1 is allowed; both sides widen to int, so the subtraction cannot
        // overflow.
        if (std::abs(pcm[i] - reference[i]) > 1)
            ++off;
    }
    EXPECT_EQ(off, 0u);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WMARealStreams, testing::Values(MediaFixture::WMV1WMAV1, MediaFixture::WMAV2));

}  // namespace
