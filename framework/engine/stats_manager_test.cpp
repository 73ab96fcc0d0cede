#include "framework/engine/stats_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/runtime/qz_buffer.h"
#include "tests/support/engine/fake_media_platform.h"

namespace {

using engine_test::FakeMediaPlatform;

std::string Text(IQZBuffer* pBuffer)
{
    std::string text = pBuffer ? reinterpret_cast<const char*>(pBuffer->GetBuffer()) : "";
    if (pBuffer)
        pBuffer->Release();
    return text;
}

IQZBuffer* Buffer(const char* psz)
{
    IQZBuffer* pBuffer = nullptr;
    EXPECT_EQ(CQZBuffer::FromCharArray(psz, &pBuffer), QZR_OK);
    return pBuffer;
}

// A private key "P" mirrored into the public key "Pub" of the real registry.
class StatsManagerTest : public ::testing::Test {
protected:
    StatsManagerTest()
    {
        m_pRegistry = m_pPlatform->Registry();
        m_ulPrivate = m_pRegistry->AddComp("P");
        m_ulPublic = m_pRegistry->AddComp("Pub");
        m_pManager = new StatsManager(m_pRegistry, m_ulPublic, m_ulPrivate);
        m_pManager->AddRef();
    }
    ~StatsManagerTest() override
    {
        m_pManager->DoCleanup();
        EXPECT_EQ(m_pManager->Release(), 0u);
        m_pPlatform->Close();
        m_pPlatform->Release();
    }

    int32_t Int(const char* pszName)
    {
        int32_t nValue = -1;
        EXPECT_EQ(m_pRegistry->GetIntByName(pszName, nValue), QZR_OK) << pszName;
        return nValue;
    }

    FakeMediaPlatform* m_pPlatform = FakeMediaPlatform::Make();
    IQZRegistry* m_pRegistry = nullptr;
    uint32_t m_ulPrivate = 0;
    uint32_t m_ulPublic = 0;
    StatsManager* m_pManager = nullptr;
};

TEST_F(StatsManagerTest, AddedPropertiesAreMirroredAndCopyRefreshesThem)
{
    uint32_t ulBandwidth = m_pRegistry->AddInt("P.Bandwidth", 5);
    EXPECT_EQ(Int("Pub.Bandwidth"), 5);
    m_pRegistry->SetIntById(ulBandwidth, 9);
    EXPECT_EQ(Int("Pub.Bandwidth"), 5);

    IQZBuffer* pTitle = Buffer("first");
    m_pRegistry->AddStr("P.Title", pTitle);
    pTitle->Release();
    IQZBuffer* pData = Buffer("raw");
    m_pRegistry->AddBuf("P.Data", pData);
    pData->Release();
    int32_t nReferenced = 42;
    m_pRegistry->AddIntRef("P.Referenced", &nReferenced);

    IQZBuffer* pValue = nullptr;
    m_pRegistry->GetStrByName("Pub.Title", pValue);
    EXPECT_EQ(Text(pValue), "first");
    EXPECT_EQ(Int("Pub.Referenced"), 42);
    EXPECT_EQ(m_pRegistry->GetTypeByName("Pub.Referenced"), PROP_TYPE_INTEGER);

    IQZBuffer* pSecond = Buffer("second");
    m_pRegistry->SetStrByName("P.Title", pSecond);
    pSecond->Release();
    IQZBuffer* pCooked = Buffer("cooked");
    m_pRegistry->SetBufByName("P.Data", pCooked);
    pCooked->Release();
    nReferenced = 43;

    EXPECT_EQ(m_pManager->Copy(), QZR_OK);
    EXPECT_EQ(Int("Pub.Bandwidth"), 9);
    EXPECT_EQ(Int("Pub.Referenced"), 43);
    m_pRegistry->GetStrByName("Pub.Title", pValue);
    EXPECT_EQ(Text(pValue), "second");
    m_pRegistry->GetBufByName("Pub.Data", pValue);
    EXPECT_EQ(Text(pValue), "cooked");
    // The referenced integer's mirror holds a value of its own.
    m_pRegistry->DeleteByName("P.Referenced");
    EXPECT_EQ(m_pRegistry->GetId("Pub.Referenced"), 0u);
}

TEST_F(StatsManagerTest, SubKeysAreWatchedInTurn)
{
    m_pRegistry->AddComp("P.Stream0");
    EXPECT_EQ(m_pRegistry->GetTypeByName("Pub.Stream0"), PROP_TYPE_COMPOSITE);
    m_pRegistry->AddInt("P.Stream0.Lost", 3);
    EXPECT_EQ(Int("Pub.Stream0.Lost"), 3);
    m_pRegistry->SetIntByName("P.Stream0.Lost", 4);
    m_pManager->Copy();
    EXPECT_EQ(Int("Pub.Stream0.Lost"), 4);
}

TEST_F(StatsManagerTest, DeletingThePrivatePropertyDeletesItsMirror)
{
    m_pRegistry->AddInt("P.Bandwidth", 5);
    ASSERT_NE(m_pRegistry->GetId("Pub.Bandwidth"), 0u);
    m_pRegistry->DeleteByName("P.Bandwidth");
    EXPECT_EQ(m_pRegistry->GetId("Pub.Bandwidth"), 0u);
    EXPECT_EQ(m_pManager->Copy(), QZR_OK);
}

TEST_F(StatsManagerTest, AnExistingPublicPropertyBecomesTheMirror)
{
    m_pRegistry->AddInt("Pub.Bandwidth", 1);
    m_pRegistry->AddInt("P.Bandwidth", 7);
    EXPECT_EQ(Int("Pub.Bandwidth"), 1);
    m_pManager->Copy();
    EXPECT_EQ(Int("Pub.Bandwidth"), 7);
}

TEST_F(StatsManagerTest, AfterUpdateRegistryNewMirrorsGoBelowTheNewKey)
{
    m_pRegistry->AddInt("P.Bandwidth", 5);
    uint32_t ulPub2 = m_pRegistry->AddComp("Pub2");
    EXPECT_EQ(m_pManager->UpdateRegistry(ulPub2), QZR_OK);
    m_pRegistry->AddInt("P.Lost", 2);
    EXPECT_EQ(Int("Pub2.Lost"), 2);
    EXPECT_EQ(m_pRegistry->GetId("Pub.Lost"), 0u);
    m_pRegistry->SetIntByName("P.Bandwidth", 6);
    m_pManager->Copy();
    EXPECT_EQ(Int("Pub.Bandwidth"), 6);
}

TEST_F(StatsManagerTest, CleanupEndsTheWatches)
{
    m_pManager->DoCleanup();
    m_pRegistry->AddInt("P.Bandwidth", 5);
    EXPECT_EQ(m_pRegistry->GetId("Pub.Bandwidth"), 0u);
}

TEST(StatsManagerWithoutRegistryTest, StaysInert)
{
    auto* pManager = new StatsManager(nullptr, 1, 2);
    pManager->AddRef();
    EXPECT_EQ(pManager->SetWatch(2), QZR_FAIL);
    EXPECT_EQ(pManager->Copy(), QZR_OK);
    EXPECT_EQ(pManager->DoCleanup(), QZR_OK);
    void* pResponse = nullptr;
    EXPECT_EQ(pManager->QueryInterface(IID_IQZPropWatchResponse, &pResponse), QZR_OK);
    EXPECT_EQ(pResponse, static_cast<IQZPropWatchResponse*>(pManager));
    pManager->Release();
    EXPECT_EQ(pManager->Release(), 0u);
}

} // namespace
