// The WMV 8 codec through its entry table: real streams made by the ffmpeg command line decode
// to exactly the pictures ffmpeg decodes, and the shim's input checks, frame records and image
// descriptions hold with a scripted kit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/codecs/wm/wm_codec_records.h"
#include "framework/codecs/wm/wmv8_decoder_entries.h"
#include "framework/codecs/wm/wmv8_kit.h"
#include "framework/runtime/buffer_memory_allocator.h"
#include "framework/runtime/memory_allocator.h"
#include "framework/runtime/mini_ccf.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/wm/asf_stream_packets.h"

namespace {

// Holds copies of a record's contents, because the record and its buffer are not the test's to
// keep after the callback.
struct Frame {
    std::vector<uint8_t> bytes;
    uint32_t timestamp;
    uint16_t sequence;
    uint16_t flags;
    uint32_t segments;
    QZWMFrameImageInfo info{};
};

// A codec stream opened through the entry table, with the frames its callback received.
class ShimRig {
public:
    ShimRig()
    {
        // The rig holds one reference of its own on the context and on each allocator and drops
        // them in the destructor, independently of the references the shim takes.
        context->AddRef();
        input = new CQZBufferMemoryAllocator(context, false);
        input->AddRef();
        output = new CQZMemoryAllocator(context, false, false, 0, 0);
        output->AddRef();
    }
    ~ShimRig()
    {
        // The stream is closed before the rig drops its references, so the shim releases its own
        // while the rig still holds the objects. After a refused Open the stream is still null and
        // there is nothing to close.
        if (stream)
            entries.streamClose(stream);
        entries.codecClose(codec);
        output->Release();
        input->Release();
        context->Release();
    }
    ShimRig(const ShimRig&) = delete;
    ShimRig& operator=(const ShimRig&) = delete;

    // Builds the input format as one block, a QZ_MOF followed directly by the type-specific data,
    // then opens codec and stream and installs the callback. The block is local, so the shim must
    // have finished with it when streamOpen returns.
    QZRESULT Open(const std::vector<uint8_t>& typeSpecific, uint32_t subTag = kQZTagWMV8)
    {
        // Words instead of bytes give the QZ_MOF its alignment; adding 3 before dividing by 4
        // rounds the size up to whole words.
        std::vector<uint32_t> format((sizeof(QZ_MOF) + typeSpecific.size() + 3) / 4);
        auto* head = reinterpret_cast<QZ_MOF*>(format.data());
        *head = {uint32_t(sizeof(QZ_MOF) + typeSpecific.size()), kQZTagNTVE, subTag};
        std::memcpy(head + 1, typeSpecific.data(), typeSpecific.size());
        QZCODEC_INIT init{head, nullptr, input, context};
        entries.codecOpen(kQZTagWMV8, &codec);
        QZRESULT res = entries.streamOpen(codec, &stream, &init);
        // The callback is installed only on an opened stream, since the output buffer request
        // depends on the picture size found by Init.
        if (QZ_SUCCEEDED(res))
            res = entries.setDataCallback(stream, this, output, &ShimRig::OnFrame);
        return res;
    }

    // Wraps the payload in a packet of the input allocator. The shim gives that packet back after
    // decoding, so only the record is freed here.
    QZRESULT Input(const std::vector<uint8_t>& payload, uint32_t timestamp)
    {
        allocatorProps props{uint32_t(payload.size()), 0};
        allocatorProps granted{};
        input->SetProperties(&props, &granted);
        uint8_t* memory = input->GetPacketBuffer(nullptr);
        std::memcpy(memory, payload.data(), payload.size());
        QZCODEC_DATA* record = QZCodecDataAlloc(1);
        record->length = uint32_t(payload.size());
        record->data = memory;
        record->timestamp = timestamp;
        record->segmentCount = 1;
        const QZRESULT res = entries.streamInput(stream, nullptr, record);
        QZCodecDataFree(record);
        return res;
    }

    // Runs inside streamInput, once per delivered picture, and gets the rig back through the user
    // pointer given to setDataCallback.
    static long OnFrame(void* user, void*, QZCODEC_DATA* record)
    {
        auto* rig = static_cast<ShimRig*>(user);
        Frame frame{{record->data, record->data + record->length}, record->timestamp, record->sequence,
                    record->flags, record->segmentCount};
        // Only a record with three segments has an image description to read; for others info
        // stays zeroed.
        if (record->segmentCount >= 3)
            frame.info = *FrameImageInfo(record);
        rig->frames.push_back(std::move(frame));
        // Gives back the receiver's use of the buffer, which the shim added before the call.
        // Without this the block and free counts compared by the tests would differ.
        rig->output->ReleasePacketPtr(record->data);
        return 0;
    }

