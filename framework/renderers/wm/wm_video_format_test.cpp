// The Windows Media video decoder wrapper and format over a fake codec library that records what
// it is given and calls the format back with a frame per input: the FourCC table, the init
// buffers, the upgrade request, the codec's queue state, the sub-stream choice and its switch
// points, late frames, the decoded ring, the pushdown rule, the padded picture and its clip,
// the opaque data and a step back in time.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "framework/codecs/wm/wm_codec_records.h"
#include "framework/renderers/wm/wm_opaque_data.h"
#include "framework/renderers/wm/wm_video_decoder.h"
#include "framework/renderers/wm/wm_video_format.h"
#include "framework/renderers/wm/wm_video_renderer.h"
#include "framework/runtime/buffer_helpers.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/qz_packet.h"
#include "tests/support/video/video_renderer_rig.h"

namespace wm_video_format_test {

// The first character lands in the lowest byte, so LE("WMV2") is 0x32564D57. The array reference
// takes just four characters and their terminating null, and a literal of another length does not
// compile.
constexpr uint32_t LE(const char (&text)[5])
{
    // Each character goes through uint8_t first, so a negative char cannot sign-extend into the
    // bytes above it.
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// What one codec stream was given.
struct CodecLog {
    uint32_t loadedTag = 0;
    std::vector<uint8_t> initData;  // the input format's bytes behind its head
    uint32_t inputSubTag = 0;
    uint32_t outputSubTag = 0;
    // One entry per SetProperty call, in call order: the id and the words behind the value
    // pointer. A null value leaves the word list empty.
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> properties;
    std::vector<uint32_t> inputTimes;
    std::vector<uint16_t> inputFlags;
    std::vector<uint16_t> inputSequences;
};

// The codec tags the fake library can load, the picture it describes and the logs of every
// stream it opened, in order.
struct FakeCodecWorld {
    // With just this tag loadable, a stream that maps to kQZTagWMV9 fails to load unless a test
    // adds that tag.
    std::vector<uint32_t> available{kQZTagWMV8};
    QZWMImageFormat image{};
    bool padded = false;
    // A deque, because each library keeps a pointer to its own log: emplace_back on a deque leaves
    // references to existing elements valid, where a growing vector would move them when the
    // second sub-stream opens.
    std::deque<CodecLog> logs;
};
// The libraries are created deep inside the decoder with no way to pass the test's world along, so
// they find it here. The fixture sets it before anything is opened and clears it last.
FakeCodecWorld* g_world = nullptr;

// One object stands for the library, the codec and the stream: both handles it gives out are its
// own address. It decodes synchronously, so the frame callback has already run by the time
// QJStream_Input returns.
class FakeCodecLibrary final : public CEWDynamicCodecLibrary {
public:
    explicit FakeCodecLibrary(IUnknown* pContext) : CEWDynamicCodecLibrary(pContext, 0) {}

    // A log is added only for a tag that can be loaded. An empty log list therefore proves that no
    // codec was loaded, and log i belongs to the i-th library that was.
    QZRESULT LoadCodecLib(uint32_t tag, const char*) override
    {
        for (uint32_t available : g_world->available) {
            if (available == tag) {
                g_world->logs.emplace_back();
                m_log = &g_world->logs.back();
                m_log->loadedTag = tag;
                return QZR_OK;
            }
        }
        return QZR_FAIL;
    }
    QZRESULT QJCodec_Open(uint32_t, void** codec) override
    {
        *codec = this;
        return QZR_OK;
    }
    QZRESULT QJCodec_Close(void*) override { return QZR_OK; }
    QZRESULT QJCodec_StreamOpen(void*, void** stream, QZCODEC_INIT* init) override
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(init->inputFormat);
        // The format's length counts its head too, so what is recorded is length minus
        // sizeof(QZ_MOF): 51 bytes for a plain init buffer.
        m_log->initData.assign(bytes + sizeof(QZ_MOF), bytes + init->inputFormat->length);
        m_log->inputSubTag = init->inputFormat->subTag;
        m_log->outputSubTag = init->outputFormat ? init->outputFormat->subTag : 0;
        // Kept because the payload of every later input has to go back to the allocator it came
        // from.
        m_input = init->inputAllocator;
        *stream = this;
        return QZR_OK;
    }
    QZRESULT QJStream_Close(void*) override { return QZR_OK; }
    QZRESULT QJStream_SetDataCallback(void*, void* user, void* allocator, QJDataCallback callback) override
    {
        m_user = user;
        m_callback = callback;
        m_allocator = static_cast<IQZ20MemoryAllocator*>(allocator);
        allocatorProps request{64, 1};
        // The granted values are not looked at. The 64 asked for matches the length MakeFrame puts
        // into each frame record.
        allocatorProps granted{};
        m_allocator->SetProperties(&request, &granted);
        return QZR_OK;
    }
    QZRESULT QJStream_GetStreamHeaderSize(void*, uint32_t* size) override
    {
        *size = g_world->padded ? sizeof(QZWMImageFormat) : sizeof(QZ_MOF) + 14;
        return QZR_OK;
    }
    QZRESULT QJStream_GetStreamHeader(void*, QZ_MOF* out) override
    {
        // The picture is completed in a local copy, so the world's image keeps only what the test
        // set and can serve several streams.
        QZWMImageFormat image = g_world->image;
        // This length must equal what QJStream_GetStreamHeaderSize reports, since the caller sizes
        // its memory by that and the copy below writes exactly this many bytes. The unpadded form
        // stops 14 bytes after the head and tells its kind by the NTVE tag, the padded one by
        // IMGB.
        image.header = {g_world->padded ? uint32_t(sizeof(QZWMImageFormat)) : uint32_t(sizeof(QZ_MOF) + 14),
                        g_world->padded ? kQZTagIMGB : kQZTagNTVE, kQZTagYUY2};
        std::memcpy(out, &image, image.header.length);
        return QZR_OK;
    }
    // Logs the input, gives the payload back and answers with one frame of the same timestamp. A
    // callback that fails makes the input fail too, so the decoder sees an error raised by the
    // format.
    QZRESULT QJStream_Input(void*, void*, QZCODEC_DATA* data) override
    {
        m_log->inputTimes.push_back(data->timestamp);
        m_log->inputFlags.push_back(data->flags);
        m_log->inputSequences.push_back(data->sequence);
        // The payload memory is the codec's to give back.
        if (m_input && data->data)
            m_input->ReleasePacketPtr(data->data);
        // Only the payload memory went back above; the record itself is still readable here for
        // its timestamp.
        return m_callback(m_user, this, MakeFrame(data->timestamp)) == QZR_OK ? QZR_OK : QZR_FAIL;
    }
    QZRESULT QJStream_GetProperty(void*, uint32_t, void*) override { return QZR_FAIL; }
    QZRESULT QJStream_SetProperty(void*, uint32_t id, void* value) override
    {
        std::vector<uint32_t> words;
        if (value) {
            const auto* p = static_cast<const uint32_t*>(value);
            // The pointer carries no size, so the count follows from the id: seven words for the
            // queue state and one for everything else. A property with a longer value needs its
            // own case here or its remaining words go unrecorded.
            words.assign(p, p + (id == kWMPropQueueState ? 7 : 1));
        }
        m_log->properties.emplace_back(id, std::move(words));
        return QZR_OK;
    }

    // A frame record of the output allocator's memory, as a codec hands it out.
    QZCODEC_DATA* MakeFrame(uint32_t timestamp)
    {
        // The same record is overwritten for every frame, so whoever receives it must copy it
        // before the next input. The format's decoded ring depends on doing so.
        m_frame = {};
        m_frame.data = m_allocator->GetPacketBuffer(nullptr);
        m_frame.length = 64;
        m_frame.timestamp = timestamp;
        m_frame.segmentCount = 1;
        return &m_frame;
    }
private:
    // Null until LoadCodecLib succeeds; opening a stream and feeding it both write through it
    // without a check, so loading has to come first.
    CodecLog* m_log = nullptr;
    void* m_user = nullptr;
    QJDataCallback m_callback = nullptr;
    IQZ20MemoryAllocator* m_allocator = nullptr;
    IQZ20MemoryAllocator* m_input = nullptr;
    QZCODEC_DATA m_frame{};
};

// The way the fake gets in: TestWMVideoFormat creates this decoder, and this decoder creates the
// fake library. Everything between those two points is the real format and decoder code.
class FakeLibraryDecoder final : public CWMVideoDecoder {
protected:
    CEWDynamicCodecLibrary* CreateCodecLibrary() override;
};

// The renderer with its lateness, play state and base pushdown scripted, and its clip shown.
class ScriptedWMVideoRenderer final : public CWMVideoRenderer {
public:
    // The timestamp is ignored, so every frame is equally early or late until the test changes the
    // value.
    int32_t TimeAhead(uint32_t) override { return ahead; }
    bool IsPlayingNow() override { return playing; }
    // Replaces only the base figures; GetCurrentPushdown, which decides whether to hold them back,
    // stays the real one.
    QZRESULT BasePushdown(uint32_t& ulPushdownMs, uint32_t& ulNumFrames) override
    {
        ulPushdownMs = basePushdownMs;
        ulNumFrames = baseFrames;
        return QZR_OK;
    }
    const QZxRect* Clip() const { return clipRect; }
    // Reads 0 as well when there are no statistics yet.
    uint32_t Dropped() const { return Statistics() ? uint32_t(Statistics()->framesDropped) : 0; }

