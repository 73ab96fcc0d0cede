#include "framework/engine/qz_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/engine/asm/asm_stream.h"
#include "framework/engine/qz_stream_test_fakes.h"

namespace {

using stream_test::FakeLinkSource;
using stream_test::FakeStreamPlayer;
using stream_test::MakeHeader;
using Log = std::vector<std::string>;

// A renderer that only counts references.
class PlainRenderer final : public IUnknown {
public:
    virtual ~PlainRenderer() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IUnknown*>(this)}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL
};

class StreamObjectTest : public ::testing::Test {
protected:
    StreamObjectTest()
    {
        m_pPlatform = engine_test::FakeMediaPlatform::Make();
        m_pRegistry = m_pPlatform->Registry();
        m_pPlayer = new FakeStreamPlayer(m_pPlatform);
        m_pPlayer->AddRef();
        m_pSource = new FakeLinkSource(m_pPlayer, m_pRegistry);
        m_pSource->AddRef();
        m_pSource->local = false;
        m_ulStreamKey = m_pRegistry->AddComp("player0.source0.Stream1");
    }
    ~StreamObjectTest() override
    {
        QZReleaseAndNull(m_pStream);
        m_pSource->Release();
        m_pPlayer->Release();
        m_pPlatform->Close();
        m_pPlatform->Release();
    }

    QZStream* Make(std::initializer_list<std::pair<const char*, const char*>> texts, IUnknown* pRenderer = nullptr,
                   bool bWithHeader = true)
    {
        IQZValues* pHeader = nullptr;
        if (bWithHeader) {
            pHeader = MakeHeader({{"StreamNumber", 1}}, texts, m_pPlatform);
        }
        m_pStream = new QZStream;
        m_pStream->AddRef();
        EXPECT_EQ(m_pStream->Init(static_cast<IQZPlayer*>(m_pPlayer), m_pSource, pHeader, pRenderer), QZR_OK);
        QZReleaseAndNull(pHeader);
        return m_pStream;
    }

    engine_test::FakeMediaPlatform* m_pPlatform = nullptr;
    IQZRegistry* m_pRegistry = nullptr;
    FakeStreamPlayer* m_pPlayer = nullptr;
    FakeLinkSource* m_pSource = nullptr;
    QZStream* m_pStream = nullptr;
    uint32_t m_ulStreamKey = 0;
};

TEST_F(StreamObjectTest, OneRendererAtIndexZero)
{
    auto* pRenderer = new PlainRenderer;
    pRenderer->AddRef();
    QZStream* pStream = Make({});
    EXPECT_EQ(pStream->GetRendererCount(), 1);
    IUnknown* pOut = nullptr;
    EXPECT_EQ(pStream->GetRenderer(0, pOut), QZR_FAIL);

    EXPECT_EQ(pStream->SetRenderer(pRenderer), QZR_OK);
    EXPECT_EQ(pStream->SetRenderer(pRenderer), QZR_OK);
    EXPECT_EQ(pStream->SetRenderer(nullptr), QZR_OK);
    pOut = nullptr;
    EXPECT_EQ(pStream->GetRenderer(1, pOut), QZR_INVALID_PARAMETER);
    EXPECT_EQ(pOut, nullptr);
    EXPECT_EQ(pStream->GetRenderer(0, pOut), QZR_OK);
    EXPECT_EQ(pOut, pRenderer);
    pOut->Release();

    QZReleaseAndNull(m_pStream);
    EXPECT_EQ(pRenderer->Release(), 0u) << "the stream held exactly one reference";
}

TEST_F(StreamObjectTest, DelayAndDurationRerunTheClipTimesBeforeTheyAreStored)
{
    QZStream* pStream = Make({});
    IQZValues* pValues = MakeHeader({{"delay", 5000}, {"duration", 9000}}, {}, m_pPlatform);
    EXPECT_EQ(pStream->SetProperties(pValues), QZR_FAIL) << "no record yet";
    EXPECT_TRUE(m_pSource->TakeLog().empty());

    STREAM_INFO* pRecord = m_pSource->AddRecord(1);
    EXPECT_EQ(pStream->SetProperties(pValues), QZR_OK);
    EXPECT_EQ(m_pSource->TakeLog(), (Log{"UpdateDelay 5000 (no target)", "UpdateDuration 9000 (no target)"}));
    EXPECT_EQ(pRecord->displayTarget, pValues);

    IQZValues* pOut = nullptr;
    EXPECT_EQ(pStream->GetProperties(pOut), QZR_OK);
    EXPECT_EQ(pOut, pValues);
    pOut->Release();

    IQZValues* pPlain = MakeHeader({{"playto", 1}}, {}, m_pPlatform);
    EXPECT_EQ(pStream->SetProperties(pPlain), QZR_OK);
    EXPECT_TRUE(m_pSource->TakeLog().empty());
    EXPECT_EQ(pRecord->displayTarget, pPlain);
    pPlain->Release();
    EXPECT_EQ(pValues->Release(), 0u) << "the old properties were released";
}

TEST_F(StreamObjectTest, MultiRateOnlyWithMoreThanOneThreshold)
{
    struct Case {
        const char* ruleBook;
        bool multiRate;
    } cases[] = {
        {nullptr, false},
        {"AverageBandwidth=1000;AverageBandwidth=2000;", false},
        {"#($Bandwidth<5000),AverageBandwidth=1000;#($Bandwidth>=5000),AverageBandwidth=5000;", true},
    };
    for (const Case& c : cases) {
        QZReleaseAndNull(m_pStream);
        QZStream* pStream = c.ruleBook ? Make({{"ASMRuleBook", c.ruleBook}}) : Make({});
        EXPECT_EQ(pStream->IsCorvanta(), c.multiRate) << (c.ruleBook ? c.ruleBook : "no book");
    }
}

