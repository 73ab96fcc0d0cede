#include "framework/runtime/prop_tools.h"

#include <gtest/gtest.h>

#include "framework/runtime/factory_conveniences.h"
#include "framework/runtime/mini_ccf.h"

namespace {

class PropToolsTest : public ::testing::Test {
protected:
    PropToolsTest()
    {
        m_pContext->AddRef();
        CreateValuesCCF(m_pSource, m_pContext);
        CreateValuesCCF(m_pTarget, m_pContext);
        m_pSource->SetPropertyULONG32("n", 7);
        SetCStringPropertyCCF(m_pSource, "s", "text", m_pContext);
        SetCStringPropertyCCF(m_pSource, "b", "bytes", m_pContext, true);
        m_pSource->SetPropertyULONG32("b_@@_TextEncodingType", 3);
    }
    ~PropToolsTest() override
    {
        m_pSource->Release();
        m_pTarget->Release();
        m_pContext->Release();
    }

    static bool HasNumber(IQZValues* p, const char* name)
    {
        uint32_t v = 0;
        return QZ_SUCCEEDED(p->GetPropertyULONG32(name, v));
    }
    static bool HasBuffer(IQZValues* p, const char* name, bool cstring)
    {
        IQZBuffer* b = nullptr;
        const QZRESULT res = cstring ? p->GetPropertyCString(name, b) : p->GetPropertyBuffer(name, b);
        if (b)
            b->Release();
        return QZ_SUCCEEDED(res);
    }

    CQZMiniCCF* m_pContext = new CQZMiniCCF;
    IQZValues* m_pSource = nullptr;
    IQZValues* m_pTarget = nullptr;
};

TEST_F(PropToolsTest, CopiesWithCompanionsAndRemovesAbsentOnes)
{
    QZRESULT res = QZR_OK;
    PropTools::CopyPropertyULONG32(res, m_pTarget, m_pSource, "n", false);
    PropTools::CopyPropertyCString(res, m_pTarget, m_pSource, "s", false);
    PropTools::CopyPropertyBuffer(res, m_pTarget, m_pSource, "b", false);
    EXPECT_EQ(res, QZR_OK);
    EXPECT_TRUE(HasNumber(m_pTarget, "n"));
    EXPECT_TRUE(HasBuffer(m_pTarget, "s", true));
    EXPECT_TRUE(HasBuffer(m_pTarget, "b", false));
    EXPECT_TRUE(HasNumber(m_pTarget, "b_@@_TextEncodingType"));

    IQZValues* pEmpty = nullptr;
    CreateValuesCCF(pEmpty, m_pContext);
    PropTools::CopyPropertyULONG32(res, m_pTarget, pEmpty, "n", true);
    PropTools::CopyPropertyCString(res, m_pTarget, pEmpty, "s", false);
    PropTools::CopyPropertyBuffer(res, m_pTarget, pEmpty, "b", true);
    EXPECT_EQ(res, QZR_OK);
    EXPECT_FALSE(HasNumber(m_pTarget, "n"));
    EXPECT_TRUE(HasBuffer(m_pTarget, "s", true)) << "kept: removal not asked";
    EXPECT_FALSE(HasBuffer(m_pTarget, "b", false));
    EXPECT_FALSE(HasNumber(m_pTarget, "b_@@_TextEncodingType"));
    pEmpty->Release();
}

TEST_F(PropToolsTest, AFailureStopsTheRestOfTheSequence)
{
    QZRESULT res = QZR_OK;
    PropTools::RemovePropertyULONG32(res, m_pSource, nullptr);
    EXPECT_EQ(res, QZR_INVALID_PARAMETER);
    PropTools::CopyPropertyULONG32(res, m_pTarget, m_pSource, "n", false);
    PropTools::CopyPropertyCString(res, m_pTarget, m_pSource, "s", false);
    PropTools::CopyPropertyBuffer(res, m_pTarget, m_pSource, "b", false);
    PropTools::RemovePropertyBuffer(res, m_pSource, "b");
    EXPECT_EQ(res, QZR_INVALID_PARAMETER);
    EXPECT_FALSE(HasNumber(m_pTarget, "n"));
    EXPECT_FALSE(HasBuffer(m_pTarget, "s", true));
    EXPECT_TRUE(HasBuffer(m_pSource, "b", false));

    EXPECT_EQ(PropTools::RemovePropertyBuffer(m_pSource, "b"), QZR_OK);
    EXPECT_FALSE(HasNumber(m_pSource, "b_@@_TextEncodingType"));
    EXPECT_EQ(PropTools::RemovePropertyULONG32(m_pSource, "n"), QZR_OK);
    EXPECT_FALSE(HasNumber(m_pSource, "n"));
}

TEST_F(PropToolsTest, NumberReadAndConditionalSet)
{
    uint32_t value = 99;
    EXPECT_TRUE(PropTools::CopyPropertyULONG32(value, m_pSource, "n"));
    EXPECT_EQ(value, 7u);
    value = 99;
    EXPECT_FALSE(PropTools::CopyPropertyULONG32(value, m_pSource, "missing"));
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(PropTools::CopyPropertyULONG32(value, m_pSource, nullptr));

    PropTools::CopyPropertyULONG32(m_pTarget, true, 5, "v", true);
    EXPECT_TRUE(HasNumber(m_pTarget, "v"));
    PropTools::CopyPropertyULONG32(m_pTarget, false, 5, "v", false);
    EXPECT_TRUE(HasNumber(m_pTarget, "v"));
    PropTools::CopyPropertyULONG32(m_pTarget, false, 5, "v", true);
    EXPECT_FALSE(HasNumber(m_pTarget, "v"));
}

} // namespace
