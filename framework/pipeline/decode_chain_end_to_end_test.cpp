// The WMV 8 + WMA 2 fixture decoded without a player: the ASF reader's headers and packets go
// through the splitter with the real decoder selector, whose decode-only stages run the real
// Windows Media renderers (the video one untimed behind stub objects, the audio one found
// through a plug-in handler), then through the merge sorter: one file header, an RGB video and
// an L16 audio stream header, pictures and sound in time order, one picture per frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "framework/engine/renderer_factories.h"
#include "framework/pipeline/asf_fixture_feed.h"
#include "framework/pipeline/decode_chain_rig.h"
#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/pipeline/source_decoder_selector.h"
#include "framework/renderers/wm/wm_audio_renderer.h"
#include "framework/renderers/wm/wm_renderers.h"
#include "framework/renderers/wm/wm_video_renderer.h"
#include "framework/runtime/registry_test_fakes.h"
#include "tests/support/framework_plugin_handler_fake.h"
#include "tests/support/media_fixtures.h"

namespace {

using mirovo::testing::FakePlugin2Handler;
using pipeline_test::NumberOf;
using pipeline_test::RecordingErrors;
using pipeline_test::RecordingSink;
using pipeline_test::SinkEvent;
using pipeline_test::TestContext;
using pipeline_test::TextOf;
using registry_test::FakeScheduler;

// Has ffprobe decode the video and print the number of frames it read, an independent count for
// the test to compare with. A pipe that cannot be opened, or output that is no number, gives 0;
// since the test also requires more than 0 pictures, such a failure fails the comparison instead
// of passing unnoticed.
uint32_t ProbedVideoFrames(const std::string& path)
{
    // The csv=p=0 format prints the bare number without a section name, which is what the %u below
    // can read.
    const std::string command = "ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames "
                                "-of csv=p=0 '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return 0;
    unsigned frames = 0;
    if (fscanf(pipe, "%u", &frames) != 1)
        frames = 0;
    pclose(pipe);
    return frames;
}

TEST(DecodeChainEndToEndTest, TheWmvFixtureComesOutAsRGBPicturesAndL16SoundInTimeOrder)
{
    const std::string path = mediaFixturePath(MediaFixture::WMV2WMAV2);
    ASSERT_FALSE(path.empty());
    // The factory table is one for the whole process, so a copy is kept and put back at the end;
    // other tests would otherwise run with the entries set here.
    const QZRendererFactories saved = QZGetRendererFactories();
    InstallWMV8CodecEntries();
    QZGetRendererFactories().wmvRender = WMVRenderCreateInstance;

    auto* pContext = new TestContext;
    pContext->AddRef();
    auto* pScheduler = new FakeScheduler;
    pContext->SetScheduler(pScheduler);
    auto* pErrors = new RecordingErrors;
    pContext->SetErrors(pErrors);
    auto* pPlugins = new FakePlugin2Handler;
    pPlugins->AddRef();
    // The audio renderer is found through this entry by type and MIME type, while the video
    // renderer comes from the wmvRender factory set above.
    pPlugins->AddPlugin({{"PluginType", "PLUGIN_RENDERER"}, {"RendererMime", "audio/x-qz-wma"}}, [] {
        IUnknown* pRenderer = nullptr;
        WMARenderCreateInstance(pRenderer);
        return pRenderer;
    });
    pContext->SetPluginHandler(pPlugins);
    auto* pSink = new RecordingSink;
    pSink->AddRef();
    IQZValues* pOptions = pipeline_test::NewValues(pContext);
    pOptions->SetPropertyULONG32("DecodeVideo", 1);
    pOptions->SetPropertyULONG32("DecodeAudio", 1);
    pOptions->SetPropertyULONG32("ColorConvert", 5);

    // Held by a pointer so that the chain can be torn down by hand before the objects it was given
    // are released.
    auto chain = std::make_unique<pipeline_test::DecodeChainRig>(pContext, pOptions, pSink, new CSourceDecoderSelector);
    ASSERT_TRUE(chain->ok);
    IQZSourceInput* pEntry = chain->entry;

    {
        // The feed runs the scheduler through the callback as it goes, so that work queued by the
        // ports is done between deliveries. The block ends the feed before the remaining callbacks
        // are drained.
        pipeline_test::AsfFixtureFeed feed(path, pEntry);
        EXPECT_EQ(feed.Run([pScheduler] { pScheduler->RunAll(); }), QZR_OK);
    }
    // One turn can queue further callbacks, so this repeats until a turn reports 0. The limit of
    // 1000 turns keeps a callback that requeues itself without end from hanging the test.
    for (int turn = 0; turn < 1000 && pScheduler->RunAll() != 0; ++turn) {
    }
    for (const auto& report : pErrors->m_reports)
        ADD_FAILURE() << report.text;

    const auto files = pSink->Of(SinkEvent::FileHeader);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(NumberOf(files[0]->header, "StreamCount"), 2u);
    const auto streams = pSink->Of(SinkEvent::StreamHeader);
    ASSERT_EQ(streams.size(), 2u);
    // The streams may come in either order, so they are told apart by MIME type. A number left at
    // -1 means that the type was not among the two headers, and the assertions below stop there.
    int video = -1;
    int audio = -1;
    for (int i = 0; i < 2; ++i) {
        const std::string mime = TextOf(streams[i]->header, "MimeType");
        if (mime == "video/X-QZ-RGB")
            video = static_cast<int>(NumberOf(streams[i]->header, "StreamNumber"));
        if (mime == "audio/L16")
            audio = static_cast<int>(NumberOf(streams[i]->header, "StreamNumber"));
    }
    ASSERT_GE(video, 0);
    ASSERT_GE(audio, 0);
    uint32_t pictures = 0;
    uint32_t sounds = 0;
    uint32_t last = 0;
    for (const SinkEvent* packet : pSink->Of(SinkEvent::Packet)) {
        EXPECT_EQ(packet->status, QZR_OK);
        // Equal times are allowed, because a picture and a sound packet may share one; a step
        // back, such as 200 after 210, fails.
        EXPECT_GE(packet->time, last);
        last = packet->time;
        if (packet->stream == video) {
            ++pictures;
            // GetBuffer hands out a reference, which the Release below gives back.
            IQZBuffer* pBuffer = packet->packet->GetBuffer();
            EXPECT_EQ(pBuffer->GetSize(), uint32_t(kMediaFixtureWidth * kMediaFixtureHeight * 4));
            pBuffer->Release();
        } else {
            EXPECT_EQ(packet->stream, audio);
            ++sounds;
        }
    }
    EXPECT_GT(pictures, 0u);
    EXPECT_GT(sounds, 0u);
    // Neither a dropped nor a repeated picture gets past this count.
    EXPECT_EQ(pictures, ProbedVideoFrames(path));
    EXPECT_EQ(pSink->Count(SinkEvent::StreamDone), 2u);
    ASSERT_EQ(pSink->Count(SinkEvent::Termination), 1u);
    EXPECT_EQ(pSink->m_events.back().kind, SinkEvent::Termination);
    EXPECT_EQ(pSink->m_events.back().status, QZR_OK);

    // The chain goes first, while the sink, the options and the context it was built with are
    // still held here. The plug-in handler is taken out of the context before its own reference is
    // dropped.
    chain.reset();
    pOptions->Release();
    pSink->Release();
    pContext->SetPluginHandler(nullptr);
    pPlugins->Release();
    pContext->Release();
    QZGetRendererFactories() = saved;
}

}  // namespace