    // In milliseconds; a negative value means the frame is behind play-back.
    int32_t ahead = 0;
    bool playing = true;
    uint32_t basePushdownMs = 0;
    uint32_t baseFrames = 0;
};

class TestWMVideoFormat final : public CWMVideoFormat {
public:
    using CWMVideoFormat::CWMVideoFormat;
    // Opens the protected steps to the tests, which then run assembly and decoding one after the
    // other on a single thread.
    CMediaPacket* Assemble(IQZPacket* pPacket) { return CreateAssembledPacket(pPacket); }
    CMediaPacket* Decode(CMediaPacket* pInput) { return CreateDecodedPacket(pInput); }

protected:
    CWMVideoDecoder* CreateDecoder() override { return new FakeLibraryDecoder; }
};

// The test context with an upgrade collection that keeps the names it is given.
class UpgradeContext final : public IQZUpgradeCollection {
public:
    explicit UpgradeContext(IUnknown* pInner) : m_pInner(pInner) {}
    // Answers for the upgrade collection and for IUnknown itself and passes every other interface
    // on to the wrapped context, so the renderer sees one context that has both.
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZUpgradeCollection)) {
            *out = static_cast<IQZUpgradeCollection*>(this);
            return QZR_OK;
        }
        if (IsEqualGUID(iid, IID_IUnknown)) {
            *out = static_cast<IUnknown*>(this);
            return QZR_OK;
        }
        return m_pInner->QueryInterface(iid, out);
    }
    // The count is constant because the fixture owns this object and deletes it; no Release may
    // free it. That is also why QueryInterface can hand out its own address without counting.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    QZRESULT Add(uint32_t, IQZBuffer* pName, uint32_t, uint32_t) override
    {
        // The name is read as a C string, so the buffer has to include the terminating null.
        names.emplace_back(reinterpret_cast<const char*>(pName->GetBuffer()));
        return QZR_OK;
    }
    std::vector<std::string> names;