TEST_F(StreamObjectTest, OtherInterfacesComeFromTheRuleStream)
{
    QZStream* pStream = Make({{"ASMRuleBook", "AverageBandwidth=1000;"}});
    struct Case {
        const GUID* iid;
        bool own;
    } cases[] = {
        {&IID_IQZStream, true},          {&IID_IQZStream2, true},      {&IID_IQZStream3, true},
        {&IID_IQZRegistryID, true},      {&IID_IQZLayoutStream, true}, {&IID_IUnknown, true},
        {&IID_IQZASMProps, false},       {&IID_IQZASMStream2, false},  {&IID_IQZStreamBandwidthNegotiator, false},
        {&IID_IQZAtomicRuleGather, false},
    };
    void* pRuleStream = nullptr;
    ASSERT_EQ(pStream->QueryInterface(IID_IQZASMStream2, &pRuleStream), QZR_OK);
    for (const Case& c : cases) {
        void* pOut = nullptr;
        ASSERT_EQ(pStream->QueryInterface(*c.iid, &pOut), QZR_OK);
        auto* pUnknown = static_cast<IUnknown*>(pOut);
        void* pIdentity = nullptr;
        pUnknown->QueryInterface(IID_IUnknown, &pIdentity);
        EXPECT_EQ(pIdentity, c.own ? static_cast<void*>(static_cast<IUnknown*>(static_cast<IQZStream3*>(pStream)))
                                   : static_cast<void*>(static_cast<IUnknown*>(static_cast<IQZASMStream2*>(pRuleStream))));
        static_cast<IUnknown*>(pIdentity)->Release();
        pUnknown->Release();
    }
    static_cast<IUnknown*>(pRuleStream)->Release();

    void* pOut = reinterpret_cast<void*>(1);
    EXPECT_EQ(pStream->QueryInterface(IID_IQZMutex, &pOut), QZR_NOINTERFACE);
    EXPECT_EQ(pOut, nullptr);
}

TEST_F(StreamObjectTest, ReportsReachTheSourceOnlyWithAHeader)
{
    QZStream* pStream = Make({{"MimeType", "video/x-test"}});
    EXPECT_STREQ(pStream->GetStreamType(), "video/x-test");
    EXPECT_EQ(pStream->GetStreamNumber(), 1);
    EXPECT_EQ(pStream->ReportRebufferStatus(3, 1), QZR_OK);
    EXPECT_EQ(pStream->ReportAudioRebufferStatus(4, 2), QZR_OK);
    EXPECT_EQ(pStream->SetGranularity(50), QZR_OK);
    EXPECT_EQ(pStream->ReportQualityOfService(1), QZR_NOTIMPL);
    EXPECT_EQ(m_pSource->TakeLog(),
              (Log{"ReportRebufferStatus 1 video 3 1", "ReportRebufferStatus 1 audio 4 2", "SetGranularity 1 50"}));

    IQZStreamSource* pSource = nullptr;
    EXPECT_EQ(pStream->GetSource(pSource), QZR_OK);
    EXPECT_EQ(pSource, static_cast<IQZStreamSource*>(m_pSource));
    pSource->Release();
    QZStreamSourceLink* pLink = pStream->GetQZSource();
    EXPECT_EQ(pLink, static_cast<QZStreamSourceLink*>(m_pSource));
    pLink->Release();

    QZReleaseAndNull(m_pStream);
    QZStream* pBare = Make({}, nullptr, false);
    EXPECT_EQ(pBare->GetStreamType(), nullptr);
    EXPECT_EQ(pBare->ReportRebufferStatus(3, 1), QZR_OK);
    EXPECT_EQ(pBare->SetGranularity(50), QZR_OK);
    EXPECT_TRUE(m_pSource->TakeLog().empty());
}

TEST_F(StreamObjectTest, BufferingOfTheRecord)
{
    QZStream* pStream = Make({});
    EXPECT_EQ(pStream->GetMinimumBufferingInMs(), 0u);
    STREAM_INFO* pRecord = m_pSource->AddRecord(1);
    pRecord->bufferingState.minBufferingMs = 3000;
    pRecord->bufferingState.remainingMs = 1200;
    pRecord->bufferingState.remainingBytes = 900;
    EXPECT_EQ(pStream->GetMinimumBufferingInMs(), 3000u);
    pStream->SetBufferingFullfilled();
    EXPECT_EQ(pRecord->bufferingState.remainingMs, 0u);
    EXPECT_EQ(pRecord->bufferingState.remainingBytes, 0u);
}

TEST_F(StreamObjectTest, RegistryKeyOfTheStreamGoesWithIt)
{
    QZStream* pStream = Make({});
    uint32_t ulId = 0;
    EXPECT_EQ(pStream->GetID(ulId), QZR_OK);
    EXPECT_NE(ulId, 0u);
    EXPECT_EQ(ulId, m_ulStreamKey);
    QZReleaseAndNull(m_pStream);
    EXPECT_EQ(m_pRegistry->GetId("player0.source0.Stream1"), 0u);
}

TEST_F(StreamObjectTest, EndTimePacketsWithoutPacket)
{
    QZStream* pStream = Make({{"ASMRuleBook", "A=1;"}});
    bool bDeliver = false;
    bool bEnd = false;
    pStream->PostEndTimePacket(nullptr, bDeliver, bEnd);
    EXPECT_TRUE(bDeliver);
    EXPECT_TRUE(bEnd);
}

} // namespace
