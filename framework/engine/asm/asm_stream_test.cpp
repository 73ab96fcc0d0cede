/*
 * Drives rule-based stream subscription through real QZStream objects whose headers are built in
 * memory, against a fake platform, player and source. A header's rule book states which rules hold
 * at which bandwidth or packet loss. The tests change those inputs through Grant, the registry
 * statistics or the subscription lock, then compare the subscription calls logged by the source,
 * transport and sinks. TakeLog hands over the source's log and empties it, so each check sees what
 * happened since the previous one. The fixture owns one reference to every stream that MakeStream
 * returns, and a test that releases such a stream itself must clear m_streams first.
 */
#include "framework/engine/asm/asm_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/engine/qz_stream.h"
#include "framework/engine/qz_stream_test_fakes.h"
#include "framework/runtime/qz_packet.h"

namespace {

using stream_test::FakeLinkSource;
using stream_test::FakeStreamPlayer;
using stream_test::MakeHeader;
using Log = std::vector<std::string>;

// The "Stream1" part must agree with the StreamNumber 1 that MakeStream puts into the header,
// because the statistics the tests change lie under this key.
constexpr const char* kStreamKey = "player0.source0.Stream1";
// Rule 0 above 5000 bit/s, rule 1 below.
constexpr const char* kTwoRates =
    "#($Bandwidth>=5000),AverageBandwidth=5000,PreData=700;#($Bandwidth<5000),AverageBandwidth=1000,PreData=200;";

// Logs a call before answering with the preset result, so a sink that fails still shows that it
// was reached. Its reference count starts at 0, hence the AddRef after each new.
class RecordingSink final : public IQZASMStreamSink {
public:
    virtual ~RecordingSink() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {QZ_QI_UNKNOWN_ENTRY(IQZASMStreamSink), QZ_QI_ENTRY(IQZASMStreamSink)};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
    QZRESULT RuleSubscribed(uint16_t unRule) override
    {
        calls.push_back("Subscribed " + std::to_string(unRule));
        return result;
    }
    QZRESULT RuleUnsubscribed(uint16_t unRule) override
    {
        calls.push_back("Unsubscribed " + std::to_string(unRule));
        return result;
    }
    Log calls;
    // Answered by both callbacks; a test sets a failure here to see whether it reaches the caller
    // of Subscribe.
    QZRESULT result = QZR_OK;
};

class RuleStreamTest : public ::testing::Test {
protected:
    // Creates the statistics with value 0 before a stream exists, so a test needs to set just the
    // values it is about.
    RuleStreamTest()
    {
        m_pPlatform = engine_test::FakeMediaPlatform::Make();
        m_pRegistry = m_pPlatform->Registry();
        m_pPlayer = new FakeStreamPlayer(m_pPlatform);
        m_pPlayer->AddRef();
        m_pSource = new FakeLinkSource(m_pPlayer, m_pRegistry);
        m_pSource->AddRef();
        m_pRegistry->AddComp(kStreamKey);
        m_pRegistry->AddInt("player0.source0.Stream1.received", 0);
        m_pRegistry->AddInt("player0.source0.Stream1.lost", 0);
        m_pRegistry->AddInt("player0.source0.Stream1.ClipBandwidth", 0);
        m_pRegistry->AddInt("player0.StreamSwitchOccured", 0);
    }
    // Streams go first because they were initialised with the source and the player; the platform
    // is closed and released last, after all objects built on it.
    ~RuleStreamTest() override
    {
        for (QZStream* pStream : m_streams)
            pStream->Release();
        m_pSource->Release();
        m_pPlayer->Release();
        m_pPlatform->Close();
        m_pPlatform->Release();
    }

    // A stream 1 with the header's texts and numbers (stream number added).
    QZStream* MakeStream(std::initializer_list<std::pair<const char*, const char*>> texts,
                         std::initializer_list<std::pair<const char*, uint32_t>> numbers = {})
    {
        IQZValues* pHeader = MakeHeader(numbers, texts, m_pPlatform);
        pHeader->SetPropertyULONG32("StreamNumber", 1);
        auto* pStream = new QZStream;
        pStream->AddRef();
        // A failing Init is reported as a test failure but does not stop the helper, so the stream
        // is still handed out and released at teardown.
        EXPECT_EQ(pStream->Init(static_cast<IQZPlayer*>(m_pPlayer), m_pSource, pHeader, nullptr), QZR_OK);
        pHeader->Release();
        // The reference from AddRef above passes to this list; the caller gets a borrowed pointer
        // that it must not release while it is listed here.
        m_streams.push_back(pStream);
        return pStream;
    }
    QZStream* MakeStream(const char* pszRuleBook)
    {
        return MakeStream({{"ASMRuleBook", pszRuleBook}, {"MimeType", "video/x-test"}});
    }

