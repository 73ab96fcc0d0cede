/*
 * Drives CTWXVideoRenderer through its public calls and checks results, reference counts and who
 * owns a picture at a given moment. Tests that need a running stream script the codec in a
 * TWXTestRig, call Start, and then reach the renderer through the rig; picture borders and the
 * choice of distributed decoding are set before Start. HeldPicture lays out planes as a decoder
 * would, with a fill that differs by plane and row, and its Packed() gives the bytes a correct
 * copy must yield. RecordingSink and Refs watch the renderer's single event sink slot.
 */
#include "framework/video/vistrel/twx_video_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/codecs/interface/codec_interface.h"
#include "framework/engine/renderer_factories.h"
#include "framework/runtime/factory_conveniences.h"
#include "framework/video/vistrel/twx_test_rig.h"
#include "tests/support/video/fake_flip_surface.h"

namespace {

// A sink that logs what reaches it. Its reference count starts at zero, so a test takes its own
// reference straight after new and drops it at the end; otherwise the renderer's release would be
// the last one and the test would read a deleted object.
class RecordingSink final : public ITWSink {
public:
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(ITWSink), QZ_QI_ENTRY(ITWSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT OnEvent(QZxEvent* event) override
    {
        events.push_back(event->event);
        return answer;
    }
    QZRESULT Close() override
    {
        ++closes;
        return QZR_OK;
    }
    std::vector<uint32_t> events;
    int closes = 0;
    // Set by a test to show that HandleUserEvent passes the sink's own result back to its caller.
    QZRESULT answer = QZR_OK;
};

// Reads the count as the value Release returns after a matching AddRef. The caller must hold a
// reference already: on an object with none, the Release here would be the final one.
uint32_t Refs(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

TEST(TWXVideoRendererTest, IdentityAndInterfaces)
{
    IUnknown* made = nullptr;
    // The factory table is shared by the whole process, so a copy is kept and written back as soon
    // as the renderer is made. Tests that run later then don't see the installed factory.
    const QZRendererFactories saved = QZGetRendererFactories();
    InstallVistrelRenderer();
    ASSERT_EQ(QZCreateRendererForMimeType("video/x-qj-vistrel", nullptr, made), QZR_OK);
    QZGetRendererFactories() = saved;
    ASSERT_NE(made, nullptr);
    IQZPlugin* plugin = nullptr;
    ASSERT_EQ(made->QueryInterface(IID_IQZPlugin, reinterpret_cast<void**>(&plugin)), QZR_OK);
    // The cast borrows the reference held in plugin, so renderer is never released by itself and
    // is valid only until plugin->Release() below.
    auto* renderer = static_cast<CTWXVideoRenderer*>(plugin);
    bool multiple = false;
    const char *description = nullptr, *rights = nullptr, *more = nullptr;
    uint32_t version = 0;
    EXPECT_EQ(renderer->GetPluginInfo(multiple, description, rights, more, version), QZR_OK);
    EXPECT_STREQ(description, "Tessolan Vistrel Renderer Plugin");
    EXPECT_EQ(version, 0xA0004265u);
    const char** types = nullptr;
    uint32_t granularity = 0;
    EXPECT_EQ(renderer->GetRendererInfo(types, granularity), QZR_OK);
    EXPECT_STREQ(types[0], "video/x-qj-vistrel");
    EXPECT_STREQ(types[1], "video/x-qj-multirate-vistrel");
    EXPECT_EQ(types[2], nullptr);
    EXPECT_STREQ(renderer->GetRendererName(), "Vistrel");
    // Both start at 9, so the expected 0 and 2 can only come from a write by the call.
    uint32_t major = 9, minor = 9;
    renderer->GetStreamVersion(major, minor);
    EXPECT_EQ(major, 0u);
    EXPECT_EQ(minor, 2u);
    ITWSinkMgr* sinks = nullptr;
    IQZBandwidthLister* lister = nullptr;
    EXPECT_EQ(made->QueryInterface(IID_ITWSinkMgr, reinterpret_cast<void**>(&sinks)), QZR_OK);
    EXPECT_EQ(made->QueryInterface(IID_IQZBandwidthLister, reinterpret_cast<void**>(&lister)), QZR_OK);
    IQZRenderer* asRenderer = nullptr;
    // Asked of the bandwidth interface rather than of made, to show that the interfaces lead to
    // one another. Each successful query adds a reference, hence the separate releases that
    // follow.
    EXPECT_EQ(lister->QueryInterface(IID_IQZRenderer, reinterpret_cast<void**>(&asRenderer)), QZR_OK);
    asRenderer->Release();
    sinks->Release();
    lister->Release();
    plugin->Release();
    made->Release();
}

TEST(TWXVideoRendererTest, BandwidthList)
{
    TWXTestRig t;
    ASSERT_EQ(t.Start(), QZR_OK);
    IQZValues* values = nullptr;
    CreateValuesCCF(values, t.rig.Context());
    EXPECT_EQ(t.rig.Renderer()->GetBandwidthInfo(values), QZR_OK);
    // Highest first, in the order of the numbered properties: index 0 is read as Codec.000,
    // Bandwidth.000 and Priority.000, with 1930 in the last two.
    const uint32_t bandwidths[] = {1930, 144, 70, 43, 36, 24, 18};
    for (uint32_t i = 0; i < 7; ++i) {
        char name[32];
        snprintf(name, sizeof name, "Codec.%03u", i);
        IQZBuffer* codec = nullptr;
        ASSERT_EQ(values->GetPropertyBuffer(name, codec), QZR_OK) << name;
        // Four characters and the terminating zero. The string comparison below relies on that
        // zero being inside the buffer.
        EXPECT_EQ(codec->GetSize(), 5u);
        EXPECT_STREQ(reinterpret_cast<const char*>(codec->GetBuffer()), "qjtw");
        codec->Release();
        uint32_t value = 0;
        snprintf(name, sizeof name, "Bandwidth.%03u", i);
        EXPECT_EQ(values->GetPropertyULONG32(name, value), QZR_OK);
        EXPECT_EQ(value, bandwidths[i]);
        snprintf(name, sizeof name, "Priority.%03u", i);
        EXPECT_EQ(values->GetPropertyULONG32(name, value), QZR_OK);
        EXPECT_EQ(value, bandwidths[i]);
    }
    uint32_t count = 0;
    EXPECT_EQ(values->GetPropertyULONG32("CodecCount", count), QZR_OK);
    EXPECT_EQ(count, 7u);
    values->Release();
}

TEST(TWXVideoRendererTest, EventSinkSlot)
{
    TWXTestRig t;
    ASSERT_EQ(t.Start(), QZR_OK);
    CTWXVideoRenderer* renderer = t.rig.Renderer();
    QZxEvent event;
    event.event = SITEEV_BUTTON_UP;
    // Starts as true, so the check shows that an event with no sink to take it is not reported as
    // unhandled.
    bool handled = true;
    EXPECT_EQ(renderer->HandleUserEvent(&event, handled), QZR_OK);
    EXPECT_TRUE(handled);

    auto* first = new RecordingSink;
    auto* second = new RecordingSink;
    first->AddRef();
    second->AddRef();
    first->answer = QZR_FAIL;
    EXPECT_EQ(renderer->AddTWEventSink(first), QZR_OK);
    // One reference is the test's and one the renderer's.
    EXPECT_EQ(Refs(first), 2u);
    EXPECT_EQ(renderer->HandleUserEvent(&event, handled), QZR_FAIL);
    EXPECT_EQ(first->events, std::vector<uint32_t>{SITEEV_BUTTON_UP});
    // The slot holds one sink: adding the second releases the first, whose count falls back to 1,
    // but doesn't close it. Only DetachSite below leads to a Close.
    EXPECT_EQ(renderer->AddTWEventSink(second), QZR_OK);
    EXPECT_EQ(Refs(first), 1u);
    EXPECT_EQ(first->closes, 0);
    EXPECT_EQ(renderer->HandleUserEvent(&event, handled), QZR_OK);
    EXPECT_EQ(second->events.size(), 1u);
    // Losing the site closes and drops the sink.
    EXPECT_EQ(renderer->DetachSite(), QZR_OK);
    EXPECT_EQ(second->closes, 1);
    EXPECT_EQ(Refs(second), 1u);
    EXPECT_EQ(renderer->EventSink(), nullptr);
    first->Release();
    second->Release();
}

TEST(TWXVideoRendererTest, SiteAndOriginalSizes)
{
    TWXTestRig t;
    ASSERT_EQ(t.Start(false), QZR_OK);
    CTWXVideoRenderer* renderer = t.rig.Renderer();
    QZxRect rect{1, 1, 1, 1};
    EXPECT_EQ(renderer->GetOriginalSize(rect), QZR_OK);
    EXPECT_EQ(rect.right, 176);
    EXPECT_EQ(rect.bottom, 144);
    // With no site attached yet, the site size falls back to the picture's own 176 x 144.
    EXPECT_EQ(renderer->GetSiteSize(rect), QZR_OK);
    EXPECT_EQ(rect.right, 176);
    ASSERT_EQ(renderer->AttachSite(t.rig.Site()), QZR_OK);
    // Resized after AttachSite, so the renderer has to ask the site for its present size and can't
    // keep the one from the attach. The original size must not follow it.
    t.rig.Site()->SetSize({640, 480});
    EXPECT_EQ(renderer->GetSiteSize(rect), QZR_OK);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 640);
    EXPECT_EQ(rect.bottom, 480);
    EXPECT_EQ(renderer->GetOriginalSize(rect), QZR_OK);
    EXPECT_EQ(rect.right, 176);
}

TEST(TWXVideoRendererTest, CropToTheDecoderBorders)
{
    TWXTestRig t;
    QZImageFormat& image = t.Codec().image;
    image.padWidth = 8;
    image.extraWidth = 8;
    image.padHeight = 4;
    image.extraHeight = 4;
    ASSERT_EQ(t.Start(), QZR_OK);
    CMediaPacket frame;
    CMediaPacket* pFrame = &frame;
    QZxRect dst{0, 0, 640, 480};
    // The full decoded area: 176 + 2 * 8 wide and 144 + 2 * 4 high. The crop takes 8 off the left
    // and right and 4 off the top and bottom, giving 8..184 by 4..148. Only the source shrinks;
    // the destination keeps its 640, and the packet is not exchanged for another.
    QZxRect src{0, 0, 192, 152};
    bool redraw = true;
    QZBitmapInfoHeader header{};
    EXPECT_EQ(t.rig.Renderer()->TransformVideo(pFrame, dst, src, redraw, header, header, false), QZR_OK);
    EXPECT_EQ(src.left, 8);
    EXPECT_EQ(src.top, 4);
    EXPECT_EQ(src.right, 184);
    EXPECT_EQ(src.bottom, 148);
    EXPECT_EQ(dst.right, 640);
    EXPECT_EQ(pFrame, &frame);
}

// A decoder-held I420 picture of w x h: planes at their own pitches (w + 16, w / 2 + 8).
struct HeldPicture {
    // Luma rows are filled with 0x10 + r, U rows with 0x80 + r and V rows with 0xC0 + r, while the
    // gaps keep 0xEE. A reader that uses a wrong pitch, row or plane therefore gives a visibly
    // wrong byte.
    HeldPicture(uint32_t w, uint32_t h, uint16_t extraFlags = 0x0200) : width(w), height(h)
    {
        const uint32_t yPitch = w + 16, cPitch = w / 2 + 8;
        // For 8 x 4 the pitches are 24 and 12: luma takes 96 bytes, U starts at 96, V at 120, and
        // the total is 96 + 48 + 8 = 152. The last 8 bytes keep the vector from being empty at
        // height 0.
        bytes.assign(yPitch * h + 2 * cPitch * (h / 2) + 8, 0xEE);
        for (uint32_t r = 0; r < h; ++r)
            memset(&bytes[r * yPitch], int(0x10 + r), w);
        const uint32_t u = yPitch * h, v = u + cPitch * (h / 2);
        for (uint32_t r = 0; r < h / 2; ++r) {
            memset(&bytes[u + r * cPitch], int(0x80 + r), w / 2);
            memset(&bytes[v + r * cPitch], int(0xC0 + r), w / 2);
        }
        record = QZCodecDataAlloc(5);
        // The record only points into bytes, so it is usable no longer than this object, which
        // also frees it.
        record->data = bytes.data();
        record->length = uint32_t(bytes.size());
        // DepitchI40Image refuses a picture built with 0 here, even though its segments are filled
        // in.
        record->flags = extraFlags;
        record->segmentCount = 5;
        // Planes are described from segment 2 on. The first member, isValid, carries the plane's
        // byte offset from data and the second its pitch.
        record->segments[2] = {0, yPitch};
        record->segments[3] = {u, cPitch};
        record->segments[4] = {v, cPitch};
        header.width = int32_t(w);
        header.height = int32_t(h);
        header.bitCount = 12;
        header.compression = kFourCC_I420;
    }
    ~HeldPicture() { QZCodecDataFree(record); }
    // The tightly packed picture.
    std::vector<uint8_t> Packed() const
    {
        // Rebuilt from the fill pattern and not read from bytes, so it stays right after a test
        // alters the record.
        std::vector<uint8_t> out;
        for (uint32_t r = 0; r < height; ++r)
            out.insert(out.end(), width, uint8_t(0x10 + r));
        if (height > 1) {
            for (uint32_t r = 0; r < height / 2; ++r)
                out.insert(out.end(), width / 2, uint8_t(0x80 + r));
            for (uint32_t r = 0; r < height / 2; ++r)
                out.insert(out.end(), width / 2, uint8_t(0xC0 + r));
        }
        return out;
    }
    uint32_t width, height;
    std::vector<uint8_t> bytes;
    QZCODEC_DATA* record;
    QZBitmapInfoHeader header{};
};

TEST(TWXVideoRendererTest, DepitchPacksTheThreePlanes)
{
    // Covers an empty picture, a single row with no chroma (8 bytes), the smallest with chroma (16
    // + 4 + 4 = 24) and a larger one (72). The 0x55 right after the packed data must survive,
    // which catches a copy that runs on.
    for (uint32_t h : {0u, 1u, 2u, 6u}) {
        HeldPicture picture(8, h);
        std::vector<uint8_t> out(200, 0x55);
        EXPECT_EQ(CTWXVideoRenderer::DepitchI40Image(out.data(), picture.record, &picture.header), QZR_OK) << h;
        const std::vector<uint8_t> packed = picture.Packed();
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + long(packed.size())), packed) << h;
        EXPECT_EQ(out[packed.size()], 0x55) << h;
    }
    HeldPicture noPlanes(8, 4, 0);
    std::vector<uint8_t> out(200);
    EXPECT_EQ(CTWXVideoRenderer::DepitchI40Image(out.data(), noPlanes.record, &noPlanes.header), QZR_UNEXPECTED);
    HeldPicture rgb(8, 4);
    rgb.header.compression = 0;
    EXPECT_EQ(CTWXVideoRenderer::DepitchI40Image(out.data(), rgb.record, &rgb.header), QZR_UNEXPECTED);
    // Planes described past the picture's memory are refused before anything is copied.
    HeldPicture outside(8, 4);
    // V now starts at 148 of 152 bytes. Its first 4-byte row still fits exactly, but the second
    // would start at 160, so a check of the first row alone would let this through.
    outside.record->segments[4].isValid = outside.record->length - 4;
    out.assign(200, 0x55);
    EXPECT_EQ(CTWXVideoRenderer::DepitchI40Image(out.data(), outside.record, &outside.header), QZR_UNEXPECTED);
    EXPECT_EQ(out[0], 0x55);
    EXPECT_EQ(CTWXVideoRenderer::DepitchI40Image(nullptr, outside.record, &outside.header), QZR_UNEXPECTED);
}

