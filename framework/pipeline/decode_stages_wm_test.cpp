// The decode-only stages on real Windows Media streams: the WMV 8 fixture's pictures through
// the real video renderer in untimed mode, converted to RGB32, equal the framework's conversion
// of what the ffmpeg command line decodes; the WMA 2 fixture through the real audio renderer,
// found by the plug-in handler, gives L16 samples equal to ffmpeg's within one step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/engine/renderer_factories.h"
#include "framework/pipeline/asf_fixture_feed.h"
#include "framework/pipeline/audio_source_handler.h"
#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/pipeline/video_source_handler.h"
#include "framework/renderers/wm/wm_audio_renderer.h"
#include "framework/renderers/wm/wm_renderers.h"
#include "framework/renderers/wm/wm_video_renderer.h"
#include "framework/runtime/registry_test_fakes.h"
#include "tests/support/framework_plugin_handler_fake.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/wm/asf_stream_packets.h"

namespace {

using mirovo::testing::FakePlugin2Handler;
using pipeline_test::AsfFixtureFeed;
using pipeline_test::NumberOf;
using pipeline_test::RecordingErrors;
using pipeline_test::RecordingSink;
using pipeline_test::SinkEvent;
using pipeline_test::TestContext;
using pipeline_test::TextOf;
using registry_test::FakeScheduler;

// Sets up a context with a scheduler, an error recorder and a plug-in handler, and runs a single
// stage against a recording sink without splitter or sorter. The tests create a stage, pass it to
// Decode and then compare what m_pSink recorded with ffmpeg's output.
class WMDecodeStageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The factory table is shared by the whole process, so it is copied here before the WMV
        // entries go in, and TearDown puts the copy back.
        m_saved = QZGetRendererFactories();
        InstallWMV8CodecEntries();
        QZGetRendererFactories().wmvRender = WMVRenderCreateInstance;
        m_pContext->AddRef();
        m_pContext->SetScheduler(m_pScheduler);
        m_pContext->SetErrors(m_pErrors);
        m_pPlugins->AddRef();
        // Audio renderers are looked up through this handler; the video renderer comes from the
        // factory table above.
        m_pPlugins->AddPlugin({{"PluginType", "PLUGIN_RENDERER"}, {"RendererMime", "audio/x-qz-wma"}}, [] {
            IUnknown* pRenderer = nullptr;
            WMARenderCreateInstance(pRenderer);
            return pRenderer;
        });
        m_pContext->SetPluginHandler(m_pPlugins);
        m_pSink->AddRef();
    }
    void TearDown() override
    {
        // Errors reported by the stages fail the test here, even when the decoded data matched.
        for (const auto& report : m_pErrors->m_reports)
            ADD_FAILURE() << report.text;
        m_pSink->Release();
        // The context lets go of the handler before the fixture drops its own reference.
        m_pContext->SetPluginHandler(nullptr);
        m_pPlugins->Release();
        m_pContext->Release();
        QZGetRendererFactories() = m_saved;
    }

    // The stage fed the fixture's one stream of the type, then closed.
    void Decode(IQZSourceHandler* pStage, MediaFixture fixture, const char* pszType,
                std::vector<std::pair<const char*, uint32_t>> options)
    {
        // Decode takes over the caller's reference to the stage and releases it at the end, so the
        // tests must not touch pStage afterwards.
        IQZValues* pOptions = pipeline_test::NewValues(m_pContext);
        for (const auto& [name, value] : options)
            pOptions->SetPropertyULONG32(name, value);
        pStage->InitSourceHandler(m_pSink, pOptions);
        pOptions->Release();
        {
            AsfFixtureFeed feed(mediaFixturePath(fixture), pStage);
            // The WMV fixture holds sound as well as pictures, and a stage handles one stream; the
            // others are kept from it by the start of their MIME type.
            feed.Feeder().OnlyStreamOfType(pszType);
            EXPECT_EQ(feed.Run([this] { m_pScheduler->RunAll(); }), QZR_OK);
        }
        // Work still queued is run before Close, so that late packets and the termination reach
        // the sink. The turn limit guards against callbacks that requeue themselves endlessly.
        for (int turn = 0; turn < 1000 && m_pScheduler->RunAll() != 0; ++turn) {
        }
        pStage->Close();
        pStage->Release();
    }

    QZRendererFactories m_saved;
    TestContext* m_pContext = new TestContext;
    FakeScheduler* m_pScheduler = new FakeScheduler;
    RecordingErrors* m_pErrors = new RecordingErrors;
    FakePlugin2Handler* m_pPlugins = new FakePlugin2Handler;
    RecordingSink* m_pSink = new RecordingSink;
};

