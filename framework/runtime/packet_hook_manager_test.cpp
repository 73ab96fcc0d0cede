#include "framework/runtime/packet_hook_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/packet_hook_test_fakes.h"
#include "framework/runtime/qz_buffer.h"
#include "framework/runtime/qz_packet.h"

namespace {

using namespace packet_hook_fakes;

uint32_t NumberOf(IQZValues* pValues, const char* pszName)
{
    uint32_t ulValue = 0xDEADBEEF;
    if (pValues)
        pValues->GetPropertyULONG32(pszName, ulValue);
    return ulValue;
}

std::string BufferText(IQZValues* pValues, const char* pszName, bool bCString)
{
    IQZBuffer* pBuffer = nullptr;
    QZRESULT res = bCString ? pValues->GetPropertyCString(pszName, pBuffer) : pValues->GetPropertyBuffer(pszName, pBuffer);
    if (QZ_FAILED(res) || !pBuffer)
        return "<none>";
    std::string text(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
    pBuffer->Release();
    return text;
}

IQZBuffer* BufferProperty(IQZValues* pValues, const char* pszName)
{
    IQZBuffer* pBuffer = nullptr;
    pValues->GetPropertyBuffer(pszName, pBuffer);
    return pBuffer;
}

class PacketHookManagerTest : public ::testing::Test {
public:
    void SetUp() override { MakePlayer(true); }
    void TearDown() override
    {
        StopRenderers();
        m_pManager->Release();
        EXPECT_EQ(m_pHook->Release(), 0u);
        EXPECT_EQ(m_pPlayer->Release(), 0u);
    }

    // Renderers hold responses that hold the manager: stopping them breaks the cycle.
    void StopRenderers()
    {
        for (FakeSource* pSource : m_pPlayer->m_sources) {
            for (FakeStream* pStream : pSource ? pSource->m_streams : std::vector<FakeStream*>{}) {
                for (FakeRenderer* pRenderer : pStream->m_renderers)
                    pRenderer->StopHook();
            }
        }
    }

    void MakePlayer(bool bOffersFactory)
    {
        if (m_pPlayer) {
            StopRenderers();
            m_pManager->Release();
            m_pHook->Release();
            m_pPlayer->Release();
        }
        m_pPlayer = new FakePlayer(bOffersFactory);
        m_pPlayer->AddRef();
        m_pManager = new PacketHookManager(m_pPlayer);
        m_pManager->AddRef();
        m_pHook = new FakeHook;
        m_pHook->AddRef();
    }

    // A stream header with a number, a buffer and a string property.
    IQZValues* MakeHeader(uint32_t ulBitrate, const char* pszName)
    {
        IQZValues* pHeader = nullptr;
        EXPECT_EQ(CreateValuesCCF(pHeader, m_pPlayer->m_pFactory), QZR_OK);
        pHeader->SetPropertyULONG32("Bitrate", ulBitrate);
        SetCStringPropertyCCF(pHeader, "Name", pszName, m_pPlayer->m_pFactory);
        const uint8_t opaque[] = {1, 0, 2, 0, 3};
        SetBufferPropertyCCF(pHeader, "Opaque", opaque, sizeof opaque, m_pPlayer->m_pFactory);
        return pHeader;
    }
    // A source with streams, each with one renderer that can feed a recording.
    FakeSource* AddSourceWithStreams(SourceTraits traits, int nStreams)
    {
        FakeSource* pSource = m_pPlayer->AddSource(traits);
        for (int i = 0; i < nStreams; ++i) {
            IQZValues* pHeader = MakeHeader(1000 + i, "stream");
            pSource->AddStream(pHeader)->AddRenderer(true, false);
            pHeader->Release();
        }
        return pSource;
    }
    FakeRenderer* RendererOf(FakeSource* pSource, int nStream, int nRenderer = 0)
    {
        return pSource->m_streams[nStream]->m_renderers[nRenderer];
    }

    FakePlayer* m_pPlayer = nullptr;
    PacketHookManager* m_pManager = nullptr;
    FakeHook* m_pHook = nullptr;
};

constexpr SourceTraits kForbids{true, true, false, false};
constexpr SourceTraits kAllows{true, true, true, true};
constexpr SourceTraits kSilent{true, false, false, true};  // no IQZPrivateStreamSource
constexpr SourceTraits kNoStreams{false, false, false, true};

IQZPacket* MakePacket(uint32_t ulTime)
{
    auto* pBuffer = new CQZBuffer;
    pBuffer->AddRef();
    pBuffer->Set(reinterpret_cast<const uint8_t*>("abc"), 3);
    auto* pPacket = new CQZPacket;
    pPacket->AddRef();
    pPacket->Set(pBuffer, ulTime, 0, 0, 0);
    pBuffer->Release();
    return pPacket;
}

TEST_F(PacketHookManagerTest, InitHookAnswersByWhatTheSourcesAllow)
{
    struct Case {
        const char* name;
        std::function<void(PacketHookManagerTest&)> build;
        QZRESULT expected;
        int expectedPrepared;
    };
    const Case cases[] = {
        {"no sources", [](PacketHookManagerTest&) {}, QZR_FAIL, 0},
        {"all forbid", [](PacketHookManagerTest& t) { t.AddSourceWithStreams(kForbids, 2); }, QZR_NO_DATA, 0},
        {"none answer whether saving is allowed",
         [](PacketHookManagerTest& t) { t.AddSourceWithStreams(kSilent, 2); }, QZR_NO_DATA, 2},
        {"one allows explicitly",
         [](PacketHookManagerTest& t) {
             t.AddSourceWithStreams(kForbids, 1);
             t.AddSourceWithStreams(kAllows, 2);
         },
         QZR_OK, 2},
        {"a later source without streams ends the walk",
         [](PacketHookManagerTest& t) {
             t.AddSourceWithStreams(kAllows, 1);
             t.AddSourceWithStreams(kNoStreams, 1);
             t.AddSourceWithStreams(kAllows, 1);
         },
         QZR_NOINTERFACE, 1},
        {"a failing source index is skipped",
         [](PacketHookManagerTest& t) {
             t.m_pPlayer->AddMissingSource();
             t.AddSourceWithStreams(kAllows, 1);
         },
         QZR_OK, 1},
    };
    for (const Case& c : cases) {
        MakePlayer(true);
        c.build(*this);
        for (FakeSource* pSource : m_pPlayer->m_sources) {
            for (FakeStream* pStream : pSource ? pSource->m_streams : std::vector<FakeStream*>{})
                pStream->AddRenderer(false, true);
        }
        EXPECT_EQ(m_pManager->InitHook(m_pHook), c.expected) << c.name;
        EXPECT_TRUE(m_pManager->HasHook()) << c.name;
        int nPrepared = 0;
        for (FakeSource* pSource : m_pPlayer->m_sources) {
            for (FakeStream* pStream : pSource ? pSource->m_streams : std::vector<FakeStream*>{}) {
                for (FakeRenderer* pRenderer : pStream->m_renderers)
                    nPrepared += pRenderer->m_nPrepared;
            }
        }
        EXPECT_EQ(nPrepared, c.expectedPrepared) << c.name;
    }
    EXPECT_EQ(m_pManager->InitHook(nullptr), QZR_FAIL);
}

TEST_F(PacketHookManagerTest, AllSourcesForbiddingSavingGiveNothingToRecord)
{
    AddSourceWithStreams(kForbids, 2);
    AddSourceWithStreams(kForbids, 1);
    EXPECT_EQ(m_pManager->InitHook(m_pHook), QZR_NO_DATA);
    EXPECT_EQ(m_pManager->StartHook(), QZR_FAIL);
    EXPECT_EQ(m_pManager->GetStreamCount(), 0u);
    EXPECT_TRUE(m_pHook->m_calls.empty());
    EXPECT_EQ(m_pHook->Count(), 2);
    EXPECT_EQ(m_pManager->CloseHook(), QZR_OK);
    EXPECT_EQ(m_pHook->Count(), 1);
    EXPECT_EQ(m_pManager->StartHook(), QZR_FAIL);
}

TEST_F(PacketHookManagerTest, StreamsAreNumberedAcrossThePresentationAndHeadersCopied)
{
    FakeSource* pFirst = AddSourceWithStreams(kAllows, 2);
    FakeSource* pForbidding = AddSourceWithStreams(kForbids, 1);
    m_pPlayer->AddMissingSource();
    FakeSource* pSecond = AddSourceWithStreams(kSilent, 3);
    ASSERT_EQ(m_pManager->InitHook(m_pHook), QZR_OK);
    ASSERT_EQ(m_pManager->StartHook(), QZR_OK);

    EXPECT_EQ(m_pHook->m_calls,
              (std::vector<std::string>{"begin", "file", "stream", "stream", "stream", "stream", "stream"}));
    IQZValues* pFile = m_pHook->m_pFileHeader;
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(NumberOf(pFile, "StreamCount"), 5u);
    EXPECT_EQ(BufferText(pFile, "Title", false), std::string("title", 6));
    EXPECT_EQ(BufferText(pFile, "Author", false), std::string("author", 7));
    EXPECT_EQ(BufferText(pFile, "Copyright", false), std::string("copyright", 10));

    ASSERT_EQ(m_pHook->m_streamHeaders.size(), 5u);
    const std::vector<FakeStream*> streams = {pFirst->m_streams[0], pFirst->m_streams[1], pSecond->m_streams[0],
                                              pSecond->m_streams[1], pSecond->m_streams[2]};
    for (uint32_t n = 0; n < 5; ++n) {
        IQZValues* pCopy = m_pHook->m_streamHeaders[n];
        IQZValues* pOriginal = streams[n]->m_pHeader;
        ASSERT_NE(pCopy, nullptr) << n;
        EXPECT_NE(pCopy, pOriginal) << n;
        EXPECT_EQ(NumberOf(pCopy, "StreamNumber"), n);
        EXPECT_EQ(NumberOf(pCopy, "Recordable"), 1u) << n;
        EXPECT_EQ(NumberOf(pCopy, "Bitrate"), NumberOf(pOriginal, "Bitrate")) << n;
        EXPECT_EQ(BufferText(pCopy, "Name", true), std::string("stream", 7)) << n;
        EXPECT_EQ(BufferText(pCopy, "Opaque", false), std::string("\1\0\2\0\3", 5)) << n;
        IQZBuffer* pCopied = BufferProperty(pCopy, "Opaque");
        IQZBuffer* pSource = BufferProperty(pOriginal, "Opaque");
        EXPECT_NE(pCopied, pSource) << n;
        QZReleaseAndNull(pCopied);
        QZReleaseAndNull(pSource);
        // The original is left as it was.
        EXPECT_EQ(NumberOf(pOriginal, "StreamNumber"), 0xDEADBEEFu) << n;
    }
    const std::vector<FakeRenderer*> helpers = {RendererOf(pFirst, 0), RendererOf(pFirst, 1), RendererOf(pSecond, 0),
                                                RendererOf(pSecond, 1), RendererOf(pSecond, 2)};
    for (uint32_t n = 0; n < 5; ++n) {
        EXPECT_TRUE(helpers[n]->m_bRunning) << n;
        EXPECT_EQ(helpers[n]->m_ulStreamNumber, n);
        EXPECT_EQ(helpers[n]->m_ulOffset, 0u) << n;
    }
    EXPECT_FALSE(RendererOf(pForbidding, 0)->m_bRunning);
    EXPECT_EQ(pFirst->m_log, std::vector<std::string>{"RECSTART"});
    EXPECT_EQ(pSecond->m_log, std::vector<std::string>{"RECSTART"});
    EXPECT_EQ(m_pManager->GetStreamsRecording(), 5u);
}

TEST_F(PacketHookManagerTest, StreamsWithoutAHelperAreNotRecordableAndDoNotDelayTheEnd)
{
    FakeSource* pSource = m_pPlayer->AddSource(kSilent);
    IQZValues* pHeader = MakeHeader(1, "a");
    FakeRenderer* pHelper = pSource->AddStream(pHeader)->AddRenderer(true, false);
    pSource->AddStream(pHeader)->AddRenderer(false, true);
    pSource->AddStream(nullptr);  // no header, no renderer
    pHeader->Release();
    ASSERT_EQ(m_pManager->InitHook(m_pHook), QZR_NO_DATA);
    ASSERT_EQ(m_pManager->StartHook(), QZR_OK);

    ASSERT_EQ(m_pHook->m_streamHeaders.size(), 3u);
    const uint32_t expectedRecordable[] = {1, 0, 0};
    for (uint32_t n = 0; n < 3; ++n) {
        EXPECT_EQ(NumberOf(m_pHook->m_streamHeaders[n], "StreamNumber"), n);
        EXPECT_EQ(NumberOf(m_pHook->m_streamHeaders[n], "Recordable"), expectedRecordable[n]) << n;
    }
    EXPECT_EQ(m_pManager->GetStreamsRecording(), 1u);

    IQZPacket* pPacket = MakePacket(40);
    EXPECT_EQ(pHelper->Deliver(pPacket), QZR_OK);
    EXPECT_EQ(pHelper->End(), QZR_OK);
    EXPECT_EQ(m_pHook->m_packets, std::vector<uint32_t>{40});
    EXPECT_EQ(m_pHook->m_calls.back(), "end");
    EXPECT_FALSE(m_pManager->HasHook());
    EXPECT_EQ(m_pHook->Count(), 1);
    EXPECT_EQ(pHelper->Deliver(pPacket), QZR_FAIL);
    pPacket->Release();
}

TEST_F(PacketHookManagerTest, AFailingTakePacketEndsTheWholeRecording)
{
    FakeSource* pSource = AddSourceWithStreams(kAllows, 2);
    m_pHook->m_nFailPacket = 1;
    ASSERT_EQ(m_pManager->InitHook(m_pHook), QZR_OK);
    ASSERT_EQ(m_pManager->StartHook(), QZR_OK);
    FakeRenderer* pFirst = RendererOf(pSource, 0);
    FakeRenderer* pSecond = RendererOf(pSource, 1);

    IQZPacket* pPacket = MakePacket(7);
    EXPECT_EQ(pFirst->Deliver(pPacket), QZR_OUTOFMEMORY);
    EXPECT_FALSE(m_pManager->HasHook());
    EXPECT_EQ(pSecond->Deliver(pPacket), QZR_FAIL);
    EXPECT_EQ(pFirst->Deliver(pPacket), QZR_FAIL);
    EXPECT_EQ(pFirst->End(), QZR_FAIL);
    pSecond->End();
    pPacket->Release();
    EXPECT_EQ(m_pHook->m_packets.size(), 1u);
    for (const std::string& call : m_pHook->m_calls)
        EXPECT_NE(call, "end");
    EXPECT_EQ(m_pHook->Count(), 1);
}

TEST_F(PacketHookManagerTest, WithoutARecordableStreamTheHookStaysUntilClosed)
{
    FakeSource* pSource = m_pPlayer->AddSource(kAllows);
    pSource->AddStream(nullptr)->AddRenderer(false, true);
    ASSERT_EQ(m_pManager->InitHook(m_pHook), QZR_OK);
    ASSERT_EQ(m_pManager->StartHook(), QZR_OK);
    EXPECT_EQ(m_pManager->GetStreamsRecording(), 0u);
    EXPECT_EQ(m_pHook->Count(), 2);
    EXPECT_EQ(m_pManager->CloseHook(), QZR_OK);
    EXPECT_EQ(m_pHook->Count(), 1);
}

TEST_F(PacketHookManagerTest, HeaderFailuresAreReturnedAndDropTheHook)
{
    struct Case {
        const char* name;
        QZRESULT fileHeaderResult;
        int failStreamHeader;
        size_t expectedCalls;
    };
    const Case cases[] = {
        {"file header", QZR_NOTIMPL, 0, 2},
        {"second stream header", QZR_OK, 2, 4},
    };
    for (const Case& c : cases) {
        MakePlayer(true);
        AddSourceWithStreams(kAllows, 3);
        m_pHook->m_resFileHeader = c.fileHeaderResult;
        m_pHook->m_nFailStreamHeader = c.failStreamHeader;
        ASSERT_EQ(m_pManager->InitHook(m_pHook), QZR_OK) << c.name;
        EXPECT_EQ(m_pManager->StartHook(), c.failStreamHeader ? QZR_INVALID_PARAMETER : c.fileHeaderResult) << c.name;
        EXPECT_FALSE(m_pManager->HasHook()) << c.name;
        EXPECT_EQ(m_pHook->Count(), 1) << c.name;
        EXPECT_EQ(m_pHook->m_calls.size(), c.expectedCalls) << c.name;
    }
}

TEST_F(PacketHookManagerTest, StopHookStopsRenderersAndKeepsTheHook)
{
    EXPECT_EQ(m_pManager->StopHook(), QZR_FAIL);
    FakeSource* pFirst = AddSourceWithStreams(kAllows, 2);
    pFirst->m_streams[1]->AddRenderer(false, true);
    FakeSource* pNoStreams = m_pPlayer->AddSource(kNoStreams);
    FakeSource* pAfter = AddSourceWithStreams(kAllows, 1);
    ASSERT_EQ(m_pManager->StartHook(), QZR_FAIL);  // no hook yet
    ASSERT_EQ(m_pManager->InitHook(m_pHook), QZR_NOINTERFACE);
    ASSERT_EQ(m_pManager->StartHook(), QZR_OK);
    ASSERT_EQ(m_pManager->StopHook(), QZR_OK);

    EXPECT_FALSE(RendererOf(pFirst, 0)->m_bRunning);
    EXPECT_FALSE(RendererOf(pFirst, 1)->m_bRunning);
    EXPECT_EQ(RendererOf(pFirst, 0)->m_pResponse, nullptr);
    EXPECT_EQ(RendererOf(pFirst, 1, 1)->m_nFinished, 1);
    EXPECT_EQ(pFirst->m_log, (std::vector<std::string>{"RECSTART", "RECEND"}));
    EXPECT_TRUE(pNoStreams->m_log.empty());
    // The source without streams ended the walk.
    EXPECT_TRUE(RendererOf(pAfter, 0)->m_bRunning);
    EXPECT_EQ(pAfter->m_log, std::vector<std::string>{"RECSTART"});
    EXPECT_TRUE(m_pManager->HasHook());
    for (const std::string& call : m_pHook->m_calls)
        EXPECT_NE(call, "end");
}

TEST_F(PacketHookManagerTest, WithoutAPropertySetFactoryHeadersAreNull)
{
    MakePlayer(false);
    AddSourceWithStreams(kAllows, 1);
    ASSERT_EQ(m_pManager->InitHook(m_pHook), QZR_OK);
    ASSERT_EQ(m_pManager->StartHook(), QZR_OK);
    EXPECT_TRUE(m_pHook->m_bFileHeaderNull);
    ASSERT_EQ(m_pHook->m_streamHeaders.size(), 1u);
    EXPECT_EQ(m_pHook->m_streamHeaders[0], nullptr);
    EXPECT_EQ(m_pManager->GetStreamsRecording(), 1u);
}

TEST_F(PacketHookManagerTest, ManagerAndResponseAnswerTheirInterfaces)
{
    void* pOut = nullptr;
    EXPECT_EQ(m_pManager->QueryInterface(IID_IQZPacketHookManager, &pOut), QZR_OK);
    static_cast<IUnknown*>(pOut)->Release();
    EXPECT_EQ(m_pManager->QueryInterface(IID_IQZPacketHookHelperResponse, &pOut), QZR_NOINTERFACE);

    auto* pResponse = new PacketHookHelperResponse(m_pManager, 3);
    pResponse->AddRef();
    EXPECT_EQ(pResponse->QueryInterface(IID_IQZPacketHookHelperResponse, &pOut), QZR_OK);
    static_cast<IUnknown*>(pOut)->Release();
    EXPECT_EQ(pResponse->QueryInterface(IID_IQZPacketHookManager, &pOut), QZR_NOINTERFACE);
    EXPECT_EQ(pResponse->OnEndOfPackets(), QZR_OK);  // the manager has no hook: nothing happens
    EXPECT_EQ(pResponse->Release(), 0u);
}

}  // namespace
