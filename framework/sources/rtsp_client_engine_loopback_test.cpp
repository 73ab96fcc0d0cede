// The RTSP client engine against a real RTSP server on loopback (GStreamer's RTSP server
// library), interleaved on the control connection.
#include "framework/sources/rtsp_client_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "framework/net/net_results.h"
#include "framework/net/net_test_context.h"
#include "framework/net/network_services.h"
#include "framework/sources/sdp_test_helpers.h"
#include "tests/support/rtsp/loopback_rtsp_server.h"

namespace {

using net_test::NetTestContext;
using rtsp_test::LoopbackRTSPServer;

// Walks the session on to the set-up of its streams, as the protocol adapter does.
class RecordingEngineSink final : public IQZRTSPClientEngineSink {
public:
    // Calls back into the engine from inside its own callback, so one Open carries the whole
    // chain: the OPTIONS answer starts DESCRIBE, and its answer starts SETUP. A test then only has
    // to wait for the transport or an error.
    void OnOptions(const QZRTSPMessage& response) override
    {
        options = response.Header("Public") ? *response.Header("Public") : "";
        engine->Describe();
    }
    void OnDescribed(IQZValues* pFileHeader, const std::vector<IQZValues*>& streamHeaders) override
    {
        // Both the file header and the stream headers are kept as plain pointers without a
        // reference of their own, so they may be read only while the engine still holds them.
        fileHeader = pFileHeader;
        headers = streamHeaders;
        // No datagram channels were created and multicast is not asked for, so the streams are set
        // up interleaved on the control connection.
        engine->Setup();
    }
    void OnSetupDone(uint32_t ulTransport) override { transport = ulTransport; }
    void OnPlaying() override
    {
        ++playing;
        if (onPlaying)
            onPlaying();
    }
    void OnPaused() override { ++paused; }
    void OnPacket(const QZRTSPStreamPacket& packet) override { packets.push_back(packet); }
    void OnRedirect(const std::string& url) override { redirect = url; }
    void OnError(const std::string& method, QZRESULT status, const QZRTSPMessage* pResponse) override
    {
        failedMethod = method;
        error = status;
        // 0 stands for a failure that came without a response, such as a lost connection.
        failedStatus = pResponse ? pResponse->status : 0;
    }

    QZRTSPClientEngine* engine = nullptr;
    std::string options;
    std::string failedMethod;
    uint32_t failedStatus = 0;

    IQZValues* fileHeader = nullptr;
    std::vector<IQZValues*> headers;
    uint32_t transport = 0;
    // Counted rather than flagged, so that a test can wait for the answer to its second or third
    // PLAY and not mistake an earlier one for it.
    int playing = 0;
    int paused = 0;
    std::vector<QZRTSPStreamPacket> packets;
    std::string redirect;
    QZRESULT error = QZR_OK;
    // Run as each PLAY is answered.
    std::function<void()> onPlaying;
};

// An RTP datagram of the payload type with the sequence number and time stamp.
std::string RtpDatagram(uint8_t payloadType, uint16_t sequence, uint32_t timestamp, uint32_t ssrc)
{
    // 0x80 is RTP version 2 with no padding, extension or contributing sources. The mask keeps the
    // marker bit clear, and the sequence goes high byte first: 0x1234 becomes 0x12, 0x34.
    std::string bytes = {'\x80', static_cast<char>(payloadType & 0x7F), static_cast<char>(sequence >> 8),
                         static_cast<char>(sequence & 0xFF)};
    // Both words are written in network byte order: 44100 (0x0000AC44) gives the bytes 00 00 AC
    // 44.
    for (const uint32_t word : {timestamp, ssrc})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>((word >> shift) & 0xFF);
    // With the 12 header bytes this makes a 76-byte datagram whose payload is not empty.
    return bytes + std::string(64, '\0');
}

class RTSPClientEngineLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        server = LoopbackRTSPServer::Shared(&why);
        if (!server)
            GTEST_SKIP() << "no loopback RTSP server: " << why;
        QZNetResetPreferenceState();
        context->AddRef();
        context->Preferences()->SetText("NetworkThreading", "0");
        ASSERT_EQ(QZNetworkServices::Create(context, services), QZR_OK);
        engine = std::make_unique<QZRTSPClientEngine>(context, services, &sink);
        // The engine and the sink point at each other. This link must be in place before Open,
        // because OnOptions and OnDescribed use the pointer unchecked.
        sink.engine = engine.get();
    }
    void TearDown() override
    {
        // The engine goes first, since it was built on the services, the context and the sink; the
        // services follow, and the context they were created from goes last.
        engine.reset();
        // Still null when SetUp ended before the services were created.
        if (services) {
            services->Close();
            services->Release();
        }
        context->Close();
        context->Release();
    }
    bool Pump(const std::function<bool()>& done) { return context->PumpUntil(done, true); }
    bool Failed() const { return sink.error != QZR_OK; }
    // Returns void because the fatal assertions leave the function with a plain return.
    void OpenAndSetUp(const char* path)
    {
        ASSERT_EQ(engine->Open("127.0.0.1", server->Port(), path), QZR_OK);
        // The accepted transports start at 1, so 0 means set-up is not finished. Testing Failed()
        // too ends the wait at the first error, which the next line then reports by its code.
        ASSERT_TRUE(Pump([&] { return sink.transport != 0 || Failed(); }));
        ASSERT_EQ(sink.error, QZR_OK);
    }

    LoopbackRTSPServer* server = nullptr;
    NetTestContext* context = new NetTestContext;
    QZNetworkServices* services = nullptr;
    RecordingEngineSink sink;
    std::unique_ptr<QZRTSPClientEngine> engine;
};

