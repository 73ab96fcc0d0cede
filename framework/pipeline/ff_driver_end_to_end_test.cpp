// Real drives of the file-format driver: the host context's local file system and the ASF or
// Kaldor reader deliver a file's headers and packets through the chain into a recording
// final sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/engine/renderer_factories.h"
#include "framework/pipeline/ff_driver.h"
#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/renderers/wm/wm_audio_renderer.h"
#include "framework/renderers/wm/wm_renderers.h"
#include "framework/renderers/wm/wm_video_renderer.h"
#include "tests/support/framework_plugin_handler_fake.h"
#include "tests/support/kaldor_writer.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/process_temporary_paths.h"

namespace {

using pipeline_test::NumberOf;
using pipeline_test::RecordingSink;
using pipeline_test::SinkEvent;

// One run of the driver over one file. The constructor makes the context and the options, a test
// may add options before it calls Drive, and afterwards it reads the recorded events from the
// sink, which lives until the destructor.
struct RealDrive {
    RealDrive()
    {
        // These are the struct's own references. The destructor gives them back, so the sink's
        // events stay readable after the drive has ended.
        pDriver->AddRef();
        pSink->AddRef();
        // The caller's context, as the converter's: Init keeps it.
        pDriver->InitContext(1, nullptr, nullptr, 0, 0, nullptr);
        // GetContext hands out a reference, which is released as soon as the options have been
        // made from the context.
        IUnknown* pContext = nullptr;
        pDriver->GetContext(pContext);
        pOptions = pipeline_test::NewValues(pContext);
        pContext->Release();
        pOptions->SetPropertyULONG32("Quiet", 1);
    }
    ~RealDrive()
    {
        // Each of the driver's packet callbacks holds a reference to the driver, so Release could
        // not destroy it while its callback table is filled. Close therefore comes first, while
        // the sink is still held too.
        pDriver->Close(1);
        pDriver->Release();
        pSink->Release();
        pOptions->Release();
    }
    // A failed Init is returned as it stands and the file is not driven. The options are handed
    // over here, so a test has to set its own before this call.
    QZRESULT Drive(const std::string& source)
    {
        QZRESULT res = pDriver->Init(nullptr, nullptr, nullptr, pOptions, pSink, nullptr, nullptr, nullptr);
        return QZ_FAILED(res) ? res : pDriver->Drive(source.c_str(), nullptr);
    }
    // Whether the packets came in time order across the streams.
    bool InTimeOrder() const
    {
        // Equal times count as in order, as packets of two streams often share one. The comparison
        // is a plain unsigned one, so a time that wraps past 32 bits would count as a step back.
        // With no packets the answer is true.
        uint32_t last = 0;
        for (const SinkEvent* event : pSink->Of(SinkEvent::Packet)) {
            if (event->time < last)
                return false;
            last = event->time;
        }
        return true;
    }
    size_t PacketsOf(uint16_t stream) const
    {
        size_t n = 0;
        // The comparison adds 1 for a packet of the stream and 0 for any other.
        for (const SinkEvent* event : pSink->Of(SinkEvent::Packet))
            n += event->stream == stream;
        return n;
    }
    // The streams ended, in order.
    std::vector<uint16_t> EndedStreams() const
    {
        // The order is that of the events in the sink. Tests that don't care which stream ends
        // first sort the result.
        std::vector<uint16_t> ended;
        for (const SinkEvent* event : pSink->Of(SinkEvent::StreamDone))
            ended.push_back(event->stream);
        return ended;
    }

    FFDriver* pDriver = new FFDriver;
    RecordingSink* pSink = new RecordingSink;
    // Null until the constructor's body fills it, since the context it is made from comes from the
    // driver.
    IQZValues* pOptions = nullptr;
};

TEST(FFDriverEndToEndTest, TheWmvFixtureReachesTheSinkInTimeOrderAndTerminates)
{
    const std::string path = mediaFixturePath(MediaFixture::WMV2WMAV2);
    ASSERT_FALSE(path.empty());
    RealDrive drive;
    EXPECT_EQ(drive.Drive(path), QZR_OK);
    EXPECT_EQ(drive.pDriver->GetDriveState(), 34);

    const auto& events = drive.pSink->m_events;
    ASSERT_FALSE(events.empty());
    // front() and back() need a non-empty list, which the assertion above makes sure of.
    EXPECT_EQ(events.front().kind, SinkEvent::FileHeader);
    EXPECT_EQ(NumberOf(events.front().header, "StreamCount"), 2u);
    EXPECT_EQ(drive.pSink->Count(SinkEvent::StreamHeader), 2u);
    // Lower bounds, so the test does not depend on the exact number of packets in the fixture.
    EXPECT_GT(drive.PacketsOf(0), 5u);
    EXPECT_GT(drive.PacketsOf(1), 5u);
    EXPECT_TRUE(drive.InTimeOrder());
    // Once sorted, the list must be exactly 0 and 1. A stream that ended twice, or not at all,
    // would change its length and fail.
    std::vector<uint16_t> ended = drive.EndedStreams();
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, (std::vector<uint16_t>{0, 1}));
    for (const SinkEvent* event : drive.pSink->Of(SinkEvent::StreamDone))
        EXPECT_EQ(event->status, QZR_OK);
    EXPECT_EQ(drive.pSink->Count(SinkEvent::Termination), 1u);
    // With the count of one above, this shows that nothing reaches the sink after the termination.
    EXPECT_EQ(events.back().kind, SinkEvent::Termination);
    EXPECT_EQ(events.back().status, QZR_OK);
}