    // The rule stream's interface, with the reference the query added dropped (the stream holds one).
    template <class I>
    static I* Rules(QZStream* pStream, const GUID& iid)
    {
        void* pOut = nullptr;
        EXPECT_EQ(pStream->QueryInterface(iid, &pOut), QZR_OK);
        auto* pInterface = static_cast<I*>(pOut);
        pInterface->Release();
        return pInterface;
    }
    static QZASMStream* Stream(QZStream* pStream)
    {
        // The downcast relies on the stream answering this IID with a QZASMStream object; any
        // other implementation of the interface would make it undefined.
        return static_cast<QZASMStream*>(Rules<IQZASMStream2>(pStream, IID_IQZASMStream2));
    }

    // SetBandwidthUsage takes the bandwidth by reference and replaces it with what the subscribed
    // rules use. With kTwoRates, Grant(2000) therefore returns 1000, the AverageBandwidth of rule
    // 1, and not the 2000 offered.
    uint32_t Grant(QZStream* pStream, uint32_t ulBandwidth, bool* pTimeStamped = nullptr)
    {
        bool bTimeStamped = false;
        EXPECT_EQ(Stream(pStream)->SetBandwidthUsage(ulBandwidth, bTimeStamped), QZR_OK);
        if (pTimeStamped)
            *pTimeStamped = bTimeStamped;
        return ulBandwidth;
    }

    // The preset -1 makes a missing entry differ from one that holds 0.
    int32_t RegistryInt(const char* pszName)
    {
        int32_t lValue = -1;
        m_pRegistry->GetIntByName(pszName, lValue);
        return lValue;
    }