TEST_F(RTSPClientEngineLoopback, DescribesTheWavMountAndPlaysItInOrderThenSeeks)
{
    OpenAndSetUp("/wav");
    ASSERT_EQ(sink.headers.size(), 1u);
    EXPECT_EQ(SdpTestString(sink.headers[0], "MimeType"), "audio/L16");
    EXPECT_EQ(SdpTestNumber(sink.headers[0], "SamplesPerSecond"), 44100u);
    EXPECT_EQ(SdpTestNumber(sink.headers[0], "Channels"), 2u);
    EXPECT_EQ(SdpTestNumber(sink.headers[0], "StreamNumber"), 0u);
    EXPECT_EQ(sink.transport, 3u);
    EXPECT_NE(sink.options.find("PLAY"), std::string::npos);

    ASSERT_EQ(engine->Play(0, 0xFFFFFFFF), QZR_OK);
    ASSERT_TRUE(Pump([&] { return sink.packets.size() >= 40 || Failed(); }));
    ASSERT_EQ(sink.error, QZR_OK);
    EXPECT_EQ(sink.playing, 1);
    EXPECT_LT(sink.packets.front().timeMs, 100u);
    for (size_t i = 1; i < sink.packets.size(); ++i) {
        // The difference is cut back to 16 bits so that the wrap counts as a step of one: 0 after
        // 65535 gives -65535, which becomes 1.
        EXPECT_EQ(static_cast<uint16_t>(sink.packets[i].rtp.sequence - sink.packets[i - 1].rtp.sequence), 1) << i;
        // Equal times are allowed, as stamps rounded to milliseconds may coincide.
        EXPECT_GE(sink.packets[i].timeMs, sink.packets[i - 1].timeMs) << i;
        EXPECT_FALSE(sink.packets[i].payload.empty());
    }
    const QZRTPSequenceTracker& tracker = engine->Streams()[0].tracker;
    EXPECT_EQ(tracker.Lost(), 0u);
    EXPECT_EQ(tracker.Late(), 0u);

    ASSERT_EQ(engine->Pause(), QZR_OK);
    ASSERT_TRUE(Pump([&] { return sink.paused == 1 || Failed(); }));
    const uint32_t pausedAt = sink.packets.back().timeMs;
    sink.packets.clear();
    ASSERT_EQ(engine->Resume(), QZR_OK);
    // The packet count alone would not do: packets from before the pause could reach the cleared
    // list ahead of the PLAY answer.
    ASSERT_TRUE(Pump([&] { return (sink.playing == 2 && sink.packets.size() >= 5) || Failed(); }));
    // Allows the resumed stream to lie up to 50 ms behind the pause: with a pause at 800, a last
    // packet at 750 still passes.
    EXPECT_GE(sink.packets.back().timeMs + 50, pausedAt);
    ASSERT_EQ(engine->Pause(), QZR_OK);
    ASSERT_TRUE(Pump([&] { return sink.paused == 2 || Failed(); }));
    sink.packets.clear();
    ASSERT_EQ(engine->Play(3000, 0xFFFFFFFF), QZR_OK);
    ASSERT_TRUE(Pump([&] { return (sink.playing == 3 && sink.packets.size() >= 10) || Failed(); }));
    // Packets sent before the pause may still be on their way; those after the seek start at 3 s.
    const QZRTSPStreamPacket& last = sink.packets.back();
    EXPECT_GE(last.timeMs, 3000u);
    EXPECT_LT(last.timeMs, 4500u);
    engine->Teardown();
    // Teardown silences the sink, so ending the session on purpose must not show up as an error.
    EXPECT_EQ(sink.error, QZR_OK);
}