private:
    IUnknown* m_pInner;
};

CEWDynamicCodecLibrary* FakeLibraryDecoder::CreateCodecLibrary() { return new FakeCodecLibrary(nullptr); }

// Little-endian, for the fields of the init buffer; the opaque data around it uses the big-endian
// writers below.
void PutLE32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}
void PutBE16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}
void PutBE32(std::vector<uint8_t>& out, uint32_t value)
{
    // The high half goes first: a length of 51 becomes 00 00 00 33.
    PutBE16(out, uint16_t(value >> 16));
    PutBE16(out, uint16_t(value));
}

// A sub-stream's init buffer: encoded sizes, a reserved byte, the bitmap header's length and
// the bitmap header, then the codec data.
std::vector<uint8_t> InitBuffer(uint32_t fourCC, uint32_t width = 320, uint32_t height = 240, size_t extra = 0)
{
    // The part before the bitmap header takes 4 + 4 + 1 + 2 = 11 bytes and the header 40, which
    // makes 51 without extra data. The FourCC sits 16 bytes into the header, at offset 27.
    std::vector<uint8_t> out;
    PutLE32(out, width);
    PutLE32(out, height);
    out.push_back(2);
    // Only the low byte of the 16-bit length is computed and the high one is fixed at 0, so extra
    // can be at most 215.
    out.push_back(uint8_t(40 + extra));
    out.push_back(0);
    PutLE32(out, uint32_t(40 + extra));
    PutLE32(out, width);
    PutLE32(out, height);
    // One plane and 24 bits per pixel, each as a 16-bit little-endian value.
    out.push_back(1);
    out.push_back(0);
    out.push_back(24);
    out.push_back(0);
    PutLE32(out, fourCC);
    // Five zero words complete the 40 bytes of the bitmap header.
    for (int i = 0; i < 5; ++i)
        PutLE32(out, 0);
    out.insert(out.end(), extra, 0xC5);
    return out;
}

