/*
 * Checks what a video renderer decides from its stream header, and that ending and closing it
 * gives everything back. Tests that use the harness set header properties before Start, then read
 * the outcome from the header and the renderer. Two tests build renderer and context by hand, to
 * use a subclass or to make InitPlugin fail. Reference counts are read as AddRef() - 1, because
 * AddRef returns the count after its own addition.
 */
#include "framework/video/video_renderer.h"

#include <gtest/gtest.h>

#include "tests/support/video/video_renderer_harness.h"

namespace {

using video_test::PassThroughVideoRenderer;
using video_test::VideoRendererHarness;

// Starts from 0xFFFFFFFF and ignores the getter's result, so a property that was not filled in
// does not pass for a believable 0.
uint32_t HeaderValue(CQZHeader* header, const char* name)
{
    uint32_t value = 0xFFFFFFFF;
    header->GetPropertyULONG32(name, value);
    return value;
}

TEST(VideoRendererSetupTest, PrerollAndPostDecodeDelayAreWrittenBack)
{
    struct Case {
        bool hasPreroll;
        uint32_t preroll;
        uint32_t writtenPreroll;
        bool hasDelay;
        uint32_t delay;
        uint32_t writtenDelay;
    };
    // A missing preroll becomes 5000 but an explicit 0 stays 0, hence the flag beside each value;
    // 20000 comes back as 15000. The delay grows by 400 either way: a missing one gives 400, and
    // 100 gives 500.
    const Case cases[] = {
        {false, 0, 5000, false, 0, 400},
        {true, 20000, 15000, true, 100, 500},
        {true, 0, 0, false, 0, 400},
    };
    for (const Case& c : cases) {
        VideoRendererHarness rig;
        if (c.hasPreroll)
            rig.Header()->SetPropertyULONG32("Preroll", c.preroll);
        if (c.hasDelay)
            rig.Header()->SetPropertyULONG32("PostDecodeDelay", c.delay);
        ASSERT_EQ(rig.Start(), QZR_OK);
        EXPECT_EQ(HeaderValue(rig.Header(), "Preroll"), c.writtenPreroll);
        EXPECT_EQ(HeaderValue(rig.Header(), "PostDecodeDelay"), c.writtenDelay);
        EXPECT_EQ(rig.Renderer()->Preroll(), c.writtenPreroll);
        EXPECT_EQ(rig.Renderer()->BltQueue()->Capacity(), 3u);
        EXPECT_EQ(rig.Renderer()->GetMaxBadSeqSamples(), 50u);
    }
}

TEST(VideoRendererSetupTest, VersionChecks)
{
    struct Case {
        const char* property;
        uint32_t version;
        QZRESULT result;
    };
    // The top hex digit is the major version and the minor sits below it: 0x10000000 is 1.0 and
    // 0x00100000 is 0.1. This renderer accepts 0.0 and refuses both of those.
    const Case cases[] = {
        {"StreamVersion", 0x10000000, QZR_FAIL},
        {"StreamVersion", 0x00100000, QZR_FAIL},
        {"StreamVersion", 0x00000000, QZR_OK},
        {"ContentVersion", 0x10000000, QZR_FAIL},
        {"ContentVersion", 0x00100000, QZR_FAIL},
        {"ContentVersion", 0x00000000, QZR_OK},
    };
    for (const Case& c : cases) {
        VideoRendererHarness rig;
        rig.Header()->SetPropertyULONG32(c.property, c.version);
        EXPECT_EQ(rig.Start(false), c.result) << c.property << " " << std::hex << c.version;
        EXPECT_EQ(rig.Renderer()->Format() != nullptr, c.result == QZR_OK);
    }
}

// A renderer that supports 2.3 for both versions, so a lower major with a higher minor passes.
class VersionedVideoRenderer final : public CVideoRenderer {
public:
    void GetStreamVersion(uint32_t& major, uint32_t& minor) override { major = 2, minor = 3; }
    void GetContentVersion(uint32_t& major, uint32_t& minor) override { major = 2, minor = 3; }
};

TEST(VideoRendererSetupTest, ContentVersionWithLowerMajorAndHigherMinorIsAccepted)
{
    ManualClocks clocks;
    auto* context = new video_test::VideoTestContext;
    context->AddRef();
    struct Case {
        uint32_t content;
        QZRESULT result;
    };
    // Measured against 2.3: 1.9 passes because a lower major settles it whatever the minor, 2.4
    // fails on the minor, 3.0 fails on the major, and 2.3 itself passes.
    for (const Case c : {Case{0x10900000, QZR_OK}, Case{0x20400000, QZR_FAIL}, Case{0x30000000, QZR_FAIL},
                         Case{0x20300000, QZR_OK}}) {
        auto* renderer = new VersionedVideoRenderer;
        renderer->AddRef();
        auto* header = new CQZHeader;
        header->AddRef();
        header->SetPropertyULONG32("ContentVersion", c.content);
        ASSERT_EQ(renderer->InitPlugin(context), QZR_OK);
        EXPECT_EQ(renderer->OnHeader(header), c.result) << std::hex << c.content;
        // Runs after a refused header too. The test holds one reference to the renderer, so a
        // final Release of 0 shows that nothing from InitPlugin or OnHeader still holds it.
        renderer->EndStream();
        renderer->Close();
        EXPECT_EQ(renderer->Release(), 0u);
        header->Release();
    }
    context->Close();
    context->Release();
}

TEST(VideoRendererSetupTest, RefusedStreamAsksForAnUpgradeByTheFirstMimeTypeOnly)
{
    // Two types, so that an answer other than the first would show. The second round keeps the
    // renderer's own list and expects a null pointer, which EXPECT_STREQ does not equate with an
    // empty string.
    static const char* types[] = {"video/x-qj-vistrel", "video/x-qj-multirate-vistrel", nullptr};
    for (bool derived : {true, false}) {
        VideoRendererHarness rig;
        if (derived)
            rig.Renderer()->mimeTypes = types;
        EXPECT_STREQ(rig.Renderer()->GetUpgradeMimeType(), derived ? types[0] : nullptr);
        rig.Header()->SetPropertyULONG32("StreamVersion", 0x10000000);
        EXPECT_EQ(rig.Start(false), QZR_FAIL);
    }
}

TEST(VideoRendererSetupTest, QueryInterfaceAnswersItsFourteenInterfaces)
{
    VideoRendererHarness rig;
    const GUID* ids[] = {&IID_IQZCallback,        &IID_IQZInterruptSafe,    &IID_IQZUpdateProperties,
                         &IID_IQZRenderTimeLine,  &IID_IQZUntimedRenderer,  &IID_IQZPaceMakerResponse,
                         &IID_IUnknown,           &IID_IQZPlugin,           &IID_IQZRenderer,
                         &IID_IQZSiteUser,        &IID_IQZStatistics,       &IID_IQZMediaPushdown,
                         &IID_IQZFrameInfo,       &IID_IQZPlaybackVelocity};
    CVideoRenderer* renderer = rig.Renderer();
    const uint32_t before = renderer->AddRef() - 1;
    renderer->Release();
    for (const GUID* id : ids) {
        void* out = nullptr;
        ASSERT_EQ(renderer->QueryInterface(*id, &out), QZR_OK);
        ASSERT_NE(out, nullptr);
    }
    // Each successful QueryInterface owes one Release, so fourteen references are outstanding. The
    // AddRef used here for measuring adds a fifteenth, which is why the loop runs from 0 to 14
    // inclusive.
    EXPECT_EQ(renderer->AddRef() - 1, before + 14);
    for (int i = 0; i <= 14; ++i)
        renderer->Release();
    // Starts non-null, so that the last check proves the refused call itself cleared the pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(renderer->QueryInterface(IID_IQZScheduler, &out), QZR_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

TEST(VideoRendererSetupTest, PluginIdentity)
{
    VideoRendererHarness rig;
    bool multiple = false;
    const char* description = nullptr;
    const char* copyright = nullptr;
    const char* more = nullptr;
    uint32_t version = 0;
    EXPECT_EQ(rig.Renderer()->GetPluginInfo(multiple, description, copyright, more, version), QZR_OK);
    EXPECT_TRUE(multiple);
    EXPECT_STREQ(description, "Tessolan Video Renderer Plugin");
    EXPECT_EQ(version, 0xA0000000u);
    const char** types = nullptr;
    uint32_t granularity = 0;
    rig.Renderer()->GetRendererInfo(types, granularity);
    EXPECT_EQ(types[0], nullptr);
    EXPECT_EQ(granularity, 20u);
    uint32_t flags = 0;
    IQZBuffer* buffer = nullptr;
    rig.Renderer()->GetDisplayType(flags, buffer);
    EXPECT_EQ(flags, 15u);
    EXPECT_STREQ(rig.Renderer()->GetRendererName(), "Basic Video");
}

TEST(VideoRendererSetupTest, InitPluginFailuresLeaveNoReferences)
{
    for (int scenario = 0; scenario < 2; ++scenario) {
        ManualClocks clocks;
        auto* context = new video_test::VideoTestContext;
        context->AddRef();
        // One scenario withholds the scheduler, the other has the factory fail at the second
        // mutex, so InitPlugin breaks off at different points.
        if (scenario == 0)
            context->offersScheduler = false;
        else
            context->Factory()->failMutexAt = 2;
        const uint32_t contextRefs = context->AddRef() - 1;
        context->Release();
        auto* renderer = new PassThroughVideoRenderer;
        renderer->AddRef();
        EXPECT_TRUE(QZ_FAILED(renderer->InitPlugin(context))) << scenario;
        // Checked before Close: the failed InitPlugin must itself have given back the scheduler
        // and the factory. The context's count is compared after Close, so the renderer may hold
        // the context until then.
        EXPECT_EQ(context->Scheduler()->AddRef() - 1, 1u);
        context->Scheduler()->Release();
        EXPECT_EQ(context->Factory()->AddRef() - 1, 1u);
        context->Factory()->Release();
        renderer->Close();
        EXPECT_EQ(context->AddRef() - 1, contextRefs);
        context->Release();
        EXPECT_EQ(renderer->Release(), 0u);
        context->Close();
        context->Release();
    }
}

TEST(VideoRendererSetupTest, EndStreamAndCloseTwiceInAnyState)
{
    // Compared after the last harness is destroyed, so an object leaked in one of the four states
    // shows as a difference.
    const int32_t liveBefore = CQZBaseCountingObject::m_lNumObjects;
    for (int state = 0; state < 4; ++state) {
        VideoRendererHarness rig;
        ASSERT_EQ(rig.Start(), QZR_OK);
        CVideoRenderer* renderer = rig.Renderer();
        // The states build on each other: 0 is started, 1 has begun, 2 has also had a packet and a
        // time sync, 3 is then paused.
        if (state >= 1)
            renderer->OnBegin(0);
        if (state >= 2) {
            rig.SendPacket(0);
            renderer->OnTimeSync(0);
        }
        if (state >= 3)
            renderer->OnPause(10);
        // The second call finds the stream already ended and must still succeed. The format has to
        // be gone after EndStream, without waiting for Close.
        EXPECT_EQ(renderer->EndStream(), QZR_OK);
        EXPECT_EQ(renderer->EndStream(), QZR_OK);
        EXPECT_EQ(renderer->PlayState(), static_cast<uint32_t>(VIDEO_STOPPED));
        EXPECT_EQ(renderer->Format(), nullptr);
        EXPECT_EQ(renderer->Close(), QZR_OK);
        EXPECT_EQ(renderer->Close(), QZR_OK);
    }
    EXPECT_EQ(CQZBaseCountingObject::m_lNumObjects, liveBefore);
}

}  // namespace