// On the flip surface a decoder-held picture is converted from the planes its record
// describes; a picture of the renderer's own from its packed data.
TEST(TWXVideoRendererTest, FlipTransferTakesTheDecoderHeldPlanes)
{
    TWXTestRig t;
    ASSERT_EQ(t.Start(), QZR_OK);
    CTWXVideoRenderer* renderer = t.rig.Renderer();
    video_test::FakeFlipSurface surface;
    QZVideoMemory memory;
    HeldPicture picture(16, 8);
    const QZxRect rect{0, 0, 16, 8};

    CMediaPacket held;
    held.flags = MDPCKT_TWX_DECODER_BUFFER;
    held.sampleDesc = picture.record;
    ASSERT_EQ(renderer->TransferOptimizedVideo(&surface, memory, &held, picture.header, rect, rect, nullptr), QZR_OK);
    ASSERT_EQ(surface.Conversions().size(), 1u);
    const QZVideoSourcePlanes planes = surface.Conversions()[0].planes;
    EXPECT_EQ(planes.y, picture.bytes.data());
    EXPECT_EQ(planes.yPitch, 16 + 16);
    EXPECT_EQ(planes.u, picture.bytes.data() + picture.record->segments[3].isValid);
    EXPECT_EQ(planes.v, picture.bytes.data() + picture.record->segments[4].isValid);
    EXPECT_EQ(planes.uPitch, 8 + 8);
    EXPECT_EQ(planes.vPitch, 8 + 8);
    EXPECT_EQ(surface.Conversions()[0].size.cx, 16);
    EXPECT_EQ(surface.Conversions()[0].size.cy, 8);

    // Planes past the picture's memory are refused.
    picture.record->segments[4].isValid = picture.record->length - 4;
    EXPECT_EQ(renderer->TransferOptimizedVideo(&surface, memory, &held, picture.header, rect, rect, nullptr),
              QZR_UNEXPECTED);
    // Still one conversion: the refusal comes before the surface is asked to do anything.
    EXPECT_EQ(surface.Conversions().size(), 1u);
    // The record belongs to picture, so the packet gives up its pointer before either goes away.
    // The same is done with own.data below, which points into packed.
    held.sampleDesc = nullptr;

    std::vector<uint8_t> packed = picture.Packed();
    CMediaPacket own;
    own.data = packed.data();
    ASSERT_EQ(renderer->TransferOptimizedVideo(&surface, memory, &own, picture.header, rect, rect, nullptr), QZR_OK);
    EXPECT_EQ(surface.Conversions().back().planes.y, packed.data());
    EXPECT_EQ(surface.Conversions().back().planes.yPitch, 16);
    own.data = nullptr;
}