    const QZCodecEntrySet& entries = WMV8CodecEntries();
    CQZMiniCCF* context = new CQZMiniCCF;
    CQZBufferMemoryAllocator* input;
    CQZMemoryAllocator* output;
    void* codec = nullptr;
    void* stream = nullptr;
    std::vector<Frame> frames;
};

class WMV8RealStreams : public testing::TestWithParam<MediaFixture> {};

// Feeds each payload of a real stream through the shim and compares the result byte for byte with
// the pictures from the ffmpeg command line.
TEST_P(WMV8RealStreams, EveryPictureEqualsWhatFfmpegDecodes)
{
    const std::string path = mediaFixturePath(GetParam());
    ASSERT_FALSE(path.empty());
    wm_test::AsfStream stream;
    ASSERT_TRUE(wm_test::ReadAsfStream(path, true, stream));
    ShimRig rig;
    ASSERT_EQ(rig.Open(stream.typeSpecific), QZR_OK);
    for (const wm_test::AsfPayload& payload : stream.payloads)
        EXPECT_EQ(rig.Input(payload.data, payload.timeMs), QZR_OK);

    // Passthrough keeps ffmpeg from duplicating or dropping pictures to even out the frame rate,
    // so its output can be matched by index. The yuv420p planes come in the same Y, U, V order as
    // I420.
    const std::vector<uint8_t> reference =
        wm_test::FfmpegOutput(path, "-map 0:v -vsync passthrough -f rawvideo -pix_fmt yuv420p");
    const size_t frameSize = size_t(stream.width) * stream.height * 3 / 2;
    ASSERT_EQ(reference.size() % frameSize, 0u);
    // The counts are asserted first, because the loop below uses the same index for the decoded
    // frame and for the position in the reference.
    ASSERT_EQ(rig.frames.size(), reference.size() / frameSize);
    for (size_t i = 0; i < rig.frames.size(); ++i) {
        ASSERT_EQ(rig.frames[i].bytes.size(), frameSize);
        EXPECT_TRUE(std::equal(rig.frames[i].bytes.begin(), rig.frames[i].bytes.end(), reference.begin() + ptrdiff_t(i * frameSize)))
            << "frame " << i;
        // Frame i is matched with payload i, which relies on each payload giving exactly one
        // picture.
        EXPECT_EQ(rig.frames[i].timestamp, stream.payloads[i].timeMs);
    }
    // Every frame buffer came back to the allocator.
    EXPECT_EQ(rig.output->GetBlockCount(), rig.output->GetFreeCount());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, WMV8RealStreams,
                         testing::Values(MediaFixture::WMV2WMAV2, MediaFixture::WMV1WMAV1, MediaFixture::ASFMSMPEG4V2,
                                         MediaFixture::ASFMSMPEG4V3));

// A kit that makes two pictures of the Init size per input, filled with their number.
struct ScriptedKit {
    // The state is static because the kit's entries are plain functions without an object. SetUp
    // resets the picture number, the reset count and the output status; the rest is written by
    // Init or Decode before it is read.
    static inline uint32_t width = 0;
    static inline uint32_t height = 0;
    static inline int next = 0;
    static inline int ready = 0;
    static inline int resets = 0;
    static inline tWMVDecodeStatus outputStatus = WMV_Succeeded;
    static inline std::vector<uint8_t> codecData;