// A datagram sent before a seek's PLAY may be read after its answer (it waited at the socket):
// its sequence number comes before the one the answer names, and it is dropped.
TEST_F(RTSPClientEngineLoopback, AfterASeekPacketsFromBeforeThePlayAnswerAreDropped)
{
    OpenAndSetUp("/wav");
    ASSERT_EQ(engine->Play(0, 0xFFFFFFFF), QZR_OK);
    ASSERT_TRUE(Pump([&] { return sink.packets.size() >= 20 || Failed(); }));
    ASSERT_EQ(engine->Pause(), QZR_OK);
    ASSERT_TRUE(Pump([&] { return sink.paused == 1 || Failed(); }));
    // A copy, because the list it comes from is cleared on the next line and its fields are needed
    // later to forge the stale datagram.
    const QZRTSPStreamPacket before = sink.packets.back();
    sink.packets.clear();
    uint16_t staleSequence = 0;
    // Runs while the PLAY answer is being reported, before a packet of the new position has ended
    // the wait for the named sequence number. It captures locals by reference, so no PLAY may be
    // answered after the test body ends.
    sink.onPlaying = [&] {
        const QZRTSPClientEngine::Stream& stream = engine->Streams()[0];
        ASSERT_TRUE(stream.awaitsRtpInfoSeq);
        // One before the number the answer named; the cast keeps the wrap right, so 0 gives 65535.
        staleSequence = static_cast<uint16_t>(stream.rtpInfoSeq - 1);
        QZInterleavedFrame frame;
        frame.channel = 0;
        // Same payload type and source as the real stream, stamped one second on at 44100 Hz, so
        // that the sequence number is what marks it as old.
        frame.data = RtpDatagram(before.rtp.payloadType, staleSequence, before.rtp.timestamp + 44100, before.rtp.ssrc);
        engine->OnFrame(frame);
    };
    ASSERT_EQ(engine->Play(3000, 0xFFFFFFFF), QZR_OK);
    ASSERT_TRUE(Pump([&] { return (sink.playing == 2 && sink.packets.size() >= 10) || Failed(); }));
    ASSERT_EQ(sink.error, QZR_OK);
    for (const QZRTSPStreamPacket& packet : sink.packets)
        EXPECT_NE(packet.rtp.sequence, staleSequence);
    // One past the stale number is exactly the number the answer named, so this also proves that
    // the first valid packet was not dropped with the stale one.
    EXPECT_EQ(sink.packets.front().rtp.sequence, static_cast<uint16_t>(staleSequence + 1));
    EXPECT_GE(sink.packets.front().timeMs, 3000u);
    EXPECT_LT(sink.packets.front().timeMs, 3100u);
    engine->Teardown();
}

TEST_F(RTSPClientEngineLoopback, LiveMountPlaysPCMU)
{
    OpenAndSetUp("/live");
    ASSERT_EQ(sink.headers.size(), 1u);
    // 0 is the static RTP payload type of PCMU.
    EXPECT_EQ(SdpTestNumber(sink.headers[0], "RTPPayloadType"), 0u);
    ASSERT_EQ(engine->Play(0, 0xFFFFFFFF), QZR_OK);
    ASSERT_TRUE(Pump([&] { return sink.packets.size() >= 5 || Failed(); }));
    EXPECT_EQ(sink.packets[0].rtp.payloadType, 0);
    // Checks only that the request could be sent; its answer is not awaited.
    EXPECT_EQ(engine->KeepAlive(), QZR_OK);
    engine->Teardown();
}

TEST_F(RTSPClientEngineLoopback, MissingMountIsAMissingDocument)
{
    // Opens directly, since OpenAndSetUp asserts that no error occurs. OPTIONS succeeds here, and
    // the sink's DESCRIBE is what draws the 404.
    ASSERT_EQ(engine->Open("127.0.0.1", server->Port(), "/missing"), QZR_OK);
    ASSERT_TRUE(Pump([&] { return Failed(); }));
    EXPECT_EQ(sink.error, QZR_DOC_MISSING);
    EXPECT_EQ(sink.failedMethod, "DESCRIBE");
    EXPECT_EQ(sink.failedStatus, 404u);
}

TEST_F(RTSPClientEngineLoopback, AServerThatGoesAwayMidStreamCutsTheStreamShort)
{
    OpenAndSetUp("/wav");
    ASSERT_EQ(engine->Play(0, 0xFFFFFFFF), QZR_OK);
    // Waiting for packets first makes sure the connection is lost during play and not during
    // set-up.
    ASSERT_TRUE(Pump([&] { return sink.packets.size() >= 5 || Failed(); }));
    server->DropClients();
    ASSERT_TRUE(Pump([&] { return Failed(); }));
    EXPECT_EQ(sink.error, QZR_UNEXPECTED_STREAM_END);
}

// Needs no fixture: the mapping is a plain function, so this runs even where the loopback server
// is not available.
TEST(RTSPStatus, Results)
{
    EXPECT_EQ(RTSPStatusResult(200), QZR_OK);
    EXPECT_EQ(RTSPStatusResult(302), QZR_REDIRECTION);
    EXPECT_EQ(RTSPStatusResult(401), QZR_NOT_AUTHORIZED);
    EXPECT_EQ(RTSPStatusResult(404), QZR_DOC_MISSING);
    EXPECT_EQ(RTSPStatusResult(461), QZR_BAD_TRANSPORT);
    EXPECT_EQ(RTSPStatusResult(503), QZR_BAD_SERVER);
}

} // namespace
