/*
 * Runs the file format variant of the proxy over a scripted format and checks what the consumer,
 * the format and the stream records show. A test builds a FormatScript, SetUpProxy connects it to
 * the proxy and carries it through the headers, and Pull requests packets and returns the times
 * that got through the filter. The proxy, format, response and context are members shared through
 * the fixture, so a test that loops over cases calls TearDownProxy before it sets up the next one.
 */
#include "framework/engine/playback_velocity_proxy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/record_source_interfaces.h"
#include "framework/engine/velocity_proxy_test_fixture.h"
#include "framework/runtime/factory_conveniences.h"

namespace {

using namespace engine_test;

// Stream 0 is the one declared, so the packets given should carry stream number 0.
FormatScript OneVideoStream(std::vector<FormatPacket> packets)
{
    FormatScript script;
    script.streams = {VideoStream(0)};
    script.packets = std::move(packets);
    return script;
}

TEST_F(VelocityProxyTest, BuiltInTiersSizeTheKeyFrameInterval)
{
    SetUpProxy(OneVideoStream({}));
    // The interval before any SetVelocity call; the key frame spacing in samples of a new stream
    // record is worked out from it.
    EXPECT_EQ(m_pProxy->GetKeyFrameInterval(), 200u);
    const struct {
        // The expected values follow velocity * 10 / frame rate, with rates 2, 3, 4 and 5 for
        // rising tiers: 599 * 10 / 2 = 2995, while 600 already belongs to the next tier, 600 * 10
        // / 3 = 2000. A negative velocity counts by its magnitude, so -600 gives 2000 as well.
        int32_t velocity;
        uint32_t interval;
    } cases[] = {{100, 500}, {599, 2995}, {600, 2000}, {1200, 3000}, {2000, 4000}, {10000, 20000}, {-600, 2000}};
    for (const auto& c : cases) {
        EXPECT_EQ(m_pProxy->SetVelocity(c.velocity, false, false), QZR_OK);
        EXPECT_EQ(m_pProxy->GetKeyFrameInterval(), c.interval) << c.velocity;
        EXPECT_EQ(m_pProxy->GetVelocity(), c.velocity);
    }
}

// Each case writes the tier preferences and names the interval SetVelocity(1100) gives.
TEST_F(VelocityProxyTest, TierPreferencesAreTakenWholeOrNotAtAll)
{
    struct Case {
        const char* name;
        // The number written to NumVelocityTiers; it may differ from the number of velocities
        // written.
        uint32_t tiers;
        std::vector<uint32_t> velocities;
        // A full table has one rate more than it has tiers: the last one is for velocities beyond
        // the highest bound.
        std::vector<uint32_t> frameRates;
        uint32_t interval;
    };
    const std::vector<uint32_t> twelve = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200};
    const std::vector<uint32_t> thirteen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    // The interval tells which table was used. Rate 11 gives 1100 * 10 / 11 = 1000, so the
    // preferences were taken; the built-in rate 3 gives 1100 * 10 / 3 = 3666, cut down to a whole
    // number. A single bad or missing entry is enough to bring back the built-in table.
    const Case cases[] = {
        // Ten velocities and eleven rates are read: 1100 is beyond the tenth bound (1000).
        {"cut to ten", 12, twelve, thirteen, 1000},
        {"own table", 2, {500, 1000}, {1, 2, 11}, 1000},
        // The built-in table: 1100 lies in the tier of frame rate 3.
        {"velocity 0", 2, {0, 1000}, {1, 2, 11}, 3666},
        {"velocity 10001", 2, {500, 10001}, {1, 2, 11}, 3666},
        {"frame rate 31", 2, {500, 1000}, {1, 31, 11}, 3666},
        {"not rising", 2, {1000, 1000}, {1, 2, 11}, 3666},
        {"frame rate missing", 2, {500, 1000}, {1, 2}, 3666},
        {"no tiers", 0, {500, 1000}, {1, 2, 11}, 3666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh context, as preferences of the case before would otherwise
        // remain: "frame rate missing" depends on FrameRate2 not being there.
        TearDownProxy();
        m_pContext = new VelocityProxyContext;
        m_pContext->AddRef();
        FakePreferences& prefs = m_pContext->Prefs();
        prefs.SetText("PlaybackVelocity\\NumVelocityTiers", std::to_string(c.tiers));
        for (size_t i = 0; i < c.velocities.size(); ++i)
            prefs.SetText("PlaybackVelocity\\Velocity" + std::to_string(i), std::to_string(c.velocities[i]));
        for (size_t i = 0; i < c.frameRates.size(); ++i)
            prefs.SetText("PlaybackVelocity\\FrameRate" + std::to_string(i), std::to_string(c.frameRates[i]));
        // The preferences are in place before the proxy is built. A null format will do, because
        // the interval depends on velocity and tiers alone. This proxy belongs to the round and is
        // released at its end, while the context stays in the fixture's member.
        auto* proxy = new CQZPlaybackVelocityProxyFF(m_pContext, nullptr);
        proxy->AddRef();
        proxy->SetVelocity(1100, false, false);
        EXPECT_EQ(proxy->GetKeyFrameInterval(), c.interval);
        proxy->Release();
    }
}

TEST_F(VelocityProxyTest, HeadersPassToTheConsumerAndMakeTheRecords)
{
    FormatScript script;
    script.streams = {VideoStream(0), AudioStream(1)};
    SetUpProxy(std::move(script));
    // The consumer sees the end of initialization first, then the file header, then one stream
    // header per stream.
    EXPECT_EQ(m_pResponse->log,
              (std::vector<std::string>{"InitDone 0", "FileHeaderReady 0", "StreamHeaderReady 0", "StreamHeaderReady 0"}));
    EXPECT_EQ(m_pProxy->GetStreamCount(), 2u);
    ASSERT_NE(m_pProxy->Record(0), nullptr);
    EXPECT_TRUE(m_pProxy->Record(0)->bVideo);
    EXPECT_EQ(m_pProxy->Record(0)->ulSamplesPerSecond, 90000u);
    // The 200 ms interval in samples of this stream: 90000 * 200 / 1000 = 18000.
    EXPECT_EQ(m_pProxy->Record(0)->ulKeyFrameIntervalSamples, 18000u);
    EXPECT_FALSE(m_pProxy->Record(1)->bVideo);
    EXPECT_EQ(m_pProxy->Record(1)->ulSamplesPerSecond, 20u);
    // The index one past the last stream gives null, so callers can probe a stream number without
    // checking the count first.
    EXPECT_EQ(m_pProxy->Record(2), nullptr);
}

TEST_F(VelocityProxyTest, StreamKindsFromTheMimeType)
{
    // The video kind needs a subtype after the slash. Event types are compared without regard to
    // case and over their full length, so a trailing "2" is enough to miss.
    const struct {
        const char* mimeType;
        bool video;
        bool event;
    } cases[] = {{"video/x", true, false},          {"video/", false, false},
                 {"audio/x-qj-auvela", false, false}, {"Application/X-QJ-Tallivo", false, true},
                 {"application/x-qj-multirate-tallivo", false, true}, {"application/x-qj-tallivo2", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mimeType);
        TearDownProxy();
        FormatScript script;
        script.streams = {{{{"StreamNumber", 0}, {"MimeType", 0, c.mimeType}}, {}}};
        SetUpProxy(std::move(script));
        EXPECT_EQ(m_pProxy->Record(0)->bVideo, c.video);
        EXPECT_EQ(m_pProxy->Record(0)->bEventStream, c.event);
    }
}

// Key frames every fifth packet (0, 200, 400, 600 ...); without a regulator nothing is re-stamped.
TEST_F(VelocityProxyTest, KeyFrameFilterAcrossModeSwitchesAtTwiceTheSpeed)
{
    SetUpProxy(OneVideoStream(VideoPackets(0, 1000, 40, 5)), false);
    m_pProxy->SetVelocity(200, false, false);
    // With key frame mode off, delta frames pass at double velocity too; velocity alone does not
    // start the filter.
    EXPECT_EQ(Pull(0, 3), (std::vector<uint32_t>{0, 40, 80}));
    // Switched on: the packets before the next key frame still pass, then key frames only.
    m_pProxy->SetKeyFrameMode(true);
    // The switch takes effect at a key frame: 120 and 160 still pass, 200 starts the filter, and
    // 240 to 360 are dropped before 400.
    EXPECT_EQ(Pull(0, 4), (std::vector<uint32_t>{120, 160, 200, 400}));
    // Switched off: delta frames are dropped until the next key frame.
    m_pProxy->SetVelocity(200, false, false);
    // The first request after the switch runs past 440 to 560 and delivers key frame 600; from
    // there on the full flow is back.
    EXPECT_EQ(Pull(0, 3), (std::vector<uint32_t>{600, 640, 680}));
}

TEST_F(VelocityProxyTest, EveryPacketPassesAtNormalVelocityInKeyFrameMode)
{
    // The end time is exclusive: 400 / 40 gives ten packets, the last at 360.
    FormatScript script = OneVideoStream(VideoPackets(0, 400, 40, 5));
    script.bOwnVelocity = true;
    SetUpProxy(std::move(script));
    m_pProxy->SetVelocity(100, true, false);
    // Without a count, Pull goes on to the end of the stream, which is why a StreamDone is
    // expected next.
    EXPECT_EQ(Pull(0), (std::vector<uint32_t>{0, 40, 80, 120, 160, 200, 240, 280, 320, 360}));
    EXPECT_EQ(m_pResponse->Count("StreamDone"), 1);
    // At normal velocity the time regulator gets no anchor.
    EXPECT_TRUE(m_pContext->Regulator()->anchors.empty());
    // The format's own velocity was told.
    EXPECT_EQ(m_pFormat->Count("SetVelocity 100 1 0"), 1);
}

TEST_F(VelocityProxyTest, RuleTableDecidesKeyFramesOverTheFlags)
{
    FormatScript script;
    script.streams = {VideoStream(0)};
    // The flags 2 and 3 have the bit of value 2 in common and 1 lacks it, which matches the rules
    // expected to mark key frames.
    script.streams[0].keyFrameFlags = KeyFrameFlagBytes(3, {2, 1, 3});
    // Rules 0 and 2 mark key frames; 1 does not, nor do 3 and 4 beyond the table.
    for (uint16_t i = 0; i < 10; ++i)
        script.packets.push_back({0, i * 40u, 1, static_cast<uint16_t>(i % 5)});
    SetUpProxy(std::move(script), false);
    m_pProxy->SetVelocity(200, true, false);
    // Every packet carries ASM flag 1, yet those of rules 0 and 2 alone get through: packets 0, 2,
    // 5 and 7, at 40 apiece.
    EXPECT_EQ(Pull(0), (std::vector<uint32_t>{0, 80, 200, 280}));
}

TEST_F(VelocityProxyTest, FlaggedPacketAndThoseOfItsTimeAreKeyFrames)
{
    // Packets with the same time belong together, so the flag on the first one at 80 also carries
    // the two unflagged ones after it. The unflagged packets at 40 and 120 have no flagged partner
    // and are dropped.
    SetUpProxy(OneVideoStream({{0, 0, 1}, {0, 0}, {0, 40}, {0, 80, 1}, {0, 80}, {0, 80}, {0, 120}}), false);
    m_pProxy->SetVelocity(200, true, false);
    EXPECT_EQ(Pull(0), (std::vector<uint32_t>{0, 0, 80, 80, 80}));
}

// A table that claims five entries but holds two: rules 2 to 4 are not key frames.
TEST_F(VelocityProxyTest, TruncatedRuleTableKeepsTheEntriesPresent)
{
    FormatScript script;
    script.streams = {VideoStream(0)};
    script.streams[0].keyFrameFlags = {0, 5, 0, 2, 0, 2};
    for (uint16_t i = 0; i < 5; ++i)
        script.packets.push_back({0, i * 40u, 1, i});
    SetUpProxy(std::move(script), false);
    ASSERT_TRUE(m_pProxy->Record(0)->bHasRuleTable);
    // The table is as long as the entries really present, not as long as it claims, so a lookup
    // has to be bounded by this size.
    EXPECT_EQ(m_pProxy->Record(0)->ruleFlags.size(), 2u);
    m_pProxy->SetVelocity(200, true, false);
    // All five packets carry ASM flag 1, so it is the table that drops 80, 120 and 160: a rule
    // beyond its end does not fall back to the flag.
    EXPECT_EQ(Pull(0), (std::vector<uint32_t>{0, 40}));
}

// Returns a packet with one reference for the caller to release. With a size of 0 it has no buffer
// at all, which is the empty case of the back channel test.
IQZPacket* TextPacket(IUnknown* pContext, const void* pData, uint32_t ulSize)
{
    IQZBuffer* buffer = nullptr;
    if (ulSize)
        Bufferize(buffer, pContext, static_cast<const uint8_t*>(pData), ulSize);
    auto* packet = new CQZPacket;
    packet->AddRef();
    packet->Set(buffer, 0, 0, 0, 0);
    // The packet goes on using the buffer after this, so it must hold a reference of its own from
    // Set.
    QZReleaseAndNull(buffer);
    return packet;
}

TEST_F(VelocityProxyTest, BackChannelKeyFrameRequestReachesThePlayer)
{
    SetUpProxy(OneVideoStream({}));
    auto* velocityResponse = new RecordingVelocityResponse;
    velocityResponse->AddRef();
    static const char request[] = "SetKeyFrameMode: TRUE";
    // sizeof counts the terminating NUL, so the request is 22 bytes long and must be recognized
    // with it; "Hello" is sent without one.
    IQZPacket* withNul = TextPacket(m_pContext, request, sizeof request);
    IQZPacket* other = TextPacket(m_pContext, "Hello", 5);
    IQZPacket* empty = TextPacket(m_pContext, nullptr, 0);

    // The cast picks the back channel's PacketReady, which takes just a packet, and not the format
    // response's two-argument one. No velocity response is set yet, so the request has nowhere to
    // go and fails.
    EXPECT_EQ(static_cast<IQZBackChannel*>(m_pProxy)->PacketReady(withNul), QZR_FAIL);
    m_pProxy->InitVelocityControl(velocityResponse);
    velocityResponse->result = QZR_RETRY;
    // The velocity response's own result comes back to the caller, even one such as QZR_RETRY, and
    // the request is used up here: the format does not see it.
    EXPECT_EQ(static_cast<IQZBackChannel*>(m_pProxy)->PacketReady(withNul), QZR_RETRY);
    EXPECT_EQ(velocityResponse->log, (std::vector<std::string>{"UpdateKeyFrameMode 1"}));
    EXPECT_EQ(m_pFormat->Count("BackChannel"), 0);

    // Text that is not a key frame request is the format's business and is passed on to it.
    EXPECT_EQ(static_cast<IQZBackChannel*>(m_pProxy)->PacketReady(other), QZR_OK);
    EXPECT_EQ(m_pFormat->Count("BackChannel Hello"), 1);
    EXPECT_EQ(static_cast<IQZBackChannel*>(m_pProxy)->PacketReady(empty), QZR_FAIL);
    EXPECT_EQ(static_cast<IQZBackChannel*>(m_pProxy)->PacketReady(nullptr), QZR_FAIL);
    // Still the one entry from before: neither the other text nor the empty and null packets
    // reached the velocity response.
    EXPECT_EQ(velocityResponse->log.size(), 1u);

    m_pProxy->CloseVelocityControl();
    EXPECT_EQ(static_cast<IQZBackChannel*>(m_pProxy)->PacketReady(withNul), QZR_FAIL);
    withNul->Release();
    other->Release();
    empty->Release();
    velocityResponse->Release();
}

TEST_F(VelocityProxyTest, QueryVelocityCapsIsNotImplementedWhateverTheFormat)
{
    for (const bool own : {false, true}) {
        for (const bool backwards : {false, true}) {
            TearDownProxy();
            FormatScript script = OneVideoStream({});
            script.bOwnVelocity = own;
            script.bPlaysBackwards = backwards;
            SetUpProxy(std::move(script));
            // A marker address that is compared and never dereferenced; it shows that the proxy
            // leaves the out parameter untouched.
            auto* untouched = reinterpret_cast<IQZPlaybackVelocityCaps*>(0x1);
            IQZPlaybackVelocityCaps* caps = untouched;
            EXPECT_EQ(m_pProxy->QueryVelocityCaps(caps), QZR_NOTIMPL);
            EXPECT_EQ(caps, untouched);
            // A format with its own velocity interface is asked once, yet the caller gets
            // QZR_NOTIMPL in that case too.
            EXPECT_EQ(m_pFormat->Count("QueryVelocityCaps"), own ? 1 : 0);
        }
    }
}

TEST_F(VelocityProxyTest, KeyFrameModeReachesTheFormatAndMarksTheStreams)
{
    FormatScript script = OneVideoStream({});
    script.bOwnVelocity = true;
    SetUpProxy(std::move(script));
    // The mode is off from the start, so this call succeeds without being passed to the format;
    // the switch to true below is.
    EXPECT_EQ(m_pProxy->SetKeyFrameMode(false), QZR_OK);
    EXPECT_EQ(m_pFormat->Count("SetKeyFrameMode"), 0);
    EXPECT_EQ(m_pProxy->SetKeyFrameMode(true), QZR_OK);
    EXPECT_TRUE(m_pProxy->GetKeyFrameMode());
    // The mark makes the stream wait for its next key frame before the change of mode shows in its
    // packets.
    EXPECT_TRUE(m_pProxy->Record(0)->bWaitForKeyFrame);
    EXPECT_EQ(m_pFormat->Count("SetKeyFrameMode 1"), 1);
}

TEST_F(VelocityProxyTest, InterfacesAndClose)
{
    SetUpProxy(OneVideoStream(VideoPackets(0, 400, 40, 5)));
    void* out = nullptr;
    for (const GUID* iid : {&IID_IUnknown, &IID_IQZFileFormatObject, &IID_IQZFormatResponse, &IID_IQZBackChannel,
                            &IID_IQZPlaybackVelocity, &IID_IQZPacketTimeOffsetHandlerResponse}) {
        ASSERT_EQ(m_pProxy->QueryInterface(*iid, &out), QZR_OK);
        static_cast<IUnknown*>(out)->Release();
    }
    EXPECT_EQ(m_pProxy->QueryInterface(IID_IQZRecordSource, &out), QZR_NOINTERFACE);
    // A null out pointer is answered with an error code, even for an interface the proxy has.
    EXPECT_EQ(m_pProxy->QueryInterface(IID_IQZFileFormatObject, nullptr), QZR_NOINTERFACE);
    const char** mimeTypes = nullptr;
    const char** extensions = nullptr;
    const char** openNames = nullptr;
    EXPECT_EQ(m_pProxy->GetFileFormatInfo(mimeTypes, extensions, openNames), QZR_OK);
    EXPECT_STREQ(mimeTypes[0], "application/x-test-format");

    EXPECT_EQ(m_pProxy->Close(), QZR_OK);
    // The file format is closed along with the proxy, unlike the record source of the other
    // variant.
    EXPECT_EQ(m_pFormat->Count("Close"), 1);
    // After Close the proxy refuses further work with QZR_UNEXPECTED, set-up calls included.
    EXPECT_EQ(m_pProxy->GetPacket(0), QZR_UNEXPECTED);
    EXPECT_EQ(m_pProxy->GetFileHeader(), QZR_UNEXPECTED);
    EXPECT_EQ(m_pProxy->InitFileFormat(nullptr, m_pResponse, nullptr), QZR_UNEXPECTED);
}

// Uses no fixture, because the fixture's set-up connects a format. In the refusals below,
// QZR_UNEXPECTED answers calls that need a format, and QZR_FAIL answers null arguments.
TEST(VelocityProxyWithoutFormatTest, SetUpRefusals)
{
    auto* context = new VelocityProxyContext;
    context->AddRef();
    auto* proxy = new CQZPlaybackVelocityProxyFF(context, nullptr);
    proxy->AddRef();
    auto* response = new RecordingFormatResponse;
    response->AddRef();
    EXPECT_EQ(proxy->InitFileFormat(nullptr, response, nullptr), QZR_UNEXPECTED);
    EXPECT_EQ(proxy->Init(nullptr), QZR_FAIL);
    // No initialization was started, so there is none to complete.
    EXPECT_EQ(proxy->InitDone(QZR_OK), QZR_UNEXPECTED);
    EXPECT_EQ(proxy->Seek(0), QZR_UNEXPECTED);
    EXPECT_EQ(proxy->InitFileHeader(nullptr), QZR_FAIL);
    EXPECT_EQ(proxy->InitStreamHeader(nullptr), QZR_FAIL);
    // Released without a Close before it: a proxy that never had a format must be able to go away
    // this way.
    proxy->Release();
    response->Release();
    context->Release();
}

} // namespace