TEST(TWXVideoRendererTest, DecoderHeldPicturesGetBuffersOfTheirOwn)
{
    TWXTestRig t;
    t.rig.Renderer()->decodeThread = false;
    t.Codec().acceptsDistributed = true;
    // Together with acceptsDistributed this selects distributed decoding, in which dequeued frames
    // still refer to the codec's pictures. The DecoderMode check below guards that precondition.
    t.rig.Context()->Prefs()->SetText("VideoBoost\\MonolithicCodec", "0");
    ASSERT_EQ(t.Start(), QZR_OK);
    CTWXVideoRenderer* renderer = t.rig.Renderer();
    t.Codec().script = {{video_test::ScriptedPicture{100, 16, 8, 0x21}}, {video_test::ScriptedPicture{133, 16, 8, 0x42}}};
    ASSERT_EQ(t.SendFrame(100, 1), QZR_OK);
    ASSERT_EQ(t.SendFrame(133, 2), QZR_OK);
    ASSERT_EQ(t.Stat("DecoderMode"), "Distributed");
    // Both frames are taken out before either is transformed, so a copy buffer shared between them
    // would show up as the second fill in the first frame.
    CMediaPacket* first = t.Format()->Dequeue();
    CMediaPacket* second = t.Format()->Dequeue();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(first->flags & MDPCKT_TWX_DECODER_BUFFER);
    QZBitmapInfoHeader header{};
    header.width = 16;
    header.height = 8;
    header.bitCount = 12;
    header.compression = kFourCC_I420;
    QZxRect dst{0, 0, 16, 8};
    bool redraw = true;
    for (CMediaPacket* frame : {first, second}) {
        // Fresh for each frame, because TransformVideo may crop the source rectangle in place.
        QZxRect src{0, 0, 16, 8};
        EXPECT_EQ(renderer->TransformVideo(frame, dst, src, redraw, header, header, false), QZR_OK);
        EXPECT_FALSE(frame->flags & MDPCKT_TWX_DECODER_BUFFER);
        EXPECT_EQ(frame->sampleDesc, nullptr);
        EXPECT_EQ(frame->dataSize, 16u * 8 * 12 / 8);
    }
    // The codec was asked to post-process each, could not, and got each picture back.
    EXPECT_EQ(t.Codec().postProcessCalls, 2);
    EXPECT_EQ(t.Codec().releasedFrames, 2);
    // Both copies stay whole: the first frame's buffer is not the second's.
    EXPECT_NE(first->data, second->data);
    EXPECT_EQ(first->data[0], 0x21);
    // Luma ends at byte 128, so this is the fourth byte of the U plane and shows that chroma was
    // copied too.
    EXPECT_EQ(first->data[16 * 8 + 3], 0x21);
    EXPECT_EQ(second->data[0], 0x42);
    renderer->ReleasePacket(first, true);
    renderer->ReleasePacket(second, true);
}

