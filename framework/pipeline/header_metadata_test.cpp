#include "framework/pipeline/header_metadata.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/pipeline/pipeline_test_fakes.h"
#include "framework/runtime/qz_header.h"

namespace {

using pipeline_test::NewValues;
using pipeline_test::NumberOf;
using pipeline_test::TestContext;

class HeaderMetaDataTest : public ::testing::Test {
protected:
    HeaderMetaDataTest()
    {
        m_pContext->AddRef();
        m_pSource = NewValues(m_pContext);
        m_pDestination = NewValues(m_pContext);
    }
    ~HeaderMetaDataTest() override
    {
        m_pSource->Release();
        m_pDestination->Release();
        m_pContext->Release();
    }

    void SetBuffer(IQZValues* pValues, const char* pszName, const std::string& bytes)
    {
        SetBufferPropertyCCF(pValues, pszName, reinterpret_cast<const uint8_t*>(bytes.data()),
                             static_cast<uint32_t>(bytes.size()), m_pContext);
    }
    std::string BufferOf(IQZValues* pValues, const char* pszName)
    {
        IQZBuffer* pBuffer = nullptr;
        if (QZ_FAILED(pValues->GetPropertyBuffer(pszName, pBuffer)) || !pBuffer)
            return "<none>";
        std::string bytes(reinterpret_cast<const char*>(pBuffer->GetBuffer()), pBuffer->GetSize());
        pBuffer->Release();
        return bytes;
    }
    bool HasCString(IQZValues* pValues, const char* pszName)
    {
        IQZBuffer* pBuffer = nullptr;
        if (QZ_FAILED(pValues->GetPropertyCString(pszName, pBuffer)))
            return false;
        pBuffer->Release();
        return true;
    }