    // Fetches the codec data through the shim's real callback and keeps a copy for the tests to
    // inspect. The user pointer doubles as the decoder handle, which lets Decode call back into
    // the shim later.
    static tWMVDecodeStatus Init(HWMVDecoder* out, void* user, uint32_t, double, double, int32_t w, int32_t h, int32_t)
    {
        width = uint32_t(w);
        height = uint32_t(h);
        uint8_t* data = nullptr;
        uint32_t length = 0;
        int32_t flag = 1;
        codecData.clear();
        if (WMV8_WMVDecCBGetData(user, 0, &data, 0, &length, &flag) == WMV_EndOfFrame)
            codecData.assign(data, data + length);
        *out = user;
        return WMV_Succeeded;
    }
    static tWMVDecodeStatus SequenceHeader(HWMVDecoder) { return WMV_Succeeded; }
    // Succeeds only if the shim has input pending, then promises two pictures, which Output hands
    // out one by one.
    static tWMVDecodeStatus Decode(HWMVDecoder user, uint16_t* frames, int32_t)
    {
        uint8_t* data = nullptr;
        uint32_t length = 0;
        int32_t flag = 1;
        if (WMV8_WMVDecCBGetData(user, 0, &data, 0, &length, &flag) != WMV_EndOfFrame)
            return WMV_Failed;
        ready = 2;
        *frames = 2;
        return WMV_Succeeded;
    }
    static tWMVDecodeStatus Output(HWMVDecoder, uint32_t, uint16_t, int32_t, int32_t, uint8_t* buffer)
    {
        if (!ready)
            return WMV_NoMoreOutput;
        // The picture counts as taken even when the scripted status makes it fail.
        --ready;
        if (outputStatus != WMV_Succeeded)
            return outputStatus;
        // Fills a picture with its running number: the first input gives pictures of 1s and 2s,
        // the second of 3s and 4s.
        std::memset(buffer, ++next, WMV8I420Size(width, height));
        return WMV_Succeeded;
    }
    static tWMVDecodeStatus Reset(HWMVDecoder)
    {
        ++resets;
        return WMV_Succeeded;
    }
    static tWMVDecodeStatus Close(HWMVDecoder) { return WMV_Succeeded; }
    // Any version other than 5 keeps the shim from making the separate sequence header call.
    static uint32_t Version(HWMVDecoder) { return 0; }
    static constexpr WMV8KitEntries kEntries = {Init, SequenceHeader, Decode, Output, Reset, Close, Version};
};

class WMV8ShimScripted : public testing::Test {
protected:
    // The kit has to be in place before a rig opens its stream, since Init calls it. Rigs are
    // local to the test bodies, so they are closed before TearDown removes the kit.
    void SetUp() override
    {
        ScriptedKit::next = 0;
        ScriptedKit::resets = 0;
        ScriptedKit::outputStatus = WMV_Succeeded;
        SetWMV8Kit(&ScriptedKit::kEntries);
    }
    void TearDown() override { SetWMV8Kit(nullptr); }

    // The type-specific data of a WMV2 stream of the size with four bytes of codec data.
    static std::vector<uint8_t> TypeSpecific(uint32_t width, uint32_t height)
    {
        std::vector<uint8_t> out;
        // Appends the low bytes of the value, lowest first: put(44, 2) adds 0x2C and 0x00.
        const auto put = [&out](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                out.push_back(uint8_t(value >> (8 * i)));
        };
        put(width, 4);
        put(height, 4);
        put(2, 1);
        // The length 44 is the 40-byte bitmap header plus the 4 bytes of codec data, and the
        // header's own size field on the next line repeats it.
        put(44, 2);
        put(44, 4);
        put(width, 4);
        put(height, 4);
        put(1, 2);
        put(24, 2);
        // Stored lowest byte first, this becomes 57 4D 56 32, the characters WMV2.
        put(0x32564D57, 4);
        put(width * height * 3, 4);
        for (int i = 0; i < 4; ++i)
            put(0, 4);
        // Ends up in the stream as AA BB CC DD, the order the first test expects the kit to
        // receive.
        put(0xDDCCBBAA, 4);
        return out;
    }
};

// Two inputs of two pictures each give frames 0 to 3, with the property set between them. Frames 0
// and 1 are numbered 0 and 1, and frames 2 and 3 start over at 0 and 1.
TEST_F(WMV8ShimScripted, AfterAResequenceTheFirstFrameDescribesTheImageAndTheCountRestarts)
{
    ShimRig rig;
    ASSERT_EQ(rig.Open(TypeSpecific(160, 120)), QZR_OK);
    EXPECT_EQ(ScriptedKit::codecData, (std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 0xDD}));
    ASSERT_EQ(rig.Input({1, 2, 3}, 40), QZR_OK);
    ASSERT_EQ(rig.entries.setProperty(rig.stream, 0x1001D, nullptr), QZR_OK);
    ASSERT_EQ(rig.Input({4, 5, 6}, 80), QZR_OK);
    ASSERT_EQ(rig.frames.size(), 4u);
    // One request causes one reset, even though the input after it delivers two frames.
    EXPECT_EQ(ScriptedKit::resets, 1);
    EXPECT_EQ(rig.frames[1].sequence, 1u);
    const Frame& first = rig.frames[2];
    EXPECT_EQ(first.flags, 0x500);
    EXPECT_EQ(first.sequence, 0u);
    EXPECT_EQ(first.segments, 3u);
    EXPECT_EQ(first.info.height, 120u);
    EXPECT_EQ(first.info.width, 160u);
    EXPECT_EQ(first.info.bitCount, 12u);
    EXPECT_EQ(first.info.fourCC, kWMFourCC_I420);
    EXPECT_EQ(first.timestamp, 80u);
    // The description goes out once: the second frame after the request is an ordinary one again.
    EXPECT_EQ(rig.frames[3].flags, 0);
    EXPECT_EQ(rig.frames[3].sequence, 1u);
    EXPECT_EQ(rig.frames[3].segments, 1u);
    // The fourth picture is 28800 bytes of value 4, which shows that the frames arrive in order
    // and in full length.
    EXPECT_EQ(rig.frames[3].bytes, std::vector<uint8_t>(160 * 120 * 3 / 2, 4));