TEST(TWXVideoRendererTest, PostProcessFailureForOtherOutputsKeepsTheFrame)
{
    TWXTestRig t;
    t.rig.Renderer()->decodeThread = false;
    t.Codec().acceptsDistributed = true;
    t.rig.Context()->Prefs()->SetText("VideoBoost\\MonolithicCodec", "0");
    ASSERT_EQ(t.Start(), QZR_OK);
    t.Codec().script = {{video_test::ScriptedPicture{100, 16, 8}}};
    ASSERT_EQ(t.SendFrame(100, 1), QZR_OK);
    CMediaPacket* frame = t.Format()->Dequeue();
    ASSERT_NE(frame, nullptr);
    QZBitmapInfoHeader header{};
    header.width = 16;
    header.height = 8;
    // With a 32-bit output and no I420 compression, the failed post-processing is not replaced by
    // a plain copy as in the previous test. The call fails and the packet must still hold the
    // codec's picture.
    header.bitCount = 32;
    QZxRect dst{0, 0, 16, 8}, src{0, 0, 16, 8};
    bool redraw = true;
    uint8_t* before = frame->data;
    EXPECT_EQ(t.rig.Renderer()->TransformVideo(frame, dst, src, redraw, header, header, false), QZR_FAIL);
    EXPECT_TRUE(frame->flags & MDPCKT_TWX_DECODER_BUFFER);
    EXPECT_EQ(frame->data, before);
    EXPECT_NE(frame->sampleDesc, nullptr);
    // Here the picture goes back to the codec through ReleasePacket, as TransformVideo did not
    // return it.
    t.rig.Renderer()->ReleasePacket(frame, true);
    EXPECT_EQ(t.Codec().releasedFrames, 1);
}