// The thumbnail setting: after a seek, each stream passes three switch-point times and ends
// at the fourth, which is not delivered.
TEST(FFDriverEndToEndTest, AStartTimeAndThreeTimeUnitsCutEachStreamAfterThreeSwitchPoints)
{
    const std::string path = mediaFixturePath(MediaFixture::WMV2WMAV2);
    ASSERT_FALSE(path.empty());
    // A full drive of the same file gives the packet count that the shortened one must stay below.
    RealDrive whole;
    ASSERT_EQ(whole.Drive(path), QZR_OK);
    RealDrive drive;
    drive.pOptions->SetPropertyULONG32("StartTime", 500);
    // Traced through SelectNextStream, the first switch point just records its time, the second
    // and third raise the stream's count to 1 and 2, and the fourth brings it to 3, which ends the
    // stream before that packet is delivered.
    drive.pOptions->SetPropertyULONG32("ProcessTimeUnits", 3);
    EXPECT_EQ(drive.Drive(path), QZR_OK);

    EXPECT_EQ(drive.pSink->Count(SinkEvent::StreamHeader), 2u);
    // Exactly 3 needs each delivered packet to be a switch point with a time of its own. Packets
    // between switch points, or a second one at the same time, would be delivered as well and
    // raise the number.
    EXPECT_EQ(drive.PacketsOf(0), 3u);
    EXPECT_EQ(drive.PacketsOf(1), 3u);
    EXPECT_LT(drive.pSink->Count(SinkEvent::Packet), whole.pSink->Count(SinkEvent::Packet));
    EXPECT_TRUE(drive.InTimeOrder());
    std::vector<uint16_t> ended = drive.EndedStreams();
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, (std::vector<uint16_t>{0, 1}));
    ASSERT_EQ(drive.pSink->Count(SinkEvent::Termination), 1u);
    EXPECT_EQ(drive.pSink->m_events.back().status, QZR_OK);
}

// A Kaldor file of a video and an audio stream, 100 ms apart, through the Kaldor reader.
TEST(FFDriverEndToEndTest, AKaldorFileReachesTheSinkInTimeOrder)
{
    KaldorFileWriter writer;
    const uint32_t duration = 2000;
    writer.prop.duration = duration;
    writer.streams.push_back({KaldorVideoStream(0, duration), true});
    writer.streams.push_back({KaldorAudioStream(1, duration), true});
    // The loop runs for t = 0 to 1900, so each stream gets 20 packets. Video carries the flag 0x02
    // at 0 and 1000, audio on each packet.
    for (uint32_t t = 0; t < duration; t += 100) {
        writer.packets.push_back(KaldorPacketOf(0, t, t % 1000 == 0 ? 0x02 : 0, 0, KaldorByteVector(24, 0x11)));
        writer.packets.push_back(KaldorPacketOf(1, t, 0x02, 0, KaldorByteVector(5, 0x22)));
    }
    const KaldorByteVector bytes = writer.Write();
    const std::string path = processTemporaryPath("ff_driver_e2e", ".kd").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the driver opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));

    RealDrive drive;
    EXPECT_EQ(drive.Drive(path), QZR_OK);
    // Removed ahead of the assertions below, because a failed ASSERT returns from the test and
    // would leave the file behind.
    std::remove(path.c_str());

    ASSERT_FALSE(drive.pSink->m_events.empty());
    EXPECT_EQ(NumberOf(drive.pSink->m_events.front().header, "StreamCount"), 2u);
    EXPECT_EQ(drive.pSink->Count(SinkEvent::StreamHeader), 2u);
    // The reader serves a video key frame once for each of the rules it belongs to.
    std::set<uint32_t> videoTimes;
    // Video is counted by distinct times, since a key frame arrives more than once and would push
    // a plain count above 20.
    for (const SinkEvent* event : drive.pSink->Of(SinkEvent::Packet)) {
        if (event->stream == 0)
            videoTimes.insert(event->time);
    }
    // 2000 ms in steps of 100 ms give 20 different times.
    EXPECT_EQ(videoTimes.size(), 20u);
    EXPECT_EQ(drive.PacketsOf(1), 20u);
    EXPECT_TRUE(drive.InTimeOrder());
    EXPECT_EQ(drive.pSink->Count(SinkEvent::StreamDone), 2u);
    ASSERT_EQ(drive.pSink->Count(SinkEvent::Termination), 1u);
    EXPECT_EQ(drive.pSink->m_events.back().status, QZR_OK);
}