    engine_test::FakeMediaPlatform* m_pPlatform = nullptr;
    // Borrowed from the platform: the fixture does not release it, so it must not be used after
    // the platform is gone.
    IQZRegistry* m_pRegistry = nullptr;
    FakeStreamPlayer* m_pPlayer = nullptr;
    FakeLinkSource* m_pSource = nullptr;
    // One owned reference per entry, released in the destructor. Clearing the list releases
    // nothing, it just hands that duty to the test.
    std::vector<QZStream*> m_streams;
};

// A fixed bandwidth exists when the rules do not depend on the bandwidth: it is then the sum over
// the rules, 1000 + 2000 = 3000. kTwoRates has conditions on $Bandwidth, so it fails even though
// the header gives 64000.
TEST_F(RuleStreamTest, FixedBandwidthFromTheHeader)
{
    struct Case {
        const char* ruleBook;
        uint32_t avgBitRate;
        QZRESULT result;
        uint32_t fixed;
    } cases[] = {
        {nullptr, 64000, QZR_OK, 64000},
        {nullptr, 0, QZR_FAIL, 0},
        // Every rule time-stamp delivered: whatever bandwidth is left over.
        {"TimeStampDelivery=T;TimeStampDelivery=1;", 0, QZR_OK, 1},
        {"AverageBandwidth=1000;AverageBandwidth=2000;", 0, QZR_OK, 3000},
        // Rule 0 without a bandwidth of its own takes the header's.
        {"PreData=10;AverageBandwidth=2000;", 500, QZR_OK, 2500},
        {"TimeStampDelivery=F;AverageBandwidth=2000;", 500, QZR_OK, 2500},
        {kTwoRates, 64000, QZR_FAIL, 0},
    };
    for (const Case& c : cases) {
        m_pSource->local = false;
        QZStream* pStream = c.ruleBook ? MakeStream({{"ASMRuleBook", c.ruleBook}}, {{"AvgBitRate", c.avgBitRate}})
                                       : MakeStream({}, {{"AvgBitRate", c.avgBitRate}});
        // The preset 77 appears in no row, so the rows that expect 0 prove that the output is
        // written on failure too.
        uint32_t ulFixed = 77;
        EXPECT_EQ(Stream(pStream)->GetFixedBandwidth(ulFixed), c.result) << (c.ruleBook ? c.ruleBook : "no book");
        EXPECT_EQ(ulFixed, c.fixed) << (c.ruleBook ? c.ruleBook : "no book");
    }
}

// The fake source is local unless a test says otherwise, and a local source gets its rules at
// construction without waiting for a grant. Unlimited bandwidth satisfies $Bandwidth>=5000, so
// rule 0 is taken with its 5000 bit/s and PreData 700.
TEST_F(RuleStreamTest, LocalSourceSubscribesWhatUnlimitedBandwidthAllows)
{
    QZStream* pStream = MakeStream(kTwoRates);
    // Log entries read as call, stream number, rule number.
    EXPECT_EQ(m_pSource->TakeLog(), (Log{"Subscribe 1 0"}));
    QZASMStream* pRules = Stream(pStream);
    uint32_t ulBandwidth = 0;
    EXPECT_EQ(pRules->GetBandwidth(ulBandwidth), QZR_OK);
    EXPECT_EQ(ulBandwidth, 5000u);
    uint32_t ulPreData = 0;
    EXPECT_EQ(pRules->GetPreData(ulPreData), QZR_OK);
    EXPECT_EQ(ulPreData, 700u);

    // Later changes reach the source and the sinks in rule order.
    auto* pSink = new RecordingSink;
    pSink->AddRef();
    ASSERT_EQ(pRules->AddStreamSink(pSink), QZR_OK);
    // 2000 is below 5000, so rule 0 goes off and rule 1 comes on; the 3000 granted further down
    // still selects rule 1 and must cause no call.
    EXPECT_EQ(Grant(pStream, 2000), 1000u);
    EXPECT_EQ(m_pSource->TakeLog(), (Log{"Unsubscribe 1 0", "Subscribe 1 1"}));
    EXPECT_EQ(pSink->calls, (Log{"Unsubscribed 0", "Subscribed 1"}));
    EXPECT_EQ(Grant(pStream, 3000), 1000u);
    EXPECT_TRUE(m_pSource->TakeLog().empty()) << "unchanged rules are left alone";
    EXPECT_EQ(pRules->RemoveStreamSink(pSink), QZR_OK);
    pSink->Release();
}

// Two combinations subscribe without a grant: a local source that is not simulated, and a qja
// source together with the audio type. The last two rows show that neither half of the second pair
// is enough alone.
TEST_F(RuleStreamTest, WhoSubscribesAtConstruction)
{
    struct Case {
        bool local;
        bool simulated;
        bool qja;
        const char* mimeType;
        Log subscribed;
    } cases[] = {
        {true, false, false, "video/x-test", {"Subscribe 1 0"}},
        {true, true, false, "video/x-test", {}},
        {false, false, true, "audio/x-qj-auvela", {"Subscribe 1 0"}},
        {false, false, true, "video/x-test", {}},
        {false, false, false, "audio/x-qj-auvela", {}},
    };
    for (const Case& c : cases) {
        m_pSource->local = c.local;
        m_pSource->simulated = c.simulated;
        m_pSource->qja = c.qja;
        MakeStream({{"ASMRuleBook", kTwoRates}, {"MimeType", c.mimeType}});
        // Streams of earlier rows stay alive until teardown; taking the log in each row keeps
        // their subscriptions out of the next comparison.
        EXPECT_EQ(m_pSource->TakeLog(), c.subscribed) << c.local << c.simulated << c.qja << " " << c.mimeType;
    }
}

// The loss is read from the registry by a check that recurs each second of pumped time, but it
// changes subscriptions only after a bandwidth was granted. 10 lost beside 100 received lies above
// the 5 percent limit and selects rule 1; 0 lost selects rule 0.
TEST_F(RuleStreamTest, NetworkLossCheckRunsEverySecondOnceNegotiated)
{
    m_pSource->local = false;
    QZStream* pStream = MakeStream("#($PacketLoss<5),AverageBandwidth=5000;#($PacketLoss>=5),AverageBandwidth=1000;");
    m_pRegistry->SetIntByName("player0.source0.Stream1.received", 100);
    m_pRegistry->SetIntByName("player0.source0.Stream1.lost", 10);
    m_pPlatform->Pump(1000);
    EXPECT_TRUE(m_pSource->TakeLog().empty()) << "not negotiated yet";

    m_pRegistry->SetIntByName("player0.source0.Stream1.lost", 0);
    EXPECT_EQ(Grant(pStream, 10000), 5000u);
    EXPECT_EQ(m_pSource->TakeLog(), (Log{"Subscribe 1 0"}));

    m_pRegistry->SetIntByName("player0.source0.Stream1.lost", 10);
    // One millisecond short of the period, so the single one pumped next is what triggers the
    // check.
    m_pPlatform->Pump(999);
    EXPECT_TRUE(m_pSource->TakeLog().empty());
    m_pPlatform->Pump(1);
    EXPECT_EQ(m_pSource->TakeLog(), (Log{"Unsubscribe 1 0", "Subscribe 1 1"}));

    // Received 0 counts as no loss.
    m_pRegistry->SetIntByName("player0.source0.Stream1.received", 0);
    m_pPlatform->Pump(1000);
    // Calls follow the rule number, not the kind of change: here the Subscribe of rule 0 comes
    // before the Unsubscribe of rule 1, while the step down above had the opposite order.
    EXPECT_EQ(m_pSource->TakeLog(), (Log{"Subscribe 1 0", "Unsubscribe 1 1"}));

    EXPECT_EQ(Stream(pStream)->UnRegister(), QZR_OK);
    // Lost is still 10, so with 100 received a running check would switch to rule 1 again. Without
    // this line the log would stay empty whether or not the check had stopped.
    m_pRegistry->SetIntByName("player0.source0.Stream1.received", 100);
    m_pPlatform->Pump(3000);
    EXPECT_TRUE(m_pSource->TakeLog().empty()) << "no check after UnRegister";
}

// With a transport that takes rule changes, one bandwidth change becomes one call holding all its
// rules, written as stream:rule with + for on and - for off. Gathering diverts the changes into a
// list until they are flushed.
TEST_F(RuleStreamTest, RuleChangesGoToTheTransportAtOnce)
{
    m_pSource->local = false;
    stream_test::FakeRuleChange* pTransport = m_pSource->OfferRuleChange();
    QZStream* pStream = MakeStream(kTwoRates);

    EXPECT_EQ(Grant(pStream, 6000), 5000u);
    EXPECT_EQ(pTransport->calls, (Log{"RuleChange 1:0+"}));
    EXPECT_TRUE(m_pSource->TakeLog().empty()) << "no direct Subscribe with a transport";

    auto* pRules = Rules<IQZAtomicRuleGather>(pStream, IID_IQZAtomicRuleGather);
    CQZSimpleList gathered;
    // From here to RuleGather(nullptr) changes are put into this list, so it must outlive the
    // gathering. The grant of 1000 adds two records, rule 0 off and rule 1 on.
    pRules->RuleGather(&gathered);
    Grant(pStream, 1000);
    EXPECT_EQ(gathered.GetCount(), 2);
    EXPECT_EQ(pTransport->calls.size(), 1u) << "gathered changes wait for the flush";
    pRules->RuleGather(nullptr);
    // Gathering has ended before the flush; both records then go out in a single RuleChange call.
    // Records still in the list afterwards are the test's to delete.
    EXPECT_EQ(pRules->RuleFlush(&gathered), QZR_OK);
    EXPECT_EQ(pTransport->calls.back(), "RuleChange 1:0- 1:1+");
    while (!gathered.IsEmpty())
        delete static_cast<QZRuleChangeRecord*>(gathered.RemoveHead());
}

// The list is empty, so the failure comes from the absent transport and not from a change that
// could not be sent.
TEST_F(RuleStreamTest, WithoutTransportFlushFails)
{
    QZStream* pStream = MakeStream(kTwoRates);
    CQZSimpleList changes;
    EXPECT_EQ(Rules<IQZAtomicRuleGather>(pStream, IID_IQZAtomicRuleGather)->RuleFlush(&changes), QZR_FAIL);
}

// Locking with rule 0 subscribed turns rule 1 off, and Enable then reports success without effect.
// At 1000 bit/s rule 0 no longer holds and rule 1 may not be taken, so nothing is subscribed and
// the bandwidth used is 0.
TEST_F(RuleStreamTest, LockKeepsUnsubscribedRulesOffUntilUnlock)
{
    m_pSource->local = false;
    QZStream* pStream = MakeStream(kTwoRates);
    QZASMStream* pRules = Stream(pStream);
    EXPECT_EQ(Grant(pStream, 6000), 5000u);
    m_pSource->TakeLog();

    EXPECT_EQ(pRules->LockSubscriptions(), QZR_OK);
    EXPECT_TRUE(pRules->AreSubscriptionsLocked());
    EXPECT_EQ(pRules->IsEnabled(0), 1);
    EXPECT_EQ(pRules->IsEnabled(1), 0);
    EXPECT_EQ(pRules->Enable(1), QZR_OK);
    EXPECT_EQ(pRules->IsEnabled(1), 0) << "stays off while locked";
    EXPECT_EQ(Grant(pStream, 1000), 0u);
    EXPECT_EQ(m_pSource->TakeLog(), (Log{"Unsubscribe 1 0"}));

    EXPECT_EQ(pRules->UnlockSubscriptions(), QZR_OK);
    // A second unlock, with nothing locked any more, still succeeds.
    EXPECT_EQ(pRules->UnlockSubscriptions(), QZR_OK);
    EXPECT_FALSE(pRules->AreSubscriptionsLocked());
    EXPECT_EQ(pRules->IsEnabled(1), 1);
    // The same grant that gave 0 under the lock now takes rule 1, which shows that unlocking made
    // the rule available again.
    EXPECT_EQ(Grant(pStream, 1000), 1000u);
    EXPECT_EQ(m_pSource->TakeLog(), (Log{"Subscribe 1 1"}));

    EXPECT_EQ(pRules->Disable(0), QZR_OK);
    EXPECT_EQ(pRules->IsEnabled(0), 0);
}

// Before the first grant no rule is subscribed, so a lock applied at once would have to turn off
// all of them. It waits instead: rule 1 is still enabled after the call and goes off once the
// grant of 6000 has chosen rule 0.
TEST_F(RuleStreamTest, LockBeforeTheFirstEvaluationTakesEffectThere)
{
    m_pSource->local = false;
    QZStream* pStream = MakeStream(kTwoRates);
    QZASMStream* pRules = Stream(pStream);
    EXPECT_EQ(pRules->LockSubscriptions(), QZR_OK);
    EXPECT_EQ(pRules->IsEnabled(1), 1);
    EXPECT_EQ(Grant(pStream, 6000), 5000u);
    EXPECT_EQ(pRules->IsEnabled(1), 0);
    EXPECT_EQ(Grant(pStream, 1000), 0u);
}

// Without rules there is nothing to lock, and any rule asked about counts as enabled.
// SetBandwidthUsage succeeds but leaves both arguments alone, which the presets 123 and true make
// visible; GetBandwidth falls back on the header's AvgBitRate.
TEST_F(RuleStreamTest, WithoutRuleBook)
{
    QZStream* pStream = MakeStream({}, {{"AvgBitRate", 64000}});
    QZASMStream* pRules = Stream(pStream);
    EXPECT_EQ(pRules->LockSubscriptions(), QZR_FAIL);
    EXPECT_EQ(pRules->UnlockSubscriptions(), QZR_FAIL);
    EXPECT_EQ(pRules->IsEnabled(0), 1);
    EXPECT_EQ(pRules->ReCompute(), QZR_OK);
    uint32_t ulBandwidth = 123;
    bool bTimeStamped = true;
    EXPECT_EQ(pRules->SetBandwidthUsage(ulBandwidth, bTimeStamped), QZR_OK);
    EXPECT_EQ(ulBandwidth, 123u);
    EXPECT_TRUE(bTimeStamped);
    EXPECT_EQ(pRules->GetBandwidth(ulBandwidth), QZR_OK);
    EXPECT_EQ(ulBandwidth, 64000u);
    EXPECT_TRUE(m_pSource->TakeLog().empty());
}

// GetNumThresholds answers the room needed, which may exceed the number of thresholds filled in:
// the last row asks for 5 places and uses 3. Rules without conditions give one step at their sum,
// 1000 + 2000 = 3000.
TEST_F(RuleStreamTest, ThresholdsFitTheCountAnswered)
{
    struct Case {
        const char* ruleBook;
        uint32_t count;
        std::vector<float> thresholds;
    } cases[] = {
        {nullptr, 1, {0.0f}},
        {"AverageBandwidth=1000;AverageBandwidth=2000;", 2, {0.0f, 3000.0f}},
        {"#($Bandwidth<5000),AverageBandwidth=1000;#($Bandwidth>=5000),AverageBandwidth=5000;", 5,
         {0.0f, 1000.0f, 5000.0f}},
    };
    for (const Case& c : cases) {
        m_pSource->local = false;
        QZStream* pStream = c.ruleBook ? MakeStream(c.ruleBook) : MakeStream({}, {{"AvgBitRate", 100}});
        auto* pNegotiator = Rules<IQZStreamBandwidthNegotiator>(pStream, IID_IQZStreamBandwidthNegotiator);
        const uint32_t ulRoom = pNegotiator->GetNumThresholds();
        EXPECT_EQ(ulRoom, c.count) << (c.ruleBook ? c.ruleBook : "no book");
        // One element more than the answered room, filled with -1, which no row expects as a
        // threshold; it must survive the call.
        std::vector<float> values(ulRoom + 1, -1.0f);
        uint32_t ulCount = 0;
        EXPECT_EQ(pNegotiator->GetThresholdInfo(values.data(), ulCount), QZR_OK);
        EXPECT_EQ(values[ulRoom], -1.0f) << "written past the count answered";
        values.resize(ulCount);
        EXPECT_EQ(values, c.thresholds) << (c.ruleBook ? c.ruleBook : "no book");
    }
}

// At bandwidth 0 the first book still has a rule that holds, $Bandwidth<5000, and ReCompute
// succeeds. In the second book neither condition holds at 0, so it fails and also turns the
// disabled rule 1 on again.
TEST_F(RuleStreamTest, ReComputeEnablesEverythingWhenNoRuleIsLeftAtZero)
{
    m_pSource->local = false;
    QZStream* pOn = MakeStream("#($Bandwidth<5000),AverageBandwidth=1;#($Bandwidth>=5000),AverageBandwidth=5;");
    EXPECT_EQ(Stream(pOn)->ReCompute(), QZR_OK);

    QZStream* pOff = MakeStream("#($Bandwidth>1000),AverageBandwidth=1;#($Bandwidth>=5000),AverageBandwidth=5;");
    QZASMStream* pRules = Stream(pOff);
    pRules->Disable(1);
    EXPECT_EQ(pRules->IsEnabled(1), 0);
    EXPECT_EQ(pRules->ReCompute(), QZR_FAIL);
    EXPECT_EQ(pRules->IsEnabled(1), 1);
}

// Adding null, adding a sink twice and removing an unknown sink are refused. The rest checks the
// order of notification: the source is asked first and the sinks follow if it succeeded, and a
// failure of either reaches the caller.
TEST_F(RuleStreamTest, SinkAndSourceFailures)
{
    m_pSource->local = false;
    QZStream* pStream = MakeStream(kTwoRates);
    QZASMStream* pRules = Stream(pStream);
    EXPECT_EQ(pRules->AddStreamSink(nullptr), QZR_UNEXPECTED);
    auto* pSink = new RecordingSink;
    pSink->AddRef();
    EXPECT_EQ(pRules->RemoveStreamSink(pSink), QZR_UNEXPECTED);
    EXPECT_EQ(pRules->AddStreamSink(pSink), QZR_OK);
    EXPECT_EQ(pRules->AddStreamSink(pSink), QZR_UNEXPECTED);

    pSink->result = QZR_INVALID_OPERATION;
    EXPECT_EQ(pRules->Subscribe(1), QZR_INVALID_OPERATION);
    m_pSource->subscribeResult = QZR_OUTOFMEMORY;
    pSink->calls.clear();
    // The sink would still answer QZR_INVALID_OPERATION, so getting the source's code back shows
    // which of the two was asked first.
    EXPECT_EQ(pRules->Unsubscribe(1), QZR_OUTOFMEMORY);
    EXPECT_TRUE(pSink->calls.empty()) << "a failing source stops before the sinks";
    // The sink map's reference goes with the stream.
    m_streams.clear();
    // The list was cleared without releasing, so this drops the fixture's reference and teardown
    // does not release the stream a second time. The sink's count of 0 afterwards proves that the
    // stream's own reference to it is gone.
    pStream->Release();
    EXPECT_EQ(pSink->Release(), 0u);
}

// The statistics flag is set before the stream is made because the local source already selects a
// rule, and so writes the values, during construction.
TEST_F(RuleStreamTest, ClipBandwidthWrittenWhenItsStatisticsAreOn)
{
    m_pSource->clipBandwidthStats = true;
    MakeStream(kTwoRates);
    EXPECT_EQ(RegistryInt("player0.source0.Stream1.ClipBandwidth"), 5000);
    EXPECT_EQ(RegistryInt("player0.StreamSwitchOccured"), 1);

    m_pRegistry->SetIntByName("player0.StreamSwitchOccured", 0);
    m_pSource->clipBandwidthStats = false;
    QZStream* pStream = MakeStream(kTwoRates);
    // Construction alone would select 5000 again, the value already stored. The step to 1000 makes
    // an unwanted write to ClipBandwidth visible.
    Grant(pStream, 1000);
    EXPECT_EQ(RegistryInt("player0.source0.Stream1.ClipBandwidth"), 5000);
    EXPECT_EQ(RegistryInt("player0.StreamSwitchOccured"), 0);
}

// Rule 0 names no bandwidth and the header has none either, so its grant uses 0. The flag must
// follow the subscribed rule in both directions, in the output argument as well as in the stream's
// own answer.
TEST_F(RuleStreamTest, TimeStampDeliveryOfTheSubscribedRules)
{
    m_pSource->local = false;
    QZStream* pStream = MakeStream("#($Bandwidth>=5000),TimeStampDelivery=T;#($Bandwidth<5000),AverageBandwidth=1000;");
    bool bTimeStamped = false;
    EXPECT_EQ(Grant(pStream, 6000, &bTimeStamped), 0u);
    EXPECT_TRUE(bTimeStamped);
    EXPECT_TRUE(pStream->IsTimeStampDelivery());
    EXPECT_EQ(Grant(pStream, 1000, &bTimeStamped), 1000u);
    EXPECT_FALSE(bTimeStamped);
    EXPECT_FALSE(pStream->IsTimeStampDelivery());
}

// Rule 0 was already subscribed at the first source and the grant selects it again. The new source
// still gets a Subscribe, so the reset forgets the old subscriptions, and the old source gets no
// Unsubscribe.
TEST_F(RuleStreamTest, ResetSourceSubscribesAgainAtTheNewOne)
{
    QZStream* pStream = MakeStream(kTwoRates);
    auto* pOther = new FakeLinkSource(m_pPlayer, m_pRegistry);
    pOther->AddRef();
    EXPECT_EQ(pStream->ResetASMSource(pOther), QZR_OK);
    Grant(pStream, 6000);
    EXPECT_EQ(pOther->TakeLog(), (Log{"Subscribe 1 0"}));
    EXPECT_EQ(m_pSource->TakeLog(), (Log{"Subscribe 1 0"})) << "only the construction's subscription";
    m_streams.clear();
    // The stream goes while the test still holds the source it was reset to; that source is
    // unknown to the fixture and must be released here.
    pStream->Release();
    pOther->Release();
}

// A packet of the rule with the ASM flags.
IQZPacket* MakePacket(uint16_t unRule, uint8_t unFlags)
{
    // The packet has no buffer, and the caller owns the one reference it is returned with.
    auto* pPacket = new CQZPacket;
    pPacket->AddRef();
    pPacket->Set(nullptr, 1000, 1, unFlags, unRule);
    return pPacket;
}

// Flag 0x2 marks a rule's switch-off. Such a packet is not delivered, and it ends the stream at
// once if the header's EndOneRuleEndAll says so or, without that entry, if the MIME type does,
// compared without regard to case. Without a rule book the first packet ends the stream; a rule
// number past the count is delivered whatever its flags.
TEST_F(RuleStreamTest, PacketsAfterTheEndTime)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> texts;
        std::vector<std::pair<const char*, uint32_t>> numbers;
        uint16_t rule;
        uint8_t flags;
        bool deliver;
        bool end;
    } cases[] = {
        {"no rule book", {{"MimeType", "video/x-qj-vistrel"}}, {}, 0, 0, false, true},
        {"rule past the count", {{"ASMRuleBook", "A=1;A=2;A=3;"}}, {}, 7, 0x2, true, false},
        {"subscribed rule", {{"ASMRuleBook", "A=1;A=2;A=3;"}}, {}, 0, 0, true, false},
        {"switch-off on a plain type",
         {{"ASMRuleBook", "A=1;A=2;A=3;"}, {"MimeType", "video/x-test"}}, {}, 1, 0x2, false, false},
        {"switch-off where one rule ends all",
         {{"ASMRuleBook", "A=1;A=2;A=3;"}, {"MimeType", "VIDEO/X-QJ-VISTREL"}}, {}, 1, 0x2, false, true},
        {"EndOneRuleEndAll 0 wins over the type",
         {{"ASMRuleBook", "A=1;A=2;A=3;"}, {"MimeType", "video/x-qj-vistrel"}}, {{"EndOneRuleEndAll", 0}}, 1, 0x2,
         false, false},
        {"EndOneRuleEndAll 1 on a plain type",
         {{"ASMRuleBook", "A=1;A=2;A=3;"}, {"MimeType", "video/x-test"}}, {{"EndOneRuleEndAll", 1}}, 1, 0x2, false,
         true},
    };
    for (const Case& c : cases) {
        IQZValues* pHeader = MakeHeader({}, {}, m_pPlatform);
        for (const auto& text : c.texts)
            SetCStringPropertyCCF(pHeader, text.first, text.second, m_pPlatform);
        for (const auto& number : c.numbers)
            pHeader->SetPropertyULONG32(number.first, number.second);
        pHeader->SetPropertyULONG32("StreamNumber", 1);
        // Built by hand instead of through MakeStream and released in each pass, so it never
        // enters m_streams.
        auto* pStream = new QZStream;
        pStream->AddRef();
        pStream->Init(static_cast<IQZPlayer*>(m_pPlayer), m_pSource, pHeader, nullptr);
        pHeader->Release();

        IQZPacket* pPacket = MakePacket(c.rule, c.flags);
        // Both outputs start as the opposite of what is expected, so a value that was not written
        // fails the check.
        bool bDeliver = !c.deliver;
        bool bEnd = !c.end;
        pStream->PostEndTimePacket(pPacket, bDeliver, bEnd);
        EXPECT_EQ(bDeliver, c.deliver) << c.name;
        EXPECT_EQ(bEnd, c.end) << c.name;
        pPacket->Release();
        pStream->Release();
    }
}