    uint32_t size = 0;
    EXPECT_EQ(rig.entries.getStreamHeaderSize(rig.stream, &size), QZR_OK);
    EXPECT_EQ(size, 26u);
    QZWMImageFormat image{};
    EXPECT_EQ(rig.entries.getStreamHeader(rig.stream, &image.header), QZR_OK);
    EXPECT_EQ(image.header.tag, kQZTagIMGB);
    EXPECT_EQ(image.header.subTag, kWMFourCC_I420);
    EXPECT_EQ(image.width, 160);
    EXPECT_EQ(image.height, 120);
    EXPECT_EQ(image.bitCount, 12);
    EXPECT_EQ(rig.entries.getProperty(rig.stream, 0x10042, &size), QZR_NOTIMPL);
}

// The refused cases change one thing at a time: the sub-format, a zero width, a width one above
// the limit and a height above it. The accepted 8191x17 shows that odd sizes just below the limit
// are fine.
TEST_F(WMV8ShimScripted, InitRefusesAnotherSubFormatAndPictureSizesOutsideOneTo8192)
{
    struct Case {
        uint32_t subTag;
        uint32_t width;
        uint32_t height;
        QZRESULT expected;
    };
    for (const Case& c : {Case{QZFourCC("wmv9"), 160, 120, QZR_FAIL}, Case{kQZTagWMV8, 0, 120, QZR_FAIL},
                          Case{kQZTagWMV8, 8193, 120, QZR_FAIL}, Case{kQZTagWMV8, 160, 9000, QZR_FAIL},
                          Case{kQZTagWMV8, 8191, 17, QZR_OK}}) {
        ShimRig rig;
        EXPECT_EQ(rig.Open(TypeSpecific(c.width, c.height), c.subTag), c.expected) << c.width << "x" << c.height;
    }
}

// The kit reports success for decoding but fails each output, so SendOutputFrame returns the
// status and the loop stops at the first picture. Input still answers QZR_OK, and the unused
// buffer must be back in the allocator.
TEST_F(WMV8ShimScripted, AFrameTheKitCannotDeliverWholeIsNotProduced)
{
    ScriptedKit::outputStatus = WMV_BrokenFrame;
    ShimRig rig;
    ASSERT_EQ(rig.Open(TypeSpecific(161, 121)), QZR_OK);
    EXPECT_EQ(rig.Input({1}, 0), QZR_OK);
    EXPECT_TRUE(rig.frames.empty());
    EXPECT_EQ(rig.output->GetBlockCount(), rig.output->GetFreeCount());
    // Input without data is refused; the entries refuse a null stream.
    QZCODEC_DATA empty{};
    // A zeroed record has neither data nor length, so it is refused before the kit or the input
    // allocator is touched.
    EXPECT_EQ(rig.entries.streamInput(rig.stream, nullptr, &empty), QZR_FAIL);
    EXPECT_EQ(rig.entries.streamInput(nullptr, nullptr, &empty), QZR_FAIL);
}

TEST(WMV8FFmpegKit, OddSizesGetRoundedUpChromaAndAnUnknownFourCCIsUnsupported)
{
    // Each chroma side is half the luma side rounded up, so 161x121 gives 81x61 planes: 19481 + 2
    // * 4941 = 29363 bytes.
    EXPECT_EQ(WMV8I420Size(161, 121), 161u * 121 + 2u * 81 * 61);
    HWMVDecoder decoder = nullptr;
    // Calls the kit's init entry directly, without a shim. A refused format must leave the handle
    // null, so the caller has nothing to close.
    EXPECT_EQ(WMV8FFmpegKit().init(&decoder, nullptr, 0x31435657 /* WVC1 */, 0, 0, 160, 120, -1),
              WMV_UnSupportedCompressedFormat);
    EXPECT_EQ(decoder, nullptr);
}

}  // namespace
