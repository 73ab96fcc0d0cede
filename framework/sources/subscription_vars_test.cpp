#include "framework/sources/subscription_vars.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/runtime/mini_ccf.h"

namespace {

std::string Text(IQZValues* pVariables, const char* pszName, IQZBuffer** ppBuffer = nullptr)
{
    IQZBuffer* pValue = nullptr;
    if (QZ_FAILED(pVariables->GetPropertyCString(pszName, pValue)) || !pValue)
        return "<absent>";
    std::string text = reinterpret_cast<const char*>(pValue->GetBuffer());
    if (ppBuffer)
        *ppBuffer = pValue;
    pValue->Release();
    return text;
}

class SubscriptionVarsTest : public ::testing::Test {
protected:
    SubscriptionVarsTest()
    {
        m_pContext = new CQZMiniCCF;
        m_pContext->AddRef();
    }
    ~SubscriptionVarsTest() override
    {
        QZReleaseAndNull(m_pVariables);
        m_pContext->Release();
    }

    CQZMiniCCF* m_pContext = nullptr;
    IQZValues* m_pVariables = nullptr;
};

TEST_F(SubscriptionVarsTest, ListWithoutLossFailsWhenAskedForLossAfterWritingBandwidth)
{
    ASSERT_EQ(QZSMUpdateSubscriptionVars(m_pContext, m_pVariables, 56000, false, 0.0f), QZR_OK);
    ASSERT_NE(m_pVariables, nullptr);
    IQZBuffer* pFirst = nullptr;
    EXPECT_EQ(Text(m_pVariables, "Bandwidth", &pFirst), "56000");
    EXPECT_EQ(pFirst->GetSize(), 128u);
    EXPECT_EQ(Text(m_pVariables, "PacketLoss"), "<absent>");

    IQZValues* pSame = m_pVariables;
    EXPECT_TRUE(QZ_FAILED(QZSMUpdateSubscriptionVars(m_pContext, m_pVariables, 128000, true, 2.5f)));
    EXPECT_EQ(m_pVariables, pSame);
    IQZBuffer* pSecond = nullptr;
    EXPECT_EQ(Text(m_pVariables, "Bandwidth", &pSecond), "128000");
    EXPECT_EQ(pSecond, pFirst) << "rewritten inside the stored buffer";
}

TEST_F(SubscriptionVarsTest, ListWithLossCarriesBoth)
{
    ASSERT_EQ(QZSMUpdateSubscriptionVars(m_pContext, m_pVariables, 0x7FFFFFFF, true, 12.5f), QZR_OK);
    EXPECT_EQ(Text(m_pVariables, "Bandwidth"), "2147483647");
    EXPECT_EQ(Text(m_pVariables, "PacketLoss"), "12.500");
    ASSERT_EQ(QZSMUpdateSubscriptionVars(m_pContext, m_pVariables, 4294967295u, true, 0.0f), QZR_OK);
    EXPECT_EQ(Text(m_pVariables, "Bandwidth"), "4294967295");
    EXPECT_EQ(Text(m_pVariables, "PacketLoss"), "0.000");
}

TEST_F(SubscriptionVarsTest, NoClassFactoryIsOutOfMemory)
{
    EXPECT_EQ(QZSMUpdateSubscriptionVars(nullptr, m_pVariables, 1, false, 0.0f), QZR_OUTOFMEMORY);
    EXPECT_EQ(m_pVariables, nullptr);
}

} // namespace