// No type or header entry lets one rule end everything here, so the stream ends when both of its
// rules have been switched off: the first packet leaves rule 1 pending, the second completes the
// set.
TEST_F(RuleStreamTest, LastSwitchOffEndsTheStream)
{
    QZStream* pStream = MakeStream("A=1;A=2;");
    IQZPacket* pFirst = MakePacket(0, 0x2);
    bool bDeliver = false;
    bool bEnd = false;
    pStream->PostEndTimePacket(pFirst, bDeliver, bEnd);
    EXPECT_FALSE(bDeliver);
    EXPECT_FALSE(bEnd) << "rule 1 is still pending";
    IQZPacket* pSecond = MakePacket(1, 0x2);
    pStream->PostEndTimePacket(pSecond, bDeliver, bEnd);
    EXPECT_FALSE(bDeliver);
    EXPECT_TRUE(bEnd);

    // A fresh rule state after the reset.
    pStream->ResetASMRuleState();
    // Rule 1 was switched off before the reset; a plain packet of it is delivered again and
    // reverses both outputs left by the second packet.
    IQZPacket* pThird = MakePacket(1, 0);
    pStream->PostEndTimePacket(pThird, bDeliver, bEnd);
    EXPECT_TRUE(bDeliver);
    EXPECT_FALSE(bEnd);
    for (IQZPacket* pPacket : {pFirst, pSecond, pThird})
        pPacket->Release();
}

} // namespace
