/*
 * Drives the stub audio player and its streams directly and checks what arrives at a recording
 * response. A call on a stream goes to its player, which passes it on to the response; for blocks,
 * the response's answer travels back the same way. The fixture keeps one reference each to the
 * context, errors, response and player for the length of a test. A player and its streams hold
 * each other, so a test that makes streams has to call Close before the fixture lets go.
 */
#include "framework/pipeline/stub_audio_services.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/runtime/qz_guids.h"
#include "framework/runtime/qz_ref_count.h"

namespace {

using pipeline_test::RecordingErrors;
using pipeline_test::TestContext;

// Records what the stub player passes back.
class RecordingAudioResponse final : public CStubAudioPlayerResponse {
public:
    virtual ~RecordingAudioResponse() = default;
    QZRESULT QueryInterface(const GUID& iid, void** out) override
    {
        QZInterfaceEntry entries[] = {{&IID_IUnknown, static_cast<IUnknown*>(this)}};
        return QIFind(entries, iid, out);
    }
    QZ_REFCOUNT_IMPL

    QZRESULT OnAudioInit(QZAudioFormat* pFormat) override
    {
        // Copied by value, so the check does not depend on how long the caller's format lives.
        inits.push_back(*pFormat);
        return QZR_UNEXPECTED;  // the stream answers 0 whatever comes back
    }
    QZRESULT OnAudioWrite(QZAudioFormat* pFormat, QZAudioData* pData) override
    {
        // Of the block only its time is kept; a write that stops short of the response shows as an
        // unchanged size.
        writes.push_back({*pFormat, pData->ulAudioTime});
        return writeAnswer;
    }
    QZRESULT OnFudgeTimeStamp(uint32_t ulValue, uint32_t ulTimestamp) override
    {
        fudges.push_back({ulValue, ulTimestamp});
        return QZR_OK;
    }

    std::vector<QZAudioFormat> inits;
    std::vector<std::pair<QZAudioFormat, uint32_t>> writes;
    std::vector<std::pair<uint32_t, uint32_t>> fudges;
    // Set by a test before a write, to see whether the stream returns this very answer.
    QZRESULT writeAnswer = QZR_OK;
};

class StubAudioTest : public ::testing::Test {
protected:
    StubAudioTest()
    {
        // Each object gets the fixture's reference before the player is built, so a reference the
        // player takes and gives back is not the last one.
        m_pContext->AddRef();
        m_pErrors->AddRef();
        // The player's QueryInterface is later expected to find these errors through the context.
        m_pContext->SetErrors(m_pErrors);
        m_pResponse->AddRef();
        m_pPlayer = new CStubAudioPlayer(m_pContext, m_pResponse);
        m_pPlayer->AddRef();
    }
    ~StubAudioTest() override
    {
        // Gives up only the fixture's own references. Streams still open would keep the player
        // alive past this point.
        m_pPlayer->Release();
        m_pResponse->Release();
        m_pErrors->Release();
        m_pContext->Release();
    }