// Opaque data: sub-stream count, rule map, and each sub-stream's init buffer.
std::vector<uint8_t> OpaqueData(const std::vector<std::vector<uint8_t>>& subStreams, const std::vector<uint16_t>& ruleMap)
{
    // The position in the rule map is the rule number and the entry is the sub-stream it belongs
    // to. One 51-byte init buffer with the map {0, 0} gives 2 + 2 + 4 + 4 + 51 = 63 bytes.
    std::vector<uint8_t> out;
    PutBE16(out, uint16_t(subStreams.size()));
    PutBE16(out, uint16_t(ruleMap.size()));
    for (uint16_t entry : ruleMap)
        PutBE16(out, entry);
    for (const auto& data : subStreams) {
        // The length covers the init buffer alone, not its own four bytes.
        PutBE32(out, uint32_t(data.size()));
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

// A big-endian count and then one flag word per rule, in rule order; {2, 0, 2, 0} takes 10 bytes.
std::vector<uint8_t> RuleFlags(const std::vector<uint16_t>& flags)
{
    std::vector<uint8_t> out;
    PutBE16(out, uint16_t(flags.size()));
    for (uint16_t flag : flags)
        PutBE16(out, flag);
    return out;
}

class WMVideoFormatTest : public testing::Test {
protected:
    // The renderer is initialised with the upgrade wrapper instead of the bare context, so that
    // upgrade requests end up in its name list.
    void SetUp() override
    {
        g_world = &world;
        world.image.width = 320;
        world.image.height = 240;
        // 16 bits match YUY2's two bytes per pixel, which the expected image size relies on.
        world.image.bitCount = 16;
        context = new video_test::VideoTestContext;
        context->AddRef();
        upgrades = new UpgradeContext(context);
        renderer = new ScriptedWMVideoRenderer;
        renderer->AddRef();
        ASSERT_EQ(renderer->InitPlugin(upgrades), QZR_OK);
    }
    void TearDown() override
    {
        // The format goes first because it holds a plain pointer to the renderer. It is still null
        // when a test never called Open, and deleting null does nothing.
        delete format;
        format = nullptr;
        if (header)
            header->Release();
        renderer->Close();
        renderer->Release();
        context->Close();
        context->Release();
        delete upgrades;
        g_world = nullptr;
    }

    // Call it once per test: a second call would overwrite the header and the format without
    // freeing the first ones. The format exists even when Init fails, and TearDown deletes it
    // either way.
    QZRESULT Open(const std::vector<uint8_t>& opaque, const std::vector<uint8_t>* flags = nullptr)
    {
        CreateValuesCCF(header, context);
        SetBufferPropertyCCF(header, "OpaqueData", opaque.data(), uint32_t(opaque.size()), context);
        // Without flags the property is left out altogether, which makes the format fall back on
        // its own flag map.
        if (flags)
            SetBufferPropertyCCF(header, "ASFFlags", flags->data(), uint32_t(flags->size()), context);
        IQZCommonClassFactory* factory = nullptr;
        context->QueryInterface(IID_IQZCommonClassFactory, reinterpret_cast<void**>(&factory));
        format = new TestWMVideoFormat(factory, renderer);
        factory->Release();
        return format->Init(header);
    }

    // Two sub-streams, rules 0 and 1 to the first and 2 and 3 to the second; the even rules
    // are the key-frame rules.
    QZRESULT OpenTwoSubStreams(bool withFlags = true)
    {
        const auto opaque = OpaqueData({InitBuffer(LE("WMV2")), InitBuffer(LE("WMV2"))}, {0, 0, 1, 1});
        const auto flags = RuleFlags({2, 0, 2, 0});
        return Open(opaque, withFlags ? &flags : nullptr);
    }

    // Builds an engine packet and runs it through assembly. The result is meant for one Decode
    // call, which takes it over.
    CMediaPacket* Packet(uint32_t time, uint16_t rule)
    {
        IQZPacket* packet = nullptr;
        CreateInstanceCCF(IID_IQZPacket, reinterpret_cast<void**>(&packet), context);
        IQZBuffer* buffer = nullptr;
        // The content does not matter: the fake codec releases the payload without reading it.
        const std::vector<uint8_t> bytes(20, 0x42);
        CreateAndSetBufferCCF(buffer, bytes.data(), uint32_t(bytes.size()), context);
        packet->Set(buffer, time, 1, 0, rule);
        buffer->Release();
        CMediaPacket* made = format->Assemble(packet);
        packet->Release();
        return made;
    }

    // One packet through the decoder; true when a frame came out.
    bool DecodePacket(uint32_t time, uint16_t rule)
    {
        // Null has several causes, such as a packet of the inactive sub-stream or a frame that
        // came too late, so false alone does not say which. Tests tell them apart by the codec
        // logs and the drop count.
        CMediaPacket* frame = format->Decode(Packet(time, rule));
        if (!frame)
            return false;
        CMediaPacket::DeletePacket(frame);
        return true;
    }

    FakeCodecWorld world;
    video_test::VideoTestContext* context = nullptr;
    UpgradeContext* upgrades = nullptr;
    ScriptedWMVideoRenderer* renderer = nullptr;
    TestWMVideoFormat* format = nullptr;
    IQZValues* header = nullptr;
};

TEST(WMVideoFourCCTable, WindowsMediaVideoSevenAndEightAndMicrosoftMpeg4GoToTheWmv8Codec)
{
    std::vector<std::pair<uint32_t, uint32_t>> rows;
    // The table ends at a row whose windowsFourCC is 0. The rows are compared in order, so adding
    // or moving one also means changing the expected list.
    for (const QZWMFourCCRow* row = CWMVideoDecoder::m_WM2QZFourCC; row->windowsFourCC; ++row)
        rows.emplace_back(row->windowsFourCC, row->codecTag);
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {LE("WMV1"), kQZTagWMV8}, {LE("WMV2"), kQZTagWMV8}, {LE("WMV3"), kQZTagWMV9}, {LE("MSS1"), kQZTagWMV9},
        {LE("MSS2"), kQZTagWMV9}, {LE("WMVA"), kQZTagWMV9}, {LE("WVC1"), kQZTagWMV9}, {LE("MP42"), kQZTagWMV8},
        {LE("MP43"), kQZTagWMV8}, {LE("MP4S"), kQZTagWMV8}};
    EXPECT_EQ(rows, expected);
}

TEST_F(WMVideoFormatTest, Wmv2OpensTheWmv8CodecWithItsInitBufferAndTheHighQualityProperties)
{
    const auto init = InitBuffer(LE("WMV2"));
    // 51 bytes is the shortest form, 11 before the bitmap header and 40 for it; the next test
    // takes one byte away.
    ASSERT_EQ(init.size(), 51u);
    ASSERT_EQ(Open(OpaqueData({init}, {0, 0})), QZR_OK);
    ASSERT_EQ(world.logs.size(), 1u);
    const CodecLog& log = world.logs[0];
    EXPECT_EQ(log.loadedTag, kQZTagWMV8);
    EXPECT_EQ(log.inputSubTag, kQZTagWMV8);
    EXPECT_EQ(log.outputSubTag, kQZTagYUV2);
    // The whole init buffer reaches the codec, including the 11 bytes ahead of the bitmap header.
    EXPECT_EQ(log.initData, init);
    ASSERT_NE(format->Decoder(0), nullptr);
    EXPECT_EQ(format->Decoder(0)->CodecTag(), kQZTagWMV8);
    IQZBuffer* name = format->Decoder(0)->CodecName();
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(name->GetBuffer()), "wmv8");
    std::vector<uint32_t> ids;
    for (const auto& property : log.properties)
        ids.push_back(property.first);
    // The order counts, as the two checks below pick entries by index. No queue state is among
    // them, because that is sent only once a packet is decoded.
    EXPECT_EQ(ids, (std::vector<uint32_t>{kWMPropPostFilter, kWMPropUpsampling, kWMPropBDecoding, kWMPropAttachSize,
                                          kWMPropIdleCallback}));
    EXPECT_EQ(log.properties[0].second, std::vector<uint32_t>{1});
    EXPECT_EQ(log.properties[3].second, std::vector<uint32_t>{1});
}