// A client context offering the plug-in handler the platform lacks.
class PluginClient final : public IUnknown {
public:
    // Holds the handler for as long as the client lives, whatever the test does with its own
    // reference.
    explicit PluginClient(mirovo::testing::FakePlugin2Handler* pHandler) : m_pHandler(pHandler)
    {
        m_pHandler->AddRef();
    }
    virtual ~PluginClient() { m_pHandler->Release(); }
    // The two handler interfaces are answered by the handler itself, so the caller receives a
    // pointer to that object and not to this one. Any other id clears the output and is refused.
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        if (IsEqualGUID(iid, IID_IQZPlugin2Handler) || IsEqualGUID(iid, IID_IQZPluginHandler3))
            return m_pHandler->QueryInterface(iid, out);
        *out = nullptr;
        return QZR_NOINTERFACE;
    }
    QZ_REFCOUNT_IMPL

private:
    mirovo::testing::FakePlugin2Handler* m_pHandler;
};

// The default chain (decoder and merge sorter) decodes the fixture with the real Windows Media
// renderers: the video one through the renderer factories, the audio one through the plug-in
// handler the client context offers.
TEST(FFDriverEndToEndTest, TheDefaultChainDecodesTheWmvFixtureIntoPicturesAndSound)
{
    const std::string path = mediaFixturePath(MediaFixture::WMV2WMAV2);
    ASSERT_FALSE(path.empty());
    // A copy of the process-wide table. It is put back at the end, so that tests run later in the
    // same process do not find the entries made here.
    const QZRendererFactories saved = QZGetRendererFactories();
    InstallWMV8CodecEntries();
    // The function returns a reference, so this assignment changes the shared table itself.
    QZGetRendererFactories().wmvRender = WMVRenderCreateInstance;
    auto* pPlugins = new mirovo::testing::FakePlugin2Handler;
    pPlugins->AddRef();
    // The handler is given the properties that describe the plug-in, with a function that makes a
    // new renderer at each call.
    pPlugins->AddPlugin({{"PluginType", "PLUGIN_RENDERER"}, {"RendererMime", "audio/x-qz-wma"}}, [] {
        IUnknown* pRenderer = nullptr;
        WMARenderCreateInstance(pRenderer);
        return pRenderer;
    });
    auto* pClient = new PluginClient(pPlugins);
    pClient->AddRef();
    {
        // The inner block destroys the drive, and so closes the driver, before the client and the
        // handler are released and the factories restored. The renderers in the chain come from
        // both.
        RealDrive drive;
        drive.pDriver->SetClientContext(pClient);
        drive.pOptions->SetPropertyULONG32("DecodeSource", 1);
        drive.pOptions->SetPropertyULONG32("ColorConvert", 5);
        EXPECT_EQ(drive.Drive(path), QZR_OK);

        // Stream headers are read in the order of their arrival, picture first, and the size is
        // asserted before the list is indexed.
        const auto headers = drive.pSink->Of(SinkEvent::StreamHeader);
        ASSERT_EQ(headers.size(), 2u);
        // The types name decoded data, RGB pictures and 16-bit linear sound, which shows that the
        // packets were decoded and not just passed along.
        EXPECT_EQ(pipeline_test::TextOf(headers[0]->header, "MimeType"), "video/X-QZ-RGB");
        EXPECT_EQ(pipeline_test::TextOf(headers[1]->header, "MimeType"), "audio/L16");
        EXPECT_GT(drive.PacketsOf(0), 5u);
        EXPECT_GT(drive.PacketsOf(1), 5u);
        EXPECT_TRUE(drive.InTimeOrder());
        EXPECT_EQ(drive.pSink->Count(SinkEvent::StreamDone), 2u);
        ASSERT_EQ(drive.pSink->Count(SinkEvent::Termination), 1u);
        EXPECT_EQ(drive.pSink->m_events.back().kind, SinkEvent::Termination);
        EXPECT_EQ(drive.pSink->m_events.back().status, QZR_OK);
    }
    pClient->Release();
    pPlugins->Release();
    QZGetRendererFactories() = saved;
}

}  // namespace
