// Re-stamping in key-frame mode onto the warped timeline, forwards; backwards in the reverse
// tests.
#include <gtest/gtest.h>

#include <vector>

#include "framework/engine/velocity_proxy_test_fixture.h"

namespace {

using namespace engine_test;

// Video every 40 ms with a key frame every 600 ms; at 200 % the key-frame interval is 1000 ms:
// a key frame is kept once it is at least 1000 ms past the last kept one on the warped
// timeline, and lands there.
TEST_F(VelocityProxyTest, ForwardKeyFramesAreThinnedAndReStampedPlainAndRTP)
{
    for (const bool rtp : {false, true}) {
        SCOPED_TRACE(rtp ? "RTP" : "plain");
        TearDownProxy();
        FormatScript script;
        script.streams = {VideoStream(0)};
        script.packets = VideoPackets(0, 6000, 40, 15, rtp);
        SetUpProxy(std::move(script));
        m_pProxy->SetVelocity(200, true, false);
        ASSERT_EQ(m_pProxy->GetKeyFrameInterval(), 1000u);

        EXPECT_EQ(Pull(0), (std::vector<uint32_t>{0, 1000, 2000, 3000, 4000, 5000}));
        EXPECT_EQ(m_pContext->Regulator()->anchors,
                  (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1200, 1000}, {2400, 2000}, {3000, 3000},
                                                               {4200, 4000}, {5400, 5000}}));
        for (const ReceivedPacket& packet : m_pResponse->packets) {
            EXPECT_EQ(packet.unASMFlags, 1);
            EXPECT_EQ(packet.unStreamNumber, 0);
        }
        // A re-made RTP packet carries the RTP time of the previous one as it arrived plus the
        // key-frame interval in samples (200 ms at 90 kHz when the header came); a packet
        // that keeps its time (3000) is passed on as it is.
        const std::vector<uint32_t> rtpTimes = {0, 18000, 108000 + 18000, 270000, 270000 + 18000, 378000 + 18000};
        for (size_t i = 0; i < m_pResponse->packets.size(); ++i)
            EXPECT_EQ(m_pResponse->packets[i].ulRTPTime, rtp ? rtpTimes[i] : 0u) << i;
    }
}

TEST_F(VelocityProxyTest, DisabledReStampingKeepsTimesAndEveryKeyFrame)
{
    FormatScript script;
    script.streams = {VideoStream(0)};
    script.packets = VideoPackets(0, 2400, 40, 15);
    SetUpProxy(std::move(script), true,
               [](FakePreferences& prefs) { prefs.SetText("PlaybackVelocity\\DisableRTS", "1"); });
    m_pProxy->SetVelocity(200, true, false);
    EXPECT_EQ(Pull(0), (std::vector<uint32_t>{0, 600, 1200, 1800}));
    EXPECT_TRUE(m_pContext->Regulator()->anchors.empty());
}

TEST_F(VelocityProxyTest, WithoutKeyFrameModeNothingIsReStamped)
{
    FormatScript script;
    script.streams = {VideoStream(0)};
    script.packets = VideoPackets(0, 200, 40, 15);
    SetUpProxy(std::move(script));
    m_pProxy->SetVelocity(400, false, false);
    EXPECT_EQ(Pull(0), (std::vector<uint32_t>{0, 40, 80, 120, 160}));
    EXPECT_TRUE(m_pContext->Regulator()->anchors.empty());
}

// Other streams follow the warped timeline between the anchors but never step back.
TEST_F(VelocityProxyTest, OtherStreamsNeverStepAgainstThePlayingDirection)
{
    FormatScript script;
    script.streams = {VideoStream(0), AudioStream(1)};
    script.packets = {{1, 1500}, {1, 1000}, {1, 2500}};
    SetUpProxy(std::move(script));
    m_pContext->Regulator()->anchors = {{0, 0}, {2000, 1000}};
    m_pProxy->SetVelocity(200, true, false);
    EXPECT_EQ(Pull(1), (std::vector<uint32_t>{750, 750, 1000}));
    EXPECT_EQ(m_pProxy->Record(1)->ulLastReTimeStamp, 1000u);
}

} // namespace

namespace {

using namespace engine_test;

// Moves packets by the offset it was given and hands them back as new packets.
class FakeOffsetHandler final : public IQZPacketTimeOffsetHandler, public CallLog {
public:
    ~FakeOffsetHandler() { QZReleaseAndNull(m_pResponse); }
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZPacketTimeOffsetHandler),
                                      QZ_QI_ENTRY(IQZPacketTimeOffsetHandler)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT Init(IQZPacketTimeOffsetHandlerResponse* pResponse, IQZValues*, IUnknown*) override
    {
        Log("Init");
        if (QZ_FAILED(initResult))
            return initResult;
        pResponse->AddRef();
        QZReleaseAndNull(m_pResponse);
        m_pResponse = pResponse;
        return QZR_OK;
    }
    QZRESULT SetTimeOffset(uint32_t ulOffset, bool bPlus) override
    {
        m_ulOffset = ulOffset;
        m_bPlus = bPlus;
        return Log("SetTimeOffset", ulOffset, bPlus);
    }
    QZRESULT HandlePacket(IQZPacket* pPacket) override
    {
        auto* moved = new CQZPacket;
        moved->AddRef();
        const uint32_t ulTime = pPacket->GetTime();
        moved->Set(nullptr, m_bPlus ? ulTime + m_ulOffset : ulTime - m_ulOffset, pPacket->GetStreamNumber(), 0, 0);
        const QZRESULT res = m_pResponse->TimeOffsetPacketReady(moved);
        moved->Release();
        return res;
    }
    QZRESULT initResult = QZR_OK;

private:
    IQZPacketTimeOffsetHandlerResponse* m_pResponse = nullptr;
    uint32_t m_ulOffset = 0;
    bool m_bPlus = false;
};

TEST_F(VelocityProxyTest, FormatsOffsetHandlerMovesThePacketsWhenItIsReady)
{
    for (const QZRESULT init : {QZR_OK, QZR_FAIL}) {
        TearDownProxy();
        auto* handler = new FakeOffsetHandler;
        handler->AddRef();
        handler->initResult = init;
        FormatScript script;
        script.streams = {VideoStream(0)};
        script.packets = VideoPackets(0, 2400, 40, 15);
        script.pOffsetHandler = handler;
        SetUpProxy(std::move(script));
        m_pProxy->SetVelocity(200, true, false);
        EXPECT_EQ(Pull(0), (std::vector<uint32_t>{0, 1000}));
        EXPECT_EQ(handler->Count("Init"), 1);
        EXPECT_EQ(handler->log.back(), init == QZR_OK ? "SetTimeOffset 200 0" : "Init");
        handler->Release();
    }
}

} // namespace