TEST_F(WMVideoFormatTest, AnInitBufferOfFiftyBytesIsRefused)
{
    auto init = InitBuffer(LE("WMV2"));
    init.pop_back();
    ASSERT_EQ(init.size(), 50u);
    EXPECT_EQ(Open(OpaqueData({init}, {0, 0})), QZR_FAIL);
    // The refusal comes before any codec is loaded.
    EXPECT_TRUE(world.logs.empty());
}

TEST_F(WMVideoFormatTest, Div2IsDecodedAsMp42InTheDecodersOwnCopy)
{
    const auto init = InitBuffer(LE("DIV2"));
    const auto opaque = OpaqueData({init}, {0, 0});
    ASSERT_EQ(Open(opaque), QZR_OK);
    EXPECT_EQ(format->Decoder(0)->Compression(), LE("MP42"));
    ASSERT_EQ(world.logs.size(), 1u);
    EXPECT_EQ(world.logs[0].loadedTag, kQZTagWMV8);
    ASSERT_EQ(world.logs[0].initData.size(), 51u);
    // Offset 27 is the compression field: 11 bytes before the bitmap header plus 16 inside it.
    EXPECT_EQ(std::memcmp(world.logs[0].initData.data() + 27, "MP42", 4), 0);
    // The header's opaque data still says DIV2.
    IQZBuffer* held = nullptr;
    // The FourCC must be changed in a copy, since the header's buffer is shared with whoever else
    // holds the header.
    ASSERT_EQ(header->GetPropertyBuffer("OpaqueData", held), QZR_OK);
    EXPECT_EQ(std::vector<uint8_t>(held->GetBuffer(), held->GetBuffer() + held->GetSize()), opaque);
    held->Release();
}

TEST_F(WMVideoFormatTest, Vc1AsksForTheWmv9UpgradeAndFailsWithNoFileFormat)
{
    // WVC1 maps to the WMV9 tag, which the fake library cannot load by default. The failed load is
    // what leads to the upgrade request, and no log is made.
    EXPECT_EQ(Open(OpaqueData({InitBuffer(LE("WVC1"))}, {0, 0})), QZRESULT(0x80040011u));
    EXPECT_EQ(upgrades->names, std::vector<std::string>{"wmv9"});
    EXPECT_TRUE(world.logs.empty());
}