TEST_F(WMDecodeStageTest, EveryWmvPictureIsTheConvertedFfmpegFrame)
{
    const std::string path = mediaFixturePath(MediaFixture::WMV2WMAV2);
    ASSERT_FALSE(path.empty());
    IQZSourceHandler* pStage = nullptr;
    ASSERT_EQ(CVideoSourceHandler::Create(&pStage, m_pContext), QZR_OK);
    Decode(pStage, MediaFixture::WMV2WMAV2, "video/", {{"ColorConvert", 5}});

    const int w = kMediaFixtureWidth;
    const int h = kMediaFixtureHeight;
    // With passthrough ffmpeg neither repeats nor drops frames to even out the rate, so frame i of
    // the reference belongs to packet i.
    const std::vector<uint8_t> reference =
        wm_test::FfmpegOutput(path, "-map 0:v -vsync passthrough -f rawvideo -pix_fmt yuv420p");
    // In yuv420p each of the two colour planes has a quarter of the luma samples, which makes 3/2
    // bytes a pixel. A 320x240 picture would take 76800 + 2 * 19200 = 115200 bytes.
    const size_t frameSize = size_t(w) * h * 3 / 2;
    ASSERT_GT(reference.size(), 0u);
    // A remainder would mean that the reference has another picture size than assumed, and the
    // slices below would drift.
    ASSERT_EQ(reference.size() % frameSize, 0u);
    const auto packets = m_pSink->Of(SinkEvent::Packet);
    ASSERT_EQ(packets.size(), reference.size() / frameSize);
    IQZValues* pHeader = m_pSink->Of(SinkEvent::StreamHeader).at(0)->header;
    EXPECT_EQ(TextOf(pHeader, "MimeType"), "video/X-QZ-RGB");
    EXPECT_EQ(NumberOf(pHeader, "BitsPerPixel"), 32u);
    // The reference goes through the framework's own converter, so exact equality can be asked
    // for; a difference then does not come from two programs converting colours differently.
    ColorFuncAccess access(nullptr);
    access.InitColorConverter();
    uint32_t last = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        std::vector<uint8_t> frame(reference.begin() + ptrdiff_t(i * frameSize),
                                   reference.begin() + ptrdiff_t((i + 1) * frameSize));
        std::vector<uint8_t> expected(size_t(w) * h * 4);
        // The target lines are w * 4 bytes apart and the I420 luma lines w bytes; the converter
        // answers 0 on success.
        ASSERT_EQ(access.ColorConvert(CID_RGB32, expected.data(), w, h, w * 4, 0, 0, w, h, CID_I420, frame.data(), w,
                                      h, w, 0, 0, w, h),
                  0);
        IQZBuffer* pBuffer = packets[i]->packet->GetBuffer();
        // The size is compared first, as std::equal would otherwise read past the end of a shorter
        // buffer.
        EXPECT_TRUE(pBuffer->GetSize() == expected.size() &&
                    std::equal(expected.begin(), expected.end(), pBuffer->GetBuffer()))
            << "picture " << i;
        pBuffer->Release();
        EXPECT_GE(packets[i]->time, last);
        last = packets[i]->time;
    }
    EXPECT_EQ(m_pSink->Count(SinkEvent::StreamDone), 1u);
    EXPECT_EQ(m_pSink->Count(SinkEvent::Termination), 1u);
}

TEST_F(WMDecodeStageTest, WmaSoundIsFfmpegsSamplesBigEndian)
{
    const std::string path = mediaFixturePath(MediaFixture::WMAV2);
    ASSERT_FALSE(path.empty());
    IQZSourceHandler* pStage = nullptr;
    ASSERT_EQ(CAudioSourceHandler::Create(&pStage, m_pContext), QZR_OK);
    Decode(pStage, MediaFixture::WMAV2, "audio/", {});

    IQZValues* pHeader = m_pSink->Of(SinkEvent::StreamHeader).at(0)->header;
    EXPECT_EQ(TextOf(pHeader, "MimeType"), "audio/L16");
    std::vector<uint8_t> decoded;
    for (const SinkEvent* packet : m_pSink->Of(SinkEvent::Packet)) {
        ASSERT_EQ(packet->status, QZR_OK);
        IQZBuffer* pBuffer = packet->packet->GetBuffer();
        decoded.insert(decoded.end(), pBuffer->GetBuffer(), pBuffer->GetBuffer() + pBuffer->GetSize());
        pBuffer->Release();
    }
    // L16 carries its samples high byte first, hence s16be and not the machine's own order.
    const std::vector<uint8_t> reference = wm_test::FfmpegOutput(path, "-map 0:a -f s16be");
    ASSERT_GT(reference.size(), 0u);
    // The two decoders may differ by two percent in length, for example 2000 bytes in 100000. The
    // sample loop then compares the part both have.
    EXPECT_NEAR(double(decoded.size()), double(reference.size()), double(reference.size()) * 0.02);
    const size_t n = std::min(decoded.size(), reference.size()) / 2;
    size_t worst = 0;
    for (size_t i = 0; i < n; ++i) {
        // The cast to int16_t brings back the sign: the bytes FF FE join to 65534 and become -2.
        const int a = int16_t((decoded[2 * i] << 8) | decoded[2 * i + 1]);
        const int b = int16_t((reference[2 * i] << 8) | reference[2 * i + 1]);
        // The subtraction is done in int, where even the widest gap of 65535 between two samples
        // fits.
        worst = std::max<size_t>(worst, size_t(std::abs(a - b)));
    }
    // A difference of one step leaves room for rounding, while a shifted or byte-swapped signal
    // would be far outside it.
    EXPECT_LE(worst, 1u);
    EXPECT_EQ(m_pSink->Count(SinkEvent::StreamDone), 1u);
}

}  // namespace
