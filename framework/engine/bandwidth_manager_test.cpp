// The bandwidth manager: the first estimate, the rule distribution with its reductions,
// leftover and source-level rule book, the recalculation states, bandwidth changes,
// congestion handling, fast-start cut-off and the registration's log lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/bandwidth_test_fixture.h"
#include "framework/interfaces/connection_bw_interfaces.h"
#include "tests/support/engine/recording_log_writer.h"

namespace engine_test {
namespace {

// A connection bandwidth information that answers one value.
class FixedConnectionBW final : public IQZConnectionBWInfo {
public:
    explicit FixedConnectionBW(uint32_t ulValue) : m_ulValue(ulValue) {}
    virtual ~FixedConnectionBW() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZConnectionBWInfo), QZ_QI_ENTRY(IQZConnectionBWInfo)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT AddABDInfo(IQZAutoBWDetection*, IQZPreferredTransport*) override { return QZR_OK; }
    QZRESULT RemoveABDInfo(IQZAutoBWDetection*) override { return QZR_OK; }
    QZRESULT GetConnectionBW(uint32_t& ulBandwidth, bool) override
    {
        ulBandwidth = m_ulValue;
        return QZR_OK;
    }
    QZRESULT AddSink(IQZConnectionBWAdviseSink*) override { return QZR_OK; }
    QZRESULT RemoveSink(IQZConnectionBWAdviseSink*) override { return QZR_OK; }

private:
    uint32_t m_ulValue;
};

using BandwidthManagerTest = BandwidthTest;

TEST_F(BandwidthManagerTest, ConnectionBandwidthGivesEstimateCeilingAndResistance)
{
    struct Case {
        const char* pszBandwidth;
        uint32_t ulFromConnectionInfo;
        uint32_t ulEstimate, ulCeiling, ulResistance;
        bool bFirstGuess;
    } cases[] = {
        {"57600", 0, 50000, 51840, 65000, true},
        {"200000", 0, 180000, 182000, 182000, true},
        {"700000", 0, 630000, 637000, 600000, true},
        {"100000", 0, 85000, 90000, 90000, true},
        {nullptr, 0, 40000, 40000, 65000, false},
        // The connection information wins over the preference.
        {"57600", 115200, 100000, 104000, 104000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszBandwidth ? c.pszBandwidth : "none");
        platform->Preferences()->m_values.erase("Bandwidth");
        if (c.pszBandwidth)
            Pref("Bandwidth", c.pszBandwidth);
        Pref("AccelerationFactor", "2.5");
        FakeEngine* engine = FakeEngine::Make(platform);
        if (c.ulFromConnectionInfo)
            engine->Offer(IID_IQZConnectionBWInfo, new FixedConnectionBW(c.ulFromConnectionInfo));
        QZSM* fresh = QZSM::Create();
        fresh->AddRef();
        fresh->m_ulFlags = 0;
        fresh->InitBandwidthVars(engine);
        EXPECT_EQ(fresh->m_ulEstimate, c.ulEstimate);
        EXPECT_EQ(fresh->m_ulCeiling, c.ulCeiling);
        EXPECT_EQ(fresh->m_ulResistanceRate, c.ulResistance);
        EXPECT_EQ(fresh->m_ulStartingResistance, c.ulResistance);
        EXPECT_EQ(fresh->m_ulStartingAllotment, c.ulEstimate);
        EXPECT_EQ((fresh->m_ulFlags & QZSM::kFirstGuess) != 0, c.bFirstGuess);
        EXPECT_FLOAT_EQ(fresh->m_fAccelerationFactor, 2.5f);
        EXPECT_EQ(fresh->m_ulMaxBandwidth, 10485800u);
        fresh->Release();
        engine->Release();
    }
}

TEST_F(BandwidthManagerTest, OfferSteppedDownToTheThresholdThatFits)
{
    FakeBandwidthStream* stream = Stream(1, {0.0f, 20000.0f, 44000.0f});
    ScriptedNetworkSource* source = Registered({stream});
    ASMStreamInfo* record = Record(source)->StreamAt(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetInitialBandwidth(), 20000u);
    EXPECT_EQ(Record(source)->m_ulMinimumBandwidth, 20000u);

    // The first threshold not below the share, at the cost of the step below.
    EXPECT_EQ(record->DistributeBw(30000), 44000u);
    EXPECT_EQ(record->m_ulCurrentThreshold, 2u);
    EXPECT_EQ(record->m_ulCost, (30000u - 20000u) * 30000u);

    // 44000 exceeds the offer: stepped down to 20000, which cannot be reduced further.
    manager->m_ulOffer = 30000;
    manager->Recalc();
    EXPECT_EQ(record->m_ulCurrentThreshold, 1u);
    EXPECT_EQ(record->m_ulCost, ASMStreamInfo::kCannotReduce);
    EXPECT_EQ(stream->granted, (std::vector<uint32_t>{20000}));
    EXPECT_EQ(stream->gathers, (std::vector<bool>{true, false}));
}

TEST_F(BandwidthManagerTest, ThresholdOneStreamTakesTheLeftover)
{
    FakeBandwidthStream* rated = Stream(1, {0.0f, 20000.0f, 44000.0f});
    FakeBandwidthStream* leftover = Stream(2, {}, 1);
    Registered({rated, leftover});
    manager->m_ulOffer = 30000;
    manager->Recalc();
    EXPECT_EQ(rated->granted, (std::vector<uint32_t>{20000}));
    // The offer less the allotments (20000, and 1 for the leftover stream itself).
    EXPECT_EQ(leftover->granted, (std::vector<uint32_t>{9999}));
}

TEST_F(BandwidthManagerTest, FixedStreamsAboveTheOfferLeaveNothing)
{
    // Every stream is fixed (no share to bias) and together they exceed the offer: the rest
    // of the offer is 0 and the leftover stream gets 0, not a wrapped-around value.
    FakeBandwidthStream* fixed = Stream(1, {}, 64000);
    FakeBandwidthStream* leftover = Stream(2, {}, 1);
    Registered({fixed, leftover});
    manager->m_ulOffer = 30000;
    manager->Recalc();
    EXPECT_EQ(fixed->granted, (std::vector<uint32_t>{64000}));
    EXPECT_EQ(leftover->granted, (std::vector<uint32_t>{0}));

    manager->m_ulOffer = 100000;
    manager->Recalc();
    EXPECT_EQ(leftover->granted.back(), 100000u - 64000u - 1u);
}

TEST_F(BandwidthManagerTest, ThresholdArraysAndIndicesStayInBounds)
{
    struct Case {
        const char* pszName;
        std::vector<float> thresholds;
        uint32_t ulRoom;
        uint32_t ulInitial, ulUpper;
    } cases[] = {
        {"no thresholds", {}, 0, 0, 0},
        {"only threshold 0", {0.0f}, 0, 0, 0},
        {"one threshold", {5000.0f}, 0, 5000, 0},
        {"run of small values", {0.0f, 1.0f, 30000.0f}, 0, 30000, 2},
        {"more written than room", {0.0f, 10000.0f, 20000.0f}, 2, 10000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        FakeBandwidthStream* stream = Stream(1, c.thresholds);
        stream->numThresholds = c.ulRoom;
        ScriptedNetworkSource* source = Registered({stream});
        ASMStreamInfo* record = Record(source)->StreamAt(0);
        EXPECT_EQ(record->GetInitialBandwidth(), c.ulInitial);
        EXPECT_EQ(record->m_ulUpperThreshold, c.ulUpper);
        manager->m_ulOffer = 100;
        manager->Recalc();
        EXPECT_LE(record->m_ulCurrentThreshold, record->m_ulUpperThreshold);
        manager->UnRegisterSource(source);
    }
}

TEST_F(BandwidthManagerTest, BiasTiltsTheShares)
{
    FakeBandwidthStream* favoured = Stream(1, {0.0f, 100000.0f});
    FakeBandwidthStream* plain = Stream(2, {0.0f, 100000.0f});
    FakeBandwidthStream* unbiased = Stream(3, {0.0f, 100000.0f});
    favoured->bias = 15;
    unbiased->hasBias = false;
    ScriptedNetworkSource* source = Registered({favoured, plain, unbiased});
    manager->m_ulOffer = 90000;
    manager->Recalc();
    // Mean bias 5 over the three streams, scale 900 x 2 / 3: 30000 + 10 x 600 for the
    // favoured one, nothing below the mean for the others.
    EXPECT_EQ(Record(source)->StreamAt(0)->m_ulShare, 36000u);
    EXPECT_EQ(Record(source)->StreamAt(1)->m_ulShare, 30000u);
    EXPECT_EQ(Record(source)->StreamAt(2)->m_ulShare, 30000u);
}

TEST_F(BandwidthManagerTest, SourceLevelRuleBookSetsTheStreamsOffers)
{
    SourceScript script;
    script.fileHeader = {{"ASMRuleBook", 0,
                          "#($Bandwidth < 50000),Stream1Bandwidth=20000,Stream2Bandwidth=10000;"
                          "#($Bandwidth >= 50000),Stream1Bandwidth=44000,Stream2Bandwidth=30000;"}};
    FakeBandwidthStream* first = Stream(1, {0.0f, 20000.0f, 44000.0f});
    FakeBandwidthStream* second = Stream(2, {0.0f, 10000.0f, 30000.0f});
    ScriptedNetworkSource* source = Source({first, second}, script);
    ASSERT_EQ(source->DeliverHeaders(), QZR_OK);
    ASSERT_EQ(manager->RegisterSource(source, context), QZR_OK);
    ASSERT_NE(Record(source)->m_pRuleBook, nullptr);

    // 60000 subscribes the book's second rule: the streams are offered 44000 and 30000, and
    // the cheaper reduction (stream 2) meets the offer.
    manager->m_ulOffer = 60000;
    manager->Recalc();
    EXPECT_EQ(Record(source)->m_ulMasterOffer, 60000u);
    EXPECT_EQ(Record(source)->StreamAt(0)->m_ulMasterOffer, 44000u);
    EXPECT_EQ(Record(source)->StreamAt(1)->m_ulMasterOffer, 30000u);
    EXPECT_EQ(first->granted.back(), 44000u);
    EXPECT_EQ(second->granted.back(), 10000u);

    uint32_t bandwidth = 7;
    EXPECT_EQ(GetStreamBW(nullptr, Record(source)->StreamAt(0), bandwidth), QZR_FAIL);
    EXPECT_EQ(bandwidth, 7u);
}

TEST_F(BandwidthManagerTest, RecalculationStatesThroughAPresentation)
{
    FakeBandwidthStream* first = Stream(1, {0.0f, 20000.0f});
    FakeBandwidthStream* second = Stream(2, {0.0f, 30000.0f});
    ScriptedNetworkSource* a = Registered({first});
    ScriptedNetworkSource* b = Registered({second});
    std::vector<uint32_t> grantedIn;
    std::vector<uint32_t> ratedIn;
    for (FakeBandwidthStream* stream : {first, second})
        stream->onGranted = [&] { grantedIn.push_back(manager->m_ulState); };
    for (ScriptedNetworkSource* source : {a, b})
        source->transport->onRate = [&] { ratedIn.push_back(manager->m_ulState); };

    // Rules chosen in state 2, rates distributed in state 3 (the first guess of 40000 shared
    // in proportion to the subscriptions), then idle.
    ASSERT_EQ(manager->RegisterSourcesDone(), QZR_OK);
    EXPECT_EQ(grantedIn, (std::vector<uint32_t>{2, 2}));
    EXPECT_EQ(ratedIn, (std::vector<uint32_t>{3, 3}));
    EXPECT_EQ(manager->m_ulState, QZSM::kStateIdle);
    EXPECT_EQ(a->transport->rates, (std::vector<uint32_t>{16000}));
    EXPECT_EQ(b->transport->rates, (std::vector<uint32_t>{24000}));
    EXPECT_EQ(a->log, (std::vector<std::string>{"EnterBufferedPlay"}));

    // One source leaves: rules again in state 5 (via 4), the rest redistributed, then idle.
    grantedIn.clear();
    ratedIn.clear();
    EXPECT_EQ(manager->UnRegisterSource(b), QZR_OK);
    EXPECT_EQ(grantedIn, (std::vector<uint32_t>{QZSM::kStateSettling}));
    EXPECT_EQ(ratedIn, (std::vector<uint32_t>{QZSM::kStateSettling}));
    EXPECT_EQ(a->transport->rates, (std::vector<uint32_t>{16000, 20000}));
    EXPECT_EQ(manager->m_ulState, QZSM::kStateIdle);
    EXPECT_EQ(manager->m_lNumSources, 1);
    EXPECT_EQ(second->unregistered, 1);
    EXPECT_EQ(manager->UnRegisterSource(b), QZR_OK);

    // Presentation done only once no source is registered.
    manager->m_lReportCounter = 7;
    manager->PresentationDone(nullptr);
    EXPECT_EQ(manager->m_lReportCounter, 7);
    manager->UnRegisterSource(a);
    manager->PresentationDone(nullptr);
    EXPECT_EQ(manager->m_lReportCounter, 2);
    EXPECT_EQ(manager->m_ulEstimate, 0u);
    EXPECT_NE(manager->m_ulFlags & QZSM::kFirstGuess, 0u);
}

TEST_F(BandwidthManagerTest, NotEnoughBandwidthOnlyForLiveSources)
{
    Pref("Bandwidth", "57600");
    ScriptedNetworkSource* source = Registered({Stream(1, {0.0f, 64000.0f})});
    ASSERT_EQ(manager->RegisterSourcesDone(), QZR_OK);
    EXPECT_EQ(Record(source)->m_ulSubscribedBandwidth, 64000u);
    EXPECT_LT(manager->m_ulEstimate, 64000u);
    EXPECT_FALSE(manager->NotEnoughBandwidth());
    source->SetLive(true);
    EXPECT_TRUE(manager->NotEnoughBandwidth());
}

TEST_F(BandwidthManagerTest, ChangeBWLowersAndRaisesTheStreamCap)
{
    Pref("Bandwidth", "200000");
    FakeBandwidthStream* stream = Stream(1, {0.0f, 20000.0f, 44000.0f});
    ScriptedNetworkSource* source = Registered({stream});
    ASSERT_EQ(manager->RegisterSourcesDone(), QZR_OK);
    ASMStreamInfo* record = Record(source)->StreamAt(0);
    ASSERT_EQ(record->m_ulCurrentThreshold, 2u);

    ASSERT_EQ(manager->ChangeBW(20000, source), QZR_OK);
    EXPECT_EQ(record->m_ulUpperThreshold, 1u);
    EXPECT_EQ(record->m_ulCurrentThreshold, 1u);
    EXPECT_EQ(stream->granted.back(), 20000u);
    EXPECT_EQ(manager->m_ulState, QZSM::kStateIdle);

    // Back up: the raise sends 1.15 times the subscribed bandwidth once.
    ASSERT_EQ(manager->ChangeBW(44000, source), QZR_OK);
    EXPECT_EQ(record->m_ulUpperThreshold, 2u);
    EXPECT_EQ(stream->granted.back(), 44000u);
    EXPECT_EQ(source->transport->LastRate(), 50600u);
    EXPECT_EQ(Record(source)->m_ulFlags & (ASMSourceInfo::kRaise | ASMSourceInfo::kChanged), 0u);

    // A bandwidth that matches no threshold, or a source not registered, changes nothing.
    ASSERT_EQ(manager->ChangeBW(12345, source), QZR_OK);
    EXPECT_EQ(record->m_ulUpperThreshold, 2u);
    EXPECT_EQ(manager->ChangeBW(20000, nullptr), QZR_OK);
}

TEST_F(BandwidthManagerTest, CongestionGivesTheHighSharesWhenTheLowCutIsTooDeep)
{
    ScriptedNetworkSource* a = Registered({Stream(1, {}, 30000)});
    ScriptedNetworkSource* b = Registered({Stream(2, {}, 10000)});
    for (ScriptedNetworkSource* source : {a, b}) {
        Record(source)->m_ulDeliveryRate = 100000;
        Record(source)->m_ulFlags |= ASMSourceInfo::kLossReduction;
    }
    Record(a)->m_ulSubscribedBandwidth = 30000;
    Record(b)->m_ulSubscribedBandwidth = 10000;
    manager->m_ulState = QZSM::kStateCongested;
    manager->HandleCongestionState(35000.0f, 48500.0f, 40000);
    EXPECT_EQ(a->transport->rates, (std::vector<uint32_t>{36375}));
    EXPECT_EQ(b->transport->rates, (std::vector<uint32_t>{12125}));
    EXPECT_EQ(Record(a)->m_ulMeasuredCeiling, 36375u);
    EXPECT_EQ(manager->m_ulState, QZSM::kStateIdle);
    EXPECT_EQ(manager->m_lReportCounter, -10);
    EXPECT_EQ(manager->m_ulResistanceRate, 36375u + 12125u);
}

TEST_F(BandwidthManagerTest, FastStartEndsWhenTheBandwidthCannotCarryIt)
{
    // A slow connection ends fast start at the first pass (reason 4).
    Pref("Bandwidth", "57600");
    ScriptedNetworkSource* slow = Registered({Stream(1, {0.0f, 40000.0f})});
    slow->EnterFastStart();
    ASSERT_EQ(manager->RegisterSourcesDone(), QZR_OK);
    EXPECT_FALSE(slow->IsFastStartOn());
    EXPECT_EQ(slow->m_ulZinteraOffReason, 4u);
    manager->UnRegisterSource(slow);
    manager->PresentationDone(nullptr);

    // A fast one keeps it, with its rate capped, until a lossy window ends it (reason 5).
    Pref("Bandwidth", "700000");
    ScriptedNetworkSource* fast = Registered({Stream(2, {0.0f, 64000.0f})});
    fast->EnterFastStart();
    ASSERT_EQ(manager->RegisterSourcesDone(), QZR_OK);
    EXPECT_TRUE(fast->IsFastStartOn());
    EXPECT_DOUBLE_EQ(fast->m_dBandwidthHeadroomRatio, 630000.0 / 64000.0);
    EXPECT_EQ(fast->transport->rates, (std::vector<uint32_t>{256000}));
    EXPECT_EQ(fast->m_ulZinteraDeliveryRate, 256000u);
    for (int i = 0; i < 70; ++i)
        fast->transport->Deliver(1000);
    fast->transport->Lose(29);
    Advance(3001);
    fast->transport->Deliver(1000);
    EXPECT_FALSE(fast->IsFastStartOn());
    EXPECT_EQ(fast->m_ulZinteraOffReason, 5u);
}

TEST_F(BandwidthManagerTest, RegistrationLogsTheURLWithoutItsPassword)
{
    ScopedLogCapture capture;
    ScriptedNetworkSource* source = Source({Stream(1, {}, 64000)});
    source->m_pszURLText = new char[64];
    std::snprintf(source->m_pszURLText, 64, "rtsp://viewer:secret@media.example/clip");
    ASSERT_EQ(manager->RegisterSource(source, context), QZR_OK);
    ASSERT_EQ(manager->UnRegisterSource(source), QZR_OK);
    EXPECT_EQ(capture.writer->Containing("secret"), std::vector<std::string>{});
    EXPECT_EQ(capture.writer->Containing("Register Source").size(), 2u);
    EXPECT_EQ(capture.writer->Containing("rtsp://viewer@media.example/clip").size(), 2u);
}

TEST_F(BandwidthManagerTest, SourcesWithoutBandwidthInfoArePausedAndResumedDirectly)
{
    ScriptedNetworkSource* source = Source({Stream(1, {}, 64000)});
    source->answersTransport = false;
    ASSERT_EQ(manager->RegisterSource(source, context), QZR_OK);
    EXPECT_EQ(Record(source), nullptr);
    EXPECT_EQ(manager->m_lNumSources, 0);
    manager->ChangeAccelerationStatus(source, false, false, 0);
    manager->ChangeAccelerationStatus(source, true, false, 0);
    EXPECT_EQ(source->log, (std::vector<std::string>{"DoPause", "DoResume"}));
}

} // namespace
} // namespace engine_test