TEST_F(WMVideoFormatTest, TheCodecIsToldTheSevenWordQueueStateBeforeEachInput)
{
    ASSERT_EQ(Open(OpaqueData({InitBuffer(LE("WMV2"))}, {0, 0})), QZR_OK);
    ASSERT_TRUE(DecodePacket(1000, 0));
    ASSERT_TRUE(DecodePacket(1040, 0));
    const CodecLog& log = world.logs[0];
    std::vector<std::vector<uint32_t>> states;
    for (const auto& property : log.properties) {
        if (property.first == kWMPropQueueState)
            states.push_back(property.second);
    }
    ASSERT_EQ(states.size(), 2u);
    for (const auto& state : states)
        ASSERT_EQ(state.size(), 7u);
    // Nothing in the base ring, 40 frames at most, no oldest frame, the last decoded time
    // (none yet, then the first frame's), the play-back time, and two zeros.
    const uint32_t playback = renderer->PlaybackTime();
    // The play-back time is read after both decodes, so this comparison needs a clock that stands
    // still during the test.
    EXPECT_EQ(states[0], (std::vector<uint32_t>{0, 40, 0, 0, playback, 0, 0}));
    EXPECT_EQ(states[1], (std::vector<uint32_t>{0, 40, 0, 1000, playback, 0, 0}));
    EXPECT_EQ(log.inputTimes, (std::vector<uint32_t>{1000, 1040}));
}

TEST_F(WMVideoFormatTest, TheLastOfTwoSubStreamsStartsActive)
{
    ASSERT_EQ(OpenTwoSubStreams(), QZR_OK);
    EXPECT_EQ(format->SubStreamCount(), 2u);
    // Nothing has been decoded yet, so this is the choice made by Init. The switching tests build
    // on it: their first packet of rule 0 already belongs to the other sub-stream.
    EXPECT_EQ(format->ActiveSubStream(), 1u);
    EXPECT_EQ(format->RuleCount(), 4u);
    EXPECT_EQ(format->RuleFlagMap(), (std::vector<uint16_t>{2, 0, 2, 0}));
}

TEST_F(WMVideoFormatTest, SwitchesOnlyAtSwitchPointsAfterASeekOrMoreThanFiveSecondsOn)
{
    ASSERT_EQ(OpenTwoSubStreams(), QZR_OK);
    // Right after the open (a seek) a key packet of the other sub-stream switches.
    EXPECT_TRUE(DecodePacket(1000, 0));
    // Rule 0 maps to sub-stream 0 and has flag 2, so this switch starts the five-second hold at
    // 1000.
    EXPECT_EQ(format->ActiveSubStream(), 0u);
    // 4 s later a key packet of the second does not; its packets are dropped.
    EXPECT_FALSE(DecodePacket(5000, 2));
    // 5000 - 1000 = 4000 ms is still within the hold of 5000.
    EXPECT_EQ(format->ActiveSubStream(), 0u);
    // Rule 1 is no key-frame rule, but it belongs to the active sub-stream, so its packets need no
    // switch point.
    EXPECT_TRUE(DecodePacket(5040, 1));
    // 6 s after the switch it does.
    EXPECT_TRUE(DecodePacket(7000, 2));
    // 7000 - 1000 = 6000 ms is past the hold. The refused packet at 5000 did not restart it.
    EXPECT_EQ(format->ActiveSubStream(), 1u);
    // A non-key packet of the other sub-stream never switches, however late.
    EXPECT_FALSE(DecodePacket(20000, 1));
    // Here 13000 ms have passed since the switch, so only the missing key flag keeps the packet
    // out.
    EXPECT_EQ(format->ActiveSubStream(), 1u);
    // Packets that were refused reached neither codec: 5000 and 20000 are in no list.
    EXPECT_EQ(world.logs[0].inputTimes, (std::vector<uint32_t>{1000, 5040}));
    EXPECT_EQ(world.logs[1].inputTimes, (std::vector<uint32_t>{7000}));
    // The codec sees the rule's flag word.
    EXPECT_EQ(world.logs[0].inputFlags, (std::vector<uint16_t>{2, 0}));
    // After a seek a key packet switches at once.
    format->Reset();
    // Only 1000 ms after the last switch, so it is the reset that lifts the hold.
    EXPECT_TRUE(DecodePacket(8000, 0));
    EXPECT_EQ(format->ActiveSubStream(), 0u);
}

TEST_F(WMVideoFormatTest, WithoutRuleFlagsNoPacketIsASwitchPoint)
{
    ASSERT_EQ(OpenTwoSubStreams(false), QZR_OK);
    // The fallback map contains no 2, the value that marks the key-frame rules in
    // OpenTwoSubStreams.
    EXPECT_EQ(format->RuleFlagMap(), (std::vector<uint16_t>{0, 1, 0, 1}));
    // Tried right after the open and again 9 s on, so that neither the fresh start nor the elapsed
    // hold can be what is missing.
    EXPECT_FALSE(DecodePacket(0, 0));
    EXPECT_FALSE(DecodePacket(9000, 0));
    EXPECT_EQ(format->ActiveSubStream(), 1u);
    // Rule 2 belongs to sub-stream 1, which has been active since the open, so it decodes without
    // a switch.
    EXPECT_TRUE(DecodePacket(9040, 2));
}