TEST(TWXVideoRendererTest, ExtraStatisticsAndUntimedMode)
{
    TWXTestRig t;
    t.Codec().loadResult = QZR_UNSUPPORTED_VIDEO;
    // The codec doesn't load, yet the statistics must still be readable, with placeholder values.
    EXPECT_EQ(t.Start(), QZR_REQUEST_UPGRADE);
    EXPECT_EQ(t.Stat("CodecFourCC"), "????");
    EXPECT_EQ(t.Stat("CodecVersion"), "Unknown");
    EXPECT_EQ(t.Stat("CodecRate"), "Unknown");
    EXPECT_EQ(t.Stat("FramesDecoded"), "0");
    EXPECT_EQ(t.Stat("PostFilter"), "0");
    EXPECT_EQ(t.Stat("HWPostFilter"), "0");
    EXPECT_EQ(t.Stat("DecoderMode"), "Monolithic");

    TWXTestRig u;
    ASSERT_EQ(u.Start(), QZR_OK);
    // Changed after Start, so the statistic has to reflect the codec's current answer and not one
    // kept from the start.
    u.Codec().answers[QJ_PROP_POST_FILTER] = 1;
    EXPECT_EQ(u.Stat("PostFilter"), "1");
    EXPECT_EQ(u.rig.Renderer()->SetUntimedRendering(true), QZR_OK);
    EXPECT_EQ(u.Codec().LastSet(QJ_PROP_AUTO_CPU_SCALABILITY), 0);
    EXPECT_EQ(u.rig.Renderer()->SetUntimedRendering(false), QZR_OK);
    EXPECT_EQ(u.Codec().LastSet(QJ_PROP_AUTO_CPU_SCALABILITY), 1);
}

}  // namespace