    TestContext* m_pContext = new TestContext;
    IQZValues* m_pSource;
    IQZValues* m_pDestination;
};

TEST_F(HeaderMetaDataTest, CopiesKnownPropertiesOfEachKindAndLeavesAbsentOnesAlone)
{
    SetBuffer(m_pSource, "Title", "Harbour");
    m_pSource->SetPropertyULONG32("Title_@@_TextEncodingType", 3);
    m_pSource->SetPropertyULONG32("RecordingYear", 1999);
    SetBuffer(m_pSource, "ID32BLOB", std::string("\x00\x01\x02", 3));
    m_pSource->SetPropertyULONG32("Width", 640);  // not metadata
    SetBuffer(m_pDestination, "Author", "kept");

    EXPECT_EQ(CopyKnownHeaderMetaData(m_pDestination, m_pSource), QZR_OK);

    EXPECT_EQ(BufferOf(m_pDestination, "Title"), "Harbour");
    EXPECT_EQ(NumberOf(m_pDestination, "Title_@@_TextEncodingType"), 3u);
    EXPECT_EQ(NumberOf(m_pDestination, "RecordingYear"), 1999u);
    EXPECT_EQ(BufferOf(m_pDestination, "ID32BLOB"), std::string("\x00\x01\x02", 3));
    EXPECT_EQ(BufferOf(m_pDestination, "Author"), "kept");
    EXPECT_EQ(NumberOf(m_pDestination, "Width"), 0xDEADBEEFu);
}

TEST_F(HeaderMetaDataTest, AbstractKeepsTheKindItHasInTheSource)
{
    struct Case {
        bool asCString;
    };
    for (Case c : {Case{true}, Case{false}}) {
        IQZValues* pSource = NewValues(m_pContext);
        IQZValues* pDestination = NewValues(m_pContext);
        if (c.asCString)
            SetCStringPropertyCCF(pSource, "Abstract", "a summary", m_pContext);
        else
            SetBuffer(pSource, "Abstract", "a summary");

        EXPECT_EQ(CopyKnownHeaderMetaData(pDestination, pSource), QZR_OK);

        EXPECT_EQ(HasCString(pDestination, "Abstract"), c.asCString);
        EXPECT_EQ(BufferOf(pDestination, "Abstract") != "<none>", !c.asCString);
        pSource->Release();
        pDestination->Release();
    }
}

TEST_F(HeaderMetaDataTest, KeywordsReplaceTheDestinationsKeywordsWhole)
{
    m_pSource->SetPropertyULONG32("KeywordCount", 2);
    SetBuffer(m_pSource, "Keyword0", "sea");
    SetBuffer(m_pSource, "Keyword1", "boat");
    m_pDestination->SetPropertyULONG32("KeywordCount", 3);
    SetBuffer(m_pDestination, "Keyword0", "old0");
    SetBuffer(m_pDestination, "Keyword1", "old1");
    SetBuffer(m_pDestination, "Keyword2", "old2");

    EXPECT_EQ(CopyKnownHeaderMetaData(m_pDestination, m_pSource), QZR_OK);

    EXPECT_EQ(NumberOf(m_pDestination, "KeywordCount"), 2u);
    EXPECT_EQ(BufferOf(m_pDestination, "Keyword0"), "sea");
    EXPECT_EQ(BufferOf(m_pDestination, "Keyword1"), "boat");
    EXPECT_EQ(BufferOf(m_pDestination, "Keyword2"), "<none>");
}

TEST_F(HeaderMetaDataTest, AHugeKeywordCountFromAFileCopiesTheKeywordsThatAreThere)
{
    m_pSource->SetPropertyULONG32("KeywordCount", 0xFFFFFFFF);
    SetBuffer(m_pSource, "Keyword0", "sea");
    SetBuffer(m_pSource, "Keyword7", "boat");
    SetBuffer(m_pSource, "Keyword07", "not an index of its own");
    m_pDestination->SetPropertyULONG32("KeywordCount", 0xFFFFFFFF);
    SetBuffer(m_pDestination, "Keyword3", "old");

    EXPECT_EQ(CopyKnownHeaderMetaData(m_pDestination, m_pSource), QZR_OK);

    EXPECT_EQ(NumberOf(m_pDestination, "KeywordCount"), 0xFFFFFFFFu);
    EXPECT_EQ(BufferOf(m_pDestination, "Keyword0"), "sea");
    EXPECT_EQ(BufferOf(m_pDestination, "Keyword7"), "boat");
    EXPECT_EQ(BufferOf(m_pDestination, "Keyword3"), "<none>");
    EXPECT_EQ(BufferOf(m_pDestination, "Keyword07"), "<none>");
}

TEST_F(HeaderMetaDataTest, WithoutAKeywordCountTheDestinationsKeywordsStay)
{
    SetBuffer(m_pSource, "Keyword0", "ignored");
    m_pDestination->SetPropertyULONG32("KeywordCount", 1);
    SetBuffer(m_pDestination, "Keyword0", "mine");

    EXPECT_EQ(CopyKnownHeaderMetaData(m_pDestination, m_pSource), QZR_OK);

    EXPECT_EQ(NumberOf(m_pDestination, "KeywordCount"), 1u);
    EXPECT_EQ(BufferOf(m_pDestination, "Keyword0"), "mine");
}

// Refuses numbers named in its list, to make one copy fail.
class RefusingValues final : public CQZHeader {
public:
    QZRESULT SetPropertyULONG32(const char* pszName, uint32_t ulValue) override
    {
        if (std::string(pszName) == m_refused)
            return QZR_OUTOFMEMORY;
        return CQZHeader::SetPropertyULONG32(pszName, ulValue);
    }
    std::string m_refused;
};

TEST_F(HeaderMetaDataTest, TheFirstFailedCopyStopsTheRestAndIsTheResult)
{
    SetBuffer(m_pSource, "Title", "Harbour");
    m_pSource->SetPropertyULONG32("Title_@@_TextEncodingType", 3);
    SetBuffer(m_pSource, "Author", "Ann");
    auto* pRefusing = new RefusingValues;
    pRefusing->m_refused = "Title_@@_TextEncodingType";
    IQZValues* pDestination = nullptr;
    pRefusing->QueryInterface(IID_IQZValues, reinterpret_cast<void**>(&pDestination));

    EXPECT_EQ(CopyKnownHeaderMetaData(pDestination, m_pSource), QZR_OUTOFMEMORY);

    EXPECT_EQ(BufferOf(pDestination, "Title"), "Harbour");
    EXPECT_EQ(BufferOf(pDestination, "Author"), "<none>");
    pDestination->Release();
}

}  // namespace