TEST_F(WMVideoFormatTest, FramesFortyThreeMillisecondsLateAreDroppedOnlyWhilePlaying)
{
    ASSERT_EQ(Open(OpaqueData({InitBuffer(LE("WMV2"))}, {0, 0})), QZR_OK);
    renderer->playing = true;
    // One millisecond inside kWMLateFrameLimit; the limit itself, -43, already counts as late.
    renderer->ahead = -42;
    EXPECT_TRUE(DecodePacket(1000, 0));
    EXPECT_EQ(renderer->Dropped(), 0u);
    renderer->ahead = -43;
    EXPECT_FALSE(DecodePacket(1040, 0));
    EXPECT_EQ(renderer->Dropped(), 1u);
    // The lateness stays at -43, so the frame survives only because play-back is not running.
    renderer->playing = false;
    EXPECT_TRUE(DecodePacket(1080, 0));
    renderer->ahead = -42;
    EXPECT_TRUE(DecodePacket(1120, 0));
    EXPECT_EQ(renderer->Dropped(), 1u);
}

TEST_F(WMVideoFormatTest, TheThirtyFirstWaitingFrameIsDropped)
{
    ASSERT_EQ(Open(OpaqueData({InitBuffer(LE("WMV2"))}, {0, 0})), QZR_OK);
    // The records go straight to DecodeDone and nothing takes them out, so the ring of 30 is full
    // when the last one arrives.
    for (uint32_t i = 0; i < 31; ++i) {
        QZCODEC_DATA record{};
        IQZ20MemoryAllocator* output = nullptr;
        ASSERT_EQ(renderer->GetOutputAllocator(&output), QZR_OK);
        record.data = output->GetPacketBuffer(nullptr);
        output->Release();
        record.length = 64;
        record.timestamp = 40 * i;
        record.segmentCount = 1;
        // Even the 31st call returns success: a full ring costs a frame but is not reported to the
        // codec as an error.
        EXPECT_EQ(format->DecodeDone(&record), QZR_OK);
    }
    EXPECT_EQ(format->DecodedRingCount(), 30u);
    EXPECT_EQ(renderer->Dropped(), 1u);
}

TEST_F(WMVideoFormatTest, APaddedPictureGrowsTheBitmapAndClipsToThePicture)
{
    world.padded = true;
    world.image.padding[0] = 16;
    world.image.padding[1] = 8;
    world.image.padding[2] = 16;
    world.image.padding[3] = 8;
    ASSERT_EQ(Open(OpaqueData({InitBuffer(LE("WMV2"))}, {0, 0})), QZR_OK);
    ASSERT_NE(format->OwnHeader(), nullptr);
    // 16 + 320 + 16 = 352 wide and 8 + 240 + 8 = 256 high; at two bytes per pixel the image takes
    // 180224 bytes.
    EXPECT_EQ(format->OwnHeader()->width, 352);
    EXPECT_EQ(format->OwnHeader()->height, 256);
    EXPECT_EQ(format->OwnHeader()->compression, kWMFourCC_YUY2);
    EXPECT_EQ(format->OwnHeader()->imageSize, 352u * 256u * 2u);
    ASSERT_NE(renderer->Clip(), nullptr);
    EXPECT_EQ(renderer->Clip()->left, 16);
    EXPECT_EQ(renderer->Clip()->top, 8);
    // The clip is the picture without its padding: 16 + 320 = 336 on the right and 8 + 240 = 248
    // at the bottom.
    EXPECT_EQ(renderer->Clip()->right, 336);
    EXPECT_EQ(renderer->Clip()->bottom, 248);
}

TEST_F(WMVideoFormatTest, AnUnpaddedPictureHasNoClip)
{
    ASSERT_EQ(Open(OpaqueData({InitBuffer(LE("WMV2"))}, {0, 0})), QZR_OK);
    EXPECT_EQ(format->OwnHeader()->width, 320);
    EXPECT_EQ(format->OwnHeader()->height, 240);
    // Without padding there is no clip at all, not one that spans the whole picture.
    EXPECT_EQ(renderer->Clip(), nullptr);
}