    TestContext* m_pContext = new TestContext;
    RecordingErrors* m_pErrors = new RecordingErrors;
    RecordingAudioResponse* m_pResponse = new RecordingAudioResponse;
    CStubAudioPlayer* m_pPlayer = nullptr;
};

TEST_F(StubAudioTest, StreamsPassFormatBlocksAndCorrectionsBackUntilThePlayerCloses)
{
    IQZAudioStream* pFirst = nullptr;
    IQZAudioStream* pSecond = nullptr;
    ASSERT_EQ(m_pPlayer->CreateAudioStream(&pFirst), QZR_OK);
    ASSERT_EQ(m_pPlayer->CreateAudioStream(&pSecond), QZR_OK);
    EXPECT_NE(pFirst, pSecond);
    EXPECT_EQ(m_pPlayer->StreamCount(), 2u);
    EXPECT_EQ(m_pPlayer->CreateAudioStream(nullptr), QZR_FAIL);

    QZAudioFormat format{2, 16, 44100, 4410};
    IQZValues* pInfo = pipeline_test::NewValues(m_pContext);
    // The response answers QZR_UNEXPECTED to the init, so QZR_OK here shows that the stream does
    // not pass that answer on.
    EXPECT_EQ(pFirst->Init(format, pInfo), QZR_OK);
    ASSERT_EQ(m_pResponse->inits.size(), 1u);
    EXPECT_EQ(m_pResponse->inits[0].ulSamplesPerSec, 44100u);
    // The getter hands out a reference of its own, which is released apart from the one pInfo
    // holds.
    IQZValues* pGot = pFirst->GetStreamInfo();
    EXPECT_EQ(pGot, pInfo);
    QZReleaseAndNull(pGot);

    QZAudioData data;
    data.ulAudioTime = 1900;
    // A write, unlike Init, returns the response's answer, so a value other than QZR_OK is needed
    // to see it come through.
    m_pResponse->writeAnswer = QZR_WOULD_BLOCK;
    EXPECT_EQ(pFirst->Write(&data), QZR_WOULD_BLOCK);
    // An ASSERT, because the lines below index the first element.
    ASSERT_EQ(m_pResponse->writes.size(), 1u);
    EXPECT_EQ(m_pResponse->writes[0].first.uChannels, 2u);
    EXPECT_EQ(m_pResponse->writes[0].second, 1900u);

    // Before Init a block cannot be described: the player's write fails with the format's failure.
    EXPECT_EQ(pSecond->Write(&data), QZR_FAIL);
    // Still the one write from pFirst: the failed one never reached the response.
    EXPECT_EQ(m_pResponse->writes.size(), 1u);
    QZAudioFormat none{};
    IQZAudioStream2* pSecond2 = nullptr;
    ASSERT_EQ(pSecond->QueryInterface(IID_IQZAudioStream2, reinterpret_cast<void**>(&pSecond2)), QZR_OK);
    EXPECT_EQ(pSecond2->GetAudioFormat(&none), QZR_FAIL);
    EXPECT_EQ(pSecond2->GetAudioFormat(nullptr), QZR_FAIL);

    IQZAuvelaSync* pSync = nullptr;
    ASSERT_EQ(pFirst->QueryInterface(IID_IQZAuvelaSync, reinterpret_cast<void**>(&pSync)), QZR_OK);
    EXPECT_EQ(pSync->FudgeTimestamp(7, 2500), QZR_OK);
    EXPECT_EQ(m_pResponse->fudges, (std::vector<std::pair<uint32_t, uint32_t>>{{7, 2500}}));

    // Closing the player closes both streams: their writes go nowhere.
    EXPECT_EQ(m_pPlayer->Close(), QZR_OK);
    EXPECT_EQ(m_pPlayer->StreamCount(), 0u);
    // writeAnswer is still QZR_WOULD_BLOCK, so QZR_OK proves that the closed stream did not ask
    // the response.
    EXPECT_EQ(pFirst->Write(&data), QZR_OK);
    EXPECT_EQ(pSync->FudgeTimestamp(7, 2600), QZR_OK);
    EXPECT_EQ(m_pResponse->writes.size(), 1u);
    EXPECT_EQ(m_pResponse->fudges.size(), 1u);
    // After Close the stream no longer gives out the values it got in Init, though pInfo itself is
    // still held here.
    EXPECT_EQ(pFirst->GetStreamInfo(), nullptr);

    // Close does not take away the caller's references: both streams stay usable until these
    // releases.
    pSync->Release();
    pSecond2->Release();
    pInfo->Release();
    pFirst->Release();
    pSecond->Release();
}

TEST_F(StubAudioTest, ThePlayerAnswersAsOneThatPlaysNothing)
{
    // A value that is not null makes the clearing visible. It points at no object, so the player
    // must overwrite it without releasing it.
    IUnknown* pOut = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(m_pPlayer->GetClientEngine(pOut), QZR_FAIL);
    EXPECT_EQ(pOut, nullptr);
    EXPECT_EQ(m_pPlayer->GetSource(0, pOut), QZR_FAIL);
    EXPECT_EQ(m_pPlayer->GetClientContext(pOut), QZR_FAIL);
    EXPECT_FALSE(m_pPlayer->IsDone());
    EXPECT_EQ(m_pPlayer->GetCurrentPlayTime(), 0u);
    EXPECT_EQ(m_pPlayer->GetSourceCount(), 0u);
    // Opening succeeds but brings no stream into being: the count below stays 0.
    EXPECT_EQ(m_pPlayer->OpenURL("file:///x"), QZR_OK);
    EXPECT_EQ(m_pPlayer->GetAudioStreamCount(), 0u);

    // Its faces share one object; anything else is the context's.
    IQZAudioPlayer* pAudio = nullptr;
    ASSERT_EQ(m_pPlayer->QueryInterface(IID_IQZAudioPlayer, reinterpret_cast<void**>(&pAudio)), QZR_OK);
    IUnknown* pUnknown = nullptr;
    ASSERT_EQ(pAudio->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnknown)), QZR_OK);
    // The player inherits IUnknown by more than one path, so the cast names IQZPlayer as the one
    // whose address stands for the object's identity.
    EXPECT_EQ(pUnknown, static_cast<IUnknown*>(static_cast<IQZPlayer*>(m_pPlayer)));
    IQZErrorMessages* pErrors = nullptr;
    ASSERT_EQ(m_pPlayer->QueryInterface(IID_IQZErrorMessages, reinterpret_cast<void**>(&pErrors)), QZR_OK);
    EXPECT_EQ(pErrors, m_pErrors);
    EXPECT_EQ(m_pPlayer->QueryInterface(IID_IQZAudioPlayer, nullptr), QZR_FAIL);
    pErrors->Release();
    pUnknown->Release();
    pAudio->Release();

    // The renderer's face: hooks and responses are taken and kept nowhere, no streams are
    // listed, there are no volumes.
    IQZAudioStreamMaker* pRendererFace = nullptr;
    ASSERT_EQ(m_pPlayer->QueryInterface(IID_IQZAudioStreamMaker, reinterpret_cast<void**>(&pRendererFace)), QZR_OK);
    IQZAudioStream* pMade = nullptr;
    // This overload takes the pointer by reference; the player's own takes the address of a
    // pointer.
    ASSERT_EQ(pRendererFace->CreateAudioStream(pMade), QZR_OK);
    EXPECT_EQ(pRendererFace->AddPostMixHook(nullptr, true, true), QZR_OK);
    EXPECT_EQ(pRendererFace->RemovePostMixHook(nullptr), QZR_OK);
    EXPECT_EQ(pRendererFace->SetStreamInfoResponse(nullptr), QZR_OK);
    EXPECT_EQ(pRendererFace->RemoveStreamInfoResponse(nullptr), QZR_OK);
    // Zero even though pMade was created just above: this face does not report the streams it
    // makes.
    EXPECT_EQ(pRendererFace->GetAudioStreamCount(), 0u);
    EXPECT_EQ(pRendererFace->GetAudioStream(0), nullptr);
    EXPECT_EQ(pRendererFace->GetAudioVolume(), nullptr);
    EXPECT_EQ(pRendererFace->GetDeviceVolume(), nullptr);
    pMade->Release();
    pRendererFace->Release();
    // The stream made holds its player as response: only Close breaks that cycle.
    EXPECT_EQ(m_pPlayer->Close(), QZR_OK);

    // Without a response the callbacks fail.
    auto* pBare = new CStubAudioPlayer(nullptr, nullptr);
    pBare->AddRef();
    QZAudioFormat format{1, 16, 8000, 0};
    // With a valid format passed in, the missing response is what makes the call fail.
    EXPECT_EQ(pBare->OnInit(nullptr, &format, nullptr), QZR_FAIL);
    EXPECT_EQ(pBare->OnFudge(0, 0), QZR_FAIL);
    IQZAudioStream* pStream = nullptr;
    ASSERT_EQ(pBare->CreateAudioStream(&pStream), QZR_OK);
    IQZPlayer* pNone = nullptr;
    // A stream does not answer for the player that made it.
    EXPECT_EQ(pStream->QueryInterface(IID_IQZPlayer, reinterpret_cast<void**>(&pNone)), QZR_NOINTERFACE);
    pStream->Release();
    // The streams hold their player as response: only Close breaks that cycle.
    pBare->Close();
    pBare->Release();
}

}  // namespace