TEST_F(WMVideoFormatTest, AStepBackInTimeCountsNoMediaTime)
{
    ASSERT_EQ(Open(OpaqueData({InitBuffer(LE("WMV2"))}, {0, 0})), QZR_OK);
    IQZ20MemoryAllocator* output = nullptr;
    ASSERT_EQ(renderer->GetOutputAllocator(&output), QZR_OK);
    // Calls DecodeDone directly, so the timestamps can jump without sub-stream choice or lateness
    // playing a part. The few records simply wait in the ring.
    const auto done = [&](uint32_t time) {
        QZCODEC_DATA record{};
        record.data = output->GetPacketBuffer(nullptr);
        record.length = 64;
        record.timestamp = time;
        record.segmentCount = 1;
        format->DecodeDone(&record);
    };
    done(1000);
    done(2000);
    // The first frame counts from 0, giving 1000, and the second adds 2000 - 1000.
    EXPECT_EQ(format->MediaTimeTotal(), 2000u);
    done(500);
    // 500 lies before 2000 and adds nothing, but it becomes the time the next frame is measured
    // from.
    EXPECT_EQ(format->MediaTimeTotal(), 2000u);
    done(540);
    // 540 - 500 = 40, on top of 2000.
    EXPECT_EQ(format->MediaTimeTotal(), 2040u);
    // After a reset the next frame starts the count over from itself.
    format->Reset();
    done(9000);
    // The reset keeps the total and forgets only the last time; otherwise 9000 - 540 would have
    // been added.
    EXPECT_EQ(format->MediaTimeTotal(), 2040u);
    done(9040);
    // 9040 - 9000 = 40, on top of 2040.
    EXPECT_EQ(format->MediaTimeTotal(), 2080u);
    output->Release();
}

TEST_F(WMVideoFormatTest, ThePushdownIsHeldBackWhileDecodingRunsSlow)
{
    struct Case {
        // At 0.75 a base of 700 ms is held back and 900 passes; at 1.5 even 900 is held back and
        // 1300 passes. At 1.5 the frame count survives the hold, at 0.75 it becomes 0. A ratio of
        // 0.0 holds back as well.
        double ratio;
        uint32_t base;
        uint32_t pushdown;
        uint32_t frames;
    };
    const Case cases[] = {
        {0.75, 700, 0, 0}, {0.75, 900, 900, 7}, {1.5, 900, 0, 7}, {1.5, 1300, 1300, 7},
        {0.3, 700, 700, 7}, {0.0, 900, 0, 0},
    };
    for (const Case& c : cases) {
        // The ratio is set on the renderer itself, so no format or codec is needed.
        renderer->SetDecodeTimeRatio(c.ratio);
        renderer->basePushdownMs = c.base;
        renderer->baseFrames = 7;
        uint32_t pushdown = 0;
        uint32_t frames = 0;
        EXPECT_EQ(renderer->GetCurrentPushdown(pushdown, frames), QZR_OK);
        // The ratio and base are printed on failure, to show which row of the table it was.
        EXPECT_EQ(pushdown, c.pushdown) << c.ratio << " " << c.base;
        EXPECT_EQ(frames, c.frames) << c.ratio << " " << c.base;
    }
}

TEST(WMOpaqueData, OneSubStreamWithTwoRulesAndItsThreeBytes)
{
    auto* context = new video_test::VideoTestContext;
    context->AddRef();
    const std::vector<uint8_t> bytes = {0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00,
                                        0x00, 0x00, 0x00, 0x03, 0x41, 0x42, 0x43};
    IQZBuffer* buffer = nullptr;
    CreateAndSetBufferCCF(buffer, bytes.data(), uint32_t(bytes.size()), context);
    QZWMOpaqueDataInfo info;
    // 15 bytes in all: two counts of 2, two rules of 2, a length of 4 and the 3 bytes it
    // announces.
    ASSERT_EQ(ParseWMOpaqueData(context, buffer, &info), QZR_OK);
    EXPECT_EQ(info.subStreamCount, 1u);
    EXPECT_EQ(info.ruleMap, (std::vector<uint16_t>{0, 0}));
    ASSERT_NE(info.buffers, nullptr);
    ASSERT_NE(info.buffers[0], nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.buffers[0]->GetBuffer()), info.buffers[0]->GetSize()),
              "ABC");
    ClearWMOpaqueDataInfo(&info);
    buffer->Release();

    // A length of 4 over three bytes is refused and leaves the info untouched.
    std::vector<uint8_t> longer = bytes;
    // Byte 11 is the low byte of the big-endian length in bytes 8 to 11, so the sub-stream now
    // claims one byte more than the buffer holds.
    longer[11] = 0x04;
    CreateAndSetBufferCCF(buffer, longer.data(), uint32_t(longer.size()), context);
    QZWMOpaqueDataInfo refused;
    EXPECT_EQ(ParseWMOpaqueData(context, buffer, &refused), QZR_FAIL);
    // Still the values of a fresh info, so a caller has nothing to clear after a refusal.
    EXPECT_EQ(refused.subStreamCount, 0u);
    EXPECT_TRUE(refused.ruleMap.empty());
    EXPECT_EQ(refused.buffers, nullptr);
    buffer->Release();
    context->Close();
    context->Release();
}

}  // namespace wm_video_format_test
